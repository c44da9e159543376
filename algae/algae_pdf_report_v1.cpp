// The algae report (Algae_Report, both forms) and its PDF entries
// algae_create_pdf; the Word entries are in algae_word_report_v1.cpp.
#include "algae/algae_report.h"

#include "algae/algae_report_tables.h"
#include "engine/report/shared_tables.h"
#include "platform/log/module_log.h"
#include "platform/text/number_text.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan::algae {

namespace {

using engine::report::Format;
using engine::report::gap;
using engine::report::Note;
using engine::report::PageRule;
using engine::report::PerFormat;
using engine::report::TableBlock;
using engine::report::TextBlock;
using engine::report::TextStyle;
namespace tables = engine::report::tables;
namespace rt = report_tables;
using table::Table;

constexpr const char* kSdNote = "SD: Standard Deviation";
constexpr const char* kDifferentConditionsNote =
    "Note: As the test conditions differ from the standard OECD 201 (72h), please refer to the specific validity "
    "criteria of the applied guideline for judgment.";
constexpr const char* kControlSignificanceNote = "P<0.05 indicates a statistically significant difference from the control.";

std::shared_ptr<spdlog::logger> pdf_log() { return setup_module_logger("algae_pdf_report_v1", "algae_pdf_report_v1.log"); }

// The section methods serve both forms of the report; this keeps the messages of each form in its
// own log file.
std::shared_ptr<spdlog::logger> log_of(const ReportWriter& out)
{
    return out.is_pdf() ? pdf_log() : setup_module_logger("algae_word_report_v1", "algae_word_report_v1.log");
}

// Each call uses up a number, so it must be made once per table and in the order the tables
// appear; a title built but not printed would leave a gap in the numbering.
std::string numbered(ReportWriter& out, const std::string& title)
{
    return "Table " + std::to_string(out.next_table_number()) + ". " + title;
}

// In the PDF the text wraps at 4 mm per line with 1 mm after it, so a one-line note takes 5 mm;
// the notes_mm values handed to keep_on_page have to cover this.
Note italic_note(const std::string& text, const std::string& align = "L")
{
    Note n;
    n.text = text;
    n.align = align;
    n.pdf_wrap = true;
    n.pdf_line_mm = 4;
    n.pdf_after = 1.0;
    return n;
}

// A statement of the report body in italic 9 pt: why a section has no
// result, what was not done.
void statement(ReportWriter& out, const std::string& text, double size = 9)
{
    TextBlock t;
    t.text = text;
    t.style = TextStyle{false, true, size};
    t.pdf_line_mm = size > 8 ? 5 : 4;
    t.after = gap(4.0, 8.0);
    out.text(t);
}

// The caption of a table that has no rows to show, numbered like the others.
void empty_table(ReportWriter& out, const std::string& title, const std::string& why)
{
    TextBlock t;
    // The caption takes a number although no table follows, so the tables after it count on as
    // they would if there had been rows.
    t.text = numbered(out, title);
    t.style = TextStyle{true, false, 9};
    t.pdf_line_mm = 6;
    t.after = gap(0.0, 2.0);
    out.text(t);
    statement(out, why, 8);
}

// One dose gives "1", two give "1 and 3", three give "1, 3 and 10"; an empty list gives an empty
// string.
std::string dose_list(const std::vector<std::string>& doses)
{
    std::string out;
    for (std::size_t i = 0; i < doses.size(); ++i)
        out += (i == 0 ? "" : i + 1 == doses.size() ? " and " : ", ") + doses[i];
    return out;
}

// A short table starts a new PDF page only when it does not fit above the
// page's foot with its title, unit line and notes (the plain table guard
// would move it on while 50 mm are still free).
void keep_on_page(TableBlock& t, double notes_mm)
{
    // Counts 5 mm for each row and for the heading row. With 4 rows and notes_mm of 11 that is 25
    // + 11 = 36 mm plus the title line, so the threshold below becomes 239 mm less the title line.
    // Title, unit line and cells must be set before the call, since the height is read from them.
    const double height = (t.title.empty() ? 0.0 : t.pdf_title_line_mm) + (t.unit_line.empty() ? 0.0 : t.pdf_unit_line_mm) +
                          5.0 * static_cast<double>(t.cells.row_count() + 1) + notes_mm;
    t.page = engine::report::new_page_below(275.0 - height);
    // The block's own title and row guards are switched off so that the threshold above alone
    // decides about the page.
    t.pdf_keep_title = false;
    t.pdf_guard_rows = false;
}

engine::report::FigureBlock figure_block(const plot::Picture& png, const std::string& caption)
{
    engine::report::FigureBlock f;
    f.png = png;
    f.caption = caption;
    f.pdf_caption_line_mm = 5;
    f.after = gap(8.0, 10.0);
    return f;
}

}  // namespace

