// Word renderings of the decision narrative, the omnibus, endpoint and
// NOEC/LOEC tables, read back from the saved package.

#include "engine/app_word_table_v1.h"

#include "tests/platform/docx/docx_inspect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrivan;
using namespace ostrivan::engine;
using table::Cell;
using table::Table;

namespace {

using Groups = std::vector<std::pair<table::Label, std::vector<double>>>;

// Counts up before it returns, so a fresh report gets 1 for its first caption. A test that calls
// get_next_table_num() itself uses up a number just as the generator does.
struct Counter : ReportNumbering {
    int tables = 0;
    int get_next_table_num() override { return ++tables; }
    int get_next_figure_num() override { return 0; }
};

// One report from generation to read-back. Members initialise in declaration order, so doc and
// counter must stay above gen, which is built from both.
struct WordReport {
    docx::Document doc;
    Counter counter;
    Word_Table_Generator gen{doc, &counter};
    docx_inspect::Package pkg;
    // Owns the parsed XML. The nodes that blocks() returns are only handles into it, so they are
    // usable no longer than this object lives.
    std::unique_ptr<pugi::xml_document> body;

    // Body blocks (paragraphs and tables) in order.
    std::vector<pugi::xml_node> blocks()
    {
        // Each call saves and parses afresh and replaces body, which leaves the nodes of an
        // earlier call dangling. Call it once, after everything has been generated.
        pkg = docx_inspect::open(doc.save_to_bytes());
        body = pkg.xml("word/document.xml");
        std::vector<pugi::xml_node> out;
        // w:sectPr holds the section settings and is no content, so it is left out and each index
        // stands for a paragraph or a table.
        for (auto n : body->child("w:document").child("w:body").children())
            if (std::string(n.name()) != "w:sectPr")
                out.push_back(n);
        return out;
    }
};

std::string text(pugi::xml_node n) { return docx_inspect::text_of(n); }

// Finds the first block whose whole text equals s, or gives -1. Tests reach the neighbours by
// offset, for example cap + 2 for the table under a caption, so a missing caption must stop the
// test before b is indexed.
int block_index(const std::vector<pugi::xml_node>& b, const std::string& s)
{
    for (std::size_t i = 0; i < b.size(); ++i)
        if (text(b[i]) == s)
            return static_cast<int>(i);
    return -1;
}

// Reads the first run only. A missing element gives an empty string, since pugixml lets null nodes
// be chained. The unit is half points: "18" is 9 pt.
std::string run_size(pugi::xml_node p) { return p.child("w:r").child("w:rPr").child("w:sz").attribute("w:val").value(); }
// A Word on/off property counts as on when its element is there without a value, so only "0" and
// "false" switch it off. An absent element is a null node and gives false.
bool on(pugi::xml_node flag)
{
    const std::string v = flag.attribute("w:val").value();
    return flag && v != "0" && v != "false";
}
bool run_bold(pugi::xml_node p) { return on(p.child("w:r").child("w:rPr").child("w:b")); }
bool run_italic(pugi::xml_node p) { return on(p.child("w:r").child("w:rPr").child("w:i")); }
// Style and indent must both match; the left indent of 400 is in twentieths of a point, that is 20
// pt.
bool is_bullet(pugi::xml_node p)
{
    return std::string(p.child("w:pPr").child("w:pStyle").attribute("w:val").value()) == "ListBullet" &&
           std::string(p.child("w:pPr").child("w:ind").attribute("w:left").value()) == "400";
}

// Row 0 is the header. A row past the end of the table gives an empty vector, which then fails the
// comparison instead of reading out of range.
std::vector<std::string> row_texts(pugi::xml_node tbl, std::size_t row)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    for (auto tr : tbl.children("w:tr")) {
        if (i++ != row)
            continue;
        for (auto tc : tr.children("w:tc"))
            out.push_back(text(tc));
    }
    return out;
}

