/*
 * Runs a pickle stream on a small stack machine and converts the one value left at its stop mark
 * to JSON. Machine::run builds plain Value records; classes and functions the stream names are
 * matched against a fixed list and imitated, not called. expanded_size then measures the result,
 * and to_json copies it out while spending from an OutputBudget. The registry of values and the
 * budget are reached through thread-local pointers that read_pickle sets up for one read. Input
 * outside the modelled forms ends in fail(), which throws PickleError.
 */
#include "platform/pickle/pickle_reader.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace ostrivan::pickle {

namespace {

// ---------------------------------------------------------------------------
// Values of the interpreter. Plain data plus the few modelled objects.
// ---------------------------------------------------------------------------

enum class K {
    // Sets and frozensets share one kind and keep their members as a list in stream order;
    // duplicates are not removed.
    None, Bool, Int, Float, Str, Bytes, Tuple, List, Dict, Set,
    Global,   // a whitelisted callable or class, by its qualified name
    DType,    // numpy dtype
    Array,    // numpy ndarray (decoded element by element)
    Slice,
    Block,    // one pandas block: values + column placement
    Manager,  // pandas block manager: blocks + axes
    Index,    // pandas index: class name + state
    Frame,    // pandas data frame
    DateTime, // datetime.datetime / datetime.date, kept as its text
};

// Values are shared because the stack, the memo and containers may all refer to the same one. A
// change made through one pointer, such as an append or a BUILD, is seen through the others.
struct Value;
using VP = std::shared_ptr<Value>;

// One record serves all kinds: k tells which fields carry meaning, and the rest keep their
// defaults. A new field that holds a VP must also be cleared in ~ValueRegistry, or cycles through
// it would keep their memory.
struct Value {
    K k = K::None;
    bool b = false;
    std::int64_t i = 0;
    double f = 0.0;
    std::string s;                            // Str (UTF-8), Bytes, Global name, DType code, Index class, DateTime text
    std::vector<VP> items;                    // Tuple, List, Set, Array elements, Block (values, placement), Manager blocks
    std::vector<std::pair<VP, VP>> dict;      // Dict, Index state
    std::vector<VP> axes;                     // Manager axes
    VP ref;                                   // Frame -> Manager, Array -> DType
    std::vector<std::int64_t> shape;          // Array
    bool fortran = false;                     // Array
    char byteorder = '=';                     // DType
    std::string unit;                         // DType of datetime64: "ns", "us", ...
    // A value that BUILD has yet to fill. The conversion refuses arrays, frames and managers in
    // this state, so a stream that leaves out the state cannot pass off an empty value as data.
    bool shell = false;                       // constructed, state not yet set by BUILD
    bool wrapped = false;                     // Array: a pandas array around an ndarray
};

[[noreturn]] void fail(const std::string& why);

// Every value made during one read, so that reference cycles a stream can
// build (a list appended to itself) are broken when the read ends; and the
// most values one read may make.
thread_local std::vector<VP>* made_values = nullptr;
// Read by make() only while made_values is set, so the zero here does not block values made
// outside a read.
thread_local std::uint64_t max_made_values = 0;

// The one place where values are created, which is what makes the count complete. The limit is
// tested before allocating: with a limit of 3, the third value is made and the fourth is refused.
// With no registry in place, values are neither counted nor tracked.
VP make(K k)
{
    if (made_values && made_values->size() >= max_made_values)
        fail("refused: the stream makes more than " + std::to_string(max_made_values) +
             " values, more than a project file holds");
    auto v = std::make_shared<Value>();
    v->k = k;
    if (made_values)
        made_values->push_back(v);
    return v;
}

// Use one at a time per thread: the constructor overwrites the thread's pointers, and the
// destructor sets made_values to null instead of restoring an earlier registry.
class ValueRegistry {
public:
    explicit ValueRegistry(std::uint64_t max_values)
    {
        made_values = &values_;
        max_made_values = max_values;
    }
    ~ValueRegistry()
    {
        made_values = nullptr;
        for (auto& v : values_) {
            // A list that holds itself keeps its own reference count above zero, so the links are
            // cut by hand. values_ still owns each value during the loop, so cutting the links of
            // one cannot free another that is yet to be visited, and long chains come apart
            // without deep recursion.
            v->items.clear();
            v->dict.clear();
            v->axes.clear();
            v->ref.reset();
        }
    }
    // The thread's pointer holds the address of values_, so a copy would have a list that make()
    // does not fill.
    ValueRegistry(const ValueRegistry&) = delete;
    ValueRegistry& operator=(const ValueRegistry&) = delete;

private:
    std::vector<VP> values_;
};
VP make_int(std::int64_t i)
{
    auto v = make(K::Int);
    v->i = i;
    return v;
}
VP make_float(double f)
{
    auto v = make(K::Float);
    v->f = f;
    return v;
}
VP make_str(std::string s)
{
    auto v = make(K::Str);
    v->s = std::move(s);
    return v;
}
VP make_bool(bool b)
{
    auto v = make(K::Bool);
    v->b = b;
    return v;
}

// Throwing from one function that does not return lets callers end a branch, or a whole function,
// without a dummy return value.
[[noreturn]] void fail(const std::string& why)
{
    throw PickleError(why);
}

// The constructors the reader models. Everything else is refused.
const std::set<std::string>& allowed_globals()
{
    // Entries are "module name" with one blank, the form canonical_global builds. Being listed
    // lets a stream push the name; whether it can be called or constructed is decided in reduce
    // and new_object. "numpy ndarray", for one, is accepted just as the class argument of
    // _reconstruct.
    static const std::set<std::string> names = {
        "_codecs encode",
        "builtins slice", "builtins set", "builtins frozenset",
        "datetime datetime", "datetime date",
        "numpy dtype", "numpy ndarray",
        "numpy.core.multiarray _reconstruct", "numpy.core.multiarray scalar",
        "numpy.core.numeric _frombuffer",
        "numpy._core.multiarray _reconstruct", "numpy._core.multiarray scalar",
        "numpy._core.numeric _frombuffer",
        "pandas.core.frame DataFrame",
        "pandas.core.internals.managers BlockManager",
        "pandas._libs.internals _unpickle_block",
        "pandas.core.indexes.base _new_Index",
        "pandas.core.indexes.base Index",
        "pandas.core.indexes.range RangeIndex",
        "pandas.core.indexes.multi MultiIndex",
        "pandas.core.indexes.numeric Int64Index",
        "pandas.core.indexes.numeric UInt64Index",
        "pandas.core.indexes.numeric Float64Index",
        "pandas.core.indexes.numeric NumericIndex",
        "pandas._libs.arrays __pyx_unpickle_NDArrayBacked",
        "pandas.core.arrays.datetimes DatetimeArray",
    };
    return names;
}

// Python 2 calls the module __builtin__ and Python 3 calls it builtins, so one spelling in the
// list covers both.
std::string canonical_global(std::string module, const std::string& name)
{
    if (module == "__builtin__")
        module = "builtins";
    return module + " " + name;
}

// ---------------------------------------------------------------------------
// Byte reader
// ---------------------------------------------------------------------------

class Reader {
public:
    // Holds a view, not a copy, so the caller's bytes must outlive the reader. pos_ moves forward
    // and stays at or below the data size, a rule that need() depends on.
    explicit Reader(std::string_view data) : data_(data) {}
    bool at_end() const { return pos_ >= data_.size(); }
    std::size_t pos() const { return pos_; }
    std::uint8_t byte()
    {
        need(1);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    // The result points into the input, so callers that keep the bytes copy them into a string.
    std::string_view take(std::uint64_t n)
    {
        need(n);
        auto out = data_.substr(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return out;
    }
    // Starts at the last byte, which is the most significant: 01 02 gives 2, then 2 * 256 + 1 =
    // 513. n may be at most 8, or the upper bytes would be shifted out.
    std::uint64_t uint_le(int n)
    {
        auto b = take(static_cast<std::uint64_t>(n));
        std::uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = (v << 8) | static_cast<std::uint8_t>(b[static_cast<std::size_t>(k)]);
        return v;
    }
    // The line break is consumed but not returned, so the next read starts on the following line.
    std::string line()
    {
        auto end = data_.find('\n', pos_);
        if (end == std::string_view::npos)
            fail("damaged stream: a text line has no end");
        std::string out(data_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return out;
    }

private:
    void need(std::uint64_t n) const
    {
        // Compares with the bytes left instead of adding n to pos_: n may be any 64-bit length
        // from the stream, and the sum could wrap to a small number.
        if (n > data_.size() - pos_)
            fail("damaged stream: it ends in the middle of an item");
    }
    std::string_view data_;
    std::size_t pos_ = 0;
};

// Latin-1 bytes to UTF-8 text.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Codes from 0x80 to 0xFF need two bytes in UTF-8: E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// UTF-8 text to Latin-1 bytes (as _codecs.encode(text, "latin1") does).
std::string utf8_to_latin1(std::string_view text)
{
    // Reverses latin1_to_utf8: C3 A9 gives (3 << 6) | 0x29 = E9. The input is expected to be
    // well-formed, which holds for Str values here because they come from latin1_to_utf8 or have
    // passed valid_utf8.
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0 && k + 1 < text.size()) {
            unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[k + 1]) & 0x3Fu);
            // Two-byte sequences reach up to U+07FF, but Latin-1 ends at FF, so C4 80 (U+0100) is
            // refused.
            if (cp > 0xFF)
                fail("damaged stream: text cannot be encoded as Latin-1");
            out.push_back(static_cast<char>(cp));
            ++k;
        } else {
            fail("damaged stream: text cannot be encoded as Latin-1");
        }
    }
    return out;
}

