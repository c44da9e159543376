#pragma once
// Small algae sheets made from growth rates: biomass X(t) = X0 exp(mu t) per
// replicate, so that every rate, yield and inhibition is known exactly.
#include "algae/algae_analysis.h"

#include <cmath>
#include <string>
#include <vector>

namespace algae_fixtures {

using ostrivan::table::Cell;
using ostrivan::table::Table;

struct Group {
    std::string label;
    std::vector<double> rates;  // per replicate, 1/day, the same on every day
};

// Dose, Replicate No., 0-hours .. 72-hours (and 96-hours when `days` is 4),
// cells as the sheet holds them (text).
inline Table sheet_of(const std::vector<Group>& groups, int days = 3, double x0 = 10000)
{
    std::vector<ostrivan::table::Label> labels{"Dose", "Replicate No.", "0-hours", "24-hours", "48-hours", "72-hours"};
    if (days == 4)
        labels.emplace_back("96-hours");
    std::vector<std::vector<Cell>> rows;
    for (const auto& g : groups)
        for (std::size_t r = 0; r < g.rates.size(); ++r) {
            std::vector<Cell> row{Cell(g.label), Cell(std::to_string(r + 1))};
            for (int d = 0; d <= days; ++d) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.6f", x0 * std::exp(g.rates[r] * d));
                row.emplace_back(std::string(buf));
            }
            rows.push_back(std::move(row));
        }
    return Table::from_rows(labels, rows);
}

inline ostrivan::algae::AlgaeStudyRecord record(const std::string& test_type = "Definitive Test")
{
    ostrivan::algae::AlgaeStudyRecord r;
    r.study = "ALG-1";
    r.material = "Substance X";
    r.guideline = "OECD 201";
    r.conc = "mg/L";
    r.species = "Pseudokirchneriella subcapita";
    r.exposure = "72 hours";
    r.media = "OECD medium";
    r.analyst = "A. Analyst";
    r.test_type = test_type;
    return r;
}

// A clear concentration response with six control replicates.
inline std::vector<Group> definitive_groups(const std::string& control = "Control")
{
    return {{control, {1.50, 1.46, 1.53, 1.49, 1.44, 1.52}},
            {"1", {1.49, 1.45, 1.51}},
            {"3.2", {1.20, 1.16, 1.23}},
            {"10", {0.71, 0.75, 0.68}},
            {"32", {0.15, 0.12, 0.18}}};
}

}  // namespace algae_fixtures