// Turns the grid widths into whole percentages, so the tests don't depend on the absolute table
// width. Widths of 1080, 1080, 1440 and 3600 sum to 7200 and give 15, 15, 20 and 50.
std::vector<double> column_shares(pugi::xml_node tbl)
{
    std::vector<double> w;
    double sum = 0;
    for (auto c : tbl.child("w:tblGrid").children("w:gridCol")) {
        w.push_back(c.attribute("w:w").as_double());
        sum += w.back();
    }
    for (double& x : w)
        x = std::round(x / sum * 100);
    return w;
}

// Verdict texts for the Result cells. The tests pair them with P-values on the matching side of
// 0.05, such as 0.9 with this one and 0.01 with the next, so no row contradicts itself.
constexpr const char* kNs = "No significant difference from control";
constexpr const char* kSig = "Significant difference from control";

}  // namespace

// Covers the longest path through the text: both assumptions fail on the raw data, a
// transformation is applied, and a rank test is still the final method.
TEST(DecisionWord, NarrativeParagraphsBulletsAndFonts)
{
    WordReport r;
    r.gen.word_statistical_decision_tree_explanation("Growth", false, false, true, std::string("arcsin"), false,
                                                     "Steel's Many-One Rank Test");
    auto b = r.blocks();
    const int title = block_index(b, "Statistical Analysis Procedure & Decision Tree");
    // Index 0 also proves that nothing is written before the title.
    ASSERT_EQ(title, 0);
    EXPECT_TRUE(run_bold(b[0]));
    EXPECT_EQ(run_size(b[0]), "18");
    EXPECT_EQ(text(b[2]), "The statistical analysis for 'Growth' was conducted based on the following decision steps:");
    EXPECT_TRUE(run_italic(b[2]));
    const int s1 = block_index(b, "1. Assumption Verification (Normality & Homogeneity):");
    const int s3 = block_index(b, "3. Final Selected Test Method:");
    // ASSERT rather than EXPECT, because s1 is used as an index below and -1 would read outside
    // the vector. The third heading is only checked to come later, so the number of steps in
    // between may vary.
    ASSERT_EQ(s1, 4);
    EXPECT_TRUE(run_italic(b[s1]) && !run_bold(b[s1]));
    EXPECT_EQ(run_size(b[s1]), "16");
    ASSERT_GT(s3, s1);
    EXPECT_TRUE(run_bold(b[s3]));
    EXPECT_EQ(run_size(b[s3]), "18");
    EXPECT_TRUE(is_bullet(b[s1 + 1]));
    EXPECT_EQ(text(b[s1 + 1]), "Since the raw data did not meet the assumption(s) of Normality and Homogeneity of "
                               "Variance, data transformation was attempted to stabilize variance and normalize the "
                               "distribution.");
    EXPECT_TRUE(run_italic(b[s1 + 1]));
    EXPECT_EQ(run_size(b[s1 + 1]), "16");
    // The method is passed as "arcsin" and must be printed with a capital letter.
    EXPECT_NE(block_index(b, "A Arcsin transformation was selected and applied."), -1);
    // Bounds check for the b[s3 + 2] read that follows.
    ASSERT_LT(static_cast<std::size_t>(s3 + 3), b.size());
    // The omnibus test is not passed in; its name follows from the final method, here
    // Kruskal-Wallis for Steel's test.
    EXPECT_EQ(text(b[s3 + 2]), "Prior to this post-hoc analysis, an Omnibus Test (Kruskal-Wallis Test) was performed "
                               "to confirm if any statistically significant differences exist among the dose groups "
                               "(p < 0.05).");
}

