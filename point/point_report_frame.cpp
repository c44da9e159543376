/*
 * Builds and saves a point-estimate report as PDF or Word around a body function looked up by
 * method name. Both paths run alike: find the method and its registered body, load the study
 * record and the data, clear the old output, draw the study block, run the body, add the analyst
 * line and save. A body has to be registered before an entry is called, or the call ends with a
 * message and false. The two registries are process-wide maps without locking. Load and build
 * exceptions become a message and false, while an unknown method name throws.
 */
#include "point/point_report_frame.h"

#include "platform/csv/csv.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan::point {

namespace {

const std::string kTitle = "Ostrivan Point Estimation Report";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The map lives inside the function so that it is constructed on first use; a registration made
// during static initialisation elsewhere then finds it ready.
std::map<std::string, PdfBody>& pdf_bodies()
{
    static std::map<std::string, PdfBody> m;
    return m;
}
std::map<std::string, WordBody>& word_bodies()
{
    static std::map<std::string, WordBody> m;
    return m;
}

// Puts the error text in place of the first "{error}", whose length is the 7 below: "Cannot load:
// {error}" with "no file" gives "Cannot load: no file". A message without the marker comes back
// unchanged, so the reason is then not shown.
std::string replace_error(std::string message, const std::string& error)
{
    const auto at = message.find("{error}");
    if (at != std::string::npos)
        message.replace(at, 7, error);
    return message;
}

fs::path support_path(const std::string& name) { return resource_path(fs::path("hesk/app_support") / name); }

struct Loaded {
    Table study;
    Table data;
    std::vector<std::string> excluded;
};

// The record, the analysis table and the list of groups left out. Throws
// with the reason when the record or the table cannot be read.
Loaded load_inputs(const PointMethod& m, const std::string& csv_file_path)
{
    Loaded l;
    l.study = read_hand_off(support_path("point_enter_df.csv"));
    // An empty path selects the method's own hand-off file in the support directory. A given path
    // is used as it stands, so a relative one is resolved against the working directory.
    const fs::path data_path = csv_file_path.empty() ? support_path(m.hand_off_file) : fs::path(csv_file_path);
    l.data = numeric_analysis_table(read_hand_off(data_path));
    // The list of excluded groups belongs to the table the run wrote beside
    // it; a table from elsewhere has none.
    const fs::path excluded = excluded_groups_file();
    // With the error code, a failed file system check counts as "no list" instead of throwing, so
    // it can't stop the report. equivalent compares the real directories, so two spellings of the
    // same path still match.
    std::error_code ec;
    if (fs::exists(excluded, ec) && fs::equivalent(data_path.parent_path(), excluded.parent_path(), ec)) {
        try {
            Table t = read_hand_off(excluded);
            if (t.has_column("Dose"))
                for (const Cell& c : t.column("Dose").cells)
                    l.excluded.push_back(c.display_text());
        } catch (const std::exception&) {
            // an unreadable list only loses the note
        }
    }
    return l;
}

// Keeps an absolute path and places a relative one, including one with subdirectories, under the
// support directory.
fs::path output_path(const std::string& output_filename)
{
    fs::path p(output_filename);
    return p.is_absolute() ? p : support_path(output_filename);
}

}  // namespace

// Reads the first row of the record. A missing column, an empty table, a missing cell and the
// form's hint all give an empty string, so callers can print the result without checks. The column
// and row tests have to come before the cell access.
std::string study_value(const Table& study_info, const std::string& column)
{
    if (!study_info.has_column(column) || study_info.row_count() == 0)
        return {};
    const Cell& c = study_info.at(0, column);
    if (c.is_missing())
        return {};
    std::string v = c.display_text();
    // The comparison ignores case and surrounding blanks, so " 'Direct Input' " counts as the
    // hint. Trimming serves the test alone; a real value is returned with its blanks.
    if (lower(trimmed(v)) == "'direct input'")
        return {};
    return v;
}

// The blanks and the word "Test" are fixed, so an empty species leaves a leading blank in the
// title.
std::string PointReportState::title_value() const
{
    return value("species") + " " + value("test_title") + " Test";
}

// Adds the analysed column in brackets when there is one: label "Probit" and header "24 h" give
// "Probit (24 h)", and an empty header gives "Probit". A null method counts as an empty label.
std::string PointReportState::method_value() const
{
    const std::string label = method ? method->label : std::string();
    return header_name.empty() ? label : label + " (" + header_name + ")";
}

// ---- PDF ---------------------------------------------------------------------

