// Probit and logit computations of the quantal point reports.
//
// Reference values: published results where cited, otherwise
// oracle/probit_oracle.py (statsmodels 0.13.5 GLM/OLS/WLS and scipy 1.10.1
// quantiles on Debian 12, Fieller's limits worked out from the statsmodels
// coefficients and covariance).

#include "point/probit_computations.h"

#include "platform/text/number_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace ostrivan::point {
namespace {

using table::Cell;
using table::Table;

// One input row. All three fields are Cell rather than numbers because the tests also need a dose
// that is a word ("Control", "Vehicle") or numeric text ("1.5"), and a count that is a placeholder
// ("-").
struct Group {
    Cell dose;
    Cell exposed;
    Cell responding;
};

// Rows go into the table in the order given, so a test can hand over unsorted doses and check the
// sorting done later. An empty list still gives a table with the three headings and no rows, which
// is the empty-dataset case in the validation tests.
Table quantal(const std::vector<Group>& groups)
{
    std::vector<std::vector<Cell>> rows;
    for (const Group& g : groups)
        rows.push_back({g.dose, g.exposed, g.responding});
    return Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows);
}

// Sea lamprey larvae exposed to TFM, May 2011 (measured mg/L). The two tanks
// at 1.36 mg/L (13/21 and 17/20) are one dose group of 30/41, as the run
// sums replicates; a control of 0/20 leaves the fit unchanged.
Table lamprey()
{
    // One control row and 17 dose groups holding 361 organisms between them. The 17 is what the
    // references give as their group count, so the fit has 17 - 2 = 15 degrees of freedom.
    return quantal({{"Control", 20, 0},
                    {0.76, 20, 0},
                    {0.79, 20, 0},
                    {0.80, 20, 1},
                    {1.18, 18, 7},
                    {1.22, 19, 10},
                    {1.36, 41, 30},
                    {1.44, 21, 11},
                    {1.54, 20, 16},
                    {1.60, 20, 18},
                    {1.66, 20, 19},
                    {1.69, 20, 17},
                    {1.80, 20, 18},
                    {1.86, 20, 19},
                    {1.92, 22, 22},
                    {2.10, 20, 20},
                    {2.18, 20, 20},
                    {2.20, 20, 20}});
}

// Finney (1971), Probit Analysis, 3rd ed.: Martin's rotenone data on
// Macrosiphoniella sanborni, mg/L.
Table rotenone()
{
    // Five positive doses follow the control, so the references expect 5 groups and 3 degrees of
    // freedom. The 0/50 control is not a fitted group.
    return quantal({{"Control", 50, 0}, {2.6, 50, 6}, {3.8, 48, 16}, {5.1, 46, 24}, {7.7, 49, 42}, {10.2, 50, 44}});
}

// Bliss (1935): flour beetles after five hours of carbon disulphide; the
// doses are published as log10 mg/L.
Table beetles()
{
    // The three arrays are parallel: index i is one dose group across logd, n and r, and the loop
    // bound of 8 is their common length. Adding a group means changing all four places.
    const double logd[] = {1.6907, 1.7242, 1.7552, 1.7842, 1.8113, 1.8369, 1.8610, 1.8839};
    const int n[] = {59, 60, 62, 56, 63, 59, 62, 60};
    const int r[] = {6, 13, 18, 28, 52, 53, 61, 60};
    std::vector<Group> g;
    // Doses are turned back into mg/L here because the reports take the log10 themselves. For
    // example 1.6907 becomes about 49.06 and is logged again in the fit, so the coefficients stay
    // on the published log10 scale.
    for (int i = 0; i < 8; ++i)
        g.push_back({std::pow(10.0, logd[i]), n[i], r[i]});
    return quantal(g);
}

// Doses double from 1 to 32. The first group (0/20) and the last (20/20) have infinite empirical
// probits, so this set separates what the likelihood fit uses (6 groups) from what the
// least-squares line uses (4). There is no control row.
Table six_groups() { return quantal({{1, 20, 0}, {2, 20, 2}, {4, 20, 6}, {8, 20, 12}, {16, 20, 18}, {32, 20, 20}}); }

// Settings shared by the tests, which vary nothing but the endpoint prefix. The unit reappears in
// the figure's axis title, and the prefix in names such as LC50 or EC50.
QuantalReportSettings settings(std::string endpoint = "LC")
{
    QuantalReportSettings s;
    s.unit = "mg/L";
    s.endpoint = std::move(endpoint);
    s.when = 0;
    return s;
}

// Linear search for a percentage level such as 50. The result refers into e.rows, so the endpoints
// object must outlive it; the callers pass members of named report objects. A level that is absent
// throws and so fails the test, instead of a wrong row being compared.
const QuantalEndpointRow& level(const QuantalEndpoints& e, int lv)
{
    for (const QuantalEndpointRow& r : e.rows)
        if (r.level == lv)
            return r;
    throw std::out_of_range("no level");
}

// The tolerance scales with the reference value: -60.717 is matched to about 6e-5 and 0.00046 to
// about 5e-10. The absolute value keeps it positive for negative intercepts. An expected value of
// zero would give a tolerance of zero, so zeros need EXPECT_NEAR with an absolute bound.
void expect_rel(double actual, double expected, double rel = 1e-6)
{
    EXPECT_NEAR(actual, expected, std::abs(expected) * rel) << "expected " << expected;
}

// ------------------------------------------------------------------ references

struct Reference {
    // Also becomes the suffix of the generated test name, so it has to be unique in the list and
    // keep to characters GoogleTest accepts there, letters and digits for instance.
    const char* name;
    // A function pointer, so each table is built inside the test body and not when the parameter
    // list is.
    Table (*data)();
    QuantalLink link;
    // Intercept and slope on log10 dose, then the Pearson chi-square of the fit. The chi-square is
    // not the deviance, which is checked separately for the beetles.
    double b0, b1, chi2;
    // Dose groups that enter the fit, without the control. The degrees of freedom follow as groups
    // - 2, for the two fitted parameters.
    int groups;
    // Whether the covariance is expected to be scaled, which is so when chi2 / (groups - 2)
    // exceeds 1: 11.72 / 15 = 0.78 for the lamprey probit gives false, 9.51 / 6 = 1.59 for the
    // beetle probit gives true.
    bool heterogeneous;
    // level, estimate, lower, upper
    std::vector<std::tuple<int, double, double, double>> levels;
};

// GoogleTest finds this overload through the argument's namespace and shows the case by name.
// Otherwise it would dump the bytes of the struct.
void PrintTo(const Reference& ref, std::ostream* os) { *os << ref.name; }

class ReferenceData : public ::testing::TestWithParam<Reference> {};

