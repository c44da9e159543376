#pragma once
// The sections of the ICp report (count and continuous data) between the
// study block and the analyst line: the data summary, the model comparison,
// the IC10-IC90 estimates, the figure, the QA/QC check of the control and the
// interpretation guide. The order and every decision of what is shown live
// in write_icp_sections, which talks to an IcpReportWriter; the PDF and the
// Word writer differ only in how a section is drawn.
//
// Every number and text comes from icp_computations.

#include "point/icp_computations.h"
#include "point/point_report_frame.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::point {

class IcpReportWriter {
public:
    virtual ~IcpReportWriter() = default;
    virtual int next_table() = 0;
    virtual int next_figure() = 0;
    virtual void data_summary(const std::string& title, const std::string& header_name, const std::string& unit,
                              const PrintedTable& table) = 0;
    virtual void model_comparison(const std::string& title, const engine::ModelFitResults& fits,
                                  const std::string& header_name) = 0;
    virtual void estimates(const std::string& title, const std::string& note, const std::string& unit,
                           const engine::EndpointEstimates& estimates) = 0;
    virtual void figure(const QByteArray& png, const std::string& caption) = 0;
    virtual void qa_qc(const std::string& title, const engine::QaQcResult& result) = 0;
    virtual void guide(const engine::ModelFitResults& fits) = 0;
    // A plain note in the report body (why the report ends early, why a
    // table is not there).
    virtual void note(const std::string& text) = 0;
};

// The dose unit of the ICp report: the record's `conc` ("mg/L" when the
// record has no `conc` column, empty when the value is missing).
std::string icp_unit(const PointReportState& state);

// The replicate summary as a table for the figure: `Dose`, one column per
// replicate number, `Mean` and `SD`.
table::Table icp_summary_frame(const IcpSummary& summary);

void write_icp_sections(const PointReportState& state, engine::Statis& stats, IcpReportWriter& out);

class PdfIcpWriter : public IcpReportWriter {
public:
    explicit PdfIcpWriter(PointPdfReport& report) : r_(report) {}
    int next_table() override { return r_.get_next_table_num(); }
    int next_figure() override { return r_.get_next_figure_num(); }
    void data_summary(const std::string& title, const std::string& header_name, const std::string& unit,
                      const PrintedTable& table) override;
    void model_comparison(const std::string& title, const engine::ModelFitResults& fits,
                          const std::string& header_name) override;
    void estimates(const std::string& title, const std::string& note, const std::string& unit,
                   const engine::EndpointEstimates& estimates) override;
    void figure(const QByteArray& png, const std::string& caption) override;
    void qa_qc(const std::string& title, const engine::QaQcResult& result) override;
    void guide(const engine::ModelFitResults& fits) override;
    void note(const std::string& text) override;

private:
    PointPdfReport& r_;
};

class WordIcpWriter : public IcpReportWriter {
public:
    explicit WordIcpWriter(PointWordReport& report) : r_(report) {}
    int next_table() override { return r_.get_next_table_num(); }
    int next_figure() override { return r_.get_next_figure_num(); }
    void data_summary(const std::string& title, const std::string& header_name, const std::string& unit,
                      const PrintedTable& table) override;
    void model_comparison(const std::string& title, const engine::ModelFitResults& fits,
                          const std::string& header_name) override;
    void estimates(const std::string& title, const std::string& note, const std::string& unit,
                   const engine::EndpointEstimates& estimates) override;
    void figure(const QByteArray& png, const std::string& caption) override;
    void qa_qc(const std::string& title, const engine::QaQcResult& result) override;
    void guide(const engine::ModelFitResults& fits) override;
    void note(const std::string& text) override;

private:
    PointWordReport& r_;
};

// Registers the ICp bodies, PDF and Word, with the report frame; calling it
// again is harmless.
void register_icp_point_reports();
void register_icp_pdf_report();
void register_icp_word_report();

}  // namespace ostrivan::point
