// Text outside code page 1252 in the PDF writer: drawn in embedded Unicode
// faces, measured as drawn, and read back exactly by a PDF reader
// (Poppler's pdftotext and pdffonts); text 1252 holds still goes out in
// the core fonts as it did; without font files, the old replacements and a
// warning.
#include "platform/log/module_log.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/text_runs.h"
#include "platform/pdf/unicode_fonts.h"
#include "platform/pdf/win_ansi.h"

#include "core_font_sample.h"
#include "pdf_inspect.h"
#include "poppler_tools.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using ostrivan::pdf::PdfDocument;
namespace fs = std::filesystem;
namespace pdf = ostrivan::pdf;

namespace {

// Dividing millimetres by this gives points: 79 mm / 0.3528 is about 223.9 pt. The Poppler word
// boxes are in points, the writer's calls and pdf_inspect in millimetres.
constexpr double kPt = 25.4 / 72.0;  // mm per point

// The literal is split before the "d" because a hex escape takes in every hex digit that follows;
// unsplit, "\xB3d" would be read as one oversized character.
const std::string kPolish = "\xC5\x81\xC3\xB3" "d\xC5\xBA";                                // Łódź
const std::string kNordic = "M\xC3\xBCller-\xC3\x98st";                                    // Müller-Øst
const std::string kGreek = "\xCE\xB1-HCH \xE2\x89\xA5 0.5 \xC2\xB5g/L";                    // α-HCH ≥ 0.5 µg/L
const std::string kCyrillic = "\xD0\x96";                                                  // Ж
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";                                  // 日本
// Built from the strings above, so it must stay below them: within one source file such constants
// are initialised in the order they are written.
const std::vector<std::string> kSamples = {kPolish, kNordic, kGreek, kCyrillic, kJapanese};

std::string as_string(const std::vector<unsigned char>& b) { return {b.begin(), b.end()}; }

// Counts matches that do not overlap, since each search resumes behind the last hit. The text
// looked for must not be empty: the position would then never advance and the loop would not end.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size())) ++n;
    return n;
}

// Every test starts from the default font folders, with the writer's
// warnings caught.
class UnicodeText : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the log folder is set before SetUp first
    // asks for the logger. The folder is static to outlive the tests that log into it.
    static void SetUpTestSuite() {
        static QTemporaryDir logs;
        ostrivan::set_log_folder_override(fs::path(logs.path().toStdString()));
    }
    void SetUp() override {
        pdf::set_font_folders(std::nullopt);
        // A new sink for each test, so warnings of an earlier test cannot satisfy or spoil a later
        // one. It keeps the last 100 messages and drops the oldest beyond that.
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(100);
        logger()->sinks().push_back(sink_);
    }
    void TearDown() override {
        auto& sinks = logger()->sinks();
        // The logger outlives the test, so the sink must come off again or one more would pile up
        // with every test. It is matched by pointer, and other sinks stay in place.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
        pdf::set_font_folders(std::nullopt);
    }
    static std::shared_ptr<spdlog::logger> logger() {
        // SetUp adds the sink and TearDown removes it through this call, so both depend on getting
        // the same logger for the same name, which must also be the one the writer logs to.
        return ostrivan::setup_module_logger("pdf_document", "pdf_document.log");
    }
    // Gives the bare message texts, without time or level, gathered since SetUp. Reading does not
    // empty the sink: a second call in the same test returns the earlier warnings again.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.begin(), m.payload.end());
        return out;
    }
    // A font folder holding copies of the named DejaVu files only.
    fs::path folder_with(const std::vector<std::string>& names) {
        // The counter gives every call its own folder (fonts1, fonts2 and so on), so one test can
        // switch between several sets of fonts. An empty list of names gives an empty folder,
        // which stands for a machine without fonts.
        const fs::path dir = fs::path(dir_.path().toStdString()) / ("fonts" + std::to_string(++folders_));
        fs::create_directories(dir);
        // copy_file throws when the source is missing, so tests that name files here first assert
        // that a DejaVu file is installed.
        for (const auto& n : names) fs::copy_file(fs::path("/usr/share/fonts/truetype/dejavu") / n, dir / n);
        return dir;
    }
    // A failed ASSERT leaves only this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, which ends the test as well.
    static void require_fonts() {
        ASSERT_TRUE(pdf::find_unicode_face("helvetica", 0))
            << "DejaVuSans.ttf not found: install fonts-dejavu-core (scripts/install-deps)";
        ASSERT_FALSE(pdf::find_wide_coverage_faces(0).empty())
            << "no East Asian font found: install fonts-arphic-uming (scripts/install-deps)";
    }

    // Removed with the fixture object, which happens after TearDown has set the font folders back,
    // so the writer is not left pointing at a deleted folder.
    QTemporaryDir dir_;
    int folders_ = 0;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// The five samples in single-line cells in each alignment, and a paragraph
// of them in wrapped multi-line cells, justified, centred and right-aligned.
struct SampleLayout {
    std::vector<unsigned char> bytes;
    std::string paragraph;
    // In millimetres. The multi-line width is far less than the paragraph needs, so that it must
    // wrap.
    double cell_w = 56, multi_w = 60;
    std::vector<std::pair<std::string, char>> cells;  // text and alignment, one row each from y = 30
    std::map<std::string, double> widths;              // get_string_width of each sample, mm
};

