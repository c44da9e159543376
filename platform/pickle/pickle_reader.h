#pragma once
// Restricted reader for project files of the older binary form: a stream of
// Python's object-serialisation format ("pickle", protocols 2 to 5) holding
// maps, lists, texts, numbers and pandas data frames.
//
// A pickle stream can name any importable callable and have it run while
// loading. This reader is not a general deserialiser: it interprets the
// plain-data opcodes itself and knows an explicit short list of array and
// table constructors (numpy arrays and dtypes, pandas frames, block managers
// and indexes, slices, sets, datetimes). Each of them is modelled by our own
// code; nothing is ever executed. A stream that names anything else, uses an
// opcode outside that set, or is damaged is refused with a reason.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrivan::pickle {

// Why a stream was refused or could not be read.
class PickleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds on what a stream may make, checked as it is read, so that a small
// damaged or hostile stream cannot exhaust memory. Together they keep a
// read well under 2 GB.
struct Limits {
    // Nesting of marks and containers.
    std::size_t max_depth = 512;
    // Memo entries (each a pointer to a value already counted).
    std::size_t max_memo = 1u << 22;
    // Elements of one array. A project's sheet holds at most a few hundred
    // thousand cells; a claim beyond this is refused before its data is
    // decoded.
    std::uint64_t max_array_elements = 2'000'000;
    // Values the interpreter makes in all (each takes about 250 bytes, so
    // about 1 GB at most).
    std::uint64_t max_values = 4'000'000;
    // Nodes of the JSON result. A value the stream refers to many times
    // (a tuple whose halves are one tuple, forty levels deep) counts each
    // time it is converted, so shared values cannot multiply into 2^40
    // nodes; at about 32 bytes a node, about 256 MB at most.
    std::uint64_t max_output_nodes = 8'000'000;
    // Bytes of text in the JSON result, counted the same way.
    std::uint64_t max_output_text_bytes = 256ull << 20;
};

// Reads the stream and gives its content as JSON:
// - texts, whole numbers, reals, true/false and None as JSON values
//   (a real NaN becomes null, the missing value);
// - lists, tuples and sets as arrays; maps as objects (keys as text, a
//   number as its decimal text);
// - a data frame as a table object {"columns": [...], "index": [...],
//   "index_names": [...], "data": [[...], ...]} where a two-level row
//   label is an array of two values;
// - a datetime as its ISO text "YYYY-MM-DD HH:MM:SS[.ffffff]", bytes as
//   text (Latin-1).
// Throws PickleError when the stream is refused or damaged.
nlohmann::json read_pickle(std::string_view bytes, const Limits& limits = {});

// True when the bytes look like a pickle stream of protocol 2 or later.
bool looks_like_pickle(std::string_view bytes);

}  // namespace ostrivan::pickle
