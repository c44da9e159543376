/*
 * Turns dose groups and computed tables into the figures and layout blocks that the quantal point
 * reports hand to their writer. Groups are read once and then reduced to parallel vectors of
 * positions, labels and responses, which the two render functions pair by index; a value that
 * cannot be used therefore stays in its slot as NaN or an empty optional until drawing. A figure
 * with nothing to plot comes back as an empty optional, so callers have to test it before building
 * a figure block. The block builders hold no state and mostly fix spacing, notes and widths for
 * PDF and Word side by side.
 */
#include "point/sk_report_sections.h"

#include "engine/app_stats_v3_steps.h"
#include "engine/report/shared_tables.h"
#include "platform/plot/figure.h"
#include "platform/text/number_text.h"

#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace ostrivan::point {

namespace {

std::string unit_line(const std::string& unit) { return "(Unit: " + unit + ")"; }

// fromStdString reads the bytes as UTF-8, so units and dose labels have to arrive in that
// encoding.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Observed and adjusted proportions of the calculation table, one per row.
struct FigureColumns {
    // Both columns hold fractions here, not percent; render_sk_figure multiplies them by 100.
    std::vector<double> observed;
    std::vector<double> adjusted;
};

std::optional<FigureColumns> figure_columns(const table::Table& steps, std::size_t rows)
{
    // The row count has to equal the number of groups because row i is later drawn at the position
    // and under the label of group i. A table without the adjusted column gives no figure at all,
    // not one with the observed curve alone.
    if (steps.row_count() != rows || !steps.has_column("Proportion") || !steps.has_column("Smoothed ARP"))
        return std::nullopt;
    FigureColumns c;
    c.observed = steps.numeric_column_nan(steps.column_position("Proportion"));
    c.adjusted = steps.numeric_column_nan(steps.column_position("Smoothed ARP"));
    return c;
}

}  // namespace

std::vector<QuantalGroup> groups_of(const PointReport& report)
{
    try {
        return read_quantal_groups(report.data());
    } catch (const std::exception& e) {
        // Any standard exception is rethrown as a runtime_error with this prefix, so the type of
        // the first one is lost and only its message survives.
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
        // Doses keep their own form even when all of them are whole numbers.
        if (t.column_label(c).text() == "Dose")
            continue;
        // Starting from false for an empty table leaves its columns and their storage types as
        // they were.
        bool whole = t.row_count() > 0;
        for (std::size_t r = 0; r < t.row_count() && whole; ++r) {
            // One missing or fractional value keeps the whole column as reals: 20, 19, 20 turns
            // into integers, while 20, 18.5, 20 stays untouched. The limit of 9e15 lies just under
            // 2^53, below which a double holds each whole number exactly, so the cast to int64
            // loses nothing.
            const auto v = t.at(r, c).to_number();
            whole = v && std::isfinite(*v) && *v == std::floor(*v) && std::fabs(*v) < 9e15;
        }
        if (!whole)
            continue;
        std::vector<table::Cell> cells;
        // Dereferencing without a test relies on the loop above having found a number in each row
        // of this column.
        for (std::size_t r = 0; r < t.row_count(); ++r)
            cells.emplace_back(static_cast<std::int64_t>(*t.at(r, c).to_number()));
        t.set_column_cells(c, std::move(cells));
        t.set_storage_type(c, table::StorageType::Int64);
    }
    return t;
}

PrintedTable observed_summary(PrintedTable table, const DataTreatment& treatment)
{
    // Only the inner table is replaced; has_nan and whatever else the printed table carries go
    // through unchanged.
    table.table = with_observed_counts(table.table, treatment);
    return table;
}

std::vector<std::string> dose_labels(const std::vector<QuantalGroup>& groups)
{
    std::vector<std::string> out;
    for (const QuantalGroup& g : groups)
        out.push_back(g.dose);
    return out;
}

