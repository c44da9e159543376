#pragma once
// Reads back what PdfDocument wrote: the page content streams (inflated),
// in page order, and the text objects in them with their positions
// (converted back to millimetres from the top-left corner) and their text,
// in the core fonts' WinAnsi and in Unicode.

#include "platform/pdf/text_runs.h"
#include "platform/pdf/win_ansi.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdf_inspect {

inline std::string inflate(const std::string& in) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("inflateInit");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    char buf[65536];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = ::inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw std::runtime_error("inflate failed");
        }
        out.append(buf, sizeof buf - zs.avail_out);
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

struct Stream {
    std::string dict;
    std::string data;  // inflated when the stream is compressed
};

inline std::vector<Stream> streams(const std::string& pdf) {
    std::vector<Stream> out;
    std::size_t pos = 0;
    while ((pos = pdf.find("stream", pos)) != std::string::npos) {
        if (pos >= 3 && pdf.compare(pos - 3, 3, "end") == 0) {
            pos += 6;
            continue;
        }
        const auto dict_start = pdf.rfind("<<", pos);
        std::string dict = pdf.substr(dict_start, pos - dict_start);
        std::size_t begin = pos + 6;
        if (pdf[begin] == '\r') ++begin;
        if (pdf[begin] == '\n') ++begin;
        // The length may be an indirect object: take the data up to
        // "endstream" (the compressed data is ended by its own trailer, so a
        // trailing line break does no harm).
        const std::size_t end = pdf.find("endstream", begin);
        if (end == std::string::npos) throw std::runtime_error("stream without endstream");
        std::size_t length = end - begin;
        std::string data = pdf.substr(begin, length);
        if (dict.find("/FlateDecode") != std::string::npos) data = inflate(data);
        out.push_back({dict, data});
        pos = begin + length;
    }
    return out;
}

// The objects of the file by number, found through its cross-reference
// table: each from its "N 0 obj" to the next object (or the table).
inline std::map<int, std::string> objects(const std::string& pdf) {
    std::map<int, std::string> out;
    const auto sx = pdf.rfind("startxref");
    if (sx == std::string::npos) throw std::runtime_error("no startxref");
    std::size_t at = std::stoul(pdf.substr(sx + 9, 24));
    if (pdf.compare(at, 4, "xref") != 0) throw std::runtime_error("no cross-reference table");
    std::istringstream in(pdf.substr(at + 4, pdf.find("trailer", at) - at - 4));
    std::vector<std::pair<std::size_t, int>> offsets;
    int first = 0, count = 0;
    while (in >> first >> count)
        for (int i = 0; i < count; ++i) {
            std::string offset, generation, kind;
            in >> offset >> generation >> kind;
            if (kind == "n") offsets.emplace_back(std::stoul(offset), first + i);
        }
    std::sort(offsets.begin(), offsets.end());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1].first : at;
        out[offsets[i].second] = pdf.substr(offsets[i].first, end - offsets[i].first);
    }
    return out;
}

// The data of the stream in object `body` (inflated when compressed).
inline std::string stream_data(const std::string& body) {
    const auto pos = body.find("stream");
    if (pos == std::string::npos) return {};
    std::size_t begin = pos + 6;
    if (body[begin] == '\r') ++begin;
    if (body[begin] == '\n') ++begin;
    const auto end = body.rfind("endstream");
    std::string data = body.substr(begin, end - begin);
    if (body.substr(0, pos).find("/FlateDecode") != std::string::npos) data = inflate(data);
    return data;
}

inline std::vector<int> references(const std::string& text) {
    std::vector<int> out;
    static const std::regex ref(R"((\d+) 0 R)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

// The value of `key` in the dictionary text `dict` up to the next key.
inline std::string entry(const std::string& dict, const std::string& key) {
    const auto at = dict.find("/" + key + " ");
    if (at == std::string::npos) return {};
    const auto begin = at + key.size() + 2;
    std::size_t end = begin;
    if (dict[begin] == '[') {
        end = dict.find(']', begin) + 1;
    } else {
        end = dict.find('\n', begin);
    }
    return dict.substr(begin, end - begin);
}

// Content streams of the pages, in page order (the page tree walked from
// the catalogue's /Pages).
inline std::vector<std::string> page_contents(const std::string& pdf) {
    const auto objs = objects(pdf);
    int root = -1;
    for (const auto& [n, body] : objs)
        if (body.find("/Type /Catalog") != std::string::npos) root = references(entry(body, "Pages")).at(0);
    std::vector<std::string> out;
    std::function<void(int)> walk = [&](int n) {
        const std::string& body = objs.at(n);
        const std::string dict = body.substr(0, body.find("stream"));
        if (dict.find("/Type /Pages") != std::string::npos) {
            for (int kid : references(entry(dict, "Kids"))) walk(kid);
            return;
        }
        std::string content;
        for (int c : references(entry(dict, "Contents"))) content += stream_data(objs.at(c));
        out.push_back(content);
    };
    walk(root);
    return out;
}

struct Text {
    double x_mm, baseline_mm;  // from the left and from the top edge
    double size;
    double word_space;  // Tw in points
    // The text shown, its runs joined: as WinAnsi bytes (what a core font
    // shows as it stands; what an embedded Unicode face shows put through
    // the writer's WinAnsi conversion, replacements and all) ...
    std::string text;
    std::string utf8;  // ... and every character as it is
    bool unicode_font = false;  // some run is in an embedded Unicode face
    int runs = 0;               // strings shown
};

// Code page 1252 to Unicode, for the core-font strings.
inline char32_t win_ansi_code_point(unsigned char b) {
    static const char32_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
}

inline std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out.push_back(s[i]);
            continue;
        }
        ++i;
        if (i >= s.size()) break;
        char c = s[i];
        if (c >= '0' && c <= '7') {
            int v = 0, n = 0;
            while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + (s[i++] - '0'), ++n;
            --i;
            out.push_back(static_cast<char>(v));
        } else if (c == 'n') out.push_back('\n');
        else if (c == 'r') out.push_back('\r');
        else if (c == 't') out.push_back('\t');
        else out.push_back(c);
    }
    return out;
}

