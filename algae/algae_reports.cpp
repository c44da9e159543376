#include "algae/algae_reports.h"

#include "algae/algae_report.h"
#include "algae/algae_run.h"

namespace ostrivan::algae {

void register_algae_reports()
{
    // The run's in-memory entries: the run hands over the analysis it made.
    register_algae_report("PDF", [](const AlgaeAnalysis& a, const std::filesystem::path& p, Feedback& f) {
        return algae_create_pdf(a, p, f);
    });
    register_algae_report("Word", [](const AlgaeAnalysis& a, const std::filesystem::path& p, Feedback& f) {
        return algae_create_word(a, p, f);
    });
}

}  // namespace ostrivan::algae
