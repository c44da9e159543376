#include "point/sk_report_sections.h"

#include "platform/plot/figure.h"
#include "platform/text/number_text.h"
#include "shell/user_interaction.h"

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace ostrivan::point {

namespace {

const char* kSmoothingLegend =
    "(Smoothed RP: Smoothed Response Proportion, Smoothed ARP: Smoothed Adjusted Response Portion)";

std::string unit_line(const std::string& unit) { return "(Unit: " + unit + ")"; }

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string title(SkReportWriter& out, const std::string& text, const char* sep = ". ")
{
    return "Table " + std::to_string(out.next_table()) + sep + text;
}

std::vector<QuantalGroup> groups_of(const PointReportState& state)
{
    try {
        return read_quantal_groups(state.data_table);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("The analysis table cannot be read: ") + e.what());
    }
}

// The report frame hands the counts over as reals; a count column whose
// values are all whole numbers (none missing) is shown as whole numbers,
// as the hand-off file wrote it, and any other column with decimals.
table::Table with_whole_counts(const table::Table& analysis)
{
    table::Table t = analysis;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        if (t.column_label(c).text() == "Dose")
            continue;
        bool whole = t.row_count() > 0;
        for (std::size_t r = 0; r < t.row_count() && whole; ++r) {
            const auto v = t.at(r, c).to_number();
            whole = v && std::isfinite(*v) && *v == std::floor(*v) && std::fabs(*v) < 9e15;
        }
        if (!whole)
            continue;
        std::vector<table::Cell> cells;
        for (std::size_t r = 0; r < t.row_count(); ++r)
            cells.emplace_back(static_cast<std::int64_t>(*t.at(r, c).to_number()));
        t.set_column_cells(c, std::move(cells));
        t.set_storage_type(c, table::StorageType::Int64);
    }
    return t;
}

std::vector<std::string> dose_labels(const std::vector<QuantalGroup>& groups)
{
    std::vector<std::string> out;
    for (const QuantalGroup& g : groups)
        out.push_back(g.dose);
    return out;
}

// Observed and adjusted proportions of the calculation table, one per row.
struct FigureColumns {
    std::vector<double> observed;
    std::vector<double> adjusted;
};

std::optional<FigureColumns> figure_columns(const table::Table& steps, std::size_t rows)
{
    if (steps.row_count() != rows || !steps.has_column("Proportion") || !steps.has_column("Smoothed ARP"))
        return std::nullopt;
    FigureColumns c;
    c.observed = steps.numeric_column_nan(steps.column_position("Proportion"));
    c.adjusted = steps.numeric_column_nan(steps.column_position("Smoothed ARP"));
    return c;
}

void add_figure(const PointReportState& state, SkReportWriter& out, const std::vector<QuantalGroup>& groups,
                const std::vector<std::string>& labels)
{
    const SpearmanKarberResult calc = spearman_karber(groups);
    const auto cols = figure_columns(calc.steps, groups.size());
    if (!cols)
        return;
    const auto png = render_sk_figure(log_axis_positions(dose_labels(groups)), labels, cols->observed,
                                      cols->adjusted, state.unit());
    if (!png || png->isEmpty())
        return;  // a figure that cannot be drawn is left out; the tables stand
    out.figure(*png, "Figure " + std::to_string(out.next_figure()) + ". Dose-Response Curve for " +
                         state.header_name + ".");
}

// Tick labels of the Spearman-Karber figure: the doses of the numeric
// frame, so a control label reads "0.0" and 10 reads "10.0".
std::vector<std::string> numeric_tick_labels(const std::vector<QuantalGroup>& groups)
{
    std::vector<std::string> out;
    for (const QuantalGroup& g : groups) {
        const auto d = dose_number(g.dose);
        out.push_back(text::shortest_real(d ? *d : 0.0));
    }
    return out;
}

