// The probit report (Probit_Report, its Word twin the same class) and its
// PDF entry probit_create_pdf.
#include "point/quantal_report_sections.h"

#include "point/figure_control.h"

#include "engine/report/shared_tables.h"
#include "platform/log/module_log.h"

namespace ostrivan::point {

namespace {

using engine::report::FigureBlock;
using engine::report::PageRule;
namespace tables = engine::report::tables;

// Goes under the Point Estimates table. estimates_note returns it unchanged unless the
// heterogeneity factor was applied, and then adds its own sentence below it.
const char* kFiellerNote =
    "Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's Theorem (Finney, 1971)";
const char* kGoodFitNote = "P > 0.05 indicates 'Good Fit'";

}  // namespace

Probit_Report::Probit_Report(PointReportInputs inputs) : PointReport(point_method("Probit"), std::move(inputs)) {}

// Does all the calculation once, before any writing. write_method_sections only reads settings_,
// d_ and figure_, so it relies on this having run without throwing.
void Probit_Report::compute(Feedback& /*feedback*/)
{
    settings_ = quantal_settings(*this);
    d_ = compute_probit_report(data(), settings_);
    // Replaces only the printed cells. The model, the tests and the figure data were already
    // computed from data(), so the counts shown here have no effect on them.
    d_.summary.cells = with_observed_counts(d_.summary.cells, treatment());
    // Skipped and Failed both end the report here, so no drawing is started for data that gave no
    // results.
    if (d_.status != QuantalReportStatus::Ready)
        throw engine::report::ReportError(d_.message);
    // Starts the drawing early so that it can overlap with writing the tables; the result is
    // collected near the end of write_method_sections.
    figure_ = render_quantal_figure_later(d_.figure, QuantalLink::Probit);
}

void Probit_Report::write_method_sections(ReportWriter& out)
{
    const auto log = this->log(out.format());
    out.table(quantal_summary_block("Data Summary for Probit Method", settings_.unit, d_.summary, false));
    if (out.is_pdf()) {
        // The hand-off table holds the counts as corrected by the run (when
        // the user accepted Abbott's correction): the proportions are used
        // as they stand.
        if (!data().has_column("Corrected Prop."))
            OST_LOG_WARNING(log, "Corrected Prop. column not found. Using raw Proportion.");
        OST_LOG_INFO(log, "Probit data validation passed");
        if (d_.ls_proportions_fall)
            OST_LOG_WARNING(log, "Corrected proportions are not strictly increasing.");
        // The factor is meaningful only once the endpoints were computed from a model. With a
        // Pearson chi-square of 7.5 over 5 dose groups, df is 3 and the line logs h=2.500.
        if (d_.endpoints.available && d_.endpoints.correction.applied)
            OST_LOG_INFO(log, "Heterogeneity factor (h={:.3f}) applied to Fieller calculation.",
                         d_.endpoints.correction.factor);
    }
    // A failed model does not stop the report: the least-squares tables can still be written, and
    // the reader gets the reason where the estimates would have stood.
    if (!d_.model.ok)
        OST_LOG_ERROR(log, "MLE Probit model fitting failed: {}", d_.model.message);

    // Fewer than two rows for the least-squares line: one warning for the
    // whole report, and neither least-squares table.
    const bool least_squares = !d_.least_squares_warning;
    if (!least_squares)
        out.notice(MessageKind::Warning, std::string("Analysis Warning"),
                   {kProbitLeastSquaresWarningPdf, kProbitLeastSquaresWarningWord});

    // Two rows give a line but no summary, since a summary needs three. Neither branch then
    // applies and nothing is printed here, while the working-probit table can still follow.
    if (least_squares) {
        if (d_.least_squares.ok && !d_.least_squares.summary.empty())
            tables::regression_summary(out, d_.least_squares.summary,
                                       "Table " + std::to_string(out.next_table_number()) +
                                           ". Ordinary Least Squares(OLS) Regression Summary on the test data",
                                       {0, 1, 2});
        else if (!d_.least_squares.ok && !d_.least_squares.message.empty())
            quantal_statement(out, d_.least_squares.message);
    }

    // Depends on the maximum-likelihood model alone, so the test can appear even when the
    // least-squares tables were left out.
    if (d_.model.ok) {
        if (d_.fit_test.testable)
            out.table(quantal_result_block("Goodness-of-Fit Test (Chi-Square)", d_.fit_test.text, kGoodFitNote));
        else if (!d_.fit_test.statement.empty())
            quantal_statement(out, d_.fit_test.statement);
    }

    // The expected probits come from the least-squares line, so this table is dropped together
    // with that one.
    if (least_squares) {
        if (d_.working.ok)
            out.table(quantal_result_block("Data Summary for Working Probit Curve", d_.working.text, {}));
        else if (!d_.working.message.empty())
            quantal_statement(out, d_.working.message);
    }

    // True for any fitted model, including one with a zero slope. In that case the table is still
    // written and the statement after it explains why it holds no estimates.
    if (d_.endpoints.available) {
        // The PDF starts the estimates on a new page when little room is left.
        out.page_break(engine::report::new_page_below(200));
        tables::endpoints_10_90(out, to_endpoint_estimates(d_.endpoints),
                                "Table " + std::to_string(out.next_table_number()) + ". Point Estimates",
                                estimates_note(kFiellerNote, d_.endpoints, d_.model.predictor), settings_.unit,
                                settings_.endpoint);
        out.gap(engine::report::gap(engine::report::last_line, 0));
        if (!d_.endpoints.estimable)
            quantal_statement(out, d_.endpoints.statement);
    } else if (!d_.model.ok && !d_.model.message.empty()) {
        quantal_statement(out, "No maximum-likelihood probit model could be fitted: " + d_.model.message);
    }

    // Without a model there is no figure and no page for it.
    if (!d_.model.ok && out.is_pdf())
        OST_LOG_INFO(log, "Probit regression model is not fitted. Skipping graph.");
    // get() waits until the drawing is finished and rethrows anything it threw. valid() guards
    // against a future that was never set, and a shared future can be read again if the sections
    // are written more than once.
    const std::optional<plot::Picture> figure = figure_.valid() ? figure_.get() : std::nullopt;
    if (figure && !figure->isEmpty()) {
        FigureBlock f;
        f.png = *figure;
        // The caption mentions the control only when the figure has control points, which keeps it
        // in step with the series drawn by quantal_figure.
        f.caption = dose_response_caption("the proportion responding (" + header_name() + ")",
                                          !d_.figure.control.empty(),
                                          ", with the fitted probit curve and its 95% confidence band");
        f.caption_tail = engine::report::PerFormat<std::string>(" ", "");  // the PDF caption ends in a blank
        f.page = engine::report::pdf_new_page();
        out.figure(f);
    }
}

// Passed as a function to the PDF and Word entries, so both formats build the same class.
std::unique_ptr<PointReport> make_probit_report(PointReportInputs inputs)
{
    return std::make_unique<Probit_Report>(std::move(inputs));
}

bool probit_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                       const std::string& output_filename)
{
    return create_point_pdf(point_method("Probit"), make_probit_report, csv_file_path, header_name,
                            output_filename);
}

}  // namespace ostrivan::point
