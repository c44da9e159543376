#include "algae/algae_reports.h"

#include "algae/algae_run.h"

namespace ostrivan::algae {

void register_algae_reports()
{
    // One line per report writer, for example:
    //     register_algae_report("PDF", &algae_create_pdf);
    //     register_algae_report("Word", &algae_create_word);
    // Until a writer is registered, a run ends with "Module Missing" after
    // the analysis.
}

}  // namespace ostrivan::algae
