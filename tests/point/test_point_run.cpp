// The computations behind the point-estimation dialog: method choice,
// Abbott's correction, tables, filter, validity, report names and the run.
#include "point/point_run.h"

#include "platform/csv/csv.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

// A quantal table: one treatment group per ratio (20 organisms each, doses
// 1, 2, 3, ...) after a control with `control_responding` of 20.
Table quantal(const std::vector<double>& ratios, double control_responding = 0, std::vector<std::string> doses = {})
{
    std::vector<std::vector<Cell>> rows = {{Cell("Control"), Cell(20.0), Cell(control_responding)}};
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        const std::string dose = doses.empty() ? std::to_string(i + 1) : doses[i];
        rows.push_back({Cell(dose), Cell(20.0), Cell(ratios[i] * 20)});
    }
    return Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows);
}

std::string method_of(const Table& t, const std::string& type = kQuantalData)
{
    const MethodChoice c = choose_point_method(t, type);
    return c.method ? *c.method : "none: " + (c.notice ? c.notice->text.toStdString() : std::string());
}

struct ResourceRoot {
    QTemporaryDir dir;
    ResourceRoot()
    {
        set_resource_root(dir.path().toStdString());
        set_log_folder_override(fs::path(dir.path().toStdString()) / "logs");
    }
    ~ResourceRoot()
    {
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }
    fs::path root() const { return dir.path().toStdString(); }
};

}  // namespace

TEST(PointMethodChoice, EveryRowOfTheChoiceTable)
{
    struct Case {
        std::vector<double> ratios;
        const char* method;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.4}, "No-Effect"},                    // top group below 0.5
        {{0.0, 0.0, 1.0, 1.0}, "Moving-Average Angle"},    // no partial, two above 0.5
        {{0.0, 0.0, 0.0, 1.0}, "Graphical Method"},        // no partial, one above 0.5
        {{0.0, 0.5, 1.0}, "Spearman-Karber"},              // 0.5 is a partial response
        {{0.0, 0.5}, "Spearman-Karber"},                   // top exactly 0.5 is not "no effect"
        {{0.0, 0.2, 0.6, 1.0}, "Logit"},                   // two partial, never decreasing
        {{0.1, 0.3, 0.6, 1.0}, "Logit"},                   // three partial
        {{0.0, 0.6, 0.2, 1.0}, "Trimmed Spearman-Karber"}, // two partial, decreasing
        {{0.3, 0.25, 0.6, 0.9}, "Trimmed Spearman-Karber"},
        {{0.1, 0.3, 0.6, 0.8}, "Probit"},                  // four partial, never decreasing
        {{0.1, 0.1, 0.3, 0.6, 0.8}, "Probit"},             // equal neighbours allowed
        {{0.1, 0.4, 0.3, 0.6, 0.8}, "Trimmed Spearman-Karber"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(method_of(quantal(c.ratios)), c.method);
    }
}

TEST(PointMethodChoice, DoseOrderIsNumericAndControlsDoNotCount)
{
    // Text order would put "10" first and see a decrease.
    EXPECT_EQ(method_of(quantal({1.0, 0.2, 0.6}, 0, {"10", "2.5", "5"})), "Logit");
    // A high control response does not make the top group.
    EXPECT_EQ(method_of(quantal({0.1, 0.2, 0.4}, 19)), "No-Effect");
    // "Control " with a blank is still the control: without trimming it would
    // be the last (non-numeric) group with ratio 0.1 and give "No-Effect".
    Table t = quantal({0.6, 0.8, 1.0}, 2);
    t.set(0, "Dose", Cell("Control "));
    EXPECT_EQ(method_of(t), "Logit");
}

