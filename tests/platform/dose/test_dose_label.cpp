/*
 * Checks how dose labels are sorted into controls, numbers and text, and how that split orders
 * them. Controls are matched by wording, numbers are parsed under one of two rules, and what is
 * left counts as text. The same order is then applied to bare labels, which yield indices, and to
 * whole table rows.
 */
#include "platform/dose/dose_label.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrivan;
using dose::DoseLabel;
using dose::NumberRule;

TEST(DoseLabel, ControlVocabularyIsTrimmedAndCaseFree)
{
    for (const char* label : {"control", " Control ", "NEGATIVE CONTROL", "Vehicle", "vehicle control",
                              "Solvent Control\t", "0", " 0.0"})
        EXPECT_TRUE(dose::is_control_label(label)) << label;
    // The match is on spelling, not value: "0.00" and "0e0" equal zero but are not controls, and
    // "0.00" ranks as Numeric further down.
    for (const char* label : {"0.00", "0e0", "controls", "positive control", "", "10"})
        EXPECT_FALSE(dose::is_control_label(label)) << label;
}

TEST(DoseLabel, NumberRules)
{
    struct Case {
        const char* label;
        // An empty optional means no number under that rule. "10 mg/L" has none as a whole label,
        // but 10 as its first number.
        std::optional<double> whole, first;
    };
    // A minus counts as a sign in "(-2) mg", while "T1-3" stops at its first number, 1. "nan" and
    // "inf" must stay text, although the standard parsers accept them.
    const Case cases[] = {
        {"10", 10, 10},           {"-5", -5, -5},           {"-0.5", -0.5, -0.5},
        {"1e-05", 1e-5, 1e-5},    {"2.5E3", 2500, 2500},    {" 3.2 ", 3.2, 3.2},
        {"10 mg/L", {}, 10},      {"-0.5 %", {}, -0.5},     {"Dose 3", {}, 3},
        {"Positive", {}, {}},     {"nan", {}, {}},          {"inf", {}, {}},
        {"-inf", {}, {}},         {"", {}, {}},             {".5", 0.5, 0.5},
        {"T1-3", {}, 1},          {"(-2) mg", {}, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dose::label_number(c.label, NumberRule::WholeLabel), c.whole) << c.label;
        EXPECT_EQ(dose::label_number(c.label, NumberRule::FirstNumber), c.first) << c.label;
    }
}

TEST(DoseLabel, OrderPutsControlsFirstThenNumbersThenTextStably)
{
    const std::vector<std::string> labels = {"Positive", "10", "-5", "Control", "1e-05", "B", "Vehicle", "2"};
    std::vector<std::string> ordered;
    // dose_order returns positions in the input, so other columns can be permuted alike.
    for (std::size_t i : dose::dose_order(labels))
        ordered.push_back(labels[i]);
    // "-5" follows the controls despite being below zero, and "Positive" stays ahead of "B"
    // because text is not alphabetised.
    EXPECT_EQ(ordered, (std::vector<std::string>{"Control", "Vehicle", "-5", "1e-05", "2", "10", "Positive", "B"}));

    const std::vector<std::string> with_units = {"10 mg/L", "Positive", "2 mg/L", "Control", "-0.5 mg/L"};
    EXPECT_EQ(dose::ordered_unique(with_units, NumberRule::FirstNumber),
              (std::vector<std::string>{"Control", "-0.5 mg/L", "2 mg/L", "10 mg/L", "Positive"}));
    // Read as whole labels, the unit labels are text and keep their order.
    EXPECT_EQ(dose::ordered_unique(with_units, NumberRule::WholeLabel),
              (std::vector<std::string>{"Control", "10 mg/L", "Positive", "2 mg/L", "-0.5 mg/L"}));
}

TEST(DoseLabel, NumbersAndScores)
{
    EXPECT_EQ(DoseLabel("Control").number(), 0.0);
    // A control reads as 0 through number() but has no numeric_dose(), which keeps it distinct
    // from a measured zero such as "0.00".
    EXPECT_EQ(DoseLabel("Control").numeric_dose(), std::nullopt);
    EXPECT_EQ(DoseLabel("Control").sort_score(), -1.0);
    EXPECT_EQ(DoseLabel("0.00").rank(), dose::DoseRank::Numeric);
    EXPECT_EQ(DoseLabel("0.00").numeric_dose(), 0.0);
    EXPECT_EQ(DoseLabel("Positive").sort_score(), 999999.0);
    EXPECT_EQ(DoseLabel::from_cell(table::Cell(1e-5)).numeric_dose(), 1e-5);
    // A floating-point cell keeps its decimal point in the text, an integer cell does not.
    EXPECT_EQ(DoseLabel::from_cell(table::Cell(10.0)).text(), "10.0");
    EXPECT_EQ(DoseLabel::from_cell(table::Cell(std::int64_t{3})).text(), "3");
}

TEST(DoseLabel, ProblemsNameLabelsThatAreNoDose)
{
    for (const char* label : {"", "  ", "nan", "NaN", "inf", "-inf", "Infinity", "None"})
        EXPECT_TRUE(dose::label_problem(label).has_value()) << label;
    for (const char* label : {"Control", "10", "10 mg/L", "Positive"})
        EXPECT_FALSE(dose::label_problem(label).has_value()) << label;
}

TEST(DoseLabel, SortsTableRowsWithTheirLabels)
{
    auto t = table::Table::from_rows({"Dose", "x"}, {{"10", 1}, {"Control", 2}, {"2", 3}, {"2", 4}});
    auto s = dose::sorted_by_dose(t);
    ASSERT_EQ(s.row_count(), 4u);
    // x marks the original rows. The two "2" rows tie and keep their input order, so x reads 2, 3,
    // 4, 1.
    EXPECT_EQ(s.at(0, "x"), table::Cell(2));
    EXPECT_EQ(s.at(1, "x"), table::Cell(3));
    EXPECT_EQ(s.at(2, "x"), table::Cell(4));
    EXPECT_EQ(s.at(3, "x"), table::Cell(1));
}