// ---- the growth-curve figure's input ---------------------------------------------

Table growth_curve_table(const GrowthCurve& curve)
{
    // Hours 0, 24 and 72 give the columns "Dose", "0-hours", "24-hours" and "72-hours". Means are
    // placed by position, so each line's mean_biomass has to follow curve.hours in order and
    // length; a time without a mean becomes a blank cell and the later ones keep their columns.
    std::vector<table::Label> labels{"Dose"};
    for (int h : curve.hours)
        labels.emplace_back(std::to_string(h) + "-hours");
    std::vector<std::vector<table::Cell>> rows;
    for (const auto& line : curve.lines) {
        std::vector<table::Cell> row{table::Cell(line.dose)};
        for (const auto& v : line.mean_biomass)
            row.push_back(v ? table::Cell(*v) : table::Cell());
        rows.push_back(std::move(row));
    }
    return Table::from_rows(labels, rows);
}

// ---- the report --------------------------------------------------------------------

namespace {

engine::report::ReportFrame algae_frame()
{
    engine::report::ReportFrame f;
    f.report_title = kAlgaePdfTitle;
    f.word_report_title = kAlgaeWordTitle;
    f.analyst_x_mm = 110;
    return f;
}

}  // namespace

// Base classes are initialised before members, so the record and the biomass table are read from
// analysis before a_ takes it over by move. Read after the move, they could be empty.
Algae_Report::Algae_Report(AlgaeAnalysis analysis)
    : Analysis_Report(engine::report::StudyRecord(algae_record_table(analysis.record)), analysis.biomass_table, {},
                      algae_frame()),
      a_(std::move(analysis))
{
}

// The text comes from the study record and may be empty; the sections then put a general wording
// such as "Test Species" in its place.
std::string Algae_Report::species() const { return study_info().value("species"); }

std::string Algae_Report::exposure() const { return study_info().value("exposure"); }

// Draws the figures that the section methods place later and keeps them in members, so it must
// have run before write_sections. There a missing effect or bar figure is passed over, while a
// missing growth curve is replaced by a sentence.
void Algae_Report::compute(Feedback& /*feedback*/)
{
    // A figure that cannot be drawn is left out (no caption, no number).
    auto effect_figure = [&](const std::optional<EffectConcentrations>& e) -> std::optional<plot::Picture> {
        if (!e || !e->fitted)
            return std::nullopt;
        try {
            return stats().nonlinear_model_picture(effect_figure_table(*e), e->fits, e->decision, a_.unit,
                                                   e->response_name);
        } catch (const std::exception& ex) {
            // A curve that fails is logged and given up, so the failure does not stop the other
            // figures and the tables.
            OST_LOG_WARNING(pdf_log(), "Dose-response figure of {} not drawn: {}", e->prefix, ex.what());
            return std::nullopt;
        }
    };
    ercx_figure_ = effect_figure(a_.ercx);
    eycx_figure_ = effect_figure(a_.eycx);
    // The bars are drawn from the untransformed replicates, also when the test itself ran on
    // transformed values.
    growth_bars_ = stats().endpoint_graph_picture(a_.growth_tests.replicate_table, a_.growth_tests.endpoint_name, a_.unit);
    yield_bars_ = stats().endpoint_graph_picture(a_.yield_tests.replicate_table, a_.yield_tests.endpoint_name, a_.unit);
    growth_curve_ = stats().algae_growth_curve_picture(growth_curve_table(a_.curve), a_.unit);
}

