#include "point/point_run.h"

#include "platform/csv/csv.h"
#include "platform/dose/dose_label.h"
#include "platform/text/number_text.h"
#include "shell/app_utils.h"
#include "shell/report_build_thread.h"
#include "shell/report_output.h"
#include "point/report_endpoint.h"

#include <QThread>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ostrivan::point {

namespace {

std::shared_ptr<spdlog::logger> run_log()
{
    return setup_module_logger("point_estimation_v2", "point_estimation_v2.log");
}

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string join(const std::vector<std::string>& items, const std::string& sep)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? sep : "") + items[i];
    return out;
}

// The numbers of a column (nothing for cells that are not numbers).
std::vector<std::optional<double>> numbers_of(const Table& t, const std::string& column)
{
    std::vector<std::optional<double>> out;
    const auto& cells = t.column(column).cells;
    out.reserve(cells.size());
    for (const Cell& c : cells)
        out.push_back(c.to_number());
    return out;
}

std::vector<std::string> dose_labels(const Table& t)
{
    std::vector<std::string> out;
    for (const Cell& c : t.column("Dose").cells)
        out.push_back(dose_text(c));
    return out;
}

}  // namespace

const std::vector<std::string>& control_keywords() { return dose::control_vocabulary(); }

std::string trimmed(std::string_view text) { return dose::trimmed(text); }

bool is_control_label(std::string_view label) { return dose::is_control_label(label); }

std::string dose_text(const Cell& cell) { return cell.display_text(); }

std::optional<double> dose_number(std::string_view label) { return dose::label_number(label); }

// ---- methods ---------------------------------------------------------------

const std::vector<PointMethod>& point_methods()
{
    static const std::vector<PointMethod> m = {
        {"Moving-Average Angle", "moving", "moving_initial_data.csv", "moving_pdf_report_v1", "moving_create_pdf",
         "moving_word_report_v1", "moving_create_word", "Moving Average-Angle Method", "moving_pdf_report_v1.log",
         "moving_word_report_v1.log", "MOVING-AVERAGE", "Error loading data in Moving Report: {error}"},
        {"Spearman-Karber", "sk", "sk_initial_data.csv", "sk_pdf_report_v1", "sk_create_pdf", "sk_word_report_v1",
         "sk_create_word", "Spearman-Karber Method", "sk_pdf_report_v1.log", "sk_word_report_v1.log",
         "SPEARMAN-KARBER", "Error loading data in SK Report: {error}"},
        {"Trimmed Spearman-Karber", "tsk", "tsk_initial_data.csv", "tsk_pdf_report_v1", "tsk_create_pdf",
         "tsk_word_report_v1", "tsk_create_word", "Trimmed Spearman-Karber Method", "tsk_pdf_report_v1.log",
         "tsk_word_report_v1.log", "TSK", "Error loading data: {error}"},
        {"Probit", "probit", "probit_initial_data.csv", "probit_mlh_pdf_report_v1", "probit_create_pdf",
         "probit_mlh_word_report_v1", "probit_create_word", "Probit: Maximum Likelihood Estimation",
         "probit_mlh_pdf_report_v1.log", "probit_word_pdf_report_v1.log", "PROBIT", "Error loading data: {error}"},
        {"Logit", "logit", "logit_initial_data.csv", "logit_pdf_report_v1", "logit_create_pdf",
         "logit_word_report_v1", "logit_create_word", "Logit Method", "logit_pdf_report_v1.log",
         "logit_word_report_v1.log", "LOGIT", "Error loading data: {error}"},
        {"ICp", "icp", "icp_initial_data.csv", "quantitative_point_pdf_report_v2", "icp_create_pdf",
         "quantitative_point_word_report_v1", "quantitative_point_create_word",
         "Linear and Nonlinear Regression Method", "quantitative_point_pdf_report_v2.log",
         "quantitative_point_word_report_v2.log", "QUANTITATIVE POINT", "Error loading data: {error}"},
        {"No-Effect", "noeffect", "no_effect_initial_data.csv", "no_effect_pdf_report_v2", "no_effect_create_pdf",
         "no_effect_word_report_v1", "no_effect_create_word", "Not Applicable", "no_effect_pdf_report_v2.log",
         "no_effect_word_report_v2.log", "NO-EFFECT", "Error loading data: {error}"},
        {"Graphical Method", "graphical", "graphical_initial_data.csv", "graphical_pdf_report_v1",
         "graphical_create_pdf", "graphical_word_report_v1", "graphical_create_word",
         "Graphical Interpolation Method", "graphical_pdf_report_v1.log", "graphical_word_report_v1.log",
         "GRAPHICAL", "Error loading data: {error}"},
    };
    return m;
}

const PointMethod* find_point_method(std::string_view name)
{
    for (const auto& m : point_methods())
        if (m.name == name)
            return &m;
    return nullptr;
}

// ---- record ------------------------------------------------------------------

const std::vector<std::string>& point_record_columns()
{
    static const std::vector<std::string> c = {"study",   "material",   "conc",      "species",
                                               "sex",     "endpoint",   "media",     "analyst",
                                               "test_title", "guideline", "report_format", "data_type"};
    return c;
}

fs::path point_support_folder() { return resource_path("hesk/app_support"); }
fs::path point_record_path() { return resource_path("hesk/app_support/point_enter_df.csv"); }
fs::path data_treatment_file(const fs::path& hand_off)
{
    return hand_off.parent_path() / (hand_off.stem().string() + "_treatment.csv");
}

