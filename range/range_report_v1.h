#pragma once
// The range-finding report (Range_Finding_Report): the PDF that proposes
// the definitive test concentrations, written on the report frame
// (engine/report). It prints the result of the computations as they
// decided it (range_computations.h) and computes nothing of its own:
//
//   page header (title and report date on one line), study block,
//   Table 1   the analysis table as read,
//   Fig. 1    the dose-response curves and the proposed concentrations on
//             the curve they rest on, side by side,
//   Table 2   the concentrations for the neighbouring spacing factors,
//   the basis of the proposal: the proposal in one sentence, Table 3 with
//             the LC50 or EC50 per observation, and every step that led to
//             the proposal (responses, observation, centre, factor, trend
//             and its adjustment, proposed highest dose, rounding),
//   analyst line, page footer.
//
// The entry range_finding_create_pdf reads the study record and the
// analysis table (or takes them and the computed result from the dialog's
// run), clears an earlier report at the output path, builds and saves the
// PDF and tells the user about every failure. There is no Word form.

#include "engine/report/analysis_report.h"
#include "range/range_computations.h"
#include "range/range_record.h"
#include "range/range_report_entry.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::range {

using engine::report::ReportWriter;

class Range_Finding_Report : public engine::report::Analysis_Report {
public:
    // `study_info` and `data`: the record and the analysis table as read;
    // `result`: what the computations made of them.
    Range_Finding_Report(table::Table study_info, table::Table data, RangeFindingResult result);

    const RangeFindingResult& result() const { return result_; }
    // The concentration unit of tables and axes: the record's `conc`
    // ("mg/L" when the record has no such column).
    std::string unit() const;

protected:
    // Draws the two images of the figure.
    void compute(Feedback& feedback) override;
    // "Definitive Test Concentrations Setting for {species} {test_title}
    // Test"; study number and material; species and exposure time.
    std::optional<engine::report::StudyBlock> study_block() const override;
    void write_sections(ReportWriter& out) override;

private:
    void write_basis(ReportWriter& out);

    RangeFindingResult result_;
    std::optional<plot::Picture> dose_response_png_;
    std::optional<plot::Picture> prediction_png_;
};

// Builds the report from the files: the analysis table (default
// hesk/app_support/range_initial_data.csv) and the record
// hesk/app_support/range_enter_df.csv; `output_filename` is resolved below
// hesk/app_support/ unless it is absolute. True once the report is saved;
// false after a message on every failure.
bool range_finding_create_pdf(const std::string& csv_file_path = {}, const std::string& output_filename = "report.pdf");

// The same from what the dialog's run holds: with `inputs` and `result`
// the report is built from them without reading the files again; a
// progress bar stands at the top of `window` while it is built.
bool range_finding_create_pdf(const RangeReportHandOff& hand_off);

}  // namespace ostrivan::range
