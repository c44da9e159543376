// The hypothesis computations: data checks and preparation, the assumption
// tests and the test choice, the quantal pairwise path and the NOEC/LOEC.
#include "comparison/hypothesis_computations.h"
#include "comparison/statistical_sections.h"

#include "tests/analysis_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace ostrivan::comparison;
using namespace ostrivan::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs the whole analysis on a table held in memory. The kind travels as its text, the form in
// which the request takes a data type, and the empty last member stands for the record table, so
// these tests depend on no study record.
HypothesisAnalysis analyse(const Table& t, HypothesisDataKind kind = HypothesisDataKind::Continuous,
                           const std::string& header = "Weight")
{
    return analyse_hypothesis({t, header, data_type_text(kind), std::nullopt});
}

// Turns a refusal into its message so that a test can compare text. An analysis that goes through
// gives "no error", which matches none of the expected messages; an exception of another type is
// not caught here and fails the test.
std::string error_of(const Table& t, HypothesisDataKind kind = HypothesisDataKind::Continuous)
{
    try {
        analyse(t, kind);
    } catch (const HypothesisDataError& e) {
        return e.what();
    }
    return "no error";
}

// Four doses of five replicates that pass both assumption tests.
Table clean_continuous(double top_shift = 0.0)
{
    // The row order matters to the tests that overwrite cells: rows 0 to 4 are the control, 5 to 9
    // dose 1, 10 to 14 dose 10 and 15 to 19 dose 100. The shift is added to each value of dose
    // 100, so it moves that mean (10.5 without a shift) and leaves the spread within the group as
    // it was.
    return continuous_table({{"Control", {10.2, 11.5, 9.8, 10.9, 10.4}},
                             {"1", {10.0, 11.9, 10.7, 11.2, 9.9}},
                             {"10", {10.6, 11.1, 9.7, 10.3, 11.4}},
                             {"100", {10.1 + top_shift, 11.0 + top_shift, 10.5 + top_shift, 9.6 + top_shift,
                                      11.3 + top_shift}}});
}

}  // namespace

// ---- data checks -------------------------------------------------------------------

TEST(HypothesisData, RefusesWhatCannotBeAnalysed)
{
    // One refused table with a part of the message it must give. The name is printed on failure,
    // since the loop runs the cases in a single test.
    struct Case {
        const char* name;
        Table table;
        HypothesisDataKind kind;
        const char* message_part;
    };
    // Each table breaks one rule and is otherwise usable, so the message shows which check refused
    // it. The first is built by hand because the table helpers always write a Dose column. The "
    // inf " case expects the label without its blanks, so labels are trimmed before they are
    // judged, and "10" and "10.0" are compared as numbers. In the last case Vehicle counts as a
    // control too, which leaves no treated dose.
    const Case cases[] = {
        {"no Dose column", Table::from_rows({Label("Group"), Label("Replicate No."), Label("Weight")}, {{Cell("a"), Cell(1), Cell(2.0)}}),
         HypothesisDataKind::Continuous, "Data must contain a 'Dose' column"},
        {"nan label", continuous_table({{"Control", {1, 2, 3}}, {"nan", {1, 2, 3}}}), HypothesisDataKind::Continuous,
         "the dose label \"nan\" is not a dose"},
        {"inf label", continuous_table({{"Control", {1, 2, 3}}, {" inf ", {1, 2, 3}}}), HypothesisDataKind::Continuous,
         "the dose label \"inf\" is not a dose"},
        {"empty label", continuous_table({{"Control", {1, 2, 3}}, {"  ", {1, 2, 3}}}), HypothesisDataKind::Continuous,
         "an empty dose label"},
        {"label with a unit", continuous_table({{"Control", {1, 2, 3}}, {"10 mg/L", {1, 2, 3}}}),
         HypothesisDataKind::Continuous, "'10 mg/L' is neither a control label nor a number"},
        {"zero that is no control", continuous_table({{"Control", {1, 2, 3}}, {"0.00", {1, 2, 3}}}),
         HypothesisDataKind::Continuous, "'0.00' is a dose of 0 or below"},
        {"one dose written twice", continuous_table({{"Control", {1, 2, 3}}, {"10", {1, 2, 3}}, {"10.0", {4, 5, 6}}}),
         HypothesisDataKind::Continuous, "'10' and '10.0' name the same dose"},
        {"no control", continuous_table({{"1", {1, 2, 3}}, {"10", {1, 2, 3}}}), HypothesisDataKind::Continuous,
         "Control group could not be identified"},
        {"affected above initial", quantal_totals({{"Control", 10, 0}, {"5", 10, 12}}), HypothesisDataKind::Quantal,
         "the affected count 12 ('Dead') exceeds the initial count 10"},
        {"count as text", quantal_table({{Cell("Control"), Cell(10), Cell(1)}, {Cell("5"), Cell("ten"), Cell(2)}}),
         HypothesisDataKind::Quantal, "the cell 'ten' of column 'No. Exposed' (row 2) is not a count"},
        {"no usable control", quantal_totals({{"Control", 0, 0}, {"5", 10, 2}}), HypothesisDataKind::Quantal,
         "The control (Control) has no usable replicate"},
        {"controls only", continuous_table({{"Control", {1, 2, 3}}, {"Vehicle", {1, 2, 3}}}),
         HypothesisDataKind::Continuous, "No treated dose has a value"},
    };
    // A part of the message is enough here, so wording around it may change without breaking the
    // test; a table that is accepted fails because "no error" holds none of the parts.
    for (const Case& c : cases) EXPECT_THAT(error_of(c.table, c.kind), HasSubstr(c.message_part)) << c.name;
}