Table point_record_table(const PointStudyRecord& r)
{
    std::vector<table::Label> labels;
    for (const auto& c : point_record_columns())
        labels.emplace_back(c);
    return Table::from_rows(labels, {{Cell(r.study), Cell(r.material), Cell(r.conc), Cell(r.species), Cell(r.sex),
                                      Cell(r.endpoint), Cell(r.media), Cell(r.analyst), Cell(r.test_title),
                                      Cell(r.guideline), Cell(r.report_format), Cell(r.data_type)}});
}

void write_point_record(const PointStudyRecord& record, const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        throw std::runtime_error("could not create the folder " + path.parent_path().string() + ": " + ec.message());
    csv::write_file(point_record_table(record), path);
}

bool point_record_complete(const PointStudyRecord& r)
{
    for (const std::string* v : {&r.study, &r.material, &r.conc, &r.species, &r.sex, &r.endpoint, &r.media,
                                 &r.analyst, &r.test_title, &r.guideline, &r.report_format, &r.data_type})
        if (trimmed(*v).empty())
            return false;
    return true;
}

void show_notice(const Notice& n, QWidget* parent) { ui().message(n.kind, n.title, n.text, parent); }

// ---- tables ------------------------------------------------------------------

Table order_doses(const Table& t)
{
    Table out = t.take_rows(dose::dose_order(dose_labels(t)));
    out.renumber_rows();
    return out;
}

PreparedColumn prepare_single_column_data(const Table& base, const std::string& column, const std::string& data_type,
                                          const std::string& initial_count_column)
{
    PreparedColumn r;
    if (!base.has_column("Dose")) {
        r.notice = {MessageKind::Error, "Data Error", "The data have no 'Dose' column."};
        return r;
    }
    if (!base.has_column(column)) {
        r.notice = {MessageKind::Error, "Data Error", QString("The column '%1' was not found in the data.").arg(q(column))};
        return r;
    }
    if (data_type == kQuantalData) {
        if (initial_count_column.empty()) {
            r.notice = {MessageKind::Error, "Selection Error",
                        "For 'Quantal Data', you must select the 'Initial Exposed Data Column'."};
            return r;
        }
        if (!base.has_column(initial_count_column)) {
            r.notice = {MessageKind::Error, "Data Error",
                        QString("The selected initial count column '%1' was not found in the data.")
                            .arg(q(initial_count_column))};
            return r;
        }
        const auto labels = dose_labels(base);
        const auto exposed = numbers_of(base, initial_count_column);
        const auto responding = numbers_of(base, column);
        std::map<std::string, std::pair<double, double>> sums;  // ascending text order
        for (std::size_t i = 0; i < labels.size(); ++i) {
            auto& s = sums[labels[i]];
            if (exposed[i])
                s.first += *exposed[i];
            if (responding[i])
                s.second += *responding[i];
        }
        std::vector<std::vector<Cell>> rows;
        for (const auto& [label, s] : sums)
            rows.push_back({Cell(label), Cell(s.first), Cell(s.second)});
        r.table = order_doses(Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows));
        return r;
    }
    if (data_type == kCountData || data_type == kContinuousData) {
        if (!base.has_column("Replicate No.")) {
            r.notice = {MessageKind::Error, "Data Error",
                        QString("'%1' requires a 'Replicate No.' column.").arg(q(data_type))};
            return r;
        }
        std::vector<std::vector<Cell>> rows;
        const auto& dose = base.column("Dose").cells;
        const auto& rep = base.column("Replicate No.").cells;
        const auto& val = base.column(column).cells;
        for (std::size_t i = 0; i < base.row_count(); ++i)
            rows.push_back({Cell(dose_text(dose[i])), rep[i], val[i]});
        r.table = order_doses(Table::from_rows({"Dose", "Replicate No.", "Response"}, rows));
        return r;
    }
    r.notice = {MessageKind::Error, "Internal Error", QString("Invalid data type '%1' encountered.").arg(q(data_type))};
    return r;
}

FilterResult filter_invalid_doses_for_column(const Table& t, const std::string& column_name)
{
    FilterResult r;
    std::string data_col;
    if (t.has_column("Response"))
        data_col = "Response";
    else if (t.has_column("No. Responding"))
        data_col = "No. Responding";
    else
        data_col = t.column_label(t.column_count() - 1).text();

    const auto labels = dose_labels(t);
    const auto values = numbers_of(t, data_col);
    std::map<std::string, bool> has_data;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!has_data.count(labels[i]))
            order.push_back(labels[i]);
        has_data[labels[i]] = has_data[labels[i]] || values[i].has_value();
    }
    std::set<std::string> drop;
    for (const auto& [label, ok] : has_data)
        if (!ok) {
            r.removed.push_back(label);  // std::map: ascending text order
            drop.insert(label);
        }
    // A treatment group in which nobody was exposed tells nothing about the
    // response; it is left out rather than letting it decide the method.
    if (t.has_column("No. Exposed") && t.has_column("No. Responding")) {
        const auto exposed = numbers_of(t, "No. Exposed");
        const auto resp = numbers_of(t, "No. Responding");
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (!is_control_label(labels[i]) && exposed[i] && *exposed[i] == 0 && (!resp[i] || *resp[i] == 0) &&
                !drop.count(labels[i])) {
                r.no_exposed.push_back(labels[i]);
                drop.insert(labels[i]);
            }
        if (!r.no_exposed.empty())
            OST_LOG_WARNING(run_log(), "For column '{}', dose group(s) with 0 exposed organisms left out of the analysis: {}",
                            column_name, join(r.no_exposed, ", "));
    }
    if (drop.empty()) {
        r.table = t;
        return r;
    }
    if (!r.removed.empty())
        OST_LOG_WARNING(run_log(), "For column '{}', auto-filtering dose group(s) with no valid data: {}", column_name,
                        join(r.removed, ", "));
    Table reduced = t.select_rows([&](const Table& tt, std::size_t row) {
        return !drop.count(dose_text(tt.at(row, "Dose")));
    });
    reduced.renumber_rows();
    std::set<std::string> remaining;
    for (const auto& l : dose_labels(reduced))
        remaining.insert(l);
    if (remaining.size() < 2) {
        std::vector<std::string> all(drop.begin(), drop.end());
        r.notice = Notice{MessageKind::Warning, "Analysis Skipped",
                          QString("Analysis for the column '%1' was skipped.\n\nReason: After removing dose group(s) "
                                  "with no data (%2), less than two valid dose groups remained.")
                              .arg(q(column_name), q(join(all, ", ")))};
        return r;
    }
    r.table = std::move(reduced);
    return r;
}

