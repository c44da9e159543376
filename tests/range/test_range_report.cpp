// The range-finding report built from the files the dialog writes and from
// the result the dialog hands over, read back from the PDF: the worked
// proposals, the trend and its adjustment, chronic tests, limit tests, the
// failures the entry tells, the user's text, and the figure descriptions
// the images are drawn from.
#include "range/range_report_v1.h"

#include "platform/pdf/win_ansi.h"
#include "range/range_report_figures.h"
#include "range/range_report_sections.h"
#include "shell/user_interaction.h"
#include "tests/point/report_readback.h"
#include "tests/range/range_report_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace ostrivan;
using namespace ostrivan::range;
using namespace range_fixture;
using point_readback::dump;
using point_readback::find_rows;
using point_readback::has_line;
using point_readback::pdf_lines;
using Lines = point_readback::Rows;

namespace {

struct RangeReportTest : ::testing::Test {
    ScriptedUserInteraction ui;
    ReportFolder folder;

    // Writes the files, runs the entry on them and reads the report back.
    Lines build(const RangeStudyRecord& r, const Table& data, const std::string& name = "report.pdf")
    {
        folder.write(r, data);
        const fs::path out = folder.report(name);
        EXPECT_TRUE(range_finding_create_pdf(range_table_path().string(), out.string()));
        EXPECT_TRUE(ui.messages().empty()) << ui.messages().front().title.toStdString() << ": "
                                           << ui.messages().front().text.toStdString();
        return fs::exists(out) ? pdf_lines(out) : Lines{};
    }
    // The result the computations give for the same files.
    static RangeFindingResult computed(const RangeStudyRecord& r, const Table& data)
    {
        const RangeComputation c = compute_range_finding(range_record_table(normalised_record(r)), data);
        EXPECT_TRUE(c.result) << (c.problem ? c.problem->text : "");
        return c.result.value_or(RangeFindingResult{});
    }
};

// The report's text as one run: its lines, and the pieces of each, joined
// by single blanks, so that statements wrapped over several lines read
// whole.
std::string joined(const Lines& lines)
{
    std::string all;
    for (const auto& l : lines)
        for (const auto& s : l) {
            if (s.empty())
                continue;
            if (!all.empty() && all.back() != ' ' && s.front() != ' ')
                all += ' ';
            all += s;
        }
    return all;
}

// The text as the PDF holds it (WinAnsi bytes).
std::string pdf_text(const std::string& utf8) { return pdf::utf8_to_win_ansi(utf8); }

}  // namespace

// ---- the worked proposals ---------------------------------------------------------------