// Table 2 of the trimmed report shows the treatment doses as read.
PrintedTable with_doses_as_read(PrintedTable t, const std::vector<QuantalGroup>& groups)
{
    std::map<std::string, std::string> as_read;
    for (const QuantalGroup& g : groups)
        if (const auto d = dose_number(g.dose))
            as_read.emplace(text::shortest_real(*d), g.dose);
    if (!t.table.has_column("Dose"))
        return t;
    const std::size_t c = t.table.column_position("Dose");
    for (std::size_t r = 1; r < t.table.row_count(); ++r) {
        const auto it = as_read.find(t.table.at(r, c).display_text());
        if (it != as_read.end())
            t.table.set(r, c, table::Cell(it->second));
    }
    return t;
}

}  // namespace

std::optional<QByteArray> render_sk_figure(const std::vector<std::optional<double>>& x,
                                           const std::vector<std::string>& labels,
                                           const std::vector<double>& observed, const std::vector<double>& adjusted,
                                           const std::string& unit)
{
    plot::Figure fig;
    fig.width_in = 7.0;
    fig.height_in = 5.0;
    fig.dpi = 300;
    fig.x.log = true;
    fig.x.label = q(unit.empty() ? std::string("Dose") : "Dose (" + unit + ")");
    fig.x.tick_label_rotation = 45;
    fig.x.minor_grid = true;
    fig.y.label = "Response (%)";
    fig.y.minor_grid = true;
    fig.grid_style = plot::LineStyle::Dashed;
    fig.grid_alpha = 0.5;
    fig.legend = plot::LegendPlace::UpperLeft;

    plot::Series obs;
    obs.kind = plot::Series::Kind::Line;
    obs.line_style = plot::LineStyle::Dashed;
    obs.marker = plot::Marker::Circle;
    obs.color = QColor(Qt::black);
    obs.label = "Observed Proportion";
    plot::Series adj;
    adj.kind = plot::Series::Kind::Line;
    adj.marker = plot::Marker::Square;
    adj.marker_size = 5;
    adj.color = QColor(Qt::red);
    adj.label = "Smoothed Adjusted Response";
    for (std::size_t i = 0; i < x.size() && i < observed.size() && i < adjusted.size(); ++i) {
        if (!x[i] || !(*x[i] > 0))
            continue;
        if (std::isfinite(observed[i])) {
            obs.x.push_back(*x[i]);
            obs.y.push_back(observed[i] * 100.0);
        }
        if (std::isfinite(adjusted[i])) {
            adj.x.push_back(*x[i]);
            adj.y.push_back(adjusted[i] * 100.0);
        }
        if (i < labels.size())
            fig.x.ticks.push_back({*x[i], q(labels[i])});
    }
    if (obs.x.empty() && adj.x.empty())
        return std::nullopt;
    fig.series.push_back(obs);
    fig.series.push_back(adj);
    return plot::render_png(fig);
}