TEST(HypothesisData, RepeatedDoseAndReplicateIsADataErrorNamingThePair)
{
    // Rows 0 to 2 are the control and rows 3 to 5 are dose 10. The message counts rows from 1, so
    // the pair at indices 4 and 5 is reported as rows 5 and 6.
    Table t = continuous_table({{"Control", {1, 2, 3}}, {"10", {4, 5, 6}}});
    t.set(5, 1, Cell(2));  // dose 10, replicate 3 becomes a second replicate 2
    // The one message of every statistical report (the common sections').
    EXPECT_EQ(error_of(t), "Data Error: a replicate appears more than once in a dose group:\n"
                           "- Dose '10', Replicate No. 2 (rows 5 and 6 of the analysis table)\n\n"
                           "Each replicate number may occur only once per dose group. Please correct the data sheet "
                           "and run the analysis again.");
    // Ties the analysis to the shared check: both must give the same text. The fallback "none"
    // differs from the "no error" of error_of, so the comparison cannot pass when neither of them
    // finds a repeat.
    EXPECT_EQ(error_of(t), repeated_replicates_error(t).value_or("none"));
    // Every repeated pair is named, 2.0 and 2 being one replicate number.
    Table q = quantal_totals({{"Control", 10, 1}, {"Control", 10, 1}, {"5", 10, 2}, {"5", 10, 3}});
    // The helper numbers replicates through the whole table, here 1 to 4, so a repeat within a
    // dose has to be written in by hand: Control gets 1 and 1, dose 5 gets 2 and 2.0.
    q.set(1, 1, Cell(1));
    q.set(3, 1, Cell(2.0));
    q.set(2, 1, Cell(2));
    EXPECT_THAT(error_of(q, HypothesisDataKind::Quantal),
                HasSubstr("- Dose 'Control', Replicate No. 1 (rows 1 and 2 of the analysis table)\n"
                          "- Dose '5', Replicate No. 2 (rows 3 and 4 of the analysis table)\n\n"));
    // Replicates 1 to 3 occur in both doses and that is no repeat: the dose and the number
    // together identify a replicate.
    EXPECT_FALSE(repeated_replicates_error(continuous_table({{"Control", {1, 2, 3}}, {"10", {4, 5, 6}}})));
    Table missing = continuous_table({{"Control", {1, 2, 3}}, {"10", {4, 5, 6}}});
    // Index 4 is the second value of dose 10, reported as row 5. A value whose replicate number is
    // missing is refused, because it could not be checked for a repeat.
    missing.set(4, 1, Cell());
    EXPECT_EQ(error_of(missing), "Dose 10: row 5 of the analysis table holds a value but no replicate number.");
}

TEST(HypothesisData, LabelsAreTrimmedAlikeInCheckAndRun)
{
    // If only the check trimmed labels, " 1 " would pass it and then form a dose of its own in the
    // run, leaving four values in dose 1 and an unbalanced design. Five values and a balanced
    // group show that both steps see the same label.
    Table t = clean_continuous();
    t.set(5, 0, Cell(" 1 "));  // one replicate of dose 1 written with blanks
    const HypothesisAnalysis a = analyse(t);
    EXPECT_THAT(a.data.doses, ElementsAre("Control", "1", "10", "100"));
    EXPECT_EQ(a.data.values[1].size(), 5u);
    EXPECT_TRUE(a.group->balanced);
}

