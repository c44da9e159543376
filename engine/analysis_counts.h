#pragma once
// Reading the organism counts of a quantal analysis table (initial and
// affected counts per replicate row), shared by the analyses that test
// incidences, and the data error that ends such an analysis.

#include "platform/table/table.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace ostrivan::engine {

// Ends an analysis: the data cannot be analysed as they stand. The message
// names the dose (and the column and row where one is at fault) and is fit
// to be shown to the user as it is.
class AnalysisDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A count cell of dose `dose`, column `column`, 1-based `row`: nothing for
// a missing cell, the empty text or "-"; its number otherwise. Other text,
// a negative count or one that is not whole throws AnalysisDataError.
std::optional<double> read_count(const table::Cell& cell, const std::string& dose, const std::string& column,
                                 std::size_t row);

// A count as the messages write it: whole numbers plainly, others shortest.
std::string count_text(double v);

}  // namespace ostrivan::engine
