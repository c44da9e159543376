#pragma once
// algae/: the algae and cyanobacteria growth inhibition test (OECD 201).
// The dialog AlgaeEstimation (algae_estimation_v2.h) gathers the study
// information and starts a run (algae_run.h); everything else here is free
// of windows: the record and hand-off files (algae_record.h), the biomass
// table (algae_biomass.h), growth rates, yield, inhibition and the validity
// criteria (algae_growth.h), ErCx and EyCx (algae_effects.h), NOEC and LOEC
// and the limit test (algae_noec.h), and this header, which ties them into
// the one typed result a report is written from.

#include "algae/algae_biomass.h"
#include "algae/algae_effects.h"
#include "algae/algae_growth.h"
#include "algae/algae_noec.h"
#include "algae/algae_record.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrivan::algae {

enum class TestType { Limit, Definitive };

// The dose-group count against the test type, the same for every report
// format: fewer than 2 groups "Insufficient dose groups for analysis."; 2
// groups need "Limit Test", 3 or more "Definitive Test" ("Test Type
// Mismatch" then "Analysis Halted"). Groups are counted after the control
// labels were pooled into one control.
struct TestTypeCheck {
    std::optional<TestType> type;       // none when refused
    std::vector<AlgaeNotice> notices;   // the refusal, in the order shown
};
TestTypeCheck check_test_type(std::size_t dose_groups, const std::string& test_type);

struct AlgaeAnalysis {
    AlgaeStudyRecord record;
    TestType test_type = TestType::Definitive;
    std::string unit;                // the record's conc, "mg/L" when empty or the form's hint
    table::Table biomass_table;      // the hand-off table as read (the growth-curve figure's input)
    BiomassData data;
    BiomassSummary biomass;
    ControlCultures control;
    ValidityAssessment validity;
    MetricTable growth_rate;
    MetricTable yield;
    // The definitive test only.
    std::optional<EffectConcentrations> ercx;
    std::optional<EffectConcentrations> eycx;
    // NOEC and LOEC (definitive) or the two-group comparison (limit test).
    EndpointTests growth_tests;
    EndpointTests yield_tests;
    GrowthCurve curve;
    // What was done to the data, for the report to say.
    std::vector<std::string> notes;
};

struct AlgaeAnalysisOutcome {
    std::optional<AlgaeAnalysis> analysis;  // none after a refusal
    std::vector<AlgaeNotice> notices;       // why there is no analysis
};

// The whole analysis of a biomass table (the hand-off file as written) under
// a study record. Data errors give "Data Error" with every problem listed;
// the test-type check gives its notices.
AlgaeAnalysisOutcome analyse_algae(const AlgaeStudyRecord& record, const table::Table& biomass_table,
                                   int n_boot = 1000);

}  // namespace ostrivan::algae
