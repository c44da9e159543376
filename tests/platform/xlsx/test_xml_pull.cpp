#include "platform/xlsx/xml_pull.h"

#include "platform/xlsx/workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace ostrivan::excel;

namespace {

// A source that gives `text` in pieces of at most `piece` bytes, as a zip
// entry may give them: every token of the XML then lies across a piece
// boundary at some chunking.
XmlByteSource pieces_of(const std::string& text, std::size_t piece)
{
    auto at = std::make_shared<std::size_t>(0);
    return [text, piece, at](char* buffer, std::size_t size) {
        const std::size_t n = std::min({piece, size, text.size() - *at});
        std::memcpy(buffer, text.data() + *at, n);
        *at += n;
        return n;
    };
}

// Every event as a line: elements with the attributes asked for, texts
// with their characters.
std::vector<std::string> events(const std::string& xml, std::size_t piece = 1 << 20)
{
    XmlPull pull(pieces_of(xml, piece), "test.xml");
    std::vector<std::string> out;
    for (;;) {
        switch (pull.next()) {
        case XmlPull::Event::Start: {
            std::string line = "<" + std::string(pull.name());
            for (const char* a : {"r", "t", "s", "xml:space"})
                if (auto v = pull.attribute(a))
                    line += " " + std::string(a) + "=[" + std::string(*v) + "]";
            if (auto id = pull.attribute_local("id", true))
                line += " *:id=[" + std::string(*id) + "]";
            out.push_back(line + "> " + std::to_string(pull.depth()));
            break;
        }
        case XmlPull::Event::End: out.push_back("</" + std::string(pull.name()) + "> " + std::to_string(pull.depth())); break;
        case XmlPull::Event::Text: out.push_back("'" + std::string(pull.text()) + "'"); break;
        case XmlPull::Event::Done: return out;
        }
    }
}

std::string error_of(const std::string& xml, std::size_t piece = 1 << 20)
{
    try {
        events(xml, piece);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "no error";
}

// `utf8` in UTF-16 (little or big endian), with a byte-order mark when
// asked.
std::string utf16(const std::string& utf8, bool big_endian, bool mark)
{
    std::string out;
    auto unit = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    };
    if (mark)
        unit(0xFEFF);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

const std::string kVaried =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE x [ <!ENTITY e \"not expanded\"> ]>"
    "<!-- a comment with <tags> -->\n<x:worksheet xmlns:x=\"urn:x\" xmlns:r=\"urn:r\">"
    "<x:row r='1'><x:c r=\"A1\" t = \"s\"\ts=\"3\"><x:v>12</x:v></x:c><x:c r=\"B1\" r:id=\"rId&#55;\"/>"
    "<x:c t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\"> a &amp; b &lt;&gt; &quot;&apos; &#233;&#x1F41F; </x:t></x:is></x:c>"
    "<x:c><x:v><![CDATA[<raw> & ]]>tail \xC3\xBC\xF0\x9F\x90\x9F</x:v></x:c><?pi skipped?>"
    "<x:c r=\"a\r\nb\tc\"><x:v>one\r\ntwo\rthree</x:v></x:c></x:row></x:worksheet>\n<!-- after -->\n";

}  // namespace

// Entities, character references (also beyond U+FFFF), CDATA, line ends in
// text and attribute values, prefixes, self-closing elements, comments,
// processing instructions and the document type are read alike however
// the bytes arrive.
TEST(XmlPull, ReadsTheSameEventsWhateverPiecesTheBytesArriveIn)
{
    const std::vector<std::string> expected = {
        "<worksheet> 1",
        "<row r=[1]> 2",
        "<c r=[A1] t=[s] s=[3]> 3",
        "<v> 4",
        "'12'",
        "</v> 3",
        "</c> 2",
        "<c r=[B1] *:id=[rId7]> 3",
        "</c> 2",
        "<c t=[inlineStr]> 3",
        "<is> 4",
        "<t xml:space=[preserve]> 5",
        "' a & b <> \"' \xC3\xA9\xF0\x9F\x90\x9F '",
        "</t> 4",
        "</is> 3",
        "</c> 2",
        "<c> 3",
        "<v> 4",
        "'<raw> & '",
        "'tail \xC3\xBC\xF0\x9F\x90\x9F'",
        "</v> 3",
        "</c> 2",
        "<c r=[a b c]> 3",
        "<v> 4",
        "'one\ntwo\nthree'",
        "</v> 3",
        "</c> 2",
        "</row> 1",
        "</worksheet> 0",
    };
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(events(kVaried, piece), expected);
        // The same document in UTF-16, told by its byte-order mark or by
        // its first '<'.
        const std::string without_mark = kVaried.substr(3);
        for (bool big_endian : {false, true}) {
            EXPECT_EQ(events(utf16(without_mark, big_endian, true), piece), expected) << big_endian;
            EXPECT_EQ(events(utf16(without_mark, big_endian, false), piece), expected) << big_endian;
        }
    }
    // A lone surrogate and a lone last byte become U+FFFD.
    EXPECT_EQ(events(std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18), 1)[1], "'\xEF\xBF\xBD'");
    EXPECT_NE(error_of(std::string("<\0a\0/\0>\0 ", 9), 1).find("text outside the root element"), std::string::npos);
}

