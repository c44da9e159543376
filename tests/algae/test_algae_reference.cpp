// The 72-hour reference data set (data/algae_reference_72h.csv, constructed:
// no published raw OECD 201 data set was reachable here) through the whole
// algae analysis. Expected values come from algae_oracle.py (numpy/scipy
// 1.10.1 on the same file): growth rates, yields and inhibitions by their
// formulas, the control criteria, the seven model fits with ErCx/EyCx read
// where the best model's inhibition equals x %, Shapiro-Wilk, Levene
// (median), one-way ANOVA and Student's t-tests with Bonferroni adjustment.
#include "algae/algae_analysis.h"

#include "platform/csv/csv.h"

#include <gtest/gtest.h>

using namespace ostrivan;
using namespace ostrivan::algae;

namespace {

// The species and test type steer the analysis: this species has the 7 % limit checked below, and
// "Definitive Test" leads to the dose-response fits and NOEC/LOEC.
AlgaeStudyRecord definitive_record()
{
    AlgaeStudyRecord r;
    r.study = "ALG-201";
    r.material = "Substance X";
    r.guideline = "OECD 201";
    r.conc = "mg/L";
    r.species = "Pseudokirchneriella subcapitata";
    r.exposure = "72 hours";
    r.media = "OECD medium";
    r.analyst = "A. Analyst";
    r.test_type = "Definitive Test";
    return r;
}

table::Table reference_sheet()
{
    return csv::read_file(std::string(ALGAE_TEST_DATA) + "/algae_reference_72h.csv");
}

// Matches the dose label exactly, so "1" does not find "10". A missing label throws, which gtest
// reports as a failure; the returned reference is valid as long as the table lives.
const MetricGroup& group(const MetricTable& t, const std::string& dose)
{
    for (const auto& g : t.groups)
        if (g.dose == dose)
            return g;
    throw std::out_of_range(dose);
}

// Dereferences the optional estimates, so callers must first check that they exist.
const engine::EndpointEstimate& level(const EffectConcentrations& e, int lvl)
{
    for (const auto& x : *e.estimates)
        if (x.level == lvl)
            return x;
    throw std::out_of_range("level");
}

// The analysis runs once for the suite and the tests share the result. They must treat it as
// read-only, or they would depend on their order.
struct Reference : testing::Test {
    static void SetUpTestSuite()
    {
        AlgaeAnalysisOutcome o = analyse_algae(definitive_record(), reference_sheet(), 200);
        // On failure the first notice, if there is one, tells why no analysis came back.
        ASSERT_TRUE(o.analysis) << (o.notices.empty() ? "" : o.notices[0].text);
        // Moved out of the local outcome to outlive this function; TearDownTestSuite frees it.
        analysis = new AlgaeAnalysis(std::move(*o.analysis));
    }
    static void TearDownTestSuite() { delete analysis; }
    static AlgaeAnalysis* analysis;
};
AlgaeAnalysis* Reference::analysis = nullptr;

}  // namespace

TEST_F(Reference, GrowthRatesYieldsAndInhibition)
{
    const AlgaeAnalysis& a = *analysis;
    EXPECT_EQ(a.test_type, TestType::Definitive);
    EXPECT_EQ(a.data.test_days, 3);
    ASSERT_EQ(a.growth_rate.groups.size(), 6u);
    EXPECT_NEAR(a.growth_rate.control_mean, 1.4674666269, 1e-9);
    // Mean control biomass at 72 hours less the start: 821381 - 10000 = 811381. The mean rate
    // above averages the replicates' own rates; ln(82.1381) / 3 from the mean biomass would give
    // about 1.4695 instead of 1.4675.
    EXPECT_NEAR(a.yield.control_mean, 811381.0, 1e-6);
    struct Row {
        const char* dose;
        // Inhibition is the shortfall from the control mean in percent. At 3.2 the rate gives
        // (1.46747 - 1.02874) / 1.46747 = 29.9 %. At 0.32 the cultures outgrew the control, so the
        // value is negative and must not be clipped to zero.
        double rate, rate_sd, rate_inh, yield, yield_inh;
    };
    // algae_oracle.py
    const Row rows[] = {
        {"Control", 1.4674666269, 0.0395873503, 0.0, 811381.0, 0.0},
        {"0.32", 1.4773415048, 0.0401405623, -0.67292010, 835128.3333, -2.92677957},
        {"1", 1.3666182764, 0.0337645596, 6.87227557, 595353.6667, 26.62464777},
        {"3.2", 1.0287428982, 0.0169123480, 29.89667504, 209131.6667, 74.22522013},
        {"10", 0.5557268436, 0.0049384286, 62.13018863, 42976.0, 94.70335145},
        {"32", 0.1029450436, 0.0038981221, 92.98484601, 3619.0, 99.55397033},
    };
    for (const Row& r : rows) {
        const MetricGroup& g = group(a.growth_rate, r.dose);
        EXPECT_NEAR(g.mean, r.rate, 1e-9) << r.dose;
        EXPECT_NEAR(*g.sd, r.rate_sd, 1e-9) << r.dose;
        EXPECT_NEAR(g.mean_inhibition, r.rate_inh, 1e-7) << r.dose;
        const MetricGroup& y = group(a.yield, r.dose);
        // Yields are in cells/mL and run to hundreds of thousands, hence a wider absolute
        // tolerance than for the rates.
        EXPECT_NEAR(y.mean, r.yield, 1e-3) << r.dose;
        EXPECT_NEAR(y.mean_inhibition, r.yield_inh, 1e-7) << r.dose;
    }
    // Control replicates show no inhibition; the others their own.
    for (const auto& rep : group(a.growth_rate, "Control").replicates)
        EXPECT_EQ(rep.inhibition, 0.0);
}

