// What the point reports say around their numbers, read back from both
// twins: the observed counts beside the corrected proportions after Abbott's
// correction, the mark on extrapolated estimates, the heterogeneity
// statement, the line naming the rule that chose the method, the
// Spearman-Karber report of data without a control, the logit summary's
// degrees of freedom and legend, and the Spearman-Karber limits' convention.
#include "point/point_report.h"
#include "point/point_reports.h"
#include "point/probit_computations.h"
#include "point/sk_computations.h"

#include "platform/text/number_text.h"
#include "shell/user_interaction.h"
#include "tests/point/report_fixture.h"
#include "tests/point/report_readback.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ostrivan;
using namespace ostrivan::point;
using namespace point_readback;
namespace fs = std::filesystem;

namespace {

struct Group {
    std::string dose;
    int exposed, responding;
};

Table quantal(const std::vector<Group>& groups)
{
    std::vector<std::vector<Cell>> cells;
    for (const Group& g : groups)
        cells.push_back({Cell(g.dose), Cell(std::to_string(g.exposed)), Cell(std::to_string(g.responding))});
    return numeric_analysis_table(Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, cells));
}

// Both twins of one report, written into the test folder and read back.
struct Built {
    Rows pdf;    // text lines
    WordDoc word;
    std::vector<std::string> word_texts;  // every paragraph, table cells included
};

struct Fixture : point_fixture::ReportFolder {
    ScriptedUserInteraction ui;  // must stay empty

    PointReportInputs inputs(Table data, DataTreatment treatment = {}, const std::string& endpoint = "LC")
    {
        PointReportInputs in;
        in.study = point_record_table({"S-7", "Copper", "mg/L", "Zebrafish (Danio rerio)", "Not Applicable", endpoint,
                                       "Elendt M4", "J. Doe", "Acute Toxicity", "OECD 203", "PDF", kQuantalData});
        in.data = std::move(data);
        in.header_name = "Mortality";
        in.treatment = std::move(treatment);
        return in;
    }

