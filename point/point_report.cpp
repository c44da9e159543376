/*
 * Turns a method, a data table and the saved study record into a PDF or Word report. Inputs come
 * either from files through load_point_inputs or from a HandOff that carries the table in memory.
 * Both routes convert the table with numeric_analysis_table, delete an earlier report at the
 * target path and then let the method's factory build the document inside save_pdf or save_word.
 * PointReport supplies the shared opening, the reason for the method and the data notes, before
 * the method's own sections. Failures are shown to the user and returned as false.
 */
#include "point/point_report.h"

#include "point/point_reports.h"
#include "point/report_endpoint.h"

#include "platform/log/module_log.h"
#include "platform/text/number_text.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <cmath>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan::point {

namespace {

using engine::report::TextBlock;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Replaces the first "{error}" only; 7 is the length of that marker. A message without the marker
// comes back unchanged, so the error text is then not shown.
std::string replace_error(std::string message, const std::string& error)
{
    const auto at = message.find("{error}");
    if (at != std::string::npos)
        message.replace(at, 7, error);
    return message;
}

fs::path support_path(const std::string& name) { return resource_path(fs::path("hesk/app_support") / name); }

// An absolute path is used as given, while a bare file name lands in the application's support
// folder and not in the current directory.
fs::path output_path(const std::string& output_filename)
{
    fs::path p(output_filename);
    return p.is_absolute() ? p : support_path(output_filename);
}

engine::report::ReportFrame point_frame(const PointMethod& m)
{
    engine::report::ReportFrame f;
    f.report_title = "Ostrivan Point Estimation Report";
    f.method_label = m.label;
    f.study_title_bold = m.name != "ICp";
    // The signature line ends 15 mm inside the right margin (90 + 25 + 50 mm).
    f.analyst_x_mm = 90;
    return f;
}

// Read anew for each report, so a report carries the study as it was last saved. Callers have to
// be ready for an exception from the read.
Table read_study_record() { return read_hand_off(support_path("point_enter_df.csv")); }

}  // namespace

// Prepares a raw table for the computations and leaves the argument untouched. Dose becomes text,
// so groups are matched by label; every other column becomes Float64. A cell that yields no number
// turns into an empty cell and is not dropped, which keeps each value in the same row as its dose.
Table numeric_analysis_table(const Table& raw)
{
    Table t = raw;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        if (t.column_label(c).text() == "Dose") {
            std::vector<Cell> cells;
            for (const Cell& cell : t.cells(c))
                cells.emplace_back(cell.display_text());
            t.set_column_cells(c, std::move(cells));
            continue;
        }
        std::vector<Cell> cells;
        for (const Cell& cell : t.cells(c)) {
            const auto v = cell.to_number();
            cells.push_back(v ? Cell(*v) : Cell());
        }
        t.set_column_cells(c, std::move(cells));
        t.set_storage_type(c, table::StorageType::Float64);
    }
    return t;
}

namespace {

// A count printed as the cell it replaces: with as many decimals as that
// cell shows (none for a whole number).
std::string count_like(double v, const std::string& shown)
{
    const auto dot = shown.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(shown.size() - dot - 1);
    return decimals == 0 && v == std::floor(v) ? text::shortest_real(v) : text::format_fixed(v, decimals);
}

}  // namespace