TEST(PointMethodChoice, RefusalsAndDataTypeAgreement)
{
    EXPECT_EQ(method_of(Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                                         {{Cell("Control"), Cell(20), Cell(0)}, {Cell("0"), Cell(20), Cell(1)}})),
              "none: No non-control dose groups found for analysis.");
    EXPECT_EQ(method_of(quantal({0.5, 1.1})), "none: Number of responding cannot exceed number of exposed.");
    Table text_count = quantal({0.5, 1.0});
    text_count.set(2, "No. Responding", Cell("many"));
    EXPECT_EQ(method_of(text_count), "none: Columns 'No. Exposed' or 'No. Responding' contain non-numeric values.");

    const Table icp = Table::from_rows({"Dose", "Replicate No.", "Response"},
                                       {{Cell("Control"), Cell("1"), Cell("5")}, {Cell("1"), Cell("1"), Cell("4")}});
    EXPECT_EQ(method_of(icp, kCountData), "ICp");
    EXPECT_EQ(method_of(icp, kContinuousData), "ICp");
    const MethodChoice a = choose_point_method(icp, kQuantalData);
    ASSERT_TRUE(a.notice);
    EXPECT_EQ(a.notice->title, "Analysis Error");
    EXPECT_TRUE(a.notice->text.contains("is for quantal analysis, but the data structure is suitable for an ICp"));
    const MethodChoice b = choose_point_method(quantal({0.5, 1.0}), kCountData);
    ASSERT_TRUE(b.notice);
    EXPECT_TRUE(b.notice->text.contains("Please select 'Quantal Data'."));
    EXPECT_EQ(method_of(Table::from_rows({"Dose", "Other"}, {{Cell("1"), Cell("2")}})),
              "none: Could not determine data structure. Missing required columns.");
}

TEST(PointMethodChoice, MonotonicSequences)
{
    EXPECT_TRUE(is_monotonic_increasing({}));
    EXPECT_TRUE(is_monotonic_increasing({0.3}));
    EXPECT_TRUE(is_monotonic_increasing({0.1, 0.1, 0.2}));
    EXPECT_FALSE(is_monotonic_increasing({0.1, 0.2, 0.19}));
}

TEST(PointAbbott, CorrectedCountsRoundHalvesToEven)
{
    struct Case {
        double control_r, control_n, r, n, expected;
    };
    const Case cases[] = {
        {1, 20, 6, 20, 5},     // (0.30 - 0.05) / 0.95 * 20 = 5.26
        {1, 20, 1, 20, 0},     // at the control's ratio
        {1, 20, 0, 20, 0},     // below it
        {2, 30, 9, 30, 8},     // 7.5 -> 8
        {2, 30, 23, 30, 22},   // 22.5 -> 22
        {1, 20, 20, 20, 20},   // full response stays full
        {1, 20, 3, 10, 3},     // another group size: (0.30 - 0.05) / 0.95 * 10 = 2.63
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "/" << c.n << " with control " << c.control_r << "/" << c.control_n);
        const Table t = Table::from_rows({"Dose", "No. Exposed", "No. Responding"},
                                         {{Cell("Control"), Cell(c.control_n), Cell(c.control_r)},
                                          {Cell("5"), Cell(c.n), Cell(c.r)}});
        const Table out = apply_abbotts_correction(t);
        EXPECT_EQ(*out.at(0, "No. Responding").to_number(), 0);
        EXPECT_EQ(*out.at(1, "No. Responding").to_number(), c.expected);
        EXPECT_EQ(*out.at(1, "No. Exposed").to_number(), c.n);
    }
}

TEST(PointAbbott, ControlLabelWithBlanksIsTheControl)
{
    Table t = quantal({0.3}, 1);
    t.set(0, "Dose", Cell(" Control "));
    EXPECT_EQ(control_response(t), 0.05);
    const Table out = apply_abbotts_correction(t);
    EXPECT_EQ(*out.at(0, "No. Responding").to_number(), 0);
    EXPECT_EQ(*out.at(1, "No. Responding").to_number(), 5);
    // Only control groups: nothing to analyse, whatever the blanks.
    EXPECT_FALSE(check_data_validity_table(t.take_rows({0}), kQuantalData));
}