TEST_P(ReferenceData, FitChiSquareAndFiducialLimitsMatchTheReference)
{
    const Reference& ref = GetParam();
    QuantalEndpoints endpoints;
    QuantalModel model;
    // The two reports are different types, so the parts they share are copied into model and
    // endpoints before d goes out of scope, and one set of checks below serves both links. The
    // chi-square test is checked in the probit branch alone.
    if (ref.link == QuantalLink::Probit) {
        const ProbitReportData d = compute_probit_report(ref.data(), settings());
        ASSERT_EQ(d.status, QuantalReportStatus::Ready) << d.message;
        model = d.model;
        endpoints = d.endpoints;
        ASSERT_TRUE(d.fit_test.testable);
        EXPECT_EQ(d.fit_test.df, ref.groups - 2);
        EXPECT_EQ(d.fit_test.text.at(0, "Degrees of Freedom"), Cell(std::to_string(ref.groups - 2)));
    } else {
        const LogitReportData d = compute_logit_report(ref.data(), settings());
        ASSERT_EQ(d.status, QuantalReportStatus::Ready) << d.message;
        model = d.model;
        endpoints = d.endpoints;
    }
    ASSERT_TRUE(model.ok) << model.message;
    // Shows that the control is left out and that groups with no response or full response stay
    // in.
    EXPECT_EQ(static_cast<int>(model.rows.size()), ref.groups);
    // The coefficients fix every estimate below as 10^((q - b0) / b1), where q is the link
    // quantile. Lamprey probit at 50%: 10^(0.994695 / 10.254845) = 1.25025. Lamprey logit at 90%:
    // q = ln 9 = 2.197225, giving 10^(4.011350 / 18.303235) = 1.65638.
    expect_rel(model.predictor.b0, ref.b0);
    expect_rel(model.predictor.b1, ref.b1);
    expect_rel(model.predictor.pearson_chi2, ref.chi2);
    EXPECT_EQ(model.predictor.heterogeneity_df, ref.groups - 2);
    EXPECT_EQ(endpoints.correction.applied, ref.heterogeneous);
    ASSERT_TRUE(endpoints.estimable);
    // Eleven levels are reported for both links, from 10 to 90 percent with 25 and 75 among them.
    // The references list just some of these, so the count is checked apart from the values.
    ASSERT_EQ(endpoints.rows.size(), 11u);
    for (const auto& [lv, est, lo, hi] : ref.levels) {
        // A failure inside expect_rel is reported at the helper's own line, so the trace is what
        // tells which level went wrong.
        SCOPED_TRACE(lv);
        const QuantalEndpointRow& row = level(endpoints, lv);
        expect_rel(row.estimate, est);
        expect_rel(row.limits.lower, lo);
        expect_rel(row.limits.upper, hi);
        EXPECT_EQ(row.limits.status, FiducialStatus::Bounded);
        // The text is compared with the formatted reference value and not with the formatted
        // row.estimate, so number and rounding are both tested.
        EXPECT_EQ(row.estimate_text, text::format_fixed(est, 4));
    }
}

// Values carry about ten significant digits because they are compared at a relative 1e-6. The
// lambda at the end takes the readable names from the parameters, where GoogleTest would otherwise
// number the cases.
INSTANTIATE_TEST_SUITE_P(
    Published, ReferenceData,
    ::testing::Values(
        Reference{"LampreyProbit", lamprey, QuantalLink::Probit, -0.9946949218, 10.25484531, 11.72422736, 17, false,
                  {{10, 0.9376207482, 0.8401720578, 1.012923186},
                   {25, 1.074545398, 0.9910714372, 1.140005878},
                   {50, 1.250251991, 1.184430531, 1.306890399},
                   {75, 1.454689625, 1.395424918, 1.519773955},
                   {90, 1.667123989, 1.590087142, 1.770646439}}},
        Reference{"LampreyLogit", lamprey, QuantalLink::Logit, -1.814125083, 18.30323517, 12.80336943, 17, false,
                  {{10, 0.9529482166, 0.8446043619, 1.032103529}, {50, 1.25636259, 1.188980674, 1.312639063},
                   {90, 1.656382718, 1.576052431, 1.772935741}}},
        Reference{"RotenoneProbit", rotenone, QuantalLink::Probit, -2.887463277, 4.21319679, 1.728875058, 5, false,
                  {{10, 2.405261413, 1.888612392, 2.83234653},
                   {50, 4.84549178, 4.364492224, 5.354386032},
                   {90, 9.761429867, 8.399067319, 12.15532351}}},
        Reference{"RotenoneLogit", rotenone, QuantalLink::Logit, -4.886912276, 7.146177556, 1.421794878, 5, false,
                  {{20, 3.089290816, 2.547400192, 3.524781823},
                   {50, 4.828917944, 4.341042835, 5.350096586},
                   {80, 7.548155839, 6.67000834, 9.006490456}}},
        // X^2 / (8 - 2) > 1: the covariance is scaled and t on 6 df is used.
        Reference{"BeetlesProbit", beetles, QuantalLink::Probit, -34.93525383, 19.72793125, 9.513424733, 8, true,
                  {{10, 50.80320322, 47.86458132, 52.88652913},
                   {50, 59.00004882, 57.31745541, 60.5904833},
                   {90, 68.51941492, 66.19723635, 71.97529408}}},
        Reference{"BeetlesLogit", beetles, QuantalLink::Logit, -60.71745456, 34.27032573, 10.02681759, 8, true,
                  {{10, 51.00426235, 47.64808343, 53.22740375},
                   {50, 59.11816761, 57.34783733, 60.79651228},
                   {90, 68.52285633, 65.99079503, 72.63188917}}}),
    [](const ::testing::TestParamInfo<Reference>& info) { return std::string(info.param.name); });

TEST(ProbitReference, LampreyLc50AndGoodnessOfFitToThePrintedDigits)
{
    const ProbitReportData d = compute_probit_report(lamprey(), settings());
    ASSERT_EQ(d.status, QuantalReportStatus::Ready);
    const QuantalEndpointRow& lc50 = level(d.endpoints, 50);
    EXPECT_EQ(lc50.name, "LC50");
    EXPECT_EQ(lc50.estimate_text, "1.2503");
    EXPECT_EQ(lc50.lower_text, "1.1844");
    EXPECT_EQ(lc50.upper_text, "1.3069");
    EXPECT_EQ(d.fit_test.text.at(0, "Chi-Square"), Cell("11.7242"));
    EXPECT_EQ(d.fit_test.text.at(0, "Degrees of Freedom"), Cell("15"));
    EXPECT_EQ(d.fit_test.text.at(0, "p-value"), Cell("0.6998"));  // scipy chi2.sf(11.7242, 15)
    EXPECT_EQ(d.fit_test.conclusion, kGoodFit);
    // Finney's rule: X^2 / 15 < 1 leaves the covariance as fitted and uses
    // the normal deviate, whatever the 361 organisms.
    EXPECT_FALSE(d.endpoints.correction.applied);
    // The factor is reported even when it is not applied, here 11.72422736 / 15 = 0.7816. A reader
    // of the correction must therefore look at applied, not at whether factor differs from 1.
    EXPECT_NEAR(d.endpoints.correction.factor, 11.72422736 / 15, 1e-8);
    EXPECT_NEAR(d.endpoints.correction.critical, 1.959963985, 1e-9);
}