// ---- data treatment ------------------------------------------------------------

namespace {

constexpr const char* kNoData = "no data";
constexpr const char* kNoExposed = "no organisms exposed";
constexpr const char* kAbbottApplied = "Abbott applied";
constexpr const char* kAbbottDeclined = "Abbott declined";
constexpr const char* kAbbottAboveLimit = "Abbott above limit";
constexpr const char* kObserved = "observed";
constexpr const char* kMethodRule = "method rule";

}  // namespace

const ObservedGroup* AbbottRecord::observed_group(const std::string& dose) const
{
    for (const ObservedGroup& g : observed)
        if (g.dose == dose)
            return &g;
    return nullptr;
}

namespace {

// "(3 of 5)": how many of the treatment groups.
std::string of_groups(int n, int of) { return "(" + std::to_string(n) + " of " + std::to_string(of) + ")"; }

struct RuleKey {
    MethodRule rule;
    const char* key;
};
constexpr RuleKey kRuleKeys[] = {
    {MethodRule::TopBelowHalf, "top below half"},
    {MethodRule::NoPartialTwoAboveHalf, "no partial, two above half"},
    {MethodRule::NoPartialOneAboveHalf, "no partial, one above half"},
    {MethodRule::OnePartial, "one partial"},
    {MethodRule::FewPartialRising, "two or three partial, rising"},
    {MethodRule::FewPartialFalling, "two or three partial, falling"},
    {MethodRule::ManyPartialRising, "four or more partial, rising"},
    {MethodRule::ManyPartialFalling, "four or more partial, falling"},
    {MethodRule::ContinuousResponse, "continuous response"},
};

}  // namespace

std::string method_reason_text(const std::string& method, const MethodReason& w)
{
    const std::string partial = " show a partial response (between 0 and 100 %)";
    const std::string count = of_groups(w.partial, w.treatment_groups);
    const std::string above = of_groups(w.above_half, w.treatment_groups);
    std::string why;
    switch (w.rule) {
    case MethodRule::TopBelowHalf:
        why = "the response at the highest dose (" + text::format_fixed(w.top_ratio * 100, 1) + " %) is below 50 %";
        break;
    case MethodRule::NoPartialTwoAboveHalf:
        why = "no treatment group shows a partial response (between 0 and 100 %) and two or more " + above +
              " respond above 50 %";
        break;
    case MethodRule::NoPartialOneAboveHalf:
        why = "no treatment group shows a partial response (between 0 and 100 %) and fewer than two " + above +
              " respond above 50 %";
        break;
    case MethodRule::OnePartial:
        why = "exactly one treatment group " + count + " shows a partial response (between 0 and 100 %)";
        break;
    case MethodRule::FewPartialRising:
        why = "two or three treatment groups " + count + partial + " and the response never decreases with dose";
        break;
    case MethodRule::FewPartialFalling:
        why = "two or three treatment groups " + count + partial + " and the response decreases with dose somewhere";
        break;
    case MethodRule::ManyPartialRising:
        why = "four or more treatment groups " + count + partial + " and the response never decreases with dose";
        break;
    case MethodRule::ManyPartialFalling:
        why = "four or more treatment groups " + count + partial + " and the response decreases with dose somewhere";
        break;
    case MethodRule::ContinuousResponse:
        why = "the data are counts or measurements per replicate (count or continuous data)";
        break;
    }
    return "Method: " + method + ", chosen from the data because " + why + ".";
}

std::vector<std::string> data_treatment_notes(const DataTreatment& t)
{
    std::vector<std::string> out;
    if (!t.no_data_groups.empty())
        out.push_back("Note: dose group(s) " + join(t.no_data_groups, ", ") +
                      " were left out of the analysis because they hold no valid data.");
    if (!t.no_exposed_groups.empty())
        out.push_back("Note: dose group(s) " + join(t.no_exposed_groups, ", ") +
                      " were left out of the analysis because no organisms were exposed.");
    if (t.abbott) {
        const AbbottRecord& a = *t.abbott;
        const std::string control = text::format_fixed(a.response() * 100, 1) + " % (" + text::count_text(a.responding) +
                                    " of " + text::count_text(a.exposed) + ")";
        switch (a.choice) {
        case AbbottRecord::Choice::Applied:
            out.push_back("Note: Abbott's correction was applied with the observed control response pc = " + control +
                          ". No. Responding and Proportion are the observed data; Corrected Prop. is the proportion "
                          "analysed, (p - pc) / (1 - pc) with the corrected count rounded to whole organisms (0 for "
                          "the control and for groups at or below pc).");
            break;
        case AbbottRecord::Choice::Declined:
            out.push_back("Note: the control responded (" + control +
                          "); Abbott's correction was not applied, and the counts are shown as observed.");
            break;
        case AbbottRecord::Choice::AboveLimit:
            out.push_back("Note: the control response of " + control +
                          " exceeds the validity criterion of 10 %; Abbott's correction was not applied, and the "
                          "test may not be valid.");
            break;
        }
    }
    return out;
}