// Puts the counts as observed back into a printed table whose proportions were corrected by
// Abbott's formula. The corrected values move to "Corrected Prop." and the observed ones take
// their place. The table is returned unchanged when no correction was applied, when no observed
// groups were recorded or when one of the four needed columns is missing.
Table with_observed_counts(const Table& printed, const DataTreatment& treatment)
{
    if (!treatment.abbott || treatment.abbott->choice != AbbottRecord::Choice::Applied ||
        treatment.abbott->observed.empty())
        return printed;
    for (const char* c : {"Dose", "No. Exposed", "No. Responding", "Proportion"})
        if (!printed.has_column(c))
            return printed;
    Table t = printed;
    const std::size_t prop = t.column_position("Proportion");
    // Copied before anything is overwritten, because the loop below replaces "Proportion" with the
    // observed values.
    std::vector<Cell> analysed = t.cells(prop);
    if (auto corrected = t.find_column("Corrected Prop."))
        t.set_column_cells(*corrected, analysed);
    else
        t.insert_column(prop + 1, "Corrected Prop.", analysed);
    // Rows are matched to the observed groups by dose text. A row without a match keeps its counts
    // and shows the same proportion in both columns. With 3 responding of 20 exposed the cell
    // reads 0.1500; with nobody exposed it reads "nan", which avoids a division by zero.
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const ObservedGroup* g = treatment.abbott->observed_group(t.at(r, "Dose").display_text());
        if (!g)
            continue;
        t.set(r, "No. Responding", Cell(count_like(g->responding, t.at(r, "No. Responding").display_text())));
        t.set(r, "Proportion",
              Cell(g->exposed > 0 ? text::format_fixed(g->responding / g->exposed, 4) : std::string("nan")));
    }
    return t;
}

// ---- the family's frame ---------------------------------------------------------

std::string PointReport::endpoint_prefix() const { return report_endpoint_prefix(value("endpoint"), method_.name); }

// The base class is constructed before method_, so its frame is made from the parameter and not
// from the member. Each part of the inputs is moved once: study, data and header name into the
// base, the treatment into this class.
PointReport::PointReport(const PointMethod& method, PointReportInputs in)
    : Analysis_Report(engine::report::StudyRecord(std::move(in.study)), std::move(in.data), std::move(in.header_name),
                      point_frame(method)),
      method_(method),
      treatment_(std::move(in.treatment))
{
}

// PDF and Word runs of one method log under separate module names and files.
std::shared_ptr<spdlog::logger> PointReport::log(Format format) const
{
    return format == Format::Pdf ? setup_module_logger(method_.pdf_module, method_.pdf_log)
                                 : setup_module_logger(method_.word_module, method_.word_log);
}

// Writes the part shared by the methods and then calls write_method_sections for the rest. Reason
// and notes are both optional; without them the method's sections come first.
void PointReport::write_sections(ReportWriter& out)
{
    // Why the run chose this method, from its typed result.
    if (treatment_.reason) {
        TextBlock reason;
        reason.text = method_reason_text(method_.name, *treatment_.reason);
        reason.style = engine::report::TextStyle{false, false, 9};
        reason.pdf_line_mm = 5;
        reason.after = engine::report::gap(2.0, 4.0);
        out.text(reason);
    }
    const std::vector<std::string> notes = data_treatment_notes(treatment_);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        TextBlock note;
        note.text = notes[i];
        note.style = engine::report::TextStyle{false, true, 8};
        note.pdf_line_mm = 4;
        // The last note gets the wider gap to set it off from the sections. With three notes,
        // indices 0 and 1 get the small gap and index 2 the wide one.
        note.after = i + 1 < notes.size() ? engine::report::gap(1.0, 2.0) : engine::report::gap(3.0, 6.0);
        out.text(note);
    }
    write_method_sections(out);
}

// ---- loading -----------------------------------------------------------------------

PointReportInputs load_point_inputs(const PointMethod& m, const std::string& csv_file_path,
                                    const std::string& header_name)
{
    // Failures to read the study or the data are not caught here and reach the caller, which words
    // the message. Only the treatment is optional.
    PointReportInputs in;
    in.study = read_study_record();
    // An empty path means the method's own hand-off file in the support folder.
    const fs::path data_path = csv_file_path.empty() ? support_path(m.hand_off_file) : fs::path(csv_file_path);
    in.data = numeric_analysis_table(read_hand_off(data_path));
    in.header_name = header_name;
    // The data treatment the run wrote beside the table; a table from
    // elsewhere has none.
    const fs::path treatment = data_treatment_file(data_path);
    // With an error_code, exists() reports a failed lookup as false and does not throw, so such a
    // failure costs the notes and not the report.
    std::error_code ec;
    if (fs::exists(treatment, ec)) {
        try {
            in.treatment = data_treatment_from(read_hand_off(treatment));
        } catch (const std::exception&) {
            // an unreadable file only loses the notes
        }
    }
    return in;
}

