#pragma once
// PDF_Table_Generater: page furniture (header, footer) and the generic table
// mechanics shared by every PDF report. It holds no data: every operation
// draws into the report's document at its current position and leaves the
// position below what it drew, at the left margin.

#include "platform/pdf/pdf_document.h"
#include "platform/table/table.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::engine {

// The usable width of an A4 page with 20 mm side margins.
inline constexpr double page_width = 170.0;

// What every report offers: its own table and figure counters, from 1.
class ReportNumbering {
public:
    virtual ~ReportNumbering() = default;
    virtual int get_next_table_num() = 0;
    virtual int get_next_figure_num() = 0;
};

// The PDF document of a report: A4 portrait in millimetres, left, right and
// top margins 20 mm, the total-page alias "{nb}", automatic page breaks at
// 20 mm above the bottom edge (clear of the footer band 15 mm above it), and
// the report's table and figure counters.
class ReportPdfDocument : public pdf::PdfDocument, public ReportNumbering {
public:
    ReportPdfDocument();
    int get_next_table_num() override { return ++tables_; }
    int get_next_figure_num() override { return ++figures_; }

private:
    int tables_ = 0;
    int figures_ = 0;
};

// The next table number of the document's report; 1 for a document that is
// no report.
int next_table_number(pdf::PdfDocument& pdf);

// The page guard applied before tables: a new page when the position plus
// 50 mm lies beyond 270 mm from the top edge.
void add_new_page_if_needed(pdf::PdfDocument& pdf);

// Study number and guideline part of a footer, read from the first row of
// the study-information table (`study`, `guideline`). A guideline that reads
// "'direct input'" (any case, blanks around it ignored) counts as empty.
struct FooterTexts {
    std::string left;   // "Study No.: ..."
    std::string right;  // "[TG No.: ...     ]Ostrivan Version 1.1.0"
};
FooterTexts footer_texts(const table::Table* study_info);

class PDF_Table_Generater {
public:
    PDF_Table_Generater();

    // The usable width: page width less both margins (170 when unreadable).
    double _get_aw(const pdf::PdfDocument& pdf) const;

    void header(pdf::PdfDocument& pdf, const std::string& report_title = "Ostrivan Analysis Report");
    void footer(pdf::PdfDocument& pdf, const table::Table* study_info);

    // The generic table: ruled header row (top and bottom rules), body rows
    // with a bottom rule, 5 mm rows in Helvetica 9. `widths` in mm are scaled
    // down to the usable width when wider, missing ones get equal shares;
    // `aligns` "L", "C" or "R" per column ("C" where missing); numbers in
    // the `decimals` columns print with five decimals; missing cells "NaN".
    void pdf_draw_table(pdf::PdfDocument& pdf, const table::Table& df,
                        const std::optional<std::vector<double>>& widths = std::nullopt,
                        const std::vector<std::string>& aligns = {},
                        const std::vector<std::string>& decimals = {});

    // A titled list with dash bullets whose wrapped lines hang 5 mm in.
    void _bullet_list(pdf::PdfDocument& pdf, const std::string& title, const std::vector<std::string>& items);

    // The clock the header prints ("%Y-%m-%d %H:%M:%S"); tests fix it.
    void set_clock(std::function<std::string()> clock) { clock_ = std::move(clock); }

private:
    std::function<std::string()> clock_;
};

// The text a table cell shows: text unchanged, numbers in their shortest
// form, true/false as "True"/"False", missing (and a real NaN) as "NaN";
// with `five_decimals` a number prints with exactly five decimals.
std::string pdf_cell_text(const table::Cell& cell, bool five_decimals);

// The local date and time now as "%Y-%m-%d %H:%M:%S".
std::string local_timestamp();

}  // namespace ostrivan::engine
