#pragma once
// A pull reader of the XML in a workbook package's parts. The part's bytes
// arrive in chunks from a source (the zip entry being inflated), and the
// reader hands out one event at a time: an element's start with its
// attributes, an element's end, a run of text. Entities and character
// references are decoded, line ends normalised as XML prescribes (CR LF and
// CR become LF in text; tabs and line ends in attribute values become
// spaces), the byte-order mark is skipped, and a part in UTF-16 is read
// as UTF-8.
//
// It holds only the token being read, never the part: a tag or a run of
// text may take at most kMaxXmlTokenBytes, elements may nest at most
// kMaxXmlDepth deep. It refuses what is not well formed (mismatched or
// unclosed tags, unquoted attributes, unknown entities, characters XML
// forbids in references, a second root element, text outside the root)
// with ReadError naming the part and the byte. Comments, processing
// instructions and the document type declaration are skipped; entities a
// document type declaration defines are not expanded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::excel {

inline constexpr std::size_t kMaxXmlTokenBytes = 16u << 20;
inline constexpr std::size_t kMaxXmlDepth = 256;

// Fills up to `size` bytes at `buffer` with the next bytes of a part and
// returns how many it gave (0 at the end). May throw ReadError.
using XmlByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

class XmlPull {
public:
    enum class Event { Start, End, Text, Done };

    // `part` names the part in messages.
    XmlPull(XmlByteSource source, std::string part);

    // The next event. A self-closing element gives Start and then End.
    // Done once the root element has ended and the rest of the part (only
    // whitespace, comments and processing instructions) has been read.
    Event next();

    // Of Start and End: the element's name without its namespace prefix.
    std::string_view name() const { return local_name_; }
    // Of Start: the value of the attribute of that exact (qualified) name,
    // the first when it repeats.
    std::optional<std::string_view> attribute(std::string_view qualified) const;
    // Of Start: the value of an attribute by its local name, among the
    // attributes with a namespace prefix ("r:id" as "id") or, when not
    // `prefixed`, among those without.
    std::optional<std::string_view> attribute_local(std::string_view local, bool prefixed) const;
    // Of Text: the decoded text (a CDATA section is one run of its own).
    std::string_view text() const { return text_; }
    // Elements open after the last event: 1 after the root's Start, 0 after
    // its End.
    std::size_t depth() const { return open_.size(); }

    // Moves to the next element directly inside the open element at
    // `depth` (what is left of an earlier child is passed over) and returns
    // true at its Start; returns false at the End of the element at
    // `depth`.
    bool next_child(std::size_t depth);
    // After a Start: the concatenated text directly inside the element (not
    // in elements within it), reading up to its End.
    std::string element_text();
    // After a Start: reads up to the element's End.
    void skip_element();
    // Reads the part to its end (Done), checking what follows the root.
    void finish();

    // Throws ReadError: the part is not valid XML, `what` at the current
    // byte.
    [[noreturn]] void fail(const std::string& what) const;

private:
    struct Attr {
        std::size_t name_begin, name_end;    // into buf_
        std::size_t value_begin, value_end;  // into values_
    };

    bool fill();
    bool available(std::size_t count);
    std::size_t find_byte(std::size_t from, char c);
    std::size_t find_text(std::size_t from, std::string_view end_mark);
    std::size_t find_markup_end(std::size_t from, bool declaration);
    void check_token(std::size_t start, std::size_t at) const;
    std::optional<Event> read_text();
    std::optional<Event> read_markup();
    Event read_start_tag();
    Event read_end_tag();
    std::size_t name_end(std::size_t from, std::size_t limit) const;
    enum class Raw { Text, Attribute, CData };
    bool plain(std::size_t begin, std::size_t end) const;
    void decode(std::size_t begin, std::size_t end, std::string& out, Raw kind) const;
    [[noreturn]] void fail_at(std::size_t index, const std::string& what) const;
    void compact();
    void read_as_utf16(bool big_endian, std::size_t skip);

    XmlByteSource source_;
    std::string part_;
    std::string buf_;           // bytes read and not yet consumed from pos_ to end_
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;  // bytes of the part before buf_[0]
    bool eof_ = false;
    bool started_ = false;
    bool root_seen_ = false;
    bool pending_end_ = false;  // a self-closing element's End is due
    std::string names_;                 // open elements' qualified names, one after another
    std::vector<std::size_t> open_;     // where each open element's name starts in names_
    std::string_view local_name_;
    std::vector<Attr> attrs_;
    std::string values_;          // decoded attribute values of the last Start
    std::string_view text_;       // into buf_ or text_storage_
    std::string text_storage_;
};

}  // namespace ostrivan::excel
