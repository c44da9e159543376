/*
 * Checks the single values that tables are made of: how a cell is built from C++ values, read back
 * as text or number, compared and ordered, and which storage type a column takes from its cells.
 * Larger tests list their cases in a local array and run them through one function, streaming the
 * case into the failure message. Missing cells, NaN and empty text recur because they are easily
 * confused: none of them yields a number, yet they differ in text and partly in order. The last
 * test covers statistics on plain doubles.
 */
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrivan::table;

TEST(Cell, EmptyTextIsNotMissing)
{
    const Cell missing;
    const Cell empty("");
    EXPECT_TRUE(missing.is_missing());
    EXPECT_FALSE(missing.is_empty_text());
    EXPECT_TRUE(empty.is_text());
    EXPECT_TRUE(empty.is_empty_text());
    EXPECT_FALSE(empty == missing);
    // Both show as empty.
    EXPECT_EQ(missing.display_text(), "");
    EXPECT_EQ(empty.display_text(), "");
    // Only the missing cell has the "nan" text form.
    EXPECT_EQ(missing.text_form(), "nan");
    // The text form therefore tells the two blanks apart, which the display text cannot do.
    EXPECT_EQ(empty.text_form(), "");
}

TEST(Cell, ConstructorsPickTheIntendedKind)
{
    EXPECT_EQ(Cell("abc").kind(), CellKind::Text);  // not converted to bool
    EXPECT_EQ(Cell(std::string("x")).kind(), CellKind::Text);
    EXPECT_EQ(Cell(0).kind(), CellKind::Integer);
    EXPECT_EQ(Cell(std::size_t{7}).kind(), CellKind::Integer);
    EXPECT_EQ(Cell(2.5f).kind(), CellKind::Real);
    EXPECT_EQ(Cell(true).kind(), CellKind::Boolean);
    // A boolean converts to 1 or 0 in to_number, yet it does not count as a number here.
    EXPECT_FALSE(Cell(true).is_number());
    // The cast gives the null the type of a C string, so this is the path a null text pointer
    // takes: a missing cell, not empty text.
    EXPECT_TRUE(Cell(static_cast<const char*>(nullptr)).is_missing());
}

// Text converts only when all of it, apart from blanks around it, is a finite number: "1 mg" gives
// nothing instead of 1. The words "nan" and "inf" are refused although strtod would read them.
TEST(Cell, ToNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { Cell cell; std::optional<double> expected; const char* what; };
    const Case cases[] = {
        {Cell(), std::nullopt, "missing"},
        {Cell(""), std::nullopt, "empty text"},
        {Cell("12"), 12.0, "whole text"},
        {Cell(" 2.50 "), 2.5, "blanks around"},
        {Cell("1e-3"), 0.001, "exponent"},
        {Cell("-.5"), -0.5, "leading point"},
        {Cell("1 mg"), std::nullopt, "unit"},
        {Cell("1,5"), std::nullopt, "decimal comma"},
        {Cell("nan"), std::nullopt, "nan word"},
        {Cell("inf"), std::nullopt, "inf word"},
        {Cell("Control"), std::nullopt, "label"},
        {Cell(std::int64_t{-4}), -4.0, "integer"},
        {Cell(0.125), 0.125, "real"},
        {Cell(nan), std::nullopt, "real NaN"},
        {Cell(true), 1.0, "true"},
        {Cell(false), 0.0, "false"},
    };
    // Comparing optionals checks presence as well as value, so a NaN returned inside the optional
    // would not pass for std::nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(c.cell.to_number(), c.expected) << c.what;
}