// The true argument puts the word "transformed" into the caption.
TEST(DecisionWord, OmnibusCaptionTableAndNote)
{
    WordReport r;
    Table omnibus = Table::from_rows({"H-statistic", "P-value", "Result"},
                                     {{Cell(7.123456), Cell(0.0287), Cell("Significant differences among doses")}});
    r.gen.word_omnibus_table("Growth", true, omnibus, "Kruskal-Wallis Test");
    auto b = r.blocks();
    const int cap = block_index(b, "Table 1. Kruskal-Wallis Test on the transformed Growth data.");
    ASSERT_NE(cap, -1);
    ASSERT_STREQ(b[cap + 2].name(), "w:tbl");
    // Row 0 repeats the column names. In row 1 the statistic 7.123456 is rounded to four decimals,
    // 7.1235, while the text cell stays as it is.
    EXPECT_EQ(row_texts(b[cap + 2], 0), (std::vector<std::string>{"H-statistic", "P-value", "Result"}));
    EXPECT_EQ(row_texts(b[cap + 2], 1),
              (std::vector<std::string>{"7.1235", "0.0287", "Significant differences among doses"}));
    // The note follows the table directly, with no block in between.
    EXPECT_EQ(text(b[cap + 3]), "P<0.05 indicates a statistically significant difference among groups.");
    EXPECT_TRUE(run_italic(b[cap + 3]));
}

TEST(DecisionWord, EndpointTableWidthsDecimalsAndNotes)
{
    // shares are percentages of the table width, in column order. An empty note_title means that
    // no interpretation note may appear.
    struct Case {
        const char* what;
        std::string test;
        std::vector<std::string> columns;
        bool omnibus_significant;
        std::string caption;
        std::vector<double> shares;
        std::string note_title;
    };
    // All rows fed in are non-significant, so a significant omnibus test makes the contradiction
    // that the note explains, and the last case has none. The caption may differ from the test
    // name: "Dunnett Test" is printed as "Dunnett's Test".
    const std::vector<Case> cases = {
        {"Bonferroni, six columns", "T-Test with Bonferroni Adjustment",
         {"Control", "Dose", "T-statistic", "P-value", "Adjusted P-value", "Result"}, true,
         "Table 1. Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the Growth data.",
         {12, 12, 15, 15, 16, 30}, "Interpretation Note: ANOVA Significant / Bonferroni Post-hoc Non-significant"},
        {"Dunnett, four columns", "Dunnett Test", {"Control", "Dose", "P-value", "Result"}, true,
         "Table 1. Post Hoc Analytical Method: Dunnett's Test on the Growth data.", {15, 15, 20, 50},
         "Interpretation Note: ANOVA Significant / Dunnett Post-hoc Non-significant"},
        {"Wilcoxon after a non-significant omnibus test", "Wilcoxon Rank Sum Test",
         {"Control", "Dose", "Statistic", "P-value", "Result"}, false,
         "Table 1. Post Hoc Analytical Method: Wilcoxon Rank Sum Test on the Growth data.", {15, 15, 15, 15, 40}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<table::Label> names(c.columns.begin(), c.columns.end());
        std::vector<std::vector<Cell>> rows;
        // Doses go in backwards and mix text with numbers. The table must put the numbers first in
        // rising order and the word last: 1, 10, high.
        for (auto dose : {Cell("high"), Cell(10), Cell(1)}) {
            std::vector<Cell> row;
            for (const auto& col : c.columns) {
                if (col == "Control") row.push_back(Cell("control"));
                else if (col == "Dose") row.push_back(dose);
                else if (col == "Result") row.push_back(Cell(kNs));
                else if (col == "T-statistic" || col == "Statistic") row.push_back(Cell(12));
                else row.push_back(Cell(0.456789));
            }
            rows.push_back(row);
        }
        WordReport r;
        r.gen.word_multi_comparison_endpoint_table("Growth", c.test, false, Table::from_rows(names, rows), "control",
                                                   c.omnibus_significant);
        auto b = r.blocks();
        const int cap = block_index(b, c.caption);
        ASSERT_NE(cap, -1);
        ASSERT_STREQ(b[cap + 2].name(), "w:tbl");
        EXPECT_EQ(row_texts(b[cap + 2], 0), c.columns);
        EXPECT_EQ(column_shares(b[cap + 2]), c.shares);
        std::vector<std::string> first = row_texts(b[cap + 2], 1);
        EXPECT_EQ(first[1], "1");
        EXPECT_EQ(row_texts(b[cap + 2], 3)[1], "high");
        // The statistic is fed as the whole number 12 and must still show four decimals; 0.456789
        // rounds to 0.4568.
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            if (c.columns[i] == "T-statistic" || c.columns[i] == "Statistic")
                EXPECT_EQ(first[i], "12.0000");
            if (c.columns[i] == "P-value")
                EXPECT_EQ(first[i], "0.4568");
        }
        EXPECT_EQ(text(b[cap + 3]), "P<0.05 indicates a statistically significant difference from the control.");
        // -1 can mean "none expected" or "not found", so the branches below test the title again
        // and not this index.
        const int note = c.note_title.empty() ? -1 : block_index(b, c.note_title);
        if (c.note_title.empty()) {
            for (auto n : b)
                EXPECT_EQ(text(n).find("Interpretation Note"), std::string::npos);
        } else {
            ASSERT_NE(note, -1);
            EXPECT_TRUE(run_bold(b[note]));
            EXPECT_TRUE(is_bullet(b[note + 2]));
            // Space after the bullet in twentieths of a point: 40 is 2 pt.
            EXPECT_STREQ(b[note + 2].child("w:pPr").child("w:spacing").attribute("w:after").value(), "40");
        }
    }
}