std::optional<engine::report::StudyBlock> Algae_Report::study_block() const
{
    engine::report::StudyBlock b;
    b.title_label = "Test Type:";
    b.pdf_title_label_mm = 25;
    // The shares add up to 100, and the label share of 18 is the same as in the rows below, so the
    // labels line up under one another.
    b.word_title_shares = {18, 82};
    b.title = a_.test_type == TestType::Limit ? kLimitTest : kDefinitiveTest;
    b.pdf_title_bold = false;
    b.rows = {{{"Study No.:", study_info().value("study")}, {"Test Material:", study_info().value("material")}},
              {{"Test Species:", species()}, {"Exposure Time:", exposure()}}};
    b.word_row_shares = {18, 32, 18, 32};
    return b;
}

// The caller names the stage and this adds the wording of the format: 20 and "Control Analysis"
// read "Generating PDF... 20% (Control Analysis)" in the PDF and "Processing... 20% (Control
// Analysis)" in Word.
void Algae_Report::step(ReportWriter& out, int percent, const std::string& name) const
{
    const std::string p = std::to_string(percent) + "% (" + name + ")";
    out.feedback().progress(percent, out.is_pdf() ? "Generating PDF... " + p : "Processing... " + p);
}

// Fixes the order of the report body, and with it the table numbers, which are handed out as the
// sections run. Both test types share the opening sections and the growth curve at the end; only
// the definitive test has the effect concentrations and the table of yield inhibitions.
void Algae_Report::write_sections(ReportWriter& out)
{
    const bool limit = a_.test_type == TestType::Limit;
    OST_LOG_INFO(log_of(out), limit ? "Performing Limit Test Analysis..." : "Performing Definitive Test Analysis...");
    step(out, 5, "Study Info");
    data_notes(out);
    step(out, 10, "Biomass Analysis");
    biomass_section(out);
    step(out, 20, "Control Analysis");
    control_sections(out);

    if (limit) {
        step(out, 40, "Growth Inhibition");
        metric_section(out, a_.growth_rate, PageRule{PageRule::Pdf::NewPage, 0, true});
        step(out, 50, "Limit Test (Growth)");
        endpoint_sequence(out, a_.growth_tests, growth_bars_);
        step(out, 70, "Limit Test (Yield)");
        endpoint_sequence(out, a_.yield_tests, yield_bars_);
    } else {
        step(out, 30, "Growth Inhibition");
        metric_section(out, a_.growth_rate, engine::report::pdf_new_page());
        step(out, 45, "ErCx Endpoints");
        // This branch relies on a_.ercx and a_.eycx both being set, so the analysis of a
        // definitive test has to bring them. One without a fitted model will do, as effect_section
        // then prints the reason.
        effect_section(out, *a_.ercx, ercx_figure_);
        metric_section(out, a_.yield, engine::report::pdf_new_page());
        // The PDF reports fewer stages than Word: after 45 it goes straight to 95, while Word also
        // shows 60, 75 and 90.
        if (out.is_word())
            step(out, 60, "EyCx Endpoints");
        effect_section(out, *a_.eycx, eycx_figure_);
        if (out.is_word())
            step(out, 75, "Hypothesis (Growth)");
        endpoint_sequence(out, a_.growth_tests, growth_bars_);
        if (out.is_word())
            step(out, 90, "Hypothesis (Yield)");
        endpoint_sequence(out, a_.yield_tests, yield_bars_);
    }
    step(out, 95, "Finalizing");
    growth_curve_section(out);
    OST_LOG_INFO(log_of(out), "=== INTEGRATED REPORT CONTENT COMPLETE ===");
}

