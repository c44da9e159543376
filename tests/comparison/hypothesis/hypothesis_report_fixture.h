#pragma once
// Building the hypothesis-test report in a temporary program folder: the
// hypothesis study record as the dialog writes it, the analysis table in
// memory or on file, and both twins read back (the PDF's text lines, the
// Word document's tables and paragraphs).

#include "comparison/hypothesis_pdf_report_v2.h"
#include "comparison/hypothesis_word_report_v1.h"
#include "tests/analysis_tables.h"
#include "tests/comparison/statistical_report_fixture.h"

#include "shell/user_interaction.h"

#include <map>
#include <string>

namespace hypothesis_fixture {

using namespace statistical_fixture;
using ostrivan::comparison::EntryCall;
using ostrivan::comparison::ReportFormat;

struct HypothesisReports {
    ReportFolder folder;
    ostrivan::ScriptedUserInteraction ui;
    ostrivan::RecordingFeedback feedback;

    // The hypothesis record; `changes` replaces values.
    void write_record(const std::map<std::string, std::string>& changes = {})
    {
        std::map<std::string, std::string> v = {
            {"study", "HT-2024-017"},  {"material", "Zinc chloride"}, {"conc", "mg/L"},
            {"species", "Daphnia magna"}, {"exposure", "21 days"},     {"sex", "Not Applicable"},
            {"media", "Elendt M7"},    {"analyst", "Dr. R. Novak"},   {"test_title", "Reproduction"},
            {"guideline", "OECD 211"}, {"report_format", "PDF"},       {"data_type", "Quantitative/Continuous Data"}};
        for (const auto& [k, val] : changes)
            v[k] = val;
        ostrivan::comparison::StudyRecord rec;
        for (const auto& c : ostrivan::comparison::hypothesis_record_columns())
            rec.values.emplace_back(c, v[c]);
        ostrivan::comparison::write_study_record(rec, folder.support("hypothesis_enter_df.csv"));
    }

    // Builds one twin from `table` (in memory, as a run hands it over);
    // true when the report is in place at `name` below the folder.
    bool build(ReportFormat format, const Table& table, const std::string& header, const std::string& data_type,
               const std::string& name)
    {
        EntryCall c;
        c.header_name = header;
        c.output_filename = folder.report(name).string();
        c.data_type = data_type;
        c.table = &table;
        c.feedback = &feedback;
        return ostrivan::comparison::create_statistical_report(ostrivan::comparison::hypothesis_entry_spec(), format,
                                                               c);
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (const auto& n : feedback.notices())
            t.push_back(n.title);
        return t;
    }
};

// The Word body in order: a paragraph's text, or "[table] " and the cells of
// a table's first row joined by "|"; empty paragraphs left out.
inline std::vector<std::string> word_sequence(const fs::path& p)
{
    const std::string bytes = slurp(p);
    const auto pkg = docx_inspect::open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const auto xml = pkg.xml("word/document.xml");
    std::vector<std::string> out;
    for (pugi::xml_node n : xml->document_element().child("w:body").children()) {
        const std::string name = n.name();
        if (name == "w:tbl") {
            std::string head = "[table] ";
            for (pugi::xml_node tc : n.child("w:tr").children("w:tc"))
                head += docx_inspect::text_of(tc) + "|";
            out.push_back(head);
        } else if (name == "w:p") {
            const std::string t = docx_inspect::text_of(n);
            if (!t.empty())
                out.push_back(t);
        }
    }
    return out;
}

// How many lines (PDF) or paragraphs (Word) begin with `prefix`.
inline std::size_t lines_starting(const Rows& lines, const std::string& prefix)
{
    std::size_t n = 0;
    for (const Row& r : lines)
        if (!r.empty() && r.front().rfind(prefix, 0) == 0)
            ++n;
    return n;
}
inline std::size_t lines_starting(const std::vector<std::string>& paragraphs, const std::string& prefix)
{
    std::size_t n = 0;
    for (const std::string& p : paragraphs)
        if (p.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

inline bool has_paragraph(const std::vector<std::string>& paragraphs, const std::string& text)
{
    return std::any_of(paragraphs.begin(), paragraphs.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

}  // namespace hypothesis_fixture
