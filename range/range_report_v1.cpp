/*
 * Turns a study record, an analysis table and a computed result into a saved PDF, and reports
 * failures in dialogs and the log. Both entry overloads end in build_and_save, which clears the
 * output path, checks the columns, computes a result if none was handed over, and then builds the
 * report inside the callback of save_pdf_report. Within the report, compute() must run before
 * write_sections(), because it draws the two pictures that the figure row takes from members.
 * Progress travels from the section writer through the feedback object to the bar that the entry
 * owns.
 */
#include "range/range_report_v1.h"

#include "engine/report/shared_tables.h"
#include "platform/log/module_log.h"
#include "platform/pdf/pdf_document.h"
#include "range/range_report_figures.h"
#include "range/range_report_sections.h"
#include "shell/app_dialogs.h"
#include "shell/app_utils.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace ostrivan::range {

namespace {

using engine::report::FigureRowBlock;
using engine::report::Note;
using engine::report::StudyBlock;
using engine::report::StudyRecord;
using engine::report::TableBlock;
using engine::report::TextBlock;
using engine::report::TextStyle;
namespace tables = engine::report::tables;

// The report logs to the console only.
std::shared_ptr<spdlog::logger> log() { return general_logger(); }

// Takes the bytes as UTF-8 and stops at the first NUL, since only the C string is passed on.
QString q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

engine::report::ReportFrame range_frame()
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Definitive Test Concentration Setting Report";
    f.analyst_x_mm = 110;
    f.pdf_header = engine::report::PdfHeaderLayout::OneLine;
    return f;
}

// Only the first of the two gap values follows `after_mm`; the second stays at 4.0 for every note.
void italic_note(ReportWriter& out, const std::string& text, double after_mm = 1.0)
{
    TextBlock t;
    t.text = text;
    t.style = TextStyle{false, true, 8};
    t.pdf_line_mm = 4;
    t.after = engine::report::gap(after_mm, 4.0);
    out.text(t);
}

void progress(ReportWriter& out, int percent)
{
    out.feedback().progress(percent, "Generating PDF... " + std::to_string(percent) + "%");
}

}  // namespace

// ---- the report ------------------------------------------------------------------------

Range_Finding_Report::Range_Finding_Report(table::Table study_info, table::Table data, RangeFindingResult result)
    : Analysis_Report(StudyRecord(std::move(study_info)), std::move(data), std::string(), range_frame()),
      result_(std::move(result))
{
}

// The fallback depends on the column being there, not on its content: a `conc` column with an
// empty value gives an empty unit, which write_sections turns into "N/A" for Table 1.
std::string Range_Finding_Report::unit() const
{
    if (!study_info().has_column("conc"))
        return "mg/L";
    return study_info().value("conc");
}

void Range_Finding_Report::compute(Feedback& feedback)
{
    // The PDF's fonts cannot show every script: what would print as "?" is
    // told, not lost silently.
    std::vector<std::string> unshown;
    // Each hit keeps its field name, so the warning tells the user which entry of the record to
    // change.
    for (const char* field : {"study", "material", "species", "exposure", "test_title", "analyst", "conc", "endpoint"})
        if (const std::string v = study_info().value(field); !pdf::PdfDocument::text_shows(v))
            unshown.push_back(std::string(field) + ": " + v);
    const table::Table& data = *data_table();
    // A column label is tested once, then the text cells below it; cells that hold no text are
    // skipped.
    for (std::size_t c = 0; c < data.column_count(); ++c) {
        const std::string name = data.column_label(c).text();
        if (!pdf::PdfDocument::text_shows(name))
            unshown.push_back("column: " + name);
        for (const table::Cell& cell : data.cells(c))
            if (cell.is_text() && !pdf::PdfDocument::text_shows(cell.as_text()))
                unshown.push_back(name + ": " + cell.as_text());
    }
    if (!unshown.empty()) {
        std::string list;
        // The message stays short: eight hits give six lines and "...", exactly six give six lines
        // and no dots.
        for (std::size_t i = 0; i < unshown.size() && i < 6; ++i)
            list += "\n" + unshown[i];
        if (unshown.size() > 6)
            list += "\n...";
        feedback.notice(MessageKind::Warning, "Analysis Warning",
                        "Some characters cannot be shown in the PDF report and are printed as '?':" + list);
    }

    // The pictures are kept in members until write_sections places them. A picture that fails is
    // logged and left empty, and the report goes on without it.
    dose_response_png_ = plot::render_picture(dose_response_figure(result_, unit()));
    prediction_png_ = plot::render_picture(prediction_figure(result_, unit()));
    if (!dose_response_png_ || !prediction_png_)
        OST_LOG_ERROR(log(), "The range-finding figure could not be drawn.");
}

