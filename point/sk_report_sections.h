#pragma once
// The sections of the quantal point reports built on the Spearman-Karber
// calculation table: the no-effect statement, Spearman-Karber and trimmed
// Spearman-Karber, moving-average angle and the graphical method. The
// section order and every decision of what is shown
// live in the write_* functions, which talk to an SkReportWriter; the PDF
// and the Word writer differ only in how a section is drawn.
//
// Every number and text comes from sk_computations; no section computes
// anything of its own.

#include "point/graphical_computations.h"
#include "point/ma_angle_computations.h"
#include "point/point_report_frame.h"
#include "point/sk_computations.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::point {

class SkReportWriter {
public:
    virtual ~SkReportWriter() = default;
    virtual int next_table() = 0;
    virtual int next_figure() = 0;
    // Title, "(Unit: ...)" line, the printed table, the "(nan: not-a-number)"
    // note when the table asks for it, then `legend` (when not empty) and
    // `pdf_space_mm` of space in the PDF (a 12 pt spacer in Word).
    virtual void summary_table(const std::string& title, const std::string& unit, const PrintedTable& table,
                               const std::string& legend, double pdf_space_mm) = 0;
    // The 50 % estimate table: title, unit line, the row (when there is
    // one) and the note.
    virtual void fifty_table(const std::string& title, const std::string& unit, const FiftyPercentTable& table) = 0;
    // The no-effect statement table: "Level", the unit, "Interpretation".
    virtual void no_effect_table(const std::string& title, const std::string& unit, const NoEffectTable& table) = 0;
    virtual void bold_line(const std::string& text) = 0;
    // The G line of the moving-average angle report and its note.
    virtual void g_line(const std::string& text, const std::string& note) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    // `new_page`: the figure always starts a page (in the PDF; Word always
    // breaks the page before it).
    virtual void figure(const QByteArray& png, const std::string& caption, bool new_page = true) = 0;
    virtual bool is_word() const = 0;
};

// The dose-response figure of the Spearman-Karber reports: observed
// proportion and smoothed adjusted proportion (both in %) against the dose
// on a log axis. `labels` are the tick labels, one per row of the
// analysis table. Nothing when it cannot be drawn.
std::optional<QByteArray> render_sk_figure(const std::vector<std::optional<double>>& x,
                                           const std::vector<std::string>& labels,
                                           const std::vector<double>& observed, const std::vector<double>& adjusted,
                                           const std::string& unit);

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
std::optional<QByteArray> render_observed_figure(const ObservedFigure& figure);

// Throw std::runtime_error with the reason when the table cannot be read,
// which ends the report with the entry's "Report Error".
void write_no_effect_sections(const PointReportState& state, SkReportWriter& out);
void write_sk_sections(const PointReportState& state, SkReportWriter& out);
void write_tsk_sections(const PointReportState& state, SkReportWriter& out);
// Data that do not suit the method give a report that says why (and a
// warning box), not a failure.
void write_moving_sections(const PointReportState& state, SkReportWriter& out);
// The hand-off table already holds the counts corrected by Abbott's formula
// when the user accepted the correction; the report never corrects again.
void write_graphical_sections(const PointReportState& state, SkReportWriter& out);

class PdfSkWriter : public SkReportWriter {
public:
    explicit PdfSkWriter(PointPdfReport& report) : r_(report) {}
    int next_table() override { return r_.get_next_table_num(); }
    int next_figure() override { return r_.get_next_figure_num(); }
    void summary_table(const std::string& title, const std::string& unit, const PrintedTable& table,
                       const std::string& legend, double pdf_space_mm) override;
    void fifty_table(const std::string& title, const std::string& unit, const FiftyPercentTable& table) override;
    void no_effect_table(const std::string& title, const std::string& unit, const NoEffectTable& table) override;
    void bold_line(const std::string& text) override;
    void g_line(const std::string& text, const std::string& note) override;
    void warning(const std::string& title, const std::string& text) override;
    void figure(const QByteArray& png, const std::string& caption, bool new_page) override;
    bool is_word() const override { return false; }

private:
    PointPdfReport& r_;
};

class WordSkWriter : public SkReportWriter {
public:
    explicit WordSkWriter(PointWordReport& report) : r_(report) {}
    int next_table() override { return r_.get_next_table_num(); }
    int next_figure() override { return r_.get_next_figure_num(); }
    void summary_table(const std::string& title, const std::string& unit, const PrintedTable& table,
                       const std::string& legend, double pdf_space_mm) override;
    void fifty_table(const std::string& title, const std::string& unit, const FiftyPercentTable& table) override;
    void no_effect_table(const std::string& title, const std::string& unit, const NoEffectTable& table) override;
    void bold_line(const std::string& text) override;
    void g_line(const std::string& text, const std::string& note) override;
    void warning(const std::string& title, const std::string& text) override;
    void figure(const QByteArray& png, const std::string& caption, bool new_page) override;
    bool is_word() const override { return true; }

private:
    PointWordReport& r_;
};

// Registers the no-effect, Spearman-Karber, trimmed Spearman-Karber,
// moving-average angle and graphical method bodies, PDF and Word, with the report frame. Called once by whoever makes
// the point reports available (the application start, the tests); calling
// it again is harmless.
void register_sk_point_reports();
void register_no_effect_pdf_report();
void register_no_effect_word_report();
void register_sk_pdf_report();
void register_sk_word_report();
void register_tsk_pdf_report();
void register_tsk_word_report();
void register_moving_pdf_report();
void register_moving_word_report();
void register_graphical_pdf_report();
void register_graphical_word_report();

}  // namespace ostrivan::point
