#pragma once
// The sections of the probit and logit reports, written once for both
// formats: the section order and every decision of what is shown live in
// write_probit_sections and write_logit_sections, which talk to a
// QuantalReportWriter; the PDF and the Word writer differ only in how a
// section is drawn (fonts, spacing, page breaks, the figure's size).
//
// The numbers come from compute_probit_report / compute_logit_report; no
// section computes anything of its own.

#include "point/point_report_frame.h"
#include "point/probit_computations.h"

#include <QByteArray>

#include <spdlog/spdlog.h>

#include <memory>

#include <optional>
#include <string>

namespace ostrivan::point {

class QuantalReportWriter {
public:
    virtual ~QuantalReportWriter() = default;
    virtual int next_table() = 0;
    virtual int next_figure() = 0;
    // Title, "(Unit: ...)" line, the table and, when not empty, the
    // nan/inf note; `always_legend` adds the full nan/inf legend line after it.
    virtual void summary_table(const std::string& title, const std::string& unit, const SummaryTableText& summary,
                               bool always_legend) = 0;
    virtual void regression_summary(const fit::RegressionSummary& summary, const std::string& title,
                                    const std::vector<std::size_t>& parts) = 0;
    // A titled one-row table; `note` (may be empty) under it.
    virtual void result_table(const std::string& title, const table::Table& cells, const std::string& note) = 0;
    virtual void endpoint_table(const engine::EndpointEstimates& estimates, const std::string& title,
                                const std::string& note, const std::string& unit, const std::string& prefix) = 0;
    // A plain statement in the body (why a section has no result).
    virtual void statement(const std::string& text) = 0;
    virtual void figure(const QByteArray& png, const std::string& caption) = 0;
    // The "Analysis Warning" box.
    virtual void warning(const std::string& text) = 0;
    virtual bool is_word() const = 0;
    // The module log of the report (the PDF twins log more than the Word ones).
    virtual std::shared_ptr<spdlog::logger> log() = 0;
};

// The record's settings of both reports: unit `conc`, prefix `endpoint`
// ("LC" when empty).
QuantalReportSettings quantal_settings(const PointReportState& state);

// The dose-response figure (7 x 5 in at 300 dpi) from the computed figure
// data; nothing when there is no model or the figure cannot be drawn.
std::optional<QByteArray> render_quantal_figure(const QuantalFigure& figure, QuantalLink link);

// Throw std::runtime_error with the reason when the data cannot be
// analysed, which ends the report with the entry's "Report Error".
void write_probit_sections(const PointReportState& state, QuantalReportWriter& out);
void write_logit_sections(const PointReportState& state, QuantalReportWriter& out);

// The writers of the two formats; `logit` selects the logit report's
// layout differences.
class PdfQuantalWriter : public QuantalReportWriter {
public:
    PdfQuantalWriter(PointPdfReport& report, bool logit) : r_(report), logit_(logit) {}
    int next_table() override { return r_.get_next_table_num(); }
    int next_figure() override { return r_.get_next_figure_num(); }
    void summary_table(const std::string& title, const std::string& unit, const SummaryTableText& summary,
                       bool always_legend) override;
    void regression_summary(const fit::RegressionSummary& summary, const std::string& title,
                            const std::vector<std::size_t>& parts) override;
    void result_table(const std::string& title, const table::Table& cells, const std::string& note) override;
    void endpoint_table(const engine::EndpointEstimates& estimates, const std::string& title, const std::string& note,
                        const std::string& unit, const std::string& prefix) override;
    void statement(const std::string& text) override;
    void figure(const QByteArray& png, const std::string& caption) override;
    void warning(const std::string& text) override;
    bool is_word() const override { return false; }
    std::shared_ptr<spdlog::logger> log() override;

private:
    PointPdfReport& r_;
    bool logit_;
};

class WordQuantalWriter : public QuantalReportWriter {
public:
    WordQuantalWriter(PointWordReport& report, bool logit) : r_(report), logit_(logit) {}
    int next_table() override { return r_.get_next_table_num(); }
    int next_figure() override { return r_.get_next_figure_num(); }
    void summary_table(const std::string& title, const std::string& unit, const SummaryTableText& summary,
                       bool always_legend) override;
    void regression_summary(const fit::RegressionSummary& summary, const std::string& title,
                            const std::vector<std::size_t>& parts) override;
    void result_table(const std::string& title, const table::Table& cells, const std::string& note) override;
    void endpoint_table(const engine::EndpointEstimates& estimates, const std::string& title, const std::string& note,
                        const std::string& unit, const std::string& prefix) override;
    void statement(const std::string& text) override;
    void figure(const QByteArray& png, const std::string& caption) override;
    void warning(const std::string& text) override;
    bool is_word() const override { return true; }
    std::shared_ptr<spdlog::logger> log() override;

private:
    PointWordReport& r_;
    bool logit_;
};

// Registers the probit and logit bodies, PDF and Word, with the report
// frame. Called once by whoever makes the point reports available (the
// application start, the tests); calling it again is harmless.
void register_quantal_point_reports();
void register_probit_pdf_report();
void register_probit_word_report();
void register_logit_pdf_report();
void register_logit_word_report();

}  // namespace ostrivan::point