TEST(HypothesisData, AValueThatIsNoNumberIsMissingWithANote)
{
    Table t = clean_continuous();
    // Index 7 is replicate 3 of dose 1, reported as row 8. The decimal comma is not read as 12.5;
    // the cell becomes missing and is named in a note. The "-" below is also missing but gets no
    // note, so two of five values drop out and one note remains.
    t.set(7, 2, Cell("12,5"));
    t.set(8, 2, Cell("-"));
    const HypothesisAnalysis a = analyse(t);
    EXPECT_EQ(a.data.values[1].size(), 3u);
    EXPECT_THAT(a.data.data_notes,
                ElementsAre("The value '12,5' of dose 1, replicate 3 (row 8) is not a number and is treated as missing."));
    EXPECT_TRUE(a.raw_data.has_missing);
}

TEST(HypothesisData, UnknownDataTypeIsRefused)
{
    // The short form is refused, as the full text "Quantal Data" is expected; an unknown type must
    // not fall back to a default and run the wrong tests.
    EXPECT_THROW(resolve_data_kind(std::string("Quantal"), std::nullopt), HypothesisDataError);
    // "nan", with or without blanks around it, is how an empty field can arrive as text. It counts
    // as no type given, and without a record the kind is then continuous.
    EXPECT_EQ(resolve_data_kind(std::string(" nan "), std::nullopt), HypothesisDataKind::Continuous);
    const Table record = Table::from_rows({Label("data_type")}, {{Cell("Quantal Data")}});
    // The record is asked when the call gives no type; the next line shows that a type given in
    // the call wins over the record's.
    EXPECT_EQ(resolve_data_kind(std::nullopt, record), HypothesisDataKind::Quantal);
    EXPECT_EQ(resolve_data_kind(std::string("Count Data"), record), HypothesisDataKind::Count);
}

// A missing or zero initial count is missing data: the row is left out of
// the counts, proportions and percentages with a note, never read as 0 of 0.
TEST(HypothesisData, MissingOrZeroInitialCountIsMissingData)
{
    // Replicates are numbered 1 to 7 through the table, so replicate and row number agree in the
    // notes below. Dose 5 keeps one usable row of three (4 of 10), and dose 20 keeps none.
    const Table t = quantal_table({{Cell("Control"), Cell(10), Cell(1)},
                                   {Cell("Control"), Cell(10), Cell(0)},
                                   {Cell("5"), Cell(0), Cell(0)},
                                   {Cell("5"), Cell(10), Cell(4)},
                                   {Cell("5"), Cell(), Cell(3)},
                                   {Cell("20"), Cell(0), Cell(0)},
                                   {Cell("40"), Cell(10), Cell(9)}});
    const HypothesisAnalysis a = analyse(t, HypothesisDataKind::Quantal, "Dead");
    // The lists below run parallel to the doses kept, so index 1 is dose 5 and index 2 is dose 40,
    // not dose 20. The 3 affected in the row without an initial count must not reach the total of
    // dose 5, which stays at 4.
    EXPECT_THAT(a.data.doses, ElementsAre("Control", "5", "40"));
    EXPECT_THAT(a.data.doses_left_out, ElementsAre("20"));
    EXPECT_THAT(a.data.initials, ElementsAre(20, 10, 10));
    EXPECT_THAT(a.data.affecteds, ElementsAre(1, 4, 9));
    EXPECT_THAT(a.data.values[1], ElementsAre(0.4));
    // Exclusions follow the table's row order: row 3 with a zero, row 5 with a missing count, row
    // 6 with a zero again.
    ASSERT_EQ(a.data.excluded_replicates.size(), 3u);
    EXPECT_EQ(a.data.excluded_replicates[0].reason, ExclusionReason::InitialZero);
    EXPECT_EQ(a.data.excluded_replicates[1].reason, ExclusionReason::InitialMissing);
    EXPECT_THAT(a.data.data_notes,
                ElementsAre("Replicate 3 of dose 5 (row 3) is left out: its initial count ('No. Exposed') is 0, so no "
                            "organism was exposed and its response is missing data.",
                            "Replicate 5 of dose 5 (row 5) is left out: its initial count ('No. Exposed') is missing.",
                            "Replicate 6 of dose 20 (row 6) is left out: its initial count ('No. Exposed') is 0, so "
                            "no organism was exposed and its response is missing data.",
                            "Dose 20 is left out of the analysis: it has no usable replicate (both counts, an initial "
                            "count above 0)."));
    // The raw data show the rows left out without a proportion.
    EXPECT_TRUE(a.raw_data.has_missing);
    // Index 2 is the first row with 0 of 0. Its proportion has to be missing, since a 0 would read
    // as a replicate in which no organism was affected.
    EXPECT_TRUE(a.raw_data.table.at(2, "Proportion").is_missing());
    // Descriptive statistics: one replicate percentage for dose 5 (40 %).
    EXPECT_DOUBLE_EQ(a.descriptive.at(1, "Mean (%)").as_real(), 40.0);
    // Only the doses with data are tested and take part in the NOEC.
    ASSERT_EQ(a.pairwise->doses.size(), 2u);
    // The pairwise list holds treated doses without the control, so its second entry is 40. The
    // NOEC values below count three groups because the control is among them.
    EXPECT_EQ(a.pairwise->doses[1].dose, "40");
    EXPECT_EQ(a.noec.values.size(), 3u);
}

