#pragma once
// The study-shaped table the import and export benchmarks read and write
// (and whose CSV text the peer scripts read): a dose label, a replicate
// number, two measurements and a note that holds a comma in every tenth
// row.

#include "platform/table/table.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ostrivan::bench {

inline table::Table study_table(std::size_t rows)
{
    std::vector<table::Column> cols(5);
    cols[0].label = "Dose";
    cols[1].label = "Replicate No.";
    cols[2].label = "Response";
    cols[3].label = "Weight";
    cols[4].label = "Note";
    for (std::size_t r = 0; r < rows; ++r) {
        cols[0].cells.emplace_back(r % 6 == 0 ? std::string("control") : std::to_string((r % 6) * 10));
        cols[1].cells.emplace_back(static_cast<long long>(r % 4 + 1));
        cols[2].cells.emplace_back(0.125 * static_cast<double>(r % 97));
        cols[3].cells.emplace_back(1.5 + static_cast<double>(r % 13));
        cols[4].cells.emplace_back(r % 10 == 0 ? std::string("checked, ok") : std::string());
    }
    return table::Table::from_columns(std::move(cols));
}

}  // namespace ostrivan::bench