TEST(ProbitReference, RotenoneFinneyEd50AndLogitLc50)
{
    const ProbitReportData p = compute_probit_report(rotenone(), settings("EC"));
    // 10^(2.887463 / 4.213197) = 10^0.685338 = 4.8455. The bound of 5e-6 is half a unit of the
    // fifth printed decimal.
    EXPECT_NEAR(level(p.endpoints, 50).estimate, 4.84549, 5e-6);
    EXPECT_EQ(level(p.endpoints, 50).name, "EC50");
    const LogitReportData l = compute_logit_report(rotenone(), settings(""));
    EXPECT_EQ(level(l.endpoints, 50).estimate_text, "4.8289");
    EXPECT_EQ(level(l.endpoints, 50).name, "LC50");
}

TEST(ProbitReference, BeetleCoefficientsAsPublished)
{
    // Dobson & Barnett, An Introduction to Generalized Linear Models (3rd
    // ed., 2008), Table 7.3, x = log10 dose: logistic -60.72 (5.18) and
    // 34.27 (2.91), deviance 11.23; probit -34.94 (2.65) and 19.73 (1.49),
    // deviance 10.12.
    const QuantalModel logit =
        compute_logit_report(beetles(), settings()).model;
    // The published figures have two decimals, so 0.005 is half a unit of their last digit. The
    // predictor holds variances, hence the square roots before comparing with published standard
    // errors.
    EXPECT_NEAR(logit.predictor.b0, -60.72, 0.005);
    EXPECT_NEAR(logit.predictor.b1, 34.27, 0.005);
    EXPECT_NEAR(std::sqrt(logit.predictor.va), 5.18, 0.005);
    EXPECT_NEAR(std::sqrt(logit.predictor.vb), 2.91, 0.005);
    // Deviance and Pearson chi-square are different statistics for the same fit: 11.23 here
    // against 10.03 in the reference list. The heterogeneity factor is built on the Pearson one.
    EXPECT_NEAR(logit.glm.deviance, 11.23, 0.005);
    const QuantalModel probit = compute_probit_report(beetles(), settings()).model;
    // The reference intercept, -34.93525, lies 0.0047 from the printed -34.94. Half a unit would
    // leave 0.0003 to spare, so a full unit of the last digit is allowed.
    EXPECT_NEAR(probit.predictor.b0, -34.94, 0.01);
    EXPECT_NEAR(probit.predictor.b1, 19.73, 0.005);
    EXPECT_NEAR(probit.glm.deviance, 10.12, 0.005);
}

TEST(Heterogeneity, BeetleLimitsWidenByTheFactorOverDoseGroups)
{
    const ProbitReportData d = compute_probit_report(beetles(), settings());
    const HeterogeneityCorrection& h = d.endpoints.correction;
    EXPECT_EQ(h.df, 6);
    // 9.5134 / 6 = 1.5856, above 1, so variances are multiplied by it and the deviate grows from
    // 1.96 to 2.447. On the log scale the half-width grows by roughly sqrt(1.5856) * 2.447 / 1.96
    // = 1.57.
    EXPECT_NEAR(h.factor, 9.513424733 / 6, 1e-8);
    EXPECT_TRUE(h.applied);
    EXPECT_NEAR(h.critical, 2.446911851, 1e-8);  // scipy t.ppf(0.975, 6)
    // The same model judged over the 479 organisms would not be corrected:
    // its limits are clearly narrower.
    LinearPredictor per_organism = d.model.predictor;
    // 479 is the 481 beetles of the eight groups less two parameters. Changing the degrees of
    // freedom on this copy is enough, because fieller_limits works out the correction from the
    // predictor it is given: 9.51 / 479 = 0.02 is below 1, so nothing is scaled and the normal
    // deviate is used. The report's own model stays as it was.
    per_organism.heterogeneity_df = 479;
    // The second argument is the link quantile. Zero is the 50% level of either link, so this
    // interval is comparable with the level 50 row below.
    const FiducialLimits narrow = fieller_limits(per_organism, 0.0);
    const FiducialLimits wide = level(d.endpoints, 50).limits;
    EXPECT_LT(wide.lower, narrow.lower - 0.3);
    EXPECT_GT(wide.upper, narrow.upper + 0.3);
    // The goodness-of-fit test is over 6 degrees of freedom.
    EXPECT_EQ(d.fit_test.df, 6);
    EXPECT_NEAR(d.fit_test.p_value, 0.1466953157, 1e-8);
}

// ------------------------------------------------------------------ Fieller