Table data_treatment_table(const DataTreatment& t)
{
    Table out = Table::from_rows({"Item", "Dose", "Replicate", "Responding", "Exposed", "Value"}, {});
    for (const auto& g : t.no_data_groups)
        out.append_row({Cell(kNoData), Cell(g), Cell(""), Cell(""), Cell("")});
    for (const auto& g : t.no_exposed_groups)
        out.append_row({Cell(kNoExposed), Cell(g), Cell(""), Cell(""), Cell("")});
    if (t.abbott) {
        const char* item = t.abbott->choice == AbbottRecord::Choice::Applied    ? kAbbottApplied
                           : t.abbott->choice == AbbottRecord::Choice::Declined ? kAbbottDeclined
                                                                                : kAbbottAboveLimit;
        out.append_row({Cell(item), Cell(""), Cell(""), Cell(text::count_text(t.abbott->responding)),
                        Cell(text::count_text(t.abbott->exposed))});
        for (const ObservedGroup& g : t.abbott->observed)
            out.append_row({Cell(kObserved), Cell(g.dose), Cell(""), Cell(text::count_text(g.responding)),
                            Cell(text::count_text(g.exposed))});
    }
    if (t.reason) {
        const MethodReason& w = *t.reason;
        for (const RuleKey& k : kRuleKeys)
            if (k.rule == w.rule)
                out.append_row({Cell(kMethodRule), Cell(k.key), Cell(std::to_string(w.treatment_groups)),
                                Cell(std::to_string(w.partial)), Cell(std::to_string(w.above_half)),
                                Cell(text::shortest_real(w.top_ratio))});
    }
    return out;
}

DataTreatment data_treatment_from(const Table& t)
{
    DataTreatment out;
    if (!t.has_column("Item") || !t.has_column("Dose"))
        return out;
    const auto text_at = [&](std::size_t r, const char* c) {
        return t.has_column(c) ? t.at(r, c).display_text() : std::string();
    };
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        const std::string item = text_at(r, "Item");
        if (item == kNoData) {
            out.no_data_groups.push_back(text_at(r, "Dose"));
        } else if (item == kNoExposed) {
            out.no_exposed_groups.push_back(text_at(r, "Dose"));
        } else if (item == kAbbottApplied || item == kAbbottDeclined || item == kAbbottAboveLimit) {
            const auto responding = dose::label_number(text_at(r, "Responding"));
            const auto exposed = dose::label_number(text_at(r, "Exposed"));
            if (!responding || !exposed)
                continue;
            const auto choice = item == kAbbottApplied    ? AbbottRecord::Choice::Applied
                                : item == kAbbottDeclined ? AbbottRecord::Choice::Declined
                                                          : AbbottRecord::Choice::AboveLimit;
            out.abbott = AbbottRecord{choice, *responding, *exposed, {}};
        } else if (item == kObserved && out.abbott) {
            const auto responding = dose::label_number(text_at(r, "Responding"));
            const auto exposed = dose::label_number(text_at(r, "Exposed"));
            if (responding && exposed)
                out.abbott->observed.push_back({text_at(r, "Dose"), *exposed, *responding});
        } else if (item == kMethodRule) {
            const std::string key = text_at(r, "Dose");
            for (const RuleKey& k : kRuleKeys) {
                if (key != k.key)
                    continue;
                MethodReason w;
                w.rule = k.rule;
                const auto number = [&](const char* c) { return dose::label_number(text_at(r, c)).value_or(0); };
                w.treatment_groups = static_cast<int>(number("Replicate"));
                w.partial = static_cast<int>(number("Responding"));
                w.above_half = static_cast<int>(number("Exposed"));
                w.top_ratio = number("Value");
                out.reason = w;
            }
        }
    }
    return out;
}

// ---- method choice -------------------------------------------------------------

bool is_monotonic_increasing(const std::vector<double>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[i - 1])
            return false;
    return true;
}