// ---- group-test path ----------------------------------------------------------------

TEST(HypothesisGroupTests, CleanDataTakeDunnettAndNameItInTheStudyBlock)
{
    // Both assumptions hold for the values as entered and the groups are of equal size, so no
    // transformation is tried and the parametric test for balanced groups is chosen. The method
    // appears in the analysis, the study block and the flow, and the three must agree.
    const HypothesisAnalysis a = analyse(clean_continuous());
    const GroupTestAnalysis& g = *a.group;
    EXPECT_TRUE(g.raw_passed());
    EXPECT_FALSE(g.transformation.has_value());
    EXPECT_EQ(g.test, GroupTest::Dunnett);
    EXPECT_EQ(a.analysis_method, "Dunnett's Multiple Comparison Test");
    EXPECT_EQ(a.study_block.method, "Dunnett's Multiple Comparison Test for Weight");
    EXPECT_EQ(g.omnibus.name, "One-Way ANOVA");
    EXPECT_EQ(g.omnibus.verdict, Verdict::NotSignificant);
    EXPECT_FALSE(g.show_interpretation_note());
    EXPECT_EQ(g.flow.final_test, "Dunnett's Multiple Comparison Test");
    EXPECT_EQ(g.normality.decision_text,
              "P>0.05 indicates Normal Distribution.\nFinal decision: The Weight data follows a normal distribution.");
    // With no significant dose the highest one tested is the NOEC, and there is no dose to name as
    // LOEC.
    EXPECT_EQ(a.noec.result.noec, "100");
    EXPECT_EQ(a.noec.result.loec, "Not Observed");
    EXPECT_EQ(a.noec.analysis_type, "adverse effect (count)");
}

TEST(HypothesisGroupTests, AShiftedTopDoseIsTheLoec)
{
    // The shift takes the mean of dose 100 from 10.5 to 7.5 against 10.56 in the control. The
    // spread does not change, so the choice of Dunnett's test stays the same and only the verdict
    // on the top dose differs.
    const HypothesisAnalysis a = analyse(clean_continuous(-3.0));
    EXPECT_EQ(a.group->test, GroupTest::Dunnett);
    EXPECT_EQ(a.group->post_hoc.doses.back().verdict, Verdict::Significant);
    EXPECT_EQ(a.group->post_hoc.doses.back().direction, EffectDirection::Decrease);
    EXPECT_EQ(a.noec.result.noec, "10");
    EXPECT_EQ(a.noec.result.loec, "100");
}

// A group whose normality test could not run does not count as normal: the
// choice goes on as if the assumption were not met, and the result says why.
TEST(HypothesisGroupTests, AnAssumptionTestThatCouldNotRunIsNotMet)
{
    // The two ways in which a normality test has nothing to work on: too few values, or values
    // without any spread.
    struct Case {
        const char* name;
        std::vector<double> dose_values;
        const char* reason;
    };
    const Case cases[] = {
        {"two values", {10.4, 11.0}, "not tested for dose 10: not enough valid values (N<3)"},
        {"identical values", {10.5, 10.5, 10.5, 10.5, 10.5}, "not tested for dose 10: all values are identical"},
    };
    for (const Case& c : cases) {
        const HypothesisAnalysis a = analyse(continuous_table({{"Control", {10.2, 11.5, 9.8, 10.9, 10.4}},
                                                               {"1", {10.0, 11.9, 10.7, 11.2, 9.9}},
                                                               {"10", c.dose_values}}));
        const GroupTestAnalysis& g = *a.group;
        // "Not tested" is kept apart from a failed test so that the report can give the reason,
        // but the flow treats both as not passed.
        EXPECT_EQ(g.normality.outcome, AssumptionOutcome::NotTested) << c.name;
        EXPECT_FALSE(g.flow.normality_pass) << c.name;
        EXPECT_EQ(g.normality.reason, c.reason) << c.name;
        EXPECT_THAT(g.normality.decision_text, HasSubstr("could not be verified")) << c.name;
        EXPECT_THAT(g.assumption_notes.front(), HasSubstr("normality could not be tested")) << c.name;
        // Since normality is not established, the run goes on to try a transformation, just as it
        // would after a failed test.
        EXPECT_TRUE(g.transformation.has_value()) << c.name;
        EXPECT_TRUE(g.flow.transformation_used) << c.name;
    }
}