TEST(PointAbbott, NothingToCorrect)
{
    const Table zero = quantal({0.3, 0.6}, 0);
    EXPECT_EQ(apply_abbotts_correction(zero), zero);
    Table no_exposed = quantal({0.3, 0.6}, 0);
    no_exposed.set(0, "No. Exposed", Cell(0.0));
    EXPECT_EQ(apply_abbotts_correction(no_exposed), no_exposed);
    const Table no_control =
        Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, {{Cell("1"), Cell(20), Cell(3)}});
    EXPECT_EQ(apply_abbotts_correction(no_control), no_control);
}

TEST(PointAbbott, PromptAtTheTenPercentEdges)
{
    ResourceRoot root;
    struct Case {
        double control_r;
        std::optional<bool> answer;  // nothing: no question expected
        const char* message_title;   // a box expected instead
        double group_after;          // responding of the 6/20 group afterwards
    };
    const Case cases[] = {
        {0, std::nullopt, nullptr, 6},                    // no control response: nothing asked
        {1, true, nullptr, 5},                            // 5.0 %, accepted
        {1, false, nullptr, 6},                           // 5.0 %, refused
        {2, true, nullptr, 4},                            // 10.0 % is still within the limit: (0.3-0.1)/0.9*20 = 4.44
        {3, std::nullopt, "Test Validity Warning", 6},    // 15.0 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control_r);
        ScriptedUserInteraction si;
        if (c.answer)
            si.answer_yes_no(*c.answer);
        const Table out = handle_abbott_interaction(quantal({0.3}, c.control_r), "Mortality", kQuantalData, nullptr);
        EXPECT_EQ(*out.at(1, "No. Responding").to_number(), c.group_after);
        std::vector<ScriptedUserInteraction::Kind> kinds;
        for (const auto& r : si.records())
            kinds.push_back(r.kind);
        if (c.answer) {
            ASSERT_EQ(si.records().size(), 1u);
            EXPECT_EQ(si.records()[0].title, "Abbott's Correction");
            const QString pct = c.control_r == 1 ? "5.0%" : "10.0%";
            EXPECT_EQ(si.records()[0].text, "Variable 'Mortality':\nControl response is " + pct +
                                                ".\n\nDo you want to apply Abbott's Correction?");
        } else if (c.message_title) {
            ASSERT_EQ(si.records().size(), 1u);
            EXPECT_EQ(si.records()[0].title, c.message_title);
            EXPECT_TRUE(si.records()[0].text.startsWith("Variable 'Mortality':\nControl response is 15.0% (> 10%)."));
        } else {
            EXPECT_TRUE(si.records().empty());
        }
    }
    ScriptedUserInteraction si;
    const Table counts = quantal({0.3}, 1);
    EXPECT_EQ(handle_abbott_interaction(counts, "M", kCountData, nullptr), counts);
    EXPECT_TRUE(si.records().empty());
}

TEST(PointTables, QuantalSumsOrderAndNumericReading)
{
    const Table base = Table::from_rows(
        {"Dose", "Replicate No.", "Initial", "Dead"},
        {{Cell("10"), Cell("1"), Cell("10"), Cell("4")},      {Cell("10"), Cell("2"), Cell("10"), Cell("n/a")},
         {Cell("2.5"), Cell("1"), Cell("10"), Cell("1e0")},   {Cell("Control "), Cell("1"), Cell("10"), Cell("0")},
         {Cell("Control "), Cell("2"), Cell("1e1"), Cell("1")}, {Cell("low"), Cell("1"), Cell("x"), Cell("")}});
    const PreparedColumn p = prepare_single_column_data(base, "Dead", kQuantalData, "Initial");
    ASSERT_TRUE(p.table);
    const Table& t = *p.table;
    ASSERT_EQ(t.row_count(), 4u);
    const std::vector<std::string> doses = {"Control ", "2.5", "10", "low"};
    const std::vector<double> exposed = {20, 10, 20, 0}, responding = {1, 1, 4, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.at(i, "Dose").display_text(), doses[i]);
        EXPECT_EQ(*t.at(i, "No. Exposed").to_number(), exposed[i]) << i;
        EXPECT_EQ(*t.at(i, "No. Responding").to_number(), responding[i]) << i;
    }
}