MethodChoice choose_point_method(const Table& t, const std::string& data_type)
{
    MethodChoice r;
    std::string method;
    if (!t.has_column("Dose")) {
        r.notice = Notice{MessageKind::Error, "Data Error", "Could not determine data structure. Missing required columns."};
        return r;
    }
    if (t.has_column("No. Exposed") && t.has_column("No. Responding")) {
        const auto labels = dose_labels(t);
        const auto exposed = numbers_of(t, "No. Exposed");
        const auto resp = numbers_of(t, "No. Responding");
        struct G {
            std::string label;
            double exposed, responding, ratio = 0;
        };
        std::vector<G> groups;
        bool any_treatment = false;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (is_control_label(labels[i]))
                continue;
            any_treatment = true;
            if (!exposed[i] || !resp[i]) {
                r.notice = Notice{MessageKind::Error, "Error",
                                  "Columns 'No. Exposed' or 'No. Responding' contain non-numeric values."};
                return r;
            }
            groups.push_back({labels[i], *exposed[i], *resp[i]});
        }
        if (!any_treatment) {
            r.notice = Notice{MessageKind::Error, "Error", "No non-control dose groups found for analysis."};
            return r;
        }
        const bool zero_exposed =
            std::any_of(groups.begin(), groups.end(), [](const G& g) { return g.exposed == 0; });
        for (auto& g : groups)
            g.ratio = zero_exposed ? 0.0 : g.responding / g.exposed;
        if (std::any_of(groups.begin(), groups.end(), [](const G& g) { return g.responding > g.exposed; })) {
            r.notice = Notice{MessageKind::Error, "Data Error", "Number of responding cannot exceed number of exposed."};
            return r;
        }
        std::stable_sort(groups.begin(), groups.end(), [](const G& a, const G& b) {
            return dose_before(dose::DoseLabel(a.label), dose::DoseLabel(b.label));
        });
        std::vector<double> ratios;
        for (const auto& g : groups)
            ratios.push_back(g.ratio);
        MethodReason& why = r.reason;
        why.treatment_groups = static_cast<int>(ratios.size());
        why.top_ratio = ratios.back();
        why.partial = static_cast<int>(std::count_if(ratios.begin(), ratios.end(), [](double p) { return p > 0 && p < 1; }));
        why.above_half = static_cast<int>(std::count_if(ratios.begin(), ratios.end(), [](double p) { return p > 0.5; }));
        if (ratios.back() < 0.5) {
            method = "No-Effect";
            why.rule = MethodRule::TopBelowHalf;
        } else {
            const bool mono = is_monotonic_increasing(ratios);
            if (why.partial == 0) {
                const bool two = why.above_half >= 2;
                method = two ? "Moving-Average Angle" : "Graphical Method";
                why.rule = two ? MethodRule::NoPartialTwoAboveHalf : MethodRule::NoPartialOneAboveHalf;
            } else if (why.partial == 1) {
                method = "Spearman-Karber";
                why.rule = MethodRule::OnePartial;
            } else if (why.partial <= 3) {
                method = mono ? "Logit" : "Trimmed Spearman-Karber";
                why.rule = mono ? MethodRule::FewPartialRising : MethodRule::FewPartialFalling;
            } else {
                method = mono ? "Probit" : "Trimmed Spearman-Karber";
                why.rule = mono ? MethodRule::ManyPartialRising : MethodRule::ManyPartialFalling;
            }
        }
    } else if (t.has_column("Response")) {
        method = "ICp";
        r.reason.rule = MethodRule::ContinuousResponse;
    } else {
        r.notice = Notice{MessageKind::Error, "Data Error", "Could not determine data structure. Missing required columns."};
        return r;
    }
    const bool type_is_icp = data_type == kCountData || data_type == kContinuousData;
    if (method == "ICp" && !type_is_icp) {
        r.notice = Notice{MessageKind::Error, "Analysis Error",
                          QString("Data Type Mismatch:\n\nThe selected data type '%1' is for quantal analysis, but the "
                                  "data structure is suitable for an ICp analysis (e.g., growth, count).\n\nPlease "
                                  "select 'Count Data' or 'Quantitative/Continuous Data'.")
                              .arg(q(data_type))};
        return r;
    }
    if (method != "ICp" && type_is_icp) {
        r.notice = Notice{MessageKind::Error, "Analysis Error",
                          QString("Data Type Mismatch:\n\nThe selected data type '%1' is for ICp analysis, but the data "
                                  "structure is suitable for a quantal analysis (e.g., mortality, immobility).\n\n"
                                  "Please select 'Quantal Data'.")
                              .arg(q(data_type))};
        return r;
    }
    r.method = method;
    return r;
}

Table read_hand_off(const fs::path& path)
{
    csv::ReadOptions o;
    o.cells = csv::CellReading::AllText;
    return csv::read_file(path, o);
}

MethodChoice check_data_characteristics(const fs::path& csv_filename, const std::string& data_type)
{
    Table t;
    try {
        t = read_hand_off(csv_filename);
    } catch (const std::exception& e) {
        MethodChoice r;
        r.notice = Notice{MessageKind::Error, "Error", QString("Error reading CSV file: %1").arg(q(e.what()))};
        return r;
    }
    return choose_point_method(t, data_type);
}

// ---- Abbott ------------------------------------------------------------------

std::optional<double> control_response(const Table& t, const std::string& responding_col, const std::string& exposed_col)
{
    if (!t.has_column("Dose") || !t.has_column(responding_col) || !t.has_column(exposed_col))
        return std::nullopt;
    for (std::size_t i = 0; i < t.row_count(); ++i) {
        if (!is_control_label(dose_text(t.at(i, "Dose"))))
            continue;
        const auto e = t.at(i, exposed_col).to_number();
        const auto r = t.at(i, responding_col).to_number();
        if (!e || !r || *e == 0)
            return std::nullopt;
        return *r / *e;
    }
    return std::nullopt;
}

Table apply_abbotts_correction(const Table& t, const std::string& responding_col, const std::string& exposed_col)
{
    try {
        const auto pc = control_response(t, responding_col, exposed_col);
        if (!pc || *pc == 0)
            return t;
        OST_LOG_INFO(general_logger(), "Applying Abbott's Correction. Control response rate: {}%",
                     text::format_fixed(*pc * 100, 2));
        // The first control row's counts: the corrected count
        // ((r/e - c/n) / (1 - c/n)) * e is evaluated as (r n - c e) / (n - c),
        // exact for whole counts, so that halves are recognised as halves.
        double c = 0, nc = 0;
        for (std::size_t i = 0; i < t.row_count(); ++i)
            if (is_control_label(dose_text(t.at(i, "Dose")))) {
                c = *t.at(i, responding_col).to_number();
                nc = *t.at(i, exposed_col).to_number();
                break;
            }
        if (nc == c)
            return t;  // every control organism responded: nothing can be corrected
        Table out = t;
        for (std::size_t i = 0; i < out.row_count(); ++i) {
            const auto e = out.at(i, exposed_col).to_number();
            const auto r = out.at(i, responding_col).to_number();
            double corrected = 0;
            if (!is_control_label(dose_text(out.at(i, "Dose"))) && e && *e != 0 && r && *r * nc > c * *e)
                corrected = std::nearbyint((*r * nc - c * *e) / (nc - c));  // default rounding: halves to even
            out.set(i, responding_col, Cell(corrected));
        }
        return out;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(general_logger(), "Error in Abbott's Correction: {}", e.what());
        return t;
    }
}