// A real keeps its decimal point or exponent, so 5.0 and the integer 12 stay recognisable by kind.
// A real NaN shows as "nan", whereas a missing cell shows as nothing.
TEST(Cell, DisplayText)
{
    struct Case { Cell cell; const char* text; };
    const Case cases[] = {
        {Cell("0.10"), "0.10"},            // text unchanged
        {Cell(std::int64_t{12}), "12"},    // whole numbers plainly
        {Cell(5.0), "5.0"},                // reals in shortest form
        {Cell(0.125), "0.125"},
        {Cell(1e-05), "1e-05"},
        {Cell(2.0 / 3.0), "0.6666666666666666"},
        {Cell(std::nan("")), "nan"},
        {Cell(-std::numeric_limits<double>::infinity()), "-inf"},
        {Cell(true), "True"},
        {Cell(false), "False"},
        {Cell(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cell.display_text(), c.text) << c.text;
}

TEST(Cell, EqualityIsByKindAndValue)
{
    // Under IEEE rules NaN differs from itself; cells deviate from that, so equal data containing
    // NaN can compare equal.
    EXPECT_EQ(Cell(std::nan("")), Cell(std::nan("")));
    // Equality does not convert between kinds. compare_natural does, and ranks 2 and 2.0 as ties.
    EXPECT_FALSE(Cell(1) == Cell(1.0));
    EXPECT_FALSE(Cell(1) == Cell(true));
    EXPECT_FALSE(Cell("1") == Cell(1));
    EXPECT_EQ(Cell("a"), Cell(std::string("a")));
    EXPECT_FALSE(Cell(0.0) == Cell());
}

TEST(Label, TextFormAndEquality)
{
    EXPECT_EQ(Label("Dose").text(), "Dose");
    EXPECT_EQ(Label(0).text(), "0");
    EXPECT_EQ(Label(1.0).text(), "1.0");
    EXPECT_EQ(Label(0.5).text(), "0.5");
    // Unlike cells, number labels match by value across whole and real; text labels stay apart
    // from numbers even with the same characters.
    EXPECT_EQ(Label(1), Label(1.0));
    EXPECT_FALSE(Label("0") == Label(0));
    EXPECT_FALSE(Label("a") == Label("A"));
    // Digits in a text label are not parsed, in contrast to Cell::to_number.
    EXPECT_EQ(Label("7").as_number(), std::nullopt);
    EXPECT_EQ(Label(7).as_number(), 7.0);
}

// Widening goes one way. Float columns accept whole numbers and missing cells unchanged, an Int64
// column turns to Float64 for a real or missing cell, and text or a mix of booleans and numbers
// ends in General.
TEST(StorageType, WideningOnWrite)
{
    struct Case { StorageType type; Cell value; StorageType expected; };
    const Case cases[] = {
        {StorageType::Float32, Cell("x"), StorageType::General},
        {StorageType::Float32, Cell(1.5), StorageType::Float32},
        {StorageType::Float64, Cell(), StorageType::Float64},
        {StorageType::Float64, Cell(3), StorageType::Float64},
        {StorageType::Float64, Cell(true), StorageType::General},
        {StorageType::Int64, Cell(3), StorageType::Int64},
        {StorageType::Int64, Cell(0.5), StorageType::Float64},
        {StorageType::Int64, Cell(), StorageType::Float64},
        {StorageType::Int64, Cell("a"), StorageType::General},
        {StorageType::Boolean, Cell(false), StorageType::Boolean},
        {StorageType::Boolean, Cell(1), StorageType::General},
        {StorageType::General, Cell(1.0), StorageType::General},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widened_type(c.type, c.value), c.expected)
            << storage_type_name(c.type) << " <- " << c.value.display_text();
}

TEST(StorageType, NamesReadBack)
{
    for (auto t : {StorageType::General, StorageType::Float64, StorageType::Float32,
                   StorageType::Int64, StorageType::Boolean})
        EXPECT_EQ(storage_type_from_name(storage_type_name(t)), t);
    EXPECT_EQ(storage_type_name(StorageType::General), "object");
    EXPECT_EQ(storage_type_from_name("float16"), std::nullopt);
}

TEST(StorageType, Inference)
{
    EXPECT_EQ(infer_storage_type({Cell(1), Cell(2)}), StorageType::Int64);
    EXPECT_EQ(infer_storage_type({Cell(1), Cell()}), StorageType::Float64);
    EXPECT_EQ(infer_storage_type({Cell(1), Cell(2.5)}), StorageType::Float64);
    EXPECT_EQ(infer_storage_type({Cell(1), Cell("a")}), StorageType::General);
    EXPECT_EQ(infer_storage_type({Cell(true), Cell(false)}), StorageType::Boolean);
    EXPECT_EQ(infer_storage_type({Cell(true), Cell(1)}), StorageType::General);
    // Without a present value there is nothing to infer from, so the widest type is chosen.
    EXPECT_EQ(infer_storage_type({Cell(), Cell()}), StorageType::General);
}

// Numbers and booleans rank by value, so false sits as 0 between -1.5 and 1. Text ranks by bytes
// and is not parsed: "10" precedes "9", capitals precede small letters, and the UTF-8 bytes of the
// last entry follow ASCII.
TEST(CompareNatural, NumbersThenTextThenMissing)
{
    // Each entry sorts strictly before the next.
    const Cell ordered[] = {Cell(-1.5), Cell(false), Cell(1), Cell(1.5), Cell(10), Cell(""),
                            Cell("10"), Cell("9"), Cell("B"), Cell("a"), Cell("\xc3\xa9")};
    const std::size_t n = std::size(ordered);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        EXPECT_EQ(compare_natural(ordered[i], ordered[i + 1]), -1) << i;
        EXPECT_EQ(compare_natural(ordered[i + 1], ordered[i]), 1) << i;
    }
    EXPECT_EQ(compare_natural(Cell(2), Cell(2.0)), 0);
    // This tie is what lets a stable sort leave missing cells and NaN in their entry order.
    EXPECT_EQ(compare_natural(Cell(), Cell(std::nan(""))), 0);
    EXPECT_EQ(compare_natural(Cell("z"), Cell()), -1);
    // Large whole numbers compare exactly, not through double.
    EXPECT_EQ(compare_natural(Cell(std::int64_t{9007199254740993}), Cell(std::int64_t{9007199254740992})), 1);
}

TEST(ComputeStatistic, SampleStatistics)
{
    // Expected values from Python 3.11 statistics.mean / statistics.stdev.
    const std::vector<double> xs = {4.2, 5.1, 3.9, 6.0};
    EXPECT_DOUBLE_EQ(*compute_statistic(xs, Statistic::Sum), 19.2);
    EXPECT_DOUBLE_EQ(*compute_statistic(xs, Statistic::Mean), 4.8);
    // The divisor is n - 1: the squared deviations from 4.8 add up to 2.7, 2.7 / 3 = 0.9, and its
    // root is 0.94868.
    EXPECT_NEAR(*compute_statistic(xs, Statistic::StdDev), 0.9486832980505138, 1e-15);
    EXPECT_EQ(*compute_statistic(xs, Statistic::Min), 3.9);
    EXPECT_EQ(*compute_statistic(xs, Statistic::Max), 6.0);
    EXPECT_EQ(*compute_statistic(xs, Statistic::Count), 4.0);
    EXPECT_EQ(compute_statistic({}, Statistic::Mean), std::nullopt);
    // An empty sum is 0, while the mean of nothing has no value.
    EXPECT_EQ(compute_statistic({}, Statistic::Sum), 0.0);
    EXPECT_EQ(compute_statistic({3.0}, Statistic::StdDev), std::nullopt);

    // Summation that does not lose small terms: Python 3.11 math.fsum gives
    // exactly 2.0 and statistics.mean 0.5 for these (a plain left-to-right
    // sum gives 1.0).
    const std::vector<double> hard = {1e16, 1.0, -1e16, 1.0};
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 unless the lost part is
    // carried along.
    EXPECT_EQ(*compute_statistic(hard, Statistic::Sum), 2.0);
    EXPECT_EQ(*compute_statistic(hard, Statistic::Mean), 0.5);
    // A large offset does not spoil the spread (Python 3.11 statistics.stdev,
    // exact on the binary values).
    const std::vector<double> offset = {1e9 + 0.1, 1e9 + 0.2, 1e9 + 0.3};
    // Doubles near 1e9 are about 1.2e-7 apart, hence an expected value slightly off 0.1. Squares
    // of such values are 128 apart, so a formula subtracting sums of squares would lose the spread
    // entirely.
    EXPECT_NEAR(*compute_statistic(offset, Statistic::StdDev), 0.09999996423721906, 1e-12);
}