TEST(Fieller, HeterogeneityFactorScalesAllThreeVarianceTerms)
{
    // The fields in order are intercept, slope, variance of the intercept, variance of the slope,
    // their covariance, Pearson chi-square and heterogeneity degrees of freedom. The chi-square
    // and the last field are chosen so that 60 / 78 = 0.77 stays below 1.
    LinearPredictor lp{-2.0, 4.0, 0.09, 0.16, -0.11, 60.0, 78.0};
    const HeterogeneityCorrection below = heterogeneity_correction(lp);
    EXPECT_NEAR(below.factor, 60.0 / 78.0, 1e-12);
    EXPECT_FALSE(below.applied);
    const FiducialLimits plain = fieller_limits(lp, 0.0);

    // Worked by hand with z = 1.959963985: m = 0.5, g = z^2 0.16 / 16.
    const double z = 1.959963984540054;
    // Independent form of Fieller's limits for slope 4 and link quantile 0, so m = 2 / 4 = 0.5.
    // With the first arguments g = 3.8415 * 0.16 / 16 = 0.0384, c = 0.4736, r = 0.01945 and s =
    // 0.0683, which gives 0.4214 and 0.5636 on the log10 scale and limits of about 2.639 and 3.661
    // around 3.162.
    auto expected = [&](double va, double vb, double vab, double t) {
        const double m = 0.5, g = t * t * vb / 16.0;
        const double c = m + g * vab / vb;
        const double r = va + 2 * m * vab + m * m * vb - g * (va - vab * vab / vb);
        const double s = t / 4.0 * std::sqrt(r);
        return std::make_pair(std::pow(10.0, (c - s) / (1 - g)), std::pow(10.0, (c + s) / (1 - g)));
    };
    const auto [lo0, hi0] = expected(0.09, 0.16, -0.11, z);
    EXPECT_NEAR(plain.lower, lo0, 1e-12);
    EXPECT_NEAR(plain.upper, hi0, 1e-12);

    // 117 / 78 = 1.5 with the degrees of freedom unchanged, so the covariance is now scaled and
    // the deviate comes from t on 78 df.
    lp.pearson_chi2 = 117.0;  // h = 1.5
    const HeterogeneityCorrection above = heterogeneity_correction(lp);
    EXPECT_NEAR(above.factor, 1.5, 1e-12);
    EXPECT_TRUE(above.applied);
    EXPECT_NEAR(above.critical, 1.990847069, 1e-8);  // scipy t.ppf(0.975, 78)
    const FiducialLimits scaled = fieller_limits(lp, 0.0);
    // The arguments are the three covariance terms each times 1.5: 0.09 to 0.135, 0.16 to 0.24,
    // -0.11 to -0.165. Scaling only some of them would change the ratio vab / vb and move the
    // centre of the interval as well as its width.
    const auto [lo1, hi1] = expected(0.135, 0.24, -0.165, above.critical);
    EXPECT_NEAR(scaled.lower, lo1, 1e-12);
    EXPECT_NEAR(scaled.upper, hi1, 1e-12);
    EXPECT_LT(scaled.lower, plain.lower);
    EXPECT_GT(scaled.upper, plain.upper);
}

TEST(Fieller, ImpreciseSlopeGivesUnboundedLimitsForEitherSign)
{
    // Both slopes give b1^2 = 0.25 and so g = 3.8415 / 0.25 = 15.37. A g of 1 or more means the
    // slope is not significantly different from zero, and then no finite interval contains the
    // dose. The sign must make no difference.
    for (double b1 : {0.5, -0.5}) {
        LinearPredictor lp{0.2, b1, 0.1, 1.0, 0.0, 1.0, 5.0};
        const FiducialLimits f = fieller_limits(lp, 0.0);
        EXPECT_EQ(f.status, FiducialStatus::Unbounded) << b1;
        // Asks for at least one limit that is not finite, without fixing which one.
        EXPECT_FALSE(std::isfinite(f.lower) && std::isfinite(f.upper));
        // g = z^2 Vb / b1^2, which the logit report's log line gives.
        EXPECT_NEAR(f.g, 1.959963984540054 * 1.959963984540054 * 1.0 / 0.25, 1e-9) << b1;
        // With m = -0.4 or 0.4, the root's argument is 0.1 + 0.16 - 15.37 * 0.1 = -1.28, negative
        // as well. The flag still has to stay false, because a large g decides the status by
        // itself; negative_root belongs to the Undefined case tested below.
        EXPECT_FALSE(f.negative_root);
    }
    // Through a model: every level prints "-" for both limits.
    QuantalModel model;
    // Only ok, link and predictor are filled in by hand, and that is enough for
    // effect_concentrations to produce its rows. No data table or fit is needed.
    model.ok = true;
    model.link = QuantalLink::Probit;
    model.predictor = LinearPredictor{0.2, 0.5, 0.1, 1.0, 0.0, 1.0, 5.0};
    const QuantalEndpoints e = effect_concentrations(model, "EC");
    ASSERT_TRUE(e.estimable);
    // g does not depend on the level, so an imprecise slope removes the limits of all levels
    // together.
    for (const QuantalEndpointRow& row : e.rows) {
        EXPECT_EQ(row.lower_text, "-");
        EXPECT_EQ(row.upper_text, "-");
    }
    // The estimate survives without its limits: 10^(-0.4) = 0.3981.
    EXPECT_EQ(level(e, 50).estimate_text, text::format_fixed(std::pow(10.0, -0.2 / 0.5), 4));
}

TEST(Fieller, NegativeDiscriminantLeavesTheLimitsUndefined)
{
    // A covariance that is not positive definite makes R negative.
    const LinearPredictor lp{0.0, 2.0, 0.01, 0.01, -0.5, 0.0, 3.0};
    // Here g = 3.8415 * 0.01 / 4 = 0.0096, so the slope is not the obstacle. With m = 0.5 the
    // root's argument is 0.01 - 0.5 + 0.0025 + 0.0096 * 24.99 = -0.2475, and no real limits exist.
    // The covariance causes it: its square, 0.25, exceeds the product of the variances, 0.0001.
    const FiducialLimits f = fieller_limits(lp, 1.0);
    EXPECT_EQ(f.status, FiducialStatus::Undefined);
    EXPECT_TRUE(f.negative_root);
    EXPECT_TRUE(std::isnan(f.lower));
    EXPECT_TRUE(std::isnan(f.upper));
}

TEST(LinkQuantiles, LevelsOfBothLinks)
{
    // Columns are the response proportion, the standard normal quantile and the log odds ln(q / (1
    // - q)); for 0.90 the last is ln 9 = 2.197225. Neither has the 5 that empirical probits have
    // added. The references have six decimals, hence the bound of 5e-7.
    const std::vector<std::tuple<double, double, double>> cases = {
        {0.10, -1.281552, -2.197225}, {0.20, -0.841621, -1.386294}, {0.25, -0.674490, -1.098612},
        {0.30, -0.524401, -0.847298}, {0.40, -0.253347, -0.405465}, {0.50, 0.0, 0.0},
        {0.60, 0.253347, 0.405465},   {0.70, 0.524401, 0.847298},   {0.75, 0.674490, 1.098612},
        {0.80, 0.841621, 1.386294},   {0.90, 1.281552, 2.197225}};
    for (const auto& [q, probit, logit] : cases) {
        EXPECT_NEAR(link_quantile(QuantalLink::Probit, q), probit, 5e-7) << q;
        EXPECT_NEAR(link_quantile(QuantalLink::Logit, q), logit, 5e-7) << q;
    }
}

// ------------------------------------------------------------------ derived table

