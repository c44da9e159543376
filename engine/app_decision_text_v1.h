#pragma once
// The texts and rules shared by the PDF and Word renderings of the
// statistical decision narrative, the omnibus and post-hoc tables and the
// NOEC/LOEC table. Both renderers take their sentences, titles, row order,
// column widths and interpretation notes from here, so the twins cannot
// drift apart; the renderers only lay them out.

#include "engine/app_statistics_v1.h"
#include "platform/table/table.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::engine {

// ---- many-to-one test names ----------------------------------------------------

enum class PostHocKind { Dunnett, TTest, Steel, Wilcoxon };

// "Dunnett's Multiple Comparison Test", "Dunnett Test", "One-Way ANOVA":
// Dunnett; "Steel's Many-One Rank Test", "Steel Test", "Kruskal-Wallis Test":
// Steel; "Wilcoxon Rank Sum Test" (also "... with Bonferroni correction"):
// Wilcoxon; any other name (the Bonferroni t-tests among them): TTest.
PostHocKind post_hoc_kind(const std::string& test_name);

// The name a post-hoc title shows. PDF: "Steel's Many-One Rank Test" for
// the Steel kind or a name containing "Steel", "Dunnett's Multiple
// Comparison Test" for a name containing "Dunnett", else the name as
// given. Word: "Dunnett's Test" for the
// Dunnett kind, "Steel's Many-One Rank Test" for the Steel kind, else the
// name as given.
std::string post_hoc_display_name(const std::string& test_name, bool word);

// ---- decision narrative ------------------------------------------------------------

struct DecisionInputs {
    std::string endpoint_name = "Endpoint";
    bool normality_pass = true;     // raw data passed Shapiro-Wilk
    bool homogeneity_pass = true;   // raw data passed Levene
    bool transform_used = false;    // a transformation was applied and tested
    std::optional<std::string> transform_method;
    bool transform_pass = false;    // the transformed data passed both tests
    std::string final_test_method = "Unknown";
    // Set when an assumption test of the raw data could not run: why (for
    // example "Levene's test could not be performed (insufficient data)").
    // The narrative then says that the assumption was treated as not met.
    std::optional<std::string> untested_reason;
};

struct DecisionStep {
    std::string heading;
    std::vector<std::string> items;
};

struct DecisionNarrative {
    std::string title;   // "Statistical Analysis Procedure & Decision Tree"
    std::string intro;   // "The statistical analysis for '<endpoint>' ..."
    std::vector<DecisionStep> steps;  // always three
};

// The method name with its first character upper-case and the rest lower
// case; "Optimal" for a missing or empty name.
std::string transformation_label(const std::optional<std::string>& method);
// The reason sentence of a method (looked up trimmed and lower-cased).
std::string transformation_reason(const std::optional<std::string>& method);
// True when a word of the name is "mann", "steel", "kruskal" or "wilcoxon"
// (hyphens and underscores split words; brackets, punctuation, quotes and
// a trailing possessive are ignored).
bool is_nonparametric_test_name(const std::string& test_name);

// The narrative's sentences. A transformation is named only when one was
// really applied: `transform_used` counts only while an assumption of the
// raw data failed and the method is not "none"; otherwise the narrative
// speaks of the raw data alone.
DecisionNarrative decision_narrative(const DecisionInputs& in);

// ---- post-hoc and endpoint tables ----------------------------------------------------

inline constexpr const char* kNoPostHocResults = "No post-hoc test results available.";

// Sort value of a dose label as the dose labels read it: -1 for a control
// label, the label's number, else 999999.
double endpoint_dose_order(const table::Cell& dose);

// The rows of a post-hoc result as the endpoint table shows them: "from
// control" in `Result` becomes "from <control>" (unless the control name
// is exactly "control"), rows in dose order (stable) and renumbered.
table::Table endpoint_rows(const table::Table& result_df, const std::string& control_group_name);

// True when every `Result` (trimmed, lower-cased) contains "no significant".
bool all_results_non_significant(const table::Table& rows);
// The typed form: the result has rows and every dose was computed and found
// not significant (a dose that could not be computed is no finding).
bool no_dose_significant(const ComparisonResult& result);

// A result without rows or without columns draws the no-result form.
bool post_hoc_result_empty(const table::Table& result_df);

// PDF column widths in mm: per column (longest text of header and values)
// x 1.8 + 4, held within the column's range, then scaled to fill `aw`,
// each rounded to 0.1 mm.
std::vector<double> pdf_post_hoc_widths(const table::Table& shown, double aw);
// Word column shares in percent by the number of columns.
std::vector<double> word_post_hoc_shares(std::size_t columns);

// The endpoint table's numbers as text with four decimals (`Dose`,
// `Control` and `Result` kept). With `word_form` every other value that
// reads as a number, whole numbers and numeric text included, is written
// with four decimals too.
table::Table endpoint_formatted(const table::Table& rows, bool word_form);

struct InterpretationNote {
    std::string title;
    std::vector<std::string> lines;
};

// The note for a post-hoc test that found no dose different from the
// control after a significant omnibus test: Bonferroni (PDF: the name is
// exactly "T-Test with Bonferroni Adjustment"; Word: it contains
// "Bonferroni"), else Dunnett for the Dunnett kind, else the rank-test note
// for the Steel and Wilcoxon kinds; none otherwise.
std::optional<InterpretationNote> interpretation_note(const std::string& test_name,
                                                      const std::string& control_group_name, bool word_form);

// "Table <n>. <test> on the [transformed ]<header> data." without the number prefix.
std::string omnibus_title_text(const std::string& test_name, const std::string& header, bool use_transformed);
inline constexpr const char* kOmnibusNote = "P<0.05 indicates a statistically significant difference among groups.";
std::string endpoint_significance_sentence(const std::string& control_group_name);

// ---- NOEC/LOEC table ------------------------------------------------------------------

// The unit of a study record: the first row's `conc` when present and not
// blank, else its third column when not blank, else "-".
std::string noec_loec_unit(const table::Table* info);

// Algae when the context is exactly "algae" or the analysis type contains
// "algae" in any case.
bool noec_loec_is_algae(const std::string& atype, const std::optional<std::string>& report_context);

struct NoecLoecLayout {
    std::string noec_label;   // "NOEC (NOAEL)" or "NOEC"
    std::string loec_label;   // "LOEC (LOAEL)" or "LOEC"
    std::string title_body;   // "NOEC (NOAEL) and LOEC (LOAEL)" or "NOEC and LOEC"
    std::vector<std::string> note_lines;  // empty strings are blank lines
};
NoecLoecLayout noec_loec_layout(bool algae, bool violated);

}  // namespace ostrivan::engine
