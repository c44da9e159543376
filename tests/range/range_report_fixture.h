#pragma once
// Study records and analysis tables of range-finding tests as the dialog
// writes them, and a temporary program folder to build reports in.

#include "range/range_record.h"
#include "tests/shell/report_folder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace range_fixture {

namespace fs = std::filesystem;
using ostrivan::table::Cell;
using ostrivan::table::Label;
using ostrivan::table::Table;
using Rows = std::vector<std::vector<std::string>>;

inline Table text_table(const std::vector<std::string>& header, const Rows& rows)
{
    std::vector<Label> labels(header.begin(), header.end());
    std::vector<std::vector<Cell>> cells;
    for (const auto& r : rows) {
        std::vector<Cell> row;
        for (const auto& v : r)
            row.emplace_back(v);
        cells.push_back(std::move(row));
    }
    return Table::from_rows(labels, cells);
}

// The record of an acute fish test, with `changes` applied.
inline ostrivan::range::RangeStudyRecord record(const std::map<std::string, std::string>& changes = {})
{
    ostrivan::range::RangeStudyRecord r;
    r.study = "RF-2024-031";
    r.material = "Substance A";
    r.conc = "mg/L";
    r.species = "Zebrafish (Danio rerio)";
    r.exposure = "96-hours";
    r.media = "Reconstituted Water";
    r.analyst = "A. Analyst";
    r.endpoint = "LC";
    r.test_title = "Acute Toxicity";
    r.max_factor = "2.0";
    for (const auto& [k, v] : changes) {
        if (k == "study") r.study = v;
        else if (k == "material") r.material = v;
        else if (k == "conc") r.conc = v;
        else if (k == "species") r.species = v;
        else if (k == "exposure") r.exposure = v;
        else if (k == "endpoint") r.endpoint = v;
        else if (k == "test_title") r.test_title = v;
        else if (k == "max_factor") r.max_factor = v;
        else if (k == "add_endpoint_data") r.add_endpoint_data = v;
        else if (k == "noel") r.noel = v;
        else if (k == "manual_high_conc") r.manual_high_conc = v;
        else if (k == "is_limit_test") r.is_limit_test = v == "1";
        else if (k == "analyst") r.analyst = v;
    }
    return r;
}

// No response up to 2.5, full response from 40 at 96 hours: the LC50 is the
// geometric mean 10 and the tested range asks for the factor 2.
inline Table lc50_ten_table()
{
    return text_table({"Dose", "Replicate No.", "No. Exposed", "96-hours"}, {{"Control", "1", "10", "0"},
                                                                            {"2.5", "1", "10", "0"},
                                                                            {"40", "1", "10", "10"},
                                                                            {"100", "1", "10", "10"}});
}

// A fish range-finder: control and five concentrations, two tanks of five
// fish, mortality read at 24, 48, 72 and 96 hours.
inline Table acute_fish_table()
{
    const std::vector<std::string> doses = {"Control", "1", "3.2", "10", "32", "100"};
    const int dead[4][6][2] = {
        {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {3, 2}, {5, 5}},  // 24 h
        {{0, 0}, {0, 0}, {0, 1}, {1, 2}, {4, 3}, {5, 5}},  // 48 h
        {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 5}},  // 72 h
        {{0, 0}, {0, 0}, {1, 1}, {3, 2}, {5, 4}, {5, 5}},  // 96 h
    };
    Rows rows;
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (int rep = 0; rep < 2; ++rep) {
            std::vector<std::string> row = {doses[d], std::to_string(rep + 1), "5"};
            for (int t = 0; t < 4; ++t)
                row.push_back(std::to_string(dead[t][d][rep]));
            rows.push_back(row);
        }
    return text_table({"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours", "72-hours", "96-hours"}, rows);
}

// A Daphnia reproduction range-finder: immobile parents at 7, 14 and 21
// days (ten per vessel) and the young per parent, two vessels per dose.
inline Table chronic_daphnia_table()
{
    return text_table({"Dose", "Replicate No.", "No. Exposed", "7-days", "14-days", "21-days", "Offspring"},
                      {{"Control", "1", "10", "0", "0", "0", "92.5"},
                       {"Control", "2", "10", "0", "0", "1", "88.1"},
                       {"0.1", "1", "10", "0", "0", "0", "90.2"},
                       {"0.1", "2", "10", "0", "0", "0", "86.7"},
                       {"0.32", "1", "10", "0", "0", "1", "79.4"},
                       {"0.32", "2", "10", "0", "1", "1", "75.0"},
                       {"1", "1", "10", "0", "1", "2", "52.3"},
                       {"1", "2", "10", "1", "2", "3", "47.9"},
                       {"3.2", "1", "10", "2", "5", "7", "18.6"},
                       {"3.2", "2", "10", "3", "6", "8", "12.2"},
                       {"10", "1", "10", "8", "10", "10", " "},
                       {"10", "2", "10", "9", "10", "10", " "}});
}

// A range-finder without toxic effect up to the highest concentration.
inline Table no_effect_table()
{
    return text_table({"Dose", "Replicate No.", "No. Exposed", "48-hours", "96-hours"},
                      {{"Control", "1", "10", "0", "0"},
                       {"1", "1", "10", "0", "0"},
                       {"10", "1", "10", "0", "1"},
                       {"100", "1", "10", "1", "2"}});
}

// The temporary program folder (tests/shell/report_folder.h) with the
// range-finding files and a report folder.
struct ReportFolder : report_folder::ReportFolder {
    // Writes the record and the analysis table where the dialog puts them.
    void write(const ostrivan::range::RangeStudyRecord& r, const Table& data) const
    {
        ostrivan::range::write_range_record(ostrivan::range::normalised_record(r),
                                            ostrivan::range::range_record_path());
        ostrivan::range::write_range_table(data, ostrivan::range::range_table_path());
    }
    // A report path in the (existing) report folder.
    fs::path report(const std::string& name) const
    {
        fs::create_directories(root / "reports");
        return root / "reports" / name;
    }
};

}  // namespace range_fixture
