/*
 * Runs the shared computations of a comparison report, keeps the results in members and writes
 * them in a fixed order before the statistics engine takes over the last part. There the control
 * turns round: the engine calls Callbacks, which answers from the stored results and passes
 * finished test results to the virtual drawing methods of the derived report. compute() has to
 * come before write_sections(), and drawing is possible just while write_sections() has bound a
 * writer. The free functions at the end prepare the texts of a report entry and turn an engine
 * result into the table to print.
 */
#include "comparison/comparison_report.h"

#include "platform/dose/dose_label.h"

#include <stdexcept>

namespace ostrivan::comparison {

using engine::Cell;
using engine::ComparisonResult;
using engine::DoseComparison;
using engine::Label;
using engine::Significance;
using engine::Table;
using engine::TestProblem;
using engine::report::ReportError;
using engine::report::ReportWriter;

// What the engine's flows reach of the report: the results computed once,
// and the document of the build under way to draw into.
class ComparisonReport::Callbacks final : public engine::ComparisonReportCallbacks {
public:
    explicit Callbacks(ComparisonReport& report) : r_(report) {}

    // Null except while write_sections() runs. The drawing callbacks throw when it is null,
    // whereas the two document getters return null.
    ReportWriter* out = nullptr;

    std::string data_type() const override { return r_.data_type_; }
    std::string header_name() const override { return r_.data_.header; }
    std::string original_ctrl_name() const override { return r_.data_.control_label; }
    std::optional<std::string> applied_transformation_method() const override
    {
        // compute() fills the transformation just when the raw data fail an assumption test, so an
        // empty answer means that the raw values are in use.
        if (!r_.transformation_)
            return std::nullopt;
        return r_.transformation_->method;
    }
    engine::Statis& stats() override { return r_.stats(); }

    // These answers are the stored results, not new runs, so the engine decides on the same
    // numbers that the report's own tables print.
    engine::NormalityResult normality_test() override { return r_.tests_.normality; }
    engine::HomogeneityResult homogeneity_test() override { return r_.tests_.homogeneity; }
    // The transformed variants throw without a transformation; applied_transformation_method()
    // tells beforehand whether there is one.
    engine::NormalityResult transformed_normality_test() override { return transformed().tests.normality; }
    engine::HomogeneityResult transformed_homogeneity_test() override { return transformed().tests.homogeneity; }
    Table statistical_prepare_analysis_data() override { return r_.data_.wide; }
    Table transformed_hypothesis_prepare_analysis_data() override { return transformed().wide; }

    // The object passes itself on, so the derived report's rule reads its facts through these same
    // callbacks.
    engine::TestChoice choose_test_method() override { return r_.choose(*this); }
    engine::TestData use_data() override { return r_.use_data(*this); }
    engine::NumericDataGroup create_numeric_data_group(const Table& data) override
    {
        return r_.stats().multi_comparison_create_numeric_data_group(data);
    }

    void pdf_omnibus_result(const std::string& header, bool use_transformed, const engine::OmnibusResult& result,
                            const std::string& test_name) override
    {
        r_.omnibus_result(writer(), header, use_transformed, result, test_name);
    }
    void pdf_endpoint_result(const std::string& header, const std::string& test_method, bool use_transformed,
                             const engine::NumericDataGroup& groups, const ComparisonResult& result,
                             bool omnibus_significant) override
    {
        r_.endpoint_result(writer(), header, test_method, use_transformed, groups, result, omnibus_significant);
    }
    void pdf_two_group_result(const std::string& header, const std::string& test_method, bool use_transformed,
                              const engine::NumericDataGroup& groups, const ComparisonResult& result) override
    {
        r_.two_group_result(writer(), header, test_method, use_transformed, groups, result);
    }

    docx::Document* word_document() override { return out ? out->target().word_document() : nullptr; }
    pdf::PdfDocument* pdf_document() override { return out ? out->target().pdf_document() : nullptr; }

private:
    const TransformationTests& transformed() const
    {
        // A request for transformed data without a transformation is a programming error, so it
        // ends in a logic_error instead of an empty table that could be tested by mistake.
        if (!r_.transformation_)
            throw std::logic_error("The report applied no transformation.");
        return *r_.transformation_;
    }
    ReportWriter& writer() const
    {
        if (!out)
            throw std::logic_error("The engine drew outside a build of the report.");
        return *out;
    }

