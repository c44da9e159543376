#pragma once
// A two-page document whose text code page 1252 holds (ASCII, Latin-1
// letters and signs, the 1252 extras such as the euro sign and dashes):
// page furniture with the total-page alias, cells in every alignment with
// borders and fills, multi-line cells wrapped, justified and aligned, and
// an automatic page break. fixtures/core_fonts_reference.pdf is
// this document as the writer made it before Unicode faces were added;
// the same text must still give the same file (the creation date aside).

#include "platform/pdf/pdf_document.h"

#include <string>
#include <vector>

namespace core_font_sample {

inline std::vector<unsigned char> build() {
    ostrivan::pdf::PdfDocument pdf("P", "mm", "A4");
    pdf.set_margins(20, 20, 20);
    pdf.alias_nb_pages();
    pdf.set_header_callback([](ostrivan::pdf::PdfDocument& d) {
        d.set_font("Helvetica", "B", 12);
        d.cell(0, 7, "Ostrivan Analysis Report", "", 0, "L");
        d.ln(6);
        d.set_font("Helvetica", "", 9);
        d.cell(0, 5, "Report Date: 2026-12-21 08:00:00", "", 1, "R");
        d.ln(4);
    });
    pdf.set_footer_callback([](ostrivan::pdf::PdfDocument& d) {
        d.set_y(-15);
        d.set_font("Helvetica", "I", 8);
        const double aw = d.page_width() - d.left_margin() - d.right_margin();
        d.cell(aw * 0.4, 10, "Study No.: S-1 \xE2\x80\x93 M\xC3\xBCller-\xC3\x98st", "", 0, "L");
        d.cell(aw * 0.2, 10, "Page " + std::to_string(d.page_no()) + "/{nb}", "", 0, "C");
        d.cell(aw * 0.4, 10, "Ostrivan Version 1.1.0", "", 0, "R");
    });
    pdf.add_page();
    pdf.set_font("Helvetica", "", 9);
    pdf.set_fill_color(230, 230, 230);
    const char* values[] = {"Control", "10 \xC2\xB5g/L", "\xE2\x82\xAC 5 \xE2\x80\x93 6 \xE2\x80\xA6",
                            "12.5 \xC2\xB1 0.3 \xC2\xB0" "C", "Fran\xC3\xA7ois \xC3\x85str\xC3\xB6m",
                            "tab\there\r"};
    const char* aligns[] = {"L", "C", "R"};
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 3; ++col)
            pdf.cell(56, 5, values[row], col == 0 ? "LTB" : "TB", col == 2 ? 1 : 0, aligns[col], row % 2 == 1);
    pdf.ln(3);
    const std::string note =
        "Note: The NOEC is the highest tested concentration at which no statistically significant effect "
        "(p < 0.05) was observed; concentrations in \xC2\xB5g/L, \xC2\xB1 one standard deviation. "
        "\xE2\x80\x9CQuoted\xE2\x80\x9D words, na\xC3\xAFve caf\xC3\xA9s and a dash \xE2\x80\x94 all held by "
        "code page 1252.\nA second paragraph after an explicit break.";
    for (const char* align : {"J", "L", "C", "R"}) {
        pdf.set_font("Helvetica", "I", 8);
        pdf.multi_cell(0, 4, note, "1", align);
        pdf.ln(2);
    }
    pdf.set_font("Times", "B", 10);
    pdf.multi_cell(80, 5, "Times bold in a narrow cell: Supercalifragilisticexpialidocious words are cut.", "LR",
                   "J");
    pdf.set_font("Courier", "", 9);
    for (int row = 0; row < 60; ++row)
        pdf.cell(0, 5, "row " + std::to_string(row) + "  \xC3\xA6\xC3\xB8\xC3\xA5 \xC3\x9F", "B", 1, row % 3 == 0 ? "R" : "L");
    return pdf.output_to_bytes();
}

}  // namespace core_font_sample
