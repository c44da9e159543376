/*
 * Reads one count cell as nothing, a whole number of 0 or more, or an error that ends the
 * analysis, and formats counts for those error messages.
 */
#include "engine/analysis_counts.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

namespace ostrivan::engine {

std::string count_text(double v) { return text::is_whole(v) ? text::format_fixed(v, 0) : text::shortest_real(v); }

std::optional<double> read_count(const table::Cell& cell, const std::string& dose, const std::string& column,
                                 std::size_t row)
{
    if (cell.is_missing()) return std::nullopt;
    if (cell.is_text()) {
        const std::string t = dose::trimmed(cell.as_text());
        if (t.empty() || t == "-") return std::nullopt;
    }
    // A logical cell is refused like unreadable text, so true cannot slip in as a count of 1.
    const auto v = cell.is_bool() ? std::nullopt : cell.to_number();
    if (!v)
        throw AnalysisDataError("Dose " + dose + ": the cell '" + cell.display_text() + "' of column '" + column +
                                "' (row " + std::to_string(row) + ") is not a count.");
    // Catches -3 and 2.5 alike; count_text writes them as "-3" and "2.5".
    if (*v < 0.0 || !text::is_whole(*v))
        throw AnalysisDataError("Dose " + dose + ": the count " + count_text(*v) + " of column '" + column +
                                "' (row " + std::to_string(row) + ") is not a whole number of 0 or more.");
    return v;
}

}  // namespace ostrivan::engine
