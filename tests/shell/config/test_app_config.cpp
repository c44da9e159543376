/*
 * Exercises how display options are loaded from a config file, converted, checked, applied to a
 * sheet and saved again. Tests built on ConfigTest run against a temporary home folder, so each
 * one starts without a config file and can compare the written text exactly. Text goes through
 * load_options into a SettingMap, and apply_options passes that map on to a FakeSheet, whose
 * fields and counters show what changed. The PreferencesDialog tests drive the same route through
 * combo boxes and buttons, with a callback recording each map handed out.
 */
#include "shell/app_config.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ostrivan {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that comparisons see the exact line endings. A file that cannot be opened
// gives an empty string, not an error.
std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the parent folder first, since a test may write the file before any load has made it.
// The unnamed stream is destroyed at the end of its statement, so the text is on disk before the
// caller goes on.
void write_file(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A sheet's named settings, recording setFont and redraw.
class FakeSheet : public SheetDisplayTarget {
public:
    FakeSheet()
    {
        // The registry is handed the addresses of this object's own fields, so a setting made by
        // name shows up directly in the field. A copied FakeSheet would still have the original's
        // addresses registered.
        registry.add("font", &font);
        registry.add("fontsize", &fontsize);
        registry.add("fontstyle", &fontstyle);
        registry.add("align", &align);
        registry.add("cellwidth", &cellwidth);
        registry.add("rowheight", &rowheight);
        registry.add("grid_color", &grid_color);
    }
    SettingMap settings() const override { return registry.settings(); }
    bool set_setting(const std::string& n, const SettingValue& v, std::string& e) override
    {
        return registry.set_setting(n, v, e);
    }
    void setFont() override { ++fonts; }
    void redraw() override { ++redraws; }

    SettingsRegistry registry;
    // The four display fields start away from the defaults (Helvetica, 9, empty, w), so a test can
    // tell a default that was applied from a field nobody touched.
    std::string font = "Courier";
    int fontsize = 12;
    std::string fontstyle = "bold";
    std::string align = "e";
    double cellwidth = 110;
    int rowheight = 22;
    std::string grid_color = "#C5C5C5";
    int fonts = 0, redraws = 0;
};

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { set_user_home_override(fs::path(home.path().toStdString())); }
    // Runs before the fixture's members are destroyed, so the override is gone before the
    // temporary folder is removed.
    void TearDown() override { set_user_home_override(std::nullopt); }
    fs::path conf() const { return fs::path(home.path().toStdString()) / ".hesk" / "default.conf"; }

    QTemporaryDir home;
};

// The exact bytes of a fresh file: options in alphabetical order, a space kept after the equals
// sign even when the value is empty, and a blank line closing the section.
const char* const kDefaultFile = "[base]\nalign = w\nfont = Helvetica\nfontsize = 9\nfontstyle = \n\n";

TEST_F(ConfigTest, FirstLoadWritesTheDefaultsInSortedOrder)
{
    ASSERT_FALSE(fs::exists(conf().parent_path()));
    const SettingMap o = load_options();
    ASSERT_TRUE(fs::is_directory(conf().parent_path()));
    EXPECT_EQ(read_file(conf()), kDefaultFile);
    EXPECT_EQ(o.at("font"), SettingValue("Helvetica"));
    EXPECT_EQ(o.at("fontsize"), SettingValue(9));
    EXPECT_EQ(o.at("fontstyle"), SettingValue(""));
    EXPECT_EQ(o.at("align"), SettingValue("w"));
    EXPECT_EQ(o.size(), 4u);
    // A second load leaves the file as it is.
    write_file(conf(), "[base]\nfontsize = 12\n");
    const SettingMap p = load_options();
    EXPECT_EQ(read_file(conf()), "[base]\nfontsize = 12\n");
    EXPECT_EQ(p.at("fontsize"), SettingValue(12));
    // The file now names only fontsize, so the other three values have to be filled in from the
    // defaults.
    EXPECT_EQ(p.at("font"), SettingValue("Helvetica"));
    EXPECT_EQ(p.at("fontstyle"), SettingValue(""));
    EXPECT_EQ(p.at("align"), SettingValue("w"));
}

TEST_F(ConfigTest, ValuesAreConvertedAndSectionsMerged)
{
    write_file(conf(), "[base]\nfont = Arial\nshowindex = 1\nflag = Yes\noff = off\nname = 50% grey\n"
                       "; a comment\n[more]\nfont = Times\ncellwidth = 150\n");
    const SettingMap o = load_options();
    EXPECT_EQ(o.at("font"), SettingValue("Times"));  // later sections win
    // A bare 1 stays an integer and does not become true; only words such as Yes and off turn into
    // booleans.
    EXPECT_EQ(o.at("showindex"), SettingValue(1));
    EXPECT_EQ(o.at("flag"), SettingValue(true));
    EXPECT_EQ(o.at("off"), SettingValue(false));
    EXPECT_EQ(o.at("name"), SettingValue("50% grey"));  // no interpolation
    EXPECT_EQ(o.at("cellwidth"), SettingValue(150));
    EXPECT_EQ(o.at("fontsize"), SettingValue(9));

    EXPECT_EQ(convert_option_value("0"), SettingValue(0));
    EXPECT_EQ(convert_option_value("TRUE"), SettingValue(true));
    EXPECT_EQ(convert_option_value("w"), SettingValue("w"));
    // Only whole numbers are converted, so 9.5 stays text. That is why a fractional font size in a
    // file ends up as 9.
    EXPECT_EQ(convert_option_value("9.5"), SettingValue("9.5"));
}

