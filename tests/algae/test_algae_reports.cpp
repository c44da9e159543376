// The algae report in both forms, built from the typed analysis and read
// back (the PDF's text lines, the Word document's tables and paragraphs):
// the 72-hour reference data set as a definitive test (expected values from
// algae_oracle.py, numpy/scipy 1.10.1, as in test_algae_reference.cpp), its
// control and 3.2 mg/L group as a limit test, a weak effect that reaches no
// 50 % inhibition, a test outside the standard 72-hour conditions, pooled
// controls and a study record full of accents. Every table of the Word
// document is found row by row, in order, in the PDF; both forms number the
// same tables and figures; no table or verdict prints nan or inf.
// With the environment variable ALGAE_REPORT_KEEP set to a folder the
// reports are copied there to be looked at.
#include "algae/algae_report.h"
#include "algae/algae_report_tables.h"

#include "algae_fixtures.h"
#include "engine/app_models_v1.h"
#include "platform/csv/csv.h"
#include "platform/log/module_log.h"
#include "platform/pdf/win_ansi.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"
#include "tests/point/report_readback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

using namespace ostrivan;
using namespace ostrivan::algae;
namespace fs = std::filesystem;
using point_readback::Row;
using point_readback::Rows;

namespace {

AlgaeStudyRecord reference_record(const std::string& test_type = "Definitive Test")
{
    AlgaeStudyRecord r = algae_fixtures::record(test_type);
    r.study = "ALG-201";
    r.species = "Pseudokirchneriella subcapitata";
    return r;
}

table::Table reference_sheet() { return csv::read_file(std::string(ALGAE_TEST_DATA) + "/algae_reference_72h.csv"); }

// The reference control and its 3.2 mg/L group: a limit test.
table::Table limit_sheet()
{
    return reference_sheet().select_rows([](const table::Table& t, std::size_t r) {
        const std::string d = t.at(r, "Dose").display_text();
        return d == "Control" || d == "3.2";
    });
}

std::string joined(const Row& r)
{
    std::string s;
    for (const auto& c : r)
        s += c;
    return s;
}

std::string trimmed(std::string s)
{
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The non-empty cells of a row, trimmed.
Row cells_of(const Row& r)
{
    Row out;
    for (const auto& c : r)
        if (!trimmed(c).empty())
            out.push_back(trimmed(c));
    return out;
}

struct Built {
    AlgaeAnalysis analysis;
    fs::path pdf, docx;
    Rows lines;                    // PDF text lines (WinAnsi)
    point_readback::WordDoc word;  // Word tables and paragraphs (UTF-8)

    // The PDF line of `text` (UTF-8) in WinAnsi.
    bool pdf_has(const std::string& text) const { return point_readback::has_line(lines, pdf::utf8_to_win_ansi(text)); }
    bool word_has(const std::string& text) const
    {
        return std::any_of(word.paragraphs.begin(), word.paragraphs.end(),
                           [&](const std::string& p) { return p.find(text) != std::string::npos; });
    }
    // The captions "Table n. ..." / "Figure n. ..." of each form in order.
    std::vector<std::string> pdf_captions(const char* kind) const
    {
        const std::regex re(std::string("^") + kind + " \\d+\\. .*");
        std::vector<std::string> out;
        for (const Row& r : lines)
            if (std::regex_match(joined(r), re))
                out.push_back(joined(r));
        return out;
    }
    std::vector<std::string> word_captions(const char* kind) const
    {
        const std::regex re(std::string("^") + kind + " \\d+\\. .*");
        std::vector<std::string> out;
        for (const std::string& p : word.paragraphs)
            if (std::regex_match(p, re))
                out.push_back(pdf::utf8_to_win_ansi(p));
        return out;
    }
    // The PDF row that follows the line starting with `first` cell.
    Row pdf_row(const std::string& first) const
    {
        for (const Row& r : lines)
            if (!r.empty() && r.front() == first)
                return r;
        return {};
    }
    // The Word table whose header row is `header`; empty when none.
    Rows word_table(const Row& header) const
    {
        const auto i = point_readback::table_index(word, header);
        return i == std::string::npos ? Rows{} : word.tables[i];
    }
};

struct ReportsFixture : testing::Test {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    ScriptedUserInteraction si;  // stays silent: the report tells through Feedback only
    RecordingFeedback feedback;
    std::vector<std::string> opened;  // reports handed to the system's opener

    void SetUp() override
    {
        set_resource_root(root);
        set_log_folder_override(root / "logs");
        set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p.toStdString());
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(si.records().empty());
        set_report_opener({});
        set_resource_root({});
        set_log_folder_override(std::nullopt);
    }

    Built build(const AlgaeStudyRecord& record, const table::Table& sheet, const std::string& name)
    {
        Built b;
        AlgaeAnalysisOutcome o = analyse_algae(record, sheet, 200);
        EXPECT_TRUE(o.analysis.has_value());
        if (!o.analysis)
            return b;
        b.analysis = std::move(*o.analysis);
        b.pdf = root / (name + ".pdf");
        b.docx = root / (name + ".docx");
        EXPECT_TRUE(algae_create_pdf(b.analysis, b.pdf, feedback));
        EXPECT_TRUE(algae_create_word(b.analysis, b.docx, feedback));
        EXPECT_TRUE(feedback.notices().empty());
        if (const char* keep = std::getenv("ALGAE_REPORT_KEEP")) {
            fs::create_directories(keep);
            for (const fs::path& p : {b.pdf, b.docx})
                fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
        }
        b.lines = point_readback::pdf_lines(b.pdf);
        b.word = point_readback::read_word(b.docx);
        return b;
    }
};

// Both forms carry the same tables under the same numbers, the same figures,
// and every row of every Word table stands, in order, in the PDF; no cell or
// sentence prints nan or inf.
void expect_twins_agree(const Built& b)
{
    const auto pdf_tables = b.pdf_captions("Table");
    EXPECT_EQ(pdf_tables, b.word_captions("Table"));
    for (std::size_t i = 0; i < pdf_tables.size(); ++i)
        EXPECT_EQ(pdf_tables[i].rfind("Table " + std::to_string(i + 1) + ". ", 0), 0u) << pdf_tables[i];

    const auto pdf_figures = b.pdf_captions("Figure");
    const auto word_figures = b.word_captions("Figure");
    ASSERT_EQ(pdf_figures.size(), word_figures.size());
    EXPECT_EQ(b.word.pictures, static_cast<int>(word_figures.size()));
    for (std::size_t i = 0; i < pdf_figures.size(); ++i) {
        EXPECT_EQ(pdf_figures[i].rfind("Figure " + std::to_string(i + 1) + ". ", 0), 0u);
        // The PDF wraps the caption; its first line begins the Word caption.
        EXPECT_EQ(word_figures[i].rfind(pdf_figures[i], 0), 0u) << word_figures[i];
    }

    std::size_t at = 0;
    for (const Rows& t : b.word.tables)
        for (const Row& word_row : t) {
            Row expected = cells_of(word_row);
            if (expected.empty())
                continue;
            for (auto& c : expected)
                c = pdf::utf8_to_win_ansi(c);
            const auto it = std::find_if(b.lines.begin() + static_cast<long>(at), b.lines.end(),
                                         [&](const Row& line) { return cells_of(line) == expected; });
            ASSERT_NE(it, b.lines.end()) << "Word row not in the PDF (after line " << at << "): " << joined(expected)
                                         << "\n"
                                         << point_readback::dump(b.lines);
            at = static_cast<std::size_t>(it - b.lines.begin()) + 1;
        }

    const std::regex bad(R"((^|[^A-Za-z])(nan|NaN|inf|Inf)([^A-Za-z]|$))");
    for (const Row& r : b.lines)
        EXPECT_FALSE(std::regex_search(joined(r), bad)) << joined(r);
    for (const Rows& t : b.word.tables)
        for (const Row& r : t)
            EXPECT_FALSE(std::regex_search(joined(r), bad)) << joined(r);
    for (const std::string& p : b.word.paragraphs)
        EXPECT_FALSE(std::regex_search(p, bad)) << p;
}

// The captions in order, without their numbers.
std::vector<std::string> titles(const std::vector<std::string>& captions)
{
    std::vector<std::string> out;
    for (const auto& c : captions)
        out.push_back(c.substr(c.find(". ") + 2));
    return out;
}

// The table titles of the reference data's report: the biomass and control
// tables and the growth inhibition, then `rest`.
std::vector<std::string> with_data_and_control_tables(std::vector<std::string> rest)
{
    std::vector<std::string> out{
        "Biomass (cells/mL) of Pseudokirchneriella subcapitata during the 72 hours exposure",
        "Increase of biomass in the control cultures within the 72 hours test period",
        "Mean CV(%) for section-by-section specific growth rate in the control cultures",
        "CV(%) of average specific growth rates in replicate control cultures during the whole test period",
        "Average Growth Inhibitions (%) of Pseudokirchneriella subcapitata",
    };
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

TEST_F(ReportsFixture, DefinitiveTestOfTheReferenceDataInBothForms)
{
    const Built b = build(reference_record(), reference_sheet(), "definitive");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    EXPECT_EQ(titles(b.pdf_captions("Table")),
              with_data_and_control_tables({
                  "Model Comparison result: Fitted Models to the Dose-Average Growth Inhibition (%)",
                  "Point Estimates: Average Growth Inhibition (%)",
                  "Average Growth Rate of the control cultures: Quality Assurance (QA/QC) Summary",
                  "Yield Inhibitions (%) of Pseudokirchneriella subcapitata",
                  "Model Comparison result: Fitted Models to the Dose-Yield Inhibition (%)",
                  "Point Estimates: Yield Inhibition (%)",
                  "Yield of the control cultures: Quality Assurance (QA/QC) Summary",
                  "Data Summary for Average Growth Rate",
                  "Shapiro-Wilk's test for normality on the Average Growth Rate",
                  "Levene's test for homogeneity on the Average Growth Rate",
                  "One-Way ANOVA on the Average Growth Rate data.",
                  "Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the Average Growth Rate data.",
                  "Average Growth Rate: NOEC and LOEC",
                  "Data Summary for Yield",
                  "Shapiro-Wilk's test for normality on the Yield",
                  "Levene's test for homogeneity on the Yield",
                  "One-Way ANOVA on the Yield data.",
                  "Post Hoc Analytical Method: T-Test with Bonferroni Adjustment on the Yield data.",
                  "Yield: NOEC and LOEC",
              }));
    EXPECT_EQ(b.pdf_captions("Figure").size(), 5u);
    EXPECT_EQ(b.pdf_captions("Figure").back().rfind("Figure 5. Mean biomass growth curve of Pseudokirchneriella", 0), 0u);

    // The study block and the title of each form.
    EXPECT_EQ(b.pdf_row("Test Type:"), (Row{"Test Type:", "Definitive Test"}));
    EXPECT_EQ(b.pdf_row("Study No.:"), (Row{"Study No.:", "ALG-201", "Test Material:", "Substance X"}));
    EXPECT_FALSE(b.pdf_has("Analysis Method:"));  // the algae block has no method line
    for (const Rows& t : b.word.tables)
        for (const Row& row : t)
            EXPECT_EQ(std::count(row.begin(), row.end(), "Analysis Method:"), 0);
    EXPECT_EQ(b.word.tables.front(), (Rows{{"Test Type:", "Definitive Test"}}));
    EXPECT_TRUE(b.pdf_has(kAlgaePdfTitle));
    EXPECT_TRUE(b.word_has(kAlgaeWordTitle));

    // Biomass: the sheet's values and the control means (cells/mL).
    const Rows biomass = b.word_table({"Dose", "Replicate No.", "0-hours", "24-hours", "48-hours", "72-hours"});
    ASSERT_EQ(biomass.size(), 1u + 21 + 12);
    EXPECT_EQ(biomass[1], (Row{"Control", "1", "10000", "43569", "210539", "996944"}));
    EXPECT_EQ(biomass[7], (Row{"", "Mean", "10000", "40819", "191472", "821381"}));
    EXPECT_EQ(biomass.back(), (Row{"", "SD", "0", "41", "115", "160"}));

    // Control cultures and their criteria (oracle: factor 82.14, mean
    // section CV 5.17 %, CV of the average rates 2.70 %).
    const Rows factor = b.word_table({"Replicate No.", "0-day", "1-day", "2-day", "3-day", "0-3 day"});
    ASSERT_EQ(factor.size(), 8u);
    EXPECT_EQ(factor.back().back(), "82.1");
    EXPECT_TRUE(b.pdf_has("increased by a factor of 82.1. This exceeds the OECD 201 validity criterion"));
    const Rows sections = b.word_table({"Replicate No.", "0-1 day", "1-2 day", "2-3 day", "Mean", "SD", "CV(%)"});
    ASSERT_EQ(sections.size(), 8u);
    EXPECT_EQ(sections.back().back(), "5.1666");
    EXPECT_TRUE(b.word_has("specific growth rates was 5.17%. This is within the OECD 201 limit (<= 35%)"));
    const Rows average = b.word_table({"Replicate No.", "0-3 day", "0-1 day", "1-2 day", "2-3 day"});
    ASSERT_EQ(average.size(), 10u);
    EXPECT_EQ(average.back()[0], "CV(%)");
    EXPECT_EQ(average.back()[1], "2.6977");
    EXPECT_TRUE(b.word_has("was 2.70%. This meets the OECD 201 criterion (<= 7% for Pseudokirchneriella subcapitata)"));

    // Inhibition rows of the analysis: the 10 mg/L group mean.
    const Rows growth = b.word_table({"Dose", "Replicate No.", "Average Growth Rate", "Inhibition (%)"});
    ASSERT_EQ(growth.size(), 1u + 21 + 12);
    const MetricGroup& g10 = b.analysis.growth_rate.groups[4];
    ASSERT_EQ(g10.dose, "10");
    EXPECT_EQ(growth[27], (Row{"", "Mean", report_tables::fixed(g10.mean, 4), report_tables::fixed(g10.mean_inhibition, 4)}));

    // ErC50 and EyC50 by the Weibull model (oracle 6.564 and 1.660) under
    // the algae policy's R2 threshold.
    const Row erc50 = b.pdf_row("ErC50");
    ASSERT_EQ(erc50.size(), 4u);
    EXPECT_NEAR(std::stod(erc50[1]), 6.564, 5e-3);
    const Row eyc50 = b.pdf_row("EyC50");
    ASSERT_EQ(eyc50.size(), 4u);
    EXPECT_NEAR(std::stod(eyc50[1]), 1.660, 5e-3);
    EXPECT_EQ(engine::EndpointPolicy::algae().r2_threshold, 0.9);
    EXPECT_TRUE(b.pdf_has("Note: Weibull Model R2 = 0.9987 (>= 0.9). Estimates based on non-linear regression model."));
    EXPECT_TRUE(b.word_has("Secondary criterion: R-squared (R2) >= 0.9."));

    // NOEC and LOEC (oracle: Bonferroni t, 0.32/1 on the growth rate, 1/3.2 on the yield).
    std::vector<Rows> noec_loec;
    for (const Rows& t : b.word.tables)
        if (!t.empty() && t.front() == Row{"Endpoint", "Value"})
            noec_loec.push_back(t);
    EXPECT_EQ(noec_loec, (std::vector<Rows>{{{"Endpoint", "Value"}, {"NOEC", "0.32"}, {"LOEC", "1"}},
                                            {{"Endpoint", "Value"}, {"NOEC", "1"}, {"LOEC", "3.2"}}}));

    // The progress steps of each form.
    std::vector<std::string> progress;
    for (const auto& e : feedback.entries)
        if (e.kind == RecordingFeedback::Entry::Kind::Progress)
            progress.push_back(e.text);
    for (const char* step : {"Generating PDF... 45% (ErCx Endpoints)", "Generating PDF... 100% (Complete)",
                             "Processing... 60% (EyCx Endpoints)", "Processing... 90% (Hypothesis (Yield))"})
        EXPECT_NE(std::find(progress.begin(), progress.end(), step), progress.end()) << step;
    EXPECT_EQ(std::find(progress.begin(), progress.end(), "Generating PDF... 60% (EyCx Endpoints)"), progress.end());

    // The growth curves are the means of the biomass table.
    const table::Table curve = growth_curve_table(b.analysis.curve);
    ASSERT_EQ(curve.row_count(), 6u);
    EXPECT_EQ(curve.at(0, "Dose").display_text(), "Control");
    EXPECT_NEAR(*curve.at(0, "72-hours").to_number(), 821381, 0.5);
}

TEST_F(ReportsFixture, LimitTestInBothForms)
{
    const Built b = build(reference_record("Limit Test"), limit_sheet(), "limit");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    EXPECT_EQ(titles(b.pdf_captions("Table")),
              with_data_and_control_tables({
                  "Data Summary for Average Growth Rate",
                  "Shapiro-Wilk's test for normality on the Average Growth Rate",
                  "Levene's test for homogeneity on the Average Growth Rate",
                  "Analytical Method: Student's T-Test on the Average Growth Rate data.",
                  "Data Summary for Yield",
                  "Shapiro-Wilk's test for normality on the Yield",
                  "Levene's test for homogeneity on the Yield",
                  "Analytical Method: Student's T-Test on the Yield data.",
              }));
    EXPECT_EQ(b.pdf_row("Test Type:"), (Row{"Test Type:", "Limit Test"}));
    const Rows growth = b.word_table({"Control vs Dose", "P-value", "Result"});
    ASSERT_EQ(growth.size(), 2u);
    EXPECT_EQ(growth[1][0], "Control vs 3.2");
    EXPECT_EQ(growth[1][2], "Difference from Control");
    // A group of three replicates beside six: blank cells, never nan.
    const Rows summary = b.word_table({"Dose", "1", "2", "3", "4", "5", "6", "Mean", "SD"});
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[2][4], "");
    EXPECT_EQ(b.pdf_captions("Figure").size(), 3u);
    EXPECT_FALSE(b.pdf_has("NOEC"));
    EXPECT_FALSE(b.word_has("Model Comparison"));
}

TEST_F(ReportsFixture, AWeakEffectPrintsWhatTheEstimatesCannotReach)
{
    // The highest concentration inhibits the growth rate by about a third:
    // ErC50 and above lie beyond the tested range.
    const table::Table sheet = algae_fixtures::sheet_of({{"Control", {1.50, 1.46, 1.53, 1.49}},
                                                         {"1", {1.49, 1.47, 1.50}},
                                                         {"3.2", {1.38, 1.33, 1.41}},
                                                         {"10", {1.21, 1.25, 1.18}},
                                                         {"32", {1.02, 0.98, 1.04}}});
    const Built b = build(reference_record(), sheet, "weak");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    const Row erc90 = b.pdf_row("ErC90");
    ASSERT_EQ(erc90.size(), 4u);
    const EffectConcentrations& e = *b.analysis.ercx;
    const auto& est90 = e.estimates->back();
    ASSERT_EQ(est90.level, 90);
    EXPECT_FALSE(est90.estimate);
    EXPECT_EQ(erc90[1], "> Max");
    EXPECT_TRUE(b.word_has("'> Max' indicates that the estimated inhibition level exceeds the highest tested"));
}

TEST_F(ReportsFixture, CriteriaOutsideTheStandardTestAreNotAssessedAndTheReportSaysWhy)
{
    AlgaeStudyRecord r = reference_record();
    r.guideline = "EPA OCSPP 850.4500";
    const Built b = build(r, reference_sheet(), "not_assessed");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    const std::string why = "Validity Check: Not assessed: The test guideline is 'EPA OCSPP 850.4500', not OECD 201, "
                            "whose criteria these are.";
    const auto count = [&](const std::vector<std::string>& texts) {
        return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(why, 0) == 0; });
    };
    EXPECT_EQ(count(b.word.paragraphs), 3);
    std::vector<std::string> pdf_lines;
    for (const Row& r2 : b.lines)
        pdf_lines.push_back(joined(r2));
    // The PDF wraps the sentence: its first line starts it.
    const std::string first_words = "Validity Check: Not assessed: The test guideline is 'EPA OCSPP 850.4500'";
    EXPECT_EQ(std::count_if(pdf_lines.begin(), pdf_lines.end(),
                            [&](const std::string& l) { return l.rfind(first_words, 0) == 0; }),
              3);
    EXPECT_TRUE(b.word_has("please refer to the specific validity criteria of the applied guideline for judgment."));
    EXPECT_FALSE(b.word_has("This exceeds the OECD 201 validity criterion"));
}

