#pragma once
// The three figures that reports share:
// - a bar chart of dose-group means with standard-deviation bars,
// - a dose-response plot with the best fitted model and its 95 % band, or a
//   smoothed linear-interpolation line when the model does not fit well
//   enough,
// - the algae mean growth curves.
//
// Each figure is 7 x 5 inches at 300 dpi (2100 x 1500 pixels) and comes back
// as PNG bytes (RGB); nothing is written to disk. A figure that cannot be
// made is logged to app_graph_v1.log and comes back as nothing, so the
// report leaves it out.
//
// The numbers behind each figure (points, curves, bands, smoothing, the
// position of the control on the log axis, the ticks) are computed by the
// plain functions in namespace `graph`, and the figures are assembled from
// them by the *_figure functions, so both can be checked without pixels.

#include "engine/app_models_v1.h"
#include "platform/plot/figure.h"
#include "platform/table/table.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::engine {

namespace graph {

// ---- bar chart ---------------------------------------------------------------

struct BarGroup {
    std::string dose;             // the dose label as shown
    std::optional<double> mean;   // none when the group has no value
    std::optional<double> sd;     // sample SD (n - 1); none below two values
};

// Groups the rows by `Dose` in order of first appearance and takes the mean
// and SD of the `header` column. Missing cells and blank text are skipped;
// text that is not a number throws std::invalid_argument (the figure would
// show a wrong mean), as does a missing `Dose` or `header` column.
std::vector<BarGroup> bar_groups(const table::Table& data, const std::string& header);

struct ValueRange {
    double lower = 0;
    double upper = 1;
};

// The y range of the bar chart: bars stand on zero, error bars reach
// mean +- SD, with a 5 % margin on every side not held by zero.
ValueRange bar_value_range(const std::vector<BarGroup>& groups);

// ---- dose-response plot --------------------------------------------------------

// The label is a control label (dose::is_control_label).
bool is_control_label(const std::string& label);

// The first distinct `Dose` label that is a control label; "Control" without one.
std::string control_axis_label(const table::Table& data);

// Every column except `Dose`, `Mean`, `SD` and `Dose_Sort`, in table order.
std::vector<std::size_t> replicate_columns(const table::Table& data);

struct Points {
    std::vector<double> dose;
    std::vector<double> value;
};

// One point per replicate cell that reads as a number. A row's dose is 0
// for a control label, else the label read as a number (dose::DoseLabel);
// rows whose dose is no number give no point.
Points observed_points(const table::Table& data);

// The R2 of the best model's record; -1 when there is no best model, it is
// not in the results or its record has no R2.
double best_r2(const ModelFitResults* results, const std::optional<std::string>& best_model);

// The distinct positive doses, ascending.
std::vector<double> positive_doses(const std::vector<double>& doses);

// Where dose 0 sits on the log axis: the lowest positive dose divided by the
// ratio of the two lowest (10 for a single dose) when that ratio is above
// 1.1, else by 2; 0.1 without any positive dose.
double log_zero(const std::vector<double>& doses);

// The curve drawn for a model (parameters in the record's order), with the
// drawing's own guards: exponent clipped to -700..700 and, for
// "Log-Logistic" and "Weibull", dose and third parameter raised to 1e-9.
// NaN for an unknown model or too few parameters.
double curve_value(const std::string& model, double x, const std::vector<double>& params);

struct Band {
    std::vector<double> lower;
    std::vector<double> upper;
};

struct ModelCurve {
    std::vector<double> dose;   // 0 first, then 200 doses spaced geometrically
    std::vector<double> value;
    std::optional<Band> band;   // present when the covariance allowed one
    std::string band_failure;   // why the band failed (empty when it did not)
};

// The best model's curve over dose 0 and 200 geometric steps from the lowest
// to the highest positive dose (1 to 10 without positive doses). The band is
// curve +- t(0.975, max(1, n_points - k)) x sqrt(g' C g), g the central-
// difference gradient by the parameters; it is left out when the covariance
// is missing or not entirely finite, and fails (band_failure set) when the
// covariance is not k x k. An unknown model or a parameter list of the
// wrong length throws std::invalid_argument.
ModelCurve model_curve(const std::string& model, const std::vector<double>& params,
                       const std::vector<double>& covariance, const std::vector<double>& doses,
                       std::size_t n_points);

// Repeated pairwise averaging of rising neighbours (at most 1000 passes):
// the result is non-increasing.
std::vector<double> pairwise_smoothing(std::vector<double> values);

struct InterpolationLine {
    std::vector<double> dose;       // ascending; 0 for the control
    std::vector<double> value;      // smoothed means
    bool inhibition_mode = false;   // smoothing ran on 100 - mean
    double se = 0;                  // the band is value +- 1.96 se
    Band band;
};

// The smoothed line through the dose means: per `Dose` label the mean of
// its `Mean` values; control labels (at dose 0) and labels that read as a
// number take part. Nothing with fewer than 3 such doses. Throws
// std::invalid_argument when the table has no `Mean` column.
std::optional<InterpolationLine> interpolation_line(const table::Table& data, std::size_t n_points);

struct DoseAxis {
    std::vector<plot::Tick> ticks;
    double rotation = 0;            // degrees
    std::optional<double> lower;    // 0.9 x log_zero with positive doses
};

// Ticks at log_zero (the control label) and at every distinct positive dose,
// rotated 45 degrees when there are more than 8 positive doses.
DoseAxis dose_axis(const std::vector<double>& doses, double log_zero, const std::string& control_label);

// A dose as a tick label: "10", "2.5", "0.001".
std::string dose_text(double dose);

// ---- growth curves ---------------------------------------------------------------

struct TimeColumn {
    std::size_t column = 0;
    long long time = 0;   // the whole number before the first "-"
    std::string name;
};

// Columns whose name contains "-hour" or "-day", ordered by their time.
// Throws std::invalid_argument for such a column without a whole number
// before its first "-".
std::vector<TimeColumn> time_columns(const table::Table& data);

struct GrowthGroup {
    std::string dose;
    std::vector<double> mean;   // per time column; NaN without a value
};

// Per `Dose` group in order of first appearance, the mean of every time
// column (missing cells and blank text skipped; other text throws).
std::vector<GrowthGroup> growth_groups(const table::Table& data, const std::vector<TimeColumn>& times);

// The marker and line style of the i-th group (cycling over 10).
plot::Marker growth_marker(std::size_t i);
plot::LineStyle growth_line_style(std::size_t i);

}  // namespace graph