TEST_F(Reference, ControlCulturesPassEveryValidityCriterion)
{
    const AlgaeAnalysis& a = *analysis;
    EXPECT_EQ(a.control.period_name, "0-3 day");
    EXPECT_EQ(a.control.section_names, (std::vector<std::string>{"0-1 day", "1-2 day", "2-3 day"}));
    ASSERT_EQ(a.control.replicates.size(), 6u);
    // The factor is final over initial biomass: 821381 / 10000 = 82.1381.
    EXPECT_NEAR(*a.control.mean_factor, 82.1381, 1e-6);
    // This CV is taken over the daily rates within one replicate, and the next line averages it
    // over the six. The average-rate CV instead compares whole-period rates between replicates:
    // 0.0395874 / 1.4674666 = 2.698 %.
    EXPECT_NEAR(*a.control.replicates[0].section_cv, 3.57744195, 1e-6);
    EXPECT_NEAR(*a.control.mean_section_cv, 5.16656864, 1e-6);
    EXPECT_NEAR(*a.control.average_rate.cv, 2.69766614, 1e-6);

    // Outside the standard test the criteria are not assessed, so the verdicts below would mean
    // nothing.
    ASSERT_TRUE(a.validity.standard_test);
    const auto& f = a.validity.criterion(CriterionId::GrowthFactor);
    EXPECT_EQ(f.verdict, Verdict::Passed);
    // The shown value is already rounded, 82.1381 to 82.1, so that the sentence and the stored
    // number agree.
    EXPECT_DOUBLE_EQ(*f.shown_value, 82.1);
    EXPECT_EQ(validity_text(f),
              "Validity Check: The biomass in control cultures increased by a factor of 82.1. This exceeds the OECD "
              "201 validity criterion (factor >= 16), indicating that the test conditions allowed for sufficient "
              "unrestricted exponential growth.");
    EXPECT_EQ(a.validity.criterion(CriterionId::SectionRateCv).verdict, Verdict::Passed);
    const auto& cv = a.validity.criterion(CriterionId::AverageRateCv);
    EXPECT_EQ(cv.verdict, Verdict::Passed);
    // The limit depends on the species, which is why the sentence names it.
    EXPECT_EQ(cv.limit, 7);
    EXPECT_EQ(validity_text(cv),
              "Validity Check: The coefficient of variation (CV) for average specific growth rates in control "
              "replicates was 2.70%. This meets the OECD 201 criterion (<= 7% for Pseudokirchneriella "
              "subcapitata), confirming acceptable experimental precision and reproducibility.");
}