TEST_F(ReportsFixture, PooledControlsAndEveryCharacterOfTheUsersTextAreInTheReport)
{
    AlgaeStudyRecord r = reference_record();
    r.study = "ÉTUDE-µ/7";
    r.material = "Kupfersulfat-Lösung – Charge «Ä»";
    r.species = "Raphidocelis subcapitata (Koršikov) Nygaard";
    r.conc = "µg/L";
    r.analyst = "Zoë Ångström";
    const table::Table sheet = algae_fixtures::sheet_of({{"Control", {1.50, 1.46, 1.53}},
                                                         {"Vehicle Control", {1.49, 1.44, 1.52}},
                                                         {"1", {1.49, 1.45, 1.51}},
                                                         {"3.2", {1.20, 1.16, 1.23}},
                                                         {"10", {0.71, 0.75, 0.68}},
                                                         {"32", {0.15, 0.12, 0.18}}});
    const Built b = build(r, sheet, "accents");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    for (const std::string& text : {r.study, r.material, r.species, r.analyst}) {
        bool in_word_table = false;
        for (const Rows& t : b.word.tables)
            for (const Row& row : t)
                for (const std::string& c : row)
                    in_word_table = in_word_table || trimmed(c) == text;
        EXPECT_TRUE(in_word_table) << text;
        EXPECT_TRUE(b.pdf_has(text)) << text;
    }
    EXPECT_TRUE(b.pdf_has("(Unit: µg/L)"));
    EXPECT_TRUE(b.word_has("Biomass (cells/mL) of Raphidocelis subcapitata (Koršikov) Nygaard during the 72 hours"));
    // The pooling is said in both forms, and the pooled control has six replicates.
    const std::string pooled = "The control groups 'Control', 'Vehicle Control' were pooled into one control";
    EXPECT_TRUE(b.word_has(pooled));
    EXPECT_TRUE(b.pdf_has(pooled));
    EXPECT_EQ(b.analysis.control.replicates.size(), 6u);
    EXPECT_TRUE(b.word_has("(<= 7% for Raphidocelis subcapitata (Koršikov) Nygaard)"));
}