// What was done to the data before the analysis: pooled controls, left-out
// replicates and groups, ignored rows and columns.
void Algae_Report::data_notes(ReportWriter& out) const
{
    if (a_.notes.empty())
        return;
    out.bullets("Data handling:", a_.notes);
    out.gap(gap(4.0, 8.0));
}

void Algae_Report::biomass_section(ReportWriter& out) const
{
    const std::string sp = species().empty() ? std::string("Test Species") : species();
    // An exposure of "72 h" gives "the 72 h exposure"; without one the title ends in "the
    // exposure".
    const std::string ex = exposure().empty() ? std::string("the exposure") : "the " + exposure() + " exposure";
    TableBlock t{rt::biomass_cells(a_.biomass), "Biomass (cells/mL) of " + sp + " during " + ex};
    t.unit_line = "(Unit: " + a_.unit + ")";
    t.notes.push_back(italic_note("0-hour: Nominal initial biomass, SD: Standard Deviation", "R"));
    if (a_.biomass.has_missing)
        t.notes.push_back(italic_note(rt::kNoValueNote));
    t.word_keep_notes_with_table = true;
    t.after = gap(6.0, 8.0);
    out.table(t);
}

void Algae_Report::control_sections(ReportWriter& out) const
{
    const ValidityAssessment& v = a_.validity;
    // Builds the note that states a criterion's result. A criterion that was not assessed gets a
    // lead-in of its own, and for a test other than the standard one the reader is also pointed to
    // the validity criteria of the guideline applied.
    auto verdict = [&](CriterionId id) {
        const ValidityCriterion& c = v.criterion(id);
        std::string text = validity_text(c);
        if (c.verdict == Verdict::NotAssessed) {
            text = "Validity Check: " + text;
            if (!v.standard_test)
                text += "\n" + std::string(kDifferentConditionsNote);
        }
        return italic_note(text);
    };
    const std::string ex = exposure().empty() ? std::string("test period") : exposure() + " test period";

    // Each control table with its criterion's verdict (and the SD note of the rate tables).
    auto criterion_table = [&](Table cells, const std::string& title, const PageRule& page, CriterionId id) {
        TableBlock t{std::move(cells), title};
        t.page = page;
        if (id != CriterionId::GrowthFactor)
            t.notes.push_back(italic_note(kSdNote));
        t.notes.push_back(verdict(id));
        t.word_keep_notes_with_table = true;
        t.after = gap(6.0, 8.0);
        out.table(t);
    };
    // The first control table asks for a new page; the two rate tables follow under the table
    // guard.
    criterion_table(rt::growth_factor_cells(a_.control, a_.data.times),
                    "Increase of biomass in the control cultures within the " + ex,
                    PageRule{PageRule::Pdf::NewPage, 0, true}, CriterionId::GrowthFactor);
    criterion_table(rt::section_cv_cells(a_.control),
                    "Mean CV(%) for section-by-section specific growth rate in the control cultures",
                    engine::report::table_guard(), CriterionId::SectionRateCv);
    criterion_table(rt::average_rate_cv_cells(a_.control),
                    "CV(%) of average specific growth rates in replicate control cultures during the whole test period",
                    engine::report::table_guard(), CriterionId::AverageRateCv);
}

