/*
 * Exercises an INI Document through its text form, its editing calls and its file calls. parse
 * turns text into ordered sections and options, which are looked up or changed there and go back
 * to text by to_string or write_file. Option names are folded to lower case while section names
 * keep theirs, and order counts in the list comparisons. Malformed input must raise IniError,
 * whereas an absent option or a value of the wrong type comes back as an empty optional.
 */
#include "platform/ini/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ostrivan::ini;
namespace fs = std::filesystem;

namespace {

using Options = std::vector<Document::Option>;

// The parsed document is dropped; only the fault's line and, when asked for, its text are kept. An
// exception of another type passes through and fails the test.
std::size_t error_line(std::string_view text, std::string* message = nullptr)
{
    try {
        Document::parse(text);
    } catch (const IniError& e) {
        if (message)
            *message = e.what();
        return e.line();
    }
    // Nothing was thrown. 9999 matches no expected line, so text that was wrongly accepted fails
    // the comparison.
    return 9999;
}

}  // namespace

TEST(IniParse, SectionsOptionsCommentsAndContinuations)
{
    // Expected options: Python 3.11 configparser.ConfigParser(interpolation=None)
    // read_string on the same text.
    const char* text =
        "\xEF\xBB\xBF# comment\r\n"
        "[base]\r\n"
        "Font = Times New Roman\r\n"
        "fontSize: 12\r\n"
        "  ; indented comment\r\n"
        "path = C:\\dir ; not a comment\r\n"
        "pct = 100%\r\n"
        "empty =\r\n"
        "multi = first\r\n"
        "   second\r\n"
        "\r\n"
        "   third\r\n"
        "\r\n"
        "\r\n"
        "[Other] trailing\r\n"
        "key=v=w\r\n";
    // The text opens with a UTF-8 byte order mark, which must be dropped or the first line would
    // not begin with "#".
    const Document d = Document::parse(text);
    EXPECT_EQ(d.sections(), (std::vector<std::string>{"base", "Other"}));
    // A blank line between continuation lines is kept, so "multi" has an empty line before
    // "third", while the two blank lines after it are dropped. A ";" inside a value starts no
    // comment.
    EXPECT_EQ(d.options("base"), (Options{{"font", "Times New Roman"},
                                           {"fontsize", "12"},
                                           {"path", "C:\\dir ; not a comment"},
                                           {"pct", "100%"},
                                           {"empty", ""},
                                           {"multi", "first\nsecond\n\nthird"}}));
    // Only the first delimiter splits the line, so the second "=" stays in the value.
    EXPECT_EQ(d.options("Other"), (Options{{"key", "v=w"}}));
    EXPECT_EQ(d.get("base", "FONT"), "Times New Roman");   // names in any case
    EXPECT_EQ(d.get("Base", "font"), std::nullopt);        // sections are case-sensitive
    EXPECT_TRUE(d.options("none").empty());
    // "\r" line ends read the same.
    EXPECT_EQ(Document::parse("[s]\rk = 1\r").get("s", "k"), "1");
}

TEST(IniParse, FaultsRefuseTheFileWithTheirLine)
{
    struct Case { const char* text; std::size_t line; const char* what; };
    // Lines count from 1, and for a duplicate the line is that of the second occurrence. Font and
    // font clash because names are folded before they are compared.
    const Case cases[] = {
        {"k = v\n[s]\n", 1, "option before any section"},
        {"[]\n", 1, "empty section name"},
        {"[s]\nnovalue\n", 2, "line without delimiter"},
        {"[s]\n= x\n", 2, "option without a name"},
        {"[s]\n[t]\n[s]\n", 3, "section twice"},
        {"[s]\nFont=1\nfont=2\n", 3, "option twice, any case"},
        {"[s]\nk = \xC3\n", 2, "not UTF-8"},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(error_line(c.text, &message), c.line) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
    }
    // The same option name in two sections is fine.
    EXPECT_NO_THROW(Document::parse("[a]\nk=1\n[b]\nk=2\n"));
}

TEST(IniWrite, TheFormsTheSettingsFilesUse)
{
    Document conf;
    conf.set("base", "align", "w");
    conf.set("base", "font", "Helvetica");
    conf.set("base", "fontsize", "9");
    // An empty value is still written, and the space after "=" stays.
    conf.set("base", "fontstyle", "");
    // Expected text: configparser.write of the same document.
    EXPECT_EQ(conf.to_string("\n"),
              "[base]\nalign = w\nfont = Helvetica\nfontsize = 9\nfontstyle = \n\n");

    Document settings;
    settings.set("Settings", "show_message_box", "False");
    settings.set("Settings", "multi", "a\nb\n\nc");
    // Each line break in a value becomes the chosen line end plus a tab, which makes the rest read
    // as continuation lines. The empty line gets its tab too.
    EXPECT_EQ(settings.to_string("\r\n"),
              "[Settings]\r\nshow_message_box = False\r\nmulti = a\r\n\tb\r\n\t\r\n\tc\r\n\r\n");
    // This holds only on a platform where the library's native line end is "\n".
    EXPECT_EQ(std::string(native_line_end), "\n");
}

