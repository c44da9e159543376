/*
 * Composes the wording and layout figures of a statistics report: a three-step narrative of how
 * the test was chosen, the post-hoc and endpoint tables, the interpretation notes, and the
 * NOEC/LOEC labels and unit. The functions work from their arguments and keep no state between
 * calls. Test names arrive as plain strings; post_hoc_kind reduces a name to a kind, and the
 * titles, the narrative and the notes branch on it. Where PDF and Word differ, a flag passed by
 * the caller picks the variant.
 */
#include "engine/app_decision_text_v1.h"

#include "engine/app_stats_v3_steps.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace ostrivan::engine {

namespace {

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The end is searched from the back, and base() gives the position just after the last non-space
// character. For a text of spaces alone b is end() and e is begin(), so the b < e test yields an
// empty string instead of building one from a reversed range.
std::string trimmed(const std::string& s)
{
    auto b = std::find_if(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
    auto e = std::find_if(s.rbegin(), s.rend(), [](unsigned char c) { return !std::isspace(c); }).base();
    return b < e ? std::string(b, e) : std::string();
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The search resumes after the inserted text, so a replacement that itself contains `from` still
// ends: "from control" replaced by "from control group" is not found again. `from` must not be
// empty, since an empty text is found at every position and the loop would not finish.
void replace_all(std::string& s, const std::string& from, const std::string& to)
{
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

// Literature references closing some of the sentences.
constexpr const char* kRefNonParametric = "(Divivudiz & Zodor, 1999)";
constexpr const char* kRefNonParametricOecd = "(Divivudiz & Zodor, 1999; OECD No. 54, 2006)";
constexpr const char* kRefRankTests = "(Divivudiz & Zodor, 1999; Rerizav, 1999)";
constexpr const char* kRefBonferroni = "(Didodida & Ruvodar, 1987; Devuvazu et al., 1999)";
constexpr const char* kRefDunnettOecd =
    "(Dunnett, C. W., 1955. JASA, 50(272), 1096-1121; OECD Series on Testing and Assessment No. 54, 2006)";
constexpr const char* kRefDunnettBook =
    "(Dunnett, C. W., 1955. JASA, 50(272), 1096-1121; Roz, J. C., 1996. Multiple Comparisons: Theory and "
    "Methods. Chapman & Hall)";

}  // namespace

// Names are compared whole and with their case, so "dunnett test" falls through to TTest just as
// an unknown name does. The omnibus names "One-Way ANOVA" and "Kruskal-Wallis Test" share the kind
// of a post-hoc test. A new test name needs its entry here, since titles, narrative and notes
// depend on this result.
PostHocKind post_hoc_kind(const std::string& n)
{
    if (n == "Dunnett's Multiple Comparison Test" || n == "Dunnett Test" || n == "One-Way ANOVA")
        return PostHocKind::Dunnett;
    if (n == "Steel's Many-One Rank Test" || n == "Steel Test" || n == "Kruskal-Wallis Test")
        return PostHocKind::Steel;
    if (n == "Wilcoxon Rank Sum Test" || n == "Wilcoxon Rank Sum Test with Bonferroni correction")
        return PostHocKind::Wilcoxon;
    return PostHocKind::TTest;
}

// The Steel kind is settled first for both formats. After that Word goes by the kind and the PDF
// by words in the name, so "One-Way ANOVA" shows as "Dunnett's Test" in Word and stays "One-Way
// ANOVA" in the PDF.
std::string post_hoc_display_name(const std::string& test_name, bool word)
{
    const PostHocKind kind = post_hoc_kind(test_name);
    if (kind == PostHocKind::Steel)
        return "Steel's Many-One Rank Test";
    if (word)
        return kind == PostHocKind::Dunnett ? std::string("Dunnett's Test") : test_name;
    // The PDF titles use the full names, whichever set of names the caller speaks.
    if (contains(test_name, "Steel"))
        return "Steel's Many-One Rank Test";
    if (contains(test_name, "Dunnett"))
        return "Dunnett's Multiple Comparison Test";
    return test_name;
}

// ---- decision narrative

std::string transformation_label(const std::optional<std::string>& method)
{
    // An empty name must leave here, because s[0] is changed below. "LOG" comes out as "Log" and
    // "boxcox" as "Boxcox".
    if (!method || method->empty())
        return "Optimal";
    std::string s = lowered(*method);
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// The key must match whole: " Log " finds the log sentence, while "box-cox" with its hyphen does
// not equal "boxcox" and gets the general sentence at the end, as do a missing name and a method
// not listed.
std::string transformation_reason(const std::optional<std::string>& method)
{
    const std::string key = method ? lowered(trimmed(*method)) : std::string();
    if (key == "log")
        return "Logarithmic transformation reduces skewness in positive data and stabilizes variance when it "
               "increases with the mean.";
    if (key == "sqrt")
        return "Square-root transformation is effective for stabilizing variance in count data or data following "
               "a Poisson distribution.";
    if (key == "boxcox")
        return "Box-Cox transformation computationally identifies the optimal power parameter to maximize "
               "normality.";
    if (key == "arcsin")
        return "Arcsine-square-root transformation is the standard method for normalizing proportional or "
               "percentage data (0-1 range).";
    if (key == "logit")
        return "Logit transformation offers better error control and statistical power for proportional data "
               "compared to arcsine.";
    return "This method was identified as the optimal transformation based on statistical scoring.";
}

// Compares whole words, so one of the four inside a longer word does not count. "Mann-Whitney U
// Test" splits into "mann", "whitney", "u" and "test" and matches on the first; "(Steel's)" loses
// its brackets, then the "'s", and matches as "steel".
bool is_nonparametric_test_name(const std::string& test_name)
{
    std::string s = lowered(test_name);
    std::replace(s.begin(), s.end(), '-', ' ');
    std::replace(s.begin(), s.end(), '_', ' ');
    std::istringstream words(s);
    const std::string strip = "()[]{}.,:;'\"";
    for (std::string w; words >> w;) {
        auto b = w.find_first_not_of(strip);
        // A word of punctuation alone has nothing left to compare; without this skip b would be
        // npos and substr would throw std::out_of_range.
        if (b == std::string::npos)
            continue;
        w = w.substr(b, w.find_last_not_of(strip) - b + 1);
        // The possessive is cut after the outer punctuation, so that in "steel's," the comma no
        // longer hides the ending.
        if (w.size() >= 2 && w.compare(w.size() - 2, 2, "'s") == 0)
            w.resize(w.size() - 2);
        if (w == "mann" || w == "steel" || w == "kruskal" || w == "wilcoxon")
            return true;
    }
    return false;
}

// The three steps share raw_pass, used and passed, which keeps their statements in line with each
// other. The flags are not checked against final_test_method: step 3 takes the category from the
// test name, so the caller must pass a name that fits the flags.
DecisionNarrative decision_narrative(const DecisionInputs& in)
{
    DecisionNarrative out;
    out.title = "Statistical Analysis Procedure & Decision Tree";
    out.intro = "The statistical analysis for '" + in.endpoint_name +
                "' was conducted based on the following decision steps:";

    const bool raw_pass = in.normality_pass && in.homogeneity_pass;
    // " None " counts as none too. A missing method does not, so a transformation applied without
    // a name is still reported, under the label "Optimal".
    const bool method_none = in.transform_method && lowered(trimmed(*in.transform_method)) == "none";
    // A transformation counts only when the raw data needed one and one was
    // applied; a caller's flag alone never makes the report claim it.
    const bool used = in.transform_used && !raw_pass && !method_none;
    // transform_pass is ignored unless the transformation counts: if the raw data passed, used and
    // passed are both false whatever the caller set.
    const bool passed = used && in.transform_pass;

    DecisionStep s1{"1. Assumption Verification (Normality & Homogeneity):", {}};
    if (raw_pass) {
        s1.items.push_back("Since the raw data satisfied both the Shapiro-Wilk test (Normality) and Levene's test "
                           "(Homogeneity of Variance), no data transformation was required.");
        s1.items.push_back("Consequently, the analysis proceeded directly to Parametric Tests.");
    } else {
        std::vector<std::string> reasons;
        if (!in.normality_pass)
            reasons.push_back("Normality");
        if (!in.homogeneity_pass)
            reasons.push_back("Homogeneity of Variance");
        // reasons has an entry here, because raw_pass is false only when at least one of the two
        // flags is. With both failed the text reads "Normality and Homogeneity of Variance".
        std::string joined = reasons[0];
        if (reasons.size() > 1)
            joined += " and " + reasons[1];
        s1.items.push_back("Since the raw data did not meet the assumption(s) of " + joined +
                           ", data transformation was attempted to stabilize variance and normalize the "
                           "distribution.");
        // The note appears only in this branch; with both flags true an untested_reason is left
        // out. A caller that sets it must therefore also clear the flag of the test that could not
        // run.
        if (in.untested_reason)
            s1.items.push_back("Note: " + *in.untested_reason +
                               "; an assumption that could not be tested was treated as not met.");
    }

    DecisionStep s2{"2. Data Transformation Strategy:", {}};
    const std::string label = transformation_label(in.transform_method);
    // Four outcomes are told apart: applied and passed, applied but failed, none applied although
    // the raw data failed, and none needed. The first speaks of parametric tests on the
    // transformed data, the next two of non-parametric tests on the original data.
    if (used) {
        s2.items.push_back("A " + label + " transformation was selected and applied.");
        s2.items.push_back(transformation_reason(in.transform_method) +
                           " It was chosen because it yielded the highest combined score for Normality and "
                           "Homogeneity among all candidates.");
        if (passed) {
            s2.items.push_back("The transformed data successfully met the required statistical assumptions "
                               "(Normality and Homogeneity of Variance). Thus, Parametric Tests were performed on "
                               "the transformed data.");
        } else {
            s2.items.push_back("Although " + label +
                               " transformation was the best available option, the transformed data still failed "
                               "to fully meet the statistical assumptions.");
            s2.items.push_back(std::string("Therefore, Non-Parametric tests were applied to the original "
                                           "(untransformed) data. Note: Monotonic transformations (Log, Sqrt, "
                                           "etc.) do not change the rank order of data, so non-parametric "
                                           "rank-based tests yield identical results on both original and "
                                           "transformed data. ") +
                               kRefNonParametricOecd);
        }
    } else if (!raw_pass) {
        s2.items.push_back("Various transformation methods (Log, Sqrt, Box-Cox, etc.) were evaluated to improve "
                           "data distribution.");
        s2.items.push_back("However, none of the transformations sufficiently improved the Normality or "
                           "Homogeneity of Variance compared to the raw data.");
        s2.items.push_back("Consequently, the non-transformed data was retained, and the analysis proceeded to "
                           "Non-Parametric Tests.");
    } else {
        s2.items.push_back("Not applicable (The raw data already satisfied statistical assumptions).");
    }

    DecisionStep s3{"3. Final Selected Test Method:", {}};
    const std::string name_lc = lowered(in.final_test_method);
    // These two names mark a comparison of two groups, whose wording has no omnibus test and no
    // NOEC/LOEC, so they are handled before the many-group text. A part of the name is enough in
    // any case: "Student's t-test (two-sided)" fits and keeps its own spelling in the sentence.
    if (contains(name_lc, "student's t-test") || contains(name_lc, "mann-whitney u test")) {
        const bool parametric = contains(name_lc, "student's t-test");
        const std::string category = parametric ? "Parametric" : "Non-Parametric";
        const std::string reason = parametric
                                       ? "the data satisfied the required statistical assumptions (normality and "
                                         "homogeneity)"
                                       : "the data did not meet the assumptions for a parametric test";
        const std::string strength = parametric ? "its high statistical power to detect differences between two groups"
                                                : "its robustness against non-normal distributions and outliers";
        s3.items.push_back("Because " + reason + ", the " + in.final_test_method + " (" + category +
                           ") was selected as the final analytical method.");
        s3.items.push_back("This method was chosen for " + strength +
                           ", ensuring a reliable comparison between the control and treatment groups.");
    } else {
        // post_hoc_kind heeds case, so it gets the original name and not name_lc. "Steel Test" and
        // "Kruskal-Wallis Test" are both written as Steel's Many-One Rank Test, since the sentence
        // names a post-hoc test.
        const std::string test = post_hoc_kind(in.final_test_method) == PostHocKind::Steel
                                     ? std::string("Steel's Many-One Rank Test")
                                     : in.final_test_method;
        // The words of the name decide the category and the omnibus test together, so
        // Kruskal-Wallis goes with non-parametric and One-Way ANOVA with parametric.
        const bool nonparametric = is_nonparametric_test_name(test);
        std::string category, omnibus, reason;
        if (nonparametric) {
            category = "Non-Parametric";
            omnibus = "Kruskal-Wallis Test";
            // Separates a transformation that was applied and failed from the case where none was
            // applied. Only the first argues with rank order, and its reference closes the clause
            // before the comma of the sentence below.
            reason = used && !passed
                         ? std::string("although data transformation was attempted, the transformed data still did "
                                       "not meet the normality or homogeneity assumptions. Non-parametric tests were "
                                       "therefore applied to the original data, as monotonic transformations do not "
                                       "alter rank order ") +
                               kRefNonParametric
                         : "the data did not meet the normality or homogeneity assumptions, and no suitable "
                           "transformation was available";
        } else {
            category = "Parametric";
            omnibus = "One-Way ANOVA";
            reason = passed ? "after applying data transformation, the transformed data successfully met the "
                              "required statistical assumptions (Normality and Homogeneity of Variance)"
                            : "the data satisfied the required statistical assumptions (Normality and Homogeneity "
                              "of Variance)";
        }
        s3.items.push_back("Because " + reason + ", the " + test + " (" + category +
                           ") was selected as the post-hoc test.");
        s3.items.push_back("Prior to this post-hoc analysis, an Omnibus Test (" + omnibus +
                           ") was performed to confirm if any statistically significant differences exist among the "
                           "dose groups (p < 0.05).");
        s3.items.push_back("The selected method is appropriate for comparing multiple treatment groups against a "
                           "single control group to determine the NOEC/LOEC (No Observed Effect Concentration/Lowest "
                           "Observed Effect Concentration) or NOAEL/LOAEL (No Observed Adverse Effect Level/Lowest "
                           "Observed Adverse Effect Level).");
    }
    out.steps = {std::move(s1), std::move(s2), std::move(s3)};
    return out;
}

// ---- post-hoc and endpoint tables

double endpoint_dose_order(const table::Cell& dose) { return dose::DoseLabel::from_cell(dose).sort_score(); }

bool post_hoc_result_empty(const table::Table& result_df) { return result_df.empty(); }

bool no_dose_significant(const ComparisonResult& result)
{
    // std::all_of is true for an empty range, so the check for rows comes first; otherwise a
    // result without doses would pass as one without significant doses.
    return !result.rows.empty() && std::all_of(result.rows.begin(), result.rows.end(), [](const DoseComparison& r) {
        return r.verdict == Significance::NotSignificant;
    });
}

// Works on a copy, so the caller's result keeps its wording and order. With the control name
// "solvent control", a text ending in "from control" ends in "from solvent control" afterwards;
// cells that are not text are passed over.
table::Table endpoint_rows(const table::Table& result_df, const std::string& control_group_name)
{
    table::Table t = result_df;
    if (control_group_name != "control") {
        if (auto rc = t.find_column("Result")) {
            for (std::size_t r = 0; r < t.row_count(); ++r) {
                const table::Cell& c = t.at(r, *rc);
                if (!c.is_text())
                    continue;
                // c refers into t, so its text is copied before set() replaces that cell.
                std::string s = c.as_text();
                replace_all(s, "from control", "from " + control_group_name);
                t.set(r, *rc, table::Cell(s));
            }
        }
    }
    t.column_position("Dose");  // a result without doses is refused here
    table::Table sorted = dose::sorted_by_dose(t, "Dose");
    sorted.renumber_rows();
    return sorted;
}

// A table without rows gives false, not the true that an empty loop would lead to. " No
// Significant difference" passes after trimming and lower-casing, and a single row without the
// phrase makes the whole answer false.
bool all_results_non_significant(const table::Table& rows)
{
    const std::size_t rc = rows.column_position("Result");
    if (rows.row_count() == 0)
        return false;
    for (std::size_t r = 0; r < rows.row_count(); ++r)
        if (!contains(lowered(trimmed(rows.at(r, rc).display_text())), "no significant"))
            return false;
    return true;
}

// Text length is counted in bytes, so a letter of several bytes weighs more. With aw = 170, a Dose
// column of 4 characters starts at 11.2 and is raised to 15, and a Result column of 40 gets 76;
// their sum of 91 scales them to 28.0 and 142.0.
std::vector<double> pdf_post_hoc_widths(const table::Table& shown, double aw)
{
    const std::size_t n = shown.column_count();
    std::vector<double> w(n, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
        const std::string name = shown.column_label(c).text();
        std::size_t longest = name.size();
        for (std::size_t r = 0; r < shown.row_count(); ++r)
            longest = std::max(longest, shown.at(r, c).text_form().size());
        const std::string key = lowered(trimmed(name));
        // A column whose header is not listed below keeps 15 to 60. The ranges hold before scaling
        // only, so a final width may lie outside them.
        double lo = 15, hi = 60;
        if (key == "control") lo = 25, hi = 45;
        else if (key == "dose") lo = 15, hi = 40;
        else if (key == "p-value") lo = 18, hi = 25;
        else if (key == "adjusted p-value") lo = 22, hi = 30;
        else if (key == "p-adj") lo = 18, hi = 25;
        else if (key == "u-statistic" || key == "t-statistic" || key == "statistic") lo = 20, hi = 28;
        else if (key == "result") lo = 35, hi = 90;
        w[c] = std::clamp(static_cast<double>(longest) * 1.8 + 4.0, lo, hi);
    }
    double sum = 0;
    for (double x : w)
        sum += x;
    // Each width is rounded on its own, so the total can miss `aw` slightly: three equal columns
    // over 100 mm get 33.3 each, 99.9 together.
    if (sum > 0)
        for (double& x : w)
            x = std::round(x * aw / sum * 10.0) / 10.0;
    return w;
}

// The shares add up to 100 for one column or more. Without a fixed list the last column takes 40
// and the others divide 60, so three columns give 30, 30 and 40.
std::vector<double> word_post_hoc_shares(std::size_t n)
{
    if (n == 6)
        return {12, 12, 15, 15, 16, 30};
    if (n == 5)
        return {15, 15, 15, 15, 40};
    if (n == 4)
        return {15, 15, 20, 50};
    // No columns give an empty list and one column gives 100. Both must return here: n - 1 would
    // be 0 for one column and wrap round for none, and back() needs an element.
    if (n <= 1)
        return std::vector<double>(n, 100.0);
    std::vector<double> s(n, 60.0 / static_cast<double>(n - 1));
    s.back() = 40;
    return s;
}

table::Table endpoint_formatted(const table::Table& rows, bool word_form)
{
    table::Table t = df_format_decimal(rows, 4, {"Dose", "Control", "Result"});
    if (!word_form)
        return t;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        const std::string name = t.column_label(c).text();
        // These are the columns kept in the call above. The two lists have to change together, or
        // Word would put four decimals on a column the first pass left alone.
        if (name == "Dose" || name == "Control" || name == "Result")
            continue;
        for (std::size_t r = 0; r < t.row_count(); ++r) {
            const table::Cell& cell = t.at(r, c);
            if (cell.is_missing())
                continue;
            auto v = cell.to_number();
            // Numeric text is rewritten as well, "12" becoming "12.0000"; logical cells and text
            // that is no number stay as they are.
            if (v && !cell.is_bool())
                t.set(r, c, table::Cell(text::format_fixed(*v, 4)));
        }
    }
    return t;
}

// Only the name is looked at, so the caller must already know that the omnibus test was
// significant and no dose was. Bonferroni is tested before the kind because "T-Test with
// Bonferroni Adjustment" has the kind TTest, which has no note of its own.
std::optional<InterpretationNote> interpretation_note(const std::string& test_name,
                                                      const std::string& control, bool word_form)
{
    const bool bonferroni =
        word_form ? contains(test_name, "Bonferroni") : test_name == "T-Test with Bonferroni Adjustment";
    const PostHocKind kind = post_hoc_kind(test_name);
    if (bonferroni) {
        return InterpretationNote{
            "Interpretation Note: ANOVA Significant / Bonferroni Post-hoc Non-significant",
            {"Although the One-Way ANOVA indicated statistically significant differences among dose groups overall "
             "(p < 0.05), no individual dose group showed a statistically significant difference from the " +
                 control + " after applying the Bonferroni correction.",
             std::string("This discrepancy is a well-documented statistical phenomenon. The Bonferroni correction is "
                         "inherently conservative: it divides the familywise error rate (alpha = 0.05) by the number "
                         "of comparisons (k), resulting in a stricter per-comparison threshold (alpha/k). As a "
                         "result, individual comparisons may not reach significance even when the overall group "
                         "difference is significant. ") +
                 kRefBonferroni,
             "For ecotoxicological studies with a single control group, Dunnett's test is generally preferred over "
             "Bonferroni correction, as it is specifically designed for treatment-vs-" +
                 control + " comparisons and offers greater statistical power. " + kRefDunnettOecd,
             "GLP Reporting Requirement: Both the ANOVA result and the Bonferroni post-hoc result must be reported "
             "as presented. (OECD Series on Testing and Assessment No. 54, 2006; EPA Guidance for Statistical "
             "Analysis, 2002)"}};
    }
    if (kind == PostHocKind::Dunnett) {
        return InterpretationNote{
            "Interpretation Note: ANOVA Significant / Dunnett Post-hoc Non-significant",
            {"Although the One-Way ANOVA indicated statistically significant differences among dose groups overall "
             "(p < 0.05), no individual dose group showed a statistically significant difference from the " +
                 control + " based on Dunnett's test.",
             "Dunnett's test accounts for the multiple comparison problem by controlling the familywise error rate "
             "using a multivariate t-distribution. While more powerful than Bonferroni for treatment-vs-" +
                 control +
                 " comparisons, it may still yield non-significant individual comparisons when the overall group "
                 "effect is diffuse across multiple dose levels rather than concentrated at any single dose. " +
                 kRefDunnettBook,
             "GLP Reporting Requirement: Both the ANOVA result and the Dunnett post-hoc result must be reported as "
             "presented. (OECD Series on Testing and Assessment No. 54, 2006)"}};
    }
    if (kind == PostHocKind::Steel || kind == PostHocKind::Wilcoxon) {
        // The name is set from the kind and not copied from test_name, so "Kruskal-Wallis Test"
        // gives a note about Steel's test, and title and sentences agree.
        const std::string post_hoc =
            kind == PostHocKind::Steel ? "Steel's Many-One Rank Test" : "Wilcoxon Rank Sum Test";
        // An example for the Wilcoxon wording: with k = 4, p = 0.02 becomes 0.08 and is no longer
        // below 0.05, while p = 0.4 is held at 1.
        return InterpretationNote{
            "Interpretation Note: Kruskal-Wallis Significant / " + post_hoc + " Non-significant",
            {"Although the Kruskal-Wallis Test indicated statistically significant differences among dose groups "
             "overall (p < 0.05), no individual dose group showed a statistically significant difference from the " +
                 control + " based on the " + post_hoc + ".",
             // What the engine's post-hoc test did: Steel's test adjusts its
             // p-values through the joint distribution of the rank
             // statistics, the Wilcoxon path by the Bonferroni correction.
             (kind == PostHocKind::Steel
                  ? "The Kruskal-Wallis Test is an omnibus rank-based test that detects any distributional "
                    "difference among all groups simultaneously. Steel's Many-One Rank Test then compares each "
                    "dose group with the " +
                        control +
                        " on ranks and adjusts its p-values for the number of comparisons through the joint "
                        "distribution of the rank statistics, so each individual comparison is held to a stricter "
                        "criterion, which may result in non-significant findings even when the overall group "
                        "comparison is significant. This is statistically valid and expected behavior. "
                  : "The Kruskal-Wallis Test is an omnibus rank-based test that detects any distributional "
                    "difference among all groups simultaneously. The Wilcoxon Rank Sum Test then compares each "
                    "dose group with the " +
                        control +
                        " separately, and its p-values are adjusted for the number of comparisons (k) by the "
                        "Bonferroni correction (p multiplied by k, at most 1), so each individual comparison is held "
                        "to a stricter criterion, which may result in non-significant findings even when the overall "
                        "group comparison is significant. This is statistically valid and expected behavior. ") +
                 kRefRankTests,
             "GLP Reporting Requirement: Both the Kruskal-Wallis result and the post-hoc result must be reported as "
             "presented. (OECD Series on Testing and Assessment No. 54, 2006)"}};
    }
    return std::nullopt;
}

// "transformed " brings its own trailing space, so both forms are spaced evenly: "One-Way ANOVA on
// the transformed Weight data." and "One-Way ANOVA on the Weight data."
std::string omnibus_title_text(const std::string& test_name, const std::string& header, bool use_transformed)
{
    return test_name + " on the " + (use_transformed ? "transformed " : "") + header + " data.";
}

std::string endpoint_significance_sentence(const std::string& control_group_name)
{
    return "P<0.05 indicates a statistically significant difference from the " + control_group_name + ".";
}

// ---- NOEC/LOEC

std::string noec_loec_unit(const table::Table* info)
{
    if (!info || info->row_count() == 0)
        return "-";
    auto usable = [](const table::Cell& c) -> std::optional<std::string> {
        // A real NaN counts as blank like a missing cell, so that it is not printed as a unit.
        if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
            return std::nullopt;
        std::string s = trimmed(c.display_text());
        if (s.empty())
            return std::nullopt;
        return s;
    };
    // A blank `conc` does not end the search: with "mg/L" in the third column the result is still
    // "mg/L". That column is taken by position, whatever its header.
    if (auto pos = info->find_column("conc"))
        if (auto s = usable(info->at(0, *pos)))
            return *s;
    if (info->column_count() > 2)
        if (auto s = usable(info->at(0, 2)))
            return *s;
    return "-";
}

bool noec_loec_is_algae(const std::string& atype, const std::optional<std::string>& report_context)
{
    // The context must equal "algae" with its case, while the type may contain it anywhere: the
    // type "Algae growth" counts, the context "Algae" alone does not.
    return (report_context && *report_context == "algae") || contains(lowered(atype), "algae");
}

// Labels, title and notes are chosen together, so that the notes explain the terms the headings
// use: NOEC and LOEC for algae, NOAEL and LOAEL as well otherwise.
NoecLoecLayout noec_loec_layout(bool algae, bool violated)
{
    NoecLoecLayout l;
    if (algae) {
        l.noec_label = "NOEC";
        l.loec_label = "LOEC";
        l.title_body = "NOEC and LOEC";
        l.note_lines = {"* NOEC: No Observed Effect Concentration",
                        "* LOEC: Lowest Observed Effect Concentration",
                        "",
                        "Note: NOEC/LOEC are typically used for Effects on Biotic Systems where exposure is expressed "
                        "as concentration (e.g., mg/L).",
                        "Note: In accordance with OECD TG 201, a statistically significant increase in growth at low "
                        "concentrations (hormesis) is not considered an adverse effect and is therefore excluded "
                        "from the LOEC determination."};
        return l;
    }
    l.noec_label = "NOEC (NOAEL)";
    l.loec_label = "LOEC (LOAEL)";
    l.title_body = "NOEC (NOAEL) and LOEC (LOAEL)";
    l.note_lines = {"* NOEC: No Observed Effect Concentration",
                    "* LOEC: Lowest Observed Effect Concentration",
                    "* NOAEL: No Observed Adverse Effect Level",
                    "* LOAEL: Lowest Observed Adverse Effect Level",
                    "",
                    "Note: NOEC/LOEC are typically used for Effects on Biotic Systems where exposure is expressed as "
                    "concentration (e.g., mg/L).",
                    "NOAEL/LOAEL are typically used for Health Effects studies where dose is expressed per body "
                    "weight (e.g., mg/kg bw/day)."};
    if (violated) {
        l.note_lines.push_back("");
        l.note_lines.push_back("Warning: The NOEC and LOEC cannot be calculated due to a violation of the "
                               "dose-response monotonicity assumption (i.e., a non-significant effect was observed "
                               "at a concentration higher than a significant one).");
    }
    return l;
}

}  // namespace ostrivan::engine