// Serves growth rate and yield with one layout; the metric field picks the title, the formula note
// and the decimals. The caller passes the page rule because the limit and the definitive test
// start this section differently.
void Algae_Report::metric_section(ReportWriter& out, const MetricTable& metric, const PageRule& page) const
{
    const bool growth = metric.metric == Metric::GrowthRate;
    const std::string sp = species().empty() ? std::string("Test Species") : species();
    TableBlock t{rt::metric_cells(metric), (growth ? "Average Growth Inhibitions (%) of " : "Yield Inhibitions (%) of ") + sp};
    t.page = page;
    t.notes.push_back(italic_note(kSdNote));
    // A test_days of 3 prints as X(72 h). With a control mean of 1.5 and a rate of 1.2 the
    // inhibition is (1.5 - 1.2) / 1.5 x 100 = 20; a rate above the control mean gives a negative
    // value. The control mean is shown with 4 decimals for the rate and with none for the yield,
    // which counts cells.
    t.notes.push_back(italic_note(
        growth ? "Average Growth Rate: (ln X(" + std::to_string(metric.test_days * 24) + " h) - ln X(0 h)) / " +
                     std::to_string(metric.test_days) + " days, per day. Inhibition (%) = (control mean - rate) / " +
                     "control mean x 100, the control mean being " + rt::fixed(metric.control_mean, 4) + " per day."
               : "Yield: X(" + std::to_string(metric.test_days * 24) +
                     " h) - X(0 h), cells/mL. Inhibition (%) = (control mean - yield) / control mean x 100, the "
                     "control mean being " +
                     rt::fixed(metric.control_mean, 0) + " cells/mL."));
    t.word_keep_notes_with_table = true;
    t.after = gap(6.0, 8.0);
    out.table(t);
}

void Algae_Report::effect_section(ReportWriter& out, const EffectConcentrations& e,
                                  const std::optional<plot::Picture>& figure) const
{
    out.page_break(engine::report::pdf_new_page());
    if (!e.fitted) {
        // Nothing to fit: the report says so instead of leaving the section out in silence.
        statement(out, e.prefix + "x (" + e.response_name + ") were not estimated. " + e.not_fitted_reason);
        return;
    }
    tables::model_comparison(out, e.fits, e.best_model, e.response_name,
                             numbered(out, "Model Comparison result: Fitted Models to the Dose-" + e.response_name));
    // A model can be fitted and still give no estimates; the text in e.note then stands where the
    // table would be, and no table number is used up.
    if (e.estimates)
        tables::endpoints_10_90(out, *e.estimates, numbered(out, "Point Estimates: " + e.response_name), e.note,
                                e.unit, e.prefix);
    else
        statement(out, e.note + " " + e.prefix +
                           "x were not estimated: linear interpolation needs at least 3 doses with a concentration.");
    // The picture is missing when compute could not draw it; the caption goes with it, since both
    // are parts of one block.
    if (figure && !figure->isEmpty())
        out.figure(figure_block(*figure, "Dose-response curve for " + e.response_name + "."));
    tables::qa_qc(out, e.qa_qc,
                  numbered(out, std::string(metric_name(e.metric)) +
                                    " of the control cultures: Quality Assurance (QA/QC) Summary"));
    tables::interpretation_guide(out, e.fits, e.decision);
}

// Follows the reasoning of run_endpoint_tests: assumptions, decision, comparison, then NOEC and
// LOEC. It prints what tests holds and decides nothing anew, so a change to the statistical rules
// belongs there and not here.
void Algae_Report::endpoint_sequence(ReportWriter& out, const EndpointTests& tests,
                                     const std::optional<plot::Picture>& figure) const
{
    out.page_break(engine::report::pdf_new_page());
    assumption_tables(out, tests);
    OST_LOG_INFO(log_of(out), "Decision: {}, Transformed={}", tests.choice.test_name, tests.choice.use_transformed);
    const DecisionFlags& f = tests.flags;
    tables::decision_narrative(out, tests.endpoint_name, f.normality_passed, f.homogeneity_passed,
                               f.transformation_used, f.transformation, f.transformed_passed, f.final_test);
    comparison_tables(out, tests);
    // Filled for the definitive test only; noec_loec_table dereferences it, so this check has to
    // come first.
    if (tests.noec_loec)
        noec_loec_table(out, tests);
    if (figure && !figure->isEmpty())
        out.figure(figure_block(*figure, "Dose-response plot for " + tests.endpoint_name +
                                             ". Bars represent the mean and Standard Deviation (SD)."));
}