TEST_F(RangeReportTest, WorkedProposalsAppearAsComputed)
{
    struct Case {
        std::string manual_high;
        std::string proposal;
        Lines factor_rows;
        std::string shift;
    };
    const std::vector<Case> cases = {
        {"Not Applicable",
         "Proposed definitive test concentrations (mg/L): 2.50, 5.00, 10.00, 20.00, 40.00; spacing factor 2.00.",
         {{"Dose", "Factor 1.90", "Factor 2.00"}, {"1", "2.770", "2.500"}, {"2", "5.263", "5.000"},
          {"3", "10.000", "10.000"}, {"4", "19.000", "20.000"}, {"5", "36.100", "40.000"}},
         ""},
        {"20", "Proposed definitive test concentrations (mg/L): 1.25, 2.50, 5.00, 10.00, 20.00; spacing factor 2.00.",
         {{"Dose", "Factor 1.90", "Factor 2.00"}, {"1", "1.385", "1.250"}, {"3", "5.000", "5.000"}},
         "The series was scaled down so that its highest concentration equals the proposed highest dose, 20 mg/L."},
        {"50", "Proposed definitive test concentrations (mg/L): 2.50, 5.00, 10.00, 20.00, 40.00; spacing factor 2.00.",
         {{"Dose", "Factor 1.90", "Factor 2.00"}, {"1", "2.770", "2.500"}},
         "The proposed highest dose, 50 mg/L, is not below the highest concentration; the series is unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manual_high);
        ui.clear();
        const Lines lines = build(record({{"manual_high_conc", c.manual_high}}), lc50_ten_table());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(has_line(lines, c.proposal)) << dump(lines);
        // Table 2 by factor, its rows in order (the 20 case checks the first and the middle row).
        if (c.manual_high == "20") {
            EXPECT_NE(find_rows(lines, {c.factor_rows[0], c.factor_rows[1]}), std::string::npos) << dump(lines);
            EXPECT_TRUE(has_line(lines, "3") && find_rows(lines, {c.factor_rows[2]}) != std::string::npos);
        } else {
            EXPECT_NE(find_rows(lines, c.factor_rows), std::string::npos) << dump(lines);
        }
        if (!c.shift.empty())
            EXPECT_TRUE(has_line(lines, c.shift)) << dump(lines);

        // The page furniture, the study block, Table 1, the figure and the analyst line.
        EXPECT_TRUE(has_line(lines, "Ostrivan Definitive Test Concentration Setting Report"));
        EXPECT_TRUE(has_line(lines, "Report Date:"));
        EXPECT_TRUE(has_line(lines, "Definitive Test Concentrations Setting for Zebrafish (Danio rerio) Acute "
                                    "Toxicity Test"));
        EXPECT_NE(find_rows(lines, {{"Study No.:", "RF-2024-031", "Test Material:", "Substance A"},
                                    {"Test Species:", "Zebrafish (Danio rerio)", "Exposure Time:", "96-hours"}}),
                  std::string::npos)
            << dump(lines);
        EXPECT_NE(find_rows(lines, {{"Table 1. Data Summary for the range-finding test"},
                                    {"(Unit: mg/L)"},
                                    {"Dose", "Replicate No.", "No. Exposed", "96-hours"},
                                    {"Control", "1", "10", "0"},
                                    {"2.5", "1", "10", "0"},
                                    {"40", "1", "10", "10"},
                                    {"100", "1", "10", "10"}}),
                  std::string::npos)
            << dump(lines);
        EXPECT_TRUE(has_line(lines, "Fig. 1. Dose-response curves and predicted acute test concentrations."));
        EXPECT_TRUE(has_line(lines, "Table 2. The Predicted acute definitive test concentrations according to factor"));
        EXPECT_TRUE(has_line(lines, "Note: The number of decimal places may differ from the numbers shown in the graph."));
        EXPECT_TRUE(has_line(lines, "Analyst:A. Analyst"));
        EXPECT_TRUE(has_line(lines, "Study No.: RF-2024-031"));
        EXPECT_TRUE(has_line(lines, "Ostrivan Version 1.1.0"));
        // No response between 0 and 1: the proposal takes the start value.
        EXPECT_TRUE(has_line(lines, "LC50 of 96-Hours for the proposal: 10.000 mg/L. No dose gave a partial response"));
    }
}

// ---- the trend and its adjustment --------------------------------------------------------------

TEST_F(RangeReportTest, TrendFlagsAndTheirAdjustmentAreStated)
{
    const std::vector<std::string> header = {"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours"};
    struct Case {
        std::string name;
        Table data;
        std::string verdict;     // the trend's verdict, at the end of the trend line
        std::string response24;  // the 24-hour line
        std::string adjustment;
    };
    const std::vector<Case> cases = {
        {"constant after a full response at 24 hours",
         text_table(header, {{"Control", "1", "10", "0", "0"},
                             {"10", "1", "10", "1", "1"},
                             {"20", "1", "10", "4", "4"},
                             {"40", "1", "10", "8", "8"},
                             {"80", "1", "10", "10", "10"}}),
         "the responses are the same at every observation time, so the LC50 counts as constant.",
         "24-hour response: reached 100 % (highest 100.0 % at 24-Hours).",
         "The series was multiplied by 0.9: the 24-hour response reached 100 % and the LC50 is constant."},
        {"decreasing after a full response at 24 hours", acute_fish_table(),
         "decreasing (each estimate above the next later one).",
         "24-hour response: reached 100 % (highest 100.0 % at 24-Hours).",
         "The series was multiplied by 0.85: the 24-hour response reached 100 % and the LC50 decreases over time."},
        {"decreasing without a full response at 24 hours",
         text_table(header, {{"Control", "1", "10", "0", "0"},
                             {"10", "1", "10", "0", "2"},
                             {"20", "1", "10", "2", "5"},
                             {"40", "1", "10", "5", "8"},
                             {"80", "1", "10", "8", "10"}}),
         "decreasing (each estimate above the next later one).",
         "24-hour response: stayed below 100 % (highest 80.0 % at 24-Hours).",
         "The series was multiplied by 1.2: the LC50 decreases over time without a 100 % response at 24 hours."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const RangeStudyRecord rec = record({{"exposure", c.data.has_column("96-hours") ? "96-hours" : "48-hours"}});
        const Lines lines = build(rec, c.data);
        const std::string all = joined(lines);
        const RangeFindingResult r = computed(rec, c.data);
        EXPECT_NE(all.find(c.verdict), std::string::npos) << all;
        EXPECT_TRUE(has_line(lines, c.response24)) << all;
        EXPECT_NE(all.find(c.adjustment), std::string::npos) << all;
        // The proposal printed is the computation's, in the figure and the narrative alike.
        EXPECT_TRUE(has_line(lines, "Proposed definitive test concentrations (mg/L): " +
                                        series_text(r.proposal.concentrations, 2)))
            << all;
        const plot::Figure right = prediction_figure(r, "mg/L");
        ASSERT_EQ(right.texts.size(), r.proposal.concentrations.size());
        for (std::size_t i = 0; i < right.texts.size(); ++i)
            EXPECT_EQ(right.texts[i].text.toStdString(), concentration_text(r.proposal.concentrations[i], 3));
        // Table 3 prints the estimates the trend was judged on, as the figure labels them.
        const plot::Figure left = dose_response_figure(r, "mg/L");
        for (const ColumnFit& f : r.fits) {
            ASSERT_TRUE(estimate_text(f));
            const std::string label = f.display_col + " LC50 = " + *estimate_text(f);
            EXPECT_TRUE(std::any_of(left.series.begin(), left.series.end(),
                                    [&](const plot::Series& s) { return s.label.toStdString() == label; }))
                << label;
            EXPECT_NE(find_rows(lines, {{f.display_col, fixed(*f.max_response * 100, 1), *estimate_text(f),
                                         "Four-parameter logistic fit"}}),
                      std::string::npos)
                << all;
        }
    }
}

// ---- chronic tests ---------------------------------------------------------------------------------

TEST_F(RangeReportTest, ChronicReportStatesItsOwnRules)
{
    const RangeStudyRecord rec = record({{"test_title", "Chronic Toxicity"},
                                         {"species", "Daphnia magna"},
                                         {"exposure", "21-days"},
                                         {"max_factor", "3.2"},
                                         {"endpoint", "EC"}});
    const Lines lines = build(rec, chronic_daphnia_table());
    const std::string all = joined(lines);
    const RangeFindingResult r = computed(rec, chronic_daphnia_table());
    ASSERT_FALSE(r.proposal.limit_test);

    EXPECT_TRUE(has_line(lines, "Definitive Test Concentrations Setting for Daphnia magna Chronic Toxicity Test"));
    EXPECT_TRUE(has_line(lines, "Fig. 1. Dose-response curves and predicted chronic test concentrations."));
    EXPECT_TRUE(has_line(lines, "Table 2. The Predicted chronic definitive test concentrations according to factor"));
    EXPECT_NE(find_rows(lines, {{"Dose", "Factor 3.10", "Factor 3.20"}}), std::string::npos) << all;
    EXPECT_TRUE(has_line(lines, "Proposed definitive test concentrations (mg/L): " +
                                    series_text(r.proposal.concentrations, 3) + "; spacing factor 3.20."))
        << all;
    // The young per parent: the reduction from the control mean of 92.5 and 88.1.
    EXPECT_NE(all.find("Offspring: the reduction from the control mean of 90.3 (2 control values)"), std::string::npos)
        << all;
    EXPECT_NE(all.find("Chronic tests judge no trend of the EC50 over the observation times."), std::string::npos);
    EXPECT_NE(all.find("Centre of the series: the smallest EC50 estimate"), std::string::npos) << all;
    // Table 1: the young of the vessels without survivors are missing.
    EXPECT_NE(find_rows(lines, {{"10", "1", "10", "8", "10", "10", "nan"}}), std::string::npos) << all;
    EXPECT_TRUE(has_line(lines, "(nan: not-a-number)"));
    EXPECT_NE(find_rows(lines, {{"Control", "1", "10", "0", "0", "0", "92.5"}}), std::string::npos) << all;
    // The columns without an EC50 say why.
    for (const ColumnFit& f : r.fits)
        if (!f.estimate)
            EXPECT_NE(all.find(f.display_col), std::string::npos);

    const plot::Figure right = prediction_figure(r, "mg/L");
    EXPECT_EQ(right.title.toStdString(), "Predicted Chronic Definitive Test Concentrations");
    EXPECT_EQ(right.y.label.toStdString(), "Normalized Response");
    EXPECT_TRUE(std::any_of(right.series.begin(), right.series.end(), [](const plot::Series& s) {
        return s.label == "Predicted Dose Factor = 3.20, n = 5)";
    }));
}

// ---- limit tests ----------------------------------------------------------------------------------------

TEST_F(RangeReportTest, LimitTestIsProposedWithItsReason)
{
    struct Case {
        std::string name;
        RangeStudyRecord rec;
        Table data;
        std::string statement;
    };
    const std::vector<Case> cases = {
        {"requested, little effect", record({{"is_limit_test", "1"}}), no_effect_table(),
         "Limit test at 100.00 mg/L, the highest tested concentration, alone (factor 1.00): 'Limit Test Only' was "
         "selected, and the highest response (20.0 % at 96-Hours) stayed below 50 %."},
        {"little effect", record(), no_effect_table(),
         "Limit test at 100.00 mg/L, the highest tested concentration, alone (factor 1.00): the highest response "
         "(20.0 % at 96-Hours) stayed below 50 %."},
        {"requested despite an effect", record({{"is_limit_test", "1"}, {"manual_high_conc", "50"}}), lc50_ten_table(),
         "Limit test at 100.00 mg/L, the highest tested concentration, alone (factor 1.00): 'Limit Test Only' was "
         "selected (the highest response was 100.0 % at 96-Hours)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        const Lines lines = build(c.rec, c.data);
        const std::string all = joined(lines);
        const std::string& squeezed = all;
        EXPECT_NE(squeezed.find(c.statement), std::string::npos) << all;
        EXPECT_NE(find_rows(lines, {{"Dose", "Factor 0.90", "Factor 1.00", "Factor 1.10"},
                                    {"1", "123.457", "100.000", "82.645"}}),
                  std::string::npos)
            << all;
        EXPECT_NE(squeezed.find("for reference only; the limit test itself uses the limit concentration alone."),
                  std::string::npos);
        const RangeFindingResult r = computed(c.rec, c.data);
        EXPECT_TRUE(r.proposal.limit_test);
        if (c.rec.manual_high_conc == "50")
            EXPECT_NE(squeezed.find("The proposed highest dose (50 mg/L) does not apply to a limit test"),
                      std::string::npos)
                << all;
        // Without any observation reaching 50 % the left image says so and draws nothing else.
        const plot::Figure left = dose_response_figure(r, "mg/L");
        if (c.data.column_count() == no_effect_table().column_count()) {
            EXPECT_TRUE(left.series.empty());
            ASSERT_EQ(left.texts.size(), 1u);
            EXPECT_EQ(left.texts[0].text, "No significant response (>50%) observed.");
            EXPECT_TRUE(left.texts[0].in_plot_area);
        }
    }
}

// ---- failures ----------------------------------------------------------------------------------------------

TEST_F(RangeReportTest, EveryFailureIsToldAndLeavesNoReport)
{
    const fs::path out = folder.report("failed.pdf");
    fs::create_directories(out.parent_path());
    auto old_report = [&] { std::ofstream(out) << "%PDF-1.4 an earlier report"; };

    // Only the standard columns: nothing to analyse.
    old_report();
    folder.write(record(), text_table({"Dose", "Replicate No.", "No. Exposed"}, {{"Control", "1", "10"}}));
    EXPECT_FALSE(range_finding_create_pdf(range_table_path().string(), out.string()));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Analysis Error");
    EXPECT_EQ(ui.messages()[0].text, "No headers available for analysis. Please select valid headers.");
    EXPECT_FALSE(fs::exists(out));

    // Data the computations refuse: their message, then the mismatch notice.
    old_report();
    ui.clear();
    const Table no_control = text_table({"Dose", "Replicate No.", "No. Exposed", "21-days", "Length"},
                                        {{"1", "1", "10", "0", "5.1"}, {"10", "1", "10", "6", "3.2"}});
    folder.write(record({{"test_title", "Chronic Toxicity"}}), no_control);
    EXPECT_FALSE(range_finding_create_pdf(range_table_path().string(), out.string()));
    ASSERT_EQ(ui.message_titles(), (std::vector<QString>{"Data Error", "Data & Test Type Mismatch"}));
    EXPECT_EQ(ui.messages()[0].text, "Please enter Control data.");
    EXPECT_EQ(ui.messages()[1].text,
              "The input data does not match the selected Test Type.\nPlease check your 'Test Type' (Acute or "
              "Chronic) and ensure the data columns are correct.");
    EXPECT_FALSE(fs::exists(out));

    // Files that cannot be read: the earlier report stays.
    old_report();
    ui.clear();
    fs::remove(range_record_path());
    EXPECT_FALSE(range_finding_create_pdf(range_table_path().string(), out.string()));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Error");
    EXPECT_TRUE(ui.messages()[0].text.startsWith("Data Load Error: ")) << ui.messages()[0].text.toStdString();
    EXPECT_TRUE(fs::exists(out));

    // A bare output name lands in the support folder.
    ui.clear();
    folder.write(record(), lc50_ten_table());
    EXPECT_TRUE(range_finding_create_pdf({}, "bare.pdf"));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_TRUE(fs::exists(range_support_folder() / "bare.pdf"));
}

// ---- the result handed over -----------------------------------------------------------------------------------

TEST_F(RangeReportTest, PrintsTheResultItIsHandedWithoutReadingTheFiles)
{
    folder.write(record(), lc50_ten_table());
    RangeInputs in = read_range_inputs(range_record_path(), range_table_path());
    RangeFindingResult r = computed(record(), lc50_ten_table());
    // A result the files would not give: the report prints what it is handed.
    r.proposal.concentrations = {3.0, 6.0, 12.0, 24.0, 48.0};
    fs::remove(range_record_path());
    fs::remove(range_table_path());
    const fs::path out = folder.report("handed.pdf");
    ASSERT_TRUE(range_finding_create_pdf(RangeReportHandOff{"", out.string(), &in, &r, nullptr}));
    EXPECT_TRUE(ui.messages().empty());
    const Lines lines = pdf_lines(out);
    EXPECT_TRUE(has_line(lines, "Proposed definitive test concentrations (mg/L): 3.00, 6.00, 12.00, 24.00, 48.00"))
        << dump(lines);
}

// ---- the user's text ---------------------------------------------------------------------------------------------

TEST_F(RangeReportTest, EveryCharacterOfTheStudyTextSurvives)
{
    const std::string material = "Kupfer(II)-sulfat – Lösung, 5 µg/L Stammlösung (Charge 2024/07)";
    const std::string analyst = "Dr. Zoë Ångström";
    const RangeStudyRecord rec = record({{"material", material}, {"analyst", analyst}, {"conc", "µg/L"},
                                         {"study", "TG/203-Ä1"}});
    folder.write(rec, lc50_ten_table());
    const fs::path out = folder.report("text.pdf");
    ASSERT_TRUE(range_finding_create_pdf(range_table_path().string(), out.string()));
    const std::string bytes = point_readback::slurp(out);
    const auto pages = pdf_inspect::page_contents(bytes);
    ASSERT_FALSE(pages.empty());
    const auto texts = pdf_inspect::texts(pages[0]);
    // The long material is set on two lines inside its cell (60 mm from 130 mm), every character kept.
    const auto species = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "Test Species:"; });
    ASSERT_NE(species, texts.end());
    std::string shown;
    int material_lines = 0;
    pdf::PdfDocument measure;
    for (const auto& t : texts)
        if (t.x_mm > 130 && t.x_mm < 135 && t.baseline_mm > 32 && t.baseline_mm < species->baseline_mm - 2) {
            ++material_lines;
            shown += (shown.empty() ? "" : " ") + t.text;
            measure.set_font("Helvetica", "", t.size);
            EXPECT_LE(t.x_mm + measure.get_string_width(t.text), 190.0) << t.text;
            EXPECT_GE(t.size, 6.0);
        }
    EXPECT_EQ(shown, pdf_text(material));
    EXPECT_EQ(material_lines, 2);
    const Lines lines = pdf_lines(out);
    EXPECT_TRUE(has_line(lines, pdf_text("Analyst:" + analyst))) << dump(lines);
    EXPECT_TRUE(has_line(lines, pdf_text("(Unit: µg/L)")));
    EXPECT_TRUE(has_line(lines, pdf_text("Study No.: TG/203-Ä1")));
    EXPECT_TRUE(has_line(lines, pdf_text("Proposed definitive test concentrations (µg/L):")));
    EXPECT_TRUE(ui.messages().empty());

    // A character the PDF's fonts cannot show is told, not lost silently
    // (one beyond U+FFFF: no face draws it).
    folder.write(record({{"material", "\U0001F9EA A"}}), lc50_ten_table());
    ASSERT_TRUE(range_finding_create_pdf(range_table_path().string(), out.string()));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Analysis Warning");
    EXPECT_EQ(ui.messages()[0].text.toStdString(),
              "Some characters cannot be shown in the PDF report and are printed as '?':\nmaterial: \U0001F9EA A");
}

// ---- the figure descriptions ----------------------------------------------------------------------------------------

TEST(RangeFigures, DoseResponseImageFollowsTheFits)
{
    // Two observations, fitted; then the same with too few dose groups for
    // a fit: the start value stands in, drawn as the assumed curve.
    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours"},
                                  {{"Control", "1", "10", "0", "0"},
                                   {"10", "1", "10", "0", "2"},
                                   {"20", "1", "10", "3", "5"},
                                   {"40", "1", "10", "10", "8"},
                                   {"80", "1", "10", "10", "10"}});
    // Three dose groups are too few for a fit of four parameters.
    const Table few = text_table({"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours"},
                                 {{"Control", "1", "10", "0", "0"}, {"10", "1", "10", "3", "6"},
                                  {"40", "1", "10", "10", "10"}});
    RangeStudyRecord rec = record({{"exposure", "48-hours"}});
    for (const Table* t : {&data, &few}) {
    const RangeComputation c = compute_range_finding(range_record_table(normalised_record(rec)), *t);
    ASSERT_TRUE(c.result) << c.problem->text;
    const RangeFindingResult& r = *c.result;
    const plot::Figure f = dose_response_figure(r, "mg/L");
    EXPECT_TRUE(f.x.log && f.x.reversed && f.x.plain_log_labels);
    EXPECT_EQ(f.x.label, "Dose (mg/L)");
    EXPECT_EQ(f.y.label, "Response (Proportion)");
    EXPECT_EQ(f.title, "Dose-Response Curves of the Range Finding Test");
    for (const ColumnFit& fit : r.fits) {
        SCOPED_TRACE(fit.response_col);
        const auto data_series = std::find_if(f.series.begin(), f.series.end(), [&](const plot::Series& s) {
            return s.label.toStdString() == fit.response_col + " Data";
        });
        ASSERT_NE(data_series, f.series.end());
        EXPECT_EQ(data_series->color, column_colour(fit.colour_index));
        EXPECT_EQ(data_series->x.size(), fit.pairs.size());
        const int digits = fit.estimate_from_fit ? 3 : 2;
        const std::string label = fit.display_col + " LC50 = " + fixed(*fit.estimate, digits);
        const auto mark = std::find_if(f.series.begin(), f.series.end(),
                                       [&](const plot::Series& s) { return s.label.toStdString() == label; });
        ASSERT_NE(mark, f.series.end()) << label;
        ASSERT_EQ(mark->x.size(), 1u);
        EXPECT_DOUBLE_EQ(mark->x[0], *fit.estimate);
        EXPECT_DOUBLE_EQ(mark->y[0], logistic_model(*fit.estimate, fit.curve_params));
        const bool assumed = fit.curve == CurveKind::Assumed;
        const auto dashed = std::find_if(f.series.begin(), f.series.end(), [&](const plot::Series& s) {
            return s.label.toStdString() == fit.display_col + " Assumed Curve";
        });
        EXPECT_EQ(dashed != f.series.end(), assumed);
        if (assumed)
            EXPECT_EQ(dashed->line_style, plot::LineStyle::Dashed);
    }
    EXPECT_EQ(r.fits[0].curve, t == &few ? CurveKind::Assumed : CurveKind::Fitted);

    // The proposal on its curve: a square per concentration, the factor in the legend.
    const plot::Figure p = prediction_figure(r, "mg/L");
    const auto squares = std::find_if(p.series.begin(), p.series.end(),
                                      [](const plot::Series& s) { return s.label == "Predicted Test Dose"; });
    ASSERT_NE(squares, p.series.end());
    ASSERT_EQ(squares->x.size(), r.proposal.concentrations.size());
    // On the fitted curve; without a fit, on the dose axis and no curve drawn.
    const bool fitted = r.prediction.fit.converged;
    EXPECT_EQ(fitted, t == &data);
    for (std::size_t i = 0; i < squares->x.size(); ++i) {
        EXPECT_DOUBLE_EQ(squares->x[i], r.proposal.concentrations[i]);
        EXPECT_DOUBLE_EQ(squares->y[i],
                         fitted ? logistic_model(r.proposal.concentrations[i], r.prediction.params) : 0.0);
    }
    EXPECT_EQ(std::count_if(p.series.begin(), p.series.end(),
                            [](const plot::Series& s) { return s.kind == plot::Series::Kind::Line; }),
              fitted ? 1 : 0);
    EXPECT_TRUE(std::any_of(p.series.begin(), p.series.end(),
                            [&](const plot::Series& s) { return s.label.toStdString() == "Factor=" + fixed(r.proposal.factor, 2); }));
    // Every image can be drawn.
    EXPECT_TRUE(plot::render_png(f).has_value());
    EXPECT_TRUE(plot::render_png(p).has_value());
    }
}