std::optional<QByteArray> render_observed_figure(const ObservedFigure& f)
{
    plot::Figure fig;
    fig.width_in = 7.0;
    fig.height_in = 5.0;
    fig.dpi = 300;
    fig.x.log = true;
    fig.x.label = q(f.unit.empty() ? std::string("Dose") : "Dose (" + f.unit + ")");
    fig.x.tick_label_rotation = f.rotate_ticks ? 45 : 0;
    fig.x.minor_grid = true;
    fig.y.label = "Response (%)";
    fig.y.minor_grid = true;
    fig.grid_style = plot::LineStyle::Dashed;
    fig.grid_alpha = 0.5;
    fig.legend = plot::LegendPlace::Best;

    plot::Series obs;
    obs.kind = plot::Series::Kind::Line;
    obs.line_style = f.graphical ? plot::LineStyle::Solid : plot::LineStyle::Dashed;
    obs.marker = plot::Marker::Circle;
    obs.color = QColor(Qt::black);
    obs.label = "Observed Response";
    for (std::size_t i = 0; i < f.x.size() && i < f.percent.size(); ++i) {
        if (!f.x[i] || !(*f.x[i] > 0))
            continue;
        if (std::isfinite(f.percent[i])) {
            obs.x.push_back(*f.x[i]);
            obs.y.push_back(f.percent[i]);
        }
        if (i < f.labels.size())
            fig.x.ticks.push_back({*f.x[i], q(f.labels[i])});
    }
    if (obs.x.empty())
        return std::nullopt;
    fig.series.push_back(obs);
    if (!f.graphical) {
        // Red markers over the black dashed line.
        plot::Series marks = obs;
        marks.kind = plot::Series::Kind::Scatter;
        marks.color = QColor(Qt::red);
        marks.edge_color = QColor(Qt::red);
        marks.label.clear();
        fig.series.push_back(marks);
    }
    if (f.estimate && *f.estimate > 0) {
        double lo = *f.estimate, hi = *f.estimate;
        for (double v : obs.x)
            lo = std::min(lo, v), hi = std::max(hi, v);
        plot::Series half;
        half.kind = plot::Series::Kind::Line;
        half.line_style = plot::LineStyle::Dotted;
        half.color = QColor(Qt::gray);
        half.alpha = 0.6;
        half.x = {lo, hi};
        half.y = {50.0, 50.0};
        fig.series.push_back(half);
        plot::Series vertical;
        vertical.kind = plot::Series::Kind::Line;
        vertical.line_style = plot::LineStyle::Dashed;
        vertical.color = QColor(Qt::red);
        vertical.x = {*f.estimate, *f.estimate};
        vertical.y = {0.0, 100.0};
        vertical.label = q(f.estimate_label);
        fig.series.push_back(vertical);
        plot::Series point;
        point.kind = plot::Series::Kind::Scatter;
        point.marker = plot::Marker::Circle;
        point.marker_size = 9;
        point.color = QColor(Qt::red);
        point.edge_color = QColor(Qt::red);
        point.x = {*f.estimate};
        point.y = {50.0};
        fig.series.push_back(point);
    }
    return plot::render_png(fig);
}

// ---- section order -----------------------------------------------------------------

void write_no_effect_sections(const PointReportState& state, SkReportWriter& out)
{
    const std::vector<QuantalGroup> groups = groups_of(state);
    const std::string unit = state.unit();
    out.summary_table(title(out, "Data Summary for Point Estimation", out.is_word() ? ". " : ".  "), unit,
                      quantal_summary_table(with_whole_counts(state.data_table)), {}, 5);
    out.no_effect_table(title(out, "Point Estimates"), unit, no_effect_table(groups, state.value("endpoint")));
}

void write_sk_sections(const PointReportState& state, SkReportWriter& out)
{
    const std::vector<QuantalGroup> groups = groups_of(state);
    const std::string unit = state.unit();
    out.summary_table(title(out, "Data Summary for Spearman-Karber Method"), unit,
                      quantal_summary_table(with_whole_counts(state.data_table)), {}, 10);
    out.summary_table(title(out, "Spearman-Karber Calculations on the test data"), unit,
                      smoothing_table(state.data_table), kSmoothingLegend, 10);
    const SpearmanKarberResult result = spearman_karber(groups);
    out.fifty_table(title(out, "Point Estimates"), unit, spearman_karber_table(result, state.value("endpoint")));
    add_figure(state, out, groups, numeric_tick_labels(groups));
}