bool valid_utf8(std::string_view s)
{
    std::size_t k = 0;
    while (k < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[k]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The sequence must fit in the text. A three-byte lead at k = 0 has extra = 2, and with a
        // text of two bytes 2 >= 2 fails it. For plain ASCII the added 1 keeps the test false up
        // to the last byte.
        if (extra < 0 || k + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int e = 1; e <= extra; ++e)
            if ((static_cast<unsigned char>(s[k + static_cast<std::size_t>(e)]) & 0xC0) != 0x80)
                return false;
        k += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Two's complement little-endian integer of any length, as LONG1/LONG4 hold.
VP decode_long(std::string_view bytes)
{
    // Pickle writes zero as a long of no bytes, and back() below needs at least one.
    if (bytes.empty())
        return make_int(0);
    if (bytes.size() > 8) {
        // Too large for 64 bits: no plain cell or setting is this large.
        bool negative = (static_cast<unsigned char>(bytes.back()) & 0x80) != 0;
        // Keep it as a real so nothing is lost silently in magnitude.
        double v = 0.0;
        // Sums from the top byte down. For a negative number the inverted bytes are summed and one
        // is added afterwards, which undoes two's complement: nine bytes of FF sum to 0 and give
        // -1.0. The count of bytes decides, so 2^63, which takes nine, becomes a real.
        for (std::size_t k = bytes.size(); k-- > 0;)
            v = v * 256.0 + static_cast<unsigned char>(negative ? ~bytes[k] : bytes[k]);
        return make_float(negative ? -(v + 1.0) : v);
    }
    std::uint64_t u = 0;
    for (std::size_t k = bytes.size(); k-- > 0;)
        u = (u << 8) | static_cast<unsigned char>(bytes[k]);
    // Extends the sign over the unused upper bytes: the single byte FF gives 0xFF, then all bits
    // set, which is -1. Eight bytes need no extension, and a shift by 64 would be undefined.
    if (bytes.size() < 8 && (static_cast<unsigned char>(bytes.back()) & 0x80))
        u |= ~std::uint64_t{0} << (8 * bytes.size());
    return make_int(static_cast<std::int64_t>(u));
}

// ---------------------------------------------------------------------------
// numpy arrays
// ---------------------------------------------------------------------------

struct ElementType {
    char kind = 0;      // 'f', 'i', 'u', 'b', 'O', 'M'
    int size = 0;       // bytes per element (0 for objects)
    bool swap = false;  // stored big-endian
};

// Splits a code such as "f8" or "i4" into a letter and a size in bytes. The byte order is kept
// apart from the code, in the dtype's byteorder.
ElementType element_type(const Value& dtype)
{
    ElementType t;
    const std::string& code = dtype.s;
    if (code.empty())
        fail("damaged stream: empty array type");
    t.kind = code[0];
    // Objects return before the size is parsed, so their size stays 0; their elements come as a
    // list of values rather than as raw bytes.
    if (t.kind == 'O')
        return t;
    int size = 0;
    for (std::size_t k = 1; k < code.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(code[k])))
            fail("refused: array type '" + code + "' is not supported");
        size = size * 10 + (code[k] - '0');
        // Stopping inside the loop keeps a long run of digits from overflowing size.
        if (size > 16)
            fail("refused: array type '" + code + "' is not supported");
    }
    t.size = size;
    // These pairs are the ones decode_element has a branch for. A kind or size added here needs a
    // branch there as well.
    bool ok = (t.kind == 'f' && (size == 4 || size == 8)) || ((t.kind == 'i' || t.kind == 'u') && (size == 1 || size == 2 || size == 4 || size == 8))
              || (t.kind == 'b' && size == 1) || (t.kind == 'M' && size == 8);
    if (!ok)
        fail("refused: array type '" + code + "' is not supported");
    // Other order marks, '=' and '<' among them, leave the bytes as they are, to be read in the
    // host's own order.
    t.swap = dtype.byteorder == '>';
    return t;
}

