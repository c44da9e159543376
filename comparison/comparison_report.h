#pragma once
// The frame of the two-group and the multi-group comparison reports: the
// shared statistical sections, then the final part that the statistics
// engine drives (engine/app_test_choice_v1: decision narrative, the test
// run, its tables through the report's callbacks), then the bar figure.
//
// compute() runs every computation of the report once: the data
// preparation, the raw-data, outlier and descriptive tables, the
// assumption tests and, when the raw data fail them, the transformation
// with its tests, the figure, and the engine's own test choice, which names
// the test in the study block (so the block names the test the engine
// runs). write_sections() writes the one section order for both formats;
// at its final part it hands the report to the engine's flow, which asks
// the report for the results computed above and draws through it into the
// document being built.

#include "comparison/statistical_report_entry.h"
#include "comparison/statistical_sections.h"
#include "engine/app_test_choice_v1.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <string>

namespace ostrivan::comparison {

class ComparisonReport : public engine::report::Analysis_Report {
public:
    ComparisonReport(StatisticalReportInputs inputs, engine::report::ReportFrame frame);
    ~ComparisonReport() override;

    const std::string& data_type() const { return data_type_; }
    // Available after the first build (compute has run).
    const StatisticalData& data() const { return data_; }
    const AssumptionTests& assumptions() const { return tests_; }
    const std::optional<TransformationTests>& transformation() const { return transformation_; }
    const engine::TestChoice& choice() const { return choice_; }
    // The test the study block names (the engine's choice in the report's words).
    const std::string& analysis_method() const { return analysis_method_; }

protected:
    void compute(Feedback& feedback) override;
    std::optional<engine::report::StudyBlock> study_block() const override;
    void write_sections(engine::report::ReportWriter& out) override;

    // ---- the family's part
    // The study block's method when no test was named, e.g. "Two Group Comparison".
    virtual std::string default_method() const = 0;
    // The engine's test choice on `callbacks` (two- or multi-group rule).
    virtual engine::TestChoice choose(engine::ComparisonReportCallbacks& callbacks) = 0;
    virtual engine::TestData use_data(engine::ComparisonReportCallbacks& callbacks) = 0;
    // The study block's name of the engine's choice.
    virtual std::string method_name(const engine::TestChoice& choice) const = 0;
    // Runs the engine's flow on `callbacks` (writing into the document of
    // the build under way).
    virtual void perform(engine::ComparisonReportCallbacks& callbacks) = 0;
    // The engine's results, drawn by the family (defaults: nothing to draw).
    virtual void omnibus_result(engine::report::ReportWriter& out, const std::string& header, bool use_transformed,
                                const engine::OmnibusResult& result, const std::string& test_name);
    virtual void endpoint_result(engine::report::ReportWriter& out, const std::string& header,
                                 const std::string& test_method, bool use_transformed,
                                 const engine::NumericDataGroup& groups, const engine::ComparisonResult& result,
                                 bool omnibus_significant);
    virtual void two_group_result(engine::report::ReportWriter& out, const std::string& header,
                                  const std::string& test_method, bool use_transformed,
                                  const engine::NumericDataGroup& groups, const engine::ComparisonResult& result);

    // The bar figure of the dose means with their standard deviations
    // (nothing, and no figure number, when it could not be drawn).
    void write_endpoint_figure(engine::report::ReportWriter& out);

private:
    class Callbacks;

    std::string data_type_;
    std::unique_ptr<Callbacks> callbacks_;
    StatisticalData data_;
    RawDataSummary raw_;
    engine::Table outliers_;
    engine::Table descriptive_;
    AssumptionTests tests_;
    std::optional<TransformationTests> transformation_;
    engine::TestChoice choice_;
    std::string analysis_method_;
    std::optional<plot::Picture> figure_;
};

// The entry texts of a comparison: the analysis `stem` names the registry
// key, the modules ("<stem>_pdf_report_v1", "<stem>_word_report_v1") and the
// default analysis table ("<stem>_initial_data.csv"); quantal data are
// refused with the quantal notice and the recommendation of the frequency
// analysis for `analysis_title` ("Two-group Comparison").
StatisticalEntrySpec comparison_entry_spec(const std::string& stem, const std::string& start_label,
                                           const std::string& analysis_title, StatisticalReportFactory make_report);

// A test result as the report prints it: a dose whose comparison could not
// be computed reads "Could not be computed (<why>)" with no statistic and
// no p-value (never "No difference from Control"), and a dose the test
// left out of its table (too few values for a t-test) gets such a row too.
// `two_group` names the rows "<control> vs <dose>".
engine::ComparisonResult printed_result(const engine::ComparisonResult& result, bool two_group);

// "Could not be computed (<why>)".
std::string not_computed_text(engine::TestProblem problem);

}  // namespace ostrivan::comparison
