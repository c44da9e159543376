#pragma once
// The quantal point reports built on the Spearman-Karber calculation table:
// No_Effect_Report, SK_Report, TSK_Report, Moving_Report and
// Graphical_Report (each serving both formats; the Word names are aliases).
// Each class sits in its PDF module file; this header holds what the five
// share: reading the groups, the printed tables, the figures and the blocks
// of their tables. Every number and text comes from sk_computations,
// ma_angle_computations and graphical_computations.

#include "point/graphical_computations.h"
#include "point/ma_angle_computations.h"
#include "point/point_report.h"
#include "point/sk_computations.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::point {

inline constexpr const char* kSmoothingLegend =
    "(Smoothed RP: Smoothed Response Proportion, Smoothed ARP: Smoothed Adjusted Response Portion)";
// The legend of a smoothing table without a control (no adjusted column).
inline constexpr const char* kSmoothingLegendWithoutControl = "(Smoothed RP: Smoothed Response Proportion)";

// The dose groups of the analysis table; throws ReportError with the
// reason when the table cannot be read.
std::vector<QuantalGroup> groups_of(const PointReport& report);
// The counts as whole numbers where a column holds only whole numbers (as
// the hand-off file wrote them).
table::Table with_whole_counts(const table::Table& analysis);
std::vector<std::string> dose_labels(const std::vector<QuantalGroup>& groups);
// The data summary with the observed counts beside the corrected
// proportions after Abbott's correction (with_observed_counts).
PrintedTable observed_summary(PrintedTable table, const DataTreatment& treatment);
// Tick labels of the Spearman-Karber figure: the doses of the numeric frame
// ("0.0" for a control label, "10.0" for 10).
std::vector<std::string> numeric_tick_labels(const std::vector<QuantalGroup>& groups);
// Table 2 of the trimmed report shows the treatment doses as read.
PrintedTable with_doses_as_read(PrintedTable t, const std::vector<QuantalGroup>& groups);
std::vector<double> observed_percent(const std::vector<QuantalGroup>& groups);

// The dose-response figure of the Spearman-Karber reports: observed
// proportion and smoothed adjusted proportion (both in %) against the dose
// on a log axis. `labels` are the tick labels, one per row of the
// analysis table. Nothing when it cannot be drawn.
std::optional<plot::Picture> render_sk_figure(const std::vector<std::optional<double>>& x,
                                           const std::vector<std::string>& labels,
                                           const std::vector<double>& observed, const std::vector<double>& adjusted,
                                           const std::string& unit);
// `steps` is the Spearman-Karber calculation table the report computed
// (SpearmanKarberResult::steps): the figure draws its proportions.
std::optional<plot::Picture> sk_dose_response_figure(const PointReport& report, const std::vector<QuantalGroup>& groups,
                                                     const std::vector<std::string>& labels, const table::Table& steps);

// The figure of the moving-average angle and graphical reports: the
// observed response (%) against the dose on a log axis, ticks labelled with
// the dose labels (upright, or rotated 45 degrees). `estimate` adds the
// estimate line at 50 % labelled `estimate_label`; `graphical` selects the
// graphical report's look (solid black line) over the moving-average one
// (dashed line, red markers).
struct ObservedFigure {
    std::vector<std::optional<double>> x;
    std::vector<std::string> labels;
    std::vector<double> percent;
    std::string unit;
    bool rotate_ticks = false;
    bool graphical = false;
    std::optional<double> estimate;
    std::string estimate_label;
};
std::optional<plot::Picture> render_observed_figure(const ObservedFigure& figure);
std::optional<plot::Picture> observed_response_figure(const PointReport& report, const std::vector<QuantalGroup>& groups,
                                                   bool graphical, bool rotate_ticks, std::optional<double> estimate,
                                                   const std::string& estimate_label);

// The blocks of the family's tables and figures.
// Data summary and calculation tables: title, "(Unit: ...)", the printed
// table, the "(nan: not-a-number)" note when the table asks for it, then
// `legend` (when not empty); `pdf_space_mm` after it in the PDF, 12 pt in
// Word.
engine::report::TableBlock sk_summary_block(const std::string& title, const std::string& unit,
                                            const PrintedTable& table, const std::string& legend,
                                            double pdf_space_mm,
                                            const engine::report::PerFormat<std::string>& sep = {". "});
// The "Point Estimates" table of the 50 % reports, drawn by the shared
// point-estimate table of the engine: "Table {n}. Point Estimates", the unit
// line, the row when the table has one (level "{prefix}50") and the note.
void point_estimates_table(ReportWriter& out, const std::string& unit, const std::string& endpoint,
                           const FiftyPercentTable& f);
// The no-effect statement table: "Level", the unit, "Interpretation".
engine::report::TableBlock no_effect_block(const std::string& title, const std::string& unit, const NoEffectTable& e);
// The figure on a page of its own (`pdf_new_page`) or after the table guard
// in the PDF; Word always breaks the page before it.
engine::report::FigureBlock sk_figure_block(const plot::Picture& png, const std::string& caption, bool pdf_new_page);
engine::report::TextBlock bold_line(const std::string& text);
// The G line of the moving-average angle report and its note.
void write_g_line(ReportWriter& out, const std::string& text, const std::string& note);

class No_Effect_Report : public PointReport {
public:
    explicit No_Effect_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    std::vector<QuantalGroup> groups_;
};
using No_Effect_Word_Report = No_Effect_Report;

class SK_Report : public PointReport {
public:
    explicit SK_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    std::vector<QuantalGroup> groups_;
    SpearmanKarberResult result_;
    std::optional<plot::Picture> figure_;
};
using SK_Word_Report = SK_Report;

class TSK_Report : public PointReport {
public:
    explicit TSK_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    std::vector<QuantalGroup> groups_;
    TrimmedSkResult result_;
    std::optional<plot::Picture> figure_;
};
using TSK_Word_Report = TSK_Report;

// Data that do not suit the method give a report that says why (and a
// notice), not a failure.
class Moving_Report : public PointReport {
public:
    explicit Moving_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    std::vector<QuantalGroup> groups_;
    MovingAngleResult result_;
};
using Moving_Word_Report = Moving_Report;

// The hand-off table already holds the counts corrected by Abbott's formula
// when the user accepted the correction; the report never corrects again.
class Graphical_Report : public PointReport {
public:
    explicit Graphical_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    std::vector<QuantalGroup> groups_;
    GraphicalResult result_;
};
using Graphical_Word_Report = Graphical_Report;

std::unique_ptr<PointReport> make_no_effect_report(PointReportInputs inputs);
std::unique_ptr<PointReport> make_sk_report(PointReportInputs inputs);
std::unique_ptr<PointReport> make_tsk_report(PointReportInputs inputs);
std::unique_ptr<PointReport> make_moving_report(PointReportInputs inputs);
std::unique_ptr<PointReport> make_graphical_report(PointReportInputs inputs);

}  // namespace ostrivan::point