// Draws the page that the read-back and the position tests both examine. They rely on its order:
// 15 single-line rows first (three alignments of five samples), then the three multi-line cells.
SampleLayout sample_layout() {
    SampleLayout s;
    PdfDocument doc("P", "mm", "A4");
    doc.set_margins(20, 20, 20);
    doc.add_page();
    doc.set_font("Helvetica", "", 10);
    // Measured with the font and size the cells are drawn in; a change of font between here and
    // the cells would make the comparison of measured and drawn widths meaningless.
    for (const auto& t : kSamples) s.widths[t] = doc.get_string_width(t);
    doc.set_y(30);
    for (char align : {'L', 'C', 'R'})
        for (const auto& t : kSamples) {
            // The 1 after the border moves to the next line, so every cell gets a row of its own.
            // At 6 mm a row, the 15 rows run from y = 30 to y = 120.
            doc.cell(s.cell_w, 6, t, "B", 1, std::string(1, align));
            s.cells.emplace_back(t, align);
        }
    for (int i = 0; i < 3; ++i)
        for (const auto& t : kSamples) s.paragraph += t + " and ";
    // The closing "end." occurs nowhere else in the paragraph; the position test uses it to tell
    // where one multi-line cell stops and the next begins.
    s.paragraph += "the end.";
    for (const char* align : {"J", "C", "R"}) {
        doc.set_x(20);
        doc.multi_cell(s.multi_w, 5, s.paragraph, "1", align);
        doc.ln(3);
    }
    s.bytes = doc.output_to_bytes();
    return s;
}

}  // namespace

TEST_F(UnicodeText, EveryCharacterReadsBackAsWritten) {
    ASSERT_NO_FATAL_FAILURE(require_fonts());
    const SampleLayout s = sample_layout();
    const auto text = poppler::text(s.bytes);
    // Without the Poppler tools the test is skipped, not failed, as they are a separate install.
    // The DejaVu and East Asian fonts, by contrast, are required above.
    if (!text) GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_EQ(text->exit_code, 0);
    EXPECT_EQ(text->err, "") << "the reader complains about the file";
    // Each sample three times in cells, and in every multi-line cell three
    // times more (wrapping may split the sample with blanks, "α-HCH ≥ 0.5 µg/L",
    // across lines: that one is counted word by word).
    for (const std::string& t : {kPolish, kNordic, kCyrillic, kJapanese})
        EXPECT_EQ(occurrences(text->out, t), 3u + 9u) << t;
    for (const std::string& word : {std::string("\xCE\xB1-HCH"), std::string("\xE2\x89\xA5"), std::string("\xC2\xB5g/L")})
        EXPECT_EQ(occurrences(text->out, word), 3u + 9u) << word;
    EXPECT_GE(occurrences(text->out, kGreek), 3u);  // the cells hold it whole
    // No sample contains a question mark, so a single one in the output would mean that a
    // character had been replaced.
    EXPECT_EQ(text->out.find('?'), std::string::npos) << "nothing was replaced";

    const auto fonts = poppler::fonts(s.bytes);
    ASSERT_TRUE(fonts);
    int helvetica = 0, dejavu = 0, east_asian = 0;
    for (const auto& f : *fonts) {
        // Only the core font may go without embedding, because readers supply it themselves.
        // Whatever else is in the list has to be an embedded subset with a text map.
        if (f.name == "Helvetica") {
            ++helvetica;
            EXPECT_FALSE(f.embedded);
            EXPECT_EQ(f.encoding, "WinAnsi");
        } else {
            EXPECT_TRUE(f.embedded) << f.name;
            EXPECT_TRUE(f.subset) << f.name;
            EXPECT_TRUE(f.unicode) << f.name << ": a text map for copying and searching";
            EXPECT_EQ(f.type, "CID TrueType") << f.name;
            (f.name.find("DejaVuSans") != std::string::npos ? dejavu : east_asian)++;
        }
    }
    EXPECT_EQ(helvetica, 1);
    // One face for all the Polish, Greek and Cyrillic text: the same face must be reused from cell
    // to cell, not embedded again.
    EXPECT_EQ(dejavu, 1);
    EXPECT_EQ(east_asian, 1);  // 日本 only, from the first face of wide coverage
}

