#pragma once
// Reading a built report back for tests: the PDF's text lines (texts that
// share a baseline, left to right, pages in order) and the Word document's
// tables, body paragraphs and pictures.

#include "tests/platform/docx/docx_inspect.h"
#include "tests/platform/pdf/pdf_inspect.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace point_readback {

namespace fs = std::filesystem;

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

inline std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The PDF's text lines: the texts whose baselines on a page lie within
// 1 mm of each other (a value set smaller to fit its cell sits a little
// lower than its label), left to right, pages in order. The texts are
// WinAnsi (see pdf_inspect::Text), or with `utf8` every character as drawn.
inline Rows pdf_lines(const fs::path& p, bool utf8 = false)
{
    Rows out;
    for (const std::string& content : pdf_inspect::page_contents(slurp(p))) {
        auto texts = pdf_inspect::texts(content);
        std::stable_sort(texts.begin(), texts.end(),
                         [](const auto& a, const auto& b) { return a.baseline_mm < b.baseline_mm; });
        std::vector<std::vector<pdf_inspect::Text>> lines;
        for (const auto& t : texts) {
            if (lines.empty() || t.baseline_mm - lines.back().front().baseline_mm > 1.0)
                lines.emplace_back();
            lines.back().push_back(t);
        }
        for (auto& line : lines) {
            std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x_mm < b.x_mm; });
            Row r;
            for (const auto& t : line)
                r.push_back(utf8 ? t.utf8 : t.text);
            out.push_back(r);
        }
    }
    return out;
}

// The first index of `rows` that starts a run equal to `table`, or npos.
inline std::size_t find_rows(const Rows& rows, const Rows& table)
{
    for (std::size_t i = 0; i + table.size() <= rows.size(); ++i)
        if (std::equal(table.begin(), table.end(), rows.begin() + static_cast<long>(i)))
            return i;
    return std::string::npos;
}

inline std::string dump(const Rows& rows)
{
    std::string out;
    for (const Row& r : rows) {
        for (const auto& s : r)
            out += "[" + s + "]";
        out += "\n";
    }
    return out;
}

inline bool has_line(const Rows& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const Row& r) {
        std::string joined;
        for (const auto& s : r)
            joined += s;
        return joined.find(text) != std::string::npos;
    });
}

struct WordDoc {
    std::vector<Rows> tables;
    std::vector<std::string> paragraphs;  // body paragraphs outside tables
    // The lines of each paragraph: its text split at its line breaks.
    std::vector<std::vector<std::string>> paragraph_lines;
    int pictures = 0;
};

// The text of a paragraph line by line, a line break (w:br) ending a line.
inline void collect_lines(pugi::xml_node node, std::vector<std::string>& lines)
{
    for (pugi::xml_node n : node.children()) {
        const std::string name = n.name();
        if (name == "w:br")
            lines.emplace_back();
        else if (name == "w:t")
            lines.back() += n.text().get();
        else
            collect_lines(n, lines);
    }
}
inline std::vector<std::string> lines_of(pugi::xml_node paragraph)
{
    std::vector<std::string> lines(1);
    collect_lines(paragraph, lines);
    return lines;
}

inline WordDoc read_word(const fs::path& p)
{
    const std::string bytes = slurp(p);
    const auto pkg = docx_inspect::open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const auto xml = pkg.xml("word/document.xml");
    WordDoc d;
    const pugi::xml_node body = xml->document_element().child("w:body");
    for (pugi::xml_node n : body.children()) {
        if (std::string(n.name()) == "w:tbl") {
            Rows t;
            for (pugi::xml_node tr : n.children("w:tr")) {
                Row r;
                for (pugi::xml_node tc : tr.children("w:tc"))
                    r.push_back(docx_inspect::text_of(tc));
                t.push_back(r);
            }
            d.tables.push_back(t);
        } else if (std::string(n.name()) == "w:p") {
            d.paragraphs.push_back(docx_inspect::text_of(n));
            d.paragraph_lines.push_back(lines_of(n));
            d.pictures += static_cast<int>(n.select_nodes(".//w:drawing").size());
        }
    }
    return d;
}

// The index of the first table whose header row is `header`, or npos.
inline std::size_t table_index(const WordDoc& d, const Row& header)
{
    for (std::size_t i = 0; i < d.tables.size(); ++i)
        if (!d.tables[i].empty() && d.tables[i].front() == header)
            return i;
    return std::string::npos;
}

// The index of the first paragraph that is `text`, or one of whose lines
// is (a note of several lines may be one paragraph with line breaks); npos
// when there is none.
inline std::size_t paragraph_index(const WordDoc& d, const std::string& text)
{
    for (std::size_t i = 0; i < d.paragraphs.size(); ++i) {
        if (d.paragraphs[i] == text)
            return i;
        const auto& lines = d.paragraph_lines[i];
        if (lines.size() > 1 && std::find(lines.begin(), lines.end(), text) != lines.end())
            return i;
    }
    return std::string::npos;
}

}  // namespace point_readback