// ---- entries -----------------------------------------------------------------------

const PointMethod& point_method(const std::string& name)
{
    // An unknown name is a programming error and throws, so callers may use the reference without
    // a check.
    const PointMethod* m = find_point_method(name);
    if (!m)
        throw std::invalid_argument("unknown point method: " + name);
    return *m;
}

namespace {

bool save_pdf(const PointMethod& m, const PointReportFactory& factory, PointReportInputs in, const fs::path& out,
              Feedback& feedback)
{
    auto log = setup_module_logger(m.pdf_module, m.pdf_log);
    // Copied first, because the build callback moves the inputs away and the error callback still
    // needs the name.
    const std::string header_name = in.header_name;
    return save_pdf_report(
        [&]() { return factory(std::move(in))->build_pdf(feedback); }, out, [&](const std::string& error) {
            OST_LOG_ERROR(log, "Report Generation Failed for {}: {}", header_name, error);
            show_error("Report Error", QString("An error occurred during report generation for %1:\n%2")
                                           .arg(q(header_name), QString::fromUtf8(error.c_str())));
        });
}

bool save_word(const PointMethod& m, const PointReportFactory& factory, PointReportInputs in, const fs::path& out,
               bool open_when_saved, Feedback& feedback)
{
    auto log = setup_module_logger(m.word_module, m.word_log);
    const std::string header_name = in.header_name;
    // ICp has its own wording for log and message, which names the column; the other methods show
    // the error alone.
    const bool icp = m.name == "ICp";
    const bool saved = save_word_report(
        [&]() { return factory(std::move(in))->build_word(feedback); }, out, [&](const std::string& error) {
            if (icp) {
                OST_LOG_ERROR(log, "Word Report Failed for {}: {}", header_name, error);
                show_error("Report Error", QString("An error occurred during word report generation for %1:\n%2")
                                               .arg(q(header_name), QString::fromUtf8(error.c_str())));
            } else {
                OST_LOG_ERROR(log, "Word Report Generation Failed: {}", error);
                show_error("Report Error", QString("An error occurred: %1").arg(QString::fromUtf8(error.c_str())));
            }
        });
    // A report that could not be saved is not opened, and the return value tells only whether it
    // was saved.
    if (saved && open_when_saved)
        open_report_file(out, nullptr, false);
    return saved;
}

// Declared ahead because both create_point_word overloads call it before its definition.
bool word_from_inputs(const PointMethod& m, const PointReportFactory& factory, PointReportInputs in,
                      const std::string& output_filename, bool open_when_saved, Feedback* feedback);

}  // namespace

// Loads the inputs from files and passes them to the overload below. A load failure is shown with
// the method's own message, and for ICp it is logged as well. An existing report is not deleted in
// that case, since deletion comes after loading.
bool create_point_pdf(const PointMethod& m, const PointReportFactory& factory, const std::string& csv_file_path,
                      const std::string& header_name, const std::string& output_filename)
{
    auto log = setup_module_logger(m.pdf_module, m.pdf_log);
    PointReportInputs in;
    try {
        in = load_point_inputs(m, csv_file_path, header_name);
    } catch (const std::exception& e) {
        if (m.name == "ICp")
            OST_LOG_ERROR(log, "Error loading data: {}", e.what());
        show_error("Error", q(replace_error(m.pdf_load_message, e.what())));
        return false;
    }
    return create_point_pdf(m, factory, std::move(in), output_filename);
}

bool create_point_pdf(const PointMethod& m, const PointReportFactory& factory, PointReportInputs in,
                      const std::string& output_filename, Feedback* feedback)
{
    // If the old report cannot be removed, nothing is built. The local UiFeedback stands in when
    // the caller gives none, and it outlives the save_pdf call that uses it by reference.
    const fs::path out = output_path(output_filename);
    if (!delete_existing_report(out))
        return false;
    UiFeedback ui_feedback;
    return save_pdf(m, factory, std::move(in), out, feedback ? *feedback : ui_feedback);
}