void write_tsk_sections(const PointReportState& state, SkReportWriter& out)
{
    const std::vector<QuantalGroup> groups = groups_of(state);
    const std::string unit = state.unit();
    out.summary_table(title(out, "Data Summary for Trimmed Spearman-Karber Method"), unit,
                      quantal_summary_table(with_whole_counts(state.data_table)), {}, 5);
    out.summary_table(title(out, "Spearman-Karber Calculations on the test data"), unit,
                      with_doses_as_read(smoothing_table(state.data_table), groups), kSmoothingLegend, 10);

    // One computation feeds the warning, the trim line and Table 3, so
    // they always agree.
    const TrimmedSkResult result = trimmed_spearman_karber(groups);
    if (result.trim_level && trim_level_needs_warning(result.trim_level))
        out.warning(out.is_word() ? "Data Reliability Warning" : "Data Reliability Warning (Re-test Recommended)",
                    trim_warning_text(*result.trim_level, !out.is_word()));
    out.bold_line(trim_level_text(result.trim_level));
    out.fifty_table(title(out, "Point Estimates"), unit,
                    trimmed_spearman_karber_table(result, state.value("endpoint")));
    add_figure(state, out, groups, dose_labels(groups));
}

namespace {

std::vector<double> observed_percent(const std::vector<QuantalGroup>& groups)
{
    std::vector<double> out;
    for (const QuantalGroup& g : groups)
        out.push_back(g.exposed && g.responding && *g.exposed > 0 ? *g.responding / *g.exposed * 100.0
                                                                    : std::nan(""));
    return out;
}

void add_observed_figure(const PointReportState& state, SkReportWriter& out, const std::vector<QuantalGroup>& groups,
                         bool graphical, std::optional<double> estimate, const std::string& estimate_label)
{
    ObservedFigure f;
    f.x = log_axis_positions(dose_labels(groups));
    f.labels = dose_labels(groups);
    f.percent = observed_percent(groups);
    f.unit = state.unit();
    f.rotate_ticks = out.is_word();
    f.graphical = graphical;
    f.estimate = estimate;
    f.estimate_label = estimate_label;
    const auto png = render_observed_figure(f);
    if (!png || png->isEmpty())
        return;
    out.figure(*png, "Figure " + std::to_string(out.next_figure()) + ". Dose-Response Curve for " +
                         state.header_name + ".",
               !graphical);
}

}  // namespace

void write_moving_sections(const PointReportState& state, SkReportWriter& out)
{
    const std::vector<QuantalGroup> groups = groups_of(state);
    const std::string unit = state.unit();
    out.summary_table(title(out, "Data Summary for Moving Average-Angle Method"), unit,
                      moving_average_summary_table(with_whole_counts(state.data_table)), {}, 5);
    const MovingAngleResult result = moving_average_angle(groups);
    if (!result.suitable)
        out.warning("Recommendation", std::string(kMaNotSuitable) + "\n\n" + kMaRetest);
    out.fifty_table(title(out, "Point Estimates"), unit,
                    moving_average_table(result, state.value("endpoint"), out.is_word()));
    // The G line needs the two averages that bracket 45 degrees.
    if (result.lmaa && result.umaa)
        out.g_line(g_value_text(result), kMaGNote);
    add_observed_figure(state, out, groups, false, std::nullopt, {});
}

void write_graphical_sections(const PointReportState& state, SkReportWriter& out)
{
    const std::vector<QuantalGroup> groups = groups_of(state);
    const std::string unit = state.unit();
    out.summary_table(title(out, "Data Summary for Graphical Method"), unit,
                      quantal_summary_table(with_whole_counts(state.data_table)), {}, 5);
    out.summary_table(title(out, "Graphical Method Calculations on the test data"), unit,
                      smoothing_table(state.data_table), kSmoothingLegend, 10);
    const GraphicalResult result = graphical_lc50(groups, AbbottChoice::Declined);
    out.fifty_table(title(out, "Point Estimates"), unit, graphical_table(result, state.value("endpoint")));
    add_observed_figure(state, out, groups, true, result.lc50,
                        graphical_estimate_label(result, state.value("endpoint")));
}

// ---- PDF -------------------------------------------------------------------------------

void PdfSkWriter::summary_table(const std::string& title, const std::string& unit, const PrintedTable& table,
                                const std::string& legend, double pdf_space_mm)
{
    r_.stats.pdf_point_summary_table(r_, table.table, title, unit_line(unit));
    r_.set_font("Helvetica", "I", 8);
    if (table.has_nan)
        r_.cell(r_.available_width, 5, "(nan: not-a-number)", "", 1, "R");
    if (!legend.empty())
        r_.cell(r_.available_width, 5, legend, "", 1, "R");
    r_.ln(pdf_space_mm);
}