TEST(RangeFigures, LabelsOfNeighbouringConcentrationsDoNotRunTogether)
{
    // 1.25 to 20: the three lowest lie on the flat foot of the curve, each
    // label would reach its right neighbour; they stand above their squares.
    const RangeComputation c = compute_range_finding(
        range_record_table(normalised_record(record({{"manual_high_conc", "20"}}))), lc50_ten_table());
    ASSERT_TRUE(c.result);
    const plot::Figure p = prediction_figure(*c.result, "mg/L");
    ASSERT_EQ(p.texts.size(), 5u);
    std::map<std::string, const plot::TextItem*> by_text;
    for (const auto& t : p.texts)
        by_text[t.text.toStdString()] = &t;
    for (const char* above : {"2.500", "5.000"}) {
        ASSERT_TRUE(by_text.count(above)) << above;
        EXPECT_EQ(by_text[above]->anchor, plot::TextAnchor::Bottom) << above;
        EXPECT_EQ(by_text[above]->align, plot::TextAlign::Center) << above;
    }
    for (const char* beside : {"1.250", "10.000", "20.000"}) {
        ASSERT_TRUE(by_text.count(beside)) << beside;
        EXPECT_EQ(by_text[beside]->align, plot::TextAlign::Left) << beside;
        EXPECT_GT(by_text[beside]->offset_x_pt, 0) << beside;
    }
}

