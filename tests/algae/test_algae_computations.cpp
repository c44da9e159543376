// The algae computations on small sheets: data errors, the validity
// criteria and why one is not assessed, the species limit, every control
// label as the control, the test-type checks, the limit test, and the NOEC
// and LOEC rules (hormesis on the untransformed means, labels that are no
// number).
#include "algae/algae_analysis.h"

#include "algae_fixtures.h"
#include "platform/dose/dose_label.h"

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::algae;
using namespace algae_fixtures;

namespace {

// Runs the analysis where the test expects it to succeed. Without a result it throws the first
// notice's text, so the test fails with the reason instead of reading an empty optional.
AlgaeAnalysis analysed(const AlgaeStudyRecord& r, const Table& sheet)
{
    AlgaeAnalysisOutcome o = analyse_algae(r, sheet, 100);
    if (!o.analysis)
        throw std::runtime_error(o.notices.empty() ? "no analysis" : o.notices.front().text);
    return std::move(*o.analysis);
}

// The counterpart of analysed(): expects no result and joins each notice as "title: text" on its
// own line, so that one search covers titles and texts. The EXPECT does not stop the caller, which
// still sees the collected text.
std::string refusal(const AlgaeStudyRecord& r, const Table& sheet)
{
    AlgaeAnalysisOutcome o = analyse_algae(r, sheet, 100);
    EXPECT_FALSE(o.analysis);
    std::string all;
    for (const auto& n : o.notices)
        all += n.title + ": " + n.text + "\n";
    return all;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A metric table straight from replicate values (control first).
MetricTable metric_table(const std::vector<std::pair<std::string, std::vector<double>>>& groups)
{
    // Needs at least one group and at least one value in each, since the means divide by the
    // counts. The control mean is worked out first because each treated replicate's inhibition is
    // relative to it.
    MetricTable t;
    t.name = "Average Growth Rate";
    double sum = 0;
    for (double v : groups.front().second)
        sum += v;
    t.control_mean = sum / static_cast<double>(groups.front().second.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        MetricGroup g;
        g.dose = groups[i].first;
        g.control = i == 0;
        g.concentration = i == 0 ? std::nullopt : dose::label_number(g.dose);
        double s = 0;
        for (std::size_t r = 0; r < groups[i].second.size(); ++r) {
            const double v = groups[i].second[r];
            // Percent inhibition against the control mean: with a mean of 1.495, a rate of 1.01
            // gives (1.495 - 1.01) / 1.495 * 100 = 32.4, and 1.95 gives -30.4, which is
            // stimulation. Control replicates get 0 rather than their own deviation.
            g.replicates.push_back({std::to_string(r + 1), v, g.control ? 0.0 : (t.control_mean - v) / t.control_mean * 100});
            s += v;
        }
        g.mean = s / static_cast<double>(groups[i].second.size());
        t.groups.push_back(std::move(g));
    }
    return t;
}

}  // namespace

TEST(AlgaeValidity, SpeciesWithTheSevenPercentLimit)
{
    // Spelling, case, extra blanks and a strain suffix must not change the answer, while the last
    // three names must not get the stricter limit.
    const std::pair<const char*, bool> cases[] = {
        {"Pseudokirchneriella subcapita", true},    // the preset's spelling
        {"Pseudokirchneriella subcapitata", true},  // the correct spelling
        {"  pseudokirchneriella   SUBCAPITATA ", true},
        {"Raphidocelis subcapitata", true},          // the current name
        {"Raphidocelis subcapitata (SAG 61.81)", true},
        {"Selenastrum capricornutum", true},
        {"Desmodesmus subspicatus", true},
        {"Navicula pelliculosa", false},
        {"Anabaena flos-aquae", false},
        {"'Direct input'", false},
    };
    for (const auto& [species, seven] : cases)
        EXPECT_EQ(species_has_7_percent_limit(species), seven) << species;

    AlgaeStudyRecord r = record();
    r.species = "Raphidocelis subcapitata";
    EXPECT_EQ(analysed(r, sheet_of(definitive_groups())).validity.criterion(CriterionId::AverageRateCv).limit, 7);
    r.species = "Navicula pelliculosa";
    EXPECT_EQ(analysed(r, sheet_of(definitive_groups())).validity.criterion(CriterionId::AverageRateCv).limit, 10);
}

TEST(AlgaeValidity, CriteriaNotAssessedSayWhy)
{
    struct Case {
        std::string guideline, exposure;
        int days;
        const char* reason;  // part of every criterion's reason; empty: assessed
    };
    // The last three cases each depart from the standard test in one thing: the stated exposure,
    // the measured days or the guideline. The fourth keeps "72 hours" but has a 96-hour column, so
    // the data alone can rule the criteria out.
    const Case cases[] = {
        {"OECD 201", "72 hours", 3, ""},
        {"OECD TG 201", "72 h", 3, ""},
        {"OECD 201", "96 hours", 3, "The exposure time is '96 hours', not the 72 hours"},
        {"OECD 201", "72 hours", 4, "measured up to 96 hours"},
        {"US EPA 850.4500", "72 hours", 3, "not OECD 201"},
    };
    for (const Case& c : cases) {
        AlgaeStudyRecord r = record();
        r.guideline = c.guideline;
        r.exposure = c.exposure;
        const AlgaeAnalysis a = analysed(r, sheet_of(definitive_groups(), c.days));
        EXPECT_EQ(a.validity.standard_test, std::string(c.reason).empty()) << c.exposure;
        ASSERT_EQ(a.validity.criteria.size(), 3u);
        for (const auto& crit : a.validity.criteria) {
            if (std::string(c.reason).empty()) {
                // The control rates average 1.49 per day, so the biomass grows about 87-fold in
                // three days, and their CV is about 2.3 percent, below even the stricter limit of
                // 7.
                EXPECT_EQ(crit.verdict, Verdict::Passed) << c.guideline;
            } else {
                EXPECT_EQ(crit.verdict, Verdict::NotAssessed) << c.guideline << c.exposure;
                EXPECT_TRUE(contains(crit.reason, c.reason)) << crit.reason;
                EXPECT_EQ(validity_text(crit), "Not assessed: " + crit.reason);
            }
        }
    }
    // One control replicate: no CV of the average growth rates.
    auto groups = definitive_groups();
    // Only the criterion that needs a spread between replicates is lost. One replicate still gives
    // a growth factor, exp(1.5 * 3) = about 90.
    groups[0].rates = {1.5};
    const AlgaeAnalysis a = analysed(record(), sheet_of(groups));
    const auto& cv = a.validity.criterion(CriterionId::AverageRateCv);
    EXPECT_EQ(cv.verdict, Verdict::NotAssessed);
    EXPECT_TRUE(contains(cv.reason, "at least 2 control replicates"));
    EXPECT_EQ(a.validity.criterion(CriterionId::GrowthFactor).verdict, Verdict::Passed);
}

TEST(AlgaeValidity, TheShownGrowthFactorDecides)
{
    // A factor of 15.96 is shown as 16.0 and passes; 15.94 is shown as 15.9.
    for (const auto& [factor, verdict] : {std::pair{15.96, Verdict::Passed}, std::pair{15.94, Verdict::Failed}}) {
        auto groups = definitive_groups();
        // Six equal rates of ln(factor) / 3 per day make the biomass grow by that factor over
        // three days; for 15.96 the rate is about 0.9234.
        groups[0].rates = std::vector<double>(6, std::log(factor) / 3);
        const AlgaeAnalysis a = analysed(record(), sheet_of(groups));
        const auto& c = a.validity.criterion(CriterionId::GrowthFactor);
        EXPECT_EQ(c.verdict, verdict) << factor;
        // The reported value stays unrounded, 15.96 and not 16.0, though the verdict goes by one
        // decimal. The tolerance leaves room for the sheet's biomass text, which has six decimals.
        EXPECT_NEAR(*c.value, factor, 1e-6);
    }
}

TEST(AlgaeData, ClearDataErrorsAreRefusedNeverComputed)
{
    struct Case {
        const char* what;
        std::function<void(Table&)> change;
        const char* message;
    };
    // set() takes row and column from 0, and the messages count rows from 1. Rows 0 to 5 are the
    // control and 6 to 8 dose 1; columns 2 to 5 are 0 to 72 hours. So set(7, 4, ...) hits the
    // second replicate of dose 1 at 48 hours, reported as row 8.
    const Case cases[] = {
        {"no control", [](Table& t) { for (std::size_t r = 0; r < 6; ++r) t.set(r, 0, Cell("0.1")); },
         "no control group"},
        {"zero biomass", [](Table& t) { t.set(7, 4, Cell("0")); }, "The biomass at 48 hours of row 8 (dose 1) is 0"},
        {"negative biomass", [](Table& t) { t.set(2, 5, Cell("-5")); }, "of row 3 (dose Control) is -5"},
        {"text biomass", [](Table& t) { t.set(9, 3, Cell("abc")); }, "is no number: 'abc'"},
        {"replicate twice", [](Table& t) { t.set(7, 1, Cell("1")); }, "holds the replicate number 1 twice"},
        {"numeric zero dose", [](Table& t) { t.set(6, 0, Cell("0.00")); }, "no positive concentration"},
        {"biomass without dose", [](Table& t) { t.set(8, 0, Cell("")); }, "row 9 has no dose label"},
        {"no 72-hour column", [](Table& t) { t.rename_column(5, "72h"); }, "no biomass column for 72 hours"},
    };
    for (const Case& c : cases) {
        Table t = sheet_of(definitive_groups());
        c.change(t);
        const std::string text = refusal(record(), t);
        EXPECT_TRUE(contains(text, "Data Error")) << c.what << ": " << text;
        EXPECT_TRUE(contains(text, c.message)) << c.what << ": " << text;
    }
    // A control that did not grow gives no inhibition at all.
    auto groups = definitive_groups();
    // With a rate of 0 the biomass stays at 10000, and inhibition would be a share of zero growth.
    groups[0].rates = std::vector<double>(6, 0.0);
    EXPECT_TRUE(contains(refusal(record(), sheet_of(groups)), "the control did not grow"));
}

TEST(AlgaeData, MissingFinalBiomassLeavesTheReplicateOutAndSaysSo)
{
    Table t = sheet_of(definitive_groups());
    t.set(7, 5, Cell(""));  // dose 1, replicate 2, 72 hours
    const AlgaeAnalysis a = analysed(record(), t);
    // An empty cell, unlike a 0, is no data error here: analysed() still gets a result, and dose 1
    // keeps two of its three replicates. Group 1 is dose 1 because the control comes first.
    EXPECT_EQ(a.growth_rate.groups[1].replicates.size(), 2u);
    ASSERT_FALSE(a.notes.empty());
    EXPECT_TRUE(contains(a.notes.back(), "Replicate 2 of dose 1 (row 8) was left out: it has no biomass at 72 hours."));
}

TEST(AlgaeControl, EveryControlLabelIsTheControlEverywhere)
{
    // The labels differ in wording and case, and "0" is a number that must still be taken as the
    // control, though a "0.00" beside a "Control" group is refused in the data tests.
    for (const char* label : {"Vehicle Control", "vehicle control", "Solvent Control", "Negative Control", "0"}) {
        const AlgaeAnalysis a = analysed(record(), sheet_of(definitive_groups(label)));
        EXPECT_TRUE(a.growth_rate.groups.front().control) << label;
        // The fits take the control as concentration 0.
        ASSERT_TRUE(a.ercx);
        EXPECT_EQ(a.ercx->rows.front().dose_numeric, 0.0) << label;
        EXPECT_EQ(a.ercx->rows.size(), 5u) << label;
        // QA/QC on the control growth rates.
        EXPECT_EQ(a.ercx->qa_qc.control_n, 6) << label;
        EXPECT_GT(*a.ercx->qa_qc.control_cv, 0.0) << label;
        // The tests compare every concentration with it.
        EXPECT_EQ(a.growth_tests.control_label, label);
        ASSERT_TRUE(a.growth_tests.omnibus);
        EXPECT_TRUE(a.growth_tests.omnibus->significant) << label;
        ASSERT_FALSE(a.growth_tests.comparison_test.empty()) << label;
        EXPECT_EQ(a.growth_tests.result_table.row_count(), 4u) << label;
        if (auto c = a.growth_tests.result_table.find_column("Control"))
            EXPECT_EQ(a.growth_tests.result_table.at(0, *c).display_text(), label);
        // Dose 1 averages 1.483 against 1.49 in the control, too close to differ; 3.2 averages
        // 1.197, the first clear drop. That puts the NOEC at 1 and the LOEC at 3.2.
        EXPECT_EQ(a.growth_tests.noec_loec->noec, "1") << label;
        EXPECT_EQ(a.growth_tests.noec_loec->loec, "3.2") << label;
    }
}

TEST(AlgaeControl, SeveralControlLabelsArePooledAndSaid)
{
    auto groups = definitive_groups();
    groups[0].rates = {1.50, 1.46, 1.53};
    // The same six control rates as in the fixture, split over two labels. The sheet then has six
    // labels, and pooling must bring them back to five groups with all six replicates in the
    // control.
    groups.insert(groups.begin() + 1, Group{"Solvent Control", {1.49, 1.44, 1.52}});
    const AlgaeAnalysis a = analysed(record(), sheet_of(groups));
    EXPECT_EQ(a.growth_rate.groups.size(), 5u);
    EXPECT_EQ(a.control.replicates.size(), 6u);
    bool said = false;
    for (const auto& n : a.notes)
        said = said || contains(n, "'Control', 'Solvent Control' were pooled into one control");
    EXPECT_TRUE(said);
}

TEST(AlgaeTestType, DoseGroupsAgainstTheTestType)
{
    struct Case {
        std::size_t groups;
        const char* type;
        std::optional<TestType> expected;
        std::vector<std::string> titles;
    };
    // The group count includes the control. A lone group gives only an error, while a count that
    // does not fit the type, or a blank type, gives two notices in this order and no type. Blanks
    // around the type name are ignored.
    const Case cases[] = {
        {1, "Definitive Test", std::nullopt, {"Error"}},
        {2, "Definitive Test", std::nullopt, {"Test Type Mismatch", "Analysis Halted"}},
        {3, "Limit Test", std::nullopt, {"Test Type Mismatch", "Analysis Halted"}},
        {5, "", std::nullopt, {"Test Type Mismatch", "Analysis Halted"}},
        {2, "Limit Test", TestType::Limit, {}},
        {6, " Definitive Test ", TestType::Definitive, {}},
    };
    for (const Case& c : cases) {
        const TestTypeCheck check = check_test_type(c.groups, c.type);
        EXPECT_EQ(check.type, c.expected) << c.groups << c.type;
        std::vector<std::string> titles;
        for (const auto& n : check.notices)
            titles.push_back(n.title);
        EXPECT_EQ(titles, c.titles) << c.groups << c.type;
    }
    EXPECT_EQ(check_test_type(3, "Limit Test").notices[0].text,
              "Detected 3 dose groups. Selected Test Type: 'Limit Test'.");
    // Pooled controls count as one group.
    std::vector<Group> limit = {{"Control", {1.5, 1.45, 1.52}}, {"Vehicle", {1.49, 1.47, 1.5}}, {"100", {1.2, 1.25, 1.22}}};
    // Three labels but two groups after pooling; counted apart they would be refused like the
    // third case above, and analysed() would throw.
    EXPECT_EQ(analysed(record("Limit Test"), sheet_of(limit)).test_type, TestType::Limit);
}

TEST(AlgaeTestType, LimitTestIsATwoGroupComparison)
{
    std::vector<Group> limit = {{"Control", {1.50, 1.46, 1.53, 1.49, 1.44, 1.52}}, {"100", {1.21, 1.18, 1.25, 1.2, 1.22, 1.19}}};
    const AlgaeAnalysis a = analysed(record("Limit Test"), sheet_of(limit));
    EXPECT_FALSE(a.ercx);
    for (const EndpointTests* t : {&a.growth_tests, &a.yield_tests}) {
        EXPECT_TRUE(t->choice.two_groups);
        EXPECT_FALSE(t->omnibus);
        EXPECT_FALSE(t->noec_loec);
        // Which of the two tests runs depends on the choice made from the data, so the expected
        // name follows that choice instead of being fixed.
        EXPECT_EQ(t->comparison_test, t->choice.parametric ? kStudentT : kMannWhitney);
        ASSERT_EQ(t->verdicts.size(), 1u);
        EXPECT_EQ(t->verdicts[0].outcome, ComparisonOutcome::Significant);
    }
}

TEST(AlgaeNoec, TheNoecLiesBelowTheLoecAndIsAConcentration)
{
    const std::vector<double> control = {1.50, 1.46, 1.53, 1.49};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<double>>> groups;
        std::string noec, loec;
        std::vector<std::string> hormesis;
    };
    // Against the control mean of 1.495, the first case has 1.005 at dose 1 and 1.4925 at dose 10:
    // the LOEC is 1, and "< 1" says that no tested concentration lies below it. In the second,
    // dose 1 is above the control at 1.9775, so it is listed as hormesis and the LOEC moves to 10,
    // where the mean is 0.605. In the third nothing differs, and the NOEC is the highest numeric
    // label.
    const Case cases[] = {
        // Significant at 1, not at 10: the NOEC is never above the LOEC.
        {"non-monotonic", {{"Control", control}, {"1", {1.01, 0.98, 1.03, 1.0}}, {"10", {1.49, 1.51, 1.47, 1.5}}},
         "< 1", "1", {}},
        // Stimulation at 1 is no adverse effect.
        {"hormesis", {{"Control", control}, {"1", {1.95, 1.98, 2.01, 1.97}}, {"3.2", {1.50, 1.47, 1.52, 1.48}},
                      {"10", {0.61, 0.58, 0.63, 0.6}}},
         "3.2", "10", {"1"}},
        // A label that is no number is never the NOEC.
        {"text label", {{"Control", control}, {"1", {1.49, 1.51, 1.47, 1.5}}, {"Reference", {1.48, 1.5, 1.49, 1.47}}},
         "1", "Not Observed", {}},
    };
    for (const Case& c : cases) {
        const EndpointTests t = run_endpoint_tests(metric_table(c.groups), false);
        ASSERT_TRUE(t.noec_loec) << c.what;
        EXPECT_EQ(t.noec_loec->noec, c.noec) << c.what << " (" << t.choice.test_name << ")";
        EXPECT_EQ(t.noec_loec->loec, c.loec) << c.what;
        EXPECT_EQ(t.hormesis_doses, c.hormesis) << c.what;
    }
}