// The fraction is written only when it is not zero: 250 microseconds end in ".000250", while a
// whole second has no point at all.
std::string datetime_text(int year, int month, int day, int hour, int minute, int second, int micro, bool with_time)
{
    char buf[64];
    if (!with_time) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    } else if (micro) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06d", year, month, day, hour, minute, second, micro);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    }
    return buf;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, int& m, int& d)
{
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that start in March the leap day comes
    // last, so the lengths of the months before it do not depend on the year.
    z += 719468;
    // The calendar repeats after 400 years, or 146097 days. Division truncates towards zero, so
    // negative days are shifted first to round down; doe then lies between 0 and 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. For 1970-01-01, doe is 135080
    // and (135080 - 92 + 3 - 0) / 365 = 369, in era 4, which makes the March-based year 1969.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t yy = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March = 0, using the pattern of 153 days in five months. Continuing the
    // example, doy is 306, mp is 10 and d is 306 - 306 + 1 = 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months 10 and 11 are January and February, which belong to the next civil year; hence the
    // added year below. The example ends at 1970-01-01.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

VP datetime64_value(std::int64_t raw, const std::string& unit)
{
    if (raw == std::numeric_limits<std::int64_t>::min())
        return make(K::None);  // NaT: a missing date
    std::int64_t per_second = 0;
    if (unit == "ns")
        per_second = 1000000000;
    else if (unit == "us")
        per_second = 1000000;
    else if (unit == "ms")
        per_second = 1000;
    else if (unit == "s")
        per_second = 1;
    else
        fail("refused: date unit '" + unit + "' is not supported");
    std::int64_t secs = raw / per_second;
    std::int64_t frac = raw % per_second;
    // The remainder of a negative number is negative, so it is moved up and the larger unit goes
    // down by one. A raw value of -1 in "ms" becomes second -1 with 999 left over, then day -1
    // with 86399 seconds, and prints as 1969-12-31 23:59:59.999000.
    if (frac < 0) {
        frac += per_second;
        --secs;
    }
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int y, m, d;
    civil_from_days(days, y, m, d);
    // frac is below 10^9, so the product stays under 10^15 and fits. Digits finer than a
    // microsecond are cut: 1999 ns gives 1.
    int micro = static_cast<int>(frac * 1000000 / per_second);
    auto v = make(K::DateTime);
    v->s = datetime_text(y, m, d, static_cast<int>(rem / 3600), static_cast<int>(rem % 3600 / 60), static_cast<int>(rem % 60), micro, true);
    return v;
}

// p must have t.size bytes; fill_array and the scalar branch of reduce compare the lengths before
// calling. Objects do not come here, as both callers handle kind 'O' themselves. The copy into buf
// also removes any need for p to be aligned.
VP decode_element(const ElementType& t, const char* p, const std::string& unit)
{
    unsigned char buf[16];
    std::memcpy(buf, p, static_cast<std::size_t>(t.size));
    if (t.swap)
        std::reverse(buf, buf + t.size);
    switch (t.kind) {
    case 'f':
        if (t.size == 8) {
            double d;
            std::memcpy(&d, buf, 8);
            return make_float(d);
        } else {
            float f;
            std::memcpy(&f, buf, 4);
            // Widening is exact and does not round back to the short decimal form: a stored 0.1 of
            // four bytes comes out as 0.10000000149011612.
            return make_float(static_cast<double>(f));
        }
    case 'i': {
        std::int64_t v = 0;
        switch (t.size) {
        // Copying into a signed type of the same width before widening carries the sign along: the
        // byte FF becomes -1, not 255.
        case 1: { std::int8_t x; std::memcpy(&x, buf, 1); v = x; break; }
        case 2: { std::int16_t x; std::memcpy(&x, buf, 2); v = x; break; }
        case 4: { std::int32_t x; std::memcpy(&x, buf, 4); v = x; break; }
        default: std::memcpy(&v, buf, 8); break;
        }
        return make_int(v);
    }
    case 'u': {
        std::uint64_t v = 0;
        switch (t.size) {
        case 1: v = buf[0]; break;
        case 2: { std::uint16_t x; std::memcpy(&x, buf, 2); v = x; break; }
        case 4: { std::uint32_t x; std::memcpy(&x, buf, 4); v = x; break; }
        default: std::memcpy(&v, buf, 8); break;
        }
        // JSON integers are made from the signed field i, so larger unsigned values go over to a
        // real, which may round their last digits.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return make_float(static_cast<double>(v));
        return make_int(static_cast<std::int64_t>(v));
    }
    case 'b':
        return make_bool(buf[0] != 0);
    case 'M': {
        std::int64_t v;
        std::memcpy(&v, buf, 8);
        return datetime64_value(v, unit);
    }
    default:
        fail("refused: array type is not supported");
    }
}

std::uint64_t element_count(const std::vector<std::int64_t>& shape, const Limits& limits)
{
    // An empty shape leaves n at 1, the one element of an array without dimensions.
    std::uint64_t n = 1;
    for (auto d : shape) {
        if (d < 0)
            fail("damaged stream: negative array size");
        // Dividing the limit avoids a product that could overflow. With a limit of 100 and shape
        // (20, 6), 20 > 100 / 6 = 16 refuses the array before 120 is worked out. A zero dimension
        // skips the test, since it makes the whole count 0.
        if (d != 0 && n > limits.max_array_elements / static_cast<std::uint64_t>(d))
            fail("refused: array too large");
        n *= static_cast<std::uint64_t>(d);
    }
    if (n > limits.max_array_elements)
        fail("refused: array too large");
    return n;
}

std::vector<std::int64_t> shape_of(const VP& v)
{
    if (!v || v->k != K::Tuple)
        fail("damaged stream: array shape is not a tuple");
    std::vector<std::int64_t> shape;
    for (const auto& d : v->items) {
        if (d->k != K::Int)
            fail("damaged stream: array shape holds a non-integer");
        shape.push_back(d->i);
    }
    // array_at and the table code know one and two dimensions, so further ones are turned away
    // here.
    if (shape.size() > 2)
        fail("refused: arrays of more than two dimensions");
    return shape;
}

// arr.shape and arr.fortran must be set before the call, because the element count comes from the
// shape. raw is a List for objects and Bytes for the other types.
void fill_array(Value& arr, const VP& dtype, const VP& raw, const Limits& limits)
{
    if (!dtype || dtype->k != K::DType)
        fail("damaged stream: array without a type");
    arr.ref = dtype;
    const std::uint64_t n = element_count(arr.shape, limits);
    ElementType t = element_type(*dtype);
    arr.items.clear();
    if (t.kind == 'O') {
        if (!raw || raw->k != K::List)
            fail("damaged stream: object array without its list of values");
        // The number of items must agree with the shape, because array_at computes its index from
        // the shape alone.
        if (raw->items.size() != n)
            fail("damaged stream: object array holds the wrong number of values");
        // Copies the pointers, so the array and the stream's list share their elements.
        arr.items = raw->items;
    } else {
        if (!raw || raw->k != K::Bytes)
            fail("damaged stream: numeric array without its data");
        if (raw->s.size() != n * static_cast<std::uint64_t>(t.size))
            fail("damaged stream: array data has the wrong length");
        arr.items.reserve(static_cast<std::size_t>(n));
        for (std::uint64_t k = 0; k < n; ++k)
            arr.items.push_back(decode_element(t, raw->s.data() + k * static_cast<std::uint64_t>(t.size), dtype->unit));
    }
    // Cleared last, once the elements are in place, which marks the array as complete.
    arr.shell = false;
}

// Element (r, c) of a two-dimensional array, or (0, c) of a one-dimensional one.
const VP& array_at(const Value& arr, std::int64_t r, std::int64_t c)
{
    // With one dimension r is ignored and c is the position.
    if (arr.shape.size() == 1)
        return arr.items.at(static_cast<std::size_t>(c));
    const std::int64_t rows = arr.shape[0], cols = arr.shape[1];
    // In Fortran order the elements of a column lie together. For shape (2, 3), element (1, 0) is
    // at 0 * 2 + 1 = 1 in Fortran order and at 1 * 3 + 0 = 3 in row order.
    std::size_t idx = arr.fortran ? static_cast<std::size_t>(c * rows + r) : static_cast<std::size_t>(r * cols + c);
    return arr.items.at(idx);
}

// ---------------------------------------------------------------------------
// The interpreter
// ---------------------------------------------------------------------------

class Machine {
public:
    Machine(std::string_view data, const Limits& limits) : in_(data), limits_(limits) {}

    VP run();

private:
    // Items below the latest mark are out of reach: they belong to an enclosing container, and
    // only pop_mark may close the group above them.
    VP pop()
    {
        if (stack_.empty() || (!marks_.empty() && stack_.size() <= marks_.back()))
            fail("damaged stream: stack underflow");
        VP v = stack_.back();
        stack_.pop_back();
        return v;
    }
    // Returns a reference into the stack, which a later push may move. Callers use it at once or
    // copy the pointer.
    VP& top()
    {
        if (stack_.empty() || (!marks_.empty() && stack_.size() <= marks_.back()))
            fail("damaged stream: stack underflow");
        return stack_.back();
    }
    // Returns the items above the latest mark in the order they were pushed, and removes that
    // mark. With a stack of a, b, c and a mark at 1, it returns b, c and leaves a.
    std::vector<VP> pop_mark()
    {
        if (marks_.empty())
            fail("damaged stream: no mark");
        std::size_t m = marks_.back();
        marks_.pop_back();
        std::vector<VP> items(stack_.begin() + static_cast<std::ptrdiff_t>(m), stack_.end());
        stack_.resize(m);
        return items;
    }
    // The memo limit bounds the stack as well. v is taken by value, so push(top()) copies the
    // pointer before the stack can grow.
    void push(VP v)
    {
        if (stack_.size() > limits_.max_memo)
            fail("refused: stream too deeply nested");
        stack_.push_back(std::move(v));
    }
    // Stores the pointer, not a copy: a list put in the memo while empty shows the items appended
    // afterwards, which is how a stream expresses cycles. A repeated index replaces the entry.
    void memo_put(std::uint64_t idx, const VP& v)
    {
        if (idx >= limits_.max_memo)
            fail("refused: memo index too large");
        memo_[idx] = v;
    }
    VP memo_get(std::uint64_t idx)
    {
        auto it = memo_.find(idx);
        if (it == memo_.end())
            fail("damaged stream: memo entry missing");
        return it->second;
    }

    // Refuses an unlisted name as soon as the stream mentions it, even if the stream would not go
    // on to use it.
    VP global(const std::string& module, const std::string& name)
    {
        std::string full = canonical_global(module, name);
        if (!allowed_globals().count(full))
            fail("refused: the stream names '" + module + "." + name + "', which a project file never holds");
        auto v = make(K::Global);
        v->s = full;
        return v;
    }

    VP reduce(const VP& callable, const VP& args);
    VP new_object(const VP& cls, const VP& args);
    void build(const VP& obj, const VP& state);
    void set_item(const VP& dict, VP key, VP value)
    {
        if (dict->k != K::Dict)
            fail("damaged stream: items set on something that is not a map");
        // A repeated key replaces the value and keeps its first place, as a Python dict does.
        for (auto& kv : dict->dict) {
            if (same_key(*kv.first, *key)) {
                kv.second = std::move(value);
                return;
            }
        }
        dict->dict.emplace_back(std::move(key), std::move(value));
    }
    // Keys of different kinds count as different, so 1, 1.0 and True stay three keys here. Kinds
    // without a case, such as tuples, compare unequal even to themselves and are added as new
    // entries.
    static bool same_key(const Value& a, const Value& b)
    {
        if (a.k != b.k)
            return false;
        switch (a.k) {
        case K::Str:
        case K::Bytes: return a.s == b.s;
        case K::Int: return a.i == b.i;
        case K::Float: return a.f == b.f;
        case K::Bool: return a.b == b.b;
        case K::None: return true;
        default: return false;
        }
    }

    Reader in_;
    Limits limits_;
    std::vector<VP> stack_;
    // The stack size at the moment each open mark was set, innermost last. Marks are kept here and
    // not as items on the stack.
    std::vector<std::size_t> marks_;
    std::unordered_map<std::uint64_t, VP> memo_;
};

// Executes one opcode per turn until STOP returns the result or something fails. Operands come
// from in_, values pass through stack_, and memo_ keeps those the stream refers to again.
VP Machine::run()
{
    if (in_.at_end() || in_.byte() != 0x80)
        fail("not a project stream of the older form (it must begin with the byte 0x80)");
    int proto = in_.byte();
    if (proto < 2 || proto > 5)
        fail("refused: stream protocol " + std::to_string(proto) + " is not supported");

    while (true) {
        if (in_.at_end())
            fail("damaged stream: it ends without its stop mark");
        const std::uint8_t op = in_.byte();
        switch (op) {
        case 0x80: { // PROTO (may repeat)
            int p = in_.byte();
            if (p < 2 || p > 5)
                fail("refused: stream protocol " + std::to_string(p) + " is not supported");
            break;
        }
        // The length is read to get past it and then ignored, so opcodes are not held to frame
        // borders.
        case 0x95: in_.uint_le(8); break;  // FRAME: a length hint only
        case '.': {                        // STOP
            // A complete stream leaves one value and no open mark; anything else means items were
            // lost or left over.
            if (stack_.size() != 1 || !marks_.empty())
                fail("damaged stream: stop with a stack of " + std::to_string(stack_.size()) + " items");
            return stack_.back();
        }
        case '(':
            // Caps the number of marks open at the same time, which is how deeply groups can nest
            // in the stream.
            if (marks_.size() >= limits_.max_depth)
                fail("refused: stream too deeply nested");
            marks_.push_back(stack_.size());
            break;
        case '0': pop(); break;
        case '1': pop_mark(); break;
        case '2': push(top()); break;
        case 'N': push(make(K::None)); break;
        case 0x88: push(make_bool(true)); break;
        case 0x89: push(make_bool(false)); break;
        case 'K': push(make_int(in_.byte())); break;
        case 'M': push(make_int(static_cast<std::int64_t>(in_.uint_le(2)))); break;
        // K and M are unsigned but J is signed, hence the step through 32 bits: FF FF FF FF gives
        // -1, where M reads FF FF as 65535.
        case 'J': push(make_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(in_.uint_le(4))))); break;
        case 0x8a: { // LONG1
            auto n = in_.byte();
            push(decode_long(in_.take(n)));
            break;
        }
        case 0x8b: { // LONG4
            auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(in_.uint_le(4)));
            // The length is a signed field, and a negative one would turn into a huge unsigned
            // count in take().
            if (n < 0)
                fail("damaged stream: negative length");
            push(decode_long(in_.take(static_cast<std::uint64_t>(n))));
            break;
        }
        case 'I': { // INT (text); "01"/"00" are True/False in protocol 0
            std::string s = in_.line();
            if (s == "01")
                push(make_bool(true));
            else if (s == "00")
                push(make_bool(false));
            else if (auto v = text::parse_integer(s))
                push(make_int(*v));
            else
                fail("damaged stream: bad integer text");
            break;
        }
        case 'L': { // LONG (text)
            std::string s = in_.line();
            // Python 2 ends the text of a long with the letter L, which the number parser should
            // not see.
            if (!s.empty() && s.back() == 'L')
                s.pop_back();
            auto v = text::parse_integer(s);
            if (!v)
                fail("damaged stream: bad integer text");
            push(make_int(*v));
            break;
        }
        case 'F': { // FLOAT (text)
            auto v = text::parse_number(in_.line(), {true, true});
            if (!v)
                fail("damaged stream: bad real text");
            push(make_float(*v));
            break;
        }
        case 'G': { // BINFLOAT, big-endian
            auto b = in_.take(8);
            std::uint64_t u = 0;
            // Building the number from the high byte down works on a host of either byte order;
            // the bits are then copied into the real. 3F F0 followed by six zero bytes is 1.0.
            for (char c : b)
                u = (u << 8) | static_cast<unsigned char>(c);
            double d;
            std::memcpy(&d, &u, 8);
            push(make_float(d));
            break;
        }
        case 'X': case 0x8c: case 0x8d: { // BINUNICODE, SHORT_BINUNICODE, BINUNICODE8
            std::uint64_t n = op == 0x8c ? in_.byte() : in_.uint_le(op == 'X' ? 4 : 8);
            std::string s(in_.take(n));
            if (!valid_utf8(s))
                fail("damaged stream: text is not valid UTF-8");
            push(make_str(std::move(s)));
            break;
        }
        case 'V': { // UNICODE (raw-unicode-escape line); plain ASCII only
            std::string s = in_.line();
            if (s.find('\\') != std::string::npos)
                fail("refused: escaped text form is not supported");
            push(make_str(latin1_to_utf8(s)));
            break;
        }
        case 'T': case 'U': { // BINSTRING, SHORT_BINSTRING (Python 2 byte texts)
            std::uint64_t n = op == 'U' ? in_.byte() : in_.uint_le(4);
            // Bytes without a known encoding are read as Latin-1, which accepts any byte.
            // utf8_to_latin1 can therefore recover the originals when the text turns out to be a
            // packed date or scalar data.
            push(make_str(latin1_to_utf8(in_.take(n))));
            break;
        }
        case 'S': { // STRING: a quoted text line
            std::string s = in_.line();
            // The length test comes first, because a lone quote would be its own front and back.
            if (s.size() < 2 || (s.front() != '\'' && s.front() != '"') || s.back() != s.front())
                fail("damaged stream: bad quoted text");
            s = s.substr(1, s.size() - 2);
            if (s.find('\\') != std::string::npos)
                fail("refused: escaped text form is not supported");
            push(make_str(latin1_to_utf8(s)));
            break;
        }
        case 'B': case 'C': case 0x8e: case 0x96: { // BINBYTES, SHORT_BINBYTES, BINBYTES8, BYTEARRAY8
            std::uint64_t n = op == 'C' ? in_.byte() : in_.uint_le(op == 'B' ? 4 : 8);
            auto v = make(K::Bytes);
            v->s = std::string(in_.take(n));
            push(v);
            break;
        }
        case ')': push(make(K::Tuple)); break;
        case 't': {
            auto v = make(K::Tuple);
            v->items = pop_mark();
            push(v);
            break;
        }
        case 0x85: case 0x86: case 0x87: { // TUPLE1..3
            // Opcodes 0x85, 0x86 and 0x87 give 1, 2 and 3.
            std::size_t n = static_cast<std::size_t>(op - 0x84);
            auto v = make(K::Tuple);
            v->items.resize(n);
            // The last item lies on top of the stack, so the tuple is filled from the back.
            for (std::size_t k = n; k-- > 0;)
                v->items[k] = pop();
            push(v);
            break;
        }
        case ']': push(make(K::List)); break;
        case 'l': {
            auto v = make(K::List);
            v->items = pop_mark();
            push(v);
            break;
        }
        case 'a': {
            VP item = pop();
            // Fetched after the item has been popped; before that, the top would be the item
            // itself. The list stays on the stack and is changed in place.
            VP& list = top();
            if (list->k != K::List)
                fail("damaged stream: append to something that is not a list");
            list->items.push_back(std::move(item));
            break;
        }
        case 'e': {
            auto items = pop_mark();
            // pop_mark has removed the mark, so the list beneath the group is now on top and
            // within reach.
            VP& list = top();
            if (list->k != K::List)
                fail("damaged stream: append to something that is not a list");
            list->items.insert(list->items.end(), items.begin(), items.end());
            break;
        }
        case '}': push(make(K::Dict)); break;
        case 'd': {
            auto items = pop_mark();
            if (items.size() % 2)
                fail("damaged stream: map with an odd number of items");
            auto v = make(K::Dict);
            // Items alternate key and value. Going through set_item makes a later duplicate
            // replace the earlier value.
            for (std::size_t k = 0; k < items.size(); k += 2)
                set_item(v, items[k], items[k + 1]);
            push(v);
            break;
        }
        case 's': {
            VP value = pop();
            VP key = pop();
            set_item(top(), std::move(key), std::move(value));
            break;
        }
        case 'u': {
            auto items = pop_mark();
            if (items.size() % 2)
                fail("damaged stream: map with an odd number of items");
            VP dict = top();
            for (std::size_t k = 0; k < items.size(); k += 2)
                set_item(dict, items[k], items[k + 1]);
            break;
        }
        case 0x8f: push(make(K::Set)); break;
        case 0x90: { // ADDITEMS
            auto items = pop_mark();
            VP& set = top();
            if (set->k != K::Set)
                fail("damaged stream: items added to something that is not a set");
            set->items.insert(set->items.end(), items.begin(), items.end());
            break;
        }
        case 0x91: { // FROZENSET
            auto v = make(K::Set);
            v->items = pop_mark();
            push(v);
            break;
        }
        case 'g': {
            auto idx = text::parse_integer(in_.line());
            if (!idx || *idx < 0)
                fail("damaged stream: bad memo index");
            push(memo_get(static_cast<std::uint64_t>(*idx)));
            break;
        }
        case 'h': push(memo_get(in_.byte())); break;
        case 'j': push(memo_get(in_.uint_le(4))); break;
        case 'p': {
            auto idx = text::parse_integer(in_.line());
            if (!idx || *idx < 0)
                fail("damaged stream: bad memo index");
            memo_put(static_cast<std::uint64_t>(*idx), top());
            break;
        }
        case 'q': memo_put(in_.byte(), top()); break;
        case 'r': memo_put(in_.uint_le(4), top()); break;
        // The new index is the number of entries so far, so with indexes 0 to 2 taken the value
        // becomes entry 3.
        case 0x94: memo_put(memo_.size(), top()); break;  // MEMOIZE
        case 'c': { // GLOBAL "module\nname\n"
            std::string module = in_.line();
            std::string name = in_.line();
            push(global(module, name));
            break;
        }
        case 0x93: { // STACK_GLOBAL
            // The module was pushed first, so the name comes off the stack first.
            VP name = pop();
            VP module = pop();
            if (module->k != K::Str || name->k != K::Str)
                fail("damaged stream: a global named by something that is not text");
            push(global(module->s, name->s));
            break;
        }
        case 'R': {
            VP args = pop();
            VP callable = pop();
            push(reduce(callable, args));
            break;
        }
        case 0x81: { // NEWOBJ
            VP args = pop();
            VP cls = pop();
            push(new_object(cls, args));
            break;
        }
        case 0x92: { // NEWOBJ_EX
            VP kwargs = pop();
            VP args = pop();
            VP cls = pop();
            // Empty keyword arguments add nothing, so the call is then the same as NEWOBJ.
            if (kwargs->k != K::Dict || !kwargs->dict.empty())
                fail("refused: object construction with keyword arguments");
            push(new_object(cls, args));
            break;
        }
        case 'b': {
            VP state = pop();
            // The object stays on the stack and is filled in place, so memo entries that already
            // point to it see the state too.
            VP obj = top();
            build(obj, state);
            break;
        }
        case 'i': case 'o':
            fail("refused: the stream constructs objects of arbitrary classes");
        case 'P': case 'Q':
            fail("refused: the stream refers to persistent objects");
        case 0x82: case 0x83: case 0x84:
            fail("refused: the stream uses the extension registry");
        case 0x97: case 0x98:
            fail("refused: the stream uses out-of-band buffers");
        default:
            // The opcode has already been consumed, so its position is one back.
            fail("damaged stream: unknown opcode " + std::to_string(op) + " at byte " + std::to_string(in_.pos() - 1));
        }
    }
}