// Text outside Windows-1252 (Polish, Greek, signs) prints in the
// PDF exactly as typed and as the Word twin has it, in the study block and
// wherever the report repeats it.
TEST_F(ReportsFixture, TextOutsideWindows1252PrintsAsTyped)
{
    AlgaeStudyRecord r = reference_record();
    r.study = "Badanie glon\xC3\xB3w \xC5\x81\xC3\xB3" "d\xC5\xBA-201";        // Badanie glonów Łódź-201
    r.material = "\xCE\xB1-Cypermethrin (\xCE\xBA\xCF\x85\xCF\x80\xCE\xB5\xCF\x81\xCE\xBC\xCE\xB5\xCE\xB8\xCF\x81\xCE\xAF\xCE\xBD\xCE\xB7) "
                 "\xE2\x89\xA5 99 %";                                                   // α-Cypermethrin (κυπερμεθρίνη) ≥ 99 %
    r.conc = "\xCE\xBCg/L";                                                          // μg/L, with the Greek mu
    r.analyst = "Ma\xC5\x82gorzata Wr\xC3\xB3" "bel";                               // Małgorzata Wróbel
    const Built b = build(r, reference_sheet(), "unicode");
    ASSERT_FALSE(b.lines.empty());
    const Rows exact = point_readback::pdf_lines(b.pdf, true);
    for (const std::string& text : {r.study, r.material, r.analyst, "(Unit: " + r.conc + ")"}) {
        EXPECT_TRUE(point_readback::has_line(exact, text)) << text << "\n" << point_readback::dump(exact);
        EXPECT_TRUE(b.word_has(text) || std::any_of(b.word.tables.begin(), b.word.tables.end(), [&](const Rows& t) {
                        return std::any_of(t.begin(), t.end(), [&](const Row& row) {
                            return std::any_of(row.begin(), row.end(),
                                               [&](const std::string& c) { return trimmed(c) == text; });
                        });
                    }))
            << text;
    }
    // No character of the report was replaced.
    for (const Row& line : exact)
        EXPECT_EQ(joined(line).find('?'), std::string::npos) << joined(line);
}