TEST(DerivedTable, ControlsInfinitiesAndTheNote)
{
    const Table analysis = quantal({{"Control", 20, 0}, {1.5, 20, 10}, {3, 20, 20}});
    const Table derived = probit_derived_table(analysis);
    // The three input columns are kept and four are added. The logit table further down has five
    // in all.
    ASSERT_EQ(derived.column_count(), 7u);
    EXPECT_EQ(derived.column_label(1).text(), "log10 Dose");
    EXPECT_EQ(derived.column_label(6).text(), "Empirical Probit");
    const SummaryTableText s = summary_table_text(derived);
    // The note explains just the special values that occur. This table has infinities but no nan,
    // since the control's log dose is shown as the word itself; the next table has both.
    EXPECT_EQ(s.note, "(inf or -inf: positive or negative infinity)");
    EXPECT_EQ(s.cells.at(0, "log10 Dose"), Cell("Control"));
    EXPECT_EQ(s.cells.at(0, "Empirical Probit"), Cell("-inf"));
    EXPECT_EQ(s.cells.at(1, "log10 Dose"), Cell("0.1761"));
    EXPECT_EQ(s.cells.at(1, "Proportion"), Cell("0.5000"));
    // Empirical probits have 5 added to the normal quantile, so 10 of 20 gives 0 + 5. A proportion
    // of 0 or 1 has an infinite quantile, which is why the rows before and after show -inf and
    // inf.
    EXPECT_EQ(s.cells.at(1, "Empirical Probit"), Cell("5.0000"));
    EXPECT_EQ(s.cells.at(1, "No. Exposed"), Cell("20"));
    EXPECT_EQ(s.cells.at(2, "Empirical Probit"), Cell("inf"));

    // A control written "0" has -inf as its log dose; a missing count makes
    // a missing proportion; rows come out control first, doses ascending.
    const Table other = quantal({{2, 20, 5}, {0, 20, 0}, {1, Cell("-"), 3}});
    const SummaryTableText s2 = summary_table_text(probit_derived_table(other));
    EXPECT_EQ(s2.note, "(nan: not-a-number, inf or -inf: positive or negative infinity)");
    EXPECT_EQ(s2.cells.at(0, "Dose"), Cell(0));
    EXPECT_EQ(s2.cells.at(0, "log10 Dose"), Cell("-inf"));
    EXPECT_EQ(s2.cells.at(1, "Dose"), Cell(1));
    EXPECT_EQ(s2.cells.at(1, "Proportion"), Cell("nan"));
    EXPECT_EQ(s2.cells.at(2, "Dose"), Cell(2));

    // Doses read as text (a column that also holds a control word).
    const Table text_doses = quantal({{"Control", 20, 0}, {"1.5", 20, 10}, {"3", 20, 15}});
    const PreparedRows prepared = prepare_probit_rows(probit_derived_table(text_doses));
    ASSERT_EQ(prepared.status, PreparationStatus::Ready);
    // A control given as a word has no numeric dose, so the prepared row carries NaN although the
    // printed table shows the word. Code that uses log10_dose has to leave controls out first.
    EXPECT_TRUE(std::isnan(prepared.rows[0].log10_dose));
    EXPECT_NEAR(prepared.rows[1].log10_dose, std::log10(1.5), 1e-15);
    EXPECT_EQ(prepared.rows[2].dose, 3.0);

    const Table clean = logit_derived_table(quantal({{"Control", 20, 0}, {1.5, 20, 10}}));
    EXPECT_EQ(clean.column_count(), 5u);
    // Unlike the probit table, the same 0/20 control brings no infinity here, so no explanation is
    // printed.
    EXPECT_EQ(summary_table_text(clean).note, "");
}

// Doses the table prints in exponent form ("1e-05", "2e-05" ...) read as
// numbers: every one gets its log10 and stays in the fit, so the fit on
// doses scaled by 1e-5 is the fit on the plain doses, its estimates scaled.
TEST(DerivedTable, ExponentFormDosesStayInTheFit)
{
    const std::vector<double> doses = {1, 2, 4, 8};
    const std::vector<int> responding = {2, 6, 13, 18};
    // Builds the same experiment at a chosen dose scale, with doses either as numbers or as their
    // shortest text. The control comes first, so row 1 is the lowest dose.
    auto data = [&](double scale, bool as_text) {
        std::vector<Group> g = {{Cell("Control"), Cell(20), Cell(0)}};
        for (std::size_t i = 0; i < doses.size(); ++i) {
            const double d = doses[i] * scale;
            g.push_back({as_text ? Cell(text::shortest_real(d)) : Cell(d), Cell(20), Cell(responding[i])});
        }
        return quantal(g);
    };
    const ProbitReportData plain = compute_probit_report(data(1.0, false), settings());
    ASSERT_EQ(plain.status, QuantalReportStatus::Ready);
    for (bool as_text : {false, true}) {
        SCOPED_TRACE(as_text ? "labels as text" : "labels as numbers");
        const Table small = data(1e-5, as_text);
        // Guards the premise of the test: if this dose were displayed in plain decimals, the
        // exponent form would no longer be exercised.
        ASSERT_EQ(small.at(1, "Dose").display_text(), "1e-05");
        const Table derived = probit_derived_table(small);
        EXPECT_DOUBLE_EQ(derived.at(1, "log10 Dose").as_real(), -5.0);
        const ProbitReportData d = compute_probit_report(small, settings());
        ASSERT_EQ(d.status, QuantalReportStatus::Ready);
        // The 1 taken off is the control: five prepared rows, four in the likelihood.
        EXPECT_EQ(likelihood_rows(d.prepared).size(), plain.prepared.size() - 1);
        // Scaling doses by 1e-5 shifts log10 dose by -5. The intercept absorbs that shift, the
        // slope is unchanged and every estimate is multiplied by 1e-5. The bound of 1e-11 is one
        // part in a million of that ratio.
        EXPECT_NEAR(level(d.endpoints, 50).estimate / level(plain.endpoints, 50).estimate, 1e-5, 1e-11);
        EXPECT_EQ(d.model.rows.size(), plain.model.rows.size());
        EXPECT_NEAR(d.model.predictor.b1, plain.model.predictor.b1, 1e-6 * std::fabs(plain.model.predictor.b1));
        const LogitReportData logit = compute_logit_report(small, settings());
        const LogitReportData logit_plain = compute_logit_report(data(1.0, false), settings());
        EXPECT_NEAR(level(logit.endpoints, 50).estimate / level(logit_plain.endpoints, 50).estimate, 1e-5, 1e-11);
    }
}

TEST(DerivedTable, LeastSquaresRowsKeepEmpiricalProbitsFromOneToSeven)
{
    // Empirical probits in row order are 3.36 (1/20), 6.64 (19/20), 7.05 (49/50) and 3.72 (1/10).
    // Only the third is outside 1 to 7, so the first row can be dropped for no other reason than
    // being a control.
    const Table analysis = quantal({{"0", 20, 1}, {1, 20, 19}, {2, 50, 49}, {4, 10, 1}});
    const PreparedRows prepared = prepare_probit_rows(probit_derived_table(analysis));
    ASSERT_EQ(prepared.status, PreparationStatus::Ready);
    const std::vector<QuantalRow> ls = least_squares_rows(prepared.rows);
    ASSERT_EQ(ls.size(), 2u);  // 0.95 is in, 0.98 is not; the control "0" never, though 1/20 has a probit in 1..7
    EXPECT_EQ(ls[0].label, "1");
    EXPECT_EQ(ls[1].label, "4");
    // The likelihood fit has no probit range to respect, so 49/50 stays and all three positive
    // doses count.
    EXPECT_EQ(likelihood_rows(prepared.rows).size(), 3u);
    EXPECT_TRUE(prepared.rows[0].control);
    EXPECT_EQ(prepared.rows[0].dose, 0.0);
}