TEST(PointTables, PreparationRefusals)
{
    const Table base = Table::from_rows({"Dose", "Initial", "Dead"}, {{Cell("1"), Cell("10"), Cell("2")}});
    struct Case {
        std::string type, initial;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {kQuantalData, "", "Selection Error", "For 'Quantal Data', you must select the 'Initial Exposed Data Column'."},
        {kQuantalData, "Gone", "Data Error", "The selected initial count column 'Gone' was not found in the data."},
        {kCountData, "", "Data Error", "'Count Data' requires a 'Replicate No.' column."},
        {"Other", "", "Internal Error", "Invalid data type 'Other' encountered."},
    };
    for (const auto& c : cases) {
        const PreparedColumn p = prepare_single_column_data(base, "Dead", c.type, c.initial);
        EXPECT_FALSE(p.table);
        EXPECT_EQ(p.notice.title, c.title);
        EXPECT_EQ(p.notice.text, c.text);
    }
}

TEST(PointTables, FilterRemovesGroupsWithoutNumbers)
{
    const Table t = Table::from_rows({"Dose", "Replicate No.", "Response"},
                                     {{Cell("Control"), Cell("1"), Cell("5")},
                                      {Cell("1"), Cell("1"), Cell("")},
                                      {Cell("1"), Cell("2"), Cell("n/a")},
                                      {Cell("2"), Cell("1"), Cell("1e-3")},
                                      {Cell("3"), Cell("1"), Cell()}});
    FilterResult r = filter_invalid_doses_for_column(t, "Growth");
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.removed, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(r.table->row_count(), 2u);
    EXPECT_EQ(method_of(*r.table, kContinuousData), "ICp");

    const Table one_left = t.take_rows({0, 1, 2});
    r = filter_invalid_doses_for_column(one_left, "Growth");
    EXPECT_FALSE(r.table);
    ASSERT_TRUE(r.notice);
    EXPECT_EQ(r.notice->title, "Analysis Skipped");
    EXPECT_EQ(r.notice->text, "Analysis for the column 'Growth' was skipped.\n\nReason: After removing dose group(s) "
                              "with no data (1), less than two valid dose groups remained.");
    // Nothing to remove: the table comes back as it was.
    const Table full = t.take_rows({0, 3});
    EXPECT_EQ(*filter_invalid_doses_for_column(full, "Growth").table, full);
}

TEST(PointTables, TreatmentWithoutExposedOrganismsIsLeftOut)
{
    // Without the exclusion every ratio would be taken as 0 ("No-Effect").
    Table t = quantal({0.2, 0.5, 0.9, 0.0});
    t.set(4, "No. Exposed", Cell(0.0));
    const FilterResult r = filter_invalid_doses_for_column(t, "Mortality");
    ASSERT_TRUE(r.table);
    EXPECT_EQ(r.no_exposed, (std::vector<std::string>{"4"}));
    EXPECT_EQ(r.table->row_count(), 4u);
    EXPECT_EQ(method_of(*r.table), "Logit");
}

TEST(PointValidity, HandOffTables)
{
    const auto q = [](std::vector<std::vector<Cell>> rows) {
        return Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows);
    };
    EXPECT_TRUE(check_data_validity_table(q({{Cell("Control"), Cell("10"), Cell("0")}, {Cell("1"), Cell("10"), Cell("4")}}),
                                          kQuantalData));
    EXPECT_FALSE(check_data_validity_table(q({{Cell("Control"), Cell("10"), Cell("0")}}), kQuantalData));
    EXPECT_FALSE(check_data_validity_table(q({}), kQuantalData));
    EXPECT_FALSE(check_data_validity_table(q({{Cell("1"), Cell("10"), Cell("11")}}), kQuantalData));
    EXPECT_FALSE(check_data_validity_table(q({{Cell("1"), Cell("-1"), Cell("0")}}), kQuantalData));
    EXPECT_FALSE(check_data_validity_table(q({{Cell("1"), Cell("10"), Cell("")}}), kQuantalData));
    EXPECT_FALSE(check_data_validity_table(q({{Cell("1"), Cell("10"), Cell("2")}}), kCountData));
    const Table c = Table::from_rows({"Dose", "Replicate No.", "Response"},
                                     {{Cell("Control"), Cell("1"), Cell("2.5")}, {Cell("1"), Cell("1"), Cell("1e-3")}});
    EXPECT_TRUE(check_data_validity_table(c, kCountData));
    Table gap = c;
    gap.set(1, "Response", Cell(""));
    EXPECT_FALSE(check_data_validity_table(gap, kContinuousData));
}