TEST_F(ReportsFixture, TransformedDataAndARankTestInBothForms)
{
    // Growth rates whose spread grows with the effect and a control
    // replicate that grew less than the others: the square-root
    // transformation is the best try (scores, scipy 1.10.1: sqrt 14.334,
    // Box-Cox with one lambda 14.262, log 4.439), fails, and Steel's test
    // runs on the raw values.
    const table::Table sheet = algae_fixtures::sheet_of({{"Control", {1.50, 1.50, 1.51, 1.20}},
                                                         {"1", {1.49, 1.30, 1.50, 1.45}},
                                                         {"3.2", {1.38, 1.03, 1.41, 1.2}},
                                                         {"10", {1.21, 0.65, 1.18, 0.9}},
                                                         {"32", {0.62, 0.18, 1.04, 0.3}}});
    const Built b = build(reference_record(), sheet, "transformed");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    const EndpointTests& g = b.analysis.growth_tests;
    ASSERT_TRUE(g.transformed_summary.has_value());
    ASSERT_EQ(g.choice.test_name, std::string(kSteel));
    const auto captions = titles(b.pdf_captions("Table"));
    for (const char* t : {"Transformed Data Summary for Average Growth Rate (Sqrt transformation)",
                          "Shapiro-Wilk's test for normality on the transformed Average Growth Rate",
                          "Levene's test for homogeneity on the transformed Average Growth Rate",
                          "Kruskal-Wallis Test on the Average Growth Rate data.",
                          "Post Hoc Analytical Method: Steel's Many-One Rank Test on the Average Growth Rate data."})
        EXPECT_NE(std::find(captions.begin(), captions.end(), t), captions.end()) << t;
    EXPECT_TRUE(b.word_has("Note: Data were transformed using the sqrt method prior to statistical analysis."));
    EXPECT_TRUE(b.pdf_has("Note: Data were transformed using the sqrt method prior to statistical analysis."));
}