TEST_F(UnicodeText, WordsLieWhereTheMeasuredWidthsPutThem) {
    ASSERT_NO_FATAL_FAILURE(require_fonts());
    const SampleLayout s = sample_layout();
    const auto words = poppler::words(s.bytes);
    if (!words) GTEST_SKIP() << "pdftotext is not installed";
    // About 0.018 mm, enough for the rounding of coordinates but far below the width of any
    // letter.
    constexpr double kTol = 0.05;  // points
    // The blank is 278 thousandths of the font size in Helvetica's metrics, so 2.78 pt here.
    // Blanks are drawn in Helvetica even between words in another face, so one value serves for
    // all gaps.
    const double blank = 0.278 * 10;  // a Helvetica blank at 10 pt
    // Points per millimetre, about 2.835: multiplying a length in mm by it gives points.
    const double mm = 1 / kPt;

    // Words in reading order; a cell's words share one baseline.
    std::vector<std::vector<poppler::Word>> lines;
    for (const auto& w : *words) {
        // Rows lie 5 or 6 mm apart, that is 14 pt or more, so a step of over 3 pt means a new row,
        // while smaller differences between the boxes of words in one row are let pass.
        if (lines.empty() || std::abs(w.y_max - lines.back().front().y_max) > 3) lines.emplace_back();
        lines.back().push_back(w);
    }
    ASSERT_GE(lines.size(), s.cells.size());
    for (std::size_t i = 0; i < s.cells.size(); ++i) {
        // The n-th row read back belongs to the n-th cell drawn, which holds because every cell
        // stays on one line and the cells come first on the page.
        const auto& [text, align] = s.cells[i];
        const auto& line = lines[i];
        SCOPED_TRACE(text + " aligned " + align);
        std::string joined;
        for (std::size_t j = 0; j < line.size(); ++j) {
            // Poppler splits at blanks, so the Greek sample comes back as four words, "α-HCH",
            // "≥", "0.5" and "µg/L", and is joined again here; the other samples are one word
            // each.
            joined += (j ? " " : "") + line[j].text;
            if (j > 0) EXPECT_NEAR(line[j].x_min - line[j - 1].x_max, blank, kTol) << "one blank between words";
        }
        EXPECT_EQ(joined, text);
        const double left = line.front().x_min, right = line.back().x_max;
        // Both ends come from the reader, so this catches a width measured with one font's metrics
        // and drawn with another's.
        EXPECT_NEAR(right - left, s.widths.at(text) * mm, kTol) << "drawn as wide as measured";
        // The writer keeps 1 mm free inside each cell edge. For a 56 mm cell at x = 20 the text
        // may thus run from 21 mm to 75 mm, about 59.5 pt to 212.6 pt.
        const double x0 = 20 * mm, x1 = (20 + s.cell_w) * mm, pad = 1 * mm;
        if (align == 'L') EXPECT_NEAR(left, x0 + pad, kTol);
        if (align == 'R') EXPECT_NEAR(right, x1 - pad, kTol);
        if (align == 'C') EXPECT_NEAR((left + right) / 2, (x0 + x1) / 2, kTol);
    }

    // The multi-line cells: every line within the cell; justified lines but
    // a paragraph's last reach the right edge, with even gaps.
    const double x0 = 20 * mm + 1 * mm, x1 = (20 + s.multi_w) * mm - 1 * mm;
    // Carries on through all three alignments: each pass of the loop below starts at the row where
    // the one before it stopped.
    std::size_t at = s.cells.size();
    for (const char align : {'J', 'C', 'R'}) {
        SCOPED_TRACE(std::string("multi-line cell aligned ") + align);
        std::string rebuilt;
        std::size_t n = 0;
        for (; at < lines.size(); ++at, ++n) {
            const auto& line = lines[at];
            for (std::size_t j = 0; j < line.size(); ++j) {
                // A line break takes the place of one blank, so joining all words with single
                // blanks must give back the paragraph exactly; a lost, doubled or swapped word
                // shows up in the comparison.
                rebuilt += (rebuilt.empty() ? "" : " ") + line[j].text;
                // Only a lower bound, because justified lines stretch their blanks. A narrower gap
                // would mean that a word was drawn wider than the writer had reckoned.
                if (j > 0) EXPECT_GT(line[j].x_min - line[j - 1].x_max, blank - kTol) << "no overlap";
            }
            EXPECT_GE(line.front().x_min, x0 - kTol);
            EXPECT_LE(line.back().x_max, x1 + kTol);
            const bool last = line.back().text == "end.";
            // The last line of a justified paragraph keeps its natural width and so is left out
            // here; it must still start at the left edge.
            if (align == 'J' && !last) EXPECT_NEAR(line.back().x_max, x1, kTol) << rebuilt;
            if (align == 'J' || (align == 'L')) EXPECT_NEAR(line.front().x_min, x0, kTol);
            if (align == 'R') EXPECT_NEAR(line.back().x_max, x1, kTol);
            if (align == 'C') EXPECT_NEAR((line.front().x_min + line.back().x_max) / 2, (x0 + x1) / 2, kTol);
            if (last) {
                // Leaving by break skips the loop's own increments, so the row is stepped over by
                // hand; otherwise the next cell would begin with this "end." line.
                ++at;
                break;
            }
        }
        // The last line is not counted, as break skips ++n, so 4 means at least five lines in all.
        EXPECT_GE(n, 4u) << "the paragraph wraps";
        EXPECT_EQ(rebuilt, s.paragraph) << "every word once, in order";
    }
}