Table handle_abbott_interaction(const Table& t, const std::string& column, const std::string& data_type, QWidget* parent,
                                std::optional<AbbottRecord>* record)
{
    auto log = run_log();
    if (data_type != kQuantalData) {
        OST_LOG_INFO(log, "Abbott's correction interaction skipped: Not Quantal data.");
        return t;
    }
    try {
        const auto p = control_response(t);
        if (!p || *p == 0)
            return t;
        const auto note = [&](AbbottRecord::Choice choice) {
            if (!record)
                return;
            for (std::size_t i = 0; i < t.row_count(); ++i)
                if (is_control_label(dose_text(t.at(i, "Dose")))) {
                    *record = AbbottRecord{choice, *t.at(i, "No. Responding").to_number(),
                                           *t.at(i, "No. Exposed").to_number(), {}};
                    return;
                }
        };
        const std::string percent = text::format_fixed(*p * 100, 1);
        if (*p <= 0.1) {
            const bool yes = ui().ask_yes_no(
                "Abbott's Correction",
                QString("Variable '%1':\nControl response is %2%.\n\nDo you want to apply Abbott's Correction?")
                    .arg(q(column), q(percent)),
                parent);
            if (yes) {
                OST_LOG_INFO(log, "User applied Abbott's Correction for {} (Control: {}%)", column, percent);
                Table corrected = apply_abbotts_correction(t);
                note(corrected == t ? AbbottRecord::Choice::Declined : AbbottRecord::Choice::Applied);
                if (record && *record && (*record)->choice == AbbottRecord::Choice::Applied)
                    for (std::size_t i = 0; i < t.row_count(); ++i) {
                        const auto e = t.at(i, "No. Exposed").to_number();
                        const auto n = t.at(i, "No. Responding").to_number();
                        if (e && n)
                            (*record)->observed.push_back({dose_text(t.at(i, "Dose")), *e, *n});
                    }
                return corrected;
            }
            OST_LOG_INFO(log, "User rejected Abbott's Correction for {}", column);
            note(AbbottRecord::Choice::Declined);
            return t;
        }
        ui().message(MessageKind::Warning, "Test Validity Warning",
                     QString("Variable '%1':\nControl response is %2% (> 10%).\n\nWarning: This exceeds the OECD "
                             "validity criterion (max 10%).\nAbbott's correction will NOT be applied.")
                         .arg(q(column), q(percent)),
                     parent);
        OST_LOG_WARNING(log, "Test Invalid: Control mortality {}% > 10% for {}", percent, column);
        note(AbbottRecord::Choice::AboveLimit);
        return t;
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Error in Abbott interaction: {}", e.what());
        return t;
    }
}

// ---- validity ----------------------------------------------------------------

bool check_data_validity_table(const Table& t, const std::string& data_type)
{
    auto log = run_log();
    std::vector<std::string> required, numeric;
    if (data_type == kQuantalData) {
        required = {"Dose", "No. Exposed", "No. Responding"};
        numeric = {"No. Exposed", "No. Responding"};
    } else if (data_type == kCountData || data_type == kContinuousData) {
        required = {"Dose", "Replicate No.", "Response"};
        numeric = {"Response"};
    } else {
        return false;
    }
    for (const auto& c : required)
        if (!t.has_column(c)) {
            OST_LOG_WARNING(log, "Missing required columns for {}: {}", data_type, join(required, ", "));
            return false;
        }
    if (t.row_count() == 0)
        return false;
    for (const auto& c : numeric)
        for (const Cell& cell : t.column(c).cells)
            if (!cell.to_number())
                return false;
    const auto labels = dose_labels(t);
    if (std::all_of(labels.begin(), labels.end(), [](const std::string& l) { return is_control_label(l); }))
        return false;
    if (data_type == kQuantalData) {
        for (std::size_t i = 0; i < t.row_count(); ++i) {
            if (is_control_label(labels[i]))
                continue;
            const double e = *t.at(i, "No. Exposed").to_number();
            const double r = *t.at(i, "No. Responding").to_number();
            if (e < 0 || r < 0 || r > e)
                return false;
        }
    }
    return true;
}

bool check_data_validity(const fs::path& csv_filename, const std::string& data_type)
{
    try {
        return check_data_validity_table(read_hand_off(csv_filename), data_type);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(run_log(), "check_data_validity error: {}", e.what());
        return false;
    }
}

std::optional<std::string> first_invalid_dose_label(const std::vector<std::string>& labels)
{
    for (const auto& l : labels)
        if (!dose_number(l) && !is_control_label(l))
            return l;
    return std::nullopt;
}

// ---- names ---------------------------------------------------------------------

QString point_report_stem(const QString& study_no, const QString& endpoint, const std::string& method,
                          const QString& column)
{
    QString study = study_no.trimmed();
    if (study.isEmpty())
        study = "Report";
    // The prefix the report prints, so that the name and the tables agree.
    const QString ep = q(report_endpoint_prefix(endpoint.toStdString(), method));
    // The endpoint is typed freely, so it is cleaned like the other parts
    // before it becomes part of a file name.
    return sanitize_filename(study) + "_" + sanitize_filename(ep) + "_" + sanitize_filename(column);
}

// ---- run -----------------------------------------------------------------------

int RunOutcome::produced() const
{
    return count_status(columns, ColumnStatus::Produced);
}