TEST_F(ReportsFixture, NoEffectAtAllGivesNoPostHocTestAndSaysWhy)
{
    const table::Table sheet = algae_fixtures::sheet_of({{"Control", {1.50, 1.46, 1.53, 1.49}},
                                                         {"1", {1.49, 1.52, 1.47}},
                                                         {"3.2", {1.51, 1.47, 1.50}},
                                                         {"10", {1.48, 1.53, 1.49}},
                                                         {"32", {1.50, 1.47, 1.52}}});
    const Built b = build(reference_record(), sheet, "no_effect");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    const EndpointTests& g = b.analysis.growth_tests;
    ASSERT_TRUE(g.omnibus.has_value());
    ASSERT_FALSE(g.omnibus->significant);
    const std::string why = "Since the overall group comparison (" + g.omnibus->test_name +
                            ") showed no statistically significant differences among dose groups (p >= 0.05), a "
                            "post-hoc test was not performed.";
    EXPECT_TRUE(b.word_has(why));
    EXPECT_TRUE(b.word_has("No post-hoc test results available."));
    EXPECT_TRUE(b.pdf_has("No post-hoc test results available."));
    EXPECT_EQ(g.noec_loec->noec, "32");
    EXPECT_EQ(g.noec_loec->loec, "Not Observed");
    std::vector<Rows> noec_loec;
    for (const Rows& t : b.word.tables)
        if (!t.empty() && t.front() == Row{"Endpoint", "Value"})
            noec_loec.push_back(t);
    ASSERT_EQ(noec_loec.size(), 2u);
    EXPECT_EQ(noec_loec[0], (Rows{{"Endpoint", "Value"}, {"NOEC", "32"}, {"LOEC", "Not Observed"}}));
}