// ------------------------------------------------------------------ validation

TEST(Validation, ProbitErrorsEndTheReportWithTheirText)
{
    // The last two cases share a message for different reasons: 12 of 10 is a proportion of 1.2,
    // while 0 of 0 has no proportion at all. Both must be stopped before the fit.
    const std::vector<std::pair<Table, std::string>> cases = {
        {quantal({}), "Dataset is empty"},
        {quantal({{"Control", 10, 0}, {-1, 10, 2}, {2, 10, 5}}), "Dose values must be non-negative"},
        {quantal({{"Control", 10, 0}, {1, 10, 12}, {2, 10, 5}}), "Corrected Proportion values must be between 0 and 1"},
        {quantal({{"Control", 10, 0}, {1, 0, 0}, {2, 10, 5}}), "Corrected Proportion values must be between 0 and 1"},
    };
    for (const auto& [data, message] : cases) {
        const ProbitReportData d = compute_probit_report(data, settings());
        EXPECT_EQ(d.status, QuantalReportStatus::Failed);
        EXPECT_EQ(d.message, message);
    }
    // Without the responding column the report must fail; the wording is left open here.
    const Table no_counts = Table::from_rows({"Dose", "No. Exposed"}, {{1, 10}});
    EXPECT_EQ(compute_probit_report(no_counts, settings()).status, QuantalReportStatus::Failed);
}

TEST(Validation, LogitRefusalIsASkipWithItsReason)
{
    // 1 of 10 is exactly 10%, so this pins the limit as inclusive. Skipped means the method does
    // not apply to the data, as distinct from Failed.
    const LogitReportData high_control =
        compute_logit_report(quantal({{"Control", 10, 1}, {1, 10, 3}, {2, 10, 8}}), settings());
    EXPECT_EQ(high_control.status, QuantalReportStatus::Skipped);
    EXPECT_THAT(high_control.message, ::testing::HasSubstr("control group proportion is 10% or more"));
    EXPECT_THAT(high_control.message, ::testing::HasSubstr("10.0%"));

    const LogitReportData one_group = compute_logit_report(quantal({{1, 10, 3}}), settings());
    EXPECT_EQ(one_group.status, QuantalReportStatus::Skipped);
    EXPECT_THAT(one_group.message, ::testing::HasSubstr("fewer than two dose groups"));

    // 0 of 10 in the control (or after Abbott's correction): a report.
    const LogitReportData clean =
        compute_logit_report(quantal({{"Control", 10, 0}, {1, 10, 3}, {2, 10, 8}}), settings());
    EXPECT_EQ(clean.status, QuantalReportStatus::Ready) << clean.message;
    EXPECT_EQ(clean.model.rows.size(), 2u);
    EXPECT_TRUE(clean.endpoints.estimable);

    // The same two dose groups pass above with a control and fail here without one, because the
    // minimum of 3 counts table rows, controls included. A single group is caught earlier, as a
    // skip.
    const LogitReportData two = compute_logit_report(quantal({{1, 10, 3}, {2, 10, 8}}), settings());
    EXPECT_EQ(two.status, QuantalReportStatus::Failed);
    EXPECT_EQ(two.message, "At least 3 data points required for reliable analysis");

    // Three rows satisfy the minimum count, but two of them are controls ("Control" and "0"). One
    // positive dose is left, so the refusal comes from the fitting step and carries its prefix.
    const LogitReportData controls_only =
        compute_logit_report(quantal({{"Control", 10, 0}, {"0", 10, 0}, {5, 10, 4}}), settings());
    EXPECT_EQ(controls_only.status, QuantalReportStatus::Failed);
    EXPECT_EQ(controls_only.message,
              "Model fitting failed: Not enough valid data points (Dose > 0) to fit the Logit model.");
}

// ------------------------------------------------------------------ least squares and working probits

TEST(WorkingProbit, RotenoneLeastSquaresAndWeightedLine)
{
    const ProbitReportData d = compute_probit_report(rotenone(), settings());
    ASSERT_TRUE(d.least_squares.ok);
    // The least-squares line is fitted to empirical probits, which include the added 5. Its
    // intercept is therefore about 5 above the likelihood one: 2.132 - 5 = -2.868 against -2.887.
    expect_rel(d.least_squares.intercept, 2.132225999);
    expect_rel(d.least_squares.slope, 4.178061063);
    expect_rel(d.least_squares.mu, -2.132225999 / 4.178061063);
    ASSERT_TRUE(d.least_squares.fit.has_value());
    expect_rel(d.least_squares.fit->r2, 0.9784720441);
    expect_rel(d.least_squares.fit->bse[1], 0.3578008284);
    ASSERT_EQ(d.least_squares.summary.size(), 3u);
    EXPECT_EQ(d.least_squares.summary[0][0][1], "Empirical Probit");
    EXPECT_EQ(d.least_squares.summary[1][2][0], "log10 Dose");

    ASSERT_TRUE(d.working.ok) << d.working.message;
    // First group, 6/50 at 2.6 mg/L: the least-squares line gives Y = 2.1322 + 4.1781 * 0.41497 =
    // 3.8660, so P = 0.1284 and the normal density Z = 0.2097. The working probit is 3.8660 +
    // (0.12 - 0.1284) / 0.2097 = 3.826, and w = Z^2 / (P(1 - P)) = 0.393. The weight is per
    // organism, not multiplied by the 50.
    const double working[] = {3.825962667, 4.569320239, 5.054474329, 6.044763965, 6.154634043};
    const double w[] = {0.3930664249, 0.59212088, 0.634810208, 0.4915958736, 0.3201306277};
    ASSERT_EQ(d.working.rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        expect_rel(d.working.rows[i].working_probit, working[i]);
        expect_rel(d.working.rows[i].w, w[i]);
        EXPECT_NEAR(d.working.rows[i].q, 1.0 - d.working.rows[i].p, 1e-15);
    }
    // The weighted line comes closer to the likelihood fit than the unweighted one does: slope
    // 4.2134 against 4.2132, where least squares gave 4.1781.
    expect_rel(d.working.intercept, 2.112369144);
    expect_rel(d.working.slope, 4.213446461);
    expect_rel(d.working.r_squared, 0.9785477029);
    EXPECT_EQ(d.working.text.at(0, "Intercept"), Cell("2.1124"));
    EXPECT_EQ(d.working.text.at(0, "Slope"), Cell("4.2134"));
    EXPECT_EQ(d.working.text.at(0, "R-squared"), Cell("0.9785"));
}