QString RunOutcome::summary() const
{
    const int n = static_cast<int>(columns.size());
    if (produced() == n && n > 0)
        return "All reports successfully generated!";
    QString s = QString("%1 of %2 report(s) generated.").arg(produced()).arg(n);
    for (const auto& c : columns) {
        if (c.status == ColumnStatus::Produced)
            continue;
        const char* what = c.status == ColumnStatus::Skipped ? "skipped" : c.status == ColumnStatus::Failed ? "failed" : "not analysed";
        s += QString("\n- '%1' %2").arg(q(c.column), what);
        if (!c.reason.isEmpty())
            s += ": " + c.reason;
    }
    return s;
}

Notice run_end_notice(const RunOutcome& outcome, const fs::path& report_folder)
{
    const bool all = outcome.produced() == static_cast<int>(outcome.columns.size()) && !outcome.columns.empty();
    const QString folder = q(fs::absolute(report_folder).lexically_normal().string());
    return {all ? MessageKind::Information : MessageKind::Warning, "Point Estimation Finished",
            outcome.summary() + "\n\nReport folder:\n" + folder};
}

namespace {

// Writes a hand-off table; any earlier file of that name is removed first,
// so a failed write can never leave another column's table behind.
std::optional<QString> write_hand_off(const Table& t, const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::remove(path, ec);
    if (ec)
        return QString("could not remove the earlier file: %1").arg(q(ec.message()));
    try {
        csv::write_file(t, path);
    } catch (const std::exception& e) {
        OST_LOG_ERROR(run_log(), "Failed to write CSV file '{}': {}", path.string(), e.what());
        return q(e.what());
    }
    return std::nullopt;
}

}  // namespace

void run_report(const ReportEntry& entry, const HandOff& hand_off, const std::string& report_format,
                ColumnOutcome& outcome, QWidget* parent, const std::function<void(const fs::path&)>& opener)
{
    auto log = run_log();
    const QString format = report_format == "Word" ? "Word" : "PDF";
    const fs::path report = hand_off.report_path;
    std::error_code ec;
    // A relative path lies below the support folder.
    const fs::path given = hand_off.csv_path;
    const fs::path data_file = (given.is_relative() ? point_support_folder() / given : given).lexically_normal();
    if (!fs::is_regular_file(data_file, ec)) {
        // The analysis table the run wrote is gone: no report from an
        // older or absent table.
        OST_LOG_ERROR(log, "Analysis data file not found: {}", data_file.string());
        show_error("File Error", QString("Analysis data file not found:\n%1").arg(q(data_file.string())), parent);
        outcome.status = ColumnStatus::Failed;
        outcome.reason = QString("the analysis data file was not found: %1").arg(q(data_file.string()));
        return;
    }
    try {
        fs::create_directories(report.parent_path(), ec);
        entry.run(hand_off);
        if (fs::exists(report) && fs::file_size(report) > 0) {
            outcome.status = ColumnStatus::Produced;
            if (opener)
                opener(report);
            else
                open_report_file(report, parent, false);
        } else {
            throw std::runtime_error("Report file was not generated: " + report.string());
        }
    } catch (const std::exception& e) {
        OST_LOG_ERROR(log, "Critical error in run_report ({}): {}", format.toStdString(), e.what());
        show_error("Report Error", QString("Failed to generate %1 report:\n%2").arg(format, q(e.what())), parent);
        outcome.status = ColumnStatus::Failed;
        outcome.reason = q(e.what());
    }
}