std::optional<StudyBlock> Range_Finding_Report::study_block() const
{
    const StudyRecord& s = study_info();
    StudyBlock b;
    b.title = "Definitive Test Concentrations Setting for " + s.value("species") + " " + s.value("test_title") + " Test";
    b.rows = {{{"Study No.:", s.value("study")}, {"Test Material:", s.value("material")}},
              {{"Test Species:", s.value("species")}, {"Exposure Time:", s.value("exposure")}}};
    return b;
}

void Range_Finding_Report::write_sections(ReportWriter& out)
{
    const RangeFindingResult& r = result_;
    const bool acute = r.settings.test_type == TestType::Acute;
    const std::string unit = this->unit();

    // Table 1: the data as read.
    const table::Table& data = *data_table();
    const std::string summary_title =
        "Table " + std::to_string(out.next_table_number()) + ". Data Summary for the range-finding test";
    // An empty unit is replaced only here; the figures, the factor notes and the basis section get
    // the unit as it stands.
    tables::transpose_summary(out, data_summary_cells(data), "", unit.empty() ? "N/A" : unit, {},
                              data_has_missing_value(data), summary_title);
    progress(out, 60);

    // Fig. 1: the dose-response curves beside the proposed concentrations.
    FigureRowBlock row;
    row.label = "Fig.";
    row.caption = acute ? "Dose-response curves and predicted acute test concentrations."
                        : "Dose-response curves and predicted chronic test concentrations.";
    // An empty picture is left out of the row, so the other one can still be printed alone.
    if (dose_response_png_)
        row.images.push_back(*dose_response_png_);
    if (prediction_png_)
        row.images.push_back(*prediction_png_);
    // When the row is refused, one sentence stands in its place and the figure's own notes are
    // dropped, as they would explain something the reader cannot see.
    if (!out.figure_row(row))
        italic_note(out, "The figure could not be drawn.", 3.0);
    else
        for (const std::string& n : figure_notes(r))
            italic_note(out, n);
    out.gap(engine::report::gap(4.0, 6.0));
    progress(out, 80);

    // Table 2: the concentrations for the neighbouring factors.
    TableBlock t2;
    t2.cells = factor_table_cells(r.by_factor);
    t2.title = factor_table_title(r.settings.test_type);
    t2.aligns.assign(t2.cells.column_count(), "C");
    // Only the chronic table gets the page guard; the acute one keeps the default page setting.
    if (!acute)
        t2.page = engine::report::table_guard();
    t2.after_table = engine::report::gap(2.0, 0.0);
    t2.notes.push_back(Note{.text = std::string("Note: The number of decimal places may differ from the numbers "
                                                "shown in the graph."),
                            .pdf_line_mm = 4});
    for (const std::string& n : factor_table_notes(r, unit))
        t2.notes.push_back(Note{.text = n, .pdf_wrap = true, .pdf_line_mm = 4});
    t2.after = engine::report::gap(6.0, 6.0);
    out.table(t2);

    write_basis(out);
    // The steps 60, 80 and 100 continue from the 60 that build_and_save sets before the build, so
    // the bar does not run backwards.
    progress(out, 100);
}

namespace {

// The height in millimetres of `texts` set in Helvetica `size` pt wrapped
// to `width`, `line_mm` a line (an estimate: lines broken at the width).
double wrapped_height(pdf::PdfDocument& d, const std::vector<std::string>& texts, double size, const char* style,
                     double width, double line_mm)
{
    // Measuring needs the target font set on the live document, so the current font is noted first
    // and put back below; otherwise the measuring font would leak into the text that follows.
    const std::string family = d.font_family(), old_style = d.font_style();
    const double old_size = d.font_size();
    d.set_font("Helvetica", style, size);
    double h = 0;
    // Each text counts as one line at least, and 0.15 of a line is added before rounding up
    // because word wrapping wastes space. With a width of 170, a text of 160 gives 0.94 + 0.15 and
    // counts as two lines; one of 340 gives 2.15 and counts as three.
    for (const std::string& t : texts)
        h += line_mm * std::max(1.0, std::ceil(d.get_string_width(t) / width + 0.15));
    d.set_font(family, old_style, old_size);
    return h;
}

}  // namespace

