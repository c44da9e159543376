/*
 * Rules for single values that the table operations build on: how a cell or label reads as a
 * number or as text, when two of them are equal, how they sort, and which storage type a column
 * needs for them. Storage types are either inferred from a whole column at once or widened value
 * by value. The statistics at the end work on plain doubles, from which the caller has already
 * dropped cells without a number.
 */
#include "platform/table/table.h"

#include "platform/text/number_text.h"

#include <cmath>

namespace ostrivan::table {

std::optional<double> Cell::to_number() const
{
    switch (kind()) {
    case CellKind::Missing:
        return std::nullopt;
    case CellKind::Text:
        return text::parse_number(as_text());
    case CellKind::Integer:
        return static_cast<double>(as_integer());
    case CellKind::Real:
        // NaN counts as no number, so numeric readers treat it just like a missing cell.
        if (std::isnan(as_real()))
            return std::nullopt;
        return as_real();
    case CellKind::Boolean:
        return as_bool() ? 1.0 : 0.0;
    }
    return std::nullopt;
}

std::string Cell::display_text() const
{
    switch (kind()) {
    case CellKind::Missing:
        return {};
    case CellKind::Text:
        return as_text();
    case CellKind::Integer:
        return std::to_string(as_integer());
    case CellKind::Real:
        return text::shortest_real(as_real());
    case CellKind::Boolean:
        return as_bool() ? "True" : "False";
    }
    return {};
}

// Differs from display_text only for a missing cell, which reads "nan" here and is empty there.
std::string Cell::text_form() const
{
    if (is_missing())
        return "nan";
    return display_text();
}

// Strict on kind: whole number 1 and real 1.0 are different cells, although they form one key in
// grouping. Two NaN cells are equal, so that a table holding NaN can equal its own copy.
bool operator==(const Cell& a, const Cell& b)
{
    if (a.kind() != b.kind())
        return false;
    if (a.is_real()) {
        const double x = a.as_real(), y = b.as_real();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return a.value_ == b.value_;
}

std::optional<double> Label::as_number() const
{
    if (is_integer())
        return static_cast<double>(as_integer());
    if (is_real())
        return as_real();
    return std::nullopt;
}

std::string Label::text() const
{
    if (is_text())
        return as_text();
    if (is_integer())
        return std::to_string(as_integer());
    return text::shortest_real(as_real());
}

// Unlike cells, labels match across number kinds, so integer 1 finds a column labelled 1.0. A text
// label "1" matches neither. Once text is ruled out both sides hold a number, which makes the
// dereference below valid.
bool operator==(const Label& a, const Label& b)
{
    if (a.is_text() || b.is_text())
        return a.is_text() && b.is_text() && a.as_text() == b.as_text();
    if (a.is_integer() && b.is_integer())
        return a.as_integer() == b.as_integer();
    return *a.as_number() == *b.as_number();
}

std::string storage_type_name(StorageType type)
{
    switch (type) {
    case StorageType::General: return "object";
    case StorageType::Float64: return "float64";
    case StorageType::Float32: return "float32";
    case StorageType::Int64: return "int64";
    case StorageType::Boolean: return "bool";
    }
    return "object";
}

// Inverse of storage_type_name; the match is exact, and an unknown name gives no value rather than
// a default.
std::optional<StorageType> storage_type_from_name(std::string_view name)
{
    if (name == "object") return StorageType::General;
    if (name == "float64") return StorageType::Float64;
    if (name == "float32") return StorageType::Float32;
    if (name == "int64") return StorageType::Int64;
    if (name == "bool") return StorageType::Boolean;
    return std::nullopt;
}

// The type a column needs after taking in one more value. It moves only towards more general
// types: a missing cell turns Int64 into Float64 and Boolean into General, and General stays
// General whatever follows.
StorageType widened_type(StorageType type, const Cell& value)
{
    switch (type) {
    case StorageType::General:
        return type;
    case StorageType::Float64:
    case StorageType::Float32:
        return value.is_missing() || value.is_number() ? type : StorageType::General;
    case StorageType::Int64:
        if (value.is_integer())
            return type;
        if (value.is_missing() || value.is_real())
            return StorageType::Float64;
        return StorageType::General;
    case StorageType::Boolean:
        return value.is_bool() ? type : StorageType::General;
    }
    return StorageType::General;
}

// Text outranks everything, then booleans, which tolerate no other kind beside them. So {1,
// missing} gives Float64, {true, missing} gives General, and a column that is empty or wholly
// missing gives General.
StorageType infer_storage_type(const std::vector<Cell>& cells)
{
    bool any_missing = false, any_int = false, any_real = false, any_bool = false, any_text = false;
    for (const Cell& c : cells) {
        switch (c.kind()) {
        case CellKind::Missing: any_missing = true; break;
        case CellKind::Text: any_text = true; break;
        case CellKind::Integer: any_int = true; break;
        case CellKind::Real: any_real = true; break;
        case CellKind::Boolean: any_bool = true; break;
        }
    }
    if (any_text)
        return StorageType::General;
    if (any_bool)
        return (any_int || any_real || any_missing) ? StorageType::General : StorageType::Boolean;
    if (any_real || (any_int && any_missing))
        return StorageType::Float64;
    if (any_int)
        return StorageType::Int64;
    return StorageType::General;
}

// Booleans rank with the numbers and compare as 1 and 0, so true ties with 1.
int compare_natural(const Cell& a, const Cell& b)
{
    // Rank: 0 numbers, 1 text, 2 missing/NaN.
    auto rank = [](const Cell& c) {
        if (c.is_missing() || (c.is_real() && std::isnan(c.as_real())))
            return 2;
        if (c.is_text())
            return 1;
        return 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 2)
        return 0;
    if (ra == 1) {
        const int c = a.as_text().compare(b.as_text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two whole numbers compare exactly; otherwise by double value.
    if (a.is_integer() && b.is_integer()) {
        // Neighbouring whole numbers above 2^53 can round to the same double, so they must not be
        // compared as doubles.
        const auto x = a.as_integer(), y = b.as_integer();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = *a.to_number(), y = *b.to_number();
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {

// Sum with Neumaier's compensation, so long columns of measurements do not
// pick up rounding drift from the order of addition.
double compensated_sum(const std::vector<double>& values)
{
    // The carry collects the low digits each addition loses, taken from the smaller operand. For
    // 1, 1e100, 1, -1e100 a plain sum gives 0; here the carry reaches 2 and is added at the end.
    double sum = 0.0, carry = 0.0;
    for (double v : values) {
        const double t = sum + v;
        if (std::fabs(sum) >= std::fabs(v))
            carry += (sum - t) + v;
        else
            carry += (v - t) + sum;
        sum = t;
    }
    return sum + carry;
}

}  // namespace

// Without enough values there is no result: mean, minimum and maximum need one value, the standard
// deviation two. Count and sum of nothing are 0.
std::optional<double> compute_statistic(const std::vector<double>& values, Statistic statistic)
{
    const std::size_t n = values.size();
    switch (statistic) {
    case Statistic::Count:
        return static_cast<double>(n);
    case Statistic::Sum:
        return compensated_sum(values);
    case Statistic::Mean:
        if (n == 0)
            return std::nullopt;
        return compensated_sum(values) / static_cast<double>(n);
    case Statistic::StdDev: {
        if (n < 2)
            return std::nullopt;
        // Sample form with divisor n - 1: 2, 4, 6 have mean 4 and squares 4, 0, 4, so the result
        // is sqrt(8 / 2) = 2.
        const double mean = compensated_sum(values) / static_cast<double>(n);
        std::vector<double> squares;
        squares.reserve(n);
        for (double v : values)
            squares.push_back((v - mean) * (v - mean));
        return std::sqrt(compensated_sum(squares) / static_cast<double>(n - 1));
    }
    case Statistic::Min:
    case Statistic::Max: {
        if (n == 0)
            return std::nullopt;
        double m = values[0];
        for (double v : values)
            m = statistic == Statistic::Min ? std::min(m, v) : std::max(m, v);
        return m;
    }
    }
    return std::nullopt;
}

}  // namespace ostrivan::table