TEST_F(UnicodeText, ACellIsOneTextObjectWithARunForEachFont) {
    ASSERT_NO_FATAL_FAILURE(require_fonts());
    PdfDocument doc;
    doc.add_page();
    doc.set_font("Helvetica", "B", 9);
    doc.set_xy(30, 40);
    doc.cell(60, 5, kGreek);
    doc.cell(60, 5, "plain " + kNordic);
    const std::string file = as_string(doc.output_to_bytes());
    // The contents of the first page only; each entry in the result is one text object, with its
    // position and the number of font runs inside it.
    const auto t = pdf_inspect::texts(pdf_inspect::page_contents(file)[0]);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].utf8, kGreek);
    EXPECT_EQ(t[0].runs, 4);  // "α-HCH", " ", "≥", " 0.5 µg/L": blanks and 1252 text stay in Helvetica
    EXPECT_TRUE(t[0].unicode_font);
    // The cell starts at 30 mm and the text 1 mm further in, although the first run is in the
    // embedded face.
    EXPECT_NEAR(t[0].x_mm, 31, 0.01);
    EXPECT_EQ(t[1].utf8, "plain " + kNordic);
    // The accented letters of this text are all in code page 1252, so it needs no second font and
    // stays in one run.
    EXPECT_EQ(t[1].runs, 1);
    EXPECT_FALSE(t[1].unicode_font);
    // The face's text map: each character drawn maps to itself, one entry
    // each (readers differ in how they take ranges).
    int maps = 0;
    for (const auto& st : pdf_inspect::streams(file)) {
        // Picks out the text maps among all streams of the file; fonts and page contents lack
        // these two marks.
        if (st.data.find("/CMapType 2") == std::string::npos || st.data.find("beginbfchar") == std::string::npos)
            continue;
        ++maps;
        EXPECT_EQ(st.data.find("bfrange"), std::string::npos);
        // α and ≥ need the face, but "H" and "-" are in the map too, because "α-HCH" is drawn in
        // it as a whole word. That each code equals its character is what the pairs show.
        for (const char* entry : {"<03B1> <03B1>", "<2265> <2265>", "<0048> <0048>", "<002D> <002D>"})
            EXPECT_NE(st.data.find(entry), std::string::npos) << entry << "\n" << st.data;
    }
    // Only one face is embedded here: the second cell, all in Helvetica, adds none.
    EXPECT_EQ(maps, 1);
}