PointPdfReport::PointPdfReport(Table study, Table data, std::string header, const PointMethod& m)
    : stats(data)
{
    // stats has already been built from data in the initialiser list; moving data away any earlier
    // would hand it an emptied table.
    study_info_df = std::move(study);
    data_table = std::move(data);
    header_name = std::move(header);
    // Held as a pointer, so the method has to outlive the report.
    method = &m;
    // Both callbacks capture this, so the report must stay at its address while pages are drawn.
    // They are set here to be in place before the first add_page.
    set_header_callback([this](pdf::PdfDocument& d) { stats.pdf_header(d, kTitle); });
    set_footer_callback([this](pdf::PdfDocument& d) { stats.pdf_footer(d, &study_info_df); });
}

void PointPdfReport::study_info()
{
    // The label stays bold for every method; the weight of the title text is what changes for ICp.
    const bool bold_title = method->name != "ICp";
    set_line_width(0.2);
    set_x(left_margin());
    set_font("Helvetica", "B", 9);
    // Each row of the block adds up to a width of 170 (20 + 150, 30 + 140, 25 + 60 + 25 + 60),
    // which keeps the right edges in line. Change the widths of a row together.
    cell(20, 6, "Study Title: ", "LTB", 0, "L");
    set_font("Helvetica", bold_title ? "B" : "", 9);
    cell(150, 6, title_value(), "RTB", 0, "L");
    // The cells are 6 high, so a step of 7 leaves a gap of 1 between the boxes.
    ln(7);
    set_font("Helvetica", "B", 9);
    cell(30, 6, "Analysis Method:", "LTB", 0, "C");
    set_font("Helvetica", "", 9);
    cell(140, 6, method_value(), "RTB", 0, "L");
    ln(7);
    // Draws two label and value pairs as one row. The last cell passes 1 to move to the next line,
    // so the next pair_row call starts directly below without a gap.
    const auto pair_row = [this](const char* l1, const std::string& v1, const char* l2, const std::string& v2,
                                 const char* b1, const char* b2, const char* b3, const char* b4) {
        set_font("Helvetica", "B", 9);
        cell(25, 5, l1, b1, 0, "L");
        set_font("Helvetica", "", 9);
        cell(60, 5, v1, b2, 0, "L");
        set_font("Helvetica", "B", 9);
        cell(25, 5, l2, b3, 0, "L");
        set_font("Helvetica", "", 9);
        cell(60, 5, v2, b4, 1, "L");
    };
    pair_row("Study No.:", value("study"), "Test Material:", value("material"), "LTB", "TB", "TB", "TBR");
    // No top borders here: the bottom border of the row above already draws the shared line.
    pair_row("Test Species:", value("species"), "Test Medium:", value("media"), "LB", "B", "B", "BR");
    ln(10);
    excluded_groups_note();
}

// Draws nothing and leaves the position unchanged when no group was left out. Otherwise the doses
// are joined with commas, so 0.5 and 1 print as "0.5, 1".
void PointPdfReport::excluded_groups_note()
{
    if (excluded_groups.empty())
        return;
    std::string list;
    for (std::size_t i = 0; i < excluded_groups.size(); ++i)
        list += (i ? ", " : "") + excluded_groups[i];
    set_font("Helvetica", "I", 8);
    multi_cell(available_width, 4,
               "Note: dose group(s) " + list + " were left out of the analysis because no organisms were exposed.",
               "", "L");
    ln(3);
}

void PointPdfReport::analyst()
{
    // On a page 297 high the line sits at 267, and content reaching below 264 sends it to a new
    // page. A document without a page gets one first.
    const double line_y = page_height() - 30;
    // The line must not print over what the page holds: content that reaches
    // below the line's top (less a small gap) moves it to a new page.
    if (page_no() == 0 || get_y() > line_y - 3)
        add_page();
    // Starts 100 left of the right edge of the text area; the label (25) and the underlined name
    // (50) then end 25 short of that edge.
    set_xy(left_margin() + available_width - 100, line_y);
    set_font("Helvetica", "B", 9);
    cell(25, 7, "Analyst:", "", 0, "R");
    set_font("Helvetica", "", 9);
    cell(50, 7, value("analyst"), "B", 0, "C");
}

// ---- Word --------------------------------------------------------------------

PointWordReport::PointWordReport(Table study, Table data, std::string header, const PointMethod& m) : stats(data)
{
    study_info_df = std::move(study);
    data_table = std::move(data);
    header_name = std::move(header);
    method = &m;
    // The margins have to be set before usable_width is read below, or available_width would be
    // based on the previous ones.
    for (auto& s : doc.sections()) {
        s.top_margin = docx::cm(2.0);
        s.bottom_margin = docx::cm(2.0);
        s.left_margin = docx::cm(2.0);
        s.right_margin = docx::cm(2.0);
    }
    available_width = doc.usable_width();
    // Hands over the document and this report by address, so the report must not be moved or
    // copied while stats works on it.
    stats.set_word_document(doc, this);
}

void PointWordReport::header() { stats.word_header(kTitle); }
void PointWordReport::footer() { stats.word_footer(&study_info_df); }

