/*
 * Checks a parsed workbook against a JSON description of the same cells, for reader tests to call.
 * The JSON is loaded first, then walked sheet by sheet: each reference becomes a zero-based row
 * and column, the cell there is compared by kind, and the kind decides which value is compared. A
 * second pass over the grid catches cells the JSON does not list. Mismatches are reported as gtest
 * failures in the calling test, with sheet and reference.
 */
#pragma once
// Compares a workbook read by our readers with the cells a reference reader
// saw when the fixture was made (<fixture>.expected.json, written by
// make_fixtures.py): kind n/s/b/e/d per non-empty cell, with the value and,
// for numbers and dates, the number-format code.

#include "platform/xlsx/number_format.h"
#include "platform/xlsx/workbook.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace ostrivan::excel::testing {

inline nlohmann::json load_expected(const std::string& path)
{
    // A file that cannot be opened is reported with its path first; parsing the empty stream then
    // throws, which ends the calling test.
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    return nlohmann::json::parse(in);
}

// Position of an "A1" reference.
inline std::pair<std::size_t, std::size_t> position(const std::string& ref)
{
    std::size_t i = 0, col = 0;
    // Letters are digits in base 26 with A as 1, so only capitals work. "AA10" gives 1, then 1 *
    // 26 + 1 = 27, and so row 9, column 26.
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])))
        col = col * 26 + static_cast<std::size_t>(ref[i++] - 'A' + 1);
    return {std::stoul(ref.substr(i)) - 1, col - 1};
}

inline std::string kind_letter(CellKind k)
{
    switch (k) {
    case CellKind::Empty: return "empty";
    case CellKind::Text: return "s";
    case CellKind::Number: return "n";
    case CellKind::Boolean: return "b";
    case CellKind::Error: return "e";
    case CellKind::DateTime: return "d";
    }
    return "?";
}

// `overrides` replaces expected texts, and `kinds` expected kinds, where
// this program deliberately reads differently from the reference reader
// (key "Sheet!A1").
inline void expect_same_cells(const Workbook& book, const nlohmann::json& expected, bool compare_formats = true,
                              const std::map<std::string, std::string>& overrides = {},
                              const std::map<std::string, std::string>& kinds = {})
{
    EXPECT_EQ(book.date1904, expected["date1904"].get<bool>());
    const auto& sheets = expected["sheets"];
    // Fatal, because the loop below indexes book.sheets by the positions of the JSON list.
    ASSERT_EQ(book.sheets.size(), sheets.size());
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const Worksheet& ws = book.sheets[s];
        const auto& exp = sheets[s];
        EXPECT_EQ(ws.name, exp["name"].get<std::string>());
        // Sheets without a recorded state are not checked for it; an unknown state text counts as
        // visible.
        if (exp.contains("state")) {
            const std::string state = exp["state"];
            EXPECT_EQ(ws.state, state == "hidden" ? SheetState::Hidden
                                : state == "veryHidden" ? SheetState::VeryHidden
                                                        : SheetState::Visible)
                << ws.name;
        }
        std::set<std::pair<std::size_t, std::size_t>> seen;
        for (const auto& c : exp["cells"]) {
            const std::string ref = c[0];
            const auto [row, col] = position(ref);
            seen.insert({row, col});
            const Cell& got = ws.at(row, col);
            const std::string where = ws.name + "!" + ref;
            const auto k = kinds.find(where);
            const std::string kind = k != kinds.end() ? k->second : c[1].get<std::string>();
            // A wrong kind ends the whole comparison, since the kind chooses which value is read
            // below.
            ASSERT_EQ(kind_letter(got.kind), kind) << where;
            if (kind == "s" || kind == "e") {
                auto o = overrides.find(where);
                EXPECT_EQ(got.text, o != overrides.end() ? o->second : c[2].get<std::string>()) << where;
            } else if (kind == "b") {
                // Where `kinds` turns an expected number into a boolean, the JSON still holds 1 or
                // 0, so both forms are accepted.
                EXPECT_EQ(got.boolean(), c[2].is_boolean() ? c[2].get<bool>() : c[2].get<double>() != 0) << where;
            } else if (kind == "n") {
                EXPECT_EQ(got.number, c[2].get<double>()) << where;
            } else if (kind == "d") {
                // A serial of 1 or more keeps its date even under a time format: 1.5 with "h:mm"
                // is compared as date and time.
                const bool time_only = got.number < 1 && is_time_only_format_code(got.number_format);
                EXPECT_EQ(serial_to_text(got.number, book.date1904, time_only).value_or("?"), c[2].get<std::string>())
                    << where;
            }
            if (compare_formats && (kind == "n" || kind == "d")) {
                EXPECT_EQ(got.number_format, c[3].get<std::string>()) << where;
            }
        }
        // Without this pass, a reader that invented cells would go unnoticed, as the loop above
        // visits only listed ones.
        for (std::size_t r = 0; r < ws.rows(); ++r)
            for (std::size_t col = 0; col < ws.cells[r].size(); ++col)
                if (!seen.count({r, col})) {
                    EXPECT_TRUE(ws.at(r, col).empty()) << ws.name << "!" << cell_reference(r, col) << " should be empty";
                }
    }
}

}  // namespace ostrivan::excel::testing
