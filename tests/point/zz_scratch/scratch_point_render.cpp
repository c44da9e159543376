// Scratch: drive the point-estimation dialog on realistic sheets and keep the
// reports in /tmp/rp_render/<scenario>/ (not part of the test suite).
#include "point/point_estimation_v2.h"

#include "point/point_report.h"
#include "sheet/app_sheetmodel.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

struct Study {
    std::string study = "RP-2024-017";
    std::string material = "Kupfer(II)-sulfat Pentahydrat, Reinheit 99.5 %";
    std::string unit = "µg/L";
    std::string endpoint = "LC";
    std::string species = "Daphnia magna";
    std::string title = "Toxicité aiguë – Immobilisation étude über 48 h (µ-Test, Ærø)";
    std::string media = "Elendt M4";
    std::string guideline = "OECD 202";
    std::string analyst = "Dr. Zoë Müller-Lüdenscheidt";
};

void run(const std::string& scenario, const Table& sheet, const std::string& type, const std::string& initial,
         const std::string& format, const Study& st, const std::vector<bool>& abbott_answers)
{
    const fs::path root = fs::path("/tmp/rp_render") / scenario / "root";
    const fs::path out = fs::path("/tmp/rp_render") / scenario;
    fs::create_directories(root);
    set_resource_root(root);
    set_log_folder_override(root / "logs");
    set_report_opener([](const QString&, std::string&) { return true; });
    QWidget main;
    main.resize(800, 600);
    main.show();
    QFrame* host = new QFrame(&main);
    SheetModel model{sheet};
    ScriptedUserInteraction si;
    auto* dlg = new PointEstimation(&model, host);
    dlg->end_pause_ms = 0;
    dlg->set_selected_data_type(type);
    if (!initial.empty())
        dlg->set_initial_count_column(initial);
    dlg->study_no_edit()->setText(QString::fromStdString(st.study));
    dlg->material_edit()->setText(QString::fromStdString(st.material));
    dlg->analyst_edit()->setText(QString::fromStdString(st.analyst));
    dlg->conc_unit_combo()->setEditText(QString::fromStdString(st.unit));
    dlg->endpoint_combo()->setEditText(QString::fromStdString(st.endpoint));
    dlg->species_combo()->setEditText(QString::fromStdString(st.species));
    dlg->title_combo()->setEditText(QString::fromStdString(st.title));
    dlg->media_combo()->setEditText(QString::fromStdString(st.media));
    dlg->guideline_combo()->setEditText(QString::fromStdString(st.guideline));
    dlg->set_selected_report_format(format);
    dlg->enter_data();
    dlg->add_all_doses();
    dlg->add_all_variables();
    si.clear();
    si.answer_yes_no(true);
    si.answer_path(QString::fromStdString(out.string()));
    for (bool a : abbott_answers)
        si.answer_yes_no(a);
    dlg->calculate();
    std::ofstream log(out / ("messages_" + format + ".txt"));
    for (const auto& r : si.records())
        log << int(r.kind) << " | " << r.title.toStdString() << " | " << r.text.toStdString() << "\n";
    log << "summary: " << dlg->last_outcome().summary().toStdString() << "\n";
    delete dlg;
    set_report_opener({});
    set_resource_root({});
    set_log_folder_override(std::nullopt);
}

// Quantal sheet: two replicates per dose; `resp[c][d]` the responders of
// column c at dose d split over the replicates.
Table messy_quantal()
{
    const std::vector<std::string> doses = {"Vehicle Control", "1", "2", "4", "8", "16"};
    const std::vector<std::string> cols = {
        "Mortality after 96 h exposure (cumulative, all replicates pooled)", "Immobilisation 48 h",
        "Dead SK", "Dead TSK", "Dead MA", "Dead graphical", "Dead no-effect"};
    const std::vector<std::vector<int>> resp = {
        {1, 1, 3, 6, 10, 14}, {0, 0, 0, 5, 15, 20}, {0, 0, 0, 0, 10, 20}, {0, 4, 2, 9, 14, 20},
        {0, 0, 0, 0, 20, 20}, {0, 0, 0, 0, 0, 20},  {0, 0, 1, 2, 3, 5}};
    std::vector<table::Label> labels{table::Label("Dose"), table::Label("Replicate No."), table::Label("Initial")};
    for (const auto& c : cols)
        labels.emplace_back(c);
    std::vector<std::vector<Cell>> rows;
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (int r = 0; r < 2; ++r) {
            std::vector<Cell> row{Cell(doses[d]), Cell(std::to_string(r + 1)), Cell(std::string("10"))};
            for (std::size_t c = 0; c < cols.size(); ++c) {
                const int total = resp[c][d];
                const int here = r == 0 ? (total + 1) / 2 : total / 2;
                if (c == 6 && d == 2 && r == 1)
                    row.emplace_back(std::string(""));  // a missing cell
                else if (c == 6 && d == 3 && r == 1)
                    row.emplace_back(std::string("-"));
                else
                    row.emplace_back(std::to_string(here));
            }
            rows.push_back(row);
        }
    return Table::from_rows(labels, rows);
}

