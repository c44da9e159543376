#pragma once
// The temporary program folder the statistical report tests build in: the
// resource root (study record and analysis tables below hesk/app_support/),
// the log folder, a report opener and a data-type notice hook that record
// instead of opening windows; helpers that write the study record and the
// analysis tables as the analysis driver writes them (every cell text).

#include "comparison/statistical_report_entry.h"
#include "comparison/statistical_study_record.h"
#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "shell/report_output.h"
#include "tests/point/report_readback.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace statistical_fixture {

namespace fs = std::filesystem;
using ostrivan::table::Cell;
using ostrivan::table::Label;
using ostrivan::table::Table;
using namespace point_readback;

struct ReportFolder {
    QTemporaryDir dir;
    fs::path root;
    std::vector<QString> opened;                                  // reports handed to the opener
    std::vector<ostrivan::comparison::DataTypeNotice> notices;    // notice windows asked for

    ReportFolder() : root(dir.path().toStdString())
    {
        ostrivan::set_resource_root(root);
        ostrivan::set_log_folder_override(root / "logs");
        ostrivan::set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p);
            return true;
        });
        ostrivan::comparison::set_data_type_notice_hook(
            [this](ostrivan::comparison::DataTypeNotice n) { notices.push_back(n); });
        fs::create_directories(support_folder());
    }
    ~ReportFolder()
    {
        ostrivan::comparison::set_data_type_notice_hook({});
        ostrivan::set_report_opener({});
        ostrivan::set_resource_root({});
        ostrivan::set_log_folder_override(std::nullopt);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;

    fs::path support_folder() const { return root / "hesk" / "app_support"; }
    fs::path support(const std::string& name) const { return support_folder() / name; }
    fs::path report(const std::string& name) const { return root / name; }

    // The shared record as the dialog writes it; `changes` replaces values.
    void write_record(const std::map<std::string, std::string>& changes = {})
    {
        std::map<std::string, std::string> v = {
            {"study", "S-42"},         {"material", "Copper sulfate"}, {"conc", "mg/L"},
            {"exposure", "48-hours"},  {"sex", "Not Applicable"},      {"media", "Elendt M4"},
            {"analyst", "J. Doe"},     {"test_title", "Acute Toxicity"}, {"guideline", "OECD 202"},
            {"report_format", "PDF"},  {"data_type", "Quantitative/Continuous Data"}};
        for (const auto& [k, val] : changes)
            v[k] = val;
        ostrivan::comparison::StudyRecord rec;
        for (const auto& c : ostrivan::comparison::shared_record_columns())
            rec.values.emplace_back(c, v[c]);
        ostrivan::comparison::write_study_record(rec, support("statistical_analysis_enter_df.csv"));
    }

    fs::path write_table(const std::string& name, const Table& t) const
    {
        const fs::path p = support(name);
        ostrivan::csv::write_file(t, p);
        return p;
    }
};

// Dose, Replicate No. and `column` (every cell text, as the driver writes
// it), one row per value; an empty string is an empty cell.
inline Table long_table(const std::vector<std::pair<std::string, std::vector<std::string>>>& groups,
                        const std::string& column = "Weight")
{
    std::vector<std::vector<Cell>> rows;
    for (const auto& [dose, values] : groups)
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({Cell(dose), Cell(std::to_string(i + 1)), Cell(values[i])});
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label(column)}, rows);
}

// The same from numbers, written in their shortest form.
inline Table long_numbers(const std::vector<std::pair<std::string, std::vector<double>>>& groups,
                          const std::string& column = "Weight")
{
    std::vector<std::pair<std::string, std::vector<std::string>>> text;
    for (const auto& [dose, values] : groups) {
        std::vector<std::string> v;
        for (double x : values)
            v.push_back(Cell(x).display_text());
        text.emplace_back(dose, v);
    }
    return long_table(text, column);
}

inline std::string file_text(const fs::path& p) { return slurp(p); }

// True when `text` stands in the PDF, a sentence wrapped over lines
// included (the lines joined by a blank).
inline bool has_text(const Rows& rows, const std::string& text)
{
    std::string all;
    for (const Row& r : rows) {
        for (const auto& s : r)
            all += s;
        all += " ";
    }
    return all.find(text) != std::string::npos;
}

// Every text of the PDF's lines joined, one line per row.
inline std::string pdf_text(const fs::path& p) { return dump(pdf_lines(p)); }

}  // namespace statistical_fixture