// Text objects of one page content, one Text for each BT ... ET block (the
// writer draws a cell's text as one block: a Tf, Tw and a Td or Tm
// position, then the runs, each a Tj after its Tf). A literal string is a
// core font's WinAnsi text; a hex string an embedded face's two-byte
// Unicode codes.
inline std::vector<Text> texts(const std::string& content, double page_height_mm = 297.0) {
    std::vector<Text> out;
    constexpr double kPt = 25.4 / 72.0;
    std::size_t pos = 0;
    while ((pos = content.find("BT\n", pos)) != std::string::npos) {
        const auto end = content.find("\nET", pos);
        const std::string block = content.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        if (end == std::string::npos) pos = content.size();
        else pos = end;
        Text t{0, 0, 0, 0, {}, {}, false, 0};
        std::vector<double> numbers;
        std::string str;  // the last string operand
        bool hex = false, placed = false;
        for (std::size_t i = 0; i < block.size();) {
            const char c = block[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '(') {
                int depth = 1;
                std::size_t j = i + 1;
                for (; j < block.size() && depth > 0; ++j) {
                    if (block[j] == '\\') ++j;
                    else if (block[j] == '(') ++depth;
                    else if (block[j] == ')') --depth;
                }
                str = unescape(block.substr(i + 1, j - i - 2));
                hex = false;
                i = j;
            } else if (c == '<') {
                const auto close = block.find('>', i);
                str = block.substr(i + 1, close - i - 1);
                hex = true;
                i = close + 1;
            } else if (c == '/') {
                std::size_t j = i + 1;
                while (j < block.size() && !std::isspace(static_cast<unsigned char>(block[j]))) ++j;
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
                std::size_t j = i;
                while (j < block.size() && !std::isspace(static_cast<unsigned char>(block[j]))) ++j;
                numbers.push_back(std::stod(block.substr(i, j - i)));
                i = j;
            } else {
                std::size_t j = i;
                while (j < block.size() && std::isalpha(static_cast<unsigned char>(block[j]))) ++j;
                const std::string op = block.substr(i, std::max<std::size_t>(j - i, 1));
                i = std::max(j, i + 1);
                if (op == "Tf" && !numbers.empty() && t.runs == 0) t.size = numbers.back();
                if (op == "Tw" && !numbers.empty()) t.word_space = numbers.back();
                if ((op == "Td" || op == "Tm") && numbers.size() >= 2 && !placed) {
                    t.x_mm = numbers[numbers.size() - 2] * kPt;
                    t.baseline_mm = page_height_mm - numbers.back() * kPt;
                    placed = true;
                }
                if (op == "Tj") {
                    ++t.runs;
                    if (!hex) {
                        t.text += str;
                        for (unsigned char b : str) ostrivan::pdf::append_utf8(t.utf8, win_ansi_code_point(b));
                    } else {
                        t.unicode_font = true;
                        std::string utf8;
                        for (std::size_t k = 0; k + 4 <= str.size(); k += 4)
                            ostrivan::pdf::append_utf8(utf8, static_cast<char32_t>(std::stoul(str.substr(k, 4), nullptr, 16)));
                        t.utf8 += utf8;
                        t.text += ostrivan::pdf::utf8_to_win_ansi(utf8);
                    }
                }
                numbers.clear();
            }
        }
        out.push_back(t);
    }
    return out;
}

inline std::vector<std::string> text_strings(const std::string& content) {
    std::vector<std::string> out;
    for (auto& t : texts(content)) out.push_back(t.text);
    return out;
}

}  // namespace pdf_inspect
