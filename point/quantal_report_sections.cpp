#include "point/quantal_report_sections.h"

#include "platform/plot/figure.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <stdexcept>

namespace ostrivan::point {

namespace {

const char* kFiellerNoteProbit =
    "Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's Theorem (Finney, 1971)";
const char* kFiellerNoteLogit =
    "Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's Theorem (Finney, 1971).";
const char* kGoodFitNote = "P > 0.05 indicates 'Good Fit'";

std::string table_title(QuantalReportWriter& out, const std::string& text)
{
    return "Table " + std::to_string(out.next_table()) + ". " + text;
}

std::string unit_line(const std::string& unit) { return "(Unit: " + unit + ")"; }

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QuantalReportSettings quantal_settings(const PointReportState& state)
{
    QuantalReportSettings s;
    s.unit = state.unit();
    s.endpoint = state.value("endpoint");
    if (s.endpoint.empty())
        s.endpoint = "LC";
    return s;
}

std::optional<QByteArray> render_quantal_figure(const QuantalFigure& f, QuantalLink link)
{
    if (!f.available || f.grid.empty())
        return std::nullopt;
    plot::Figure fig;
    fig.width_in = 7.0;
    fig.height_in = 5.0;
    fig.dpi = 300;
    fig.x.log = true;
    fig.x.label = q(f.x_title);
    fig.x.label_size = 9;
    fig.x.grid = false;
    fig.x.tick_label_rotation = 45;
    for (const QuantalFigureTick& t : f.ticks)
        fig.x.ticks.push_back({t.dose, q(t.label)});
    fig.y.label = q(f.y_title);
    fig.y.label_size = 9;
    fig.y.lower = -0.05;
    fig.y.upper = 1.05;
    fig.grid_style = plot::LineStyle::Dashed;
    fig.grid_alpha = 0.6;
    fig.legend = plot::LegendPlace::UpperLeft;

    plot::Series band;
    band.kind = plot::Series::Kind::Band;
    band.x = f.grid;
    band.y = f.band_lower;
    band.y_high = f.band_upper;
    band.color = QColor(Qt::blue);
    band.alpha = 0.2;
    band.label = "95% Confidence Interval";
    fig.series.push_back(band);

    plot::Series curve;
    curve.kind = plot::Series::Kind::Line;
    curve.x = f.grid;
    curve.y = f.curve;
    curve.color = QColor(Qt::red);
    curve.label = q(f.curve_legend);
    fig.series.push_back(curve);

    const double point_alpha = link == QuantalLink::Probit ? 0.7 : 1.0;
    plot::Series observed;
    observed.kind = plot::Series::Kind::Scatter;
    observed.marker = plot::Marker::Circle;
    observed.color = QColor(Qt::black);
    observed.alpha = point_alpha;
    observed.label = "Observed Data";
    for (const QuantalFigurePoint& p : f.observed) {
        observed.x.push_back(p.dose);
        observed.y.push_back(p.proportion);
    }
    fig.series.push_back(observed);

    if (!f.control.empty()) {
        plot::Series control = observed;
        control.label.clear();
        control.x.clear();
        control.y.clear();
        for (const QuantalFigurePoint& p : f.control) {
            control.x.push_back(p.dose);
            control.y.push_back(p.proportion);
        }
        fig.series.push_back(control);
    }
    return plot::render_png(fig);
}

// ---- section order -----------------------------------------------------------------

void write_probit_sections(const PointReportState& state, QuantalReportWriter& out)
{
    const QuantalReportSettings settings = quantal_settings(state);
    const ProbitReportData d = compute_probit_report(state.data_table, settings);
    if (d.status != QuantalReportStatus::Ready)
        throw std::runtime_error(d.message);

    out.summary_table(table_title(out, "Data Summary for Probit Method"), settings.unit, d.summary, false);
    if (!out.is_word()) {
        OST_LOG_INFO(out.log(), "Probit data validation passed");
        if (d.ls_proportions_fall)
            OST_LOG_WARNING(out.log(), "Corrected proportions are not strictly increasing.");
        if (d.endpoints.available && d.endpoints.correction.applied)
            OST_LOG_INFO(out.log(), "Heterogeneity factor (h={:.3f}) applied to Fieller calculation.",
                         d.endpoints.correction.factor);
    }
    if (!d.model.ok)
        OST_LOG_ERROR(out.log(), "MLE Probit model fitting failed: {}", d.model.message);

    // Fewer than two rows for the least-squares line: one warning for the
    // whole report, and neither least-squares table.
    const bool least_squares = !d.least_squares_warning;
    if (!least_squares)
        out.warning(out.is_word() ? kProbitLeastSquaresWarningWord : kProbitLeastSquaresWarningPdf);

    if (least_squares) {
        if (d.least_squares.ok && !d.least_squares.summary.empty())
            out.regression_summary(d.least_squares.summary,
                                   table_title(out, "Ordinary Least Squares(OLS) Regression Summary on the test data"),
                                   {0, 1, 2});
        else if (!d.least_squares.ok && !d.least_squares.message.empty())
            out.statement(d.least_squares.message);
    }

    if (d.model.ok) {
        if (d.fit_test.testable)
            out.result_table(table_title(out, "Goodness-of-Fit Test (Chi-Square)"), d.fit_test.text, kGoodFitNote);
        else if (!d.fit_test.statement.empty())
            out.statement(d.fit_test.statement);
    }

    if (least_squares) {
        if (d.working.ok)
            out.result_table(table_title(out, "Data Summary for Working Probit Curve"), d.working.text, {});
        else if (!d.working.message.empty())
            out.statement(d.working.message);
    }

    if (d.endpoints.available) {
        out.endpoint_table(to_endpoint_estimates(d.endpoints), table_title(out, "Point Estimates"),
                           kFiellerNoteProbit, settings.unit, settings.endpoint);
        if (!d.endpoints.estimable)
            out.statement(d.endpoints.statement);
    } else if (!d.model.ok && !d.model.message.empty()) {
        out.statement("No maximum-likelihood probit model could be fitted: " + d.model.message);
    }

    // Without a model there is no figure and no page for it.
    if (!d.model.ok && !out.is_word())
        OST_LOG_INFO(out.log(), "Probit regression model is not fitted. Skipping graph.");
    if (const auto png = render_quantal_figure(d.figure, QuantalLink::Probit); png && png->size() > 100)
        out.figure(*png, "Figure " + std::to_string(out.next_figure()) +
                             ". Dose-response curve of the probit-transformed response rates (" + state.header_name +
                             ") versus the dose.");
}

void write_logit_sections(const PointReportState& state, QuantalReportWriter& out)
{
    const QuantalReportSettings settings = quantal_settings(state);
    const LogitReportData d = compute_logit_report(state.data_table, settings);
    if (d.status == QuantalReportStatus::Failed)
        throw std::runtime_error(d.message);

    out.summary_table(table_title(out, "Data Summary for Logit Method"), settings.unit, d.summary, !out.is_word());

    if (d.status == QuantalReportStatus::Skipped) {
        // The data set is refused: the report says so with the reason and
        // carries no model, estimates or figure.
        out.warning(out.is_word() ? kLogitRefusalWarningWord : kLogitRefusalWarningPdf);
        out.statement("Logit Analysis skipped: " + d.message);
        return;
    }

    if (!out.is_word()) {
        OST_LOG_INFO(out.log(), "Data validation passed");
        if (d.model.overdispersed)
            OST_LOG_WARNING(out.log(), "Potential overdispersion detected: Deviance = {:.2f}, Pearson Chi2 = {:.2f}",
                            d.model.glm.deviance, d.model.glm.pearson_chi2);
    }
    if (d.endpoints.available && d.endpoints.correction.applied)
        OST_LOG_INFO(out.log(), "Heterogeneity factor (h={:.3f}) applied to variance components.",
                     d.endpoints.correction.factor);
    out.regression_summary(d.model.summary, table_title(out, "Logit Regression Summary on the test data"), {0, 1});

    if (d.endpoints.available) {
        out.endpoint_table(to_endpoint_estimates(d.endpoints), table_title(out, "Point Estimates by Logit Analysis"),
                           kFiellerNoteLogit, settings.unit, settings.endpoint);
        if (!d.endpoints.estimable)
            out.statement(d.endpoints.statement);
    }

    if (const auto png = render_quantal_figure(d.figure, QuantalLink::Logit); png && png->size() > 100)
        out.figure(*png, "Figure " + std::to_string(out.next_figure()) + ". Dose-response curve of the " +
                             state.header_name + " versus the dose.");
}

// ---- PDF -------------------------------------------------------------------------------

void PdfQuantalWriter::summary_table(const std::string& title, const std::string& unit,
                                     const SummaryTableText& summary, bool always_legend)
{
    r_.stats.pdf_point_summary_table(r_, summary.cells, title, unit_line(unit));
    if (!summary.note.empty()) {
        r_.set_y(r_.get_y() - 1);
        r_.set_font("Helvetica", "I", 8);
        r_.cell(r_.available_width, 5, summary.note, "", 1, "R");
    }
    if (always_legend) {
        r_.set_font("Helvetica", "I", 8);
        r_.cell(r_.available_width, 5, kNanInfLegend, "", 1, "R");
    }
    r_.ln();
}

void PdfQuantalWriter::regression_summary(const fit::RegressionSummary& summary, const std::string& title,
                                          const std::vector<std::size_t>& parts)
{
    r_.stats.pdf_statsmodels_summary_table(r_, summary, title, parts);
}

void PdfQuantalWriter::result_table(const std::string& title, const table::Table& cells, const std::string& note)
{
    r_.stats.pdf_table(r_, cells, title);
    if (!note.empty()) {
        r_.set_font("Helvetica", "I", 8);
        r_.cell(r_.available_width, 5, note, "", 1, "L");
        r_.ln();
    } else {
        r_.ln(8);
    }
}

void PdfQuantalWriter::endpoint_table(const engine::EndpointEstimates& estimates, const std::string& title,
                                      const std::string& note, const std::string& unit, const std::string& prefix)
{
    if (!logit_ && r_.get_y() > 200)
        r_.add_page();
    r_.stats.pdf_10_90_endpoint_table(r_, estimates, title, note, unit, prefix);
    r_.ln();
}

void PdfQuantalWriter::statement(const std::string& text)
{
    r_.set_font("Helvetica", "", 9);
    r_.multi_cell(r_.available_width, 5, text, "", "L");
    r_.ln(3);
}

void PdfQuantalWriter::figure(const QByteArray& png, const std::string& caption)
{
    r_.add_page();
    if (r_.get_y() + 105 > 280)
        r_.add_page();
    const double w = 125, h = 90;
    const double x = (r_.page_width() - w) / 2.0;
    const double y = r_.get_y();
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    r_.image_png(std::span<const unsigned char>(bytes, static_cast<std::size_t>(png.size())), x, y, w, h);
    r_.set_y(y + h + (logit_ ? 2 : 3));
    r_.set_x(x);
    r_.set_font("Helvetica", "", 9);
    // The probit caption keeps its closing blank.
    r_.multi_cell(w, 4, logit_ ? caption : caption + " ", "", "C");
    r_.ln(8);
}

std::shared_ptr<spdlog::logger> PdfQuantalWriter::log()
{
    return setup_module_logger(r_.method->pdf_module, r_.method->pdf_log);
}

void PdfQuantalWriter::warning(const std::string& text) { show_warning("Analysis Warning", q(text)); }

// ---- Word ------------------------------------------------------------------------------

void WordQuantalWriter::summary_table(const std::string& title, const std::string& unit,
                                      const SummaryTableText& summary, bool /*always_legend*/)
{
    r_.stats.word_add_paragraph(title, true, false, "L", 9);
    r_.stats.word_add_paragraph(unit_line(unit), false, false, "R", 8);
    r_.stats.word_add_spacer(1);
    const std::size_t n = summary.cells.column_count();
    r_.stats.word_draw_table(summary.cells, {}, std::vector<std::string>(n, "C"));
    if (!summary.note.empty())
        r_.stats.word_add_right_note(summary.note);
    r_.stats.word_add_spacer(12);
}

void WordQuantalWriter::regression_summary(const fit::RegressionSummary& summary, const std::string& title,
                                           const std::vector<std::size_t>& parts)
{
    r_.stats.word_statsmodels_summary_table(summary, title, parts);
}

void WordQuantalWriter::result_table(const std::string& title, const table::Table& cells, const std::string& note)
{
    r_.stats.word_add_paragraph(title, true, false, "L", 9);
    r_.stats.word_add_spacer(5);
    r_.stats.word_draw_table(cells, {}, std::vector<std::string>(cells.column_count(), "C"));
    if (!note.empty())
        r_.stats.word_add_standard_note(note);
    r_.stats.word_add_spacer(12);
}

void WordQuantalWriter::endpoint_table(const engine::EndpointEstimates& estimates, const std::string& title,
                                       const std::string& note, const std::string& unit, const std::string& prefix)
{
    if (logit_)
        r_.doc.add_page_break();
    r_.stats.word_10_90_endpoint_table(estimates, title, note, unit, prefix);
}

void WordQuantalWriter::statement(const std::string& text)
{
    r_.stats.word_add_paragraph(text, false, false, "L", 9);
    r_.stats.word_add_spacer(8);
}

void WordQuantalWriter::figure(const QByteArray& png, const std::string& caption)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    r_.stats.word_add_picture(std::span<const unsigned char>(bytes, static_cast<std::size_t>(png.size())), 5.0);
    r_.stats.word_add_paragraph(caption, false, false, "C", 9);
    r_.stats.word_add_spacer(logit_ ? 12 : 8);
}

std::shared_ptr<spdlog::logger> WordQuantalWriter::log()
{
    return setup_module_logger(r_.method->word_module, r_.method->word_log);
}

void WordQuantalWriter::warning(const std::string& text) { show_warning("Analysis Warning", q(text)); }

// ---- registration ----------------------------------------------------------------------

void register_quantal_point_reports()
{
    register_probit_pdf_report();
    register_probit_word_report();
    register_logit_pdf_report();
    register_logit_word_report();
}

}  // namespace ostrivan::point