void PdfSkWriter::fifty_table(const std::string& title, const std::string& unit, const FiftyPercentTable& t)
{
    engine::add_new_page_if_needed(r_);
    const double aw = r_.available_width;
    r_.set_font("Helvetica", "B", 9);
    r_.cell(aw, 6, title, "", 0, "L");
    r_.ln(7);
    r_.set_font("Helvetica", "", 9);
    r_.cell(aw, 5, unit_line(unit), "", 0, "R");
    r_.ln(6);
    if (t.row) {
        const std::vector<std::string> heads = {"Level", "Estimates", "95% Lower Confidence Limit",
                                                "95% Upper Confidence Limit"};
        const std::vector<std::string> cells = {t.row->level, t.row->estimate, t.row->lcl, t.row->ucl};
        const std::vector<double> w = {aw * 0.15, aw * 0.20, aw * 0.325, aw * 0.325};
        r_.set_font("Helvetica", "B", 9);
        for (std::size_t c = 0; c < heads.size(); ++c)
            r_.cell(w[c], 5, heads[c], "TB", 0, "C");
        r_.ln();
        r_.set_font("Helvetica", "", 9);
        for (std::size_t c = 0; c < cells.size(); ++c)
            r_.cell(w[c], 5, cells[c], "B", 0, "C");
        r_.ln();
        r_.ln(3);
    }
    r_.set_font("Helvetica", "I", 8);
    r_.multi_cell(aw, 4, t.note, "", "L");
    r_.ln();
}

void PdfSkWriter::no_effect_table(const std::string& title, const std::string& unit, const NoEffectTable& t)
{
    const double aw = r_.available_width;
    r_.set_font("Helvetica", "B", 9);
    r_.cell(aw, 6, title, "", 0, "L");
    r_.ln(6);
    const table::Table cells = table::Table::from_rows(
        {"Level", unit, "Interpretation"}, {{table::Cell(t.level), table::Cell(t.estimate), table::Cell(t.interpretation)}});
    r_.stats.table.pdf_draw_table(r_, cells, std::vector<double>{25, 35, aw - 60 - 0.1}, {"C", "C", "L"});
    r_.set_font("Helvetica", "I", 8);
    r_.multi_cell(r_.available_width, 5, t.note, "", "L");
    r_.ln(5);
}

void PdfSkWriter::bold_line(const std::string& text)
{
    r_.set_font("Helvetica", "B", 9);
    r_.cell(r_.available_width, 6, text, "", 0, "L");
    r_.ln(6);
}

void PdfSkWriter::warning(const std::string& title, const std::string& text) { show_warning(q(title), q(text)); }

void PdfSkWriter::g_line(const std::string& text, const std::string& note)
{
    r_.set_font("Helvetica", "", 9);
    r_.cell(r_.available_width, 7, text, "", 0, "L");
    r_.ln(6);
    r_.set_font("Helvetica", "", 8);
    r_.multi_cell(r_.available_width, 5, note, "", "L");
    r_.ln();
}

void PdfSkWriter::figure(const QByteArray& png, const std::string& caption, bool new_page)
{
    if (new_page)
        r_.add_page();
    else
        engine::add_new_page_if_needed(r_);
    if (r_.get_y() + 105 > 280)
        r_.add_page();
    const double w = 125, h = 90;
    const double x = (r_.page_width() - w) / 2.0;
    const double y = r_.get_y();
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    r_.image_png(std::span<const unsigned char>(bytes, static_cast<std::size_t>(png.size())), x, y, w, h);
    r_.set_y(y + h + 3);
    r_.set_x(x);
    r_.set_font("Helvetica", "", 9);
    r_.multi_cell(w, 4, caption, "", "C");
    r_.ln(8);
}