TEST_F(ReportsFixture, NinetySixHourDataAreNotJudgedByTheSeventyTwoHourCriteria)
{
    AlgaeStudyRecord r = reference_record();
    r.exposure = "96 hours";
    const Built b = build(r, algae_fixtures::sheet_of(algae_fixtures::definitive_groups(), 4), "hours96");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    EXPECT_FALSE(b.word_table({"Replicate No.", "0-day", "1-day", "2-day", "3-day", "4-day", "0-4 day"}).empty());
    EXPECT_FALSE(b.word_table({"Replicate No.", "0-1 day", "1-2 day", "2-3 day", "3-4 day", "Mean", "SD", "CV(%)"}).empty());
    std::size_t not_assessed = 0;
    for (const std::string& p : b.word.paragraphs)
        if (p.rfind("Validity Check: Not assessed: The exposure time is '96 hours', not the 72 hours", 0) == 0)
            ++not_assessed;
    EXPECT_EQ(not_assessed, 3u);
    EXPECT_TRUE(b.word_has("Average Growth Rate: (ln X(96 h) - ln X(0 h)) / 4 days, per day."));
}

TEST_F(ReportsFixture, FileEntriesReadTheRecordAndTheHandOffFile)
{
    write_algae_record(reference_record(), algae_record_path());
    write_biomass_hand_off(reference_sheet(), algae_hand_off_path());
    const fs::path support = root / "hesk" / "app_support";
    EXPECT_TRUE(algae_create_pdf({}, {}, "report.pdf"));
    ASSERT_TRUE(fs::exists(support / "report.pdf"));
    EXPECT_GT(fs::file_size(support / "report.pdf"), 10000u);
    EXPECT_TRUE(opened.empty());  // the PDF entry leaves opening to its caller
    EXPECT_TRUE(algae_create_word());
    ASSERT_TRUE(fs::exists(support / "algae_report.docx"));
    EXPECT_EQ(opened, std::vector<std::string>{(support / "algae_report.docx").string()});
    const auto lines = point_readback::pdf_lines(support / "report.pdf");
    EXPECT_TRUE(point_readback::has_line(lines, "Table 18. Average Growth Rate: NOEC and LOEC"));
}

