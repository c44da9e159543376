#pragma once
// A JSON text (RFC 8259) read as a stream of events, for the project file
// reader: no tree is built, so the cells of a large workbook can go straight
// into their tables.
//
// The reader checks the whole grammar: strings are valid UTF-8 without raw
// control characters, every escape is decoded (\uXXXX with UTF-16 surrogate
// pairs into one code point; a lone surrogate is an error), numbers follow
// the JSON number form. A number without fraction or exponent is a whole
// number (int64, or uint64 above the int64 range; beyond both it is read as
// a real), every other number a real with the exact double std::from_chars
// gives (a real too small for a double reads as zero; one too large is an
// error). After the one value only white space may follow.
//
// Nesting is followed with a list of its own, not by recursion, so a deeply
// nested text cannot exhaust the call stack.

#include "platform/text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ostrivan::json_events {

// The text is not JSON: what is wrong and where (line and column from 1;
// the column counts bytes).
class SyntaxError : public std::runtime_error {
public:
    SyntaxError(const std::string& what, std::size_t line, std::size_t column)
        : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what),
          line_(line), column_(column)
    {
    }
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

private:
    std::size_t line_;
    std::size_t column_;
};

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0.
inline std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    auto cont = [&](std::size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return p + k < end && p[k] >= lo && p[k] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

template <class Handler>
class EventReader {
public:
    EventReader(std::string_view text, Handler& handler)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), h_(handler)
    {
    }

    void run()
    {
        // Each open list or map: true for a map.
        std::vector<bool> open;
        for (;;) {
            // A value starts here.
            skip_space();
            if (p_ == end_)
                fail("the text ends where a value should be");
            switch (*p_) {
            case '{':
                ++p_;
                h_.start_object();
                skip_space();
                if (p_ < end_ && *p_ == '}') {
                    ++p_;
                    h_.end_object();
                    break;
                }
                open.push_back(true);
                key();
                continue;
            case '[':
                ++p_;
                h_.start_array();
                skip_space();
                if (p_ < end_ && *p_ == ']') {
                    ++p_;
                    h_.end_array();
                    break;
                }
                open.push_back(false);
                continue;
            case '"': {
                ++p_;
                h_.string(string());
                break;
            }
            case 't': literal("true"), h_.boolean(true); break;
            case 'f': literal("false"), h_.boolean(false); break;
            case 'n': literal("null"), h_.null(); break;
            default:
                if (*p_ == '-' || is_digit(*p_))
                    number();
                else
                    fail("a value was expected, found " + shown(p_));
            }
            // A value ended: what follows it.
            for (;;) {
                skip_space();
                if (open.empty()) {
                    if (p_ != end_)
                        fail("the text goes on after its end, with " + shown(p_));
                    return;
                }
                if (p_ == end_)
                    fail(open.back() ? "the text ends inside a map" : "the text ends inside a list");
                const char c = *p_;
                if (c == ',') {
                    ++p_;
                    if (open.back())
                        key();
                    break;
                }
                if (open.back() && c == '}') {
                    ++p_;
                    open.pop_back();
                    h_.end_object();
                    continue;
                }
                if (!open.back() && c == ']') {
                    ++p_;
                    open.pop_back();
                    h_.end_array();
                    continue;
                }
                fail(open.back() ? "',' or '}' was expected after a value in a map, found " + shown(p_)
                                 : "',' or ']' was expected after a value in a list, found " + shown(p_));
            }
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const { fail_at(p_, what); }

    [[noreturn]] void fail_at(const char* at, const std::string& what) const
    {
        std::size_t line = 1;
        const char* line_start = begin_;
        for (const char* q = begin_; q < at; ++q)
            if (*q == '\n') {
                ++line;
                line_start = q + 1;
            }
        throw SyntaxError(what, line, static_cast<std::size_t>(at - line_start) + 1);
    }

    static std::string shown(const char* at)
    {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c >= 0x21 && c < 0x7F)
            return std::string("'") + static_cast<char>(c) + "'";
        static const char digits[] = "0123456789ABCDEF";
        return std::string("the byte 0x") + digits[c >> 4] + digits[c & 15];
    }

    void skip_space()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // A map's key and its colon.
    void key()
    {
        skip_space();
        if (p_ == end_)
            fail("the text ends where a key should be");
        if (*p_ != '"')
            fail("a key in double quotes was expected, found " + shown(p_));
        ++p_;
        h_.key(string());
        skip_space();
        if (p_ == end_)
            fail("the text ends after a key");
        if (*p_ != ':')
            fail("':' was expected after a key, found " + shown(p_));
        ++p_;
    }

    void literal(std::string_view word)
    {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            fail("a value was expected, found a word that is not true, false or null");
        p_ += word.size();
    }

    // The text after an opening quote, up to and past its closing quote.
    std::string string()
    {
        const char* start = p_;
        // Plain ASCII without escapes, as almost every text is, is taken as it stands.
        while (p_ < end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                std::string out(start, p_);
                ++p_;
                return out;
            }
            if (c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++p_;
        }
        std::string out(start, p_);
        while (p_ < end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c < 0x20)
                fail("a text holds a control character that is not escaped (" + shown(p_) + ")");
            if (c >= 0x80) {
                const std::size_t n = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                                                    reinterpret_cast<const unsigned char*>(end_));
                if (n == 0)
                    fail("a text is not valid UTF-8 (" + shown(p_) + ")");
                out.append(p_, n);
                p_ += n;
                continue;
            }
            if (c != '\\') {
                const char* run = p_;
                while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20
                       && static_cast<unsigned char>(*p_) < 0x80)
                    ++p_;
                out.append(run, p_);
                continue;
            }
            escape(out);
        }
        fail_at(start - 1, "a text has no closing quote");
    }

    void escape(std::string& out)
    {
        const char* at = p_;
        ++p_;
        if (p_ == end_)
            fail_at(at, "a text ends inside an escape");
        const char e = *p_++;
        switch (e) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default: fail_at(at, "a text holds an escape that JSON does not know (\\" + std::string(1, e) + ")");
        }
        std::uint32_t cp = hex4(at);
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            fail_at(at, "a text holds a lone low surrogate (\\u escape of U+DC00 to U+DFFF)");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                fail_at(at, "a text holds a high surrogate (U+D800 to U+DBFF) without its low surrogate");
            const char* second = p_;
            p_ += 2;
            const std::uint32_t low = hex4(second);
            if (low < 0xDC00 || low > 0xDFFF)
                fail_at(second, "a high surrogate (U+D800 to U+DBFF) is followed by no low surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        text::append_utf8(out, cp);
    }

    std::uint32_t hex4(const char* at)
    {
        if (end_ - p_ < 4)
            fail_at(at, "a \\u escape has not four hex digits");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = hex_value(p_[k]);
            if (d < 0)
                fail_at(at, "a \\u escape has not four hex digits");
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        p_ += 4;
        return v;
    }

    void number()
    {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        if (p_ == end_ || !is_digit(*p_))
            fail_at(start, "a number has no digits after its '-'");
        if (*p_ == '0')
            ++p_;
        else
            while (p_ < end_ && is_digit(*p_))
                ++p_;
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !is_digit(*p_))
                fail_at(start, "a number has no digits after its decimal point");
            while (p_ < end_ && is_digit(*p_))
                ++p_;
            whole = false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !is_digit(*p_))
                fail_at(start, "a number has no digits in its exponent");
            while (p_ < end_ && is_digit(*p_))
                ++p_;
            whole = false;
        }
        if (whole) {
            std::int64_t v = 0;
            if (std::from_chars(start, p_, v).ec == std::errc()) {
                h_.integer(v);
                return;
            }
            std::uint64_t u = 0;
            if (!negative && std::from_chars(start, p_, u).ec == std::errc()) {
                h_.unsigned_integer(u);
                return;
            }
        }
        double v = 0;
        const auto r = std::from_chars(start, p_, v);
        if (r.ec == std::errc()) {
            h_.real(v);
            return;
        }
        // Out of a double's range: too small reads as zero (as strtod
        // rounds it), too large is an error.
        if (decimal_exponent(start, p_) < 0) {
            h_.real(negative ? -0.0 : 0.0);
            return;
        }
        fail_at(start, "the number " + std::string(start, p_) + " is too large for a real");
    }

    // About the power of ten of a well-formed number out of a double's
    // range (so not zero, which from_chars reads whatever its exponent):
    // its sign tells overflow from underflow.
    static long long decimal_exponent(const char* s, const char* e)
    {
        if (*s == '-')
            ++s;
        long long position = 0;  // digits of the integer part after leading zeros
        bool seen = false;       // a digit other than zero
        long long leading_fraction_zeros = 0;
        const char* q = s;
        for (; q < e && is_digit(*q); ++q)
            if (seen || *q != '0') {
                seen = true;
                ++position;
            }
        if (q < e && *q == '.') {
            for (++q; q < e && is_digit(*q); ++q) {
                if (seen)
                    continue;
                if (*q == '0')
                    ++leading_fraction_zeros;
                else
                    seen = true;
            }
        }
        long long exponent = 0;
        if (q < e && (*q == 'e' || *q == 'E')) {
            ++q;
            const bool neg = q < e && *q == '-';
            if (q < e && (*q == '+' || *q == '-'))
                ++q;
            for (; q < e && is_digit(*q); ++q)
                exponent = std::min<long long>(exponent * 10 + (*q - '0'), 1'000'000'000'000LL);
            if (neg)
                exponent = -exponent;
        }
        return (position > 0 ? position : -leading_fraction_zeros) + exponent;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    Handler& h_;
};

}  // namespace detail

// Reads `text` as one JSON value, calling in document order
//   handler.null(), handler.boolean(bool), handler.integer(std::int64_t),
//   handler.unsigned_integer(std::uint64_t) (only above the int64 range),
//   handler.real(double), handler.string(std::string&&),
//   handler.key(std::string&&), handler.start_object(), handler.end_object(),
//   handler.start_array(), handler.end_array().
// Throws SyntaxError where the text is not JSON; whatever the handler throws
// passes through and ends the reading.
template <class Handler>
void read_events(std::string_view text, Handler& handler)
{
    detail::EventReader<Handler>(text, handler).run();
}

}  // namespace ostrivan::json_events