void PointWordReport::study_info()
{
    using engine::InfoCell;
    // The fractions of each table add up to 1, so the three tables of the block have the same
    // total width.
    stats.word_draw_info_table({{InfoCell{"Study Title: ", true}, title_value()}}, {0.2, 0.8});
    stats.word_add_spacer(2);
    stats.word_draw_info_table({{InfoCell{"Analysis Method:", true}, method_value()}}, {0.25, 0.75});
    stats.word_add_spacer(2);
    stats.word_draw_info_table({{InfoCell{"Study No.:", true}, value("study"), InfoCell{"Test Material:", true},
                                 value("material")},
                                {InfoCell{"Test Species:", true}, value("species"), InfoCell{"Test Medium:", true},
                                 value("media")}},
                               {0.25, 0.25, 0.25, 0.25});
    stats.word_add_spacer(12);
    excluded_groups_note();
}

// The Word counterpart of the PDF note, with the same wording; change both together. Without
// excluded groups neither the paragraph nor the spacer is added.
void PointWordReport::excluded_groups_note()
{
    if (excluded_groups.empty())
        return;
    std::string list;
    for (std::size_t i = 0; i < excluded_groups.size(); ++i)
        list += (i ? ", " : "") + excluded_groups[i];
    stats.word_add_paragraph("Note: dose group(s) " + list +
                                 " were left out of the analysis because no organisms were exposed.",
                             false, true, "L", 8);
    stats.word_add_spacer(6);
}

void PointWordReport::analyst() { stats.add_analyst_signature(value("analyst")); }

// ---- bodies --------------------------------------------------------------------

void register_point_report_body(const std::string& method, PdfBody body) { pdf_bodies()[method] = std::move(body); }
// The body's type selects the registry. Registering a method again replaces its earlier body.
void register_point_report_body(const std::string& method, WordBody body) { word_bodies()[method] = std::move(body); }
// Removes the method from both formats; a name that isn't registered is ignored.
void unregister_point_report_bodies(const std::string& method)
{
    pdf_bodies().erase(method);
    word_bodies().erase(method);
}

// Any format other than exactly "Word" is looked up as PDF, so a misspelt format gets the PDF
// answer.
bool legacy_point_report_available(const std::string& method, const std::string& report_format)
{
    if (report_format == "Word")
        return word_bodies().count(method) > 0;
    return pdf_bodies().count(method) > 0;
}

// ---- entries -----------------------------------------------------------------

namespace {

// Turns the null result of the lookup into std::invalid_argument. Both create functions call this
// outside their try blocks, so an unknown name reaches their caller as an exception, not as false.
const PointMethod& method_of(const std::string& name)
{
    const PointMethod* m = find_point_method(name);
    if (!m)
        throw std::invalid_argument("unknown point method: " + name);
    return *m;
}

// Returns false in every case, so that a caller can log, tell the user and leave in one return
// statement.
bool module_missing(const PointMethod& m, const char* format)
{
    OST_LOG_ERROR(general_logger(), "No {} report module for '{}'.", format, m.name);
    show_error("Module Missing",
               QString("The report module for '%1' is not available in %2 format.").arg(q(m.name), format));
    return false;
}

}  // namespace

bool create_point_pdf(const std::string& name, const std::string& csv_file_path, const std::string& header_name,
                      const std::string& output_filename)
{
    const PointMethod& m = method_of(name);
    auto log = setup_module_logger(m.pdf_module, m.pdf_log);
    // Looked up before any file is touched: a method without a body leaves an earlier report in
    // place. The iterator is used again further down, so the body must not unregister its own
    // method while it runs.
    auto body = pdf_bodies().find(name);
    if (body == pdf_bodies().end())
        return module_missing(m, "PDF");
    Loaded in;
    try {
        in = load_inputs(m, csv_file_path);
    } catch (const std::exception& e) {
        if (m.name == "ICp")
            OST_LOG_ERROR(log, "Error loading data: {}", e.what());
        // The wording comes from the method's own message, with the reason filled in. The log
        // entry above is written for ICp alone.
        show_error("Error", q(replace_error(m.pdf_load_message, e.what())));
        return false;
    }
    const fs::path out = output_path(output_filename);
    // Runs after the data has loaded, so a failed load leaves the old report on disk. A failure
    // while drawing comes later, when the old report is already gone.
    if (!delete_existing_report(out))
        return false;
    try {
        PointPdfReport report(std::move(in.study), std::move(in.data), header_name, m);
        report.excluded_groups = in.excluded;
        // The page has to exist before the study block draws on it. The order of the calls from
        // here is the order on paper: study block, method body, analyst line.
        report.add_page();
        report.study_info();
        body->second(report);
        report.analyst();
        PdfDocumentReport doc(report);
        // Saving is inside the try block, so an exception from it is reported like a drawing
        // error.
        return output_pdf(doc, out);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Report Generation Failed for {}: {}", header_name, e.what());
        show_error("Report Error",
                   QString("An error occurred during report generation for %1:\n%2").arg(q(header_name), q(e.what())));
        return false;
    }
}