// Tick labels of the Spearman-Karber figure: the doses of the numeric
// frame, so a control label reads "0.0" and 10 reads "10.0".
std::vector<std::string> numeric_tick_labels(const std::vector<QuantalGroup>& groups)
{
    std::vector<std::string> out;
    for (const QuantalGroup& g : groups) {
        // A dose without a number becomes 0.0 instead of being skipped, which keeps one label per
        // group and the indexes in step with the positions.
        const auto d = dose_number(g.dose);
        out.push_back(text::shortest_real(d ? *d : 0.0));
    }
    return out;
}

// Table 2 of the trimmed report shows the treatment doses as read.
PrintedTable with_doses_as_read(PrintedTable t, const std::vector<QuantalGroup>& groups)
{
    // Maps the printed form of each numeric dose back to its text in the data: a dose read as "10"
    // is stored under "10.0", so a cell showing "10.0" becomes "10" again. emplace keeps the first
    // entry, so if "10" and "10.00" both occur, both rows show "10".
    std::map<std::string, std::string> as_read;
    for (const QuantalGroup& g : groups)
        if (const auto d = dose_number(g.dose))
            as_read.emplace(text::shortest_real(*d), g.dose);
    if (!t.table.has_column("Dose"))
        return t;
    const std::size_t c = t.table.column_position("Dose");
    for (std::size_t r = 0; r < t.table.row_count(); ++r) {
        // Control rows keep their label and are never looked up by number.
        if (engine::is_control_dose_label(t.table.at(r, c).display_text()))
            continue;
        const auto it = as_read.find(t.table.at(r, c).display_text());
        // A dose with no entry in the map keeps the text it already had.
        if (it != as_read.end())
            t.table.set(r, c, table::Cell(it->second));
    }
    return t;
}

std::vector<double> observed_percent(const std::vector<QuantalGroup>& groups)
{
    // With 3 responding of 20 exposed the entry is 15. A missing count or zero exposed gives NaN,
    // which avoids dividing by zero and holds the group's place for the index pairing in
    // render_observed_figure.
    std::vector<double> out;
    for (const QuantalGroup& g : groups)
        out.push_back(g.exposed && g.responding && *g.exposed > 0 ? *g.responding / *g.exposed * 100.0
                                                                    : std::nan(""));
    return out;
}


std::optional<plot::Picture> render_sk_figure(const std::vector<std::optional<double>>& x,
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
    // The loop stops at the shortest of the three vectors, while labels may be shorter still and
    // then only costs the tick.
    for (std::size_t i = 0; i < x.size() && i < observed.size() && i < adjusted.size(); ++i) {
        // A log axis has no place for zero or negative values, so such a row loses its points and
        // its tick together.
        if (!x[i] || !(*x[i] > 0))
            continue;
        // The two curves are filtered separately: a row whose adjusted value is NaN still shows
        // its observed point. The dropped point leaves no gap marker, so the line joins its
        // neighbours directly.
        if (std::isfinite(observed[i])) {
            obs.x.push_back(*x[i]);
            obs.y.push_back(observed[i] * 100.0);
        }
        if (std::isfinite(adjusted[i])) {
            adj.x.push_back(*x[i]);
            adj.y.push_back(adjusted[i] * 100.0);
        }
        // The tick is set even when neither value is finite, so each dose that fits on the axis
        // stays labelled.
        if (i < labels.size())
            fig.x.ticks.push_back({*x[i], q(labels[i])});
    }
    if (obs.x.empty() && adj.x.empty())
        return std::nullopt;
    fig.series.push_back(obs);
    fig.series.push_back(adj);
    return plot::render_picture(fig);
}