// A test without degrees of freedom gives no verdict for any dose, and
// says why; such a dose is never counted as "no difference".
TEST(HypothesisGroupTests, ATestThatCannotRunGivesNoVerdict)
{
    // Three values in three groups leave 3 - 3 = 0 degrees of freedom within groups, so there is
    // no error variance to test against.
    const GroupTestRun run =
        run_group_test(GroupTest::Dunnett, {{Label("Control"), {1.0}}, {Label("1"), {2.0}}, {Label("2"), {3.0}}});
    EXPECT_EQ(run.omnibus.verdict, Verdict::NotComputed);
    EXPECT_FALSE(run.omnibus.reason.empty());
    // Both treated doses stay in the list, each with its own reason; dropping them would hide that
    // they were not judged.
    ASSERT_EQ(run.post_hoc.doses.size(), 2u);
    for (const auto& v : run.post_hoc.doses) {
        EXPECT_EQ(v.verdict, Verdict::NotComputed) << v.dose;
        EXPECT_FALSE(v.reason.empty()) << v.dose;
    }
    // The missing verdicts have to survive the NOEC step. If they were read as "not significant",
    // dose 2 would come out as the NOEC although nothing was tested.
    const auto determined = ostrivan::engine::determine_noec_loec(run.post_hoc.result, {{Label("Control"), {1.0}},
                                                                                       {Label("1"), {2.0}},
                                                                                       {Label("2"), {3.0}}},
                                                                  "adverse effect (count)");
    EXPECT_EQ(ostrivan::engine::decide_noec_loec(determined).noec, "The NOEC cannot be calculated.");
}

// The direction of a significant dose is that of the means the report
// prints (the values as entered), not of the transformed values tested:
// the mean of transformed values can lie on the other side of the control.
TEST(HypothesisGroupTests, DirectionFollowsTheMeansAsEntered)
{
    // Tested (transformed) values: the dose lies clearly below the control.
    const ostrivan::engine::NumericDataGroup tested = {{Label("Control"), {2.40, 2.45, 2.50, 2.42, 2.47}},
                                                       {Label("5"), {2.00, 2.05, 2.10, 2.02, 2.07}}};
    // As entered, one very high replicate puts the dose mean above the control's.
    const ostrivan::engine::NumericDataGroup entered = {{Label("Control"), {10.0, 10.6, 11.2, 10.2, 10.8}},
                                                        {Label("5"), {6.4, 6.8, 7.2, 6.5, 40.0}}};
    // The tested means are 2.448 for the control and 2.048 for the dose, a decrease. As entered
    // they are 10.56 and 13.38, an increase, because the single 40.0 pulls the dose mean up. Both
    // parametric post-hoc tests have to follow the entered means.
    for (GroupTest test : {GroupTest::Dunnett, GroupTest::BonferroniT}) {
        const GroupTestRun as_tested = run_group_test(test, tested);
        // The optional third argument supplies the entered values for the direction alone. The
        // P-value still comes from the tested values, so it has to be identical in both runs.
        const GroupTestRun run = run_group_test(test, tested, &entered);
        ASSERT_EQ(run.post_hoc.doses.size(), 1u);
        EXPECT_EQ(run.post_hoc.doses[0].verdict, Verdict::Significant);
        EXPECT_EQ(as_tested.post_hoc.doses[0].direction, EffectDirection::Decrease);
        EXPECT_EQ(run.post_hoc.doses[0].direction, EffectDirection::Increase);
        EXPECT_EQ(run.post_hoc.doses[0].p_value, as_tested.post_hoc.doses[0].p_value);
    }
}