// ---- Word ------------------------------------------------------------------------------

void WordSkWriter::summary_table(const std::string& title, const std::string& unit, const PrintedTable& table,
                                 const std::string& legend, double /*pdf_space_mm*/)
{
    r_.stats.word_add_paragraph(title, true, false, "L", 9);
    r_.stats.word_add_paragraph(unit_line(unit), false, false, "R", 8);
    r_.stats.word_add_spacer(1);
    r_.stats.word_draw_table(table.table, {}, std::vector<std::string>(table.table.column_count(), "C"));
    if (table.has_nan)
        r_.stats.word_add_right_note("(nan: not-a-number)");
    if (!legend.empty())
        r_.stats.word_add_right_note(legend);
    r_.stats.word_add_spacer(12);
}

void WordSkWriter::fifty_table(const std::string& title, const std::string& unit, const FiftyPercentTable& t)
{
    r_.stats.word_add_paragraph(title, true, false, "L", 9);
    r_.stats.word_add_spacer(2);
    r_.stats.word_add_paragraph(unit_line(unit), false, false, "R", 9);
    r_.stats.word_add_spacer(1);
    if (t.row) {
        const table::Table cells = table::Table::from_rows(
            {"Level", "Estimates", "95% Lower Confidence Limit", "95% Upper Confidence Limit"},
            {{table::Cell(t.row->level), table::Cell(t.row->estimate), table::Cell(t.row->lcl),
              table::Cell(t.row->ucl)}});
        r_.stats.word_draw_table(cells, {15, 20, 32.5, 32.5}, {"C", "C", "C", "C"});
    }
    r_.stats.word_add_standard_note(t.note);
    r_.stats.word_add_spacer(12);
}

void WordSkWriter::no_effect_table(const std::string& title, const std::string& unit, const NoEffectTable& t)
{
    r_.stats.word_add_paragraph(title, true, false, "L", 9);
    r_.stats.word_add_spacer(5);
    const table::Table cells = table::Table::from_rows(
        {"Level", unit, "Interpretation"}, {{table::Cell(t.level), table::Cell(t.estimate), table::Cell(t.interpretation)}});
    r_.stats.word_draw_table(cells, {15, 20, 65}, {"C", "C", "L"});
    // The note's two sentences on two lines.
    std::string note = t.note;
    if (const auto p = note.find(". Therefore"); p != std::string::npos)
        note[p + 1] = '\n';
    r_.stats.word_add_standard_note(note);
    r_.stats.word_add_spacer(12);
}

void WordSkWriter::bold_line(const std::string& text)
{
    r_.stats.word_add_paragraph(text, true, false, "L", 9);
    r_.stats.word_add_spacer(2);
}

void WordSkWriter::warning(const std::string& title, const std::string& text) { show_warning(q(title), q(text)); }

void WordSkWriter::g_line(const std::string& text, const std::string& note)
{
    r_.stats.word_add_paragraph(text, false, false, "L", 9);
    r_.stats.word_add_paragraph(note, false, true, "L", 8);
    r_.stats.word_add_spacer(12);
}

void WordSkWriter::figure(const QByteArray& png, const std::string& caption, bool /*new_page*/)
{
    r_.doc.add_page_break();
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    r_.stats.word_add_picture(std::span<const unsigned char>(bytes, static_cast<std::size_t>(png.size())), 5.0);
    r_.stats.word_add_paragraph(caption, false, false, "C", 9);
    r_.stats.word_add_spacer(8);
}

// ---- registration ----------------------------------------------------------------------

void register_sk_point_reports()
{
    register_no_effect_pdf_report();
    register_no_effect_word_report();
    register_sk_pdf_report();
    register_sk_word_report();
    register_tsk_pdf_report();
    register_tsk_word_report();
    register_moving_pdf_report();
    register_moving_word_report();
    register_graphical_pdf_report();
    register_graphical_word_report();
}

}  // namespace ostrivan::point