TEST_F(ConfigTest, AFileThatCannotBeParsedGivesTheDefaults)
{
    const char* const broken[] = {
        "fontsize = 12\n[base]\n",                 // option before any section
        "[base]\nthis line has no delimiter\n",    // neither option nor section
        "[base]\nfont = a\nfont = b\n",            // repeated option
        "[base]\n[base]\n",                        // repeated section
        "[base\nfont = a\n",                       // section not closed
    };
    for (const char* text : broken) {
        write_file(conf(), text);
        SettingMap o;
        ASSERT_NO_THROW(o = load_options()) << text;
        // Some of these texts hold a usable value before or after the bad line, such as fontsize =
        // 12 in the first. Getting 9 and Helvetica shows that nothing is kept from a file that
        // fails to parse.
        EXPECT_EQ(o.at("font"), SettingValue("Helvetica")) << text;
        EXPECT_EQ(o.at("fontsize"), SettingValue(9)) << text;
        EXPECT_EQ(o.size(), 4u) << text;
        EXPECT_EQ(read_file(conf()), text);  // the user's file is left alone
    }
    // The parser itself throws; load_options is what turns the failure into defaults.
    EXPECT_THROW(parse_config_text("x = 1\n"), std::runtime_error);
}

TEST_F(ConfigTest, AFontSizeThatIsNotAWholeNumberFallsBackTo9)
{
    // These reach the size check as text, text, a boolean and empty text. Only the size is
    // replaced and Arial survives, unlike a file that cannot be parsed at all.
    for (const char* size : {"9.5", "large", "yes", ""}) {
        write_file(conf(), std::string("[base]\nfont = Arial\nfontsize = ") + size + "\n");
        const SettingMap o = load_options();
        EXPECT_EQ(o.at("fontsize"), SettingValue(9)) << size;
        EXPECT_EQ(o.at("font"), SettingValue("Arial")) << size;
    }
}

TEST(DisplayOptions, StyleAndAlignmentAreCheckedAndNormalised)
{
    struct Case {
        SettingMap in;
        DisplayOptions out;
    };
    // Expected values are in the order font, size, style, alignment. Names are matched without
    // regard to case and alignments become short codes, so Right gives e. A size may be text or a
    // real if it is whole and positive: "12" gives 12 and 11.0 gives 11, while 11.5 and -4 fall
    // back to 9.
    const Case cases[] = {
        {{{"align", "Center"}}, {"Helvetica", 9, "", "center"}},
        {{{"align", "center"}}, {"Helvetica", 9, "", "center"}},
        {{{"align", "left"}}, {"Helvetica", 9, "", "w"}},
        {{{"align", "Right"}, {"fontstyle", "Bold"}}, {"Helvetica", 9, "bold", "e"}},
        {{{"fontstyle", "underline"}}, {"Helvetica", 9, "", "w"}},
        {{{"fontsize", "12"}, {"font", "Arial"}}, {"Arial", 12, "", "w"}},
        {{{"fontsize", 11.0}}, {"Helvetica", 11, "", "w"}},
        {{{"fontsize", 11.5}}, {"Helvetica", 9, "", "w"}},
        {{{"fontsize", "12.5"}}, {"Helvetica", 9, "", "w"}},
        {{{"fontsize", -4}}, {"Helvetica", 9, "", "w"}},
        {{{"font", 3}}, {"Helvetica", 9, "", "w"}},
    };
    for (const Case& c : cases) {
        const DisplayOptions d = resolve_display_options(c.in);
        EXPECT_EQ(d.font, c.out.font);
        EXPECT_EQ(d.fontsize, c.out.fontsize);
        EXPECT_EQ(d.fontstyle, c.out.fontstyle);
        EXPECT_EQ(d.align, c.out.align);
    }
}

TEST(DisplayOptions, ApplyingSetsOnlyKnownSettingsOfTheirKind)
{
    FakeSheet sheet;
    const SettingMap options{{"font", "Arial"},     {"fontsize", "14"},   {"fontstyle", "Italic"},
                             {"align", "Center"},   {"cellwidth", 150},   {"rowheight", "tall"},
                             {"grid_color", 12},    {"no_such_setting", 1}};
    apply_options(options, sheet);
    EXPECT_EQ(sheet.font, "Arial");
    EXPECT_EQ(sheet.fontsize, 14);
    EXPECT_EQ(sheet.fontstyle, "italic");
    EXPECT_EQ(sheet.align, "center");
    EXPECT_EQ(sheet.cellwidth, 150);
    EXPECT_EQ(sheet.rowheight, 22);           // wrong kind: ignored
    EXPECT_EQ(sheet.grid_color, "#C5C5C5");   // wrong kind: ignored
    // One font update and one redraw cover the whole map, however many settings changed.
    EXPECT_EQ(sheet.fonts, 1);
    EXPECT_EQ(sheet.redraws, 1);

    // A map without the four display options gives their defaults.
    apply_options({}, sheet);
    EXPECT_EQ(sheet.font, "Helvetica");
    EXPECT_EQ(sheet.fontsize, 9);
    EXPECT_EQ(sheet.fontstyle, "");
    EXPECT_EQ(sheet.align, "w");
}