TEST(HypothesisGroupTests, TransformedTestIsNamedWithItsTransformation)
{
    // Log-normal groups whose spread grows with the mean.
    const HypothesisAnalysis a = analyse(continuous_table({{"Control", {1.0, 1.2, 0.9, 1.1, 5.0}},
                                                           {"1", {2.0, 2.5, 1.8, 2.2, 10.0}},
                                                           {"10", {4.0, 5.0, 3.6, 4.4, 20.0}},
                                                           {"100", {8.0, 10.0, 7.2, 8.8, 40.0}}}));
    const GroupTestAnalysis& g = *a.group;
    EXPECT_FALSE(g.raw_passed());
    ASSERT_TRUE(g.transformation.has_value());
    // Transformed values are used only if they pass the assumption tests themselves. The test does
    // not fix which way that goes; it checks that the rest of the result fits the decision in
    // either case.
    EXPECT_EQ(g.use_transformed, g.transformation->passed());
    if (g.use_transformed) {
        EXPECT_EQ(a.analysis_method,
                  std::string(group_test_name(g.test)) + " (via " + g.transformation->title + " Transformation)");
        EXPECT_TRUE(is_parametric(g.test));
        // The tested values are the transformed ones.
        EXPECT_NE(g.grouped.front().second.front(), 1.0);
    } else {
        // When the transformation does not help, a non-parametric test is taken and its name
        // stands without a transformation, since none was applied to the tested values.
        EXPECT_FALSE(is_parametric(g.test));
        EXPECT_EQ(a.analysis_method, group_test_name(g.test));
    }
    // The flow names the transformation that was tried, whether or not its values were used.
    EXPECT_EQ(g.flow.transformation_method, g.transformation->method);
}

TEST(HypothesisGroupTests, UnequalReplicatesTakeTheUnbalancedTests)
{
    Table t = clean_continuous();
    // Index 6 is replicate 2 of dose 1, which leaves that dose with 4 values against 5 in the
    // others. Balance is judged on the values present, not on the rows of the table.
    t.set(6, 2, Cell());  // one missing value in dose 1
    const HypothesisAnalysis a = analyse(t);
    EXPECT_FALSE(a.group->balanced);
    EXPECT_EQ(a.group->test, GroupTest::BonferroniT);
}

TEST(HypothesisGroupTests, ControlGroupsArePooledWithANote)
{
    const HypothesisAnalysis a = analyse(continuous_table({{"Control", {10.2, 11.5, 9.8}},
                                                           {"Vehicle", {10.9, 10.4, 10.0}},
                                                           {"1", {11.9, 10.7, 11.2}},
                                                           {"10", {9.9, 10.6, 11.1}}}));
    // Two controls and two doses become three groups. The pool takes the name of the first control
    // and has 3 + 3 = 6 values.
    ASSERT_EQ(a.group->grouped.size(), 3u);
    EXPECT_EQ(a.group->grouped[0].first.text(), "Control");
    EXPECT_EQ(a.group->grouped[0].second.size(), 6u);
    EXPECT_THAT(a.data.data_notes, ElementsAre("The control groups Control, Vehicle were pooled as one control "
                                               "(Control) for the tests."));
    // The raw data and the descriptive statistics keep both control groups.
    EXPECT_EQ(a.descriptive.row_count(), 4u);
    // Each group was entered with three replicates, but after pooling it is 6 against 3, so
    // balance must be judged on the pooled groups.
    EXPECT_FALSE(a.group->balanced);
}

TEST(HypothesisGroupTests, ADoseWithoutValuesIsLeftOutWithANote)
{
    Table t = clean_continuous();
    // These five rows hold the whole of dose 10. The dose as a whole gets one note, and the single
    // "-" cells get none.
    for (std::size_t r = 10; r < 15; ++r) t.set(r, 2, Cell("-"));  // dose 10 unmeasured
    const HypothesisAnalysis a = analyse(t);
    EXPECT_THAT(a.data.doses_left_out, ElementsAre("10"));
    EXPECT_THAT(a.data.data_notes, ElementsAre("Dose 10 is left out of the analysis: it has no value in 'Weight'."));
    // Doses 1 and 100 remain. The gap between them does not block the result: neither is
    // significant, so the NOEC is the highest dose with data.
    EXPECT_EQ(a.group->post_hoc.doses.size(), 2u);
    EXPECT_EQ(a.noec.result.noec, "100");
}

// ---- quantal pairwise path ------------------------------------------------------------