void Algae_Report::assumption_tables(ReportWriter& out, const EndpointTests& tests) const
{
    const std::string& name = tests.endpoint_name;
    const bool growth = tests.metric == Metric::GrowthRate;
    // Growth rates are small numbers and need 4 decimals; yields are cell counts per mL and need
    // none.
    const Table summary = rt::summary_cells(tests.summary, growth ? 4 : 0);
    tables::transpose_summary(out, summary, name, a_.unit, {}, false, numbered(out, "Data Summary for " + name));
    if (rt::summary_has_no_value(tests.summary))
        out.note("-: no standard deviation (a group of one replicate).");
        out.gap(gap(2.0, 8.0));

    // The engine's assumption tables guard their rows, not their titles:
    // the guard comes first so that a title never stands alone at a page foot.
    const auto guard = engine::report::table_guard();
    out.page_break(guard);
    tables::normality(out, rt::printed(tests.raw.normality.table, 5), tests.raw.normality.text,
                      numbered(out, "Shapiro-Wilk's test for normality on the " + name));
    out.page_break(guard);
    tables::homogeneity(out, rt::printed(tests.raw.homogeneity.table, 5), tests.raw.homogeneity.text,
                        numbered(out, "Levene's test for homogeneity on the " + name));

    // Both are empty when the raw values passed or when no transformation method was found; the
    // raw tables are then the whole section. They are filled also when the transformed values
    // failed, so the reader can see why a rank test was used.
    if (!tests.transformed_summary || !tests.transformed)
        return;
    const std::string& method = tests.choice.transformation;
    // Four decimals here for the yield as well: on a log scale large counts shrink to small
    // numbers, the natural log of 1000000 being about 13.8155.
    tables::transpose_summary(out, rt::summary_cells(*tests.transformed_summary, 4), name, a_.unit, {}, false,
                              numbered(out, "Transformed Data Summary for " + name + " (" + rt::method_title(method) +
                                                " transformation)"));
    out.note("Note: Data were transformed using the " + method + " method prior to statistical analysis.");
    out.gap(gap(2.0, 8.0));
    out.page_break(guard);
    tables::normality(out, rt::printed(tests.transformed->normality.table, 5), tests.transformed->normality.text,
                      numbered(out, std::string("Shapiro-Wilk's test for normality on the ") +
                                        (growth ? "transformed " : "transfromed ") + name));
    out.page_break(guard);
    tables::homogeneity(out, rt::printed(tests.transformed->homogeneity.table, 5), tests.transformed->homogeneity.text,
                        numbered(out, "Levene's test for homogeneity on the transformed " + name));
}