// Fetches argument k or fails; what serves the message alone. The reference points into args and
// lives no longer than that tuple.
const VP& arg(const VP& args, std::size_t k, const char* what)
{
    if (!args || args->k != K::Tuple || args->items.size() <= k)
        fail(std::string("damaged stream: missing argument for ") + what);
    return args->items[k];
}

// Imitates a call by matching the qualified name and building the Value that call would give. Some
// results are complete at once; others are shells whose contents a later BUILD brings. Names that
// are listed but have no branch here reach the refusal at the end.
VP Machine::reduce(const VP& callable, const VP& args)
{
    if (callable->k != K::Global)
        fail("refused: the stream calls something that is not a known constructor");
    if (args->k != K::Tuple)
        fail("damaged stream: call arguments are not a tuple");
    const std::string& g = callable->s;
    const auto n = args->items.size();

    if (g == "_codecs encode") {
        const VP& text = arg(args, 0, "encode");
        const VP& enc = arg(args, 1, "encode");
        // Streams of older protocols carry bytes as Latin-1 text wrapped in this call, so no other
        // encoding is accepted.
        if (text->k != K::Str || enc->k != K::Str || (enc->s != "latin1" && enc->s != "latin-1"))
            fail("refused: unsupported text encoding call");
        auto v = make(K::Bytes);
        v->s = utf8_to_latin1(text->s);
        return v;
    }
    if (g == "builtins slice") {
        auto v = make(K::Slice);
        v->items = args->items;
        // A single argument is the stop, as in Python: slice(4) becomes (None, 4, None). After the
        // padding, the value has three items, which slice_positions relies on.
        if (v->items.size() == 1)
            v->items = {make(K::None), v->items[0], make(K::None)};
        if (v->items.size() == 2)
            v->items.push_back(make(K::None));
        if (v->items.size() != 3)
            fail("damaged stream: bad slice");
        return v;
    }
    if (g == "builtins set" || g == "builtins frozenset") {
        auto v = make(K::Set);
        if (n >= 1) {
            const VP& src = args->items[0];
            if (src->k != K::List && src->k != K::Tuple && src->k != K::Set)
                fail("damaged stream: set made from something that is not a list");
            // Copies the list of pointers, so a later append to the source does not change the
            // set.
            v->items = src->items;
        }
        return v;
    }
    if (g == "datetime datetime" || g == "datetime date") {
        const VP& b = arg(args, 0, "datetime");
        if (b->k != K::Bytes && b->k != K::Str)
            fail("refused: datetime built from arguments other than its packed form");
        std::string raw = b->k == K::Bytes ? b->s : utf8_to_latin1(b->s);
        const bool full = g == "datetime datetime";
        // The packed form has a fixed length, and this test is what allows u(k) to index without a
        // check. The year is stored high byte first: 07 E8 03 01 is 7 * 256 + 232 = 2024, month 3,
        // day 1.
        if (raw.size() != (full ? 10u : 4u))
            fail("damaged stream: bad packed datetime");
        auto u = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(raw[k])); };
        auto v = make(K::DateTime);
        if (full)
            v->s = datetime_text(u(0) * 256 + u(1), u(2), u(3), u(4) & 0x7F, u(5), u(6), (u(7) << 16) | (u(8) << 8) | u(9), true);
        else
            v->s = datetime_text(u(0) * 256 + u(1), u(2), u(3), 0, 0, 0, 0, false);
        return v;
    }
    if (g == "numpy dtype") {
        const VP& code = arg(args, 0, "dtype");
        if (code->k != K::Str)
            fail("damaged stream: array type is not text");
        auto v = make(K::DType);
        v->s = code->s;
        // Splits "M8[ns]" into the code "M8" and the unit "ns", since element_type accepts only a
        // letter and digits. A code without brackets leaves the unit empty, and BUILD may set it
        // from the metadata.
        auto br = v->s.find('[');  // "M8[ns]"
        if (br != std::string::npos) {
            auto close = v->s.find(']', br);
            v->unit = v->s.substr(br + 1, close == std::string::npos ? std::string::npos : close - br - 1);
            v->s = v->s.substr(0, br);
        }
        return v;
    }
    if (g == "numpy.core.multiarray _reconstruct" || g == "numpy._core.multiarray _reconstruct") {
        const VP& cls = arg(args, 0, "_reconstruct");
        if (cls->k != K::Global || cls->s != "numpy ndarray")
            fail("refused: array of a class other than ndarray");
        auto v = make(K::Array);
        // The further arguments are placeholders; shape, type and data arrive with BUILD.
        v->shell = true;
        return v;
    }
    if (g == "numpy.core.numeric _frombuffer" || g == "numpy._core.numeric _frombuffer") {
        // The arguments are buffer, type, shape and order, so the array is complete here and needs
        // no BUILD. Shape and order are set first because fill_array counts elements from the
        // shape.
        auto v = make(K::Array);
        v->shape = shape_of(arg(args, 2, "_frombuffer"));
        const VP& order = arg(args, 3, "_frombuffer");
        v->fortran = order->k == K::Str && order->s == "F";
        fill_array(*v, arg(args, 1, "_frombuffer"), arg(args, 0, "_frombuffer"), limits_);
        return v;
    }
    if (g == "numpy.core.multiarray scalar" || g == "numpy._core.multiarray scalar") {
        const VP& dtype = arg(args, 0, "scalar");
        if (dtype->k != K::DType)
            fail("damaged stream: scalar without a type");
        ElementType t = element_type(*dtype);
        // For an object type the second argument is the value itself, not packed bytes.
        if (t.kind == 'O')
            return arg(args, 1, "scalar");
        const VP& raw = arg(args, 1, "scalar");
        // An argument of another kind leaves the string empty, and the length test then refuses
        // it, as these types have at least one byte.
        std::string bytes = raw->k == K::Bytes ? raw->s : raw->k == K::Str ? utf8_to_latin1(raw->s) : std::string();
        if (bytes.size() != static_cast<std::size_t>(t.size))
            fail("damaged stream: scalar data has the wrong length");
        return decode_element(t, bytes.data(), dtype->unit);
    }
    if (g == "pandas._libs.arrays __pyx_unpickle_NDArrayBacked") {
        // A pandas date array: its state, set by BUILD, holds the ndarray.
        const VP& cls = arg(args, 0, "NDArrayBacked");
        if (cls->k != K::Global || cls->s != "pandas.core.arrays.datetimes DatetimeArray")
            fail("refused: pandas array of an unsupported kind");
        auto v = make(K::Array);
        v->shell = true;
        // Tells build to expect a state that contains a finished ndarray instead of shape, type
        // and data.
        v->wrapped = true;
        return v;
    }
    if (g == "pandas._libs.internals _unpickle_block") {
        auto v = make(K::Block);
        // Neither item is inspected yet; frame_json checks the values and their placement when the
        // table is put together.
        v->items = {arg(args, 0, "block"), arg(args, 1, "block")};
        return v;
    }
    if (g == "pandas.core.internals.managers BlockManager") {
        auto v = make(K::Manager);
        const VP& blocks = arg(args, 0, "BlockManager");
        const VP& axes = arg(args, 1, "BlockManager");
        if ((blocks->k != K::Tuple && blocks->k != K::List) || (axes->k != K::List && axes->k != K::Tuple))
            fail("damaged stream: bad table layout");
        // Built from its arguments, this manager is complete and not a shell. The older layout
        // comes through new_object and BUILD instead.
        v->items = blocks->items;
        v->axes = axes->items;
        return v;
    }
    if (g == "pandas.core.indexes.base _new_Index") {
        const VP& cls = arg(args, 0, "_new_Index");
        const VP& state = arg(args, 1, "_new_Index");
        if (cls->k != K::Global || cls->s.rfind("pandas.core.indexes.", 0) != 0 || state->k != K::Dict)
            fail("refused: index of an unknown class");
        auto v = make(K::Index);
        // Keeps the class name after the blank, so "pandas.core.indexes.range RangeIndex" becomes
        // "RangeIndex", the text by which index_labels chooses its branch.
        v->s = cls->s.substr(cls->s.find(' ') + 1);
        v->dict = state->dict;
        return v;
    }
    fail("refused: '" + g + "' cannot be called here");
}