TEST(PointRunChecks, DoseLabelsAccepted)
{
    EXPECT_EQ(first_invalid_dose_label({"Control", "VEHICLE", "0", "0.0", "12.5", "1e-3", " Control ", " 5 "}),
              std::nullopt);
    EXPECT_EQ(first_invalid_dose_label({"Control", "Positive Control", "x"}), "Positive Control");
}

TEST(PointReportNames, StemsAndCollisions)
{
    struct Case {
        const char *study, *endpoint, *method, *column, *stem;
    };
    const Case cases[] = {
        {"", "", "Probit", "Mortality (24h)", "Report_LC_Mortality _24h_"},
        {"ex) Test-1234", "EC", "Probit", "Immobility", "ex_ Test-1234_EC_Immobility"},
        {"  S-1 ", " EC ", "Spearman-Karber", "A", "S-1_EC_A"},
        {"S", "../../x", "Probit", "A", "S_______x_A"},  // a typed endpoint cannot reach another folder
        {"S", "E/C:1", "Logit", "B", "S_E_C_1_B"},
        {"   ", "   ", "Graphical", "B", "Report_LC_B"},
        // ICp names its estimates IC10 ... IC90 without an endpoint: the
        // file name says so too.
        {"S", "", "ICp", "Growth", "S_IC_Growth"},
        {"S", " EC ", "ICp", "Growth", "S_EC_Growth"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(point_report_stem(c.study, c.endpoint, c.method, c.column), c.stem) << c.column;

    std::set<QString> used;
    const fs::path folder = "/reports";
    const QString a = point_report_stem("S", "LC", "Probit", "a/b"), b = point_report_stem("S", "LC", "Probit", "a_b");
    EXPECT_EQ(unique_report_path(folder, a, ".pdf", used), folder / "S_LC_a_b.pdf");
    EXPECT_EQ(unique_report_path(folder, b, ".pdf", used), folder / "S_LC_a_b_2.pdf");
    EXPECT_EQ(unique_report_path(folder, "s_lc_A_B", ".pdf", used), folder / "s_lc_A_B_3.pdf");
}

// ---- the run with stand-in report entries ----------------------------------

namespace {

Table quantal_sheet()
{
    // Two replicates of 10 per dose; columns of different shapes.
    std::vector<std::vector<Cell>> rows;
    const std::vector<std::string> doses = {"Control", "1", "2", "4", "8"};
    const std::vector<std::vector<int>> dead_logit = {{0, 0}, {0, 1}, {2, 3}, {6, 7}, {10, 10}};   // 2 partial? -> see test
    const std::vector<std::vector<int>> dead_bad = {{0, 0}, {11, 11}, {0, 0}, {0, 0}, {0, 0}};     // more than exposed
    for (std::size_t d = 0; d < doses.size(); ++d)
        for (int r = 0; r < 2; ++r)
            rows.push_back({Cell(doses[d]), Cell(std::to_string(r + 1)), Cell("10"),
                            Cell(std::to_string(dead_logit[d][r])), Cell(std::to_string(dead_bad[d][r])),
                            Cell(std::to_string(dead_logit[d][r]))});
    return Table::from_rows({"Dose", "Replicate No.", "Initial", "Dead", "Bad", "Dead/2"}, rows);
}

PointRunSettings settings(const fs::path& folder, std::vector<std::string> columns)
{
    PointRunSettings s;
    s.data_type = kQuantalData;
    s.initial_count_column = "Initial";
    s.dose_groups = {"Control", "1", "2", "4", "8"};
    s.columns = std::move(columns);
    s.study_no = "S-1";
    s.endpoint = "LC";
    s.report_folder = folder;
    return s;
}

struct Recorder {
    std::vector<std::string> calls;  // hand-off file read at each call
    std::vector<fs::path> opened;
    bool write = true;
    EntryLookup lookup()
    {
        return [this](const PointMethod&, const std::string&) -> ReportEntry {
            return [this](const std::string& csv, const std::string& header, const std::string& out) {
                std::ifstream in(csv);
                std::string content((std::istreambuf_iterator<char>(in)), {});
                calls.push_back(header + ":" + fs::path(csv).filename().string());
                if (write)
                    std::ofstream(out) << content;
                return write;
            };
        };
    }
    std::function<void(const fs::path&)> opener()
    {
        return [this](const fs::path& p) { opened.push_back(p); };
    }
};

}  // namespace

TEST(PointRun, EveryColumnGivesOneReport)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    Recorder rec;
    std::vector<std::pair<double, QString>> bar;
    const RunOutcome out = execute_analysis_loop(quantal_sheet(), settings(root.root() / "out", {"Dead", "Dead/2"}),
                                                 rec.lookup(), [&](double p, const QString& t) { bar.emplace_back(p, t); },
                                                 rec.opener());
    ASSERT_TRUE(out.reached_end);
    ASSERT_EQ(out.columns.size(), 2u);
    for (const auto& c : out.columns) {
        EXPECT_EQ(c.status, ColumnStatus::Produced) << c.column << ": " << c.reason.toStdString();
        EXPECT_EQ(c.method, "Logit");
    }
    EXPECT_EQ(out.columns[0].report, root.root() / "out" / "S-1_LC_Dead.pdf");
    EXPECT_EQ(out.columns[1].report, root.root() / "out" / "S-1_LC_Dead_2.pdf");
    EXPECT_EQ(rec.opened, (std::vector<fs::path>{out.columns[0].report, out.columns[1].report}));
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"Dead:logit_initial_data.csv", "Dead/2:logit_initial_data.csv"}));
    ASSERT_GE(bar.size(), 5u);
    EXPECT_EQ(bar[0], std::make_pair(50.0, QString("Processing 'Dead' (1/2)...")));
    EXPECT_EQ(bar[1], std::make_pair(50.0, QString("Completed 'Dead' (1/2)")));
    EXPECT_EQ(bar.back(), std::make_pair(100.0, QString("All reports successfully generated!")));
    EXPECT_EQ(out.summary(), "All reports successfully generated!");
    // The hand-off table carries the summed counts, control first.
    const Table handed = read_hand_off(root.root() / "hesk/app_support/logit_initial_data.csv");
    EXPECT_EQ(handed.at(0, "Dose").display_text(), "Control");
    EXPECT_EQ(*handed.at(3, "No. Responding").to_number(), 13);
    EXPECT_EQ(*handed.at(3, "No. Exposed").to_number(), 20);
    EXPECT_TRUE(si.messages().empty());
}