void Algae_Report::comparison_tables(ReportWriter& out, const EndpointTests& tests) const
{
    const std::string& name = tests.endpoint_name;
    const std::string t = tests.choice.use_transformed ? "transformed " : "";
    const Table result = rt::printed(tests.result_table, 5, {"Dose", "Control", "Control vs Dose", "Result"});
    std::vector<std::string> significant;
    for (const DoseVerdict& v : tests.verdicts)
        if (v.outcome == ComparisonOutcome::Significant)
            significant.push_back(v.dose);
    // Built once for both kinds of table and left empty when no dose was corrected, which is how
    // the code below knows to leave out the note and the space for it.
    const std::string hormesis =
        tests.hormesis_doses.empty()
            ? std::string()
            : "Dose " + dose_list(tests.hormesis_doses) + ": the difference from the control is significant, but the mean " +
                  name + " lies above the control mean (growth stimulation, hormesis); in accordance with OECD TG 201 "
                         "this is not an adverse effect and it does not count for the NOEC and LOEC.";

    if (!tests.omnibus) {
        // Two groups (the limit test): the two-group test alone.
        TableBlock tb{result, "Analytical Method: " + tests.comparison_test + " on the " + t + name + " data."};
        tb.widths = rt::result_widths(result);
        tb.notes.push_back(italic_note(kControlSignificanceNote));
        if (!hormesis.empty())
            tb.notes.push_back(italic_note(hormesis));
        tb.word_keep_notes_with_table = true;
        tb.after = gap(6.0, 8.0);
        // The hormesis note is long and wraps, so 10 mm more are set aside for it.
        keep_on_page(tb, hormesis.empty() ? 6.0 : 16.0);
        out.table(tb);
        return;
    }

    const OmnibusOutcome& omnibus = *tests.omnibus;
    tables::omnibus(out, name, tests.choice.use_transformed, rt::printed(omnibus.table, 4), omnibus.test_name);
    const std::string post_hoc = tests.choice.test_name == kDunnett ? std::string("Dunnett's Test") : tests.choice.test_name;
    const std::string title = "Post Hoc Analytical Method: " + post_hoc + " on the " + t + name + " data.";
    // An empty comparison_test means the omnibus test gave no ground for a post-hoc test.
    // omnibus.computed tells the two cases apart: a result without a significant difference, and
    // no result at all. The second must not read as "no difference", since its doses have no
    // verdict.
    if (tests.comparison_test.empty()) {
        const std::string why =
            omnibus.computed
                ? "Since the overall group comparison (" + omnibus.test_name +
                      ") showed no statistically significant differences among dose groups (p >= 0.05), a post-hoc "
                      "test was not performed."
                : "The overall group comparison (" + omnibus.test_name + ") could not be computed (" +
                      omnibus.problem + "), so a post-hoc test was not performed and no dose has a verdict.";
        statement(out, why, 8);
        empty_table(out, title, "No post-hoc test results available.");
        return;
    }
    TableBlock tb{result, title};
    tb.widths = rt::result_widths(result);
    tb.notes.push_back(italic_note(kControlSignificanceNote));
    if (tests.choice.test_name == kBonferroni)
        tb.notes.push_back(italic_note("The Bonferroni-adjusted p-value decides the significance."));
    if (!hormesis.empty())
        tb.notes.push_back(italic_note(hormesis));
    tb.word_keep_notes_with_table = true;
    tb.after = gap(6.0, 8.0);
    // The allowance is 5 mm above that of the two-group table, which is the height of one more
    // one-line note, and again 10 mm more with the hormesis note.
    keep_on_page(tb, hormesis.empty() ? 11.0 : 21.0);
    out.table(tb);
}

void Algae_Report::noec_loec_table(ReportWriter& out, const EndpointTests& tests) const
{
    TableBlock tb{rt::noec_loec_cells(*tests.noec_loec), tests.endpoint_name + ": NOEC and LOEC"};
    tb.unit_line = "(Unit: " + a_.unit + ")";
    tb.widths = {85, 85};
    tb.notes.push_back(italic_note("* NOEC: No Observed Effect Concentration\n"
                                   "* LOEC: Lowest Observed Effect Concentration\n"
                                   "Note: NOEC/LOEC are typically used for Effects on Biotic Systems where exposure is "
                                   "expressed as concentration (e.g., mg/L).\n"
                                   "Note: In accordance with OECD TG 201, a statistically significant increase in "
                                   "growth at low concentrations (hormesis) is not considered an adverse effect and "
                                   "is therefore excluded from the LOEC determination."));
    tb.word_keep_notes_with_table = true;
    tb.after = gap(6.0, 12.0);
    keep_on_page(tb, 22.0);
    out.table(tb);
}