TEST_F(ReportsFixture, FileEntriesTellWhatStopsThem)
{
    // No study record: nothing to build from.
    write_biomass_hand_off(reference_sheet(), algae_hand_off_path());
    EXPECT_FALSE(algae_create_pdf({}, {}, "report.pdf"));
    ASSERT_EQ(si.message_titles(), std::vector<QString>{"Data Load Error"});
    EXPECT_TRUE(si.messages()[0].text.startsWith("Failed to load required data files:\n"));
    // A definitive test on two dose groups is refused by the test-type check.
    write_algae_record(reference_record(), algae_record_path());
    write_biomass_hand_off(limit_sheet(), algae_hand_off_path());
    EXPECT_FALSE(algae_create_word());
    EXPECT_EQ(si.message_titles(),
              (std::vector<QString>{"Data Load Error", "Test Type Mismatch", "Analysis Halted"}));
    EXPECT_FALSE(fs::exists(root / "hesk" / "app_support" / "report.pdf"));
    EXPECT_FALSE(fs::exists(root / "hesk" / "app_support" / "algae_report.docx"));
    si.clear();
}

TEST(AlgaeReportCells, ValuesThatDoNotExistPrintAsADash)
{
    using table::Cell;
    const double inf = std::numeric_limits<double>::infinity();
    const table::Table engine_table = table::Table::from_rows(
        {"Dose", "Statistic", "P-value", "Result"},
        {{Cell("Control"), Cell(0.123456789), Cell("NaN"), Cell("Insufficient Data (Need >= 2 groups)")},
         {Cell("10"), Cell(), Cell(inf), Cell("Equal Variances")},
         {Cell(3.2), Cell(std::nan("")), Cell(2), Cell(" nan ")}});
    const table::Table p = report_tables::printed(engine_table, 5);
    EXPECT_EQ(p.at(0, "Statistic").display_text(), "0.12346");
    EXPECT_EQ(p.at(0, "P-value").display_text(), "-");
    EXPECT_EQ(p.at(0, "Result").display_text(), "Insufficient Data (Need >= 2 groups)");
    EXPECT_EQ(p.at(1, "Statistic").display_text(), "-");
    EXPECT_EQ(p.at(1, "P-value").display_text(), "-");
    EXPECT_EQ(p.at(2, "Dose").display_text(), "3.2");  // the label as it stands
    EXPECT_EQ(p.at(2, "Statistic").display_text(), "-");
    EXPECT_EQ(p.at(2, "P-value").display_text(), "2.00000");
    EXPECT_EQ(p.at(2, "Result").display_text(), "-");
    EXPECT_EQ(report_tables::fixed(std::nullopt, 2), "-");
    EXPECT_EQ(report_tables::fixed(-inf, 2), "-");
    EXPECT_EQ(report_tables::fixed(82.14, 1), "82.1");

    // A replicate a group does not have stays blank; an SD that does not exist is "-".
    const table::Table summary = table::Table::from_rows(
        {"Dose", "1", "2", "Mean", "SD"},
        {{Cell("Control"), Cell(1.5), Cell(1.4), Cell(1.45), Cell(0.0707)}, {Cell("10"), Cell(0.7), Cell(), Cell(0.7), Cell()}});
    const table::Table s = report_tables::summary_cells(summary, 4);
    EXPECT_EQ(s.at(1, "2").display_text(), "");
    EXPECT_EQ(s.at(1, "SD").display_text(), "-");
    EXPECT_EQ(s.at(0, "SD").display_text(), "0.0707");
    EXPECT_TRUE(report_tables::summary_has_no_value(summary));
    EXPECT_FALSE(report_tables::summary_has_no_value(summary.take_rows({0})));
}