TEST(HypothesisQuantal, EachDoseTakesItsOwnTestAndTheStudyBlockNamesThemAll)
{
    // The test is chosen for each dose from its own table with the control. For dose 2.5, 10 of 60
    // are affected, so 20 x 10 / 60 = 3.3 are expected in the dose, and Fisher's test is taken.
    // For dose 5, 32 of 80 give an expected 16, and the chi-square test is taken.
    const HypothesisAnalysis a = analyse(quantal_totals({{"Control", 40, 2}, {"2.5", 20, 8}, {"5", 40, 30}}),
                                         HypothesisDataKind::Quantal, "Dead");
    const PairwiseAnalysis& p = *a.pairwise;
    EXPECT_EQ(p.doses[0].test, ostrivan::engine::FrequencyTest::FisherExact);
    EXPECT_EQ(p.doses[1].test, ostrivan::engine::FrequencyTest::ChiSquare);
    // The joined name does not follow dose order: dose 2.5 comes first and took Fisher's test, yet
    // the chi-square test is named first.
    EXPECT_EQ(a.analysis_method, "Chi-square Test / Fisher's Exact Test");
    EXPECT_EQ(a.study_block.method, "Chi-square Test / Fisher's Exact Test for Dead");
    // Row 0 is the control and row 1 the dose, so the cells checked are the 2 affected controls
    // and the 40 - 30 = 10 unaffected at dose 5.
    const auto cells = contingency_cells(p, p.doses[1], ReportForm::Word);
    EXPECT_EQ(cells.column_label(0).text(), "index");
    EXPECT_EQ(cells.at(0, "Affected").as_integer(), 2);
    EXPECT_EQ(cells.at(1, "Unaffected").as_integer(), 10);
    // The two report forms word the same result differently, down to the punctuation of the note.
    // Both texts are pinned, so a change to one form must not be carried over to the other.
    const PairwiseLines pdf = pairwise_lines(a.data, p.doses[1], ReportForm::Pdf);
    const PairwiseLines word = pairwise_lines(a.data, p.doses[1], ReportForm::Word);
    EXPECT_EQ(pdf.note, "Note: 'Affected' corresponds to the count of 'Dead'; 'Unaffected' is calculated as ('No. "
                        "Exposed' - 'Dead').");
    EXPECT_EQ(word.note, "Note: 'Affected' corresponds to the count of 'Dead','Unaffected' is calculated as ('No. "
                         "Exposed' - 'Dead').");
    EXPECT_EQ(pdf.p_value,
              "Two-sided P-value: < 0.0001 (The result is considered Statistically Significant at alpha=0.05).");
    EXPECT_EQ(word.p_value, "Two-sided P-value: < 0.0001 (Result is Statistically Significant at alpha=0.05).");
    EXPECT_EQ(pairwise_summary(p)[1].p_value, "< 0.0001");
    EXPECT_EQ(pairwise_summary(p)[1].result, "Significant difference from Control");
}

TEST(HypothesisQuantal, ConclusionStatesTheDirectionOfEachDifference)
{
    // Against 10 of 20 in the control, dose 1 (0 of 20) is a decrease, dose 10 (11 of 20) no
    // difference and dose 100 (20 of 20) an increase. The sentence gives increases first, whatever
    // the order of the doses.
    const HypothesisAnalysis a = analyse(quantal_totals({{"Control", 20, 10}, {"1", 20, 0}, {"10", 20, 11}, {"100", 20, 20}}),
                                         HypothesisDataKind::Quantal, "Dead");
    EXPECT_EQ(pairwise_conclusion(*a.pairwise, "Dead"),
              "Significant increase in 'Dead' incidence observed in: 100 (p < 0.05). Significant decrease in 'Dead' "
              "incidence observed in: 1 (p < 0.05).");
    const HypothesisAnalysis none =
        analyse(quantal_totals({{"Control", 20, 2}, {"1", 20, 3}}), HypothesisDataKind::Quantal, "Dead");
    EXPECT_EQ(pairwise_conclusion(*none.pairwise, "Dead"), "No significant increase or decrease in 'Dead' incidence was observed.");
}

// The per-dose tests are not adjusted for the number of doses: a dose's
// P-value is that of its own table, whatever the other doses.
TEST(HypothesisQuantal, PerDoseTestsAreUnadjusted)
{
    // The same 7 of 20 at dose 10 is tested once alone and once beside two more doses. Multiplying
    // by three doses would turn 0.0436 into 0.131 and lose the significance, so an adjustment
    // slipping in would change the verdict as well as the number.
    const HypothesisAnalysis one =
        analyse(quantal_totals({{"Control", 20, 1}, {"10", 20, 7}}), HypothesisDataKind::Quantal, "Dead");
    const HypothesisAnalysis three = analyse(
        quantal_totals({{"Control", 20, 1}, {"10", 20, 7}, {"20", 20, 8}, {"40", 20, 9}}), HypothesisDataKind::Quantal,
        "Dead");
    // scipy.stats.fisher_exact([[1, 19], [7, 13]]): P 0.04359604359604359
    EXPECT_NEAR(one.pairwise->doses[0].p_value, 0.04359604359604359, 1e-12);
    EXPECT_DOUBLE_EQ(three.pairwise->doses[0].p_value, one.pairwise->doses[0].p_value);
    EXPECT_EQ(three.pairwise->unadjusted_note,
              "Each dose was compared with the control in its own two-sided test at alpha = 0.05, without adjustment "
              "for multiple comparisons.");
}

