/*
 * Turns the numbers of a design into a data sheet with one row per replicate, and computes the
 * window heights for the forms. Each layout function prepares the column labels and one set of
 * fill texts, then adds the control group, the treated groups and, where they apply, the positive
 * controls; the order of these calls is the order of the rows. The row counts are worked out
 * separately in 64 bits, so a design can be measured without building its table. Group or
 * replicate counts of zero or less add no rows.
 */
#include "sheet/template_layouts.h"

#include "platform/dose/dose_label.h"

#include <algorithm>

namespace ostrivan::templates {

using table::Cell;
using table::Label;
using table::Table;

// The control vocabulary of the dose labels, each word capitalised.
const std::vector<std::string>& control_labels()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (std::string label : dose::control_vocabulary()) {
            bool word_start = true;
            for (char& c : label) {
                // Only the letters a to z are changed, and only at the start or after a space:
                // "water control" would become "Water Control", while other bytes stay as they
                // are.
                if (word_start && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
                word_start = c == ' ';
            }
            out.push_back(std::move(label));
        }
        return out;
    }();
    return labels;
}

// The control counts as one of the doses, so one less is multiplied by the dose replicates: 4
// control replicates, 6 doses and 3 dose replicates give 4 + 5 * 3 = 19. Negative numbers count as
// 0, just as the layout loops add nothing for them.
std::int64_t rows_of_groups(std::int64_t control_replicates, std::int64_t doses_including_control,
                            std::int64_t dose_replicates)
{
    const std::int64_t c = std::max<std::int64_t>(control_replicates, 0);
    const std::int64_t groups = std::max<std::int64_t>(doses_including_control - 1, 0);
    const std::int64_t r = std::max<std::int64_t>(dose_replicates, 0);
    return c + groups * r;  // each factor fits in 32 bits, so no overflow
}

// Counts the rows add_positive_controls makes and must follow its rule that a control without a
// dose entry has 1 dose. Three controls with doses {2, 4} and 2 replicates give 4 + 8 + 2 = 14.
std::int64_t rows_of_positive_controls(const PositiveControls& pc)
{
    const std::int64_t q = std::max(pc.replicates, 0);
    std::int64_t rows = 0;
    for (int i = 0; i < pc.count; ++i) {
        const std::int64_t d = i < static_cast<int>(pc.doses.size()) ? pc.doses[i] : 1;
        rows += std::max<std::int64_t>(d, 0) * q;
        // A result above the limit is therefore a partial sum, fit for the comparison but not as
        // the number of rows.
        if (rows > max_layout_rows)
            return rows;  // already too large; stop before the sum could overflow
    }
    return rows;
}

namespace {

// Builds a table row by row: the dose label, the replicate number and the
// text of the other columns.
class LayoutBuilder {
public:
    // The labels fix the width of the table. Each row gets the dose, the replicate number and the
    // fill, so the fill must hold two texts fewer than there are labels.
    explicit LayoutBuilder(std::vector<std::string> labels) : labels_(std::move(labels)) {}

    // `count` rows of one group; `fill` gives the cells after `Replicate No.`.
    void add_group(const std::string& dose, int count, const std::vector<std::string>& fill)
    {
        // Replicate numbers start again at 1 in each group.
        for (int rep = 1; rep <= count; ++rep) {
            std::vector<std::string> row;
            row.reserve(labels_.size());
            row.push_back(dose);
            row.push_back(std::to_string(rep));
            row.insert(row.end(), fill.begin(), fill.end());
            rows_.push_back(std::move(row));
        }
    }