// The values in f.percent are already percent and are plotted as they stand, unlike the fractions
// that render_sk_figure takes.
std::optional<plot::Picture> render_observed_figure(const ObservedFigure& f)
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
    // This test comes before the estimate is drawn, so an estimate alone, without one observed
    // point, gives no figure.
    if (obs.x.empty())
        return std::nullopt;
    fig.series.push_back(obs);
    if (!f.graphical) {
        // Red markers over the black dashed line.
        plot::Series marks = obs;
        marks.kind = plot::Series::Kind::Scatter;
        marks.color = QColor(Qt::red);
        marks.edge_color = QColor(Qt::red);
        // The copy also took over the label; clearing it leaves the black line as the one labelled
        // series for these data.
        marks.label.clear();
        fig.series.push_back(marks);
    }
    // The estimate is placed on the same log axis, so zero or a negative value cannot be drawn and
    // its three series are left out.
    if (f.estimate && *f.estimate > 0) {
        // The range starts at the estimate and widens over the plotted doses, so the 50 % line
        // reaches the estimate even when it lies outside them. Doses 1, 2, 4 and 8 with an
        // estimate of 10 give a line from 1 to 10.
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
        // Only this series carries estimate_label; the horizontal line and the marker stay
        // unlabelled.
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
        // Marks the crossing of the two lines, at the estimate and 50 %.
        point.x = {*f.estimate};
        point.y = {50.0};
        fig.series.push_back(point);
    }
    return plot::render_picture(fig);
}



std::optional<plot::Picture> sk_dose_response_figure(const PointReport& report, const std::vector<QuantalGroup>& groups,
                                                     const std::vector<std::string>& labels, const table::Table& steps)
{
    const auto cols = figure_columns(steps, groups.size());
    if (!cols)
        return std::nullopt;
    // Positions come from the dose texts while the tick labels are the caller's, so labels has to
    // follow the order of groups. SK_Report passes the output of numeric_tick_labels.
    auto png = render_sk_figure(log_axis_positions(dose_labels(groups)), labels, cols->observed, cols->adjusted,
                                report.unit());
    if (!png || png->isEmpty())
        return std::nullopt;  // a figure that cannot be drawn is left out; the tables stand
    return png;
}

std::optional<plot::Picture> observed_response_figure(const PointReport& report, const std::vector<QuantalGroup>& groups,
                                                   bool graphical, bool rotate_ticks, std::optional<double> estimate,
                                                   const std::string& estimate_label)
{
    ObservedFigure f;
    f.x = log_axis_positions(dose_labels(groups));
    // Here the ticks show the doses as read, not their numeric form.
    f.labels = dose_labels(groups);
    f.percent = observed_percent(groups);
    f.unit = report.unit();
    f.rotate_ticks = rotate_ticks;
    f.graphical = graphical;
    f.estimate = estimate;
    f.estimate_label = estimate_label;
    auto png = render_observed_figure(f);
    // Both failures end the same way for the caller: nothing plottable, or a rendered picture that
    // came out empty.
    if (!png || png->isEmpty())
        return std::nullopt;
    return png;
}

engine::report::TextBlock bold_line(const std::string& text)
{
    engine::report::TextBlock t;
    t.text = text;
    t.style = engine::report::TextStyle{true, false, 9};
    t.pdf_wrap = false;
    t.pdf_line_mm = 6;
    // The first argument of gap is the PDF space in mm, the second the Word space in points.
    t.after = engine::report::gap(6.0, 2.0);
    return t;
}

void write_g_line(ReportWriter& out, const std::string& text, const std::string& note)
{
    engine::report::TextBlock line;
    line.text = text;
    line.pdf_wrap = false;
    line.pdf_line_mm = 7;
    // The Word gap is zero so that the note written next sits directly under the G line.
    line.after = engine::report::gap(6.0, 0.0);
    out.text(line);
    engine::report::TextBlock n;
    n.text = note;
    // PerFormat takes the PDF value first and the Word value second, so the changed flag in the
    // second style affects Word alone.
    n.style = engine::report::PerFormat<engine::report::TextStyle>({false, false, 8}, {false, true, 8});
    n.after = engine::report::gap(engine::report::last_line, 12.0);
    out.text(n);
}

// ---- blocks ------------------------------------------------------------------------------

