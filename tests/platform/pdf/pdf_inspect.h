#pragma once
// Reads back what PdfDocument wrote: the page content streams (inflated),
// in page order, and the text-showing operations in them with their
// positions (converted back to millimetres from the top-left corner).

#include <zlib.h>

#include <cstdlib>
#include <regex>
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

// Content streams of the pages, in page order (images and other streams
// left out).
inline std::vector<std::string> page_contents(const std::string& pdf) {
    std::vector<std::string> out;
    for (auto& s : streams(pdf))
        if (s.dict.find("/Subtype /Image") == std::string::npos && s.dict.find("/Type /XObject") == std::string::npos &&
            s.dict.find("/Type /Metadata") == std::string::npos)
            out.push_back(s.data);
    return out;
}

struct Text {
    double x_mm, baseline_mm;  // from the left and from the top edge
    double size;
    double word_space;  // Tw in points
    std::string text;   // WinAnsi bytes with PDF escapes removed
};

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

// Text operations of one page content (as libharu writes them: a BT block
// with Tf, Tw and a Td or Tm position, then one Tj).
inline std::vector<Text> texts(const std::string& content, double page_height_mm = 297.0) {
    std::vector<Text> out;
    constexpr double kPt = 25.4 / 72.0;
    std::size_t pos = 0;
    while ((pos = content.find("BT", pos)) != std::string::npos) {
        const auto end = content.find("ET", pos);
        const std::string block = content.substr(pos, end - pos);
        pos = end;
        Text t{0, 0, 0, 0, {}};
        std::smatch m;
        if (std::regex_search(block, m, std::regex(R"(([-\d.]+) Tf)"))) t.size = std::stod(m[1]);
        if (std::regex_search(block, m, std::regex(R"(([-\d.]+) Tw)"))) t.word_space = std::stod(m[1]);
        if (std::regex_search(block, m, std::regex(R"(([-\d.]+) ([-\d.]+) Td)"))) {
            t.x_mm = std::stod(m[1]) * kPt;
            t.baseline_mm = page_height_mm - std::stod(m[2]) * kPt;
        }
        const auto open = block.find('(');
        const auto close = block.rfind(") Tj");
        if (open != std::string::npos && close != std::string::npos)
            t.text = unescape(block.substr(open + 1, close - open - 1));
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