// An empty result must still give a caption, with a sentence in place of the table. The test
// passed as "Kruskal-Wallis Test" appears under the name of its post-hoc method, Steel's Many-One
// Rank Test.
TEST(DecisionWord, EmptyEndpointAndPlainPostHocTable)
{
    WordReport r;
    r.gen.word_multi_comparison_endpoint_table("Growth", "Kruskal-Wallis Test", true, Table(), "control", false);
    // This caption is printed word for word, so its 9 has nothing to do with the counter.
    r.gen.word_post_hoc_table(Table(), "Table 9. Growth rate post-hoc test");
    auto b = r.blocks();
    const int cap =
        block_index(b, "Table 1. Post Hoc Analytical Method: Steel's Many-One Rank Test on the transformed Growth data.");
    ASSERT_NE(cap, -1);
    EXPECT_EQ(text(b[cap + 2]), "No post-hoc test results available.");
    const int plain = block_index(b, "Table 9. Growth rate post-hoc test");
    ASSERT_NE(plain, -1);
    // Scans to the end of the document, since an empty table could otherwise slip in below the
    // caption.
    for (std::size_t i = plain; i < b.size(); ++i)
        EXPECT_STRNE(b[i].name(), "w:tbl");
}

TEST(DecisionWord, NoecLoecTableTitleNumberingUnitAndNote)
{
    WordReport r;
    Table res = Table::from_rows({"Control", "Dose", "P-value", "Result"},
                                 {{Cell("Control"), Cell("1"), Cell(0.9), Cell(kNs)},
                                  {Cell("Control"), Cell("2"), Cell(0.8), Cell(kNs)},
                                  {Cell("Control"), Cell("5"), Cell(0.01), Cell(kSig)}});
    // Dose 10 has measured values here but no row in res, which is what makes both estimates
    // impossible to calculate.
    const Groups groups = {{"Control", {1, 2}}, {"1", {1, 2}}, {"2", {1, 2}}, {"5", {3, 4}}, {"10", {5, 6}}};
    // The "mg/L" cell is the source of the unit line under the caption.
    Table info = Table::from_rows({"study", "x", "conc"}, {{Cell("S"), Cell("a"), Cell("mg/L")}});
    // Default title: numbered by the report.
    r.gen.word_multiple_generate_and_draw_noec_loec_table(res, groups, &info, "adverse effect (count)");
    // Caller's numbered title: no number taken, so the next table follows on.
    const std::string own = "Table " + std::to_string(r.counter.get_next_table_num()) +
                            ". NOEC (NOAEL) and LOEC (LOAEL) Estimates (Growth).";
    // By now the default title has taken number 1 and the test itself number 2. If this call took
    // one too, the ANOVA table below would become Table 4 instead of Table 3.
    r.gen.word_multiple_generate_and_draw_noec_loec_table(res, groups, &info, "adverse effect (count)", own);
    r.gen.word_omnibus_table("Growth", false,
                             Table::from_rows({"F-statistic", "P-value", "Result"},
                                              {{Cell(1.0), Cell(0.5), Cell("No significant differences among doses")}}),
                             "One-Way ANOVA");
    auto b = r.blocks();
    const int cap = block_index(b, "Table 1. NOEC (NOAEL) and LOEC (LOAEL)");
    ASSERT_NE(cap, -1);
    EXPECT_EQ(text(b[cap + 1]), "(Unit: mg/L)");
    EXPECT_STREQ(b[cap + 1].child("w:pPr").child("w:jc").attribute("w:val").value(), "right");
    // The unit line pushes the table to three blocks below the caption, against two in the other
    // tables.
    ASSERT_STREQ(b[cap + 3].name(), "w:tbl");
    // 10 was not tested against the control: it counts as not significant,
    // which breaks monotonicity above the significant 5.
    EXPECT_EQ(row_texts(b[cap + 3], 0), (std::vector<std::string>{"NOEC (NOAEL)", "The NOEC cannot be calculated."}));
    EXPECT_EQ(row_texts(b[cap + 3], 1), (std::vector<std::string>{"LOEC (LOAEL)", "The LOEC cannot be calculated."}));
    EXPECT_EQ(column_shares(b[cap + 3]), (std::vector<double>{50, 50}));
    EXPECT_NE(block_index(b, "* LOAEL: Lowest Observed Adverse Effect Level"), -1);
    EXPECT_NE(block_index(b, own), -1);
    EXPECT_NE(block_index(b, "Table 3. One-Way ANOVA on the Growth data."), -1);
    // Empty note lines are dropped in Word.
    const int loael = block_index(b, "* LOAEL: Lowest Observed Adverse Effect Level");
    // rfind with position 0 is a starts-with check. The LOAEL line occurs once per table and
    // block_index finds the first, so this looks at the note of the first table.
    EXPECT_EQ(text(b[loael + 1]).rfind("Note: NOEC/LOEC are typically used", 0), 0u);
}