bool create_point_word(const std::string& name, const std::string& csv_file_path, const std::string& header_name,
                       const std::string& output_filename, bool open_when_saved)
{
    const PointMethod& m = method_of(name);
    auto log = setup_module_logger(m.word_module, m.word_log);
    OST_LOG_INFO(log, "=== START {} WORD REPORT GENERATION ===", m.word_start_label);
    auto body = word_bodies().find(name);
    if (body == word_bodies().end())
        return module_missing(m, "Word");
    // ICp has its own wording for the load and build errors below; the other methods share one.
    const bool icp = m.name == "ICp";
    Loaded in;
    try {
        in = load_inputs(m, csv_file_path);
    } catch (const std::exception& e) {
        if (icp)
            OST_LOG_ERROR(log, "Error loading data: {}", e.what());
        else
            OST_LOG_ERROR(log, "Data Load Error: {}", e.what());
        show_error("Error", (icp ? QString("Error loading data: %1") : QString("Failed to load data: %1")).arg(q(e.what())));
        return false;
    }
    const fs::path out = output_path(output_filename);
    if (!delete_existing_word_report(out))
        return false;
    try {
        PointWordReport report(std::move(in.study), std::move(in.data), header_name, m);
        report.excluded_groups = in.excluded;
        // Header and footer are set up before the content; unlike the PDF, no page has to be added
        // first.
        report.header();
        report.footer();
        report.study_info();
        body->second(report);
        report.analyst();
        DocxDocumentReport doc(report.doc);
        if (!output_word(doc, out))
            return false;
        // Reached after a successful save. The result of opening is not checked, so the return
        // value tells whether the document was saved.
        if (open_when_saved)
            open_report_file(out, nullptr, false);
        return true;
    } catch (const std::exception& e) {
        if (icp) {
            OST_LOG_ERROR(log, "Word Report Failed for {}: {}", header_name, e.what());
            show_error("Report Error", QString("An error occurred during word report generation for %1:\n%2")
                                           .arg(q(header_name), q(e.what())));
        } else {
            OST_LOG_ERROR(log, "Word Report Generation Failed: {}", e.what());
            show_error("Report Error", QString("An error occurred: %1").arg(q(e.what())));
        }
        return false;
    }
}

// Returns an empty entry when no body is registered at this moment, so bodies have to be
// registered before the entries are requested, and callers should test the entry before calling
// it.
ReportEntry legacy_point_report_entry(const PointMethod& method, const std::string& report_format)
{
    if (!legacy_point_report_available(method.name, report_format))
        return {};
    // The lambdas hold a copy of the name, not a reference to the method, so an entry stays usable
    // after the argument is gone. Method and body are looked up again on each call; if the body
    // has been unregistered since, the call shows the missing module message and returns false.
    const std::string name = method.name;
    if (report_format == "Word")
        return [name](const std::string& csv, const std::string& header, const std::string& out) {
            return create_point_word(name, csv, header, out, false);  // the run opens the report
        };
    return [name](const std::string& csv, const std::string& header, const std::string& out) {
        return create_point_pdf(name, csv, header, out);
    };
}

// Defines the PDF and Word functions of one method. The default arguments belong to the
// declarations in the header and must not be repeated here. The method name has to match the
// method table and the registration key exactly, as both lookups use it.
#define OSTRIVAN_POINT_ENTRIES(pdf_fn, word_fn, method_name)                                                        \
    bool pdf_fn(const std::string& c, const std::string& h, const std::string& o)                                    \
    {                                                                                                                \
        return create_point_pdf(method_name, c, h, o);                                                               \
    }                                                                                                                \
    bool word_fn(const std::string& c, const std::string& h, const std::string& o, bool open)                        \
    {                                                                                                                \
        return create_point_word(method_name, c, h, o, open);                                                        \
    }

OSTRIVAN_POINT_ENTRIES(sk_create_pdf, sk_create_word, "Spearman-Karber")
OSTRIVAN_POINT_ENTRIES(tsk_create_pdf, tsk_create_word, "Trimmed Spearman-Karber")
OSTRIVAN_POINT_ENTRIES(moving_create_pdf, moving_create_word, "Moving-Average Angle")
OSTRIVAN_POINT_ENTRIES(graphical_create_pdf, graphical_create_word, "Graphical Method")
OSTRIVAN_POINT_ENTRIES(no_effect_create_pdf, no_effect_create_word, "No-Effect")

#undef OSTRIVAN_POINT_ENTRIES

}  // namespace ostrivan::point
