#include "algae/algae_biomass.h"

#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace ostrivan::algae {

using table::Cell;
using table::Table;

namespace {

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string row_name(std::size_t sheet_row) { return "row " + std::to_string(sheet_row); }

bool blank(const Cell& c) { return c.is_missing() || dose::trimmed(c.display_text()).empty(); }

// A biomass cell: missing for an empty cell or "-", a number, or a problem.
struct BiomassCell {
    std::optional<double> value;
    bool unreadable = false;
};

BiomassCell biomass_cell(const Cell& c)
{
    if (blank(c))
        return {};
    const std::string text = dose::trimmed(c.display_text());
    if (text == "-")
        return {};
    if (auto v = c.to_number(); v && std::isfinite(*v))
        return {v, false};
    return {std::nullopt, true};
}

std::string shown(double v) { return text::shortest_real(v); }

}  // namespace

std::optional<int> time_column_hours(const std::string& column_name)
{
    const std::string name = lowered(dose::trimmed(column_name));
    for (int h : {0, 24, 48, 72, 96}) {
        const std::string n = std::to_string(h);
        for (const std::string& form : {n + "-hour", n + "-hours", n + " hour", n + " hours"})
            if (name == form)
                return h;
    }
    return std::nullopt;
}

BiomassReading read_biomass(const Table& sheet)
{
    BiomassReading out;
    auto& problems = out.problems;
    const auto dose_col = sheet.find_column("Dose");
    const auto rep_col = sheet.find_column("Replicate No.");
    if (!dose_col)
        problems.push_back("The data sheet has no 'Dose' column.");
    if (!rep_col)
        problems.push_back("The data sheet has no 'Replicate No.' column.");

    // Time columns by hours; a second column of the same hours is an error.
    std::vector<std::pair<int, std::size_t>> time_cols;
    std::vector<std::string> ignored;
    for (std::size_t c = 0; c < sheet.column_count(); ++c) {
        if ((dose_col && c == *dose_col) || (rep_col && c == *rep_col))
            continue;
        const std::string name = sheet.column_label(c).text();
        const auto h = time_column_hours(name);
        if (!h) {
            ignored.push_back(name);
            continue;
        }
        if (std::any_of(time_cols.begin(), time_cols.end(), [&](const auto& t) { return t.first == *h; }))
            problems.push_back("The data sheet has two biomass columns for " + std::to_string(*h) + " hours.");
        time_cols.emplace_back(*h, c);
    }
    std::sort(time_cols.begin(), time_cols.end());
    std::string ignored_96;
    // An empty 96-hour column is an unused template column.
    if (!time_cols.empty() && time_cols.back().first == 96) {
        const auto& cells = sheet.cells(time_cols.back().second);
        if (std::all_of(cells.begin(), cells.end(), blank)) {
            ignored_96 = sheet.column_label(time_cols.back().second).text();
            time_cols.pop_back();
        }
    }
    for (int h : {0, 24, 48, 72})
        if (std::none_of(time_cols.begin(), time_cols.end(), [&](const auto& t) { return t.first == h; }))
            problems.push_back("The data sheet has no biomass column for " + std::to_string(h) +
                               " hours (accepted names: '" + std::to_string(h) + "-hours', '" + std::to_string(h) +
                               "-hour', '" + std::to_string(h) + " hours' or '" + std::to_string(h) + " hour').");
    if (!problems.empty())
        return out;

    BiomassData data;
    for (const auto& [h, c] : time_cols)
        data.times.push_back({h, h / 24, sheet.column_label(c).text(), std::to_string(h / 24) + "-day"});
    data.test_days = data.times.back().day;
    if (!ignored_96.empty())
        data.notes.push_back("The column '" + ignored_96 +
                             "' holds no biomass; the test period is 72 hours.");
    if (!ignored.empty()) {
        std::string list;
        for (const auto& n : ignored)
            list += (list.empty() ? "'" : ", '") + n + "'";
        data.notes.push_back("Columns that are no biomass time point were not analysed: " + list + ".");
    }

    // Rows into groups, in sheet order first.
    std::vector<DoseGroup> groups;
    std::size_t blank_rows = 0;
    for (std::size_t r = 0; r < sheet.row_count(); ++r) {
        const std::size_t sheet_row = r + 1;
        const Cell& dose_cell = sheet.at(r, *dose_col);
        std::vector<BiomassCell> cells;
        bool any_value = false;
        for (const auto& [h, c] : time_cols) {
            cells.push_back(biomass_cell(sheet.at(r, c)));
            any_value = any_value || cells.back().value || cells.back().unreadable;
        }
        const std::string label = dose::cell_label(dose_cell);
        if (label.empty()) {
            if (any_value)
                problems.push_back("The biomass of " + row_name(sheet_row) + " has no dose label.");
            else
                ++blank_rows;
            continue;
        }
        if (auto why = dose::label_problem(label)) {
            problems.push_back("The dose label '" + label + "' of " + row_name(sheet_row) + " cannot name a dose group: " +
                               *why + ".");
            continue;
        }
        const dose::DoseLabel dl(label);
        if (dl.rank() == dose::DoseRank::Numeric && !(*dl.number() > 0)) {
            problems.push_back("The dose '" + label + "' of " + row_name(sheet_row) +
                               " is no positive concentration; label the control group 'Control'.");
            continue;
        }
        for (std::size_t t = 0; t < cells.size(); ++t) {
            const std::string where = "The biomass at " + std::to_string(data.times[t].hours) + " hours of " +
                                      row_name(sheet_row) + " (dose " + label + ")";
            if (cells[t].unreadable)
                problems.push_back(where + " is no number: '" +
                                   dose::trimmed(sheet.at(r, time_cols[t].second).display_text()) + "'.");
            else if (cells[t].value && !(*cells[t].value > 0))
                problems.push_back(where + " is " + shown(*cells[t].value) +
                                   "; a biomass must be above 0 for growth rates to exist.");
        }
        const Cell& rep_cell = sheet.at(r, *rep_col);
        std::string replicate;
        if (auto v = rep_cell.to_number(); v && text::is_whole(*v))
            replicate = text::format_fixed(*v, 0);
        else
            replicate = dose::trimmed(rep_cell.display_text());
        if (replicate.empty()) {
            problems.push_back("The replicate number of " + row_name(sheet_row) + " (dose " + label + ") is empty.");
            continue;
        }
        BiomassReplicate rep{replicate, sheet_row, {}};
        for (const auto& c : cells)
            rep.biomass.push_back(c.value);

        // The group: every control label forms the one control group.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const DoseGroup& g) {
            return dl.is_control() ? g.control : (!g.control && g.label == dl.text());
        });
        if (it == groups.end()) {
            DoseGroup g;
            g.label = dl.text();
            g.control = dl.is_control();
            g.concentration = dl.numeric_dose();
            groups.push_back(std::move(g));
            it = std::prev(groups.end());
        }
        if (std::find(it->sheet_labels.begin(), it->sheet_labels.end(), dl.text()) == it->sheet_labels.end())
            it->sheet_labels.push_back(dl.text());
        // A replicate number twice in a group (pooled controls: twice under one label).
        for (const auto& other : it->replicates) {
            if (other.replicate != rep.replicate)
                continue;
            const std::string other_label = dose::cell_label(sheet.at(other.sheet_row - 1, *dose_col));
            if (!it->control || other_label == dl.text())
                problems.push_back("The dose group " + label + " holds the replicate number " + replicate +
                                   " twice (" + row_name(other.sheet_row) + " and " + row_name(sheet_row) + ").");
        }
        it->replicates.push_back(std::move(rep));
    }
    if (blank_rows > 0)
        data.notes.push_back(std::to_string(blank_rows) + " empty sheet row(s) without dose label and biomass were "
                                                          "skipped.");
    if (!problems.empty())
        return out;

    // Pooled controls keep every replicate under a number of its own.
    for (DoseGroup& g : groups) {
        if (!g.control || g.sheet_labels.size() < 2)
            continue;
        std::string list;
        for (const auto& l : g.sheet_labels)
            list += (list.empty() ? "'" : ", '") + l + "'";
        data.notes.push_back("The control groups " + list + " were pooled into one control ('" + g.label + "', " +
                             std::to_string(g.replicates.size()) + " replicates).");
        std::set<std::string> seen;
        for (auto& rep : g.replicates)
            if (!seen.insert(rep.replicate).second) {
                const std::string sheet_label = dose::cell_label(sheet.at(rep.sheet_row - 1, *dose_col));
                rep.replicate = sheet_label + " " + rep.replicate;
            }
    }

    // Replicates without the initial or the final biomass give no rate.
    const std::size_t last = data.times.size() - 1;
    for (DoseGroup& g : groups) {
        std::vector<BiomassReplicate> kept;
        for (auto& rep : g.replicates) {
            if (rep.biomass.front() && rep.biomass[last]) {
                kept.push_back(std::move(rep));
                continue;
            }
            data.notes.push_back("Replicate " + rep.replicate + " of dose " + g.label + " (" + row_name(rep.sheet_row) +
                                 ") was left out: it has no biomass at " +
                                 (rep.biomass.front() ? std::to_string(data.times[last].hours) : std::string("0")) +
                                 " hours.");
        }
        g.replicates = std::move(kept);
        if (g.replicates.empty() && !g.control)
            data.notes.push_back("The dose group " + g.label + " has no replicate with biomass at 0 and " +
                                 std::to_string(data.times[last].hours) + " hours and was left out.");
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const DoseGroup& g) { return g.replicates.empty() && !g.control; }),
                 groups.end());

    const auto control = std::find_if(groups.begin(), groups.end(), [](const DoseGroup& g) { return g.control; });
    if (control == groups.end()) {
        problems.push_back("The data hold no control group: label the control cultures 'Control' (or 'Negative "
                           "Control', 'Vehicle', 'Vehicle Control', 'Solvent Control', '0', '0.0').");
        return out;
    }
    if (control->replicates.empty()) {
        problems.push_back("No control replicate has biomass at 0 and " + std::to_string(data.times[last].hours) +
                           " hours.");
        return out;
    }

    // Dose order: control, numeric doses ascending, other labels.
    std::vector<dose::DoseLabel> labels;
    for (const auto& g : groups)
        labels.emplace_back(g.control ? std::string("Control") : g.label);
    for (std::size_t i : dose::dose_order(labels))
        data.groups.push_back(std::move(groups[i]));
    for (const auto& g : data.groups)
        if (!g.control && !g.concentration)
            data.notes.push_back("The dose group '" + g.label +
                                 "' is no concentration: it is tested against the control but never gives a NOEC, "
                                 "a LOEC or a point of an effect-concentration fit.");
    out.data = std::move(data);
    return out;
}

}  // namespace ostrivan::algae
