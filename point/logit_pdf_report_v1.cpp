// The logit report (Logit_Report, its Word twin the same class) and its PDF
// entry logit_create_pdf.
#include "point/quantal_report_sections.h"

#include "engine/report/shared_tables.h"
#include "platform/log/module_log.h"

namespace ostrivan::point {

namespace {

using engine::report::FigureBlock;
namespace tables = engine::report::tables;

const char* kFiellerNote =
    "Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's Theorem (Finney, 1971).";

}  // namespace

Logit_Report::Logit_Report(PointReportInputs inputs) : PointReport(point_method("Logit"), std::move(inputs)) {}

void Logit_Report::compute(Feedback& /*feedback*/)
{
    settings_ = quantal_settings(*this);
    d_ = compute_logit_report(data(), settings_);
    d_.summary.cells = with_observed_counts(d_.summary.cells, treatment());
    if (d_.status == QuantalReportStatus::Failed)
        throw engine::report::ReportError(d_.message);
    if (d_.status == QuantalReportStatus::Ready) {
        // A figure that cannot be prepared is left out; the tables stand.
        try {
            figure_ = render_quantal_figure(d_.figure, QuantalLink::Logit);
        } catch (const std::exception& e) {
            figure_.reset();
            figure_error_ = e.what();
        }
    }
}

void Logit_Report::write_method_sections(ReportWriter& out)
{
    const auto log = this->log(out.format());
    // The PDF summary always carries the nan/inf legend.
    out.table(quantal_summary_block("Data Summary for Logit Method", settings_.unit, d_.summary, true));

    if (d_.status == QuantalReportStatus::Skipped) {
        // The data set is refused: the report says so with the reason and
        // carries no model, estimates or figure.
        out.notice(MessageKind::Warning, std::string("Analysis Warning"),
                   {kLogitRefusalWarningPdf, kLogitRefusalWarningWord});
        quantal_statement(out, "Logit Analysis skipped: " + d_.message);
        return;
    }

    if (out.is_pdf()) {
        OST_LOG_INFO(log, "Data validation passed");
        if (d_.model.overdispersed)
            OST_LOG_WARNING(log, "Potential overdispersion detected: Deviance = {:.2f}, Pearson Chi2 = {:.2f}",
                            d_.model.glm.deviance, d_.model.glm.pearson_chi2);
    }
    if (d_.endpoints.available && d_.endpoints.correction.applied)
        OST_LOG_INFO(log, "Heterogeneity factor (h={:.3f}) applied to variance components.",
                     d_.endpoints.correction.factor);
    // Levels whose fiducial interval does not exist, and why.
    for (const QuantalEndpointRow& row : d_.endpoints.rows) {
        const double y = link_quantile(QuantalLink::Logit, row.level / 100.0);
        if (row.limits.status == FiducialStatus::Unbounded)
            OST_LOG_WARNING(log, "Fieller's theorem: g = {:.4f} >= 1 \u2192 unbounded CI at p={:.3f}",
                            row.limits.g, y);
        else if (row.limits.negative_root)
            OST_LOG_WARNING(log, "Negative value inside sqrt for Fieller's theorem at p={:.3f}", y);
    }
    tables::regression_summary(out, d_.model.summary,
                               "Table " + std::to_string(out.next_table_number()) +
                                   ". Logit Regression Summary on the test data",
                               {0, 1});

    if ((!d_.endpoints.available || d_.endpoints.rows.empty()) && out.is_pdf())
        OST_LOG_WARNING(log, "Endpoint estimates are empty. Skipping table generation.");
    if (d_.endpoints.available) {
        // The Word estimates start on a new page.
        engine::report::PageRule word_break;
        word_break.word_break = true;
        out.page_break(word_break);
        tables::endpoints_10_90(out, to_endpoint_estimates(d_.endpoints),
                                "Table " + std::to_string(out.next_table_number()) +
                                    ". Point Estimates by Logit Analysis",
                                estimates_note(kFiellerNote, d_.endpoints, d_.model.predictor), settings_.unit,
                                settings_.endpoint);
        out.gap(engine::report::gap(engine::report::last_line, 0));
        if (!d_.endpoints.estimable)
            quantal_statement(out, d_.endpoints.statement);
    }

    if (figure_error_)
        OST_LOG_ERROR(log, "Error preparing data for graph: {}", *figure_error_);
    if (figure_ && !figure_->isEmpty()) {
        FigureBlock f;
        f.png = *figure_;
        f.caption = "Dose-response curve of the " + header_name() + " versus the dose.";
        f.page = engine::report::pdf_new_page();
        f.pdf_caption_gap_mm = 2;
        f.after = engine::report::gap(8.0, 12.0);
        out.figure(f);
    }
}

std::unique_ptr<PointReport> make_logit_report(PointReportInputs inputs)
{
    return std::make_unique<Logit_Report>(std::move(inputs));
}

bool logit_create_pdf(const std::string& csv_file_path, const std::string& header_name,
                      const std::string& output_filename)
{
    return create_point_pdf(point_method("Logit"), make_logit_report, csv_file_path, header_name, output_filename);
}

}  // namespace ostrivan::point
