// Dose labels: number rules, control vocabulary and the dose order.

#include "platform/dose/dose_label.h"

#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <set>

namespace ostrivan::dose {

namespace {

// Turns dose label text into a sortable form and orders labels or table rows by it. A label is
// trimmed, then matched against the control vocabulary, and only if that fails is it read as a
// number under the chosen rule. The resulting rank and number drive one comparison, which the
// index sort uses; the list and table functions build on that sort. Apart from the constant
// vocabulary, no state is shared between calls.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string lowered(std::string_view s)
{
    std::string out(s);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first number inside `s`: optional sign (taken only at the start or
// after a character that is neither a letter nor a digit), digits with an
// optional point and fraction (or a point and digits), optional exponent.
std::optional<double> first_number(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool starts_digits = is_digit(s[i]) || (s[i] == '.' && i + 1 < s.size() && is_digit(s[i + 1]));
        if (!starts_digits)
            continue;
        std::size_t begin = i;
        if (i > 0 && (s[i - 1] == '-' || s[i - 1] == '+')) {
            // A hyphen after a letter or digit counts as a separator: "B-5" yields 5, while "x -5"
            // yields -5.
            const bool sign_free = i == 1 || !std::isalnum(static_cast<unsigned char>(s[i - 2]));
            if (sign_free)
                begin = i - 1;
        }
        std::size_t j = i;
        while (j < s.size() && is_digit(s[j]))
            ++j;
        if (j < s.size() && s[j] == '.') {
            ++j;
            while (j < s.size() && is_digit(s[j]))
                ++j;
        }
        if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
            // The exponent is consumed only if a digit follows it, so "5e" or "5 e" still reads as
            // 5 and "2e-3x" reads as 2e-3.
            std::size_t k = j + 1;
            if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                ++k;
            if (k < s.size() && is_digit(s[k])) {
                while (k < s.size() && is_digit(s[k]))
                    ++k;
                j = k;
            }
        }
        const auto value = text::parse_number(s.substr(begin, j - begin), {.allow_surrounding_space = false});
        if (value && std::isfinite(*value))
            return value;
        // The search ends at the first number even when it can't be parsed or isn't finite; later
        // digits are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& control_vocabulary()
{
    // Entries must be lower case, since labels are lowered before the lookup. Zero is matched as
    // text, so "0.00" is not a control label but a numeric dose of 0.
    static const std::vector<std::string> labels = {"control",         "negative control", "vehicle", "vehicle control",
                                                    "solvent control", "0",                "0.0"};
    return labels;
}

std::string trimmed(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank(static_cast<unsigned char>(text[b])))
        ++b;
    // The b bound makes an all-blank label come out empty.
    while (e > b && is_blank(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

bool is_control_label(std::string_view label)
{
    const std::string key = lowered(trimmed(label));
    const auto& v = control_vocabulary();
    return std::find(v.begin(), v.end(), key) != v.end();
}

std::optional<double> label_number(std::string_view label, NumberRule rule)
{
    const std::string t = trimmed(label);
    if (rule == NumberRule::FirstNumber)
        return first_number(t);
    // Here the whole trimmed label must parse, so "10 mg" gives nothing, whereas FirstNumber gives
    // 10.
    const auto value = text::parse_number(t, {.allow_surrounding_space = false});
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

std::string cell_label(const table::Cell& cell)
{
    return trimmed(cell.display_text());
}

std::optional<std::string> label_problem(std::string_view label)
{
    const std::string t = lowered(trimmed(label));
    if (t.empty())
        return std::string("an empty dose label");
    // One leading sign is dropped so that "-inf" and "+NaN" are caught along with the unsigned
    // spellings. Other non-numeric text passes without a problem.
    std::string bare = t;
    if (!bare.empty() && (bare[0] == '+' || bare[0] == '-'))
        bare.erase(0, 1);
    if (bare == "nan" || bare == "inf" || bare == "infinity" || bare == "none")
        return "the dose label \"" + trimmed(label) + "\" is not a dose";
    return std::nullopt;
}

DoseLabel::DoseLabel(std::string_view label, NumberRule rule) : text_(trimmed(label))
{
    // The control test comes first, otherwise "0" would be ranked as a numeric dose. When neither
    // branch applies, rank_ and number_ keep their initial values.
    if (is_control_label(text_)) {
        rank_ = DoseRank::Control;
        number_ = 0.0;
    } else if (auto n = label_number(text_, rule)) {
        rank_ = DoseRank::Numeric;
        number_ = *n;
    }
}

DoseLabel DoseLabel::from_cell(const table::Cell& cell, NumberRule rule)
{
    return DoseLabel(cell_label(cell), rule);
}

double DoseLabel::sort_score() const
{
    switch (rank_) {
    case DoseRank::Control:
        return -1.0;
    case DoseRank::Numeric:
        // Dereferencing is valid because the constructor sets the Numeric rank only together with
        // number_.
        return *number_;
    case DoseRank::Other:
        break;
    }
    return 999999.0;
}

bool dose_before(const DoseLabel& a, const DoseLabel& b)
{
    // The order of the groups follows the declaration order of the DoseRank enumerators, so
    // reordering those changes every sort here.
    if (a.rank_ != b.rank_)
        return a.rank_ < b.rank_;
    // Numbers are finite by construction, so no NaN can break the strict weak ordering that the
    // sort requires. Equal doses, and labels sharing another rank, compare as ties.
    if (a.rank_ == DoseRank::Numeric)
        return *a.number_ < *b.number_;
    return false;
}

std::vector<std::size_t> dose_order(const std::vector<DoseLabel>& labels)
{
    std::vector<std::size_t> order(labels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts positions, not labels: "10", "control", "2" gives 1, 2, 0. Stability keeps ties in
    // input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return dose_before(labels[a], labels[b]); });
    return order;
}

std::vector<std::size_t> dose_order(const std::vector<std::string>& labels, NumberRule rule)
{
    std::vector<DoseLabel> parsed;
    parsed.reserve(labels.size());
    for (const auto& l : labels)
        parsed.emplace_back(l, rule);
    return dose_order(parsed);
}

std::vector<std::string> ordered_unique(const std::vector<std::string>& labels, NumberRule rule)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (std::size_t i : dose_order(labels, rule))
        if (seen.insert(labels[i]).second)
            out.push_back(labels[i]);
    return out;
}

table::Table sorted_by_dose(const table::Table& table, const std::string& column, NumberRule rule)
{
    const auto c = table.find_column(column);
    // An unknown column is no error: the table comes back in its existing row order.
    if (!c)
        return table;
    std::vector<DoseLabel> labels;
    labels.reserve(table.row_count());
    for (std::size_t r = 0; r < table.row_count(); ++r)
        labels.push_back(DoseLabel::from_cell(table.at(r, *c), rule));
    return table.take_rows(dose_order(labels));
}

}  // namespace ostrivan::dose