// The plain case: 1.0 is not significant and 3.2 is, so they are the NOEC and the LOEC. Doses are
// numbers in both res and groups and must print as "1.0", not "1".
TEST(DecisionWord, NoecLoecAlgaeVariantWithNumericResult)
{
    WordReport r;
    Table res = Table::from_rows({"Control", "Dose", "P-value", "Result"},
                                 {{Cell("Control"), Cell(1.0), Cell(0.9), Cell(kNs)},
                                  {Cell("Control"), Cell(3.2), Cell(0.01), Cell(kSig)}});
    const Groups groups = {{"Control", {1.0, 1.1}}, {1.0, {1.0, 1.05}}, {3.2, {0.5, 0.55}}};
    r.gen.word_multiple_generate_and_draw_noec_loec_table(res, groups, nullptr, "dunnett", {}, std::string("algae"));
    auto b = r.blocks();
    const int cap = block_index(b, "Table 1. NOEC and LOEC");
    ASSERT_NE(cap, -1);
    // A null info table gives a dash as the unit.
    EXPECT_EQ(text(b[cap + 1]), "(Unit: -)");
    EXPECT_EQ(row_texts(b[cap + 3], 0), (std::vector<std::string>{"NOEC", "1.0"}));
    EXPECT_EQ(row_texts(b[cap + 3], 1), (std::vector<std::string>{"LOEC", "3.2"}));
    // The sentence sits inside a longer text, so each block is searched for a part of it instead
    // of using block_index.
    bool hormesis = false;
    for (auto n : b)
        hormesis = hormesis || text(n).find("(hormesis) is not considered an adverse effect") != std::string::npos;
    EXPECT_TRUE(hormesis);
}
