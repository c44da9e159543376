/*
 * Turns a request for one column into a Word or PDF report, guided by a StatisticalEntrySpec that
 * supplies the file names, messages, refusals and the report maker. create_statistical_report
 * loads the study record and the table, settles the data type, turns away types the analysis
 * refuses, and then hands a build function to save_pdf_report or save_word_report. Load errors,
 * unknown types and build failures are logged and told through one Feedback, and the caller gets
 * false. register_statistical_entries puts the same function behind the registry for both formats,
 * so runs and direct calls share one path.
 */
#include "comparison/statistical_report_entry.h"

#include "comparison/analysis_driver.h"
#include "platform/csv/csv.h"
#include "platform/dose/dose_label.h"
#include "platform/log/module_log.h"
#include "platform/text/number_text.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace fs = std::filesystem;

namespace ostrivan::comparison {

namespace {

using engine::report::Format;

Format format_of(ReportFormat f) { return f == ReportFormat::Word ? Format::Word : Format::Pdf; }

std::string with_reason(std::string text, const std::string& reason)
{
    // The search goes on behind the inserted reason, so a reason that itself contains the mark is
    // not expanded again, which would never end. "Failed: {e}" with the reason "no file" becomes
    // "Failed: no file".
    for (auto at = text.find("{e}"); at != std::string::npos; at = text.find("{e}", at + reason.size()))
        text.replace(at, 3, reason);
    return text;
}

std::string lowered(std::string s)
{
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes beyond ASCII can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

fs::path support_path(const std::string& name) { return resource_path(fs::path("hesk/app_support") / name); }

std::function<void(DataTypeNotice)>& notice_hook()
{
    static std::function<void(DataTypeNotice)> hook;
    return hook;
}

void open_notice(DataTypeNotice kind)
{
    // A set hook replaces the notice windows altogether.
    if (notice_hook()) {
        notice_hook()(kind);
        return;
    }
    if (kind == DataTypeNotice::Quantal)
        show_custom_quantal_notice();
    else
        show_frequency_inappropriate_notice();
}

std::shared_ptr<spdlog::logger> module_log(const StatisticalEntrySpec& spec, Format f)
{
    const std::string& name = spec.modules.of(f);
    return name.empty() ? general_logger() : setup_module_logger(name, name + ".log");
}

table::Table read_text_table(const fs::path& path)
{
    csv::ReadOptions o;
    // Cells stay text so that a dose keeps its written form, say "0.10"; analysis_table_of turns
    // the other columns into numbers afterwards.
    o.cells = csv::CellReading::AllText;
    return csv::read_file(path, o);
}

const std::vector<std::string>& data_types()
{
    static const std::vector<std::string> t = {kCountData, kQuantalData, kContinuousData};
    return t;
}

}  // namespace

// ---- steps ----------------------------------------------------------------------------

std::string settle_data_type(const std::optional<std::string>& given, const engine::report::StudyRecord& record,
                             const std::string& fallback)
{
    // The order is the call, then the record, then the fallback. Blank text counts as not given: a
    // call with "  " and a record with "NaN" end at the fallback.
    if (given) {
        const std::string t = dose::trimmed(*given);
        if (!t.empty())
            return t;
    }
    const std::string r = dose::trimmed(record.value("data_type"));
    if (!r.empty() && lowered(r) != "nan")
        return r;
    return fallback;
}

// Both the table in memory and the one read from file pass through here, so the report gets the
// same kinds of cells either way. It works on a copy and leaves the caller's table alone.
table::Table analysis_table_of(const table::Table& cells)
{
    table::Table t = cells;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        const bool dose = t.column_label(c).text() == "Dose";
        std::vector<table::Cell> out;
        out.reserve(t.row_count());
        for (const table::Cell& cell : t.cells(c)) {
            if (dose) {
                // A missing dose becomes empty text, so the Dose column holds text cells
                // throughout.
                out.emplace_back(cell.is_missing() ? std::string() : cell.display_text());
                continue;
            }
            if (!cell.is_text()) {
                out.push_back(cell);
                continue;
            }
            // Blank text becomes a missing cell. The integer is tried before the general number,
            // so " 12 " is stored as the integer 12 and "1.5" as a decimal; "n/a" is kept as it
            // was, spaces included.
            const std::string text = dose::trimmed(cell.as_text());
            if (text.empty()) {
                out.emplace_back();
            } else if (const auto whole = text::parse_integer(text)) {
                out.emplace_back(static_cast<std::int64_t>(*whole));
            } else if (const auto number = text::parse_number(text)) {
                out.emplace_back(*number);
            } else {
                out.push_back(cell);
            }
        }
        t.set_column_cells(c, std::move(out));
        // Inferred again because the cells may have changed from text to numbers.
        t.set_storage_type(c, table::infer_storage_type(t.cells(c)));
    }
    return t;
}

// An empty name gets the default of the format. A relative name is placed in the support folder,
// not in the working directory.
fs::path statistical_output_path(const std::string& output_filename, ReportFormat format)
{
    const std::string name =
        output_filename.empty() ? (format == ReportFormat::Word ? "report.docx" : "report.pdf") : output_filename;
    const fs::path p(name);
    return p.is_absolute() ? p : support_path(name);
}

void tell_word_save_failure(Feedback& feedback, const fs::path& report_path)
{
    feedback.notice(MessageKind::Error, "Report Error",
                    "Failed to save the Word report:\n" + report_path.string() +
                        "\n\nThe previous report (if any) has been restored.");
}

// An empty function brings the notice windows back.
void set_data_type_notice_hook(std::function<void(DataTypeNotice)> hook) { notice_hook() = std::move(hook); }

// ---- the entry ---------------------------------------------------------------------------

bool create_statistical_report(const StatisticalEntrySpec& spec, ReportFormat report_format, const EntryCall& call)
{
    const Format f = format_of(report_format);
    const auto log = module_log(spec, f);
    UiFeedback ui_feedback;
    Feedback& feedback = call.feedback ? *call.feedback : ui_feedback;
    OST_LOG_INFO(log, "=== START {} {}REPORT GENERATION ===", spec.start_label, f == Format::Word ? "WORD " : "");

    // The study record and the analysis table.
    StatisticalReportInputs in;
    try {
        in.study = engine::report::StudyRecord(read_text_table(support_path(spec.record_file)));
        // The table in memory comes first, then the given path, then the default table of the
        // spec. The study record is read from its file in each case.
        if (call.table) {
            in.data = analysis_table_of(*call.table);
        } else {
            const fs::path table_path =
                call.csv_file_path.empty() ? support_path(spec.default_table) : fs::path(call.csv_file_path);
            in.data = analysis_table_of(read_text_table(table_path));
        }
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Data Load Error: {}", e.what());
        feedback.notice(MessageKind::Error, spec.load_error_title.of(f), with_reason(spec.load_error_text.of(f), e.what()));
        return false;
    }
    in.header_name = call.header_name;

    // The data type, checked before any file is touched.
    in.data_type = settle_data_type(call.data_type, in.study, spec.fallback_data_type);
    if (std::find(data_types().begin(), data_types().end(), in.data_type) == data_types().end()) {
        OST_LOG_ERROR(log, "Unknown data type: {}", in.data_type);
        feedback.notice(MessageKind::Error, "Data Type Error",
                        "The data type '" + in.data_type +
                            "' is not known.\nPlease choose Count Data, Quantal Data or Quantitative/Continuous Data.");
        return false;
    }
    // The first refusal that lists the data type ends the call, before an output path is even
    // formed.
    for (const DataTypeRefusal& refusal : spec.refusals) {
        if (std::find(refusal.data_types.begin(), refusal.data_types.end(), in.data_type) == refusal.data_types.end())
            continue;
        std::string line = refusal.log_line;
        // 11 is the length of the mark "{data_type}"; only its first occurrence is replaced.
        if (const auto at = line.find("{data_type}"); at != std::string::npos)
            line.replace(at, 11, in.data_type);
        OST_LOG_WARNING(log, "{}", line);
        open_notice(refusal.notice);
        feedback.notice(MessageKind::Warning, "Analysis Method Recommendation", refusal.recommendation.of(f));
        return false;
    }

    const fs::path out = statistical_output_path(call.output_filename, report_format);
    // Tells a failed build, already logged by the callback, from a report that was built but not
    // put in place, so one failure is not logged as both.
    bool build_failed = false;
    const auto on_build_failure = [&](const std::string& reason) {
        build_failed = true;
        OST_LOG_ERROR(log, "{}: {}", spec.failure_log.of(f), reason);
        feedback.notice(MessageKind::Error, spec.failure_title.of(f), with_reason(spec.failure_text.of(f), reason));
    };
    auto build_inputs = std::make_shared<StatisticalReportInputs>(std::move(in));
    bool saved = false;
    if (f == Format::Pdf) {
        saved = save_pdf_report(
            [&]() -> std::unique_ptr<pdf::PdfDocument> {
                // The inputs are moved into the report, so this function is good for one call
                // only. The report object ends with the call, and the returned document must not
                // depend on it.
                auto report = spec.make_report(std::move(*build_inputs));
                return report->build_pdf(feedback);
            },
            out, on_build_failure);
    } else {
        saved = save_word_report(
            [&]() {
                auto report = spec.make_report(std::move(*build_inputs));
                return report->build_word(feedback);
            },
            out, on_build_failure, [&]() { tell_word_save_failure(feedback, out); });
    }
    if (saved) {
        OST_LOG_INFO(log, "=== REPORT SUCCESS: {} ===", out.string());
        if (call.open_when_saved)
            open_report_file(out, nullptr, false);
    } else if (!build_failed) {
        OST_LOG_ERROR(log, "=== REPORT SAVE FAILURE: {} ===", out.string());
    }
    return saved;
}

// Spares direct callers the EntryCall; it passes no table and no feedback, so the table is read
// from file.
bool create_statistical_report(const StatisticalEntrySpec& spec, ReportFormat format, const std::string& csv_file_path,
                               const std::string& header_name, const std::string& output_filename,
                               const std::optional<std::string>& data_type, bool open_when_saved)
{
    EntryCall call;
    call.csv_file_path = csv_file_path;
    call.header_name = header_name;
    call.output_filename = output_filename;
    call.data_type = data_type;
    call.open_when_saved = open_when_saved;
    return create_statistical_report(spec, format, call);
}

void register_statistical_entries(const StatisticalEntrySpec& spec)
{
    for (const ReportFormat format : {ReportFormat::Pdf, ReportFormat::Word}) {
        // The spec is captured by value because the registry keeps the function after this call,
        // when the caller's spec may be gone.
        register_report_entry(spec.analysis, format, [spec, format](const ReportRequest& r) {
            EntryCall call;
            call.csv_file_path = r.table_path.string();
            call.header_name = r.header_name;
            call.output_filename = r.report_path.string();
            call.data_type = r.data_type;
            call.table = r.table;
            call.feedback = r.feedback;
            return create_statistical_report(spec, format, call);
        });
    }
}

}  // namespace ostrivan::comparison