TEST(AlgaeNoec, DecisionFlagsComeFromTheTestResults)
{
    // Untransformed values that pass: no transformation, parametric test.
    const EndpointTests pass = run_endpoint_tests(
        metric_table({{"Control", {1.50, 1.46, 1.53, 1.49}}, {"1", {1.2, 1.17, 1.23, 1.21}}, {"3.2", {0.8, 0.77, 0.83, 0.79}}}),
        false);
    EXPECT_FALSE(pass.flags.transformation_used);
    EXPECT_FALSE(pass.flags.transformed_passed);
    EXPECT_EQ(pass.flags.final_test, kDunnett);
    // One dose with a far larger spread fails Levene's test; whatever the
    // transformation gives, the flag equals the choice of transformed data.
    const EndpointTests spread = run_endpoint_tests(
        metric_table({{"Control", {1.50, 1.50, 1.51, 1.50, 1.49, 1.50}},
                      {"1", {1.1, 0.2, 1.9, 0.6, 1.6, 0.4}},
                      {"3.2", {0.80, 0.80, 0.81, 0.80, 0.79, 0.80}}}),
        false);
    EXPECT_FALSE(spread.raw.passed());
    EXPECT_TRUE(spread.choice.transformation_tried);
    EXPECT_EQ(spread.flags.transformation_used, spread.choice.transformation != "none");
    EXPECT_EQ(spread.flags.transformed_passed, spread.choice.use_transformed);
    // The raw values failed, so a parametric test is open only to accepted transformed data; the
    // two choices must agree.
    EXPECT_EQ(spread.choice.parametric, spread.choice.use_transformed);
}