void Range_Finding_Report::write_basis(ReportWriter& out)
{
    const RangeFindingResult& r = result_;
    const std::string unit = this->unit();
    // All texts are made before anything is written, because the height estimate needs them; the
    // same values are printed afterwards.
    const table::Table estimates = estimate_table_cells(r, unit);
    const std::vector<std::string> notes = estimate_table_notes(r);
    const std::vector<std::string> steps = derivation_steps(r, unit, *data_table());
    const std::string statement = proposal_statement(r, unit);
    // The section and the analyst line after it stay together on a page
    // when they fit on one: the analyst line is never left alone.
    if (pdf::PdfDocument* d = out.pdf()) {
        // Adds up the blocks written below with their sizes and gaps: the bold 9 pt statement, 5
        // mm for each table row and one more row, the italic 8 pt notes, then the steps. Three
        // estimates, for example, count 5 * (3 + 1) = 20 mm. A changed font size, line height or
        // gap below must be changed here too.
        const double height = 7 + wrapped_height(*d, {statement}, 9, "B", 170, 5) + 3 + 6 +
                              5 * static_cast<double>(estimates.row_count() + 1) + 1 +
                              wrapped_height(*d, notes, 8, "I", 170, 4) + 4 + 4 +
                              wrapped_height(*d, steps, 8, "", 163, 4) + 2;
        // On a page 297 mm high this gives 264 mm, the lower limit for the block.
        const double analyst_top = d->page_height() - 30 - 3;
        // A block too tall for one page, with 15 mm to spare, is left to flow, since a new page
        // could not keep it together. Otherwise the limit passed is the lowest start that still
        // fits: a height of 120 under a limit of 264 gives 144.
        if (height < analyst_top - d->top_margin() - 15)
            out.page_break(engine::report::new_page_below(analyst_top - height));
    }
    out.heading("Basis of the Proposed Concentrations");
    TextBlock proposal;
    proposal.text = statement;
    proposal.style = TextStyle{true, false, 9};
    proposal.after = engine::report::gap(3.0, 6.0);
    out.text(proposal);

    TableBlock t3;
    t3.cells = estimates;
    t3.title = estimate_table_title(r);
    // The widths add up to 170, the same width the notes and the statement are measured with
    // above.
    t3.widths = {28, 30, 32, 80};
    t3.aligns = {"L", "C", "C", "L"};
    t3.after_table = engine::report::gap(1.0, 0.0);
    for (const std::string& n : notes)
        t3.notes.push_back(Note{.text = n, .pdf_wrap = true, .pdf_line_mm = 4});
    t3.after = engine::report::gap(4.0, 6.0);
    out.table(t3);

    out.bullets("How the proposal was reached:", steps);
}

// ---- the entry -------------------------------------------------------------------------------

