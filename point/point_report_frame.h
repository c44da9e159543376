#pragma once
// The frame every point-estimate report shares, in PDF and in Word: the
// report object with its Statis, table and figure counters, page header and
// footer, the study block at the top, the note on dose groups left out of
// the analysis, the analyst line at the end, and the entry functions that
// read the study record and the hand-off table, build the report and save
// it.
//
// A method report adds only its sections: it registers a body for its
// method and format (register_point_report_body). The entry of a method
// without a body says "Module Missing" and builds nothing, and the run asks
// point_report_available before it writes anything for the column.

#include "engine/app_stats_v3.h"
#include "platform/docx/docx_document.h"
#include "platform/table/table.h"
#include "point/point_report.h"
#include "point/point_run.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrivan::point {

// Reads the study record's value of `column` in its first row: empty when
// the column or the value is missing, and when the value is the form's
// "'Direct input'" hint (any case, blanks around it ignored).
std::string study_value(const Table& study_info, const std::string& column);


// The state both report kinds share.
struct PointReportState {
    Table study_info_df;
    Table data_table;
    std::string header_name;
    const PointMethod* method = nullptr;
    std::vector<std::string> excluded_groups;  // dose groups left out: nobody exposed

    std::string value(const std::string& column) const { return study_value(study_info_df, column); }
    // "<species> <test_title> Test".
    std::string title_value() const;
    // "<method label> (<header>)", the label alone without a header name.
    std::string method_value() const;
    // The dose unit of the data summary tables: the record's `conc`.
    std::string unit() const { return value("conc"); }
};

class PointPdfReport : public engine::ReportPdfDocument, public engine::ReportTarget, public PointReportState {
public:
    PointPdfReport(Table study_info, Table data, std::string header_name, const PointMethod& method);

    pdf::PdfDocument* pdf_document() override { return this; }

    double available_width = engine::page_width;  // 170 mm: A4 less the 20 mm side margins
    engine::Statis stats;

    void study_info();
    void excluded_groups_note();
    // The signature line 30 mm above the bottom edge of the last page; on a
    // new page when what the page holds reaches that low.
    void analyst();
};

class PointWordReport : public engine::ReportNumbering, public engine::ReportTarget, public PointReportState {
public:
    PointWordReport(Table study_info, Table data, std::string header_name, const PointMethod& method);

    docx::Document* word_document() override { return &doc; }
    int get_next_table_num() override { return table_num++; }
    int get_next_figure_num() override { return figure_num++; }

    docx::Document doc;
    docx::Length available_width;
    engine::Statis stats;
    int table_num = 1;
    int figure_num = 1;

    void header();
    void footer();
    void study_info();
    void excluded_groups_note();
    void analyst();
};

// The sections of one method's report, between the study block and the
// analyst line.
using PdfBody = std::function<void(PointPdfReport&)>;
using WordBody = std::function<void(PointWordReport&)>;
void register_point_report_body(const std::string& method, PdfBody body);
void register_point_report_body(const std::string& method, WordBody body);
// Removes the registered bodies of `method` (tests).
void unregister_point_report_bodies(const std::string& method);

// The entry of a method's report: reads the record and the table, builds,
// saves. False (after a message) on every failure. A bare output name is
// placed in hesk/app_support/. A Word entry opens the saved document when
// `open_when_saved` is set; the run opens reports itself and passes false.
bool create_point_pdf(const std::string& method, const std::string& csv_file_path, const std::string& header_name,
                      const std::string& output_filename);
bool create_point_word(const std::string& method, const std::string& csv_file_path, const std::string& header_name,
                       const std::string& output_filename, bool open_when_saved);

// The run's entries of the methods still on the registered bodies.
ReportEntry legacy_point_report_entry(const PointMethod& method, const std::string& report_format);
bool legacy_point_report_available(const std::string& method, const std::string& report_format);

}  // namespace ostrivan::point