TEST_F(ConfigTest, StripApplyAndSaveAsDefault)
{
    FakeSheet sheet;
    std::vector<SettingMap> calls;
    // With no options given, the strip loads them itself, which also creates default.conf. The
    // vector is declared before the strip because the callback holds a reference to it.
    PreferencesDialog strip(nullptr, nullptr, &sheet, [&](const SettingMap& m) { calls.push_back(m); });
    EXPECT_EQ(strip.font_box()->currentText(), "Helvetica");
    EXPECT_EQ(strip.size_box()->currentText(), "9");
    EXPECT_EQ(strip.style_box()->currentText(), "Normal");
    EXPECT_EQ(strip.align_box()->currentText(), "Left");
    EXPECT_TRUE(fs::exists(conf()));

    strip.style_box()->setCurrentText("Bold");
    strip.align_box()->setCurrentText("Right");
    strip.apply_button()->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (SettingMap{{"font", "Helvetica"}, {"fontsize", 9}, {"fontstyle", "bold"}, {"align", "e"}}));
    EXPECT_EQ(sheet.fontstyle, "bold");
    EXPECT_EQ(sheet.align, "e");

    strip.font_box()->setCurrentText("Arial");
    strip.size_box()->setCurrentText("12");
    strip.style_box()->setCurrentText("Italic");
    strip.align_box()->setCurrentText("Center");
    // Saving also applies: the file is written and the callback receives a second map.
    strip.save_button()->click();
    EXPECT_EQ(read_file(conf()), "[base]\nalign = center\nfont = Arial\nfontsize = 12\nfontstyle = italic\n\n");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].at("fontsize"), SettingValue(12));
    EXPECT_EQ(load_options().at("font"), SettingValue("Arial"));

    // Typed values outside the lists.
    strip.style_box()->setCurrentText("Fancy");
    strip.align_box()->setCurrentText("Middle");
    strip.size_box()->setCurrentText("12.5");
    const SettingMap typed = strip.current_options();
    // The boxes last held Italic, Center and 12. Unknown entries resolve to the defaults, not to
    // those earlier choices.
    EXPECT_EQ(typed.at("fontstyle"), SettingValue(""));
    EXPECT_EQ(typed.at("align"), SettingValue("w"));
    EXPECT_EQ(typed.at("fontsize"), SettingValue(9));
}

TEST_F(ConfigTest, StripShowsGivenOptionsAndAFailedSaveStillApplies)
{
    const SettingMap shown{{"font", "Courier"}, {"fontsize", 14}, {"fontstyle", "italic"}, {"align", "odd"}};
    int calls = 0;
    PreferencesDialog strip(nullptr, &shown, nullptr, [&](const SettingMap&) { ++calls; });
    EXPECT_EQ(strip.font_box()->currentText(), "Courier");
    EXPECT_EQ(strip.size_box()->currentText(), "14");
    EXPECT_EQ(strip.style_box()->currentText(), "Italic");
    EXPECT_EQ(strip.align_box()->currentText(), "Left");  // no display name: unchanged

    // default.conf cannot be written when a folder stands in its place.
    fs::create_directories(conf());
    std::string error;
    EXPECT_FALSE(save_default_options(shown, error));
    EXPECT_FALSE(error.empty());
    strip.save_as_default();
    // The count was still zero until here, so building the strip does not call back, and the
    // failed write did not stop the options from being applied.
    EXPECT_EQ(calls, 1);
}

TEST(ConfigText, SectionsInOrderOptionsSortedListsJoined)
{
    const std::string text = create_config_text(
        {{"z", SettingMap{{"b", 2}, {"a", SettingList{SettingValue("x"), SettingValue("y")}}}},
         {"a", SettingMap{{"empty", ""}, {"on", true}}}});
    // Sections keep the order given, z before a, while options inside each are sorted. The list is
    // joined with a comma and no space, and true is written as True.
    EXPECT_EQ(text, "[z]\na = x,y\nb = 2\n\n[a]\nempty = \non = True\n\n");
    const IniDocument doc = parse_config_text(text);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0].first, "z");
    // Parsing returns raw strings: the joined list comes back as the single text x,y, with no
    // conversion at this stage.
    EXPECT_EQ(doc[0].second[0], (std::pair<std::string, std::string>{"a", "x,y"}));
    EXPECT_EQ(doc[1].second[0], (std::pair<std::string, std::string>{"empty", ""}));
}

}  // namespace
}  // namespace ostrivan