class Draw_Graph {
public:
    // The R2 from which the dose-response plot draws the model curve when
    // the caller gives none (the algae policy's); reports pass their
    // endpoint decision instead (Statis::plot_nonlinear_model).
    static constexpr double default_r2_threshold = EndpointPolicy::algae().r2_threshold;

    // Bar chart of the `header` column's means per dose with SD bars.
    // `y_label` empty: the header is used.
    std::optional<QByteArray> multiple_hypothesis_endpoint_graph(const table::Table& graph_data,
                                                                 const std::string& header,
                                                                 const std::string& unit = "mg/L",
                                                                 const std::string& y_label = {}) const;

    // Dose-response plot of a dose summary table (`Dose`, replicate columns,
    // `Mean`, `SD`, maybe `Dose_Sort`). The best model's curve is drawn when
    // its R2 reaches `r2_threshold` (the same threshold the report used to
    // choose its estimates), else the interpolation line. Nothing when the
    // table is missing or has no replicate column, or drawing fails. A table
    // without `Mean` that needs the interpolation line throws
    // std::invalid_argument to the caller.
    std::optional<QByteArray> plot_nonlinear_model(const std::optional<table::Table>& data,
                                                   const ModelFitResults* results,
                                                   const std::optional<std::string>& best_model,
                                                   const std::string& unit_text = {},
                                                   const std::string& y_label = "Response",
                                                   double r2_threshold = default_r2_threshold) const;

    // Mean biomass over time per dose, log y axis.
    std::optional<QByteArray> plot_algae_growth_curve(const table::Table& growth_curve_data,
                                                      const std::string& unit = "mg/L",
                                                      const std::string& y_label = "Biomass (cells/mL)") const;

    // The same three figures as pictures: the rendered pixels, PNG-encoded
    // only when a writer asks (the PDF writer embeds the pixels).
    std::optional<plot::Picture> multiple_hypothesis_endpoint_graph_picture(const table::Table& graph_data,
                                                                           const std::string& header,
                                                                           const std::string& unit = "mg/L",
                                                                           const std::string& y_label = {}) const;
    std::optional<plot::Picture> plot_nonlinear_model_picture(const std::optional<table::Table>& data,
                                                              const ModelFitResults* results,
                                                              const std::optional<std::string>& best_model,
                                                              const std::string& unit_text = {},
                                                              const std::string& y_label = "Response",
                                                              double r2_threshold = default_r2_threshold) const;
    std::optional<plot::Picture> plot_algae_growth_curve_picture(const table::Table& growth_curve_data,
                                                                 const std::string& unit = "mg/L",
                                                                 const std::string& y_label = "Biomass (cells/mL)") const;

    // The figures themselves (the same rules; errors as exceptions).
    static plot::Figure bar_chart_figure(const table::Table& graph_data, const std::string& header,
                                         const std::string& unit, const std::string& y_label);
    // Nothing when the table has no replicate column. Throws like the
    // computations it uses; a band that fails is logged and left out.
    static std::optional<plot::Figure> dose_response_figure(const table::Table& data, const ModelFitResults* results,
                                                            const std::optional<std::string>& best_model,
                                                            const std::string& unit_text, const std::string& y_label,
                                                            double r2_threshold);
    // Nothing when the table has no time column.
    static std::optional<plot::Figure> growth_curve_figure(const table::Table& growth_curve_data,
                                                           const std::string& unit, const std::string& y_label);
};

}  // namespace ostrivan::engine