TEST(WorkingProbit, AllOrNoneGroupsStayOutOfTheLinesButNotOutOfTheFit)
{
    const ProbitReportData d = compute_probit_report(six_groups(), settings());
    ASSERT_EQ(d.status, QuantalReportStatus::Ready);
    // 0/20 and 20/20 are dropped for their infinite probits, leaving 0.1, 0.3, 0.6 and 0.9. These
    // rise with dose, so the flag for falling proportions stays false.
    EXPECT_EQ(d.ls_rows.size(), 4u);
    EXPECT_FALSE(d.ls_proportions_fall);
    EXPECT_EQ(d.model.rows.size(), 6u);
    expect_rel(d.least_squares.slope, 2.812695456);
    expect_rel(d.working.slope, 2.800399532);
    expect_rel(d.working.r_squared, 0.9926757884);
    // Six dose groups in the fit: 4 degrees of freedom (not 2 from the
    // least-squares rows, nor 118 from the organisms).
    EXPECT_EQ(d.fit_test.df, 4);
    EXPECT_NEAR(d.fit_test.p_value, 0.9258731665, 1e-8);
    expect_rel(level(d.endpoints, 50).estimate, 6.025583205);
    expect_rel(level(d.endpoints, 50).limits.lower, 4.707826406);
    expect_rel(level(d.endpoints, 50).limits.upper, 7.718877436);
}

TEST(WorkingProbit, FewerThanTwoLeastSquaresRowsKeepTheLikelihoodSections)
{
    // Proportions of 0.98 and 0.99 have empirical probits of about 7.05 and 7.33, all above 7, so
    // no row is left for the least-squares line. The working probits start from that line and are
    // lost with it, while the report stays Ready and the likelihood sections are complete.
    const Table analysis = quantal({{"Control", 100, 0}, {1, 100, 98}, {2, 100, 99}, {4, 100, 99}, {8, 100, 99}});
    const ProbitReportData d = compute_probit_report(analysis, settings());
    ASSERT_EQ(d.status, QuantalReportStatus::Ready);
    EXPECT_TRUE(d.least_squares_warning);
    EXPECT_FALSE(d.least_squares.ok);
    EXPECT_FALSE(d.working.ok);
    EXPECT_TRUE(d.model.ok);
    EXPECT_TRUE(d.endpoints.available);
    EXPECT_TRUE(d.figure.available);
    EXPECT_TRUE(d.fit_test.testable);
    EXPECT_EQ(d.fit_test.df, 2);
}

// ------------------------------------------------------------------ zero slope

TEST(ZeroSlope, FlatResponseGivesAStatementAndNoInfinities)
{
    // 5 of 20 at every dose makes the fitted slope zero, and a level's dose, 10^((q - b0) / b1),
    // would need a division by it. The fit itself is still valid, so the model is ok and it is the
    // endpoints that say they cannot be estimated.
    const Table flat = quantal({{"Control", 20, 0}, {1, 20, 5}, {2, 20, 5}, {4, 20, 5}, {8, 20, 5}});
    const ProbitReportData p = compute_probit_report(flat, settings());
    ASSERT_EQ(p.status, QuantalReportStatus::Ready);
    ASSERT_TRUE(p.model.ok);
    EXPECT_FALSE(p.endpoints.estimable);
    EXPECT_EQ(p.endpoints.statement, kSlopeZeroStatement);
    for (const QuantalEndpointRow& row : p.endpoints.rows) {
        EXPECT_EQ(row.estimate_text, kNotEstimable);
        EXPECT_EQ(row.lower_text, "-");
        EXPECT_EQ(row.upper_text, "-");
        // NaN is allowed here, infinity is not.
        EXPECT_FALSE(std::isinf(row.estimate));
    }
    for (const auto& [key, value] : engine::keyed_estimates(to_endpoint_estimates(p.endpoints)))
        EXPECT_FALSE(value.has_value()) << key;
    // The least-squares line is flat too: mu and sigma do not exist, and the
    // working probits say so instead of dividing by zero.
    EXPECT_TRUE(p.least_squares.ok);
    // ok speaks for the line alone. A flat line is a successful fit whose mu is not finite, so mu
    // needs its own check before use.
    EXPECT_FALSE(std::isfinite(p.least_squares.mu));
    EXPECT_FALSE(p.working.ok);
    EXPECT_THAT(p.working.message, ::testing::HasSubstr("slope is zero"));

    const LogitReportData l = compute_logit_report(flat, settings());
    ASSERT_EQ(l.status, QuantalReportStatus::Ready);
    EXPECT_FALSE(l.endpoints.estimable);
    EXPECT_EQ(level(l.endpoints, 10).estimate_text, kNotEstimable);
}

// ------------------------------------------------------------------ goodness of fit

TEST(GoodnessOfFit, TwoDoseGroupsAreNotTested)
{
    // Two groups and two parameters leave 0 degrees of freedom. The line passes through both
    // points and there is nothing to test, so a statement takes the place of the p-value while the
    // endpoints are still given.
    const ProbitReportData d = compute_probit_report(quantal({{"Control", 20, 0}, {1, 20, 5}, {2, 20, 12}}), settings());
    ASSERT_TRUE(d.model.ok);
    EXPECT_FALSE(d.fit_test.testable);
    EXPECT_FALSE(d.fit_test.statement.empty());
    EXPECT_TRUE(d.endpoints.estimable);
    // With h = 0/1 the limits use the normal deviate.
    EXPECT_FALSE(d.endpoints.correction.applied);
}