TEST_F(UnicodeText, TextThatCodePage1252HoldsGivesTheSameFileAsBefore) {
    // Opened as binary so that no byte is altered on reading; the comparison below is byte for
    // byte.
    std::ifstream in(fs::path(PDF_FIXTURES) / "core_fonts_reference.pdf", std::ios::binary);
    ASSERT_TRUE(in) << "core_fonts_reference.pdf missing";
    std::string reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string now = as_string(core_font_sample::build());
    // The creation date changes with every run, so both files get the same fixed text in its place
    // before they are compared. The pattern takes the digits and whatever follows up to the
    // closing bracket, such as a time zone.
    static const std::regex date(R"(/CreationDate \(D:[0-9]+[^)]*\))");
    reference = std::regex_replace(reference, date, "/CreationDate (D:-)");
    now = std::regex_replace(now, date, "/CreationDate (D:-)");
    // Comes first because a difference in size gives a short, readable message. The contents are
    // then compared inside EXPECT_TRUE, so that a failure does not print two whole binary files.
    EXPECT_EQ(now.size(), reference.size());
    EXPECT_TRUE(now == reference) << "the file differs from the one written before Unicode faces";
    EXPECT_EQ(now.find("/FontFile"), std::string::npos);
    EXPECT_EQ(now.find("/Type0"), std::string::npos);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(UnicodeText, WithoutFontFilesTheOldReplacementsAndAWarning) {
    // Builds a new document on each call, so the same text can be written again after the font
    // folders have been changed.
    const auto write = [] {
        PdfDocument doc;
        doc.add_page();
        doc.set_font("Helvetica", "", 9);
        for (const auto& t : kSamples) doc.cell(0, 5, t, "", 1);
        doc.multi_cell(40, 5, kGreek + " " + kPolish, "", "J");
        return doc.output_to_bytes();
    };
    const auto expect_replaced = [&](const std::vector<unsigned char>& bytes) {
        const std::string file = as_string(bytes);
        EXPECT_EQ(file.find("/FontFile"), std::string::npos);
        const auto t = pdf_inspect::texts(pdf_inspect::page_contents(file)[0]);
        // Five cells and a multi-line cell of at least two lines make seven text objects or more,
        // so the loop below really does check a wrapped text.
        ASSERT_GT(t.size(), kSamples.size() + 1);  // the multi-line cell wraps
        std::string wrapped;
        for (std::size_t i = 0; i < t.size(); ++i) {
            // The first five objects are the single cells in the order written; the rest are the
            // lines of the multi-line cell, joined with the blank that each line break took up.
            if (i < kSamples.size())
                EXPECT_EQ(t[i].text, pdf::utf8_to_win_ansi(kSamples[i]));
            else
                wrapped += (wrapped.empty() ? "" : " ") + t[i].text;
            EXPECT_FALSE(t[i].unicode_font);
        }
        // The text is compared with the conversion of the whole string, so wrapping must work on
        // the replaced text without dropping or doubling anything.
        EXPECT_EQ(wrapped, pdf::utf8_to_win_ansi(kGreek + " " + kPolish));
    };

    // No folder holds a font.
    pdf::set_font_folders(std::vector<fs::path>{folder_with({})});
    expect_replaced(write());
    auto w = warnings();
    ASSERT_FALSE(w.empty());
    EXPECT_THAT(w, ::testing::Contains(::testing::HasSubstr("No Unicode font for helvetica regular: DejaVuSans.ttf")));
    EXPECT_THAT(w, ::testing::Contains(::testing::HasSubstr("U+65E5")));  // 日, listed as replaced

    // Font files that are not fonts, or cut short: the same, no crash.
    const fs::path broken = folder_with({});
    {
        // The stream is a temporary, closed and flushed at the end of the statement, so the file
        // is complete before the writer looks at it.
        std::ofstream(broken / "DejaVuSans.ttf") << "not a font at all";
        std::ifstream real("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        // The first 4096 bytes keep the header and the table directory, but the tables it points
        // to lie beyond the cut. That tests a different check from the text file above, which
        // fails at the header.
        std::string head(4096, '\0');
        real.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(broken / "ipag.ttf", std::ios::binary) << head;
    }
    pdf::set_font_folders(std::vector<fs::path>{broken});
    expect_replaced(write());
    // Still holds the warnings of the first part too, so the checks below look for messages that
    // only the broken files can cause.
    w = warnings();
    EXPECT_THAT(w, ::testing::Contains(::testing::HasSubstr("DejaVuSans.ttf is not used: the file is no TrueType font")));
    EXPECT_THAT(w, ::testing::Contains(::testing::HasSubstr("ipag.ttf is not used: a font table lies outside the file")));
}

TEST_F(UnicodeText, ACharacterNoFaceHasIsReplacedAloneAndReported) {
    ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    pdf::set_font_folders(std::vector<fs::path>{folder_with({"DejaVuSans.ttf"})});
    PdfDocument doc;
    doc.add_page();
    // No font is set, so this is drawn in the document's default one. The emoji takes four bytes
    // in UTF-8 but is one character.
    doc.cell(0, 5, kPolish + " " + kJapanese + " x\xF0\x9F\x98\x80");  // emoji: beyond U+FFFF
    const auto bytes = doc.output_to_bytes();
    const auto t = pdf_inspect::texts(pdf_inspect::page_contents(as_string(bytes))[0]);
    ASSERT_EQ(t.size(), 1u);
    // One question mark for each character, not for each byte: two for 日本 and one for the emoji.
    // The Polish word and the "x" beside the replaced characters come through unharmed.
    EXPECT_EQ(t[0].utf8, kPolish + " ?? x?");
    // The three are 日, 本 and the emoji, gathered in one warning that names the characters.
    EXPECT_THAT(warnings(), ::testing::Contains(::testing::AllOf(::testing::HasSubstr("3 character(s)"),
                                                                 ::testing::HasSubstr("U+65E5"),
                                                                 ::testing::HasSubstr("U+1F600"))));
    if (const auto text = poppler::text(bytes)) EXPECT_NE(text->out.find(kPolish + " ?? x?"), std::string::npos);
}

TEST_F(UnicodeText, AnItalicWithoutItsFileIsTheUprightFaceSlanted) {
    ASSERT_TRUE(fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    pdf::set_font_folders(std::vector<fs::path>{folder_with({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})});
    PdfDocument doc;
    doc.add_page();
    doc.set_font("Helvetica", "I", 9);
    doc.set_xy(20, 50);
    // Aligned right so that the position depends on the measured width: the cell ends at 80 mm and
    // the text at 79 mm, so it starts at 79 mm less that width.
    doc.cell(60, 5, "x " + kPolish, "", 0, "R");
    const double width = doc.get_string_width("x " + kPolish);
    const auto bytes = doc.output_to_bytes();
    const std::string content = pdf_inspect::page_contents(as_string(bytes))[0];
    // Helvetica-Oblique leans by itself; the DejaVu run by its text matrix.
    EXPECT_TRUE(std::regex_search(content, std::regex("\n1 0 0 1 [\\d.]+ [\\d.]+ Tm\n\\(x \\) Tj")))
        << content;  // the core run upright
    // The third number of the text matrix shifts points sideways in proportion to their height;
    // the tangent of 11 degrees is 0.194. The opening "<" shows that the run is written as hex
    // codes, not as a plain string.
    EXPECT_TRUE(std::regex_search(content, std::regex("\n1 0 0\\.194\\d* 1 [\\d.]+ [\\d.]+ Tm\n<")))
        << content;  // the DejaVu run at 11 degrees
    const auto t = pdf_inspect::texts(content);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].utf8, "x " + kPolish);
    EXPECT_NEAR(t[0].x_mm, 80 - 1 - width, 0.01);
    if (const auto fonts = poppler::fonts(bytes)) {
        // Helvetica-Oblique for the "x " and one DejaVu face. Its name must not contain Oblique,
        // or the face would be italic already and lean twice.
        ASSERT_EQ(fonts->size(), 2u);
        const auto dejavu = std::find_if(fonts->begin(), fonts->end(),
                                         [](const auto& f) { return f.name.find("DejaVuSans") != std::string::npos; });
        ASSERT_NE(dejavu, fonts->end());
        EXPECT_EQ(dejavu->name.find("Oblique"), std::string::npos);
    }
    if (const auto words = poppler::words(bytes)) {
        ASSERT_EQ(words->size(), 2u);
        EXPECT_EQ((*words)[1].text, kPolish);
        // The word still ends where the upright widths put it, at 79 mm or about 223.9 pt, so the
        // slant must not change how far each letter advances.
        EXPECT_NEAR((*words)[1].x_max, (80 - 1) / kPt, 0.05);
    }
}

TEST_F(UnicodeText, ThePageCountFillsInUnicodeCellsToo) {
    ASSERT_NO_FATAL_FAILURE(require_fonts());
    PdfDocument doc;
    // Makes "{nb}" stand for the number of pages, which is known only once the document is
    // finished. The footers are laid out before that.
    doc.alias_nb_pages();
    doc.set_footer_callback([](PdfDocument& d) {
        // A negative value counts from the bottom edge of the page.
        d.set_y(-15);
        d.set_font("Helvetica", "I", 8);
        d.cell(0, 10, "Strona " + std::to_string(d.page_no()) + "/{nb} \xE2\x80\x93 " + kPolish + " " + kJapanese,
               "", 0, "C");
    });
    doc.add_page();
    doc.add_page();
    const auto bytes = doc.output_to_bytes();
    const auto pages = pdf_inspect::page_contents(as_string(bytes));
    ASSERT_EQ(pages.size(), 2u);
    // A second document that only measures, in the footer's font and size; it needs no page for
    // that.
    PdfDocument measure;
    measure.set_font("Helvetica", "I", 8);
    for (int p = 0; p < 2; ++p) {
        const std::string expected =
            "Strona " + std::to_string(p + 1) + "/2 \xE2\x80\x93 " + kPolish + " " + kJapanese;
        const auto t = pdf_inspect::texts(pages[p]);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].utf8, expected);
        // Centred on the final text.
        EXPECT_NEAR(t[0].x_mm, 10 + (190 - measure.get_string_width(expected)) / 2, 0.01);
    }
}