void Algae_Report::growth_curve_section(ReportWriter& out) const
{
    // Here the reader is told that the figure is missing, unlike the effect and bar figures, which
    // are left out without a word.
    if (!growth_curve_ || growth_curve_->isEmpty()) {
        // No page of its own for a figure that is not there.
        OST_LOG_WARNING(log_of(out), "Graph buffer is empty. Skipping graph drawing.");
        statement(out, "The mean biomass growth curve could not be drawn.");
        return;
    }
    const std::string sp = species().empty() ? std::string("Test Species") : species();
    auto f = figure_block(*growth_curve_,
                          "Mean biomass growth curve of " + sp +
                              " exposed to different concentrations of the test material over time.");
    f.page = PageRule{PageRule::Pdf::NewPage, 0, true};
    out.figure(f);
}

// ---- PDF entries ------------------------------------------------------------------

bool algae_create_pdf(const AlgaeAnalysis& analysis, const fs::path& report_path, Feedback& feedback)
{
    auto log = pdf_log();
    OST_LOG_INFO(log, "Starting PDF generation process...");
    // The report is built inside the first callback, so the building runs under save_pdf_report
    // and a failure text reaches the second one. Algae_Report takes its analysis by value, so the
    // caller's stays whole and can be used for another report.
    const bool saved = save_pdf_report([&] { return Algae_Report(analysis).build_pdf(feedback); }, report_path,
                                       [&](const std::string& error) {
                                           OST_LOG_ERROR(log, "REPORT FAILURE: {}", error);
                                           feedback.notice(MessageKind::Error, "Report Generation Failed",
                                                           "An error occurred while generating the report:\n\n" + error);
                                       });
    // The sections stop at 95 %; 100 is shown only once the file has been saved.
    if (saved) {
        feedback.progress(100, "Generating PDF... 100% (Complete)");
        OST_LOG_INFO(log, "=== REPORT SUCCESS: {} ===", report_path.string());
    } else {
        OST_LOG_ERROR(log, "=== REPORT SAVE FAILURE: {} ===", report_path.string());
    }
    return saved;
}

namespace {

// "report.pdf" becomes the resource path of hesk/app_support/report.pdf, while an absolute path is
// used as given.
fs::path support_output(const std::string& name)
{
    const fs::path p(name);
    return p.is_absolute() ? p : resource_path(fs::path("hesk/app_support") / p);
}

}  // namespace

std::optional<AlgaeAnalysis> load_algae_analysis(const fs::path& table_path, Feedback& feedback)
{
    auto log = setup_module_logger("algae_analysis", "algae_analysis.log");
    AlgaeStudyRecord record;
    Table biomass;
    try {
        // Record and biomass are read in one try block because the analysis needs both: a failure
        // of either gives one notice and no result.
        record = read_algae_record(algae_record_path());
        biomass = read_biomass_hand_off(table_path);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Data Load Error: {}", e.what());
        feedback.notice(MessageKind::Error, "Data Load Error",
                        std::string("Failed to load required data files:\n") + e.what());
        return std::nullopt;
    }
    AlgaeAnalysisOutcome o = analyse_algae(record, biomass);
    // The notices are passed on whether or not there is an analysis, so a message about a failed
    // one reaches the user before the empty result is returned.
    for (const AlgaeNotice& n : o.notices)
        feedback.notice(n.kind, n.title, n.text);
    // A member of a local object is not moved implicitly on return, so std::move spares a copy of
    // the whole analysis.
    return std::move(o.analysis);
}

bool algae_create_pdf(const std::string& csv_file_path, const std::string& /*header_name*/,
                      const std::string& output_filename)
{
    UiFeedback feedback;
    // An empty table path falls back to the hand-off file, just as an empty output name further
    // down falls back to report.pdf.
    const fs::path table_path = csv_file_path.empty() ? algae_hand_off_path() : fs::path(csv_file_path);
    const auto analysis = load_algae_analysis(table_path, feedback);
    if (!analysis)
        return false;
    return algae_create_pdf(*analysis, support_output(output_filename.empty() ? "report.pdf" : output_filename),
                            feedback);
}

}  // namespace ostrivan::algae