// Makes empty shells of the two classes that streams construct without calling them. Their
// contents come with BUILD, and the arguments play no part.
VP Machine::new_object(const VP& cls, const VP& args)
{
    if (cls->k != K::Global)
        fail("refused: the stream constructs something that is not a known class");
    if (cls->s == "pandas.core.frame DataFrame") {
        auto v = make(K::Frame);
        v->shell = true;
        return v;
    }
    if (cls->s == "pandas.core.internals.managers BlockManager") {
        auto v = make(K::Manager);
        v->shell = true;
        return v;
    }
    (void)args;
    fail("refused: objects of '" + cls->s + "' cannot be constructed here");
}

// Finds text keys only and returns null when the key is absent. The pointer leads into d, so it
// holds as long as d is not changed.
const VP* dict_get(const std::vector<std::pair<VP, VP>>& d, const std::string& key)
{
    for (const auto& kv : d)
        if (kv.first->k == K::Str && kv.first->s == key)
            return &kv.second;
    return nullptr;
}

// Gives a shell its contents, or a type its byte order and unit. What the state looks like depends
// on the kind of the object, and a kind without a case is refused.
void Machine::build(const VP& obj, const VP& state)
{
    switch (obj->k) {
    case K::Array: {
        // Also stops a BUILD on an array from _frombuffer, which was complete from the start.
        if (!obj->shell)
            fail("damaged stream: array state set twice");
        if (obj->wrapped) {
            // (dtype, ndarray, attributes)
            if (state->k != K::Tuple || state->items.size() < 2 || state->items[1]->k != K::Array || state->items[1]->shell)
                fail("damaged stream: bad date array state");
            // Takes over the inner array's elements, shape and type. From here on, the date array
            // reads like any other array.
            const Value& inner = *state->items[1];
            obj->items = inner.items;
            obj->shape = inner.shape;
            obj->fortran = inner.fortran;
            obj->ref = inner.ref;
            obj->shell = false;
            return;
        }
        if (state->k != K::Tuple || (state->items.size() != 5 && state->items.size() != 4))
            fail("damaged stream: bad array state");
        // The five-item state begins with a version number and the four-item one does not; o skips
        // it. What follows is shape, type, Fortran flag and data, so with o = 1 the data is item
        // 4.
        std::size_t o = state->items.size() == 5 ? 1 : 0;
        obj->shape = shape_of(state->items[o]);
        const VP& fortran = state->items[o + 2];
        obj->fortran = fortran->k == K::Bool ? fortran->b : (fortran->k == K::Int && fortran->i != 0);
        fill_array(*obj, state->items[o + 1], state->items[o + 3], limits_);
        return;
    }
    case K::DType: {
        // (version, byteorder, subarray, names, fields, elsize, alignment, flags[, metadata])
        if (state->k != K::Tuple || state->items.size() < 2)
            fail("damaged stream: bad array type state");
        const VP& order = state->items[1];
        // Overrides the default '=', and matters for '>', which makes element_type ask for swapped
        // bytes.
        if (order->k == K::Str && !order->s.empty())
            obj->byteorder = order->s[0];
        // Item 3 holds the field names; anything but None means a record type, whose elements have
        // no single value.
        if (state->items.size() >= 4 && state->items[3]->k != K::None)
            fail("refused: structured array types are not supported");
        if (obj->s == "M8" && state->items.size() >= 9) {
            // metadata of datetime64: a tuple whose first item is the unit
            // metadata of datetime64: (metadata map, (unit, count, num, den)) or (unit, ...)
            const VP& meta = state->items[8];
            if (meta->k == K::Tuple && !meta->items.empty()) {
                // A copy of the pointer, because u may be moved on to the inner tuple. For (map,
                // ("ns", 1, 1, 1)) the first item is a map, so the unit is taken from the second;
                // for ("ns", ...) it is the first item.
                VP u = meta->items[0];
                if (u->k == K::Dict && meta->items.size() >= 2 && meta->items[1]->k == K::Tuple && !meta->items[1]->items.empty())
                    u = meta->items[1]->items[0];
                if (u->k == K::Bytes || u->k == K::Str)
                    obj->unit = u->s;
            }
        }
        return;
    }
    case K::Frame: {
        if (state->k != K::Dict)
            fail("damaged stream: bad table state");
        // Streams name the manager "_mgr" or "_data" depending on the pandas version, so both keys
        // are tried.
        const VP* mgr = dict_get(state->dict, "_mgr");
        if (!mgr)
            mgr = dict_get(state->dict, "_data");
        if (!mgr || (*mgr)->k != K::Manager)
            fail("damaged stream: table without its data");
        obj->ref = *mgr;
        obj->shell = false;
        return;
    }
    case K::Manager: {
        // Older layout: (axes, block values, block items, {"0.14.1": {"axes": .., "blocks": [{"values", "mgr_locs"}]}})
        if (state->k != K::Tuple || state->items.size() < 4 || state->items[3]->k != K::Dict)
            fail("refused: table layout of an unsupported version");
        const VP* extra = dict_get(state->items[3]->dict, "0.14.1");
        if (!extra || (*extra)->k != K::Dict)
            fail("refused: table layout of an unsupported version");
        const VP* axes = dict_get((*extra)->dict, "axes");
        const VP* blocks = dict_get((*extra)->dict, "blocks");
        if (!axes || !blocks || ((*axes)->k != K::List && (*axes)->k != K::Tuple) || ((*blocks)->k != K::List && (*blocks)->k != K::Tuple))
            fail("damaged stream: bad table layout");
        obj->axes = (*axes)->items;
        // Emptied first, so that blocks do not pile up if the state is set a second time.
        obj->items.clear();
        for (const auto& b : (*blocks)->items) {
            if (b->k != K::Dict)
                fail("damaged stream: bad table block");
            const VP* values = dict_get(b->dict, "values");
            const VP* locs = dict_get(b->dict, "mgr_locs");
            if (!values || !locs)
                fail("damaged stream: bad table block");
            auto blk = make(K::Block);
            // The same pair, values then placement, that _unpickle_block gives, so frame_json
            // treats both layouts alike.
            blk->items = {*values, *locs};
            obj->items.push_back(blk);
        }
        obj->shell = false;
        return;
    }
    default:
        fail("refused: the stream sets the state of a value that has none");
    }
}