TEST_F(UnicodeText, AReportCanAskWhetherATextWouldPrintAQuestionMark) {
    ASSERT_NO_FATAL_FAILURE(require_fonts());
    for (const std::string& t : kSamples) EXPECT_TRUE(PdfDocument::text_shows(t)) << t;
    // A question mark that belongs to the text is not a replacement, so looking for "?" in the
    // converted text would not be enough.
    EXPECT_TRUE(PdfDocument::text_shows("Is it? Yes."));
    EXPECT_FALSE(PdfDocument::text_shows("A \xF0\x9F\xA7\xAA"));  // beyond U+FFFF
    // The byte FF cannot occur in UTF-8, so it prints as a question mark whatever fonts there are.
    EXPECT_FALSE(PdfDocument::text_shows("bad \xFF byte"));
    // Without font files: what has a stand-in shows, the rest does not.
    pdf::set_font_folders(std::vector<fs::path>{folder_with({})});
    EXPECT_TRUE(PdfDocument::text_shows(kNordic));
    EXPECT_TRUE(PdfDocument::text_shows(kGreek));  // alpha, >=
    EXPECT_FALSE(PdfDocument::text_shows(kPolish));
    EXPECT_FALSE(PdfDocument::text_shows(kJapanese));
}

// ---------------------------------------------------------------- runs

namespace {

// Face 1 holds Latin, Greek, Cyrillic and signs but no CJK (as DejaVu);
// face 2 CJK and ASCII only.
class TwoFaces : public pdf::FaceChooser {
public:
    // Face 0 is the core font and is not counted here; the extra faces are numbered from 1.
    // Setting count to 0 gives the case without any font files.
    int face_count() override { return count; }
    bool has_glyph(int face, char32_t c) override {
        // The entry is made on the first question, so a face missing from the map was not asked at
        // all.
        ++asked[face];
        if (face == 1) return c < 0x3000;
        // The emoji of the tests, U+1F600, lies outside the ranges of both faces, so nothing can
        // draw it.
        return c < 0x80 || (c >= 0x3000 && c < 0xA000);
    }
    int count = 2;
    std::map<int, int> asked;
};

}  // namespace

// Runs of face 0 carry code page 1252 bytes and runs of the other faces UTF-8, which is why "ü" is
// expected as FC in one case while "ó" stays two bytes in another. Blanks go back to the core font
// unless no other run separates them from it.
TEST(TextRuns, WordsGoWholeToTheFirstFaceThatDrawsThem) {
    struct Case {
        std::string text;
        std::vector<pdf::TextRun> runs;
    };
    const std::vector<Case> cases = {
        {"Dose (mg/L)", {{0, "Dose (mg/L)"}}},
        {kNordic, {{0, "M\xFCller-\xD8st"}}},
        {kPolish, {{1, kPolish}}},  // the whole word, not only Ł and ź
        {kGreek, {{1, "\xCE\xB1-HCH"}, {0, " "}, {1, "\xE2\x89\xA5"}, {0, " 0.5 \xB5g/L"}}},
        {kJapanese, {{2, kJapanese}}},
        {"(" + kJapanese + ")", {{2, "(" + kJapanese + ")"}}},
        {kCyrillic + kJapanese, {{1, kCyrillic}, {2, kJapanese}}},  // no face draws both
        {"tab\t" + kCyrillic, {{0, "tab "}, {1, kCyrillic}}},
        {"a\x01" + kCyrillic, {{1, "a" + kCyrillic}}},  // control characters print nothing
        {kCyrillic + "\xFF", {{1, kCyrillic + "?"}}},   // a broken byte prints as "?"
        {"x\xF0\x9F\x98\x80 y", {{1, "x"}, {0, "? y"}}},
        {"\xE2\x82\xAC 5", {{0, "\x80 5"}}},
    };
    for (const auto& c : cases) {
        TwoFaces faces;
        EXPECT_EQ(pdf::split_text_runs(c.text, faces), c.runs) << c.text;
        // Text counts as core text exactly when splitting it gives a single run in face 0, so the
        // quick test and the full split must agree on every case.
        EXPECT_EQ(pdf::is_core_text(c.text), c.runs.size() == 1 && c.runs[0].face == 0) << c.text;
    }
    TwoFaces faces;
    std::vector<char32_t> unprintable;
    // The second emoji is reported again: the list has one entry for each character in the order
    // of the text, with repeats kept, so its length is the number of characters replaced.
    pdf::split_text_runs("a\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", faces, &unprintable);
    EXPECT_EQ(unprintable, (std::vector<char32_t>{0x1F600, 0x1F600}));
}