TEST(IniWrite, RoundTripKeepsOrderAndValues)
{
    Document d;
    d.set("zeta", "b", "2");
    d.set("zeta", "a", "x = y : z");
    d.set("alpha", "k", "%(not)s interpolated");
    d.set("alpha", "lines", "one\n\ntwo");
    d.set("alpha", "hash", "#1; ;2");
    d.set("zeta", "b", "3");  // replaced in place
    // A section without options must survive the round trip as well.
    d.add_section("empty");
    for (const char* end : {"\n", "\r\n"}) {
        // Reading turns either line end back into "\n" inside values, so both texts must give a
        // document equal to d.
        const Document back = Document::parse(d.to_string(end));
        EXPECT_EQ(back, d) << back.to_string("\n");
    }
    EXPECT_EQ(d.options("zeta"), (Options{{"b", "3"}, {"a", "x = y : z"}}));
}

TEST(IniEdit, SectionsAndOptions)
{
    Document d = Document::parse("[a]\nx = 1\ny = 2\n[b]\n");
    EXPECT_FALSE(d.add_section("a"));
    EXPECT_TRUE(d.add_section("c"));
    // "X" finds the stored "x". The next two calls find nothing to remove and return false instead
    // of throwing.
    EXPECT_TRUE(d.remove_option("a", "X"));
    EXPECT_FALSE(d.remove_option("a", "x"));
    EXPECT_FALSE(d.remove_option("nope", "x"));
    EXPECT_TRUE(d.remove_section("b"));
    EXPECT_FALSE(d.remove_section("b"));
    EXPECT_EQ(d.sections(), (std::vector<std::string>{"a", "c"}));
    d.set("New", "Key", "v");
    EXPECT_TRUE(d.has_option("New", "key"));
    EXPECT_EQ(d.options("New"), (Options{{"key", "v"}}));
    // Names that would not read back as written are refused.
    for (const char* bad : {"  ", "a=b", "a:b", "#x", ";x", "[x", "two\nlines"})
        EXPECT_THROW(d.set("a", bad, "v"), IniError) << bad;
    for (const char* bad : {"", " a", "a\nb"})
        EXPECT_THROW(d.add_section(bad), IniError) << bad;
    // The refused names left no section behind, and "New", made by set, stands last because new
    // sections are appended.
    EXPECT_EQ(d.sections(), (std::vector<std::string>{"a", "c", "New"}));
}

TEST(IniTyped, BooleansAndNumbers)
{
    struct Case { const char* text; std::optional<bool> expected; };
    // The words match in any case but are not trimmed, so " yes" gives no value, just like empty
    // text.
    const Case bools[] = {{"1", true},   {"yes", true},  {"TRUE", true},  {"On", true},
                          {"0", false},  {"no", false},  {"False", false}, {"OFF", false},
                          {"2", std::nullopt}, {"", std::nullopt}, {"y", std::nullopt},
                          {"truee", std::nullopt}, {" yes", std::nullopt}};
    for (const auto& c : bools)
        EXPECT_EQ(parse_bool(c.text), c.expected) << "'" << c.text << "'";

    Document d = Document::parse(
        "[Settings]\nshow_message_box = False\nsize = 12\nneg = -3\nhalf = 1.5\nword = abc\n");
    // An empty optional does not equal false, so this passes only if the option was found and read
    // as a boolean.
    EXPECT_EQ(d.get_bool("Settings", "show_message_box"), false);
    EXPECT_EQ(d.get_bool("Settings", "size"), std::nullopt);
    EXPECT_EQ(d.get_bool("Settings", "missing"), std::nullopt);
    EXPECT_EQ(d.get_bool("Nope", "show_message_box"), std::nullopt);
    EXPECT_EQ(d.get_int("Settings", "size"), 12);
    EXPECT_EQ(d.get_int("Settings", "neg"), -3);
    // "1.5" gives no integer at all; it is not cut down to 1.
    EXPECT_EQ(d.get_int("Settings", "half"), std::nullopt);
    EXPECT_EQ(d.get_int("Settings", "word"), std::nullopt);
    EXPECT_EQ(d.get_real("Settings", "half"), 1.5);
    EXPECT_EQ(d.get_real("Settings", "word"), std::nullopt);
}

TEST(IniFiles, WriteReadAndErrors)
{
    const fs::path dir = fs::temp_directory_path() /
                         ("ostrivan-ini-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // An earlier run may have left a folder of this name, and the entry count at the end needs an
    // empty start.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "settings.ini";
    {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before write_file replaces it.
        std::ofstream(file) << "[Settings]\nshow_message_box = True\nother = kept?\n";
    }
    Document d;
    d.set("Settings", "show_message_box", "False");
    // The file is replaced whole, not merged: "other" is gone afterwards because d does not hold
    // it.
    d.write_file(file, "\n");
    // Binary mode keeps line ends untranslated, so the exact bytes are compared.
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(written, "[Settings]\nshow_message_box = False\n\n");
    EXPECT_EQ(Document::read_file(file), d);

    try {
        Document::read_file(dir / "absent.conf");
        // FAIL returns from the test and throws no IniError, so the handler below cannot hide it.
        FAIL() << "no exception";
    } catch (const IniError& e) {
        EXPECT_NE(std::string(e.what()).find("absent.conf"), std::string::npos) << e.what();
    }
    EXPECT_THROW(d.write_file(dir / "no-folder" / "x.ini"), IniError);
    // The one entry is settings.ini: the failed write made no folder, and the successful one left
    // no extra file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}