TEST_F(Reference, ErCxAndEyCxFromTheWeibullModel)
{
    const AlgaeAnalysis& a = *analysis;
    ASSERT_TRUE(a.ercx && a.eycx);
    // Growth rate and yield are fitted separately but must both choose the same model and use it
    // for their estimates.
    for (const EffectConcentrations* e : {&*a.ercx, &*a.eycx}) {
        ASSERT_TRUE(e->fitted);
        EXPECT_EQ(e->best_model, "Weibull");
        EXPECT_TRUE(e->uses_model);
        ASSERT_TRUE(e->estimates);
        EXPECT_EQ(e->rows.size(), 6u);
        // The control enters the fit as dose 0 and comes first.
        EXPECT_EQ(e->rows.front().dose_numeric, 0.0);
    }
    EXPECT_NEAR(a.ercx->best_r2, 0.99867035, 1e-4);
    EXPECT_NEAR(a.eycx->best_r2, 0.98801353, 1e-4);
    // algae_oracle.py: estimate, lower, upper.
    struct Lv {
        const EffectConcentrations* e;
        int level;
        double est, lcl, ucl;
    };
    const Lv lv[] = {
        {&*a.ercx, 10, 1.2619976, 1.1434862, 1.380509},
        {&*a.ercx, 20, 2.1560897, 2.0259803, 2.2861991},
        {&*a.ercx, 50, 6.5640973, 6.2538788, 6.8743158},
        {&*a.eycx, 10, 0.65621923, 0.52119697, 0.79124149},
        {&*a.eycx, 20, 0.86654775, 0.73225143, 1.0008441},
        {&*a.eycx, 50, 1.6603255, 1.4533619, 1.867289},
    };
    for (const Lv& l : lv) {
        const auto& x = level(*l.e, l.level);
        ASSERT_TRUE(x.estimate && x.lcl && x.ucl) << l.e->prefix << l.level;
        // Tolerances are relative because the values come from an iterative fit: 0.2 % for the
        // estimate, about 0.013 at ErC50 = 6.564, and 0.5 % for the limits.
        EXPECT_NEAR(*x.estimate, l.est, 2e-3 * l.est) << l.e->prefix << l.level;
        EXPECT_NEAR(*x.lcl, l.lcl, 5e-3 * l.lcl) << l.e->prefix << l.level;
        EXPECT_NEAR(*x.ucl, l.ucl, 5e-3 * l.ucl) << l.e->prefix << l.level;
    }
    // Compares the 26 characters up to the leading zero of R2; its digits are covered by the
    // best_r2 check.
    EXPECT_EQ(a.ercx->note.substr(0, 26), "Note: Weibull Model R2 = 0");
    // The QA/QC check of the growth-rate section is made on the control
    // growth rates: their CV, not the 0 % of the inhibitions.
    ASSERT_TRUE(a.ercx->qa_qc.control_cv);
    EXPECT_NEAR(*a.ercx->qa_qc.control_cv, 2.69766614, 1e-6);
    EXPECT_EQ(a.ercx->qa_qc.control_n, 6);
}

TEST_F(Reference, NoecAndLoecOnGrowthRateAndYield)
{
    const AlgaeAnalysis& a = *analysis;
    // Both endpoints take the same route: normality and homogeneity hold, so no transformation is
    // tried, and the unequal group sizes lead to t-tests with Bonferroni adjustment.
    for (const EndpointTests* t : {&a.growth_tests, &a.yield_tests}) {
        EXPECT_TRUE(t->raw.normality_passed) << t->endpoint_name;
        EXPECT_TRUE(t->raw.homogeneity_passed) << t->endpoint_name;
        EXPECT_FALSE(t->choice.transformation_tried);
        EXPECT_FALSE(t->choice.balanced);  // 6 control replicates, 3 per concentration
        EXPECT_EQ(t->choice.test_name, kBonferroni);
        ASSERT_TRUE(t->omnibus);
        EXPECT_TRUE(t->omnibus->significant);
        EXPECT_EQ(t->comparison_test, kBonferroni);
        // Six groups less the control make five comparisons.
        ASSERT_EQ(t->verdicts.size(), 5u);
    }
    // The tolerances shrink with the p-values; one such as 1e-6 would accept any tiny p.
    EXPECT_NEAR(*a.growth_tests.omnibus->p_value, 8.55177e-19, 1e-22);
    EXPECT_NEAR(*a.yield_tests.omnibus->p_value, 7.53688e-11, 1e-15);
    // Adjusted p of the t-tests against the control, algae_oracle.py.
    EXPECT_NEAR(*a.growth_tests.verdicts[1].comparison.adjusted_p, 0.0357599, 1e-6);
    // Index 1 is the dose 1. Its adjusted p is 0.0358 for the growth rate, below 0.05, but 0.0608
    // for the yield. So 1 is the LOEC of the first and the NOEC of the second.
    EXPECT_NEAR(*a.yield_tests.verdicts[1].comparison.adjusted_p, 0.0607577, 1e-6);
    EXPECT_EQ(a.growth_tests.noec_loec->noec, "0.32");
    EXPECT_EQ(a.growth_tests.noec_loec->loec, "1");
    EXPECT_EQ(a.yield_tests.noec_loec->noec, "1");
    EXPECT_EQ(a.yield_tests.noec_loec->loec, "3.2");
    // The LOEC is also kept as a number beside its label.
    EXPECT_EQ(a.yield_tests.noec_loec->loec_concentration, 3.2);
    // The slightly faster growth at 0.32, 0.67 % above the control, must not be reported as
    // hormesis.
    EXPECT_TRUE(a.growth_tests.hormesis_doses.empty());
}