// ---------------------------------------------------------------------------
// Conversion to JSON
// ---------------------------------------------------------------------------

nlohmann::json to_json(const VP& v, std::size_t depth);

// What the JSON result may still take: nodes and bytes of text. Spent as
// the result is built, before each part is made, so that a value the
// stream shares many times counts every time it is copied out.
class OutputBudget {
public:
    // The limits are kept beside the remaining amounts because the messages quote the limit, not
    // what is left.
    explicit OutputBudget(const Limits& limits)
        : max_nodes_(limits.max_output_nodes), max_text_(limits.max_output_text_bytes), nodes_(max_nodes_),
          text_(max_text_)
    {
    }

    void spend(std::uint64_t nodes, std::uint64_t text_bytes)
    {
        // Both tests come before both subtractions. The counters are unsigned, so taking away more
        // than is left would wrap to a huge allowance.
        if (nodes > nodes_)
            fail("refused: the content would be larger than a project holds (more than " +
                 std::to_string(max_nodes_) + " values once expanded)");
        if (text_bytes > text_)
            fail("refused: the content would hold more than " + std::to_string(max_text_ >> 20) +
                 " MB of text once expanded");
        nodes_ -= nodes;
        text_ -= text_bytes;
    }

private:
    const std::uint64_t max_nodes_;
    const std::uint64_t max_text_;
    std::uint64_t nodes_;
    std::uint64_t text_;
};

// Set by read_pickle for the duration of the conversion. While it is null, spend() does nothing.
thread_local OutputBudget* output_budget = nullptr;

void spend(std::uint64_t nodes, std::uint64_t text_bytes = 0)
{
    if (output_budget)
        output_budget->spend(nodes, text_bytes);
}

// Pays for one label that is already JSON and is about to be copied. A container would count as
// one node, whatever it holds.
void spend_json(const nlohmann::json& j)
{
    spend(1, j.is_string() ? j.get_ref<const std::string&>().size() : 0);
}

