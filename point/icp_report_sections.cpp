#include "point/icp_report_sections.h"

#include "shell/user_interaction.h"

#include <stdexcept>

namespace ostrivan::point {

namespace {

std::string unit_line(const std::string& unit) { return "(Unit: " + unit + ")"; }

std::span<const unsigned char> bytes_of(const QByteArray& png)
{
    return {reinterpret_cast<const unsigned char*>(png.constData()), static_cast<std::size_t>(png.size())};
}

}  // namespace

std::string icp_unit(const PointReportState& state)
{
    if (!state.study_info_df.has_column(table::Label("conc")))
        return "mg/L";
    return state.value("conc");
}

table::Table icp_summary_frame(const IcpSummary& summary)
{
    std::vector<table::Label> labels{table::Label("Dose")};
    for (const std::string& r : summary.replicate_numbers)
        labels.emplace_back(r);
    labels.emplace_back("Mean");
    labels.emplace_back("SD");
    std::vector<std::vector<table::Cell>> rows;
    for (std::size_t i = 0; i < summary.rows.size(); ++i) {
        const engine::DoseGroupRow& row = summary.rows[i];
        std::vector<table::Cell> cells{table::Cell(row.dose)};
        for (const auto& v : row.values)
            cells.push_back(v ? table::Cell(*v) : table::Cell::missing());
        cells.resize(labels.size() - 2);
        cells.push_back(row.mean ? table::Cell(*row.mean) : table::Cell::missing());
        const auto& sd = i < summary.sd.size() ? summary.sd[i] : std::optional<double>();
        cells.push_back(sd ? table::Cell(*sd) : table::Cell::missing());
        rows.push_back(std::move(cells));
    }
    return table::Table::from_rows(labels, rows);
}

void write_icp_sections(const PointReportState& state, engine::Statis& stats, IcpReportWriter& out)
{
    const IcpComputation c = icp_compute(state.data_table, state.header_name);
    // A table whose summary cannot be formed (no `Dose`, a replicate given
    // twice) ends the report with the entry's error message and its reason.
    if (c.summary.rows.empty() && !c.end_reason.empty())
        throw std::runtime_error(c.end_reason);

    const std::string unit = icp_unit(state);
    const std::string& header = state.header_name;

    out.data_summary("Table " + std::to_string(out.next_table()) + ". Data Summary for " + header, header, unit,
                     icp_summary_table(c.summary));

    if (!c.results_section) {
        // Nothing could be fitted: the report says so instead of ending
        // silently after the data summary.
        out.note(c.end_reason);
        return;
    }

    out.model_comparison("Table " + std::to_string(out.next_table()) +
                             ". Model Comparison result: Fitted Models to the Dose-" + header,
                         c.fits, header);

    const std::string estimates_title = "Table " + std::to_string(out.next_table()) + ". Point Estimates";
    if (c.decision.estimates)
        out.estimates(estimates_title, c.estimates_note, unit, *c.decision.estimates);
    else
        out.note(c.end_reason);

    // The curve is drawn only when the estimates come from the model, by the
    // same threshold the estimates were chosen by.
    const std::optional<std::string> figure_model =
        c.decision.uses_model ? c.decision.best_model : std::optional<std::string>();
    std::optional<QByteArray> png;
    try {
        png = stats.plot_nonlinear_model(icp_summary_frame(c.summary), &c.fits, figure_model, unit, header,
                                         c.decision.r2_threshold);
    } catch (const std::exception&) {
        png.reset();  // no figure, no caption, no figure number
    }
    if (png && !png->isEmpty())
        out.figure(*png, icp_figure_caption(c, out.next_figure(), state.value("endpoint")));

    const std::string qa_title =
        "Table " + std::to_string(out.next_table()) + ". " + header + ": Quality Assurance (QA/QC) Summary";
    if (c.qa_qc)
        out.qa_qc(qa_title, *c.qa_qc);

    out.guide(c.fits);
}

// ---- PDF -------------------------------------------------------------------------------

void PdfIcpWriter::data_summary(const std::string& title, const std::string& header_name, const std::string& unit,
                                const PrintedTable& table)
{
    r_.stats.pdf_quantitative_transpose_summary_table(r_, &table.table, header_name, unit, {}, table.has_nan, title);
}

void PdfIcpWriter::model_comparison(const std::string& title, const engine::ModelFitResults& fits,
                                    const std::string& header_name)
{
    r_.stats.pdf_model_comparison_table(r_, fits, fits.best_model, header_name, title);
}

void PdfIcpWriter::estimates(const std::string& title, const std::string& note, const std::string& unit,
                             const engine::EndpointEstimates& estimates)
{
    r_.stats.pdf_10_90_endpoint_table(r_, estimates, title, note, unit, "IC");
}

void PdfIcpWriter::figure(const QByteArray& png, const std::string& caption)
{
    if (r_.get_y() + 105 > 280)
        r_.add_page();
    const double w = 125, h = 90;
    const double x = (r_.page_width() - w) / 2.0;
    const double y = r_.get_y();
    r_.image_png(bytes_of(png), x, y, w, h);
    r_.set_y(y + 93);
    r_.set_x(x);
    r_.set_font("Helvetica", "", 9);
    r_.multi_cell(w, 5, caption, "", "C");
    r_.ln(8);
}

void PdfIcpWriter::qa_qc(const std::string& title, const engine::QaQcResult& result)
{
    r_.stats.pdf_qa_qc_table(r_, result, title);
}

void PdfIcpWriter::guide(const engine::ModelFitResults& fits)
{
    r_.stats.pdf_interpretation_guide(r_, fits, fits.best_model);
}

void PdfIcpWriter::note(const std::string& text)
{
    if (text.empty())
        return;
    r_.set_font("Helvetica", "I", 9);
    r_.multi_cell(r_.available_width, 5, text, "", "L");
    r_.ln(5);
}

// ---- Word ------------------------------------------------------------------------------

void WordIcpWriter::data_summary(const std::string& title, const std::string& header_name, const std::string& unit,
                                 const PrintedTable& table)
{
    r_.stats.word_transpose_summary_table(table.table, header_name, unit, {}, table.has_nan, title);
}

void WordIcpWriter::model_comparison(const std::string& title, const engine::ModelFitResults& fits,
                                     const std::string& header_name)
{
    r_.stats.word_model_comparison_table(fits, fits.best_model, header_name, title);
}

void WordIcpWriter::estimates(const std::string& title, const std::string& note, const std::string& unit,
                              const engine::EndpointEstimates& estimates)
{
    r_.stats.word_10_90_endpoint_table(estimates, title, note, unit, "IC");
}

void WordIcpWriter::figure(const QByteArray& png, const std::string& caption)
{
    r_.stats.word_add_picture(bytes_of(png), 5.0);
    r_.stats.word_add_paragraph(caption, false, false, "C", 9);
    r_.stats.word_add_spacer(10);
}

void WordIcpWriter::qa_qc(const std::string& title, const engine::QaQcResult& result)
{
    r_.stats.word_qa_qc_table(result, title);
}

void WordIcpWriter::guide(const engine::ModelFitResults& fits)
{
    r_.stats.word_interpretation_guide(fits, fits.best_model);
}

void WordIcpWriter::note(const std::string& text)
{
    if (text.empty())
        return;
    r_.stats.word_add_paragraph(text, false, true, "L", 9);
    r_.stats.word_add_spacer(10);
}

// ---- registration ----------------------------------------------------------------------

void register_icp_point_reports()
{
    register_icp_pdf_report();
    register_icp_word_report();
}

}  // namespace ostrivan::point