    // The report owns this object through callbacks_, so the reference stays valid for as long as
    // the callbacks exist.
    ComparisonReport& r_;
};

// The base class is initialised first and moves four other fields out of `inputs`, which leaves
// data_type intact for the member after it. Callbacks receives a report still under construction,
// which works because its constructor just stores the reference.
ComparisonReport::ComparisonReport(StatisticalReportInputs inputs, engine::report::ReportFrame frame)
    : Analysis_Report(std::move(inputs.study), std::move(inputs.data), std::move(inputs.header_name), std::move(frame)),
      data_type_(std::move(inputs.data_type)),
      callbacks_(std::make_unique<Callbacks>(*this))
{
}

// Defined here because unique_ptr needs the complete Callbacks type to delete it, and the header
// only declares that class.
ComparisonReport::~ComparisonReport() = default;

// The order matters. Everything after the preparation reads data_, the transformation depends on
// tests_, and the choice reads both through the callbacks. No writer is bound yet, so a choose()
// that drew something would throw.
void ComparisonReport::compute(Feedback& /*feedback*/)
{
    if (!data_table())
        throw ReportError("The report has no analysis table.");
    data_ = prepare_statistical_data(stats(), *data_table(), data_type_, header_name());
    raw_ = raw_data_summary(stats(), data_);
    outliers_ = outlier_table(stats(), data_);
    descriptive_ = descriptive_statistics(stats(), data_);
    tests_ = assumption_tests(stats(), data_.wide, data_);
    if (!tests_.passed())
        transformation_ = transform_and_test(stats(), data_, study_info());
    // The engine's own choice names the test in the study block: the test
    // the report names is the test the engine runs.
    choice_ = choose(*callbacks_);
    // The wording is stored because study_block() is const and prints it later.
    analysis_method_ = method_name(choice_);
    figure_ = stats().endpoint_graph_picture(data_.pretreated, data_.column, dose_unit(study_info()), data_.header);
}

std::optional<engine::report::StudyBlock> ComparisonReport::study_block() const
{
    // The default name stands in while analysis_method_ is empty, which is the case before
    // compute() has run or when method_name() returns no text.
    return statistical_study_block(study_info(), analysis_method_.empty() ? default_method() : analysis_method_,
                                   data_.header);
}

void ComparisonReport::write_sections(ReportWriter& out)
{
    const engine::report::StudyRecord& study = study_info();
    write_data_notes(out, data_);
    write_raw_data_summary(out, raw_, data_.header, dose_unit(study));
    write_outliers(out, outliers_, data_type_);
    write_descriptive_statistics(out, descriptive_, data_, study);
    write_normality_table(out, tests_.normality, data_.header, false);
    write_homogeneity_table(out, tests_.homogeneity, data_.header, false);
    if (transformation_)
        write_transformation_tables(out, *transformation_, data_.header, study);

    // The engine's part draws into this build's document.
    struct Bind {
        Callbacks& c;
        // The guard clears the pointer in its destructor, so it is reset even when perform()
        // throws. Without that, the callbacks would keep the address of a writer from a finished
        // build.
        Bind(Callbacks& callbacks, ReportWriter& out) : c(callbacks) { c.out = &out; }
        ~Bind() { c.out = nullptr; }
    } bind(*callbacks_, out);
    // Results come back during this call: the engine reaches omnibus_result(), endpoint_result()
    // or two_group_result() with the writer bound above. Work put off until after it returns would
    // find no writer.
    perform(*callbacks_);
}

void ComparisonReport::omnibus_result(ReportWriter&, const std::string&, bool, const engine::OmnibusResult&,
                                      const std::string&)
{
}

void ComparisonReport::endpoint_result(ReportWriter&, const std::string&, const std::string&, bool,
                                       const engine::NumericDataGroup&, const ComparisonResult&, bool)
{
}

void ComparisonReport::two_group_result(ReportWriter&, const std::string&, const std::string&, bool,
                                        const engine::NumericDataGroup&, const ComparisonResult&)
{
}

// write_sections() does not call this, so a derived report has to call it at the place where the
// figure belongs.
void ComparisonReport::write_endpoint_figure(ReportWriter& out)
{
    if (!figure_)
        return;
    engine::report::FigureBlock f;
    f.png = *figure_;
    f.caption = "Dose-response trend for " + data_.header + ". Bars represent the mean and Standard Deviation (SD).";
    f.pdf_width_mm = 125;
    f.pdf_height_mm = 90;
    // The figure is the last element: it starts a new page unless it, its
    // caption and the analyst line 30 mm above the foot fit on this one, so
    // the signature never stands alone on a page.
    f.pdf_fit_to_mm = 264;
    f.pdf_fit_room_mm = 21;
    f.pdf_caption_gap_mm = 3;
    f.pdf_caption_line_mm = 5;
    f.word_width_in = 5.0;
    f.after = engine::report::gap(8.0, 12.0);
    out.figure(f);
}

// ---- entries ---------------------------------------------------------------------------------

StatisticalEntrySpec comparison_entry_spec(const std::string& stem, const std::string& start_label,
                                           const std::string& analysis_title, StatisticalReportFactory make_report)
{
    StatisticalEntrySpec s;
    s.analysis = stem;
    s.start_label = start_label;
    s.modules = {stem + "_pdf_report_v1", stem + "_word_report_v1"};
    s.default_table = stem + "_initial_data.csv";
    DataTypeRefusal quantal;
    // The one refusal listed here names quantal data; the other data types get no refusal from
    // this function.
    quantal.data_types = {"Quantal Data"};
    quantal.notice = DataTypeNotice::Quantal;
    quantal.recommendation =
        "For Quantal Data, please use the 'Frequency Analysis' method for '" + analysis_title + "'.";
    quantal.log_line = "Quantal Data detected.";
    s.refusals = {quantal};
    s.make_report = std::move(make_report);
    return s;
}

// ---- printed results ---------------------------------------------------------------------

std::string not_computed_text(TestProblem problem)
{
    // These two problems carry no further explanation, so the text stops without brackets. Other
    // problems add the engine's wording in brackets.
    if (problem == TestProblem::None || problem == TestProblem::NotComputable)
        return "Could not be computed";
    return "Could not be computed (" + engine::test_problem_text(problem) + ")";
}

// Works on a copy of the engine's table: it pairs the table rows with the typed rows by their key
// text, blanks the numbers of rows without a verdict, and appends the typed rows that found no
// partner. In a rebuilt result, entry i of `rows` belongs to row i of `table`, so both must be
// changed together.
ComparisonResult printed_result(const ComparisonResult& result, bool two_group)
{
    // With neither a table nor typed rows there is nothing to align, and the result goes back
    // unchanged with its problem code.
    if (result.table.column_count() == 0 && result.rows.empty())
        return result;
    const std::string key_name = two_group ? "Control vs Dose" : "Dose";
    // This text has to match the spelling in the engine's key column. A control "Control" and a
    // dose "10" give "Control vs 10" for two groups and "10" otherwise.
    auto key_of = [&](const DoseComparison& c) {
        return two_group ? c.control.text() + " vs " + c.dose.text() : c.dose.text();
    };
    Table t = result.table;
    if (t.column_count() == 0) {
        // No table at all, but typed rows (every dose left out): a table of them.
        t = two_group ? Table::from_rows({Label("Control vs Dose"), Label("P-value"), Label("Result")}, {})
                      : Table::from_rows({Label("Control"), Label("Dose"), Label("P-value"), Label("Result")}, {});
    }
    const auto key = t.find_column(key_name);
    const auto res = t.find_column("Result");
    // Without a key or a verdict column the rows cannot be paired, so the engine's result is
    // returned as it came.
    if (!key || !res)
        return result;
    // What remains after the key, the verdict and the control name are the number columns, such as
    // the statistic and the p-value. They are collected by exclusion because their names can
    // differ from test to test.
    std::vector<std::size_t> values;
    for (std::size_t c = 0; c < t.column_count(); ++c) {
        const std::string n = t.column_label(c).text();
        if (c != *key && c != *res && n != "Control")
            values.push_back(c);
    }
    // Marks typed rows that already have a table row, so equal keys pair one to one: with two rows
    // for dose "10", the first takes the first typed row and the second takes the next.
    std::vector<bool> used(result.rows.size(), false);
    std::vector<DoseComparison> aligned;
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const std::string k = dose::trimmed(t.at(r, *key).display_text());
        std::optional<std::size_t> match;
        for (std::size_t i = 0; i < result.rows.size() && !match; ++i)
            if (!used[i] && dose::trimmed(key_of(result.rows[i])) == k)
                match = i;
        if (!match) {
            // A row without its typed twin has no verdict to print.
            DoseComparison c;
            // Only the verdict and the problem are set. The dose of such a row has to be read from
            // the table, not from this entry.
            c.verdict = Significance::NotComputed;
            c.problem = TestProblem::CalculationError;
            aligned.push_back(c);
        } else {
            used[*match] = true;
            aligned.push_back(result.rows[*match]);
        }
        const DoseComparison& c = aligned.back();
        // The reason replaces the verdict and the numbers are emptied, so that no p-value stands
        // beside a comparison that failed.
        if (c.verdict == Significance::NotComputed) {
            t.set(r, *res, Cell(not_computed_text(c.problem)));
            for (std::size_t v : values)
                t.set(r, v, Cell());
        }
    }
    // Doses the test compared without a row in its table.
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        if (used[i])
            continue;
        const DoseComparison& c = result.rows[i];
        // The cells start empty, so the statistic and the p-value of an appended row stay blank.
        std::vector<Cell> row(t.column_count());
        row[*key] = Cell(key_of(c));
        if (const auto ctrl = t.find_column("Control"))
            row[*ctrl] = Cell(c.control.text());
        row[*res] = Cell(c.verdict == Significance::NotComputed ? not_computed_text(c.problem)
                                                                : std::string("Error in Calculation"));
        // The dose may carry a typed verdict although the table lacks it. The verdict is turned
        // into a calculation error, so that code reading the typed rows agrees with the printed
        // text.
        if (c.verdict != Significance::NotComputed) {
            DoseComparison failed = c;
            failed.verdict = Significance::NotComputed;
            failed.problem = TestProblem::CalculationError;
            aligned.push_back(failed);
        } else {
            aligned.push_back(c);
        }
        t.append_row(std::move(row));
    }
    // Appended rows need row numbers that continue those of the engine's table.
    t.renumber_rows();
    ComparisonResult out;
    out.table = std::move(t);
    out.rows = std::move(aligned);
    out.problem = result.problem;
    return out;
}

}  // namespace ostrivan::comparison