// Quantal NOEC and LOEC take the rule of count and continuous data: the LOEC
// is the lowest significant dose and the NOEC the highest non-significant
// dose below it; a non-significant dose above a significant one leaves both
// not calculable, with the monotonicity warning.
TEST(HypothesisQuantal, NoecAndLoecFollowTheContinuousRule)
{
    // Doses are given as label, initial count and affected count, with the control first;
    // "violated" is the expected monotonicity flag.
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, int, int>> doses;
        const char* noec;
        const char* loec;
        bool violated;
    };
    // In the second case dose 10 is significant (15 of 20) and dose 20 is not (1 of 20), so no
    // dose separates effect from no effect and both results are withheld. In the third the lowest
    // dose is already significant, so the NOEC can only be stated as below it, "< 1".
    const Case cases[] = {
        {"top dose only", {{"Control", 20, 0}, {"10", 20, 1}, {"20", 20, 2}, {"40", 20, 15}}, "20", "40", false},
        {"non-significant above significant", {{"Control", 20, 0}, {"10", 20, 15}, {"20", 20, 1}, {"40", 20, 15}},
         "The NOEC cannot be calculated.", "The LOEC cannot be calculated.", true},
        {"every dose", {{"Control", 20, 0}, {"1", 20, 15}, {"3", 20, 16}, {"10", 20, 20}}, "< 1", "1", false},
        {"none", {{"Control", 20, 0}, {"1", 20, 1}, {"3", 20, 0}}, "3", "Not Observed", false},
    };
    for (const Case& c : cases) {
        const HypothesisAnalysis a = analyse(quantal_totals(c.doses), HypothesisDataKind::Quantal, "Dead");
        EXPECT_EQ(a.noec.result.noec, c.noec) << c.name;
        EXPECT_EQ(a.noec.result.loec, c.loec) << c.name;
        EXPECT_EQ(a.noec.determined.monotonicity_violated, c.violated) << c.name;
    }
}

TEST(HypothesisQuantal, PooledControlsAndFigureData)
{
    // The controls are pooled for the test, 10 + 10 exposed and 1 + 0 affected, and so a single
    // comparison is left for dose 5.
    const HypothesisAnalysis a = analyse(
        quantal_totals({{"Control", 10, 1}, {"Vehicle", 10, 0}, {"5", 10, 6}}), HypothesisDataKind::Quantal, "Dead");
    EXPECT_EQ(a.pairwise->control_initial, 20.0);
    EXPECT_EQ(a.pairwise->control_affected, 1.0);
    EXPECT_EQ(a.pairwise->doses.size(), 1u);
    EXPECT_EQ(a.figure.value_column, "Proportion");
    EXPECT_EQ(a.figure.y_label, "Dead (%)");
    // The figure keeps both control groups, which puts dose 5 at row 2. Its column is called
    // Proportion but holds percentages: 6 of 10 is 60.0 here, not 0.6.
    EXPECT_DOUBLE_EQ(a.figure.data.at(2, "Proportion").as_real(), 60.0);
}

TEST(HypothesisStudyBlock, FieldsFromTheRecord)
{
    const Table record = Table::from_rows(
        {Label("study"), Label("material"), Label("conc"), Label("species"), Label("exposure"), Label("sex"),
         Label("media"), Label("test_title")},
        {{Cell("S-1"), Cell("Copper"), Cell(""), Cell("Not Applicable"), Cell(""), Cell("Male"), Cell("'Direct input'"),
          Cell("Chronic")}});
    // The call gives no data type and the record has no data_type column, so the values are
    // analysed as continuous, which is why Dunnett's test appears in the method line.
    const HypothesisAnalysis a = analyse_hypothesis({clean_continuous(), "Weight", std::nullopt, record});
    EXPECT_EQ(a.study_block.title, "Chronic Test");
    // A sex other than "Not Applicable" is worth checking here because it is added to the method
    // line, not shown as a field of its own in that text.
    EXPECT_EQ(a.study_block.method, "Dunnett's Multiple Comparison Test for Weight (Sex: Male)");
    EXPECT_EQ(a.study_block.rows.at(0).second.value, "Copper");
    EXPECT_EQ(a.study_block.rows.at(1).first.label, "Test Species:");
    // "Not Applicable" is printed as entered for the species, and an empty field stays empty
    // instead of taking a placeholder.
    EXPECT_EQ(a.study_block.rows.at(1).first.value, "Not Applicable");
    EXPECT_EQ(a.study_block.rows.at(1).second.value, "");
    EXPECT_EQ(a.units.tables, "N/A");
    EXPECT_EQ(a.units.noec, "-");
    EXPECT_EQ(a.units.graph, "");
}