TEST(RangeFigures, AnLc50BeyondTheTestedDosesIsNotDrawn)
{
    // A limit test without effect: the fit runs into its bound above the
    // highest dose; the image names no LC50 it could not see.
    const RangeComputation c =
        compute_range_finding(range_record_table(normalised_record(record({{"is_limit_test", "1"}}))), no_effect_table());
    ASSERT_TRUE(c.result);
    const plot::Figure p = prediction_figure(*c.result, "mg/L");
    for (const auto& s : p.series)
        EXPECT_FALSE(s.label.startsWith("LC50 = ")) << s.label.toStdString();
    EXPECT_GT(c.result->prediction.params.lc50, 100);
    EXPECT_TRUE(std::any_of(p.series.begin(), p.series.end(), [](const plot::Series& s) {
        return s.label == "LC50 > 100 (beyond the tested doses)";
    }));
}

// ---- Table 1 ----------------------------------------------------------------------------------------------------------

TEST(RangeSections, DataSummaryPrintsEachColumnByItsKind)
{
    const Table data = text_table({"Dose", "Replicate No.", "No. Exposed", "24-hours", "48-hours", "Note"},
                                  {{"0", "1", "10", "1", "2.5", "ok"},
                                   {"1.5", "2", "10", " ", "3", "x"},
                                   {"10", "1", "10", "4", "4", " "}});
    const Table cells = data_summary_cells(data);
    const std::vector<std::vector<std::string>> expected = {
        {"0.0", "1", "10", "1.0", "2.5", "ok"},
        {"1.5", "2", "10", "nan", "3.0", "x"},
        {"10.0", "1", "10", "4.0", "4.0", " "},
    };
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(cells.at(r, c).display_text(), expected[r][c]) << r << "," << c;
    EXPECT_TRUE(data_has_missing_value(data));

    // Whole-numbered doses print as whole numbers; text labels as typed.
    const Table whole = data_summary_cells(lc50_ten_table());
    EXPECT_EQ(whole.at(0, "Dose").display_text(), "Control");
    EXPECT_EQ(whole.at(1, "Dose").display_text(), "2.5");
    const Table numbers = data_summary_cells(text_table({"Dose", "96-hours"}, {{"10", "1"}, {"20", "2"}}));
    EXPECT_EQ(numbers.at(1, "Dose").display_text(), "20");
    EXPECT_FALSE(data_has_missing_value(lc50_ten_table()));
}
