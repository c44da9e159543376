#pragma once
// Building the trend and frequency reports through their entries in both
// forms and reading them back: the PDF's text lines and the Word
// document's tables and paragraphs (tests/point/report_readback.h), in the
// temporary program folder of the statistical report tests.

#include "trend/frequency_analysis_report.h"
#include "trend/trend_analysis_report.h"

#include "shell/user_interaction.h"
#include "tests/comparison/statistical_report_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace trend_reports {

using namespace statistical_fixture;
using ostrivan::ScriptedUserInteraction;

// Quantal rows as the driver writes them: `Dose`, `Replicate No.`,
// `initial`, `affected` (every cell text), replicates numbered per dose.
inline Table quantal_rows(const std::vector<std::array<std::string, 3>>& rows, const std::string& affected = "Dead",
                          const std::string& initial = "No. Exposed")
{
    std::vector<std::vector<Cell>> cells;
    std::map<std::string, int> replicate;
    for (const auto& r : rows)
        cells.push_back({Cell(r[0]), Cell(std::to_string(++replicate[r[0]])), Cell(r[1]), Cell(r[2])});
    return Table::from_rows({Label("Dose"), Label("Replicate No."), Label(initial), Label(affected)}, cells);
}

// Both forms of one report, read back.
struct Twins {
    Rows pdf;
    WordDoc word;
    bool pdf_saved = false, word_saved = false;
};

enum class Analysis { Trend, Frequency };

struct ReportTest : ::testing::Test {
    ReportFolder folder;
    ScriptedUserInteraction ui;  // the boxes of the entries

    // The record (with `data_type`), the table as the driver writes it,
    // then the PDF and the Word entry of `analysis`.
    Twins build(Analysis analysis, const Table& table, const std::string& header, const std::string& data_type,
                const std::map<std::string, std::string>& record = {})
    {
        auto changes = record;
        changes.emplace("data_type", data_type);
        folder.write_record(changes);
        const fs::path csv = folder.write_table("analysis.csv", table);
        const fs::path pdf = folder.report("report.pdf"), word = folder.report("report.docx");
        fs::remove(pdf);
        fs::remove(word);
        Twins t;
        if (analysis == Analysis::Trend) {
            t.pdf_saved = ostrivan::trend::trend_analysis_create_pdf(csv.string(), header, pdf.string(), data_type);
            t.word_saved =
                ostrivan::trend::trend_analysis_create_word(csv.string(), header, word.string(), data_type, false);
        } else {
            t.pdf_saved = ostrivan::trend::frequency_analysis_create_pdf(csv.string(), header, pdf.string(), data_type);
            t.word_saved =
                ostrivan::trend::frequency_analysis_create_word(csv.string(), header, word.string(), data_type, false);
        }
        EXPECT_EQ(t.pdf_saved, fs::exists(pdf));
        EXPECT_EQ(t.word_saved, fs::exists(word));
        if (t.pdf_saved) t.pdf = pdf_lines(pdf);
        if (t.word_saved) t.word = read_word(word);
        return t;
    }
    Twins trend(const Table& table, const std::string& header, const std::string& data_type,
                const std::map<std::string, std::string>& record = {})
    {
        return build(Analysis::Trend, table, header, data_type, record);
    }
    Twins frequency(const Table& table, const std::string& header,
                    const std::map<std::string, std::string>& record = {})
    {
        return build(Analysis::Frequency, table, header, "Quantal Data", record);
    }

    // The message boxes shown, as "title: text".
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const auto& m : ui.messages()) out.push_back(m.title.toStdString() + ": " + m.text.toStdString());
        return out;
    }
};

// The PDF and the Word form both hold the table under its caption: in the
// PDF the caption line followed by the rows, in Word the caption paragraph
// and a table equal to the rows. `word_rows` where the Word table differs
// by design.
inline void expect_table(const Twins& t, const std::string& caption, const Rows& rows,
                         const std::optional<Rows>& word_rows = std::nullopt)
{
    const std::size_t at = find_rows(t.pdf, Rows{Row{caption}});
    EXPECT_NE(at, std::string::npos) << "PDF caption: " << caption << "\n" << dump(t.pdf);
    if (at != std::string::npos) {
        const Rows after(t.pdf.begin() + static_cast<long>(at), t.pdf.end());
        EXPECT_NE(find_rows(after, rows), std::string::npos) << "PDF rows under " << caption << "\n" << dump(after);
    }
    EXPECT_NE(paragraph_index(t.word, caption), std::string::npos) << "Word caption: " << caption;
    const Rows& w = word_rows ? *word_rows : rows;
    const std::size_t index = table_index(t.word, w.front());
    ASSERT_NE(index, std::string::npos) << "Word table of " << caption;
    bool found = false;
    for (std::size_t i = index; i < t.word.tables.size() && !found; ++i) found = t.word.tables[i] == w;
    EXPECT_TRUE(found) << "Word rows of " << caption << "\n" << dump(t.word.tables[index]);
}

// A text both forms print: a PDF line holding it, a Word paragraph holding it.
inline void expect_text(const Twins& t, const std::string& text)
{
    EXPECT_TRUE(has_line(t.pdf, text)) << "PDF: " << text;
    const bool in_word = std::any_of(t.word.paragraphs.begin(), t.word.paragraphs.end(),
                                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
    EXPECT_TRUE(in_word) << "Word: " << text;
}

inline bool pdf_has(const Twins& t, const std::string& text) { return has_line(t.pdf, text); }

// The PDF's lines joined by blanks: a text wrapped over several lines
// reads whole again.
inline std::string pdf_joined(const Twins& t)
{
    std::string out;
    for (const Row& r : t.pdf) {
        std::string line;
        for (const auto& s : r) line += s;
        out += line + " ";
    }
    return out;
}

// A text both forms print, wrapped in the PDF maybe.
inline void expect_wrapped_text(const Twins& t, const std::string& text)
{
    EXPECT_NE(pdf_joined(t).find(text), std::string::npos) << "PDF: " << text;
    const bool in_word = std::any_of(t.word.paragraphs.begin(), t.word.paragraphs.end(),
                                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
    EXPECT_TRUE(in_word) << "Word: " << text;
}
inline bool word_has(const Twins& t, const std::string& text)
{
    return std::any_of(t.word.paragraphs.begin(), t.word.paragraphs.end(),
                       [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

// The Word table whose first row is `header`, or an empty one.
inline Rows word_table(const Twins& t, const Row& header)
{
    const std::size_t i = table_index(t.word, header);
    return i == std::string::npos ? Rows{} : t.word.tables[i];
}

}  // namespace trend_reports