TEST(GoodnessOfFit, HeterogeneousDataArePoorFit)
{
    // Responses that zigzag around the line: X^2 far above its 3 df.
    const Table zigzag = quantal({{1, 50, 2}, {2, 50, 30}, {4, 50, 12}, {8, 50, 45}, {16, 50, 40}});
    const ProbitReportData d = compute_probit_report(zigzag, settings());
    ASSERT_TRUE(d.fit_test.testable);
    EXPECT_EQ(d.fit_test.df, 3);
    // The proportions are 0.04, 0.6, 0.24, 0.9 and 0.8, so they fall twice as the dose rises. This
    // is flagged but does not stop the report.
    EXPECT_TRUE(d.ls_proportions_fall);
    EXPECT_LT(d.fit_test.p_value, 0.05);
    EXPECT_EQ(d.fit_test.conclusion, kPoorFit);
    EXPECT_EQ(d.fit_test.text.at(0, "Conclusion"), Cell(kPoorFit));
    expect_rel(d.fit_test.chi_square, 49.66298476);
    // The p-value lies far out in the chi-square tail, where a small difference in the statistic
    // is magnified, so the relative tolerance is ten times wider.
    expect_rel(d.fit_test.p_value, 9.424778892e-11, 1e-5);
    EXPECT_TRUE(d.endpoints.correction.applied);
    // The factor is about 16.55, and the slope variance is multiplied by it before g is formed.
    // That, with the deviate of 3.18, is what pushes g past 1 here.
    EXPECT_NEAR(d.endpoints.correction.factor, 49.66298476 / 3, 1e-6);
    EXPECT_NEAR(d.endpoints.correction.critical, 3.182446305, 1e-8);  // scipy t.ppf(0.975, 3)
    // So heterogeneous that the slope no longer bounds an interval: every
    // level keeps its estimate and prints "-" for both limits.
    expect_rel(level(d.endpoints, 50).estimate, 3.769729167);
    for (const QuantalEndpointRow& row : d.endpoints.rows) {
        EXPECT_EQ(row.limits.status, FiducialStatus::Unbounded) << row.level;
        EXPECT_EQ(row.lower_text, "-");
        EXPECT_EQ(row.upper_text, "-");
    }
}

// ------------------------------------------------------------------ figure and keyed estimates

TEST(Figure, GridCurveBandAndTicks)
{
    const ProbitReportData d = compute_probit_report(six_groups(), settings());
    const QuantalFigure& f = d.figure;
    ASSERT_TRUE(f.available);
    ASSERT_EQ(f.grid.size(), 300u);
    // The grid starts at half the lowest dose (1 / 2) and ends at 1.2 times the highest (32 * 1.2
    // = 38.4).
    EXPECT_NEAR(f.grid.front(), 0.5, 1e-12);
    EXPECT_NEAR(f.grid.back(), 38.4, 1e-9);
    expect_rel(f.curve.front(), 0.0004604182448);
    expect_rel(f.band_lower.front(), 7.246849671e-06, 1e-5);
    expect_rel(f.band_upper.front(), 0.01097959834, 1e-5);
    expect_rel(f.curve.back(), 0.9931589871);
    expect_rel(f.band_lower.back(), 0.952865889, 1e-5);
    expect_rel(f.band_upper.back(), 0.9994384242, 1e-5);
    // The band has to enclose the curve at every grid point, not just at the two ends compared
    // with references.
    for (std::size_t i = 0; i < f.grid.size(); ++i) {
        EXPECT_LE(f.band_lower[i], f.curve[i]);
        EXPECT_GE(f.band_upper[i], f.curve[i]);
    }
    // This data set has no control, so no control points are drawn and the six ticks are the six
    // doses.
    EXPECT_TRUE(f.control.empty());
    ASSERT_EQ(f.ticks.size(), 6u);
    EXPECT_EQ(f.ticks[0].label, "1");
    EXPECT_EQ(f.observed.size(), 6u);
    EXPECT_EQ(f.x_title, "Dose (mg/L)");
    EXPECT_EQ(f.y_title, "Response Rate (Probability)");

    const LogitReportData l = compute_logit_report(
        quantal({{"Control", 20, 0}, {"Vehicle", 20, 1}, {2.6, 50, 6}, {3.8, 48, 16}, {5.1, 46, 24}}), settings());
    ASSERT_TRUE(l.figure.available);
    // "Control" and "Vehicle" are both taken as controls and plotted as separate points. They have
    // no positive dose, so they stand at half the lowest one, 2.6 / 2 = 1.3. They share one tick:
    // the tick after "Control" is already "2.6".
    ASSERT_EQ(l.figure.control.size(), 2u);
    EXPECT_NEAR(l.figure.control[0].dose, 1.3, 1e-12);
    EXPECT_NEAR(l.figure.control[1].proportion, 0.05, 1e-12);
    EXPECT_EQ(l.figure.ticks[0].label, "Control");
    EXPECT_NEAR(l.figure.ticks[0].dose, 1.3, 1e-12);
    EXPECT_EQ(l.figure.ticks[1].label, "2.6");
    EXPECT_EQ(l.figure.y_title, "Proportion");
    EXPECT_EQ(l.figure.curve_legend, "Logit Regression Curve");
}

TEST(Figure, LogitBandAtTheEndsOfTheRange)
{
    const LogitReportData d = compute_logit_report(rotenone(), settings());
    ASSERT_TRUE(d.figure.available);
    // The left end is 2.6 / 2 = 1.3 mg/L. The logit there is -4.88691 + 7.14618 * 0.113943 =
    // -4.07265, and 1 / (1 + e^4.07265) = 0.016747.
    expect_rel(d.figure.curve.front(), 0.01674690903);
    expect_rel(d.figure.band_lower.front(), 0.005818872081, 1e-5);
    expect_rel(d.figure.band_upper.back(), 0.974367935, 1e-5);
    ASSERT_EQ(d.figure.control.size(), 1u);
    EXPECT_NEAR(d.figure.control[0].dose, 1.3, 1e-12);
}

TEST(Keyed, EndpointMapCarriesIcKeysWhateverThePrefix)
{
    const ProbitReportData d = compute_probit_report(lamprey(), settings("EC"));
    const auto keyed = engine::keyed_estimates(to_endpoint_estimates(d.endpoints));
    // Eleven levels with three keys each: the estimate, the lower limit and the upper limit.
    ASSERT_EQ(keyed.size(), 33u);
    // The checks sit inside a loop that would pass silently if the IC50 key were missing, so found
    // records that it was met.
    bool found = false;
    for (const auto& [key, value] : keyed) {
        if (key == "IC50") {
            ASSERT_TRUE(value.has_value());
            EXPECT_NEAR(*value, 1.250251991, 1e-8);
            found = true;
        }
        if (key == "IC50_LCL") {
            ASSERT_TRUE(value.has_value());
            // Fieller's limit from the covariance at the final estimate, the
            // inverse information at statsmodels' fitted proportions (oracle).
            EXPECT_NEAR(*value, 1.184430461, 1e-8);
        }
    }
    EXPECT_TRUE(found);
    // The prefix chosen in the settings changes the displayed names, not the keys.
    EXPECT_EQ(level(d.endpoints, 90).name, "EC90");
    ASSERT_EQ(d.model.summary.size(), 2u);
    EXPECT_EQ(d.model.summary[0][0][1], "Corrected Prop.");
}

}  // namespace
}  // namespace ostrivan::point