engine::report::TableBlock sk_summary_block(const std::string& title, const std::string& unit,
                                            const PrintedTable& table, const std::string& legend,
                                            double pdf_space_mm, const engine::report::PerFormat<std::string>& sep)
{
    engine::report::TableBlock t;
    t.cells = table.table;
    t.title = title;
    t.separator = sep;
    t.unit_line = unit_line(unit);
    // One centred entry per column, taken from the table itself, so columns that vary with the
    // data need no change here.
    t.aligns = std::vector<std::string>(table.table.column_count(), "C");
    t.pdf_keep_title = false;
    t.pdf_unit_line_mm = 6;
    t.word_after_caption_pt = 1;
    // The notes print in the order they are added, so the nan note has to come before the legend.
    if (table.has_nan) {
        engine::report::Note n;
        n.text = std::string("(nan: not-a-number)");
        n.align = "R";
        t.notes.push_back(n);
    }
    // The comparison is by text: only the exact smoothing legend is swapped for its shorter form,
    // and any other legend is printed as given.
    if (!legend.empty()) {
        engine::report::Note n;
        // Without a control there is no adjusted column to explain.
        n.text = legend == kSmoothingLegend && !table.table.has_column("Smoothed ARP")
                     ? std::string(kSmoothingLegendWithoutControl)
                     : legend;
        n.align = "R";
        t.notes.push_back(n);
    }
    t.after = engine::report::gap(pdf_space_mm, 12.0);
    return t;
}

// Only the estimate depends on f.row. The note and both confidence limits are passed on in either
// case, so the drawing code receives limits even when there is no estimate.
void point_estimates_table(ReportWriter& out, const std::string& unit, const std::string& endpoint,
                           const FiftyPercentTable& f)
{
    const std::string title = "Table " + std::to_string(out.next_table_number()) + ". Point Estimates";
    // A table without a row (no estimate, or one the method marks as not
    // reliable) shows the title, the unit line and the note only.
    engine::report::tables::x50(out, f.row ? f.estimate : std::nullopt, f.note, unit, endpoint_prefix(endpoint),
                                title, f.lcl, f.ucl);
}

engine::report::TableBlock no_effect_block(const std::string& title, const std::string& unit, const NoEffectTable& e)
{
    engine::report::TableBlock t;
    // The unit serves as the heading of the estimate column, so this block sets no separate unit
    // line.
    t.cells = table::Table::from_rows({"Level", unit, "Interpretation"},
                                      {{table::Cell(e.level), table::Cell(e.estimate), table::Cell(e.interpretation)}});
    t.title = title;
    // The third PDF column takes what the first two (25 + 35 = 60) leave of the page width, less
    // 0.1. The Word widths are shares that add up to 100, so changing one means adjusting another.
    t.widths = {25, 35, engine::page_width - 60 - 0.1};
    t.word_widths = {15, 20, 65};
    t.aligns = {"C", "C", "L"};
    t.pdf_keep_title = false;
    // The Word note has its two sentences on two lines.
    std::string word_note = e.note;
    // p is the full stop and p + 1 the space after it, which becomes the line break: "No effect.
    // Therefore x" turns into "No effect.", then "Therefore x". The length stays the same, and a
    // note without this phrase is left as it is. The edit is made on a copy because the PDF prints
    // e.note unbroken.
    if (const auto p = word_note.find(". Therefore"); p != std::string::npos)
        word_note[p + 1] = '\n';
    engine::report::Note n;
    n.text = engine::report::PerFormat<std::string>(e.note, word_note);
    // The PDF note wraps because its sentences stay on one line there and may exceed the page
    // width.
    n.pdf_wrap = true;
    n.pdf_after = 5.0;
    t.notes.push_back(n);
    t.after = engine::report::gap(0.0, 12.0);
    return t;
}

engine::report::FigureBlock sk_figure_block(const plot::Picture& png, const std::string& caption, bool pdf_new_page)
{
    engine::report::FigureBlock f;
    f.png = png;
    f.caption = caption;
    f.page = pdf_new_page ? engine::report::pdf_new_page() : engine::report::table_guard();
    // This has to follow the assignment above, which replaces the whole page setting and would
    // drop the flag.
    f.page.word_break = true;  // Word always breaks the page before the figure
    return f;
}

}  // namespace ostrivan::point