TEST(AlgaeEffects, TooFewValuesGiveNoFitAndSayWhy)
{
    // One replicate per dose gives three values in three doses, too few to fit. Unlike in the
    // limit test, ercx is set, so that it can carry the reason.
    const std::vector<Group> g = {{"Control", {1.5}}, {"1", {1.2}}, {"10", {0.4}}};
    const AlgaeAnalysis a = analysed(record(), sheet_of(g));
    ASSERT_TRUE(a.ercx);
    EXPECT_FALSE(a.ercx->fitted);
    EXPECT_TRUE(contains(a.ercx->not_fitted_reason, "hold 3 values in 3 doses"));
}

TEST(AlgaeRecord, EntriesReportNameAndExposureCheck)
{
    AlgaeStudyRecord r = record();
    EXPECT_FALSE(check_record_entries(r));
    // A name of digits only is refused, while digits beside letters pass. The name is put right
    // again before test_type is cleared, so that the last check meets only the missing entry.
    r.analyst = "12345";
    EXPECT_EQ(check_record_entries(r)->title, "Input Data Error!");
    r.analyst = "Analyst 2";
    EXPECT_FALSE(check_record_entries(r));
    r.test_type.clear();
    EXPECT_EQ(check_record_entries(r)->title, "Missing Information");

    EXPECT_EQ(algae_report_file_name("ST/2024:01", "PDF"), "ST_2024_01_Algae_Report.pdf");
    EXPECT_EQ(algae_report_file_name("ST/2024:01", "Word"), "ST_2024_01_Algae_Report.docx");
    // Blanks and the text "ex) Test-1234" count as no study name; "Algae_Report" then stands in
    // before the usual "_Algae_Report" ending.
    EXPECT_EQ(algae_report_file_name("  ", "PDF"), "Algae_Report_Algae_Report.pdf");
    EXPECT_EQ(algae_report_file_name("ex) Test-1234", "PDF"), "Algae_Report_Algae_Report.pdf");

    const Table with96 = sheet_of(definitive_groups(), 4);
    const Table with72 = sheet_of(definitive_groups(), 3);
    // The two mismatches differ in weight: data running past the chosen exposure raises a
    // question, while data ending before it is refused.
    EXPECT_EQ(check_exposure_against_data(with96, "72 hours").question->title, "Time Mismatch");
    EXPECT_FALSE(check_exposure_against_data(with96, "96 hours").question);
    EXPECT_EQ(check_exposure_against_data(with72, "96 hours").refusal->text,
              "You selected '96 hours' but the data does not contain 96-hour measurements.");
    EXPECT_FALSE(check_exposure_against_data(with72, "72 hours").refusal);
}