// An entry that takes the table in memory gets the very table the run wrote
// to the hand-off file, which is still written.
TEST(PointRun, TheTableTravelsInMemoryAndTheHandOffFileIsStillWritten)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    std::vector<HandOff> seen;
    std::vector<Table> tables;
    const EntryLookup lookup = [&](const PointMethod&, const std::string&) {
        return ReportEntry::in_memory([&](const HandOff& h) {
            seen.push_back(h);
            if (h.table)
                tables.push_back(*h.table);
            std::ofstream(h.report_path) << "report";
            return true;
        });
    };
    const RunOutcome out = execute_analysis_loop(quantal_sheet(), settings(root.root() / "out", {"Dead"}), lookup, {},
                                                 [](const fs::path&) {});
    ASSERT_EQ(out.produced(), 1) << out.summary().toStdString();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(seen[0].header_name, "Dead");
    EXPECT_EQ(fs::path(seen[0].csv_path).filename(), "logit_initial_data.csv");
    const Table written = read_hand_off(seen[0].csv_path);
    ASSERT_EQ(tables[0].row_count(), written.row_count());
    ASSERT_EQ(tables[0].column_count(), written.column_count());
    for (std::size_t r = 0; r < written.row_count(); ++r)
        for (std::size_t c = 0; c < written.column_count(); ++c)
            EXPECT_EQ(tables[0].at(r, c).display_text(), written.at(r, c).display_text()) << r << "," << c;
    EXPECT_TRUE(si.messages().empty());
}