TEST_F(ReportsFixture, IdenticalCulturesPrintNoNanAnywhere)
{
    // Every culture grew at the same rate: zero variances, normality that
    // cannot be tested, CVs of 0 and a flat dose-response.
    const table::Table sheet = algae_fixtures::sheet_of(
        {{"Control", {1.5, 1.5, 1.5}}, {"1", {1.5, 1.5, 1.5}}, {"3.2", {1.5, 1.5, 1.5}}, {"10", {1.5, 1.5, 1.5}}});
    const Built b = build(reference_record(), sheet, "identical");
    ASSERT_FALSE(b.lines.empty());
    expect_twins_agree(b);
    const EndpointTests& g = b.analysis.growth_tests;
    ASSERT_TRUE(g.omnibus.has_value());
    EXPECT_TRUE(g.omnibus->computed);
    EXPECT_FALSE(g.omnibus->significant);
    EXPECT_EQ(g.noec_loec->noec, "10");
    EXPECT_EQ(g.noec_loec->loec, "Not Observed");
    EXPECT_TRUE(b.word_has("specific growth rates was 0.00%. This is within the OECD 201 limit"));
    EXPECT_EQ(b.pdf_row("ErC50"), (Row{"ErC50", "> Max", "-", "-"}));
    // A flat response has no R2: no model is chosen (a perfect "Linear" fit
    // of R2 = 1 used to be), and both forms say why interpolation was used.
    ASSERT_TRUE(b.analysis.ercx.has_value());
    EXPECT_FALSE(b.analysis.ercx->best_model.has_value());
    EXPECT_FALSE(b.analysis.ercx->uses_model);
    for (const char* text :
         {"Best Model: None (R2 not computable: the response does not vary; Linear Interpolation will be used)",
          "Note: Nonlinear Model R2 not computable (the Average Growth Inhibition (%)"}) {
        EXPECT_TRUE(b.pdf_has(text)) << text;
        EXPECT_TRUE(b.word_has(text)) << text;
    }
    EXPECT_TRUE(b.word_has("not vary over the doses). Estimates based on Linear Interpolation."));
    EXPECT_TRUE(b.word_has("R-squared cannot be computed: the response does not vary over the doses"));
    const Rows models = b.word_table({"Model Name", "R2", "MSE", "Res. SD", "AIC", "Norm. P"});
    ASSERT_GT(models.size(), 1u);
    for (std::size_t r = 1; r < models.size(); ++r)
        EXPECT_TRUE(models[r][1] == "N/A" || models[r][1] == "Failed") << models[r][0] << ": " << models[r][1];
}

// In Word, a table of the report and the notes under it (the SD note, the
// validity verdict, the significance notes, the hormesis note) keep together:
// the table's last row, the spacers and every note but the last are kept
// with what follows, so that a page break never leaves a note alone at the
// top of a page. The chain from the table runs unbroken to a note: the
// first paragraph under it that is not kept with the next one holds text.
TEST_F(ReportsFixture, WordTablesKeepTheirNotesOnTheirPage)
{
    const Built b = build(reference_record(), reference_sheet(), "notes_kept");
    const std::string bytes = point_readback::slurp(b.docx);
    const auto pkg = docx_inspect::open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const auto xml = pkg.xml("word/document.xml");
    const auto keeps_next = [](pugi::xml_node p) { return bool(p.child("w:pPr").child("w:keepNext")); };
    const std::vector<std::string> with_notes = {
        "Biomass (cells/mL)",       "Increase of biomass",  "Mean CV(%)",    "CV(%) of average",
        "Average Growth Inhibitions", "Yield Inhibitions", "One-Way ANOVA", "Post Hoc Analytical Method",
        "Average Growth Rate: NOEC", "Yield: NOEC",         "Shapiro-Wilk",  "Levene"};
    std::size_t checked = 0;
    std::string caption;
    for (pugi::xml_node n : xml->document_element().child("w:body").children()) {
        const std::string name = n.name();
        if (name == "w:p") {
            const std::string text = docx_inspect::text_of(n);
            if (std::regex_search(text, std::regex("^Table \\d+\\. ")))
                caption = text.substr(text.find(". ") + 2);
            continue;
        }
        if (name != "w:tbl" || caption.empty())
            continue;
        const std::string title = caption;
        caption.clear();
        if (std::none_of(with_notes.begin(), with_notes.end(),
                         [&](const std::string& t) { return title.rfind(t, 0) == 0; }))
            continue;
        ++checked;
        pugi::xml_node last_row;
        for (pugi::xml_node tr : n.children("w:tr"))
            last_row = tr;
        for (pugi::xml_node tc : last_row.children("w:tc"))
            for (pugi::xml_node p : tc.children("w:p"))
                EXPECT_TRUE(keeps_next(p)) << "last row of " << title;
        pugi::xml_node p = n.next_sibling();
        while (p && std::string(p.name()) == "w:p" && keeps_next(p))
            p = p.next_sibling();
        ASSERT_TRUE(p && std::string(p.name()) == "w:p") << title;
        EXPECT_FALSE(docx_inspect::text_of(p).empty()) << "the chain under " << title << " ends at a spacer";
    }
    // Biomass, three control tables, two inhibition tables, and per
    // endpoint normality, homogeneity, ANOVA, post-hoc and NOEC/LOEC.
    EXPECT_EQ(checked, 16u);
}