RunOutcome execute_analysis_loop(const Table& snapshot, const PointRunSettings& s, const EntryLookup& entries,
                                 const ProgressSink& progress, const std::function<void(const fs::path&)>& opener)
{
    auto log = run_log();
    RunOutcome out;
    for (const auto& c : s.columns)
        out.columns.push_back({c});
    const auto bar = [&](double p, const QString& text) {
        if (progress)
            progress(p, text);
    };
    const auto end_all = [&](std::size_t from, const QString& reason) {
        for (std::size_t k = from; k < out.columns.size(); ++k)
            if (out.columns[k].status == ColumnStatus::NotRun && out.columns[k].reason.isEmpty())
                out.columns[k].reason = reason;
    };
    if (s.dose_groups.empty()) {
        show_error("Error", "No dose groups selected for analysis.", s.parent);
        end_all(0, "no dose groups selected");
        return out;
    }
    if (!snapshot.has_column("Dose")) {
        show_error("Error", "The filtered data for selected doses is empty.", s.parent);
        end_all(0, "the data have no 'Dose' column");
        return out;
    }
    std::vector<std::string> required = {"Dose"};
    if (snapshot.has_column("Replicate No."))
        required.push_back("Replicate No.");
    if (s.data_type == kQuantalData && !s.initial_count_column.empty() && snapshot.has_column(s.initial_count_column))
        required.push_back(s.initial_count_column);

    const std::set<std::string> selected(s.dose_groups.begin(), s.dose_groups.end());
    std::vector<std::size_t> base_rows;
    for (std::size_t i = 0; i < snapshot.row_count(); ++i)
        if (selected.count(dose_text(snapshot.at(i, "Dose"))))
            base_rows.push_back(i);
    if (base_rows.empty()) {
        show_error("Error", "The filtered data for selected doses is empty.", s.parent);
        end_all(0, "no rows of the selected dose groups");
        return out;
    }
    const QString ext = s.report_format == "Word" ? ".docx" : ".pdf";
    std::set<QString> used_names;
    const fs::path support = point_support_folder();
    const std::size_t n = s.columns.size();

    for (std::size_t i = 0; i < n; ++i) {
        ColumnOutcome& oc = out.columns[i];
        const std::string& col = s.columns[i];
        const double pct = static_cast<double>(i + 1) / static_cast<double>(n) * 100.0;
        bar(pct, QString("Processing '%1' (%2/%3)...").arg(q(col)).arg(i + 1).arg(n));

        std::vector<std::size_t> positions;
        for (const auto& r : required)
            positions.push_back(snapshot.column_position(r));
        if (std::find(required.begin(), required.end(), col) == required.end() && snapshot.has_column(col))
            positions.push_back(snapshot.column_position(col));
        // The column's steps up to the report work through every row: on a
        // worker, so that a long column keeps the window responsive.
        PreparedColumn prepared = run_report_build_for([&] {
            const Table base = snapshot.take_rows(base_rows).select_columns(positions);
            return prepare_single_column_data(base, col, s.data_type, s.initial_count_column);
        });
        if (!prepared.table || prepared.table->row_count() == 0) {
            if (prepared.table)
                prepared.notice = {MessageKind::Error, "Error", "The filtered data for selected doses is empty."};
            show_notice(prepared.notice, s.parent);
            oc.status = ColumnStatus::Failed;
            oc.reason = prepared.notice.text;
            end_all(i + 1, "the run ended early");
            return out;
        }
        FilterResult filtered = run_report_build_for([&] { return filter_invalid_doses_for_column(*prepared.table, col); });
        if (!filtered.table) {
            if (filtered.notice)
                show_notice(*filtered.notice, s.parent);
            oc.status = ColumnStatus::Skipped;
            oc.reason = "fewer than two dose groups with data";
            continue;
        }
        const fs::path check_file = support / "temp_check_loop.csv";
        if (auto err = run_report_build_for([&] { return write_hand_off(*filtered.table, check_file); })) {
            show_error("File Error",
                       QString("The analysis table for '%1' could not be written:\n%2\n\n%3")
                           .arg(q(col), q(check_file.string()), *err),
                       s.parent);
            oc.status = ColumnStatus::Failed;
            oc.reason = "the analysis table could not be written";
            continue;
        }
        MethodChoice choice = run_report_build_for([&] { return check_data_characteristics(check_file, s.data_type); });
        if (!choice.method) {
            if (choice.notice)
                show_notice(*choice.notice, s.parent);
            OST_LOG_WARNING(log, "Could not determine a valid method for '{}'. Skipping.", col);
            oc.status = ColumnStatus::Skipped;
            oc.reason = choice.notice ? choice.notice->text.section('\n', 0, 0) : "no method could be chosen";
            continue;
        }
        oc.method = *choice.method;
        OST_LOG_INFO(log, "Variable '{}' -> Selected Method: {}", col, oc.method);

        Table current = *filtered.table;
        DataTreatment treatment;
        treatment.reason = choice.reason;
        treatment.no_data_groups = filtered.removed;
        treatment.no_exposed_groups = filtered.no_exposed;
        if (s.data_type == kQuantalData)
            current = handle_abbott_interaction(current, col, s.data_type, s.parent, &treatment.abbott);

        const PointMethod* method = find_point_method(oc.method);
        ReportEntry entry = method && entries ? entries(*method, s.report_format) : ReportEntry{};
        const QString format = s.report_format == "Word" ? "Word" : "PDF";
        if (!entry) {
            OST_LOG_ERROR(log, "No report module for '{}' in {} format.", oc.method, format.toStdString());
            show_error("Module Missing",
                       QString("The report module for '%1' is not available in %2 format.").arg(q(oc.method), format),
                       s.parent);
            oc.status = ColumnStatus::Failed;
            oc.reason = QString("the %1 report for '%2' is not available").arg(format, q(oc.method));
            end_all(i + 1, "the run ended early");
            return out;
        }
        const fs::path hand_off = support / method->hand_off_file;
        std::optional<QString> err = run_report_build_for([&] {
            std::optional<QString> e = write_hand_off(current, hand_off);
            return e ? e : write_hand_off(data_treatment_table(treatment), data_treatment_file(hand_off));
        });
        if (err) {
            show_error("File Error",
                       QString("The analysis table for '%1' could not be written:\n%2\n\n%3\n\nNo report was built for this column.")
                           .arg(q(col), q(hand_off.string()), *err),
                       s.parent);
            oc.status = ColumnStatus::Failed;
            oc.reason = "the analysis table could not be written";
            continue;
        }
        if (!run_report_build_for([&] { return check_data_validity(hand_off, s.data_type); })) {
            show_error("Error", QString("Variable '%1': Data is not valid for '%2' analysis.").arg(q(col), q(oc.method)),
                       s.parent);
            oc.status = ColumnStatus::Failed;
            oc.reason = QString("the data are not valid for '%1'").arg(q(oc.method));
            end_all(i + 1, "the run ended early");
            return out;
        }
        const fs::path report = unique_report_path(s.report_folder, point_report_stem(s.study_no, s.endpoint, oc.method, q(col)), ext, used_names);
        oc.report = report;
        const bool cleared = s.report_format == "Word" ? delete_existing_word_report(report) : delete_existing_report(report);
        if (!cleared) {
            oc.status = ColumnStatus::Failed;
            oc.reason = "an earlier report of that name is open in another program";
            end_all(i + 1, "the run ended early");
            return out;
        }
        run_report(entry,
                   HandOff{fs::absolute(hand_off).lexically_normal().string(), col, report.string(), &current,
                           treatment, s.parent},
                   s.report_format, oc, s.parent, opener);
        bar(pct, QString("Completed '%1' (%2/%3)").arg(q(col)).arg(i + 1).arg(n));
    }
    out.reached_end = true;
    bar(100, out.summary().section('\n', 0, 0));
    return out;
}

}  // namespace ostrivan::point