TEST(AlgaeNoec, HomogeneityIsEstablishedOnlyByEqualVariances)
{
    EXPECT_FALSE(homogeneity_established(engine::HomogeneityResult{}));  // an empty table
    engine::HomogeneityResult r;
    for (const char* result : {"Insufficient Data (Need >= 2 groups)", "Error in Calculation", "Unequal Variances"}) {
        // Only the Result cell is filled and the typed outcome stays at its default, so none of
        // these texts may count as established.
        r.table = table::Table::from_rows({"Statistic", "P-value", "Result"}, {{Cell(""), Cell(""), Cell(result)}});
        EXPECT_FALSE(homogeneity_established(r)) << result;
    }
    r.table = table::Table::from_rows({"Statistic", "P-value", "Result"}, {{Cell("0.5"), Cell("0.6"), Cell("Equal Variances")}});
    // The engine's typed outcome decides; the printed text alone does not.
    EXPECT_FALSE(homogeneity_established(r));
    r.outcome = engine::AssumptionOutcome::Met;
    EXPECT_TRUE(homogeneity_established(r));
}

TEST(AlgaeNoec, TheEnginesTypedVerdictsDecideNotTheTextsItPrints)
{
    // An omnibus test that could not run: no verdict, with the reason.
    engine::OmnibusResult failed;
    failed.table = Table::from_rows({"F-statistic", "P-value", "Result"},
                                    {{Cell(), Cell(), Cell("Significant differences among doses")}});
    // The printed text claims significance while problem says the test did not run; a reader that
    // went by the cell would report a difference.
    failed.problem = engine::TestProblem::InsufficientData;
    const OmnibusOutcome o = read_omnibus(failed, kAnova);
    EXPECT_FALSE(o.computed);
    EXPECT_FALSE(o.significant);
    EXPECT_EQ(o.problem, engine::test_problem_text(engine::TestProblem::InsufficientData));
    EXPECT_EQ(o.statistic_name, "F-statistic");

    // Per dose: the verdict is the engine's, whatever the Result cell says;
    // the printed numbers are taken over as they stand.
    engine::ComparisonResult r;
    r.table = Table::from_rows({"Control", "Dose", "T-statistic", "P-value", "Adjusted P-value", "Result"},
                               {{Cell("Control"), Cell("1"), Cell(2.5), Cell(0.02), Cell(0.08), Cell("Significant difference from control")},
                                {Cell("Control"), Cell("3.2"), Cell(), Cell(), Cell(), Cell("No significant difference from control")}});
    // One typed row per table row, in the same order. The first contradicts its cell: the raw
    // P-value of 0.02 looks significant, but the typed verdict, with an adjusted 0.08, says it is
    // not.
    r.rows = {{table::Label("Control"), table::Label("1"), engine::Significance::NotSignificant, engine::TestProblem::None, 0.08},
              {table::Label("Control"), table::Label("3.2"), engine::Significance::NotComputed,
               engine::TestProblem::CalculationError, std::nullopt}};
    const auto c = read_comparisons(r);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].dose, "1");
    EXPECT_EQ(c[0].outcome, ComparisonOutcome::NotSignificant);
    EXPECT_EQ(c[0].statistic, 2.5);
    EXPECT_EQ(c[0].p_value, 0.02);
    EXPECT_EQ(c[0].adjusted_p, 0.08);
    // NotComputed must stay apart from NotSignificant, though the cell prints the latter, and it
    // has to come with a reason.
    EXPECT_EQ(c[1].outcome, ComparisonOutcome::NotComputed);
    EXPECT_FALSE(c[1].problem.empty());
}
