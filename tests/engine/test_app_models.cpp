/*
 * Fits dose-response models to small fixed data sets and compares parameters, standard errors, R2
 * and AIC with reference numbers computed elsewhere. The data sets and the reference table are
 * joined by two strings, the data set name and the model name, so both sides must be renamed
 * together. Raw point lists go straight into fit_points, while tests of gating and of constant
 * data build dose rows first and enter through fit_and_compare_models. The residual normality test
 * is state that outlives a single fit, so a test that swaps it has to put the standard one back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "engine/app_models_v1.h"

using namespace ostrivan::engine;

namespace {
// Stands for a parameter without an upper limit when whole bound vectors are compared. Infinity
// equals itself, so EXPECT_EQ on such vectors works without a special case.
double kInfinity() { return std::numeric_limits<double>::infinity(); }
}  // namespace

namespace {

// One response per point: x[i] is the dose of y[i], and replicates appear as repeated doses. Both
// vectors must have the same length, since the tests index them together.
struct DataSet {
    std::vector<double> x, y;
};

// Writes the replicates of one dose next to each other: {0, 5} three times gives 0, 0, 0, 5, 5, 5.
// The response lists are typed in that order, so cycling through the doses instead would pair
// responses with the wrong dose.
std::vector<double> repeat(const std::vector<double>& doses, int times) {
    std::vector<double> out;
    for (double d : doses)
        for (int i = 0; i < times; ++i) out.push_back(d);
    return out;
}

// Built on the first call and kept for the rest of the run, so the references that tests take from
// at() stay valid. The reference numbers belong to exactly these values: changing one response
// means computing the rows of that set again.
const std::map<std::string, DataSet>& data_sets() {
    static const std::map<std::string, DataSet> sets = {
        {"algae",
         {{0, 0, 0.89, 0.89, 8.94, 8.94, 40, 40, 78.61, 78.61, 98.11, 98.11, 196.22, 196.22},
          {100.91, 111.22, 101.48, 90.78, 43.72, 35.84, 3.81, 7.01, 3.81, 3.61, 0.91, 1.54, 0.65, 0.19}}},
        {"decline24",
         {repeat({0, 1, 2, 4, 8, 16}, 4),
          {98, 102, 101, 99, 97, 95, 99, 96, 88, 84, 90, 86, 70, 66, 73, 69, 41, 45, 38, 44, 15, 12, 18, 14}}},
        {"increase", {repeat({0, 5, 10, 20, 40}, 3), {10, 12, 11, 14, 15, 13, 22, 20, 21, 35, 37, 36, 52, 50, 55}}},
        {"steep", {repeat({0, 1, 2, 3, 4, 5}, 3), {100, 100, 100, 100, 100, 100, 100, 99.9, 100, 0.1, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"flat", {repeat({0, 10, 20, 30}, 3), {50, 52, 48, 51, 49, 50, 50, 48, 52, 49, 51, 50}}},
        {"hormesis",
         {repeat({0, 1, 3, 10, 30, 100}, 3),
          {100, 98, 102, 118, 121, 116, 125, 122, 128, 90, 94, 88, 40, 44, 38, 8, 10, 6}}},
    };
    return sets;
}

// One reference fit. params and se run in the model's own parameter order, and se holds standard
// errors, not variances, so the covariance diagonal needs a square root before it is compared.
struct OracleFit {
    const char* set;
    const char* model;
    bool failed;
    std::vector<double> params, se;
    double r2, aic;
};

// tests/engine/models_oracle.py: scipy 1.10.1 curve_fit, maxfev 3000,
// ftol = xtol = 1e-5, trust-region reflective (bounded models) and
// Levenberg-Marquardt (Linear), at this module's start values and bounds.
const std::vector<OracleFit> kOracle = {
    {"algae", "Exponential", false, {105.8405294, 0.1076769682}, {2.310721421, 0.008635978405}, 0.9919604837, 81.64889271},
    {"algae", "Gompertz", false, {3.417190712e+13, -0.003996650367, -819.9856226}, {8.056466965e-11, 0.0003366228519, 69.14454667}, 0.9917274652, 84.04890139},
    {"algae", "Logistic", false, {62.20620211, -0.05955565322, 59.07561947}, {20.60248288, 0.07494031735, 30.81617132}, 0.5640256597, 139.5538954},
    {"algae", "Log-Logistic", false, {104.8594091, 1.362389433, 6.040445477}, {2.493089445, 0.155514498, 0.6469241229}, 0.9935607517, 80.5414932},
    {"algae", "Weibull", false, {107.1723303, 0.8765212007, 9.375837997}, {2.874949757, 0.1121660236, 0.8434454245}, 0.9924131483, 82.83756187},
    {"algae", "Linear", false, {64.09292237, -0.4633972557}, {11.95127515, 0.133633507}, 0.5005151652, 139.4578092},
    {"algae", "Logistic with Hormesis", false, {25.7000902, 24.82608707, -255.7057544, 253.6313488, 99.99997456, 0.4339499057}, {0, 14.81402648, 7.889363529e-13, 7.402431249e-15, 66.54409471, 0.242998661}, 0.3281698774, 151.6078051},
    {"decline24", "Exponential", false, {105.0460419, 0.1109269335}, {1.399958924, 0.004387918273}, 0.9853100527, 135.5913637},
    {"decline24", "Gompertz", false, {911.7430214, -0.04111612144, -18.9637105}, {719.9203996, 0.01200898771, 14.25391138}, 0.9908010983, 126.3574605},
    {"decline24", "Logistic", false, {194.4245483, -0.1692957281, 0.6279327299}, {31.78864624, 0.01526316605, 1.895805911}, 0.9920555338, 122.8388566},
    {"decline24", "Log-Logistic", false, {99.62903974, 1.771036263, 6.435778227}, {1.060670773, 0.07444775814, 0.1714835101}, 0.9935825031, 117.7161175},
    {"decline24", "Weibull", false, {101.4752308, 1.221907051, 9.038496969}, {1.137842297, 0.04968572029, 0.2144183002}, 0.9936235698, 117.5620439},
    {"decline24", "Linear", false, {96.83571429, -5.516589862}, {1.888216202, 0.2504667926}, 0.9566169892, 161.5810718},
    {"decline24", "Logistic with Hormesis", false, {9.508648799, 138.150334, -0.253414848, 3.628158995, 0.03554717404, 18.76400844}, {3.168068019, 16.1245513, 0.0415180355, 0.9594930039, 0, 0}, 0.9934925768, 124.0500872},
    {"increase", "Exponential", false, {14.93667697, -0.03222466188}, {1.373850973, 0.002800178889}, 0.9197330607, 90.82353538},
    {"increase", "Gompertz", false, {63.29990735, 0.05822033201, 11.05312387}, {3.719471362, 0.006461776522, 1.306805105}, 0.9892223994, 62.70521747},
    {"increase", "Logistic", false, {56.16529782, 0.1045538012, 14.73582503}, {1.550917986, 0.00688036135, 0.8262111504}, 0.9923336397, 57.59579762},
    {"increase", "Log-Logistic", false, {26.86110528, 25.20242872, 258.7804971}, {4.45454437, 0, 0}, -1.29890988e-07, 130.6594992},
    {"increase", "Weibull", false, {52.33333333, -34.63746934, 19.44027753}, {7.983779853, 0.006431729615, 0.4037186921}, 0.3575481559, 124.022546},
    {"increase", "Linear", false, {10.69166667, 1.078333333}, {0.9529054697, 0.04622270491}, 0.9766709907, 72.28863234},
    {"increase", "Logistic with Hormesis", false, {5.625433036, 54.24443909, 0.1332114237, 16.10483356, 0.0003143798863, 4.424261163e-09}, {15.54189536, 30.36504781, 0.06202970401, 10.76276433, 1.992470065, 101.6335522}, 0.9936257025, 60.82727647},
    {"steep", "Exponential", false, {119.1080095, 0.4157626561}, {16.26012363, 0.1062771859}, 0.66397223, 176.2765151},
    {"steep", "Gompertz", false, {100.0000007, -10.08641722, 2.793758564}, {0.01217213198, 0.6357752222, 0.01389406156}, 0.9999997036, -72.65969049},
    {"steep", "Logistic", false, {100, -16.01206829, 2.499999998}, {0.01217161239, 0.8166598904, 0.02550478825}, 0.9999997036, -72.65969049},
    {"steep", "Log-Logistic", false, {100.0720633, 29.99999972, 2.441884837}, {0.0469863503, 1.12662913, 0.01861376789}, 0.9999955826, -24.03266327},
    {"steep", "Weibull", false, {100, 24.8762126, 2.759333282}, {0.01217161239, 1.567973212, 0.0155444583}, 0.9999997036, -72.65969049},
    {"steep", "Linear", false, {114.2809524, -25.71238095}, {10.58692513, 3.496746309}, 0.7716569056, 169.322314},
    {"steep", "Logistic with Hormesis", false, {0.01111111144, 99.99999996, -43.6769102, 2.183298774, 2.702088942, 14.60015994}, {0.01200137167, 0.02078698548, 8.475343201e-05, 0.02019488907, 10179.40073, 17897.31356}, 0.9999996542, -63.88497825},
    {"flat", "Exponential", false, {50, -1.216683256e-12}, {0.6831300292, 0.0007302965802}, 0, 44.18443228},
    {"flat", "Gompertz", false, {50.00000003, -0.03902993376, 293.2377816}, {6.03695189, 231.7869723, 1480625.9}, -7.879975841e-07, 46.18444174},
    {"flat", "Logistic", false, {50.00000009, -0.05887900873, 206.9801011}, {2.874825961, 241.0303735, 696799.1462}, -4.773758964e-07, 46.18443801},
    {"flat", "Log-Logistic", false, {50.00001398, 7.298167015, 126.9787016}, {0.6143490895, 37245.81688, 931060.5121}, -2.627389122e-07, 46.18443543},
    {"flat", "Weibull", false, {49.99995995, 1.577207776, 14785.72703}, {0.8279316599, 1511.867151, 87312452.53}, -1.63355864e-06, 46.18445188},
    {"flat", "Linear", false, {50.00000005, -3.17877015e-09}, {0.4714045212, 0.006285108421}, -8.881784197e-16, 44.18443228},
    {"flat", "Logistic with Hormesis", false, {35.96471762, 50.00000064, -2.032627993, 76.22999952, 0.592368694, 0.8215785419}, {0, 0.745356136, 8.432953739e-08, 1.87723914e-10, 833632.2595, 140765.0862}, -3.850202177e-07, 52.1844369},
    {"hormesis", "Exponential", false, {118.4277869, 0.03033829598}, {4.153321585, 0.004298703418}, 0.9322989915, 141.4772582},
    {"hormesis", "Gompertz", false, {141.6009991, -0.05958638119, 26.11257401}, {39.28106277, 0.0338232709, 5.743355567}, 0.9449450776, 139.7554018},
    {"hormesis", "Logistic", false, {108.3728387, -31.83145281, 11.50118153}, {6.461507409, 0, 0}, 0.7673202481, 165.6993738},
    {"hormesis", "Log-Logistic", false, {114.4623474, 1.934738028, 21.88302455}, {3.397724049, 0.3264476843, 2.188679842}, 0.9594016576, 134.2725291},
    {"hormesis", "Weibull", false, {114.1728306, 1.621072507, 29.02200139}, {3.926713245, 0.385593132, 2.52608904}, 0.9512079472, 137.5816529},
    {"hormesis", "Linear", false, {106.3824905, -1.080751921}, {5.43117258, 0.1267872452}, 0.819537178, 159.1248849},
    {"hormesis", "Logistic with Hormesis", false, {24.33333333, 114.4214882, -8.42017007, 10.12195791, 24.1620868, 21.00367306}, {6.112631463, 4.99094269, 0.000937085776, 0.06469789238, 0, 0}, 0.9167072281, 153.2079507},
};

}  // namespace

// Fits whose optimum is not identified (a parameter drifts along a flat
// valley, or six parameters on four doses): the stopping point depends on
// rounding in the SVD, so only the fit statistics the reports print are
// compared, or nothing at all where even those are path-dependent.
enum class Compare { Everything, Statistics, Nothing };

// Pairs that are not listed get the strictest comparison, so a new reference row is checked in
// full unless it is entered here. The names must match the table letter for letter: a misspelt
// entry has no effect and its pair is compared in full.
Compare comparison_for(const std::string& set, const std::string& model) {
    static const std::map<std::pair<std::string, std::string>, Compare> special = {
        {{"algae", "Gompertz"}, Compare::Nothing},
        {{"flat", "Logistic with Hormesis"}, Compare::Nothing},
        {{"algae", "Logistic with Hormesis"}, Compare::Statistics},
        {{"increase", "Weibull"}, Compare::Statistics},
        {{"steep", "Logistic with Hormesis"}, Compare::Statistics},
        {{"hormesis", "Logistic with Hormesis"}, Compare::Statistics},
        {{"flat", "Gompertz"}, Compare::Statistics},
        {{"flat", "Logistic"}, Compare::Statistics},
        {{"flat", "Log-Logistic"}, Compare::Statistics},
        {{"flat", "Weibull"}, Compare::Statistics},
        {{"flat", "Linear"}, Compare::Statistics},
    };
    // The map is const, so the lookup goes through find. Indexing would also have inserted
    // Everything, the first enumerator, for an unknown pair.
    const auto it = special.find({set, model});
    return it == special.end() ? Compare::Everything : it->second;
}

// Fits each data set once, then walks the reference rows against the stored results. The
// assertions on a missing or failed record leave the whole test, so the rows after such a record
// are not compared in that run.
TEST(ModelFits, MatchTheReferenceSolverForEveryModelWithBoundsActiveAndInactive) {
    std::map<std::string, ModelFitResults> fits;
    for (const auto& [name, ds] : data_sets()) fits[name] = fit_points(ds.x, ds.y, 5);
    for (const auto& o : kOracle) {
        SCOPED_TRACE(std::string(o.set) + " / " + o.model);
        // The record pointer points into the stored results, which stay unchanged while a row is
        // checked. It is null when the model has no entry, hence the check before the first use.
        const ModelFitRecord* r = fits[o.set].find(o.model);
        ASSERT_NE(r, nullptr);
        ASSERT_FALSE(r->failed) << r->failure;
        const Compare what = comparison_for(o.set, o.model);
        // Comes after the failure check on purpose: even a pair whose numbers are not compared
        // must still end in a successful fit.
        if (what == Compare::Nothing) continue;
        EXPECT_NEAR(*r->r2, o.r2, 5e-6);
        // Infinity minus infinity is NaN, so an infinite AIC is compared by kind and not by
        // distance.
        if (std::isinf(o.aic)) EXPECT_TRUE(std::isinf(*r->aic));
        else EXPECT_NEAR(*r->aic, o.aic, 1e-3);
        if (what != Compare::Everything) continue;
        const std::size_t k = o.params.size();
        // Guards the loop below, which indexes both parameter lists and a k by k covariance by the
        // reference count.
        ASSERT_EQ(r->params.size(), k);
        for (std::size_t i = 0; i < k; ++i) {
            // The tolerance is relative for values above 1 and absolute below. For the algae
            // Exponential, 105.84 may be off by about 0.0053 and the rate 0.1077 by 0.00005.
            EXPECT_NEAR(r->params[i], o.params[i], 5e-5 * std::max(1.0, std::abs(o.params[i]))) << "param " << i;
            // The covariance is a flat k by k matrix, so the variance of parameter i is at i * k +
            // i: entries 0, 4 and 8 for three parameters.
            const double se = std::sqrt(r->covariance[i * k + i]);
            // The floor of 1e-3 leaves a tolerance of 5e-7 where the reference error is 0, as for
            // the slope and midpoint of the Logistic on the hormesis data. A purely relative
            // tolerance would demand an exact zero there.
            EXPECT_NEAR(se, o.se[i], 5e-4 * std::max(1e-3, std::abs(o.se[i]))) << "se " << i;
        }
    }
}

TEST(ModelFits, RecordsCarryTheFitStatistics) {
    const DataSet& ds = data_sets().at("decline24");
    const ModelFitResults res = fit_points(ds.x, ds.y, 6);
    ASSERT_EQ(res.results.size(), 7u);
    // The results keep the order of model_names(), which matters beyond display because an AIC tie
    // goes to the earlier model.
    for (std::size_t i = 0; i < res.results.size(); ++i) EXPECT_EQ(res.results[i].first, model_names()[i]);
    const ModelFitRecord& w = *res.find("Weibull");
    EXPECT_EQ(*w.n, 24);
    EXPECT_EQ(*w.num_params, 3);
    EXPECT_EQ(w.covariance.size(), 9u);
    // Residual_Std is the divisor-n SD about the residual mean; MSE = SSR/n.
    double ssr = 0, sum = 0;
    // The residuals are kept because their mean is known only after this pass, and the spread
    // about that mean needs a second one.
    std::vector<double> res_v;
    for (std::size_t i = 0; i < ds.x.size(); ++i) {
        const double r = ds.y[i] - model_value("Weibull", ds.x[i], w.params);
        res_v.push_back(r);
        ssr += r * r;
        sum += r;
    }
    // SSR / n equals the variance about the mean plus the squared mean. The two statistics agree
    // only if the residuals average zero, which a Weibull fit without a free offset does not
    // promise, so each is checked against its own formula.
    double var = 0;
    for (double r : res_v) var += (r - sum / 24) * (r - sum / 24);
    EXPECT_NEAR(*w.mse, ssr / 24, 1e-12);
    EXPECT_NEAR(*w.residual_std, std::sqrt(var / 24), 1e-12);
    // Lowest AIC: Weibull (117.562) just below Log-Logistic (117.716).
    ASSERT_TRUE(res.best_model.has_value());
    EXPECT_EQ(*res.best_model, "Weibull");
}

TEST(ModelFits, AFailedModelLeavesTheOthersFitted) {
    // Evaluation limit 12: scipy's trust-region and MINPACK runs with the
    // same limit stop Gompertz, Logistic and the hormesis model and finish
    // the other four (models_oracle.py, "limit 12").
    const DataSet& ds = data_sets().at("decline24");
    ModelFitSettings settings;
    settings.max_evaluations = 12;
    // Only the limit differs from the default settings. A model that is stopped keeps its entry,
    // so there are still seven results.
    const ModelFitResults res = fit_points(ds.x, ds.y, 6, settings);
    ASSERT_EQ(res.results.size(), 7u);
    const std::set<std::string> failing = {"Gompertz", "Logistic", "Logistic with Hormesis"};
    for (const auto& [name, rec] : res.results) {
        SCOPED_TRACE(name);
        // Checks both directions: a listed model must fail and an unlisted one must not.
        EXPECT_EQ(rec.failed, failing.count(name) == 1);
        if (rec.failed) {
            // Each operand asks whether the optional holds a value, so a stored 0 would count as
            // present and fail the check. A failed record must leave its statistics empty, not
            // zero.
            EXPECT_FALSE(rec.r2 || rec.mse || rec.aic || rec.shapiro_p || rec.n || rec.num_params || rec.residual_std);
            EXPECT_TRUE(rec.params.empty());
        } else {
            EXPECT_TRUE(rec.r2 && rec.aic && rec.n);
        }
    }
    // The choice is made among the models that finished. Weibull also wins with the full limit, so
    // the three stopped models do not change the outcome here.
    EXPECT_EQ(*res.best_model, "Weibull");
}

TEST(ModelFits, NumericFailuresGiveFailedRecords) {
    // Increasing responses below zero: the Logistic start (y_max < 0) lies
    // below its lower bound a >= 0, as scipy reports "x0 is infeasible".
    const std::vector<double> x = repeat({0, 1, 2, 5, 10}, 3);
    // The largest response is -16.64, so a start for a taken from it is negative. Linear has no
    // bounds and therefore still fits the same data.
    const std::vector<double> y = {-91.75, -91.74, -91.73, -85.58, -85.59, -85.59, -22.1, -22.1,
                                   -22.1,  -16.66, -16.64, -16.66, -91.54, -91.54, -91.55};
    const ModelFitResults res = fit_points(x, y, 5);
    const ModelFitRecord* logistic = res.find("Logistic");
    ASSERT_NE(logistic, nullptr);
    EXPECT_TRUE(logistic->failed);
    ASSERT_NE(res.find("Linear"), nullptr);
    EXPECT_FALSE(res.find("Linear")->failed);

    // Doses up to 10000 with an increasing start: the exponential overflows
    // in the Jacobian (scipy: "array must not contain infs or NaNs").
    const std::vector<double> x2 = {0, 0, 0.1, 0.1, 1, 1, 10, 10, 10000, 10000};
    // The rising Exponential starts with a rate of minus one over the median positive dose, here
    // about -1 / 5.5. At dose 10000 that asks for exp(1818), while a double overflows a little
    // above exp(709).
    const std::vector<double> y2 = {51.6, 3.5, 55.0, 84.7, 8.4, 27.4, 76.5, 60.8, 31.3, 62.9};
    const ModelFitResults res2 = fit_points(x2, y2, 5);
    ASSERT_NE(res2.find("Exponential"), nullptr);
    EXPECT_TRUE(res2.find("Exponential")->failed);
    EXPECT_NE(res2.find("Linear"), nullptr);
}

// Turns parallel lists into dose rows: values[i] holds the replicates of doses[i], and there must
// be at least as many value lists as doses because no length is checked. Dose 0 gets the label
// Control, and the numeric dose is stored beside the label.
std::vector<DoseGroupRow> rows_from(const std::vector<double>& doses, const std::vector<std::vector<double>>& values) {
    std::vector<DoseGroupRow> rows;
    for (std::size_t i = 0; i < doses.size(); ++i) {
        DoseGroupRow r;
        r.dose = doses[i] == 0 ? "Control" : std::to_string(doses[i]);
        r.dose_numeric = doses[i];
        double sum = 0;
        for (double v : values[i]) {
            r.values.push_back(v);
            sum += v;
        }
        // An empty group would divide by zero. Its mean stays without a value instead, and such a
        // row does not count as a valid dose.
        if (!values[i].empty()) r.mean = sum / static_cast<double>(values[i].size());
        rows.push_back(r);
    }
    return rows;
}

TEST(ModelFits, GatesOnPointsAndDoses) {
    // 4 points: nothing fitted.
    EXPECT_TRUE(fit_and_compare_models(rows_from({0, 1, 2}, {{10, 9}, {8}, {5}})).empty());
    // 5 points on 3 doses: six models, no hormesis entry.
    const ModelFitResults five = fit_and_compare_models(rows_from({0, 1, 2}, {{10, 9.5}, {8, 7.5}, {5}}));
    // The hormesis model has six parameters, more than the five points here. It is left out
    // altogether and not stored as failed, so a lookup gives null.
    EXPECT_EQ(five.results.size(), 6u);
    EXPECT_EQ(five.find("Logistic with Hormesis"), nullptr);
    // Two doses with many replicates: fewer than 3 valid doses.
    EXPECT_TRUE(fit_and_compare_models(rows_from({0, 10}, {{10, 9, 11, 10}, {5, 6, 4, 5}})).empty());
    // A row without a dose number counts as a valid dose but gives no points;
    // rows without a mean do not count.
    std::vector<DoseGroupRow> rows = rows_from({0, 1}, {{10, 9, 11}, {5, 6, 4}});
    // dose_numeric is left unset. The row raises the valid doses from two to three, but its two
    // responses are not added to the six points of the other rows.
    DoseGroupRow label_only;
    label_only.dose = "Vehicle";
    label_only.mean = 10.0;
    label_only.values = {9.0, 11.0};
    rows.push_back(label_only);
    EXPECT_EQ(fit_and_compare_models(rows).results.size(), 7u);  // 6 points: the hormesis model too
    // Still six points, but without its mean the row no longer counts, which leaves two valid
    // doses and therefore no fit.
    rows.back().mean.reset();
    EXPECT_TRUE(fit_and_compare_models(rows).empty());
}

TEST(ModelFits, StartValuesAndBoundsFollowTheData) {
    const std::vector<double> x = {0, 0, 2, 2, 4, 6, 8};
    const std::vector<double> dec = {10, 12, 8, 7, 5, 3, 1};
    const std::vector<double> inc = {1, 3, 4, 5, 7, 9, 12};
    // top = mean at dose 0 = 11, median of positive doses = 4, x_max = 8.
    EXPECT_EQ(bounds_and_start("Exponential", x, dec).start, (std::vector<double>{11, 0.25}));
    // The model is a * exp(-b * x), so a rising response needs a negative rate. Its size is one
    // over the median positive dose, 1 / 4.
    EXPECT_EQ(bounds_and_start("Exponential", x, inc).start, (std::vector<double>{2, -0.25}));
    // A rising Logistic levels off at a, so a starts at the largest response, 12. The falling case
    // below starts at the control mean, 11, and turns the sign of the slope.
    EXPECT_EQ(bounds_and_start("Logistic", x, inc).start, (std::vector<double>{12, 1.0, 4}));
    EXPECT_EQ(bounds_and_start("Logistic", x, dec).start, (std::vector<double>{11, -1.0, 4}));
    // The midpoint limit 80 is ten times the highest dose. The slope limit 30 is reached in
    // practice: the Log-Logistic fit of the steep data stops at 29.9999997.
    EXPECT_EQ(bounds_and_start("Log-Logistic", x, dec).upper, (std::vector<double>{kInfinity(), 30, 80}));
    EXPECT_EQ(bounds_and_start("Linear", x, dec).start, (std::vector<double>{11, (1 - 11) / 8.0}));
    // The rising slope runs from the single response 1 to 12, giving 11 / 8 = 1.375, although the
    // intercept starts at the control mean 2. The falling slope above does use the control mean:
    // (1 - 11) / 8 = -1.25.
    EXPECT_EQ(bounds_and_start("Linear", x, inc).start, (std::vector<double>{2, (12 - 1) / 8.0}));
    // Empty bound vectors mean an unconstrained fit, which is how Linear is handled.
    EXPECT_TRUE(bounds_and_start("Linear", x, inc).lower.empty());
    EXPECT_EQ(bounds_and_start("Logistic with Hormesis", x, inc).upper[0], 4.0);
    EXPECT_EQ(bounds_and_start("Logistic with Hormesis", x, dec).upper[0], 11.0);
    EXPECT_EQ(bounds_and_start("Logistic with Hormesis", x, dec).upper[3], 24.0);
    // A top at or below zero falls back to 1.
    EXPECT_EQ(bounds_and_start("Gompertz", x, {-1, -3, 8, 7, 5, 3, 1}).start, (std::vector<double>{1.0, 0.125, 4}));
}

TEST(ModelFits, AicTiesKeepTheEarlierModelAndPoorFitsAreNeverBest) {
    // Data on a straight line through zero response change: Exponential with
    // b -> 0 and Linear with b -> 0 reach the same SSR; both have k = 2.
    const DataSet& ds = data_sets().at("flat");
    const ModelFitResults res = fit_points(ds.x, ds.y, 4);
    ASSERT_TRUE(res.best_model.has_value());
    EXPECT_NEAR(*res.find("Exponential")->aic, *res.find("Linear")->aic, 1e-6);
    // Both AIC values are about 44.184. The three-parameter curves fit the flat data equally well
    // but pay 2 for the extra parameter, 46.184, so the tie is between these two alone.
    EXPECT_EQ(*res.best_model, "Exponential");
    // The increasing data give Log-Logistic R2 = 0 and Weibull 0.358; every
    // R2 below -0.5 would get AIC +inf.
    const DataSet& inc = data_sets().at("increase");
    const ModelFitResults r2 = fit_points(inc.x, inc.y, 5);
    // The hormesis model has the higher R2 here, 0.9936 against 0.9923, but its three extra
    // parameters cost 6 in AIC: 60.83 against 57.60 for the Logistic.
    EXPECT_EQ(*r2.best_model, "Logistic");
    for (const auto& [name, rec] : r2.results)
        if (!rec.failed && *rec.r2 < -0.5) EXPECT_TRUE(std::isinf(*rec.aic));
}

// scipy 1.10.1 stats.shapiro of the algae fits' residuals.
constexpr double kShapiroAlgaeLogLogistic = 0.77543705701828;
// Lies just above 0.05, and the tolerance of 1e-4 used below keeps the computed value on the same
// side.
constexpr double kShapiroAlgaeExponential = 0.05084364116191864;

TEST(ModelFits, ShapiroPIsTheNormalityOfTheResiduals) {
    const DataSet& ds = data_sets().at("algae");
    set_residual_normality_test([](const std::vector<double>& r) { return static_cast<double>(r.size()) / 100.0; });
    const ModelFitResults with = fit_points(ds.x, ds.y, 7);
    // A null function switches the test off: the fit still succeeds, but its p value is absent.
    set_residual_normality_test(nullptr);
    const ModelFitResults without = fit_points(ds.x, ds.y, 7);
    // Must run before the third fit and before any other test relies on the p value. No assertion
    // stands ahead of it that could leave the test early with the hook still changed.
    restore_shapiro_wilk_normality_test();
    const ModelFitResults standard = fit_points(ds.x, ds.y, 7);
    EXPECT_DOUBLE_EQ(*with.find("Log-Logistic")->shapiro_p, 0.14);
    EXPECT_FALSE(without.find("Log-Logistic")->shapiro_p.has_value());
    // scipy.stats.shapiro of the residuals (models_oracle.py, "sw").
    EXPECT_NEAR(*standard.find("Log-Logistic")->shapiro_p, kShapiroAlgaeLogLogistic, 1e-4);
    EXPECT_NEAR(*standard.find("Exponential")->shapiro_p, kShapiroAlgaeExponential, 1e-4);
}

TEST(ModelFits, LinearCovarianceIsTheLeastSquaresCovariance) {
    // statsmodels 0.13.5 OLS on the flat data: bse 0.68313005, 0.03651484.
    // (scipy's leastsq reports 0.4714 and 0.0063 here: its MINPACK Jacobian
    // step relative to a slope of -3e-9 is lost in rounding.)
    const DataSet& ds = data_sets().at("flat");
    const ModelFitResults res = fit_points(ds.x, ds.y, 4);
    const ModelFitRecord& lin = *res.find("Linear");
    // By hand: SSR is 20 on 12 points, so the residual variance is 20 / 10 = 2. With mean dose 15
    // and a dose sum of squares of 1500, the intercept error is sqrt(2 * (1/12 + 225/1500)) =
    // 0.68313 and the slope error sqrt(2/1500) = 0.036515. Entries 0 and 3 are the diagonal of the
    // 2 by 2 matrix.
    EXPECT_NEAR(std::sqrt(lin.covariance[0]), 0.68313005, 1e-7);
    EXPECT_NEAR(std::sqrt(lin.covariance[3]), 0.03651484, 1e-8);
}

TEST(ModelFits, AlgaeVolumeReferenceThroughThePreparedRows) {
    // The herbicide algae-volume data as dose groups of two replicates.
    const std::vector<double> doses = {0, 0.89, 8.94, 40, 78.61, 98.11, 196.22};
    const std::vector<std::vector<double>> values = {{100.91, 111.22}, {101.48, 90.78}, {43.72, 35.84}, {3.81, 7.01},
                                                     {3.81, 3.61},     {0.91, 1.54},    {0.65, 0.19}};
    // The rows must expand to the same 14 points as the algae set above, so this covers the path
    // from grouped rows to points as well as the fit.
    const ModelFitResults res = fit_and_compare_models(rows_from(doses, values));
    const ModelFitRecord* ll = res.find("Log-Logistic");
    ASSERT_NE(ll, nullptr);
    ASSERT_FALSE(ll->failed);
    // As printed with four decimals: top, slope, EC50 and their standard errors.
    const std::vector<double> printed = {104.8594, 1.3624, 6.0404};
    const std::vector<double> printed_se = {2.4931, 0.1555, 0.6469};
    for (int i = 0; i < 3; ++i) {
        // Half a unit of the fourth decimal. The EC50 uses most of it: 6.040445 against the
        // printed 6.0404 is 0.000045 off.
        EXPECT_NEAR(ll->params[i], printed[i], 5e-5);
        EXPECT_NEAR(std::sqrt(ll->covariance[i * 3 + i]), printed_se[i], 5e-5);
    }
    EXPECT_EQ(*res.best_model, "Log-Logistic");
    EXPECT_EQ(*ll->n, 14);
}

TEST(ModelFits, AConstantResponseHasNoR2AndChoosesNoModel) {
    // Every model fits a constant perfectly: R2 = 1 - SSR / SST is 0 / 0.
    // Values whose mean is off by an ulp (0.1 three times) count as constant too.
    for (double level : {0.0, 50.0, 0.1}) {
        SCOPED_TRACE(level);
        const std::vector<double> doses = {0, 1, 3.2, 10, 32};
        // Five doses with three replicates pass the gates on points and doses, so the absent R2
        // comes from the constant response and not from too little data.
        const ModelFitResults res =
            fit_and_compare_models(rows_from(doses, std::vector<std::vector<double>>(5, {level, level, level})));
        ASSERT_FALSE(res.empty());
        EXPECT_TRUE(res.response_constant);
        EXPECT_FALSE(res.best_model.has_value());
        for (const auto& [name, rec] : res.results)
            EXPECT_FALSE(rec.r2.has_value()) << name;
        // Naming a model does not get round the missing R2: the decision stays off the model and
        // reports -1 as its best R2.
        const EndpointDecision d = EndpointPolicy::algae().judge(res, std::string("Linear"));
        EXPECT_FALSE(d.uses_model);
        EXPECT_EQ(d.best_r2, -1.0);
        // No model: the estimates come from interpolation, which finds no effect.
        const EndpointDecision full = EndpointPolicy::algae().decide(
            rows_from(doses, std::vector<std::vector<double>>(5, {level, level, level})), res, 50);
        EXPECT_FALSE(full.uses_model);
    }
    // A response that varies keeps its R2.
    const ModelFitResults varied = fit_and_compare_models(rows_from({0, 1, 3.2, 10, 32}, {{0, 0.1}, {1, 2}, {20, 22}, {60, 62}, {95, 97}}));
    // The counterpart to the loop: the flag must stay off for data with a real effect, or each
    // data set would lose its model.
    EXPECT_FALSE(varied.response_constant);
    ASSERT_TRUE(varied.best_model.has_value());
    EXPECT_TRUE(varied.find(*varied.best_model)->r2.has_value());
}