// JSON keys are text, so other plain kinds are written out. Keys that differ in Python may give
// the same text, such as 1 and "1"; the entry then keeps the value that comes last.
std::string key_text(const Value& k)
{
    switch (k.k) {
    case K::Str: return k.s;
    case K::Bytes: return latin1_to_utf8(k.s);
    case K::Int: return std::to_string(k.i);
    case K::Float: return text::shortest_real(k.f);
    case K::Bool: return k.b ? "true" : "false";
    case K::None: return "null";
    case K::DateTime: return k.s;
    default: fail("refused: map key of an unsupported kind");
    }
}

nlohmann::json scalar_json(const VP& v)
{
    // Paid before the copy is made, so text too large for the budget is refused without being
    // duplicated.
    spend(1, (v->k == K::Str || v->k == K::Bytes || v->k == K::DateTime) ? v->s.size() : 0);
    switch (v->k) {
    case K::None: return nullptr;
    case K::Bool: return v->b;
    case K::Int: return v->i;
    // JSON has no NaN, which tables use for a missing number, so it becomes null.
    case K::Float: return std::isnan(v->f) ? nlohmann::json(nullptr) : nlohmann::json(v->f);
    case K::Str: return v->s;
    case K::Bytes: return latin1_to_utf8(v->s);
    case K::DateTime: return v->s;
    default: fail("refused: a table cell of an unsupported kind");
    }
}

// Lists the column positions a slice covers, for a table of limit columns. Start 1, stop 6 and
// step 2 give 1, 3 and 5; at 5 the distance to the stop is 1, not above the step, so the loop ends
// before k is raised.
std::vector<VP> slice_positions(const Value& sl, std::int64_t limit)
{
    // None, or anything else that is not an integer, stands for the default, as an omitted part of
    // a Python slice does.
    auto num = [](const VP& x, std::int64_t dflt) { return x->k == K::Int ? x->i : dflt; };
    std::int64_t step = num(sl.items[2], 1);
    if (step <= 0)
        fail("damaged stream: bad column placement");
    std::int64_t start = num(sl.items[0], 0), stop = num(sl.items[1], limit);
    if (start < 0)
        fail("damaged stream: column placement outside the table");
    std::vector<VP> out;
    for (std::int64_t k = start; k < stop; k += step) {
        // A position past the table is an error here, whereas Python would cut the slice short.
        if (k >= limit)
            fail("damaged stream: column placement outside the table");
        out.push_back(make_int(k));
        // The next position would pass the stop (or overflow): done.
        if (static_cast<std::uint64_t>(stop) - static_cast<std::uint64_t>(k) <= static_cast<std::uint64_t>(step))
            break;
    }
    return out;
}

// Labels of one index, one entry per position (a two-level index gives arrays).
struct Labels {
    std::vector<nlohmann::json> values;
    // One name per level, so a plain index has a single entry, null when it is unnamed.
    std::vector<nlohmann::json> names;
};

Labels index_labels(const VP& index, std::size_t depth);

// Reads index data or level codes from a list, a tuple or a one-dimensional array. Each element is
// charged to the budget through scalar_json, including codes that are just looked up and not
// copied out.
std::vector<nlohmann::json> flat_values(const VP& arr)
{
    if (arr->k == K::List || arr->k == K::Tuple) {
        std::vector<nlohmann::json> out;
        for (const auto& x : arr->items)
            out.push_back(scalar_json(x));
        return out;
    }
    if (arr->k != K::Array || arr->shell || arr->shape.size() != 1)
        fail("damaged stream: index data is not a one-dimensional array");
    std::vector<nlohmann::json> out;
    out.reserve(arr->items.size());
    for (const auto& x : arr->items)
        out.push_back(scalar_json(x));
    return out;
}

// A null pointer means the key was absent, which counts the same as a name of None.
nlohmann::json name_json(const VP* name)
{
    if (!name || (*name)->k == K::None)
        return nullptr;
    return scalar_json(*name);
}

Labels index_labels(const VP& index, std::size_t depth)
{
    // The levels of a MultiIndex are indexes themselves, and a stream can make one contain itself;
    // the bound ends that recursion.
    if (depth > 8)
        fail("refused: index nested too deeply");
    if (index->k != K::Index)
        fail("damaged stream: table axis is not an index");
    Labels out;
    const auto& st = index->dict;
    if (index->s == "RangeIndex") {
        auto get = [&](const char* key, std::int64_t dflt) {
            const VP* p = dict_get(st, key);
            // A part that is absent or not an integer takes its default, so an empty state
            // describes a range without labels.
            return p && (*p)->k == K::Int ? (*p)->i : dflt;
        };
        const std::int64_t start = get("start", 0), stop = get("stop", 0), step = get("step", 1);
        if (step == 0)
            fail("damaged stream: bad range index");
        // The number of labels, worked out in unsigned arithmetic (a step
        // near 2^63 would overflow a signed counter), and checked before
        // any label is made. The k-th label start + k * step lies between
        // start and stop, so it is exact in wrapping unsigned arithmetic.
        const auto ustart = static_cast<std::uint64_t>(start), ustop = static_cast<std::uint64_t>(stop);
        const std::uint64_t magnitude =
            step > 0 ? static_cast<std::uint64_t>(step) : std::uint64_t{0} - static_cast<std::uint64_t>(step);
        // Start 0, stop 10, step 3 gives (10 - 0 - 1) / 3 + 1 = 4 labels: 0, 3, 6, 9. Start 5,
        // stop 0, step -2 gives (5 - 0 - 1) / 2 + 1 = 3: 5, 3, 1. When the step points away from
        // the stop, the count stays 0.
        std::uint64_t count = 0;
        if (step > 0 && start < stop)
            count = (ustop - ustart - 1) / magnitude + 1;
        else if (step < 0 && start > stop)
            count = (ustart - ustop - 1) / magnitude + 1;
        // Spent before reserve, so a range of billions of labels written in a few bytes is refused
        // before memory is asked for.
        spend(count);
        out.values.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t k = 0; k < count; ++k)
            out.values.push_back(static_cast<std::int64_t>(ustart + k * static_cast<std::uint64_t>(step)));
        out.names.push_back(name_json(dict_get(st, "name")));
        return out;
    }
    // Each level has a list of distinct values and, for each row, a code that points into it.
    // Levels a, b and 1, 2 with codes 0, 1 and 1, -1 give the rows ["a", 2] and ["b", null].
    if (index->s == "MultiIndex") {
        const VP* levels = dict_get(st, "levels");
        // The codes are stored under "codes" or, in older streams, "labels".
        const VP* codes = dict_get(st, "codes");
        if (!codes)
            codes = dict_get(st, "labels");
        if (!levels || !codes || (*levels)->k != K::List || ((*codes)->k != K::List && (*codes)->k != K::Tuple)
            || (*levels)->items.size() != (*codes)->items.size() || (*levels)->items.empty())
            fail("damaged stream: bad multi-level index");
        std::vector<std::vector<nlohmann::json>> level_values;
        for (const auto& lv : (*levels)->items)
            level_values.push_back(index_labels(lv, depth + 1).values);
        std::vector<std::vector<nlohmann::json>> level_codes;
        std::size_t rows = 0;
        for (std::size_t l = 0; l < (*codes)->items.size(); ++l) {
            auto c = flat_values((*codes)->items[l]);
            // The first level fixes the number of rows. The others must match it, since the loop
            // below indexes all levels by the same r.
            if (l == 0)
                rows = c.size();
            else if (c.size() != rows)
                fail("damaged stream: multi-level index of uneven length");
            level_codes.push_back(std::move(c));
        }
        for (std::size_t r = 0; r < rows; ++r) {
            spend(1);
            nlohmann::json label = nlohmann::json::array();
            for (std::size_t l = 0; l < level_codes.size(); ++l) {
                const auto& code = level_codes[l][r];
                // The codes were read as ordinary cells, so a real, a text or a null can turn up
                // here and must be refused before get().
                if (!code.is_number_integer())
                    fail("damaged stream: bad multi-level index code");
                auto c = code.get<std::int64_t>();
                // A negative code marks a missing label at this level.
                if (c < 0) {
                    spend(1);
                    label.push_back(nullptr);
                } else if (static_cast<std::size_t>(c) < level_values[l].size()) {
                    // The level's value is copied once per row that uses it, so it is paid for
                    // each time; a long text used by many rows adds up.
                    spend_json(level_values[l][static_cast<std::size_t>(c)]);
                    label.push_back(level_values[l][static_cast<std::size_t>(c)]);
                } else {
                    fail("damaged stream: multi-level index code out of range");
                }
            }
            out.values.push_back(std::move(label));
        }
        const VP* names = dict_get(st, "names");
        if (names && ((*names)->k == K::List || (*names)->k == K::Tuple)) {
            for (const auto& nm : (*names)->items)
                out.names.push_back(nm->k == K::None ? nlohmann::json(nullptr) : scalar_json(nm));
        }
        // Pads with null or cuts, so that there is one name for each level whatever the stream
        // gave.
        out.names.resize(level_codes.size(), nullptr);
        return out;
    }
    // Index, Int64Index, Float64Index, ...
    const VP* data = dict_get(st, "data");
    if (!data)
        fail("damaged stream: index without its data");
    out.values = flat_values(*data);
    out.names.push_back(name_json(dict_get(st, "name")));
    return out;
}

