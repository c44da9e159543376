#pragma once
// Dose labels: the one reading of a dose-group label that every analysis
// shares — its number, whether it names a control group, and the order of
// dose groups in tables, tests and reports.
//
// A label is compared trimmed. The control vocabulary is the seven labels
// "control", "negative control", "vehicle", "vehicle control",
// "solvent control", "0" and "0.0", in any case. A zero written otherwise
// ("0.00", "0e0") is a numeric dose of 0, not a control.
//
// Two number rules exist because the data sheets carry two kinds of label:
// - NumberRule::WholeLabel: the whole trimmed label must read as a finite
//   number (decimal or exponent notation: "10", "-5", "1e-05", "2.5E3").
//   Reports and statistics use this rule.
// - NumberRule::FirstNumber: the first number within the label
//   ("10 mg/L" -> 10, "-0.5 %" -> -0.5, "Dose 3" -> 3). The dialogs use it
//   to order the groups a user picks from a sheet.
// "nan", "inf" and "infinity" are never numbers under either rule.
//
// Dose order: control groups first, then numeric doses ascending, then the
// labels that are no number; groups of one rank keep their given order
// (sorts are stable).

#include "platform/table/table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::dose {

enum class NumberRule { WholeLabel, FirstNumber };

// The seven control labels in lower case, in the order above.
const std::vector<std::string>& control_vocabulary();

// `text` without blanks (spaces, tabs, line ends) at either end.
std::string trimmed(std::string_view text);

// True when the trimmed label, in any case, is one of the control labels.
bool is_control_label(std::string_view label);

// The label's number under `rule`; nothing for text that holds none, and
// for non-finite values.
std::optional<double> label_number(std::string_view label, NumberRule rule = NumberRule::WholeLabel);

// The text a Dose cell stands for, as the sheet shows it, trimmed: text as
// written, a whole number plainly ("10"), a real in its shortest round-trip
// form ("10.0", "1e-05"), missing as "".
std::string cell_label(const table::Cell& cell);

// Why a label cannot name a dose group: empty, "nan", "inf" (any case, with
// or without sign); nothing when it can.
std::optional<std::string> label_problem(std::string_view label);

enum class DoseRank { Control = 0, Numeric = 1, Other = 2 };

class DoseLabel {
public:
    DoseLabel() = default;
    explicit DoseLabel(std::string_view label, NumberRule rule = NumberRule::WholeLabel);
    static DoseLabel from_cell(const table::Cell& cell, NumberRule rule = NumberRule::WholeLabel);

    // The trimmed label.
    const std::string& text() const { return text_; }
    bool is_control() const { return rank_ == DoseRank::Control; }
    DoseRank rank() const { return rank_; }
    // The dose as a number: 0 for a control, the label's number for a
    // numeric dose, nothing for a label that is no number.
    std::optional<double> number() const { return number_; }
    // The label's number for a numeric dose, nothing for a control or text.
    std::optional<double> numeric_dose() const
    {
        return rank_ == DoseRank::Numeric ? number_ : std::nullopt;
    }
    // The sort score that report tables print and sort by: -1 for a
    // control, the number for a numeric dose, 999999 for any other label.
    double sort_score() const;

    // Strict weak order of the dose order (rank, then number); labels of
    // the same rank and number are equivalent, so a stable sort keeps them
    // in their given order.
    friend bool dose_before(const DoseLabel& a, const DoseLabel& b);

private:
    std::string text_;
    DoseRank rank_ = DoseRank::Other;
    std::optional<double> number_;
};

// The permutation that puts `labels` in dose order (stable).
std::vector<std::size_t> dose_order(const std::vector<DoseLabel>& labels);
std::vector<std::size_t> dose_order(const std::vector<std::string>& labels,
                                    NumberRule rule = NumberRule::WholeLabel);

// `labels` in dose order, duplicates removed (first occurrence kept).
std::vector<std::string> ordered_unique(const std::vector<std::string>& labels,
                                        NumberRule rule = NumberRule::WholeLabel);

// The rows of `table` in dose order of its `column` (stable); the row
// labels travel with their rows.
table::Table sorted_by_dose(const table::Table& table, const std::string& column = "Dose",
                            NumberRule rule = NumberRule::WholeLabel);

}  // namespace ostrivan::dose
