#pragma once
// The probit and logit reports (Probit_Report, Logit_Report; the Word twins
// are the same classes): each computes once (compute_probit_report,
// compute_logit_report) and writes one section order for both formats.
// This header also holds what the two share: the record's settings, the
// dose-response figure and the blocks of their tables.

#include "point/point_report.h"
#include "point/probit_computations.h"
#include "platform/plot/figure.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace ostrivan::point {

// The record's settings of both reports: unit `conc`, prefix `endpoint`
// ("LC" when empty).
QuantalReportSettings quantal_settings(const PointReport& report);

// The dose-response figure (7 x 5 in at 300 dpi) from the computed figure
// data; nothing when there is no model or the figure cannot be drawn.
std::optional<plot::Picture> render_quantal_figure(const QuantalFigure& figure, QuantalLink link);
// The same begun on the GUI thread while the caller goes on.
std::shared_future<std::optional<plot::Picture>> render_quantal_figure_later(const QuantalFigure& figure,
                                                                             QuantalLink link);
// The figure it draws: the band, the fitted curve, the observed proportions
// of the doses and the control apart (figure_control.h).
plot::Figure quantal_figure(const QuantalFigure& figure, QuantalLink link);

// The data summary: title, "(Unit: ...)" line, the table in equal centred
// columns and, when not empty, the nan/inf note; `pdf_legend` adds the full
// nan/inf legend line to the PDF.
engine::report::TableBlock quantal_summary_block(const std::string& title, const std::string& unit,
                                                 const SummaryTableText& summary, bool pdf_legend);
// A titled one-row result table with its note (may be empty).
engine::report::TableBlock quantal_result_block(const std::string& title, const table::Table& cells,
                                                const std::string& note);

// The note of the Point Estimates table: `method_note`, and when the
// heterogeneity factor was applied (h > 1) the sentence that states h and
// that the limits use Student's t on the stated degrees of freedom.
std::string estimates_note(const std::string& method_note, const QuantalEndpoints& endpoints,
                           const LinearPredictor& predictor);

// A plain statement in the body (why a section has no result).
void quantal_statement(ReportWriter& out, const std::string& text);

class Probit_Report : public PointReport {
public:
    explicit Probit_Report(PointReportInputs inputs);

protected:
    // Throws ReportError with the reason when the data cannot be analysed.
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    QuantalReportSettings settings_;
    ProbitReportData d_;
    // Drawn on the GUI thread while the tables are written.
    std::shared_future<std::optional<plot::Picture>> figure_;
};
using Probit_Word_Report = Probit_Report;

class Logit_Report : public PointReport {
public:
    explicit Logit_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    QuantalReportSettings settings_;
    LogitReportData d_;
    std::optional<plot::Picture> figure_;
    std::optional<std::string> figure_error_;  // why the figure could not be prepared
};
using Logit_Word_Report = Logit_Report;

std::unique_ptr<PointReport> make_probit_report(PointReportInputs inputs);
std::unique_ptr<PointReport> make_logit_report(PointReportInputs inputs);

}  // namespace ostrivan::point