// Puts a table together from its blocks, each of which holds one or more columns of one type.
// Columns are gathered first, checked for gaps and overlaps, and then turned into rows.
nlohmann::json frame_json(const Value& frame, std::size_t depth)
{
    if (frame.shell || !frame.ref)
        fail("damaged stream: table without its data");
    const Value& mgr = *frame.ref;
    if (mgr.shell || mgr.axes.size() != 2)
        fail("damaged stream: table without its two axes");
    // The manager lists its axes in the order columns, rows, the reverse of the usual shape of a
    // table. Swapping the two would transpose the labels.
    Labels columns = index_labels(mgr.axes[0], depth + 1);
    Labels rows = index_labels(mgr.axes[1], depth + 1);
    const auto ncols = static_cast<std::int64_t>(columns.values.size());
    const auto nrows = static_cast<std::int64_t>(rows.values.size());

    // Indexed by column and then row, as blocks deliver whole columns. filled records which
    // columns have been delivered.
    std::vector<std::vector<nlohmann::json>> cells(static_cast<std::size_t>(ncols));
    std::vector<bool> filled(static_cast<std::size_t>(ncols), false);
    for (const auto& blk : mgr.items) {
        if (blk->k != K::Block || blk->items.size() != 2)
            fail("damaged stream: bad table block");
        const VP& values = blk->items[0];
        const VP& placement = blk->items[1];
        if (values->k != K::Array || values->shell)
            fail("refused: table block of an unsupported kind");
        std::vector<VP> positions;
        // The placement says which table columns the block's columns are. An array or list is
        // taken as it stands, and its entries are checked one by one below.
        if (placement->k == K::Slice)
            positions = slice_positions(*placement, ncols);
        else if (placement->k == K::Array && !placement->shell)
            positions = placement->items;
        else if (placement->k == K::List)
            positions = placement->items;
        else
            fail("damaged stream: bad column placement");
        const bool two_d = values->shape.size() == 2;
        // A two-dimensional block is stored sideways, with shape (columns, rows); a
        // one-dimensional one holds a single column. A shape of (2, 5) means two columns of five
        // rows.
        const std::int64_t block_cols = two_d ? values->shape[0] : 1;
        const std::int64_t block_rows = two_d ? values->shape[1] : values->shape.at(0);
        if (block_rows != nrows || block_cols != static_cast<std::int64_t>(positions.size()))
            fail("damaged stream: table block does not fit the table");
        for (std::int64_t c = 0; c < block_cols; ++c) {
            const VP& pos = positions[static_cast<std::size_t>(c)];
            // The filled test refuses two blocks that claim the same column, whose cells would
            // otherwise be appended to the same list.
            if (pos->k != K::Int || pos->i < 0 || pos->i >= ncols || filled[static_cast<std::size_t>(pos->i)])
                fail("damaged stream: bad column placement");
            auto& col = cells[static_cast<std::size_t>(pos->i)];
            filled[static_cast<std::size_t>(pos->i)] = true;
            col.reserve(static_cast<std::size_t>(nrows));
            for (std::int64_t r = 0; r < nrows; ++r)
                col.push_back(scalar_json(two_d ? array_at(*values, c, r) : array_at(*values, 0, r)));
        }
    }
    // A column without data would have an empty list, and the row loop below would read past its
    // end.
    for (std::int64_t c = 0; c < ncols; ++c)
        if (!filled[static_cast<std::size_t>(c)])
            fail("damaged stream: a table column has no data");

    nlohmann::json out;
    out["columns"] = columns.values;
    out["index"] = rows.values;
    out["index_names"] = rows.names;
    spend(static_cast<std::uint64_t>(nrows));  // the row arrays
    nlohmann::json data = nlohmann::json::array();
    for (std::int64_t r = 0; r < nrows; ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (std::int64_t c = 0; c < ncols; ++c)
            row.push_back(std::move(cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]));
        data.push_back(std::move(row));
    }
    out["data"] = std::move(data);
    return out;
}

// Walks the finished value and copies it into JSON. Shared values are written out in full at each
// place they appear, so the budget is spent before each container or scalar is made.
nlohmann::json to_json(const VP& v, std::size_t depth)
{
    // Bounds the recursion, and with it the use of the call stack.
    if (depth > 256)
        fail("refused: content nested too deeply");
    switch (v->k) {
    case K::None: case K::Bool: case K::Int: case K::Float: case K::Str: case K::Bytes: case K::DateTime:
        return scalar_json(v);
    // JSON has one sequence type, so the difference between tuple, list and set is lost.
    case K::Tuple: case K::List: case K::Set: {
        spend(1);
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& x : v->items)
            arr.push_back(to_json(x, depth + 1));
        return arr;
    }
    case K::Dict: {
        spend(1);
        nlohmann::json obj = nlohmann::json::object();
        for (const auto& kv : v->dict) {
            std::string key = key_text(*kv.first);
            // A key costs its text but no node; the value pays for its own node in the recursive
            // call.
            spend(0, key.size());
            obj[std::move(key)] = to_json(kv.second, depth + 1);
        }
        return obj;
    }
    case K::Frame:
        return frame_json(*v, depth);
    case K::Array: {
        // A shell has no elements, and writing it as an empty list would hide that its data is
        // absent.
        if (v->shell)
            fail("damaged stream: array without its data");
        spend(1);
        nlohmann::json arr = nlohmann::json::array();
        for (const auto& x : v->items)
            arr.push_back(scalar_json(x));
        return arr;
    }
    default:
        // Reached by kinds that help to build a table, such as an index, block or slice, when they
        // stand on their own as content.
        fail("refused: the stream holds a value that a project file never holds");
    }
}

// The number of plain values (containers and scalars) the conversion
// would make, counting a shared value each time it is referred to, worked
// out once per value and capped just above `cap`. Tables count by their
// own budget while they are converted.
std::uint64_t expanded_size(const VP& v, std::unordered_map<const Value*, std::uint64_t>& known, std::uint64_t cap,
                            std::size_t depth)
{
    if (depth > 256)
        fail("refused: content nested too deeply");
    // Looking up known sizes makes the work follow the number of distinct values. In a chain of 31
    // lists, each holding the one below it twice and the last one empty, there are 2^31 - 1 values
    // once expanded, yet 31 sizes are worked out.
    if (auto it = known.find(v.get()); it != known.end())
        return it->second;
    std::uint64_t n = 1;
    // Entered before the walk goes down, so a value met again inside itself returns this size at
    // once instead of recursing. A finished size replaces it below.
    known[v.get()] = cap + 1;  // a value that holds itself has no end
    // Both terms are at most cap + 1, and so is the result. The size therefore stops growing just
    // above the cap instead of overflowing.
    auto add = [&](const VP& x) { n = std::min(cap + 1, n + expanded_size(x, known, cap, depth + 1)); };
    switch (v->k) {
    case K::Tuple: case K::List: case K::Set:
        for (const auto& x : v->items)
            add(x);
        break;
    case K::Dict:
        // Keys are left out, which matches to_json, where they cost text but no node.
        for (const auto& kv : v->dict)
            add(kv.second);
        break;
    case K::Array:
        // Array elements are written as scalars, so they are counted without being visited.
        n = std::min<std::uint64_t>(cap + 1, 1 + v->items.size());
        break;
    default:
        break;
    }
    known[v.get()] = n;
    return n;
}

}  // namespace

// A look at the first two bytes, with the same conditions under which Machine::run starts. True
// does not promise that the rest can be read.
bool looks_like_pickle(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x80 && static_cast<unsigned char>(bytes[1]) >= 2
           && static_cast<unsigned char>(bytes[1]) <= 5;
}

nlohmann::json read_pickle(std::string_view bytes, const Limits& limits)
{
    // Declared first so that it is destroyed last. It must cover the conversion too, because
    // slice_positions makes values there, and they count towards the same limit.
    ValueRegistry registry(limits.max_values);
    Machine m(bytes, limits);
    VP root = m.run();
    // Shared values are measured before anything is converted, so that a
    // stream of values sharing their halves is refused at once.
    std::unordered_map<const Value*, std::uint64_t> known;
    // The map is keyed by plain addresses, which stay valid because the registry owns the values.
    // A result of cap + 1 means too many, however many that would be.
    if (expanded_size(root, known, limits.max_output_nodes, 0) > limits.max_output_nodes)
        fail("refused: the content would be larger than a project holds (more than " +
             std::to_string(limits.max_output_nodes) + " values once expanded)");
    OutputBudget budget(limits);
    output_budget = &budget;
    // Clears the thread's pointer on an exception as well as on return. Declared after budget, it
    // is destroyed before it, so the pointer does not outlive the object it points to.
    struct Reset {
        ~Reset() { output_budget = nullptr; }
    } reset;
    return to_json(root, 0);
}

}  // namespace ostrivan::pickle
