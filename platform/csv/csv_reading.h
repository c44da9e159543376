#pragma once
// The ways csv::read_table reads a table, named so that tests and
// benchmarks can hold one against the other: a single pass over the text,
// and three readings of a large text on several threads (by slices of rows,
// by chunks of records, by columns). All give the same table and the same
// errors (CsvError with the same message and line) for any text;
// read_table reads a large text by slices of rows.

#include "platform/csv/csv.h"

#include <cstddef>
#include <string_view>

namespace ostrivan::csv::reading {

// One pass over the text: each cell goes into its column as it is read.
table::Table read_table_single_pass(std::string_view text, const ReadOptions& options);

// The text after the header record is cut at line ends into chunks of
// about `chunk_bytes` bytes, which are read on up to `threads` threads
// (1 reads them one after the other). A chunk is first read as if it began
// a record; where the record before it runs on past the cut (a quoted field
// holding line breaks), the chunk is read again from where that record
// ends. The cells are then built straight into the columns, each chunk in
// its own rows. Any fault (malformed text, too many cells, a long record)
// is reported by the single pass, so that its message and line are exactly
// those of a whole-file reading.
table::Table read_table_in_chunks(std::string_view text, const ReadOptions& options, std::size_t chunk_bytes,
                                  unsigned threads);

// The text after the header record is cut at line ends into slices of
// about `slice_bytes` bytes, read on up to `threads` threads, each slice
// once and straight into its own rows of every column: the columns are
// first sized for as many rows as there are line breaks (and the row
// labels built for as many), then each slice is read as if it began a
// record. Where the record before runs on past the cut, the slice is read
// again, in order, from where that record ends; rows left unused (blank
// lines, quoted line breaks) are closed up at the end. A typed column's
// cells are built in each slice in the kind its first values there
// suggest; cells of a kind that a later field or the column's other slices
// overrule are built again from the text (as a rule a slice's first few
// records only). Faults are reported by the single pass.
table::Table read_table_by_rows(std::string_view text, const ReadOptions& options, std::size_t slice_bytes,
                                unsigned threads);

// Each of up to `threads` threads reads the whole text and keeps the cells
// of its own columns (every threads-th), each column built in one go in its
// own memory. A typed column is built in the kind its first values suggest
// and built again from the text in the rare case a later value contradicts
// it. Faults are reported by the single pass, as for the chunked reading.
table::Table read_table_by_columns(std::string_view text, const ReadOptions& options, unsigned threads);

}  // namespace ostrivan::csv::reading