    // Turns the rows into columns, text c of each row going to column c. row[c] is not
    // range-checked, so it relies on the width rule of add_group. Without rows the columns keep
    // their labels and have no cells.
    Table finish() const
    {
        std::vector<table::Column> columns;
        columns.reserve(labels_.size());
        for (std::size_t c = 0; c < labels_.size(); ++c) {
            table::Column column;
            column.label = Label(labels_[c]);
            column.cells.reserve(rows_.size());
            for (const auto& row : rows_)
                column.cells.emplace_back(row[c]);
            columns.push_back(std::move(column));
        }
        return Table::from_columns(std::move(columns));
    }

private:
    std::vector<std::string> labels_;
    std::vector<std::vector<std::string>> rows_;
};

std::vector<std::string> concat(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Each dose of each positive control is a group of its own with an empty dose cell: one control
// with 2 doses and 3 replicates gives the replicate numbers 1, 2, 3, 1, 2, 3. A null `pc` adds
// nothing.
void add_positive_controls(LayoutBuilder& builder, const PositiveControls* pc,
                           const std::vector<std::string>& fill)
{
    if (!pc)
        return;
    for (int i = 0; i < pc->count; ++i) {
        const int dose_groups = i < static_cast<int>(pc->doses.size()) ? pc->doses[i] : 1;
        for (int g = 0; g < dose_groups; ++g)
            builder.add_group("", pc->replicates, fill);
    }
}

}  // namespace

// Here `doses` includes the control only when there is one: 5 doses give a control and 4 treated
// groups with it, and 5 treated groups without it.
Table range_layout(bool include_control, int doses, int control_replicates, int dose_replicates,
                   int organisms, const std::vector<std::string>& observation_names)
{
    LayoutBuilder builder(concat({"Dose", "Replicate No.", "No. Exposed"}, observation_names));
    std::vector<std::string> fill{std::to_string(organisms)};
    // Open cells hold a single space in this layout, as do the dose cells of the treated groups;
    // the other layouts leave theirs empty.
    fill.insert(fill.end(), observation_names.size(), " ");
    int treated_groups = doses;
    if (include_control) {
        builder.add_group("Control", control_replicates, fill);
        treated_groups = doses - 1;
    }
    for (int g = 0; g < treated_groups; ++g)
        builder.add_group(" ", dose_replicates, fill);
    return builder.finish();
}

Table count_layout(const std::string& control_label, int doses, int control_replicates,
                   int dose_replicates, const PositiveControls* positive_controls,
                   const std::vector<std::string>& endpoint_names)
{
    LayoutBuilder builder(concat({"Dose", "Replicate No."}, endpoint_names));
    const std::vector<std::string> fill(endpoint_names.size(), "");
    builder.add_group(control_label, control_replicates, fill);
    // The control group above is one of the doses, so 6 doses leave 5 treated groups.
    for (int g = 0; g < doses - 1; ++g)
        builder.add_group("", dose_replicates, fill);
    add_positive_controls(builder, positive_controls, fill);
    return builder.finish();
}

Table quantal_endpoint_layout(const std::string& control_label, int doses, int control_replicates,
                              int dose_replicates, int organisms,
                              const std::vector<std::string>& observation_names)
{
    LayoutBuilder builder(concat({"Dose", "Replicate No.", "No. Exposed"}, observation_names));
    // The number of organisms is repeated in each row under "No. Exposed"; the observation cells
    // after it start empty.
    std::vector<std::string> fill{std::to_string(organisms)};
    fill.insert(fill.end(), observation_names.size(), "");
    builder.add_group(control_label, control_replicates, fill);
    for (int g = 0; g < doses - 1; ++g)
        builder.add_group("", dose_replicates, fill);
    return builder.finish();
}

namespace {
std::string trim_blanks(const std::string& s)
{
    const char* ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    // Text of white space only has to leave here, because substr() throws when it starts at npos.
    // For "  a b " the ends are 2 and 4, which gives the 3 characters "a b".
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}
}  // namespace

// Applying this to its own result changes nothing, so the layout accepts a header as typed or one
// already trimmed.
std::string initial_exposed_header_text(const std::string& typed)
{
    std::string h = trim_blanks(typed);
    return h.empty() ? std::string(default_initial_exposed_header) : h;
}

Table quantal_statistical_layout(const std::string& control_label, int doses, int control_replicates,
                                 int dose_replicates, const PositiveControls* positive_controls,
                                 const std::string& initial_exposed_header,
                                 const std::vector<std::string>& names)
{
    LayoutBuilder builder(concat({"Dose", "Replicate No.", initial_exposed_header_text(initial_exposed_header)},
                                 names));
    // One cell more than there are names, for the initial-exposed column, which also starts empty.
    const std::vector<std::string> fill(names.size() + 1, "");
    builder.add_group(control_label, control_replicates, fill);
    for (int g = 0; g < doses - 1; ++g)
        builder.add_group("", dose_replicates, fill);
    add_positive_controls(builder, positive_controls, fill);
    return builder.finish();
}

Table algae_layout(int doses, int control_replicates, int dose_replicates,
                   const std::string& initial_biomass, const std::string& control_label,
                   int duration_hours)
{
    std::vector<std::string> labels{"Dose", "Replicate No.", "0-hours", "24-hours", "48-hours", "72-hours"};
    // Only this exact duration adds the last column; other values end the sheet at 72 hours.
    if (duration_hours == extended_test_duration)
        labels.push_back("96-hours");
    // Dose and replicate number come from add_group, so 6 labels need 4 fill texts and 7 need 5.
    // The first lies under "0-hours" and gives each row the same starting biomass.
    std::vector<std::string> fill(labels.size() - 2, "");
    fill[0] = initial_biomass;
    LayoutBuilder builder(labels);
    builder.add_group(control_label, control_replicates, fill);
    for (int g = 0; g < doses - 1; ++g)
        builder.add_group("", dose_replicates, fill);
    return builder.finish();
}

// Each block adds its height only while it is shown: 2 dose fields and 3 names give 460 + 129 +
// 176 = 765. There is no upper limit here; grow_to fits the result to the screen.
WindowSize count_window_size(bool positive_controls, int dose_fields, int names)
{
    int h = 460;
    if (positive_controls)
        h += 65 + 32 * dose_fields;
    if (names > 0)
        h += 32 * names + 80;
    return {600, h};
}

WindowSize quantitative_window_size(bool positive_controls, int dose_fields, int names)
{
    int h = 420;
    if (positive_controls)
        h += 80 + 30 * dose_fields;
    if (names > 0)
        h += 28 * names + 100;
    // 4 dose fields and 10 names would need 420 + 200 + 380 = 1000 and are held at 900.
    return {580, std::min(h, 900)};
}

WindowSize quantal_statistical_window_size(bool positive_controls, int dose_fields, int names,
                                           int screen_height)
{
    int h = 600;
    if (positive_controls)
        h += 100 + 38 * dose_fields;
    h += 40 * names;
    // Leaves 100 pixels of the screen's height free: 3 dose fields and 8 names need 600 + 214 +
    // 320 = 1134, which a screen of 1080 limits to 980.
    return {580, std::min(h, screen_height - 100)};
}

WindowSize quantal_endpoint_window_size(int names, int screen_height)
{
    // 5 names need 725, but on a screen 768 high the limit of 668 applies.
    return {550, std::min(550 + 35 * names, screen_height - 100)};
}

WindowSize range_window_size(int names)
{
    // The 80 is added even without names, so the least height is 480; 4 names give 600.
    return {580, 400 + 30 * names + 80};
}

}  // namespace ostrivan::templates