// Reference data sets, one replicate per dose.
Table reference_quantal()
{
    // Finney rotenone (50 per group) and the worked examples of the methods
    // (10 per group).
    const std::vector<std::string> doses = {"Control", "2.6", "3.8", "5.1", "7.7", "10.2"};
    std::vector<std::vector<Cell>> rows;
    const std::vector<int> n = {50, 50, 48, 46, 49, 50};
    const std::vector<int> r = {0, 6, 16, 24, 42, 44};
    for (std::size_t d = 0; d < doses.size(); ++d)
        rows.push_back({Cell(doses[d]), Cell(std::string("1")), Cell(std::to_string(n[d])), Cell(std::to_string(r[d]))});
    return Table::from_rows({"Dose", "Replicate No.", "Exposed", "Dead (Macrosiphoniella sanborni)"}, rows);
}

Table examples_quantal()
{
    const std::vector<std::string> doses = {"Control", "1", "2", "4", "8", "16"};
    const std::vector<std::string> cols = {"SK example", "TSK example", "MA example", "MA example 2",
                                           "Graphical example", "Logit ex"};
    const std::vector<std::vector<int>> resp = {{0, 0, 0, 5, 10, 10}, {0, 3, 2, 6, 10, 10}, {0, 0, 0, 0, 10, 10},
                                                {0, 0, 2, 6, 9, 10},  {0, 0, 0, 0, 10, 10}, {0, 0, 2, 6, 10, 10}};
    std::vector<table::Label> labels{table::Label("Dose"), table::Label("Replicate No."), table::Label("Initial")};
    for (const auto& c : cols)
        labels.emplace_back(c);
    std::vector<std::vector<Cell>> rows;
    for (std::size_t d = 0; d < doses.size(); ++d) {
        std::vector<Cell> row{Cell(doses[d]), Cell(std::string("1")), Cell(std::string("10"))};
        for (std::size_t c = 0; c < cols.size(); ++c)
            row.emplace_back(std::to_string(resp[c][d]));
        rows.push_back(row);
    }
    return Table::from_rows(labels, rows);
}

Table continuous_sheet(bool messy)
{
    const std::vector<std::string> doses = {messy ? "Vehicle Control" : "Control", "1", "2", "4", "8", "16"};
    // Frond numbers falling with dose; the highest dose still at 40 % of the control.
    const std::vector<std::vector<std::string>> a = {{"100", "98", "103", "99"}, {"97", "95", "99", "96"},
                                                     {"90", "88", "91", "87"},   {"80", "77", "82", "79"},
                                                     {"62", "60", "65", "59"},   {"41", "44", "39", "40"}};
    const std::vector<std::vector<std::string>> b = {{"52", "48", "55", "50"}, {"50", "47", "51", "49"},
                                                     {"44", "40", "46", "43"},  {"31", "29", "35", "30"},
                                                     {"20", "18", "24", "19"}, {"9", "6", "11", "7"}};
    std::vector<std::vector<Cell>> rows;
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (int r = 0; r < 4; ++r) {
            if (messy && (d == 1 || d == 5) && r == 3)
                continue;  // unequal replicates
            rows.push_back({Cell(doses[d]), Cell(std::to_string(r + 1)), Cell(a[d][r]), Cell(b[d][r])});
        }
    return Table::from_rows({"Dose", "Replicate No.",
                             messy ? "Frond number of Lemna gibba after 7 days (mean of three counts per vessel)"
                                   : "Frond number",
                             "Offspring per adult"},
                            rows);
}

}  // namespace

TEST(Scratch, Render)
{
    const char* only = std::getenv("ONLY");
    auto want = [&](const char* s) { return !only || std::string(only) == s; };
    for (const char* format : {"PDF", "Word"}) {
        if (want("messy_quantal"))
            run("messy_quantal", messy_quantal(), kQuantalData, "Initial", format, Study{}, {true});
        if (want("reference_quantal")) {
            Study st;
            st.title = "Acute Toxicity";
            st.species = "Aphid (Macrosiphoniella sanborni)";
            st.unit = "mg/L";
            st.analyst = "J. Doe";
            run("reference_quantal", reference_quantal(), kQuantalData, "Exposed", format, st, {});
        }
        if (want("examples_quantal")) {
            Study st;
            st.title = "Acute Toxicity";
            st.unit = "mg/L";
            run("examples_quantal", examples_quantal(), kQuantalData, "Initial", format, st, {});
        }
        if (want("continuous_messy")) {
            Study st;
            st.endpoint = "EC";
            st.species = "Duckweed (Lemna gibba)";
            st.title = "Growth Inhibition – Wachstumshemmung (µ, 7 d)";
            run("continuous_messy", continuous_sheet(true), kContinuousData, "", format, st, {});
        }
        if (want("count_clean")) {
            Study st;
            st.endpoint = "IC";
            st.title = "Reproduction";
            st.unit = "mg/L";
            run("count_clean", continuous_sheet(false), kCountData, "", format, st, {});
        }
    }
}
