#pragma once
// The algae growth inhibition report on the report frame (engine/report),
// one class for the PDF and the Word form: the study block, what was done to
// the data, the biomass summary, the control cultures with the OECD 201
// validity criteria, the growth-rate and yield inhibition, ErCx and EyCx
// (definitive test) or the two-group limit test, NOEC and LOEC with their
// test choice, the bar and dose-response figures, the growth curves and the
// analyst line. Every number, verdict and text comes from the typed
// AlgaeAnalysis; the report decides nothing of its own and reads no table
// text back. Where the two forms differ by design the section says so in
// place (PerFormat).
//
// Entries: the run hands over the analysis it made (the in-memory forms,
// registered in algae_reports.cpp); the file forms read the study record and
// the hand-off file from hesk/app_support/ and analyse them first.

#include "algae/algae_analysis.h"
#include "engine/report/analysis_report.h"
#include "platform/feedback/feedback.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrivan::algae {

using engine::report::ReportWriter;

inline constexpr const char* kAlgaePdfTitle = "Ostrivan Algae & Cyanobacteria, Growth Inhibition Test Analysis Report";
inline constexpr const char* kAlgaeWordTitle =
    "Ostrivan Algae & Cyanobacteria, Growth Inhibition Endpoints Analysis Report";

class Algae_Report : public engine::report::Analysis_Report {
public:
    explicit Algae_Report(AlgaeAnalysis analysis);

    const AlgaeAnalysis& analysis() const { return a_; }

protected:
    // The figures (drawn once for both forms).
    void compute(Feedback& feedback) override;
    std::optional<engine::report::StudyBlock> study_block() const override;
    void write_sections(ReportWriter& out) override;

private:
    void step(ReportWriter& out, int percent, const std::string& name) const;
    void data_notes(ReportWriter& out) const;
    void biomass_section(ReportWriter& out) const;
    void control_sections(ReportWriter& out) const;
    void metric_section(ReportWriter& out, const MetricTable& metric, const engine::report::PageRule& page) const;
    void effect_section(ReportWriter& out, const EffectConcentrations& effects,
                        const std::optional<plot::Picture>& figure) const;
    void endpoint_sequence(ReportWriter& out, const EndpointTests& tests, const std::optional<plot::Picture>& figure) const;
    void assumption_tables(ReportWriter& out, const EndpointTests& tests) const;
    void comparison_tables(ReportWriter& out, const EndpointTests& tests) const;
    void noec_loec_table(ReportWriter& out, const EndpointTests& tests) const;
    void growth_curve_section(ReportWriter& out) const;

    // The record's texts as the report prints them ("" for the form's hint).
    std::string species() const;
    std::string exposure() const;

    AlgaeAnalysis a_;
    std::optional<plot::Picture> ercx_figure_, eycx_figure_;
    std::optional<plot::Picture> growth_bars_, yield_bars_;
    std::optional<plot::Picture> growth_curve_;
};

// The Word twin is the same report.
using Algae_Word_Report = Algae_Report;

// The mean biomass per dose over time (the growth-curve figure's input):
// Dose and one column per time point ("0-hours", "24-hours", ...).
table::Table growth_curve_table(const GrowthCurve& curve);

// The run's entries: build the report of `analysis` and save it at
// `report_path`; false (after telling `feedback`) when it was not saved.
// They do not open the report (the run does).
bool algae_create_pdf(const AlgaeAnalysis& analysis, const std::filesystem::path& report_path, Feedback& feedback);
bool algae_create_word(const AlgaeAnalysis& analysis, const std::filesystem::path& report_path, Feedback& feedback);

// The record hesk/app_support/algae_enter_df.csv and the biomass table at
// `table_path` read and analysed; none (after telling `feedback`) when a
// file cannot be read ("Data Load Error") or the analysis refuses.
std::optional<AlgaeAnalysis> load_algae_analysis(const std::filesystem::path& table_path, Feedback& feedback);

// The file entries: read hesk/app_support/algae_enter_df.csv and the biomass
// table (`csv_file_path`, else hesk/app_support/algae_initial_data.csv),
// analyse, build and save. A bare output name goes into hesk/app_support/.
// The Word entry removes an earlier report first and opens the saved one.
bool algae_create_pdf(const std::string& csv_file_path = {}, const std::string& header_name = {},
                      const std::string& output_filename = "report.pdf");
bool algae_create_word(const std::string& output_path = {}, const std::string& header_name = {});

}  // namespace ostrivan::algae
