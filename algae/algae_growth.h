#pragma once
// Growth of the algae cultures: the average specific growth rate and the
// yield of every replicate with their inhibition against the control, the
// biomass summary, the control cultures (biomass increase, section-by-
// section growth rates and their coefficients of variation) and the three
// OECD 201 validity criteria with their verdicts.
//
// Rates are per day: (ln X_end - ln X_start) / days, the whole period from
// 0 hours to the last time point of the data (72 or 96 hours). The yield is
// X_last - X_0 (cells/mL). Inhibition (%) = (control mean - value) /
// control mean x 100; the control replicates show 0.

#include "algae/algae_biomass.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

enum class Metric { GrowthRate, Yield };
// "Average Growth Rate" and "Yield".
const char* metric_name(Metric metric);

// ---- biomass summary -------------------------------------------------------------

struct BiomassGroupSummary {
    std::string dose;
    bool control = false;
    std::vector<BiomassReplicate> replicates;
    std::vector<std::optional<double>> mean;  // per time point, over the replicates with a value
    std::vector<std::optional<double>> sd;    // sample SD; none below 2 values
};
struct BiomassSummary {
    std::vector<TimePoint> times;
    std::vector<BiomassGroupSummary> groups;  // dose order
    bool has_missing = false;                 // some replicate lacks a biomass value
};
BiomassSummary summarise_biomass(const BiomassData& data);

// ---- growth rate and yield per replicate -----------------------------------------

struct ReplicateValue {
    std::string replicate;
    double value = 0;        // growth rate (1/day) or yield (cells/mL)
    double inhibition = 0;   // percent; 0 for the control replicates
};
struct MetricGroup {
    std::string dose;
    bool control = false;
    std::optional<double> concentration;
    std::vector<ReplicateValue> replicates;
    double mean = 0;
    std::optional<double> sd;               // none below 2 replicates
    double mean_inhibition = 0;
    std::optional<double> sd_inhibition;
};
struct MetricTable {
    Metric metric = Metric::GrowthRate;
    std::string name;                 // metric_name(metric)
    int test_days = 3;                // the period of the metric
    double control_mean = 0;          // above 0 (checked before the table is made)
    std::vector<MetricGroup> groups;  // dose order, the control first
};
// The growth rate or yield of every replicate; nothing and `problem` set
// when the control mean is not above 0 (the control did not grow, so no
// inhibition exists).
struct MetricComputation {
    std::optional<MetricTable> table;
    std::string problem;
};
MetricComputation compute_metric(const BiomassData& data, Metric metric);

// ---- control cultures -----------------------------------------------------------

struct ControlReplicate {
    std::string replicate;
    std::vector<std::optional<double>> biomass;        // per time point
    std::optional<double> factor;                      // X_last / X_0
    std::optional<double> average_rate;                // whole period
    std::vector<std::optional<double>> section_rates;  // per section
    std::optional<double> section_mean, section_sd, section_cv;  // over the replicate's section rates
};
struct RateColumn {
    std::string name;  // "0-3 day" (whole period) or "0-1 day", "1-2 day", ...
    std::optional<double> mean, sd, cv;  // over the control replicates
};
struct ControlCultures {
    std::string period_name;                 // "0-3 day" or "0-4 day"
    std::vector<std::string> section_names;  // "0-1 day", "1-2 day", ...
    std::vector<ControlReplicate> replicates;
    std::optional<double> mean_factor;       // mean of the replicate factors
    std::optional<double> mean_section_cv;   // mean of the replicate section CVs
    RateColumn average_rate;                 // the whole-period column
    std::vector<RateColumn> sections;
};
ControlCultures analyse_control(const BiomassData& data);

// ---- OECD 201 validity criteria ----------------------------------------------------

enum class CriterionId { GrowthFactor, SectionRateCv, AverageRateCv };
enum class Verdict { Passed, Failed, NotAssessed };

struct ValidityCriterion {
    CriterionId id = CriterionId::GrowthFactor;
    Verdict verdict = Verdict::NotAssessed;
    std::optional<double> value;        // as computed
    std::optional<double> shown_value;  // rounded as the table shows it (1 or 4 decimals): the verdict's basis
    int shown_decimals = 4;
    double limit = 0;                   // 16 (at least), 35 or 7/10 (at most)
    std::string species;                // trimmed species text (average-rate CV)
    std::string reason;                 // why not assessed (empty otherwise)
};

struct ValidityAssessment {
    // True when the record names OECD 201, the exposure is 72 hours and the
    // data run over the 72-hour period: only then are the criteria judged.
    bool standard_test = false;
    std::vector<std::string> not_standard_reasons;  // each one sentence
    std::vector<ValidityCriterion> criteria;        // growth factor, section CV, average-rate CV
    const ValidityCriterion& criterion(CriterionId id) const;
};

// True for the species whose average-rate CV limit is 7 %: Pseudokirchneriella
// subcapitata (also spelt "subcapita" as in the preset, and under its names
// Raphidocelis subcapitata and Selenastrum capricornutum) and Desmodesmus
// subspicatus; any case, extra blanks or a strain note allowed.
bool species_has_7_percent_limit(const std::string& species);
// The exposure of the record in hours ("72 hours", "72 h", "72h", "3 days"),
// none when it reads as no duration.
std::optional<double> exposure_hours(const std::string& exposure);
// True when the guideline names OECD test guideline 201.
bool guideline_is_oecd_201(const std::string& guideline);

ValidityAssessment assess_validity(const ControlCultures& control, const BiomassData& data,
                                   const std::string& guideline, const std::string& exposure,
                                   const std::string& species);

// The sentence the report prints under the criterion's table: the verdict,
// or for a criterion not assessed "Not assessed: {reason}".
std::string validity_text(const ValidityCriterion& criterion);

// ---- growth-curve figure -----------------------------------------------------------

struct GrowthCurve {
    std::vector<int> hours;
    struct Line {
        std::string dose;
        std::vector<std::optional<double>> mean_biomass;  // per time point
    };
    std::vector<Line> lines;  // dose order
};
GrowthCurve growth_curve(const BiomassSummary& summary);

}  // namespace ostrivan::algae
