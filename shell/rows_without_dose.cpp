/*
 * Finds rows whose Dose cell is blank although they hold data, words a question about them and
 * puts it to the user. The scan yields positions from 0, the wording adds 1 to each, and the
 * confirmation runs both. Nothing is asked when the scan finds no rows.
 */
#include "shell/rows_without_dose.h"

#include "platform/dose/dose_label.h"

namespace ostrivan {

namespace {

bool blank(const table::Cell& c) { return c.is_missing() || dose::trimmed(c.display_text()).empty(); }

}  // namespace

std::vector<std::size_t> rows_without_dose(const table::Table& sheet, const std::vector<std::string>& data_columns)
{
    std::vector<std::size_t> out;
    if (!sheet.has_column("Dose"))
        return out;
    std::vector<const table::Column*> data;
    // Dose is left out even if listed, since a row that reaches the inner loop has it blank
    // anyway.
    for (const auto& name : data_columns)
        if (name != "Dose" && sheet.has_column(name))
            data.push_back(&sheet.column(name));
    const auto& dose = sheet.column("Dose").cells;
    for (std::size_t r = 0; r < dose.size(); ++r) {
        if (!blank(dose[r]))
            continue;
        // One filled cell is enough; the break keeps a row from being listed twice. Each data
        // column must have a cell at r.
        for (const table::Column* c : data)
            if (!blank(c->cells[r])) {
                out.push_back(r);
                break;
            }
    }
    return out;
}

std::string rows_without_dose_question(const std::vector<std::size_t>& rows)
{
    constexpr std::size_t kListed = 10;
    std::string list;
    for (std::size_t i = 0; i < rows.size() && i < kListed; ++i)
        list += (i ? ", " : "") + std::to_string(rows[i] + 1);
    // With 12 rows the list holds ten numbers and then this mark, while the count still says 12.
    if (rows.size() > kListed)
        list += ", ...";
    return std::to_string(rows.size()) + " row(s) with data have an empty 'Dose' cell (row " + list +
           ").\n\nThese rows belong to no dose group and will be left out of the analysis. A sheet imported with "
           "merged dose cells keeps the dose only in the first row of each group; fill in the Dose of every row to "
           "include them.\n\nContinue without these " +
           std::to_string(rows.size()) + " row(s)?";
}

bool confirm_rows_without_dose(const table::Table& sheet, const std::vector<std::string>& data_columns,
                               Feedback& feedback)
{
    const auto rows = rows_without_dose(sheet, data_columns);
    if (rows.empty())
        return true;
    return feedback.ask_yes_no("Rows Without Dose", rows_without_dose_question(rows));
}

}  // namespace ostrivan