namespace {

fs::path output_path(const std::string& output_filename)
{
    // An empty name becomes "report.pdf". A relative name such as "a/b.pdf" is resolved as
    // hesk/app_support/a/b.pdf, while an absolute path is used unchanged.
    const fs::path p(output_filename.empty() ? std::string("report.pdf") : output_filename);
    return p.is_absolute() ? p : resource_path(fs::path("hesk/app_support") / p);
}

// The progress bar at the top of the main window while the report is built
// (none without a window); removed on every way out.
class ReportProgress {
public:
    explicit ReportProgress(QWidget* window)
    {
        // Without a window `bar_` stays null, and both update() and the destructor then do
        // nothing.
        if (!window)
            return;
        bar_ = std::make_unique<ProgressManager>(window, "top");
        bar_->start("Generating PDF...", 350, 3, "determinate", "right");
    }
    ~ReportProgress()
    {
        if (bar_)
            bar_->stop();
    }
    // Not copyable: the feedback callback holds a reference to this one object, and its destructor
    // is what stops the bar.
    ReportProgress(const ReportProgress&) = delete;
    ReportProgress& operator=(const ReportProgress&) = delete;
    void update(double percent, const std::string& text)
    {
        if (bar_)
            bar_->update(percent, q(text));
    }

private:
    std::unique_ptr<ProgressManager> bar_;
};

// One label outside the standard set is enough, compared by exact text. A table without columns
// gives false.
bool has_analysis_column(const table::Table& data)
{
    for (const auto& l : data.column_labels())
        if (std::find(kStandardColumns.begin(), kStandardColumns.end(), l.text()) == kStandardColumns.end())
            return true;
    return false;
}

// The steps after the files are read: clear the old report, check, compute
// when the run has not, build and save.
bool build_and_save(const RangeInputs& in, const RangeFindingResult* computed, const std::string& output_filename,
                    QWidget* window, ReportProgress& bar)
{
    const fs::path out = output_path(output_filename);
    // The old report goes before any check, so after a failure further down no outdated PDF is
    // left at the path to be mistaken for the new one.
    if (!delete_existing_report(out))
        return false;
    if (!has_analysis_column(in.data)) {
        show_error("Analysis Error", "No headers available for analysis. Please select valid headers.", window);
        return false;
    }
    // Owns a result computed here. `computed` points into it afterwards, so it has to live until
    // the report is saved.
    std::optional<RangeFindingResult> own;
    if (!computed) {
        RangeComputation c = run_report_build_for([&] { return compute_range_finding(in.study_info, in.data); });
        if (!c.result) {
            // A missing result may come without a stated problem; the general text then fills the
            // dialog.
            const RangeProblem problem = c.problem.value_or(RangeProblem{"Data Error", "The data could not be analysed."});
            OST_LOG_ERROR(log(), "Calculation Error: {}", problem.text);
            show_error(q(problem.title), q(problem.text), window);
            show_error("Data & Test Type Mismatch",
                       "The input data does not match the selected Test Type.\nPlease check your 'Test Type' (Acute or "
                       "Chronic) and ensure the data columns are correct.",
                       window);
            return false;
        }
        own = std::move(c.result);
        computed = &*own;
    }
    bar.update(60, "Generating PDF... 60%");

    // The callback keeps a reference to `bar`, which belongs to the caller and so outlives this
    // feedback object.
    UiFeedback feedback(window, [&bar](double p, const std::string& text) { bar.update(p, text); });
    const bool saved = save_pdf_report(
        [&]() {
            // The constructor takes its arguments by value, so the report works on copies and the
            // caller's inputs stay as they were.
            Range_Finding_Report report(in.study_info, in.data, *computed);
            return report.build_pdf(feedback);
        },
        out,
        [window](const std::string& error) {
            OST_LOG_ERROR(log(), "An error occurred during PDF generation: {}", error);
            show_error("Report Error", "An error occurred during report generation:\n" + q(error), window);
        });
    if (saved)
        OST_LOG_INFO(log(), "Range-finding report saved: {}", out.string());
    return saved;
}

}  // namespace

bool range_finding_create_pdf(const RangeReportHandOff& h)
{
    // Created before the files are read, so the bar already stands during loading and is removed
    // on each return below.
    ReportProgress bar(h.window);
    // Inputs without a result are allowed: the null pointer makes build_and_save compute one. A
    // result without inputs is ignored, because the files are read instead.
    if (h.inputs)
        return build_and_save(*h.inputs, h.result, h.output_filename, h.window, bar);
    RangeInputs in;
    try {
        in = read_range_inputs(range_record_path(),
                               h.csv_file_path.empty() ? range_table_path() : fs::path(h.csv_file_path));
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log(), "Data Load Error: {}", e.what());
        show_error("Error", "Data Load Error: " + q(e.what()), h.window);
        return false;
    }
    return build_and_save(in, nullptr, h.output_filename, h.window, bar);
}

bool range_finding_create_pdf(const std::string& csv_file_path, const std::string& output_filename)
{
    // With no inputs, no result and no window, the files are read, the result is computed and no
    // bar is shown.
    return range_finding_create_pdf(RangeReportHandOff{csv_file_path, output_filename, nullptr, nullptr, nullptr});
}

}  // namespace ostrivan::range