TEST(TextRuns, WithoutFacesTheTextIsTheWinAnsiConversion) {
    TwoFaces none;
    none.count = 0;
    // The last string gathers the special cases: a tab, a control character, the Greek mu (not the
    // micro sign of 1252), the minus sign and a broken byte.
    for (const std::string& t : {kPolish, kGreek, kJapanese, std::string("a\tb\x01 \xCE\xBC \xE2\x88\x92 \xFF")}) {
        const auto runs = pdf::split_text_runs(t, none);
        // Even mixed text must stay in one run, since without further faces there is nothing to
        // switch to.
        ASSERT_EQ(runs.size(), 1u) << t;
        EXPECT_EQ(runs[0], (pdf::TextRun{0, pdf::utf8_to_win_ansi(t)})) << t;
    }
}

TEST(TextRuns, TheFallbackFaceIsAskedOnlyWhenTheFirstLacksAGlyph) {
    TwoFaces faces;
    pdf::split_text_runs(kGreek + " " + kPolish, faces);
    // Greek and Polish letters all lie below U+3000, where face 1 has every glyph. The check is on
    // the key, so even a single question to face 2 would fail it.
    EXPECT_EQ(faces.asked.count(2), 0u) << "a face of wide coverage is loaded only when needed";
}

// ---------------------------------------------------------------- font files

namespace {

// A TrueType file of the given tables; maxp's glyph count and cmap's
// subtables as given, the other tables empty.
std::string sfnt(std::uint32_t version, std::uint16_t glyphs, std::vector<std::array<std::uint16_t, 3>> cmaps,
                 std::vector<std::string> leave_out = {}) {
    // TrueType numbers are stored with the high byte first, whatever the machine's own order.
    const auto u16 = [](std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v >> 8));
        s.push_back(static_cast<char>(v & 0xFF));
    };
    const auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v >> 16));
        u16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    };
    // A sorted map, because the format wants the table directory in ascending order of tag.
    std::map<std::string, std::string> tables;
    for (const char* t : {"glyf", "head", "hhea", "hmtx", "loca"}) tables[t] = std::string(4, '\0');
    std::string maxp;
    u32(maxp, 0x00005000);
    u16(maxp, glyphs);
    tables["maxp"] = maxp;
    std::string cmap;
    u16(cmap, 0);
    u16(cmap, static_cast<std::uint16_t>(cmaps.size()));
    for (std::size_t i = 0; i < cmaps.size(); ++i) {
        u16(cmap, cmaps[i][0]);
        u16(cmap, cmaps[i][1]);
        // Offsets count from the start of the cmap table: 4 bytes of header, 8 for each record,
        // then 2 for each subtable, which consists of its format number alone. With two subtables
        // they are 20 and 22.
        u32(cmap, static_cast<std::uint32_t>(4 + 8 * cmaps.size() + 2 * i));
    }
    for (const auto& c : cmaps) u16(cmap, c[2]);
    tables["cmap"] = cmap;
    // Removed before the directory is written, so the table count and the offsets fit what is
    // left: the file truly lacks the table and is not merely damaged.
    for (const auto& t : leave_out) tables.erase(t);
    std::string out;
    u32(out, version);
    u16(out, static_cast<std::uint16_t>(tables.size()));
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    // The data starts behind the 12-byte header and 16 bytes for each table. With all seven tables
    // that is 124; the 12-byte cmap of one subtable comes first, so glyf starts at 136.
    std::uint32_t at = static_cast<std::uint32_t>(12 + 16 * tables.size());
    std::string data;
    for (const auto& [tag, body] : tables) {
        out += tag;
        // The checksum is left at zero, so these files serve only for checks that do not verify
        // it.
        u32(out, 0);
        u32(out, at + static_cast<std::uint32_t>(data.size()));
        u32(out, static_cast<std::uint32_t>(body.size()));
        data += body;
    }
    return out + data;
}

}  // namespace

