#pragma once
// The hypothesis-test report: the NOEC and LOEC (NOAEL and LOAEL) of one
// analysed column of count, quantal or continuous data against its control,
// one report class for the PDF and the Word form (the Word form's names are
// in hypothesis_word_report_v1.h). The class computes once
// (analyse_hypothesis) and writes one section order for both forms
// (hypothesis_report_sections.h); its entries run on the statistical entry
// skeleton (statistical_report_entry.h), which reads hypothesis_enter_df.csv
// and the analysis table, builds the report to the side and saves it.

#include "comparison/hypothesis_computations.h"
#include "comparison/statistical_report_entry.h"
#include "engine/report/analysis_report.h"

#include <optional>
#include <string>

namespace ostrivan::comparison {

class Hypothesis_Report : public engine::report::Analysis_Report {
public:
    explicit Hypothesis_Report(StatisticalReportInputs inputs);

    // The analysis the report prints; set by the first build.
    const std::optional<HypothesisAnalysis>& analysis() const { return analysis_; }

protected:
    // Throws HypothesisDataError with the user's message when the data
    // cannot be analysed: no report is made.
    void compute(Feedback& feedback) override;
    std::optional<engine::report::StudyBlock> study_block() const override;
    void write_sections(engine::report::ReportWriter& out) override;

private:
    Hypothesis_Report(std::string header, StatisticalReportInputs&& inputs);

    std::string data_type_;
    std::optional<HypothesisAnalysis> analysis_;
};

// The texts and the report class of both entries.
const StatisticalEntrySpec& hypothesis_entry_spec();

// The PDF entry: true when the report is in place at `output_filename` (a
// bare name lands in hesk/app_support/). It never opens the report.
bool hypothesis_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                           const std::string& output_filename = "report.pdf",
                           const std::optional<std::string>& data_type = std::nullopt);

// Makes both entries known to the analysis driver (key "hypothesis").
void register_hypothesis_reports();

}  // namespace ostrivan::comparison