TEST(PointRun, SkippedAndFailedColumnsAreReportedAtTheEnd)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    Recorder rec;
    RunOutcome out = execute_analysis_loop(quantal_sheet(), settings(root.root(), {"Bad", "Dead"}), rec.lookup(), {},
                                           rec.opener());
    ASSERT_TRUE(out.reached_end);
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Skipped);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::Produced);
    EXPECT_EQ(si.message_titles(), (std::vector<QString>{"Data Error"}));
    EXPECT_EQ(out.summary(), "1 of 2 report(s) generated.\n- 'Bad' skipped: Number of responding cannot exceed "
                             "number of exposed.");

    // A report the entry did not produce: "Report Error", and the run goes on.
    si.clear();
    rec.write = false;
    out = execute_analysis_loop(quantal_sheet(), settings(root.root(), {"Dead", "Dead/2"}), rec.lookup(), {}, rec.opener());
    ASSERT_TRUE(out.reached_end);
    EXPECT_EQ(out.produced(), 0);
    EXPECT_EQ(si.message_titles(), (std::vector<QString>{"Report Error", "Report Error"}));
    EXPECT_TRUE(out.summary().startsWith("0 of 2 report(s) generated.\n- 'Dead' failed: Report file was not generated"));
}

TEST(PointRun, MissingReportModuleEndsTheRunAndNamesEveryColumn)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    const EntryLookup none = [](const PointMethod&, const std::string&) { return ReportEntry{}; };
    PointRunSettings s = settings(root.root(), {"Dead", "Dead/2"});
    s.report_format = "Word";
    const RunOutcome out = execute_analysis_loop(quantal_sheet(), s, none, {}, [](const fs::path&) {});
    EXPECT_FALSE(out.reached_end);
    ASSERT_EQ(out.columns.size(), 2u);
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Failed);
    EXPECT_EQ(out.columns[1].status, ColumnStatus::NotRun);
    ASSERT_EQ(si.messages().size(), 1u);
    EXPECT_EQ(si.messages()[0].title, "Module Missing");
    EXPECT_EQ(si.messages()[0].text, "The report module for 'Logit' is not available in Word format.");
    EXPECT_EQ(out.summary(), "0 of 2 report(s) generated.\n- 'Dead' failed: the Word report for 'Logit' is not "
                             "available\n- 'Dead/2' not analysed: the run ended early");
}

TEST(PointRun, UnwritableHandOffStopsThatColumnOnly)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    Recorder rec;
    // The first run leaves a logit table behind; then its place is taken by
    // a folder that cannot be replaced.
    execute_analysis_loop(quantal_sheet(), settings(root.root(), {"Dead"}), rec.lookup(), {}, rec.opener());
    const fs::path logit = root.root() / "hesk/app_support/logit_initial_data.csv";
    fs::remove(logit);
    fs::create_directories(logit / "held");
    rec.calls.clear();
    si.clear();
    const RunOutcome out =
        execute_analysis_loop(quantal_sheet(), settings(root.root(), {"Dead", "Bad"}), rec.lookup(), {}, rec.opener());
    EXPECT_TRUE(out.reached_end);
    EXPECT_EQ(out.columns[0].status, ColumnStatus::Failed);
    EXPECT_EQ(out.columns[0].reason, "the analysis table could not be written");
    EXPECT_TRUE(rec.calls.empty());  // no report built from an older table
    ASSERT_FALSE(si.messages().empty());
    EXPECT_EQ(si.messages()[0].title, "File Error");
    EXPECT_TRUE(si.messages()[0].text.startsWith("The analysis table for 'Dead' could not be written:"));
}