TEST(UnicodeFonts, OnlyTrueTypeFilesTheLibraryHandlesAreUsed) {
    QTemporaryDir dir;
    struct Case {
        std::string name, bytes, problem;
    };
    constexpr std::uint32_t kTrueType = 0x00010000, kOtto = 0x4F54544F;
    // An empty problem means the file must be accepted. The pair of 32768 and 40000 glyphs
    // brackets the limit. In "limit.ttf" the Windows map comes second, so the search must not stop
    // at the first; "cut.ttf" ends 8 bytes into its directory.
    const std::vector<Case> cases = {
        {"good.ttf", sfnt(kTrueType, 5000, {{3, 1, 4}}), ""},
        {"limit.ttf", sfnt(kTrueType, 32768, {{1, 0, 6}, {3, 1, 4}}), ""},
        {"many.ttf", sfnt(kTrueType, 40000, {{3, 1, 4}}), "40000 glyphs"},
        {"cff.otf", sfnt(kOtto, 100, {{3, 1, 4}}), "PostScript (CFF) outlines"},
        {"nomap.ttf", sfnt(kTrueType, 100, {{1, 0, 6}, {3, 10, 12}}), "no Windows Unicode character map"},
        {"noglyf.ttf", sfnt(kTrueType, 100, {{3, 1, 4}}, {"glyf"}), "no 'glyf' table"},
        {"cut.ttf", sfnt(kTrueType, 100, {{3, 1, 4}}).substr(0, 20), "table directory is cut short"},
        {"text.ttf", "hello", "no TrueType font"},
        {"empty.ttf", "", "too short"},
    };
    for (const auto& c : cases) {
        const fs::path p = fs::path(dir.path().toStdString()) / c.name;
        std::ofstream(p, std::ios::binary) << c.bytes;
        // The empty second value says the file is a single font and not a member of a collection.
        const std::string problem = pdf::truetype_problem({p, {}});
        if (c.problem.empty())
            EXPECT_EQ(problem, "") << c.name;
        else
            EXPECT_THAT(problem, ::testing::HasSubstr(c.problem)) << c.name;
    }
    EXPECT_THAT(pdf::truetype_problem({fs::path(dir.path().toStdString()) / "missing.ttf", {}}),
                ::testing::HasSubstr("cannot be read"));
    // The same file passes above without an index; with one it is refused, because an index makes
    // sense only for a collection.
    EXPECT_THAT(pdf::truetype_problem({fs::path(dir.path().toStdString()) / "good.ttf", 0}),
                ::testing::HasSubstr("no font collection"));
    // Style is a sum, 1 for bold and 2 for italic. This part runs on the fonts installed on the
    // machine: whatever the search offers must also pass the check, and styles without a file are
    // passed over.
    for (int style = 0; style < 4; ++style)
        if (auto face = pdf::find_unicode_face("helvetica", style))
            EXPECT_EQ(pdf::truetype_problem(face->file), "") << face->file.path;
    for (const auto& f : pdf::find_wide_coverage_faces(0)) EXPECT_EQ(pdf::truetype_problem(f), "") << f.key();
}

TEST(UnicodeFonts, StylesFallBackToTheFilesThereAre) {
    QTemporaryDir dir;
    const fs::path d(dir.path().toStdString());
    // The files hold a single letter and are no fonts, so the lookup tested here can go only by
    // file name; judging the contents is left to truetype_problem.
    const auto touch = [&](const char* n) { std::ofstream(d / n) << "x"; };
    pdf::set_font_folders(std::vector<fs::path>{d});
    // The folder is set once and filled bit by bit afterwards, so each call must look at the
    // folder anew; an answer kept from this first call would break the checks that follow.
    EXPECT_FALSE(pdf::find_unicode_face("helvetica", 0));
    touch("DejaVuSans.ttf");
    const auto italic = pdf::find_unicode_face("helvetica", 2);
    ASSERT_TRUE(italic);
    EXPECT_EQ(italic->file.path.filename(), "DejaVuSans.ttf");
    EXPECT_TRUE(italic->slanted);
    const auto bold = pdf::find_unicode_face("helvetica", 1);
    ASSERT_TRUE(bold);
    // Bold text in the regular file is marked as not having its own style, but is not slanted: the
    // slant makes up for a missing italic only.
    EXPECT_FALSE(bold->own_style);
    EXPECT_FALSE(bold->slanted);
    touch("DejaVuSans-Bold.ttf");
    const auto bold_italic = pdf::find_unicode_face("helvetica", 3);
    ASSERT_TRUE(bold_italic);
    // Between a lost weight and a lost slant, the bold file wins, as the slant can be made by the
    // text matrix.
    EXPECT_EQ(bold_italic->file.path.filename(), "DejaVuSans-Bold.ttf");
    EXPECT_TRUE(bold_italic->slanted);
    EXPECT_TRUE(bold_italic->own_style);
    touch("DejaVuSans-BoldOblique.ttf");
    EXPECT_FALSE(pdf::find_unicode_face("helvetica", 3)->slanted);
    // Only sans-serif files are in the folder, and another family does not borrow them.
    EXPECT_FALSE(pdf::find_unicode_face("times", 0));
    touch("uming.ttc");
    touch("NanumGothic.ttf");
    const auto wide = pdf::find_wide_coverage_faces(1);
    ASSERT_EQ(wide.size(), 2u);
    // A .ttc file is a collection, so a member must be named, here the first; the plain .ttf files
    // need no index.
    EXPECT_EQ(wide[0].collection_index, 0);
    EXPECT_EQ(wide[1].path.filename(), "NanumGothic.ttf");  // for bold too, when no bold file is there
    // This test runs without the fixture, so it has to restore the default folders itself for the
    // tests after it.
    pdf::set_font_folders(std::nullopt);
}

TEST_F(UnicodeText, AFontFileTheLibraryRefusesIsPassedOver) {
    QTemporaryDir dir;
    const fs::path d(dir.path().toStdString());
    // The same bytes as "good.ttf" above: they pass the writer's own check, and the empty tables
    // are noticed only when the PDF library loads the face.
    std::ofstream(d / "DejaVuSans.ttf", std::ios::binary) << sfnt(0x00010000, 5000, {{3, 1, 4}});
    pdf::set_font_folders(std::vector<fs::path>{d});
    PdfDocument doc;
    doc.add_page();
    doc.cell(0, 5, kPolish);
    const auto t = pdf_inspect::texts(pdf_inspect::page_contents(as_string(doc.output_to_bytes()))[0]);
    ASSERT_EQ(t.size(), 1u);
    // The refusal comes late, after the face was chosen, yet the text must end up as if there had
    // been no font file, and the document must still be written.
    EXPECT_EQ(t[0].text, pdf::utf8_to_win_ansi(kPolish));
    EXPECT_THAT(warnings(), ::testing::Contains(::testing::HasSubstr("could not be loaded by the PDF library")));
}