    Built build(const std::string& method, PointReportInputs in)
    {
        auto report = find_point_report_factory(method)(std::move(in));
        RecordingFeedback feedback;
        Built b;
        const fs::path pdf = root / (method + ".pdf");
        const fs::path docx = root / (method + ".docx");
        {
            auto doc = report->build_pdf(feedback);
            const auto bytes = doc->output_to_bytes();
            std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
        }
        {
            auto doc = report->build_word(feedback);
            const auto bytes = doc->save_to_bytes();
            std::ofstream(docx, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        b.pdf = pdf_lines(pdf, true);
        b.word = read_word(docx);
        b.word_texts = b.word.paragraphs;
        for (const Rows& t : b.word.tables)
            for (const Row& r : t)
                for (const std::string& c : r)
                    b.word_texts.push_back(c);
        EXPECT_TRUE(ui.records().empty());
        return b;
    }
};

std::string joined(const Row& r)
{
    std::string s;
    for (const auto& c : r)
        s += c;
    return s;
}

bool word_has(const Built& b, const std::string& text)
{
    return std::any_of(b.word_texts.begin(), b.word_texts.end(),
                       [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

// Both twins hold `text` (the PDF within one line).
void expect_both(const Built& b, const std::string& text)
{
    EXPECT_TRUE(has_line(b.pdf, text)) << "PDF lacks: " << text << "\n" << dump(b.pdf);
    EXPECT_TRUE(word_has(b, text)) << "Word lacks: " << text;
}
void expect_neither(const Built& b, const std::string& text)
{
    EXPECT_FALSE(has_line(b.pdf, text)) << "PDF holds: " << text;
    EXPECT_FALSE(word_has(b, text)) << "Word holds: " << text;
}

// The rows of the PDF table whose header row holds `header` cells in order,
// up to the first line that is shorter.
Rows pdf_table(const Rows& lines, const Row& header)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != header)
            continue;
        Rows out{lines[i]};
        for (std::size_t j = i + 1; j < lines.size() && lines[j].size() == header.size(); ++j)
            out.push_back(lines[j]);
        return out;
    }
    return {};
}

double number(const std::string& s) { return std::stod(s); }

// 1 of 20 control organisms responded; the run corrected the treatment
// counts (20 (r - 1) / 19 rounded: 3 -> 2, 6 -> 5, 12 -> 12, 17 -> 17).
const std::vector<Group> kObserved = {{"Control", 20, 1}, {"1", 20, 3}, {"2", 20, 6}, {"4", 20, 12}, {"8", 20, 17},
                                      {"16", 20, 20}};

DataTreatment applied_treatment()
{
    DataTreatment t;
    AbbottRecord a;
    a.choice = AbbottRecord::Choice::Applied;
    a.responding = 1;
    a.exposed = 20;
    for (const Group& g : kObserved)
        a.observed.push_back({g.dose, static_cast<double>(g.exposed), static_cast<double>(g.responding)});
    t.abbott = a;
    return t;
}

}  // namespace

// The data summary keeps the observed counts and proportions; the corrected
// proportions, as analysed, stand in their own column; the note names the
// observed control response. In every quantal report and both twins.
TEST(PointReportStatements, AbbottsCorrectionKeepsTheObservedCounts)
{
    Fixture f;
    const Table corrected = apply_abbotts_correction(quantal(kObserved));
    ASSERT_EQ(corrected.at(1, "No. Responding").to_number(), 2.0);  // the run's correction
    const std::string note = "Abbott's correction was applied with the observed control response pc = 5.0 % (1 of 20)";
    for (const char* method : {"Probit", "Logit", "Spearman-Karber", "Trimmed Spearman-Karber",
                               "Moving-Average Angle", "Graphical Method", "No-Effect"}) {
        SCOPED_TRACE(method);
        const Built b = f.build(method, f.inputs(corrected, applied_treatment()));
        expect_both(b, note);
        // Word: the data summary by its header row.
        std::size_t wi = std::string::npos;
        for (std::size_t i = 0; i < b.word.tables.size(); ++i)
            if (!b.word.tables[i].empty() && b.word.tables[i][0].size() > 4 && b.word.tables[i][0][0] == "Dose" &&
                std::find(b.word.tables[i][0].begin(), b.word.tables[i][0].end(), "Corrected Prop.") !=
                    b.word.tables[i][0].end()) {
                wi = i;
                break;
            }
        ASSERT_NE(wi, std::string::npos);
        const Rows& w = b.word.tables[wi];
        const Rows p = pdf_table(b.pdf, w.front());
        ASSERT_EQ(p, w) << dump(b.pdf);  // the twins agree
        const auto col = [&](const char* name) {
            return static_cast<std::size_t>(std::find(w[0].begin(), w[0].end(), name) - w[0].begin());
        };
        const std::size_t resp = col("No. Responding"), prop = col("Proportion"), corr = col("Corrected Prop.");
        ASSERT_LT(resp, w[0].size());
        ASSERT_LT(prop, w[0].size());
        EXPECT_EQ(corr, prop + 1);
        ASSERT_EQ(w.size(), kObserved.size() + 1);
        // Rows in dose order: control, 1, 2, 4, 8, 16.
        const std::vector<double> analysed = {0, 2, 5, 12, 17, 20};
        for (std::size_t r = 0; r < kObserved.size(); ++r) {
            SCOPED_TRACE(kObserved[r].dose);
            EXPECT_EQ(number(w[r + 1][resp]), kObserved[r].responding);
            EXPECT_EQ(w[r + 1][prop], text::format_fixed(kObserved[r].responding / 20.0, 4));
            EXPECT_EQ(w[r + 1][corr], text::format_fixed(analysed[r] / 20.0, 4));
        }
    }
}

TEST(PointReportStatements, DeclinedOrImpossibleCorrectionIsStated)
{
    Fixture f;
    DataTreatment declined;
    declined.abbott = AbbottRecord{AbbottRecord::Choice::Declined, 1, 20, {}};
    Built b = f.build("Probit", f.inputs(quantal(kObserved), declined));
    expect_both(b, "the control responded (5.0 % (1 of 20)); Abbott's correction was not applied");
    expect_neither(b, "Abbott's correction was applied");

    DataTreatment above;
    above.abbott = AbbottRecord{AbbottRecord::Choice::AboveLimit, 3, 20, {}};
    b = f.build("Spearman-Karber", f.inputs(quantal({{"Control", 20, 3}, {"1", 20, 4}, {"2", 20, 10}, {"4", 20, 20}}),
                                            above));
    expect_both(b, "exceeds the validity criterion of 10 %; Abbott's correction was not applied");
}

// An estimate or limit beyond the tested doses keeps its value, carries the
// mark and the note explains it; values within carry none.
TEST(PointReportStatements, ExtrapolatedEstimatesAreMarked)
{
    Fixture f;
    // Half respond at the top dose: LC90 and its limits lie above 8.
    const Table data = quantal({{"Control", 20, 0}, {"1", 20, 1}, {"2", 20, 3}, {"4", 20, 6}, {"8", 20, 10}});
    for (const char* method : {"Probit", "Logit"}) {
        SCOPED_TRACE(method);
        const Built b = f.build(method, f.inputs(data));
        expect_both(b, "* Extrapolated: the value lies above the highest or below the lowest tested concentration");
        Rows word_rows;
        for (const Rows& t : b.word.tables)
            word_rows.insert(word_rows.end(), t.begin(), t.end());
        for (const Rows* rows : std::initializer_list<const Rows*>{&b.pdf, &word_rows}) {
            const auto row = [&](const std::string& level) -> Row {
                for (const Row& r : *rows)
                    if (r.size() == 4 && r[0] == level)
                        return r;
                return {};
            };
            const Row lc90 = row("LC90"), lc50 = row("LC50");
            ASSERT_EQ(lc90.size(), 4u);
            ASSERT_EQ(lc50.size(), 4u);
            EXPECT_EQ(lc90[1].substr(lc90[1].size() - 2), " *") << joined(lc90);
            EXPECT_GT(number(lc90[1]), 8.0);
            EXPECT_EQ(lc90[3].substr(lc90[3].size() - 2), " *") << joined(lc90);  // its upper limit too
            EXPECT_EQ(lc50[1].find('*'), std::string::npos) << joined(lc50);
            EXPECT_LT(number(lc50[1]), 8.0);
        }
    }
}

// ICp: growth still at 40 % of the control at the top dose of 16, so the
// model's IC60 and above lie beyond the doses.
TEST(PointReportStatements, ExtrapolatedModelEstimatesAreMarked)
{
    Fixture f;
    const std::vector<std::pair<const char*, std::vector<const char*>>> doses = {
        {"Control", {"100", "98", "103", "99"}}, {"1", {"97", "95", "99", "96"}}, {"2", {"90", "88", "91", "87"}},
        {"4", {"80", "77", "82", "79"}},         {"8", {"62", "60", "65", "59"}}, {"16", {"41", "44", "39", "40"}}};
    std::vector<std::vector<Cell>> cells;
    for (const auto& [dose, values] : doses)
        for (std::size_t r = 0; r < values.size(); ++r)
            cells.push_back({Cell(dose), Cell(std::to_string(r + 1)), Cell(values[r])});
    const Table data = numeric_analysis_table(Table::from_rows({"Dose", "Replicate No.", "Response"}, cells));
    const Built b = f.build("ICp", f.inputs(data, {}, "IC"));
    expect_both(b, "* Extrapolated: the value lies above the highest or below the lowest tested concentration");
    Rows word_rows;
    for (const Rows& t : b.word.tables)
        word_rows.insert(word_rows.end(), t.begin(), t.end());
    for (const Rows* rows : std::initializer_list<const Rows*>{&b.pdf, &word_rows}) {
        const auto estimate = [&](const std::string& level) -> std::string {
            for (const Row& r : *rows)
                if (r.size() == 4 && r[0] == level)
                    return r[1];
            return {};
        };
        ASSERT_FALSE(estimate("IC90").empty());
        EXPECT_GT(number(estimate("IC90")), 16.0);
        EXPECT_EQ(estimate("IC90").substr(estimate("IC90").size() - 2), " *");
        EXPECT_LT(number(estimate("IC20")), 16.0);
        EXPECT_EQ(estimate("IC20").find('*'), std::string::npos);
    }
}

TEST(PointReportStatements, HeterogeneityFactorIsStatedWhenApplied)
{
    Fixture f;
    // Scattered responses: Pearson's chi-square well above its 3 degrees of
    // freedom.
    const std::vector<Group> scattered = {{"Control", 20, 0}, {"1", 20, 2}, {"2", 20, 10}, {"4", 20, 6},
                                          {"8", 20, 17}, {"16", 20, 19}};
    const Table data = quantal(scattered);
    for (const auto& [method, link] : {std::pair{"Probit", QuantalLink::Probit}, std::pair{"Logit", QuantalLink::Logit}}) {
        SCOPED_TRACE(method);
        const QuantalModel model = fit_quantal_model(
            likelihood_rows(prepare_probit_rows(probit_derived_table(data)).rows), link);
        ASSERT_TRUE(model.ok);
        const HeterogeneityCorrection h = heterogeneity_correction(model.predictor);
        ASSERT_TRUE(h.applied);
        ASSERT_EQ(h.df, 3.0);
        const Built b = f.build(method, f.inputs(data));
        expect_both(b, "h = Pearson chi-square / df = " + text::format_fixed(model.predictor.pearson_chi2, 4) + " / 3 = " +
                           text::format_fixed(h.factor, 4) + " (> 1).");
        expect_both(b, "Student's t = " + text::format_fixed(h.critical, 4) + " on 3 degrees of freedom");
    }
    // A fit without heterogeneity says nothing of it.
    const Built plain = f.build("Probit", f.inputs(quantal(kObserved)));
    expect_neither(plain, "Heterogeneity factor applied");
}

TEST(PointReportStatements, TheMethodsReasonIsOneLineFromTheTypedChoice)
{
    struct Case {
        std::vector<Group> groups;
        std::string method;
        MethodRule rule;
        std::string why;
    };
    const std::vector<Case> cases = {
        {{{"Control", 10, 0}, {"1", 10, 1}, {"2", 10, 2}, {"4", 10, 4}}, "No-Effect", MethodRule::TopBelowHalf,
         "the response at the highest dose (40.0 %) is below 50 %"},
        {{{"Control", 10, 0}, {"1", 10, 0}, {"2", 10, 10}, {"4", 10, 10}}, "Moving-Average Angle",
         MethodRule::NoPartialTwoAboveHalf,
         "no treatment group shows a partial response (between 0 and 100 %) and two or more (2 of 3) respond "
         "above 50 %"},
        {{{"Control", 10, 0}, {"1", 10, 0}, {"2", 10, 5}, {"4", 10, 10}}, "Spearman-Karber", MethodRule::OnePartial,
         "exactly one treatment group (1 of 3) shows a partial response (between 0 and 100 %)"},
        {{{"Control", 10, 0}, {"1", 10, 3}, {"2", 10, 2}, {"4", 10, 6}, {"8", 10, 9}}, "Trimmed Spearman-Karber",
         MethodRule::ManyPartialFalling,
         "four or more treatment groups (4 of 4) show a partial response (between 0 and 100 %) and the response "
         "decreases with dose somewhere"},
        {{{"Control", 20, 0}, {"1", 20, 0}, {"2", 20, 4}, {"4", 20, 12}, {"8", 20, 20}}, "Logit",
         MethodRule::FewPartialRising,
         "two or three treatment groups (2 of 4) show a partial response (between 0 and 100 %) and the response "
         "never decreases with dose"},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const MethodChoice choice = choose_point_method(quantal(c.groups), kQuantalData);
        ASSERT_EQ(choice.method, c.method);
        EXPECT_EQ(choice.reason.rule, c.rule);
        const std::string line = "Method: " + c.method + ", chosen from the data because " + c.why + ".";
        EXPECT_EQ(method_reason_text(c.method, choice.reason), line);
        // The reason travels with the run's treatment file and reaches both twins.
        DataTreatment t;
        t.reason = choice.reason;
        const DataTreatment back = data_treatment_from(data_treatment_table(t));
        ASSERT_TRUE(back.reason);
        EXPECT_EQ(method_reason_text(c.method, *back.reason), line);
        const Built b = f.build(c.method, f.inputs(quantal(c.groups), back));
        EXPECT_TRUE(std::find(b.word.paragraphs.begin(), b.word.paragraphs.end(), line) != b.word.paragraphs.end());
        std::string pdf_text;  // the line may wrap in the PDF
        for (const Row& r : b.pdf)
            pdf_text += joined(r) + " ";
        EXPECT_NE(pdf_text.find(line), std::string::npos) << pdf_text;
    }
}

TEST(PointReportStatements, TreatmentFileKeepsTheObservedCounts)
{
    const DataTreatment t = applied_treatment();
    const DataTreatment back = data_treatment_from(data_treatment_table(t));
    ASSERT_TRUE(back.abbott);
    EXPECT_EQ(back.abbott->choice, AbbottRecord::Choice::Applied);
    ASSERT_EQ(back.abbott->observed.size(), kObserved.size());
    for (std::size_t i = 0; i < kObserved.size(); ++i) {
        EXPECT_EQ(back.abbott->observed[i].dose, kObserved[i].dose);
        EXPECT_EQ(back.abbott->observed[i].responding, kObserved[i].responding);
        EXPECT_EQ(back.abbott->observed[i].exposed, kObserved[i].exposed);
    }
}

// Without a control no dose is shown as the control, no limits are said to
// be calculated, and the report says why there is no estimate.
TEST(PointReportStatements, SpearmanKarberWithoutAControlSaysWhatItCouldCompute)
{
    Fixture f;
    const Table data = quantal({{"1", 10, 0}, {"2", 10, 5}, {"4", 10, 10}});
    for (const char* method : {"Spearman-Karber", "Trimmed Spearman-Karber"}) {
        SCOPED_TRACE(method);
        const Built b = f.build(method, f.inputs(data));
        expect_neither(b, "Control");
        expect_neither(b, "Confidence Limits calculated");
        expect_neither(b, "Smoothed ARP");  // nor its legend
        expect_both(b, "the data hold no control group (the first row, '1', is a dose).");
        // Word: the smoothing table lists the three doses as doses (the
        // untrimmed report in their shortest decimal form).
        const bool trimmed = std::string(method) != "Spearman-Karber";
        bool found = false;
        for (const Rows& t : b.word.tables)
            if (!t.empty() && t[0].size() >= 3 && t[0][2] == "Smoothed RP") {
                found = true;
                ASSERT_EQ(t.size(), 4u);
                EXPECT_EQ(t[1][0], trimmed ? "1" : "1.0");
                EXPECT_EQ(t[2][0], trimmed ? "2" : "2.0");
                EXPECT_EQ(t[3][0], trimmed ? "4" : "4.0");
            }
        EXPECT_TRUE(found);
    }
}

TEST(PointReportStatements, SpearmanKarberLimitsStateTheirConvention)
{
    Fixture f;
    const std::string line = "Limits: 10^(log10 estimate +/- 2 standard errors), with the binomial variance "
                             "p(1 - p) / (n - 1)";
    Built b = f.build("Spearman-Karber",
                      f.inputs(quantal({{"Control", 10, 0}, {"1", 10, 0}, {"2", 10, 2}, {"4", 10, 10}})));
    expect_both(b, "Confidence Limits calculated by Spearman-Karber method.");
    expect_both(b, line);
    b = f.build("Trimmed Spearman-Karber",
                f.inputs(quantal({{"Control", 10, 0}, {"1", 10, 1}, {"2", 10, 3}, {"4", 10, 2}, {"8", 10, 8},
                                  {"16", 10, 10}})));
    expect_both(b, "Confidence Limits calculated by Trimmed Spearman-Karber method.");
    expect_both(b, line);
}

// The logit summary counts the dose groups of the fit, and its legend
// explains what the table holds and nothing else.
TEST(PointReportStatements, LogitSummaryCountsDoseGroupsAndExplainsItsItems)
{
    Fixture f;
    const Built b = f.build("Logit", f.inputs(quantal({{"Control", 60, 0}, {"1", 60, 0}, {"2", 60, 12},
                                                       {"4", 60, 36}, {"8", 60, 60}, {"16", 60, 60}})));
    const auto value_after = [](const Rows& rows, const std::string& label) -> std::string {
        for (const Row& r : rows)
            for (std::size_t i = 0; i + 1 < r.size(); ++i) {
                std::string c = r[i];
                c.erase(0, c.find_first_not_of(' '));
                if (c.rfind(label, 0) == 0) {
                    std::string v = r[i + 1];
                    v.erase(0, v.find_first_not_of(' '));
                    return v;
                }
            }
        return {};
    };
    std::vector<Rows> word_tables = b.word.tables;
    Rows word_rows;
    for (const Rows& t : word_tables)
        word_rows.insert(word_rows.end(), t.begin(), t.end());
    for (const Rows* rows : std::initializer_list<const Rows*>{&b.pdf, &word_rows}) {
        EXPECT_EQ(value_after(*rows, "No. Observations:"), "5");  // the five treatment doses
        EXPECT_EQ(value_after(*rows, "Df Residuals:"), "3");
    }
    expect_both(b, "Pearson chi2: ");
    expect_both(b, "Scale: Dispersion parameter");
    expect_both(b, "z: z-statistic (Coef / Std err)");
    expect_both(b, "No. Observations: Dose groups fitted");
    for (const char* absent : {"R-squared: Coefficient", "F-statistic: Test", "Omnibus", "Durbin-Watson", "P>|t|",
                               "Cond. No."})
        expect_neither(b, absent);
}

// The run hands the report what it did: the method's rule, and after an
// accepted correction the observed counts beside the corrected table, both
// in memory and in the file beside the hand-off table (which a report built
// from the file reads back).
TEST(PointReportStatements, TheRunHandsOverTheRuleAndTheObservedCounts)
{
    Fixture f;
    write_point_record({"S-7", "Copper", "mg/L", "Zebrafish (Danio rerio)", "Not Applicable", "LC", "Elendt M4",
                        "J. Doe", "Acute Toxicity", "OECD 203", "PDF", kQuantalData},
                       point_record_path());
    DataTreatment handed;
    Table analysed;
    const PointReportFactory probit = point_fixture::sections("Probit", [&](point_fixture::SectionsReport& r,
                                                                            engine::report::ReportWriter&) {
        handed = r.treatment();
        analysed = r.data();
    });
    const EntryLookup entries = [&](const PointMethod& m, const std::string& format) {
        return point_report_entry(m, format, probit);
    };
    std::vector<std::vector<Cell>> rows;
    for (const Group& g : kObserved)  // two tanks of 10 per group
        for (int tank = 0; tank < 2; ++tank)
            rows.push_back({Cell(g.dose), Cell(std::to_string(tank + 1)), Cell("10"),
                            Cell(std::to_string(tank == 0 ? (g.responding + 1) / 2 : g.responding / 2))});
    PointRunSettings s;
    s.data_type = kQuantalData;
    s.initial_count_column = "Initial";
    for (const Group& g : kObserved)
        s.dose_groups.push_back(g.dose);
    s.columns = {"Dead"};
    s.report_folder = f.root;
    f.ui.answer_yes_no(true);  // apply Abbott's correction
    const RunOutcome out =
        execute_analysis_loop(Table::from_rows({"Dose", "Replicate No.", "Initial", "Dead"}, rows), s, entries);
    ASSERT_EQ(out.produced(), 1) << out.summary().toStdString();
    ASSERT_EQ(f.ui.records().size(), 1u);  // the Abbott question only
    f.ui.clear();
    ASSERT_TRUE(handed.reason);
    EXPECT_EQ(handed.reason->rule, MethodRule::ManyPartialRising);
    ASSERT_TRUE(handed.abbott);
    EXPECT_EQ(handed.abbott->choice, AbbottRecord::Choice::Applied);
    ASSERT_EQ(handed.abbott->observed.size(), kObserved.size());
    for (std::size_t i = 0; i < kObserved.size(); ++i) {
        EXPECT_EQ(handed.abbott->observed[i].responding, kObserved[i].responding);
        // The analysis table holds the corrected counts.
        EXPECT_EQ(analysed.at(i, "No. Responding").to_number(), (std::vector<double>{0, 2, 5, 12, 17, 20})[i]);
    }
    // The file beside the hand-off table says the same.
    const PointReportInputs in = load_point_inputs(point_method("Probit"), "", "Dead");
    ASSERT_TRUE(in.treatment.reason && in.treatment.abbott);
    EXPECT_EQ(in.treatment.reason->rule, MethodRule::ManyPartialRising);
    EXPECT_EQ(in.treatment.abbott->observed.size(), kObserved.size());
}