TEST(PointRun, CollidingColumnNamesGetTheirOwnReports)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    Recorder rec;
    Table sheet = quantal_sheet();
    sheet.append_column("Dead_2", sheet.column("Dead").cells);
    const RunOutcome out =
        execute_analysis_loop(sheet, settings(root.root(), {"Dead/2", "Dead_2"}), rec.lookup(), {}, rec.opener());
    ASSERT_EQ(out.produced(), 2);
    EXPECT_NE(out.columns[0].report, out.columns[1].report);
    EXPECT_TRUE(fs::exists(out.columns[0].report));
    EXPECT_TRUE(fs::exists(out.columns[1].report));
}

TEST(PointRun, RecordIsWrittenAndCompletenessJudged)
{
    ResourceRoot root;
    PointStudyRecord r{"S", "M", "mg/L", "Fish", "Male", "LC", "Water", "A. Person", "Acute", "OECD 203", "PDF",
                       kQuantalData};
    EXPECT_TRUE(point_record_complete(r));
    write_point_record(r, point_record_path());
    const Table t = read_hand_off(point_record_path());
    ASSERT_EQ(t.row_count(), 1u);
    std::vector<std::string> labels;
    for (const auto& l : t.column_labels())
        labels.push_back(l.text());
    EXPECT_EQ(labels, point_record_columns());
    EXPECT_EQ(t.at(0, "analyst").display_text(), "A. Person");
    r.material = "  ";
    EXPECT_FALSE(point_record_complete(r));
}

// The run's report step: a hand-off file that is gone gives the "File
// Error" box with its path, and no report is built from it.
TEST(PointRun, MissingAnalysisDataFileIsAFileError)
{
    ResourceRoot root;
    ScriptedUserInteraction si;
    bool called = false;
    const ReportEntry entry = [&](const std::string&, const std::string&, const std::string&) {
        called = true;
        return true;
    };
    const fs::path missing = root.root() / "hesk/app_support/logit_initial_data.csv";
    ColumnOutcome oc{"Dead"};
    run_report(entry, HandOff{missing.string(), "Dead", (root.root() / "out" / "S-1_LC_Dead.pdf").string()}, "PDF",
               oc, nullptr, [](const fs::path&) {});
    EXPECT_FALSE(called);
    EXPECT_EQ(oc.status, ColumnStatus::Failed);
    ASSERT_EQ(si.messages().size(), 1u);
    EXPECT_EQ(si.messages()[0].title, "File Error");
    EXPECT_EQ(si.messages()[0].text,
              QString("Analysis data file not found:\n%1").arg(QString::fromStdString(missing.string())));

    // With the file there the entry runs and its report is opened; a
    // relative path is read below the support folder.
    si.clear();
    fs::create_directories(missing.parent_path());
    std::ofstream(missing) << "Dose,No. Exposed,No. Responding\n";
    std::vector<fs::path> opened;
    const fs::path report = root.root() / "out" / "S-1_LC_Dead.pdf";
    const ReportEntry writes = [&](const std::string&, const std::string&, const std::string& out) {
        std::ofstream(out) << "report";
        return true;
    };
    ColumnOutcome produced{"Dead"};
    run_report(writes, HandOff{"logit_initial_data.csv", "Dead", report.string()}, "PDF", produced, nullptr,
               [&](const fs::path& p) { opened.push_back(p); });
    EXPECT_EQ(produced.status, ColumnStatus::Produced);
    EXPECT_EQ(opened, std::vector<fs::path>{report});
    EXPECT_TRUE(si.messages().empty());
}