// The start line is logged before loading, so a failed load also leaves its trace. This calls
// word_from_inputs and not the overload below, which would log the start line a second time.
bool create_point_word(const PointMethod& m, const PointReportFactory& factory, const std::string& csv_file_path,
                       const std::string& header_name, const std::string& output_filename, bool open_when_saved)
{
    auto log = setup_module_logger(m.word_module, m.word_log);
    OST_LOG_INFO(log, "=== START {} WORD REPORT GENERATION (1:1 Match) ===", m.word_start_label);
    const bool icp = m.name == "ICp";
    PointReportInputs in;
    try {
        in = load_point_inputs(m, csv_file_path, header_name);
    } catch (const std::exception& e) {
        if (icp)
            OST_LOG_ERROR(log, "Error loading data: {}", e.what());
        else
            OST_LOG_ERROR(log, "Data Load Error: {}", e.what());
        show_error("Error",
                   (icp ? QString("Error loading data: %1") : QString("Failed to load data: %1")).arg(q(e.what())));
        return false;
    }
    return word_from_inputs(m, factory, std::move(in), output_filename, open_when_saved, nullptr);
}

bool create_point_word(const PointMethod& m, const PointReportFactory& factory, PointReportInputs in,
                       const std::string& output_filename, bool open_when_saved, Feedback* feedback)
{
    OST_LOG_INFO(setup_module_logger(m.word_module, m.word_log),
                 "=== START {} WORD REPORT GENERATION (1:1 Match) ===", m.word_start_label);
    return word_from_inputs(m, factory, std::move(in), output_filename, open_when_saved, feedback);
}

namespace {

bool word_from_inputs(const PointMethod& m, const PointReportFactory& factory, PointReportInputs in,
                      const std::string& output_filename, bool open_when_saved, Feedback* feedback)
{
    const fs::path out = output_path(output_filename);
    if (!delete_existing_word_report(out))
        return false;
    UiFeedback ui_feedback;
    return save_word(m, factory, std::move(in), out, open_when_saved, feedback ? *feedback : ui_feedback);
}

}  // namespace

bool point_report_available(const std::string& method, const std::string& report_format)
{
    return find_point_report_factory(method) && (report_format == "PDF" || report_format == "Word");
}

// Checks the pair first and returns an empty entry for an unknown method or format. The check
// matters because the overload below treats any format other than "Word" as PDF.
ReportEntry point_report_entry(const PointMethod& method, const std::string& report_format)
{
    if (!point_report_available(method.name, report_format))
        return {};
    return point_report_entry(method, report_format, point_report_factory(method.name));
}

ReportEntry point_report_entry(const PointMethod& method, const std::string& report_format,
                               PointReportFactory factory)
{
    // The entry keeps this address and not a copy, so the method must live as long as the entry
    // does. The factory is copied into the lambda.
    const PointMethod* m = &method;
    const bool word = report_format == "Word";
    return ReportEntry::in_memory([m, word, factory](const HandOff& h) {
        // Without a table in memory the report is loaded from the CSV path, as in a direct call.
        // With one, only the study record is still read from disk.
        if (!h.table)
            return word ? create_point_word(*m, factory, h.csv_path, h.header_name, h.report_path, false)
                        : create_point_pdf(*m, factory, h.csv_path, h.header_name, h.report_path);
        PointReportInputs in;
        try {
            in.study = read_study_record();
        } catch (const std::exception& e) {
            show_error("Error", word ? QString("Failed to load data: %1").arg(q(e.what()))
                                     : q(replace_error(m->pdf_load_message, e.what())));
            return false;
        }
        // The hand-off is const and its table may serve other reports, so the conversion works on
        // a copy and the treatment is copied too.
        in.data = numeric_analysis_table(*h.table);
        in.header_name = h.header_name;
        in.treatment = h.treatment;
        // What the report tells while it is built is shown over the run's
        // window. The run opens the report itself.
        UiFeedback feedback(h.parent);
        return word ? create_point_word(*m, factory, std::move(in), h.report_path, false, &feedback)
                    : create_point_pdf(*m, factory, std::move(in), h.report_path, &feedback);
    });
}

}  // namespace ostrivan::point