// What is not well formed is refused with the part, the reason and the
// byte where it was found, at any chunking.
TEST(XmlPull, MalformedXmlIsRefusedWithItsReasonAndByte)
{
    struct Case {
        std::string xml;
        std::string message;
    };
    const Case cases[] = {
        {"<a><b></a>", "the end tag </a> where <b> is to be closed at byte 6"},
        {"<a><b>", "unexpected end of data: the element <b> is not closed at byte 6"},
        {"<a x=\"1", "unexpected end of data in a tag at byte 0"},
        {"<a>x &bogus; y</a>", "the unknown entity &bogus; at byte 5"},
        {"<a>fish & chips</a>", "an '&' that starts no entity at byte 8"},
        {"<a>&#xD800;</a>", "the character reference &#xD800; that is not valid at byte 3"},
        {"<a>&#0;</a>", "the character reference &#0; that is not valid at byte 3"},
        {"<a>&#12a;</a>", "the character reference &#12a; that is not valid at byte 3"},
        {"<a v=\"&nope;\"/>", "the unknown entity &nope; at byte 6"},
        {"<a v=1/>", "an attribute value that is not quoted at byte 5"},
        {"<a v=\"1\"w=\"2\"/>", "attributes not separated by white space at byte 8"},
        {"<a v=\"1\" w/>", "an attribute without a value at byte 10"},
        {"<a v=\"<\"/>", "a '<' inside an attribute value at byte 5"},
        {"<a><b <c/></a>", "a '<' inside a tag at byte 6"},
        {"<1a/>", "a tag without a valid name at byte 0"},
        {"<a/><b/>", "a second root element at byte 4"},
        {"text<a/>", "text outside the root element at byte 0"},
        {"<a/>tail", "text outside the root element at byte 4"},
        {"", "no root element at byte 0"},
        {"<!-- only a comment -->", "no root element at byte 23"},
        {"<a><!-- open</a>", "unexpected end of data in a comment at byte 3"},
        {"<a><![CDATA[x</a>", "unexpected end of data in a CDATA section at byte 3"},
        {"<a></a >x</b>", "text outside the root element at byte 8"},
        {"</a>", "an end tag </a> without its start at byte 0"},
        {std::string("<a>x\0y</a>", 10), "a NUL character at byte 4"},
        {std::string("\xFF\xFE<\0a\0>\0\0\0", 10), "a NUL character at byte 3"},
        {"<a><!bad></a>", "markup that is not valid at byte 3"},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
            EXPECT_EQ(error_of(c.xml, piece),
                      "The workbook is damaged: its part test.xml is not valid XML (" + c.message + ").")
                << c.xml << " in pieces of " << piece;
        }
}

// A hostile part cannot make the reader hold more than one bounded token
// or nest without end.
TEST(XmlPull, TokensAndNestingAreBounded)
{
    const std::string huge_attribute = "<a v=\"" + std::string(kMaxXmlTokenBytes + 1, 'x') + "\"/>";
    EXPECT_EQ(error_of(huge_attribute, 1 << 16),
              "The workbook is damaged: its part test.xml is not valid XML (a tag or a text longer than 16 MB at byte "
              "0).");
    const std::string huge_text = "<a>" + std::string(kMaxXmlTokenBytes + 1, 'x') + "</a>";
    EXPECT_NE(error_of(huge_text, 1 << 16).find("a tag or a text longer than 16 MB at byte 3"), std::string::npos);
    // Just within the bound is read.
    const std::string big = "<a v=\"" + std::string(kMaxXmlTokenBytes - 16, 'x') + "\"/>";
    EXPECT_EQ(events(big, 1 << 16).size(), 2u);

    std::string deep;
    for (std::size_t i = 0; i <= kMaxXmlDepth; ++i)
        deep += "<a>";
    EXPECT_NE(error_of(deep).find("elements nested more than 256 deep at byte 768"), std::string::npos)
        << error_of(deep);
}

// The helpers that walk a part: children of one element (what is left of
// an earlier child passed over), an element's own text, skipping.
TEST(XmlPull, ChildrenTextAndSkipping)
{
    XmlPull pull(pieces_of("<r><a>1<x>no</x>2</a><b><c/><d>deep</d></b><e>3</e></r>", 3), "t.xml");
    ASSERT_EQ(pull.next(), XmlPull::Event::Start);
    std::vector<std::string> seen;
    while (pull.next_child(1)) {
        const std::string name(pull.name());
        if (name == "a" || name == "e")
            seen.push_back(name + ":" + pull.element_text());
        else
            seen.push_back(name);  // left unread: passed over by next_child
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a:12", "b", "e:3"}));
    pull.finish();
    EXPECT_EQ(pull.next(), XmlPull::Event::Done);
}
