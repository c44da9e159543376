/*
 * Turns a stream of XML bytes into start, end and text events and checks the nesting on the way.
 * next() chooses a reader by the byte at pos_; that reader first finds the end of its token,
 * calling fill() as needed, and then decodes it. fill() may reallocate buf_ and compact() may
 * shift it, so positions are kept as indexes and the views handed out hold only until the
 * following next(). open_ gives the depth by which next_child(), element_text() and skip_element()
 * find their way.
 */
#include "platform/xlsx/xml_pull.h"

#include "platform/text/utf8.h"
#include "platform/xlsx/workbook.h"

#include <charconv>
#include <cstring>

namespace ostrivan::excel {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t npos = std::string::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_start(char c)
{
    // Plain char may be signed, so without the cast the bytes from 0x80 up would be negative and
    // fail the last test. Those bytes, the pieces of non-ASCII UTF-8 characters, are accepted
    // without being decoded.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool is_name_char(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return is_name_start(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

std::string_view local_part(std::string_view qualified)
{
    const auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The characters XML allows in a document (and so in a reference).
bool is_xml_char(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The bytes of a part written in UTF-16 as UTF-8, converted as they
// arrive (a pair of surrogates may lie across two chunks); a lone
// surrogate or a lone last byte becomes U+FFFD.
class Utf16Source {
public:
    Utf16Source(XmlByteSource raw, bool big_endian, std::string pending)
        : raw_(std::move(raw)), big_endian_(big_endian), in_(std::move(pending))
    {
    }

    // Hands out what is left in out_ before decoding more. The loop ends with 0 only when raw_ has
    // ended and in_ and out_ are used up, because fill() takes 0 as the end of the part.
    std::size_t operator()(char* buffer, std::size_t size)
    {
        for (;;) {
            if (out_pos_ < out_.size()) {
                const std::size_t n = std::min(size, out_.size() - out_pos_);
                std::memcpy(buffer, out_.data() + out_pos_, n);
                out_pos_ += n;
                return n;
            }
            out_.clear();
            out_pos_ = 0;
            // A UTF-16 character takes at most four bytes, so with four at hand, or at the end of
            // the data, decode() is sure to get on. After a short read the loop comes back here
            // for more.
            if (!eof_ && in_.size() - in_pos_ < 4) {
                in_.erase(0, in_pos_);
                in_pos_ = 0;
                const std::size_t held = in_.size();
                in_.resize(held + kChunk);
                const std::size_t n = raw_(in_.data() + held, kChunk);
                in_.resize(held + n);
                eof_ = n == 0;
                continue;
            }
            if (in_pos_ >= in_.size())
                return 0;
            decode();
        }
    }

private:
    std::uint32_t unit(std::size_t at) const
    {
        const auto a = static_cast<unsigned char>(in_[at]), b = static_cast<unsigned char>(in_[at + 1]);
        return big_endian_ ? (a << 8 | b) : (b << 8 | a);
    }

    void decode()
    {
        while (in_.size() - in_pos_ >= 2) {
            const std::uint32_t u = unit(in_pos_);
            if (u >= 0xD800 && u <= 0xDBFF) {
                // The second half of the pair may still be on its way, so the first stays in in_;
                // at the end of the data none can come and U+FFFD is written.
                if (in_.size() - in_pos_ < 4 && !eof_)
                    break;
                const std::uint32_t low = in_.size() - in_pos_ >= 4 ? unit(in_pos_ + 2) : 0;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    text::append_utf8(out_, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    in_pos_ += 4;
                    continue;
                }
                text::append_utf8(out_, 0xFFFD);
            } else {
                text::append_utf8(out_, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
            }
            in_pos_ += 2;
        }
        // Consuming the odd byte also lets operator() finish: left in in_, it would keep the loop
        // running with nothing to decode.
        if (eof_ && in_.size() - in_pos_ == 1) {
            text::append_utf8(out_, 0xFFFD);
            ++in_pos_;
        }
    }

    XmlByteSource raw_;
    bool big_endian_;
    std::string in_;
    std::size_t in_pos_ = 0;
    bool eof_ = false;
    std::string out_;
    std::size_t out_pos_ = 0;
};

}  // namespace

XmlPull::XmlPull(XmlByteSource source, std::string part) : source_(std::move(source)), part_(std::move(part)) {}

void XmlPull::fail(const std::string& what) const { fail_at(pos_, what); }

void XmlPull::fail_at(std::size_t index, const std::string& what) const
{
    // `index` counts from buf_[0]; consumed_, the bytes compact() has dropped, makes it a
    // zero-based position in the whole part.
    throw ReadError("The workbook is damaged: its part " + part_ + " is not valid XML (" + what + " at byte " +
                    std::to_string(consumed_ + index) + ").");
}

// Appends the next chunk of the part after the bytes held; the bytes of the
// token being read stay where they are.
bool XmlPull::fill()
{
    if (eof_)
        return false;
    // The resize may move the buffer, so no pointer or view into buf_ may be used across a call of
    // fill().
    if (buf_.size() < end_ + kChunk)
        buf_.resize(end_ + kChunk);
    const std::size_t n = source_(buf_.data() + end_, kChunk);
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ += n;
    return true;
}

// Between tokens: drops the consumed bytes so that the buffer holds only
// the token being read and what follows it.
void XmlPull::compact()
{
    if (pos_ == 0)
        return;
    // The move waits until half of the buffer is consumed, so that many short tokens share one
    // memmove. When nothing is left to keep, pos_ and end_ simply return to 0.
    if (pos_ < end_ && pos_ < buf_.size() / 2)
        return;
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    consumed_ += pos_;
    end_ -= pos_;
    pos_ = 0;
    // A long token can leave a large buffer behind. Above 256 KiB, with at most 64 KiB still held,
    // it is cut to 128 KiB, so no held byte is lost.
    if (buf_.size() > 4 * kChunk && end_ <= kChunk) {
        buf_.resize(2 * kChunk);
        buf_.shrink_to_fit();
    }
}

bool XmlPull::available(std::size_t count)
{
    while (end_ - pos_ < count)
        if (!fill())
            return false;
    return true;
}

void XmlPull::check_token(std::size_t start, std::size_t at) const
{
    // The searches call this before each fill(), so a token without an end is stopped near the
    // limit instead of growing buf_ on and on. The shift turns 16777216 bytes into the 16 of the
    // message.
    if (at - start > kMaxXmlTokenBytes)
        fail_at(start, "a tag or a text longer than " + std::to_string(kMaxXmlTokenBytes >> 20) + " MB");
}

std::size_t XmlPull::find_byte(std::size_t from, char c)
{
    for (;;) {
        if (from < end_)
            if (const void* p = std::memchr(buf_.data() + from, c, end_ - from)) {
                const auto at = static_cast<std::size_t>(static_cast<const char*>(p) - buf_.data());
                check_token(pos_, at);
                return at;
            }
        from = end_;
        check_token(pos_, end_);
        if (!fill())
            return npos;
    }
}

std::size_t XmlPull::find_text(std::size_t from, std::string_view mark)
{
    for (;;) {
        const std::size_t at = std::string_view(buf_.data(), end_).find(mark, from);
        if (at != npos) {
            check_token(pos_, at);
            return at;
        }
        // The mark may be split between two chunks, so its length less one is searched again: with
        // end_ at 100 and "-->" the search resumes at 98.
        if (end_ >= from + mark.size())
            from = end_ - mark.size() + 1;
        check_token(pos_, end_);
        if (!fill())
            return npos;
    }
}

// The '>' that ends the markup starting before `from`, outside quoted
// values and, in a document type declaration, outside its bracketed
// internal subset; in a tag a '<' outside quotes is an error.
std::size_t XmlPull::find_markup_end(std::size_t from, bool declaration)
{
    // The quote character that opened the current value, or 0. Only the same one closes it, so in
    // t="it's > 1" neither the apostrophe nor the '>' counts.
    char quote = 0;
    int brackets = 0;
    for (std::size_t i = from;; ++i) {
        if (i == end_) {
            check_token(pos_, end_);
            if (!fill())
                return npos;
        }
        const char c = buf_[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (declaration && (c == '[' || c == ']')) {
            brackets += c == '[' ? 1 : -1;
        } else if (c == '>' && brackets <= 0) {
            check_token(pos_, i);
            return i;
        } else if (c == '<' && !declaration) {
            fail_at(i, "a '<' inside a tag");
        }
    }
}

std::size_t XmlPull::name_end(std::size_t from, std::size_t limit) const
{
    if (from >= limit || !is_name_start(buf_[from]))
        return from;
    std::size_t i = from + 1;
    while (i < limit && is_name_char(buf_[i]))
        ++i;
    return i;
}

// From here on the part is read through a conversion from UTF-16; the
// bytes held (but the first `skip`) are converted first. Byte positions in
// messages then count the converted text.
void XmlPull::read_as_utf16(bool big_endian, std::size_t skip)
{
    // next() calls this before anything is consumed, so consumed_ is 0 and buf_ begins with the
    // part's first byte. The held bytes are copied out first, since the buffer then starts again
    // empty and fills through the converter.
    std::string pending(buf_.data() + skip, end_ - skip);
    source_ = Utf16Source(std::move(source_), big_endian, std::move(pending));
    pos_ = end_ = 0;
}

XmlPull::Event XmlPull::next()
{
    // The End of a self-closing element reads nothing and leaves buf_ alone, so local_name_ still
    // shows the name from its Start.
    if (pending_end_) {
        pending_end_ = false;
        names_.resize(open_.back());
        open_.pop_back();
        return Event::End;
    }
    if (!started_) {
        started_ = true;
        // The encoding by the first bytes: UTF-8 (with or without its
        // byte-order mark) or UTF-16 (by its mark, or by a first '<').
        if (available(2)) {
            const auto b0 = static_cast<unsigned char>(buf_[0]), b1 = static_cast<unsigned char>(buf_[1]);
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
                read_as_utf16(b0 == 0xFE, 2);
            else if ((b0 == '<' && b1 == 0) || (b0 == 0 && b1 == '<'))
                read_as_utf16(b0 == 0, 0);
            else if (available(3) && b0 == 0xEF && b1 == 0xBB && static_cast<unsigned char>(buf_[2]) == 0xBF)
                pos_ = 3;
        }
    }
    for (;;) {
        compact();
        if (pos_ == end_ && !fill()) {
            if (!open_.empty())
                fail("unexpected end of data: the element <" + names_.substr(open_.back()) + "> is not closed");
            if (!root_seen_)
                fail("no root element");
            return Event::Done;
        }
        const auto event = buf_[pos_] == '<' ? read_markup() : read_text();
        if (event)
            return *event;
    }
}

std::optional<XmlPull::Event> XmlPull::read_text()
{
    const std::size_t start = pos_;
    // The run is gathered up to the '<' before it is decoded, however many chunks it spans, so no
    // reference or CR LF is cut in two. Without a '<' it ends with the part, and the following
    // next() reports any element left open.
    std::size_t end = find_byte(pos_, '<');
    if (end == npos)
        end = end_;
    pos_ = end;
    if (open_.empty()) {
        for (std::size_t i = start; i < end; ++i)
            if (!is_space(buf_[i]))
                fail_at(i, "text outside the root element");
        return std::nullopt;
    }
    if (plain(start, end)) {
        text_ = std::string_view(buf_.data() + start, end - start);
    } else {
        text_storage_.clear();
        decode(start, end, text_storage_, Raw::Text);
        text_ = text_storage_;
    }
    return Event::Text;
}

std::optional<XmlPull::Event> XmlPull::read_markup()
{
    if (!available(2))
        fail("unexpected end of data in a tag");
    const char c = buf_[pos_ + 1];
    if (c == '/')
        return read_end_tag();
    if (c == '?') {
        const std::size_t e = find_text(pos_ + 2, "?>");
        if (e == npos)
            fail("unexpected end of data in a processing instruction");
        pos_ = e + 2;
        return std::nullopt;
    }
    if (c != '!')
        return read_start_tag();
    // Nine bytes cover the longest marks compared below. The result can be ignored: near the end
    // of the part `head` is shorter and does not match a longer mark.
    available(9);
    const std::string_view head(buf_.data() + pos_, end_ - pos_);
    if (head.substr(0, 4) == "<!--") {
        const std::size_t e = find_text(pos_ + 4, "-->");
        if (e == npos)
            fail("unexpected end of data in a comment");
        pos_ = e + 3;
        return std::nullopt;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
        if (open_.empty())
            fail("a CDATA section outside the root element");
        const std::size_t e = find_text(pos_ + 9, "]]>");
        if (e == npos)
            fail("unexpected end of data in a CDATA section");
        text_storage_.clear();
        decode(pos_ + 9, e, text_storage_, Raw::CData);
        text_ = text_storage_;
        pos_ = e + 3;
        return Event::Text;
    }
    if (head.substr(0, 9) == "<!DOCTYPE" && !root_seen_) {
        const std::size_t e = find_markup_end(pos_ + 9, true);
        if (e == npos)
            fail("unexpected end of data in the document type declaration");
        pos_ = e + 1;
        return std::nullopt;
    }
    fail("markup that is not valid");
}

XmlPull::Event XmlPull::read_start_tag()
{
    if (root_seen_ && open_.empty())
        fail("a second root element");
    // Once this returns, the whole tag is in buf_ and nothing below calls fill(), so the indexes
    // and views into it hold until the return.
    const std::size_t e = find_markup_end(pos_ + 1, false);
    if (e == npos)
        fail("unexpected end of data in a tag");
    const std::size_t name_begin = pos_ + 1;
    const std::size_t ne = name_end(name_begin, e);
    if (ne == name_begin)
        fail("a tag without a valid name");
    attrs_.clear();
    values_.clear();
    bool self_closing = false;
    std::size_t i = ne;
    for (;;) {
        const std::size_t ws = i;
        while (i < e && is_space(buf_[i]))
            ++i;
        if (i == e)
            break;
        if (buf_[i] == '/') {
            if (i + 1 != e)
                fail_at(i, "a tag that is not closed properly");
            self_closing = true;
            break;
        }
        if (i == ws)
            fail_at(i, "attributes not separated by white space");
        const std::size_t an = name_end(i, e);
        if (an == i)
            fail_at(i, "an attribute without a valid name");
        std::size_t j = an;
        while (j < e && is_space(buf_[j]))
            ++j;
        if (j == e || buf_[j] != '=')
            fail_at(j, "an attribute without a value");
        ++j;
        while (j < e && is_space(buf_[j]))
            ++j;
        if (j == e || (buf_[j] != '"' && buf_[j] != '\''))
            fail_at(j, "an attribute value that is not quoted");
        const char quote = buf_[j];
        const std::size_t close = std::string_view(buf_.data(), e).find(quote, j + 1);
        if (close == npos)
            fail_at(j, "an attribute value that is not closed");
        if (std::string_view(buf_.data() + j + 1, close - j - 1).find('<') != std::string_view::npos)
            fail_at(j, "a '<' inside an attribute value");
        const std::size_t value_begin = values_.size();
        decode(j + 1, close, values_, Raw::Attribute);
        attrs_.push_back(Attr{i, an, value_begin, values_.size()});
        i = close + 1;
    }
    if (open_.size() >= kMaxXmlDepth)
        fail("elements nested more than " + std::to_string(kMaxXmlDepth) + " deep");
    // names_ and open_ form a stack: after <a><x:b> they are "ax:b" and {0, 1}. The offset is
    // taken before the name is appended.
    open_.push_back(names_.size());
    names_.append(buf_.data() + name_begin, ne - name_begin);
    root_seen_ = true;
    local_name_ = local_part(std::string_view(buf_.data() + name_begin, ne - name_begin));
    pos_ = e + 1;
    pending_end_ = self_closing;
    return Event::Start;
}

XmlPull::Event XmlPull::read_end_tag()
{
    const std::size_t e = find_byte(pos_ + 2, '>');
    if (e == npos)
        fail("unexpected end of data in an end tag");
    const std::size_t ne = name_end(pos_ + 2, e);
    for (std::size_t i = ne; i < e; ++i)
        if (!is_space(buf_[i]))
            fail_at(i, "an end tag that is not valid");
    const std::string_view name(buf_.data() + pos_ + 2, ne - pos_ - 2);
    if (open_.empty())
        fail("an end tag </" + std::string(name) + "> without its start");
    // The comparison takes the prefix in, so </a> does not close <x:a>. `open` points into names_
    // and must not be used after the resize.
    const std::string_view open = std::string_view(names_).substr(open_.back());
    if (open != name)
        fail("the end tag </" + std::string(name) + "> where <" + std::string(open) + "> is to be closed");
    names_.resize(open_.back());
    open_.pop_back();
    local_name_ = local_part(name);
    pos_ = e + 1;
    return Event::End;
}

// Text, an attribute value or a CDATA section as its characters: line ends
// normalised, and (but in CDATA) references replaced.
// True when the bytes hold nothing to decode: no reference, no CR, no NUL.
bool XmlPull::plain(std::size_t begin, std::size_t end) const
{
    for (std::size_t i = begin; i < end; ++i) {
        const char c = buf_[i];
        if (c == '&' || c == '\r' || c == '\0')
            return false;
    }
    return true;
}

void XmlPull::decode(std::size_t begin, std::size_t end, std::string& out, Raw kind) const
{
    const char* s = buf_.data();
    if (kind == Raw::Attribute) {
        bool simple = true;
        for (std::size_t i = begin; i < end && simple; ++i)
            simple = s[i] != '&' && s[i] != '\r' && s[i] != '\n' && s[i] != '\t' && s[i] != '\0';
        if (simple) {
            out.append(s + begin, end - begin);
            return;
        }
    }
    for (std::size_t i = begin; i < end; ++i) {
        const char c = s[i];
        // CR LF yields one character: "a\r\nb" becomes "a\nb" in text and "a b" in an attribute.
        if (c == '\r') {
            out.push_back(kind == Raw::Attribute ? ' ' : '\n');
            if (i + 1 < end && s[i + 1] == '\n')
                ++i;
        } else if (kind == Raw::Attribute && (c == '\n' || c == '\t')) {
            out.push_back(' ');
        } else if (c == '\0') {
            fail_at(i, "a NUL character");
        } else if (c == '&' && kind != Raw::CData) {
            // The ';' has to come within 12 bytes, room enough for "#x10FFFF;" with its nine; a
            // bare '&' thus fails without a search through the rest.
            const std::string_view rest(s + i + 1, std::min<std::size_t>(end - i - 1, 12));
            const std::size_t semi = rest.find(';');
            if (semi == std::string_view::npos || semi == 0)
                fail_at(i, "an '&' that starts no entity");
            const std::string_view name = rest.substr(0, semi);
            if (name == "lt")
                out.push_back('<');
            else if (name == "gt")
                out.push_back('>');
            else if (name == "amp")
                out.push_back('&');
            else if (name == "apos")
                out.push_back('\'');
            else if (name == "quot")
                out.push_back('"');
            else if (name[0] == '#') {
                // Only a small x means hexadecimal: &#x41; has the digits "41" and gives 65, 'A'.
                // All digits must be used up, so &#4G; fails, and so do &#; and a number beyond 32
                // bits.
                const bool hex = name.size() > 1 && name[1] == 'x';
                const std::string_view digits = name.substr(hex ? 2 : 1);
                std::uint32_t code = 0;
                const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
                    !is_xml_char(code))
                    fail_at(i, "the character reference &" + std::string(name) + "; that is not valid");
                // The output is not read again, so &#10; in an attribute stays a line feed, while
                // a literal one becomes a space.
                text::append_utf8(out, code);
            } else {
                fail_at(i, "the unknown entity &" + std::string(name) + ";");
            }
            // Stops on the ';', which the loop's ++i passes: in "&lt;b" semi is 2, so i goes from
            // 0 to 3 and then to the 'b' at 4.
            i += semi + 1;
        } else {
            out.push_back(c);
        }
    }
}

std::optional<std::string_view> XmlPull::attribute(std::string_view qualified) const
{
    // An empty value gives an empty view, a missing attribute nullopt. The names lie in buf_, so
    // ask before the following next(), which may shift it.
    for (const Attr& a : attrs_)
        if (std::string_view(buf_.data() + a.name_begin, a.name_end - a.name_begin) == qualified)
            return std::string_view(values_).substr(a.value_begin, a.value_end - a.value_begin);
    return std::nullopt;
}

std::optional<std::string_view> XmlPull::attribute_local(std::string_view local, bool prefixed) const
{
    for (const Attr& a : attrs_) {
        const std::string_view full(buf_.data() + a.name_begin, a.name_end - a.name_begin);
        // With id="1" r:id="rId2" in the tag, the local name "id" gives "rId2" when `prefixed` and
        // "1" when not. Which prefix it is does not matter.
        const bool has_prefix = full.find(':') != std::string_view::npos;
        if (has_prefix == prefixed && local_part(full) == local)
            return std::string_view(values_).substr(a.value_begin, a.value_end - a.value_begin);
    }
    return std::nullopt;
}

bool XmlPull::next_child(std::size_t parent_depth)
{
    // The parent must be open on entry. With parent_depth 2 a child's Start gives depth 3, a
    // grandchild's 4 is passed over, the child's End leaves 2, and only the parent's own End
    // leaves 1.
    for (;;) {
        const Event e = next();
        if (e == Event::Start && depth() == parent_depth + 1)
            return true;
        if ((e == Event::End && depth() < parent_depth) || e == Event::Done)
            return false;
    }
}

std::string XmlPull::element_text()
{
    const std::size_t d = depth();
    std::string out;
    for (;;) {
        const Event e = next();
        // Text of an element within comes at d + 1 or deeper and is left out. The append copies at
        // once, as text_ does not outlast the following next().
        if (e == Event::Text && depth() == d)
            out.append(text_);
        else if ((e == Event::End && depth() < d) || e == Event::Done)
            return out;
    }
}

void XmlPull::skip_element()
{
    const std::size_t d = depth();
    for (;;) {
        const Event e = next();
        // The element's own End leaves d - 1; for a self-closing element it is the first event.
        // What is skipped is still parsed, so damage inside it throws.
        if ((e == Event::End && depth() < d) || e == Event::Done)
            return;
    }
}

void XmlPull::finish()
{
    while (next() != Event::Done) {
    }
}

}  // namespace ostrivan::excel
