// The probit and logit reports in PDF and Word, built through their entry
// functions from a study record and a hand-off table in a temporary
// support folder, and read back table by table.
#include "point/quantal_report_sections.h"

#include "engine/app_tables_data_text.h"

#include "platform/csv/csv.h"
#include "shell/app_utils.h"
#include "shell/report_output.h"
#include "shell/user_interaction.h"

#include "tests/platform/docx/docx_inspect.h"
#include "tests/point/report_fixture.h"
#include "tests/platform/pdf/pdf_inspect.h"
#include "tests/platform/pdf/poppler_tools.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace ostrivan;
using namespace ostrivan::point;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Group {
    std::string dose;
    int exposed, responding;
};

struct Fixture : point_fixture::ReportFolder {
    Fixture() { write_record("mg/L", "LC", "Acute Toxicity", "OECD 203", kQuantalData); }
    // The hand-off table as the run writes it: one row per dose group.
    fs::path hand_off(const std::string& name, const std::vector<Group>& groups)
    {
        const fs::path p = point_support_folder() / name;
        fs::create_directories(p.parent_path());
        std::vector<std::vector<table::Cell>> rows;
        for (const Group& g : groups)
            rows.push_back({table::Cell(g.dose), table::Cell(std::to_string(g.exposed)),
                            table::Cell(std::to_string(g.responding))});
        csv::write_file(Table::from_rows({"Dose", "No. Exposed", "No. Responding"}, rows), p);
        return p;
    }
    fs::path out(const std::string& name) const { return root / name; }
};

// The PDF stores the figure as the rendered pixels themselves (deflated in
// bands): inflated, its one image is the Word twin's PNG pixel for pixel.
void expect_same_figure_pixels(const fs::path& pdf, const fs::path& word)
{
    std::vector<std::string> images;
    for (const auto& stream : pdf_inspect::streams(slurp(pdf)))
        if (stream.dict.find("/Subtype /Image") != std::string::npos) {
            EXPECT_NE(stream.dict.find("/Width 2100"), std::string::npos);
            EXPECT_NE(stream.dict.find("/Height 1500"), std::string::npos);
            images.push_back(stream.data);
        }
    ASSERT_EQ(images.size(), 1u);

    const std::string docx = slurp(word);
    const auto pkg = docx_inspect::open(std::vector<unsigned char>(docx.begin(), docx.end()));
    std::vector<std::string> pngs;
    for (const std::string& name : pkg.names)
        if (name.rfind("word/media/", 0) == 0)
            pngs.push_back(pkg.at(name));
    ASSERT_EQ(pngs.size(), 1u);
    const QImage png = QImage::fromData(reinterpret_cast<const uchar*>(pngs[0].data()),
                                        static_cast<int>(pngs[0].size()), "PNG")
                           .convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(png.width(), 2100);
    ASSERT_EQ(png.height(), 1500);
    ASSERT_EQ(images[0].size(), 2100u * 1500u * 3u);
    for (int y = 0; y < png.height(); ++y)
        ASSERT_EQ(std::memcmp(images[0].data() + static_cast<std::size_t>(y) * 6300, png.constScanLine(y), 6300), 0)
            << "row " << y;
}

// Every text of the PDF, page by page.
std::vector<std::vector<std::string>> pdf_pages(const fs::path& p)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& c : pdf_inspect::page_contents(slurp(p)))
        out.push_back(pdf_inspect::text_strings(c));
    return out;
}

std::vector<std::string> flat(const std::vector<std::vector<std::string>>& pages)
{
    std::vector<std::string> all;
    for (const auto& p : pages)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}


std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Every paragraph text of the Word body in document order (a table cell's
// paragraphs included), and the number of pictures.
struct WordText {
    std::vector<std::string> texts;
    int pictures = 0;
    int page_breaks = 0;
    long long picture_width_emu = 0;  // of the first picture
};
WordText word_text(const fs::path& p)
{
    const std::string bytes = slurp(p);
    const auto pkg = docx_inspect::open(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    const auto xml = pkg.xml("word/document.xml");
    WordText out;
    for (pugi::xpath_node n : xml->select_nodes("//w:body//w:p"))
        out.texts.push_back(docx_inspect::text_of(n.node()));
    out.pictures = static_cast<int>(xml->select_nodes("//w:drawing").size());
    out.page_breaks = static_cast<int>(xml->select_nodes("//w:br[@w:type='page']").size());
    if (pugi::xpath_node extent = xml->select_node("//wp:extent"))
        out.picture_width_emu = extent.node().attribute("cx").as_llong();
    return out;
}

// Each expected text appears, blanks around it ignored, after the one before.
void expect_in_order(const std::vector<std::string>& all, const std::vector<std::string>& expected,
                     const std::string& what)
{
    std::size_t at = 0;
    for (const std::string& e : expected) {
        auto it = std::find_if(all.begin() + static_cast<std::ptrdiff_t>(at), all.end(),
                               [&](const std::string& t) { return trim(t) == e; });
        ASSERT_NE(it, all.end()) << what << ": \"" << e << "\" missing or out of order";
        at = static_cast<std::size_t>(it - all.begin()) + 1;
    }
}

int count_of(const std::vector<std::string>& all, const std::string& needle)
{
    int n = 0;
    for (const auto& t : all)
        if (t.find(needle) != std::string::npos)
            ++n;
    return n;
}

// Occurrences of a sentence that a PDF may have wrapped over lines: the
// texts joined by single blanks.
int count_joined(const std::vector<std::string>& all, const std::string& needle)
{
    std::string joined;
    for (const auto& t : all)
        joined += trim(t) + " ";
    int n = 0;
    for (auto at = joined.find(needle); at != std::string::npos; at = joined.find(needle, at + 1))
        ++n;
    return n;
}

// Control, 1, 2, 4, 8 and 16 mg/L, ten organisms each.
const std::vector<Group> kSmallSheet = {{"Control", 10, 0}, {"1", 10, 0}, {"2", 10, 1},
                                        {"4", 10, 4},       {"8", 10, 8}, {"16", 10, 10}};

// Effect concentrations with their fiducial limits, four decimals.
// Expected values: statsmodels 0.13.5 GLM (Binomial, probit / logit link,
// freq_weights) with Fieller's limits worked by hand from the covariance of
// the final estimate (the inverse information at its fitted proportions;
// statsmodels' cov_params() belongs to the step before and gives 20.6178
// and 1.7964 in two places),
// scipy 1.10.1 quantiles; h = X^2 / (5 - 2) < 1, so z = 1.96 throughout.
// A value above 16 or below 1 mg/L carries the extrapolation mark " *".
std::vector<std::string> endpoint_rows(const std::vector<std::array<const char*, 4>>& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

const std::vector<std::array<const char*, 4>> kProbitEndpoints = {
    {"LC10", "2.1730", "1.0217", "3.0700"}, {"LC20", "2.8051", "1.5826", "3.8042"},
    {"LC25", "3.0908", "1.8559", "4.1559"}, {"LC30", "3.3721", "2.1313", "4.5207"},
    {"LC40", "3.9466", "2.6960", "5.3407"}, {"LC50", "4.5717", "3.2874", "6.3761"},
    {"LC60", "5.2958", "3.9185", "7.7870"}, {"LC70", "6.1980", "4.6229", "9.8641"},
    {"LC75", "6.7621", "5.0257", "11.3342"}, {"LC80", "7.4509", "5.4874", "13.2985"},
    {"LC90", "9.6181", "6.7939", "20.6179 *"}};
const std::vector<std::array<const char*, 4>> kLogitEndpoints = {
    {"LC10", "2.2171", "0.8894 *", "3.1633"}, {"LC20", "2.9023", "1.5041", "3.9494"},
    {"LC25", "3.1933", "1.7963", "4.3110"}, {"LC30", "3.4713", "2.0854", "4.6814"},
    {"LC40", "4.0199", "2.6626", "5.5095"}, {"LC50", "4.5994", "3.2472", "6.5645"},
    {"LC60", "5.2623", "3.8539", "8.0371"}, {"LC70", "6.0941", "4.5203", "10.2966"},
    {"LC75", "6.6245", "4.9015", "11.9707"}, {"LC80", "7.2887", "5.3436", "14.3143"},
    {"LC90", "9.5414", "6.6577", "24.2585 *"}};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The tables of the probit report of the small sheet, in report order.
std::vector<std::string> probit_tables()
{
    return joined({
        {"Table 1. Data Summary for Probit Method", "(Unit: mg/L)", "Dose", "log10 Dose", "No. Exposed",
         "No. Responding", "Proportion", "Corrected Prop.", "Empirical Probit",
         // 5 + inverse normal: 3.7184 at 0.1, 4.7467 at 0.4, 5.8416 at 0.8
         // The counts print as whole numbers.
         "Control", "Control", "10", "0", "0.0000", "0.0000", "-inf",
         "1", "0.0000", "10", "0", "0.0000", "0.0000", "-inf",
         "2", "0.3010", "10", "1", "0.1000", "0.1000", "3.7184",
         "4", "0.6021", "10", "4", "0.4000", "0.4000", "4.7467",
         "8", "0.9031", "10", "8", "0.8000", "0.8000", "5.8416",
         "16", "1.2041", "10", "10", "1.0000", "1.0000", "inf",
         "(inf or -inf: positive or negative infinity)"},
        // statsmodels 0.13.5 OLS of the three empirical probits on log10 dose
        {"Table 2. Ordinary Least Squares(OLS) Regression Summary on the test data", "Dep. Variable:",
         "Empirical Probit", "No. Observations:", "3", "const", "2.6457", "log10 Dose", "3.5265"},
        // Pearson X^2 of the probit GLM on 5 - 2 groups' degrees of freedom
        {"Table 3. Goodness-of-Fit Test (Chi-Square)", "Chi-Square", "Degrees of Freedom", "p-value", "Conclusion",
         "0.3537", "3", "0.9496", "Good Fit (Acceptable Model)", "P > 0.05 indicates 'Good Fit'"},
        // statsmodels WLS of the working probits, weights n W
        {"Table 4. Data Summary for Working Probit Curve", "Intercept", "Slope", "R-squared", "2.6370", "3.5353",
         "0.9996"},
        {"Table 5. Point Estimates", "(Unit: mg/L)", "Level", "Estimates", "95% Lower Confidence Limit",
         "95% Upper Confidence Limit"},
        endpoint_rows(kProbitEndpoints),
        {"Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's Theorem (Finney, "
         "1971)"},
    });
}

std::vector<std::string> logit_tables(bool word)
{
    std::vector<std::string> summary = {"Table 1. Data Summary for Logit Method", "(Unit: mg/L)", "Dose", "log10 Dose",
                                        "No. Exposed", "No. Responding", "Proportion",
                                        "Control", "Control", "10", "0", "0.0000",
                                        "2", "0.3010", "10", "1", "0.1000",
                                        "16", "1.2041", "10", "10", "1.0000"};
    if (!word)
        summary.push_back("(nan: not-a-number, inf or -inf: positive or negative infinity)");
    return joined({
        summary,
        // statsmodels 0.13.5 GLM, Binomial with logit link, freq_weights No. Exposed
        {"Table 2. Logit Regression Summary on the test data", "Dep. Variable:", "Proportion", "Link Function:",
         "logit", "const", "-4.5946", "log10 Dose", "6.9331"},
        {"Table 3. Point Estimates by Logit Analysis", "(Unit: mg/L)", "Level", "Estimates",
         "95% Lower Confidence Limit", "95% Upper Confidence Limit"},
        endpoint_rows(kLogitEndpoints),
        {word ? std::string("Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's "
                            "Theorem (Finney, 1971).") +
                    engine::data_tables::kExtrapolatedNote  // one paragraph in Word
              : std::string("Note: The 95% Confidence Intervals (Fiducial Limits) were calculated using Fieller's "
                            "Theorem (Finney, 1971).")},
    });
}

}  // namespace

TEST(QuantalReports, ProbitTwinsOfASmallSheetHoldEveryTable)
{
    Fixture f;
    ScriptedUserInteraction si;
    const fs::path data = f.hand_off("probit_initial_data.csv", kSmallSheet);
    ASSERT_TRUE(probit_create_pdf(data.string(), "Mortality", f.out("p.pdf").string()));
    ASSERT_TRUE(probit_create_word(data.string(), "Mortality", f.out("p.docx").string(), false));
    EXPECT_TRUE(si.messages().empty());

    const auto pages = pdf_pages(f.out("p.pdf"));
    expect_in_order(flat(pages), probit_tables(), "PDF");
    // The figure opens its own page, above the caption (which ends in a blank).
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(count_of(pages[2], "Table "), 0);
    // The caption says what the axes show: proportions against the dose.
    expect_in_order(pages[2], {"Figure 1. Dose-response curve: the proportion responding (Mortality) against the dose",
                               "on a log scale, with the fitted probit curve and its 95% confidence band; the control,",
                               "which has no dose, is shown apart left of the lowest dose.", "Analyst:", "J. Doe"},
                    "PDF figure page");
    EXPECT_NE(slurp(f.out("p.pdf")).find("/Subtype /Image"), std::string::npos);
    // 125 x 90 mm, centred: (210 - 125) / 2 = 42.5 mm from the left edge.
    EXPECT_NE(pdf_inspect::page_contents(slurp(f.out("p.pdf")))[2].find("354.33072 0 0 255.1181 120.47244 "),
              std::string::npos);

    const WordText w = word_text(f.out("p.docx"));
    // Word holds the note and the extrapolation line in one paragraph.
    std::vector<std::string> word_tables = probit_tables();
    word_tables.back() += engine::data_tables::kExtrapolatedNote;
    expect_in_order(w.texts, word_tables, "Word");
    expect_in_order(w.texts,
                    {"Table 5. Point Estimates", "Figure 1. Dose-response curve: the proportion responding (Mortality) "
                                                 "against the dose on a log scale, with the fitted probit curve and its "
                                                 "95% confidence band; the control, which has no dose, is shown apart "
                                                 "left of the lowest dose."},
                    "Word figure");
    EXPECT_EQ(w.pictures, 1);
    EXPECT_EQ(w.picture_width_emu, 4572000);  // 5 in
    EXPECT_EQ(w.page_breaks, 0);
    expect_same_figure_pixels(f.out("p.pdf"), f.out("p.docx"));
}

TEST(QuantalReports, LogitTwinsOfASmallSheetHoldEveryTable)
{
    Fixture f;
    ScriptedUserInteraction si;
    const fs::path data = f.hand_off("logit_initial_data.csv", kSmallSheet);
    ASSERT_TRUE(logit_create_pdf(data.string(), "Mortality", f.out("l.pdf").string()));
    ASSERT_TRUE(logit_create_word(data.string(), "Mortality", f.out("l.docx").string(), false));
    EXPECT_TRUE(si.messages().empty());

    const auto pages = pdf_pages(f.out("l.pdf"));
    const auto all = flat(pages);
    expect_in_order(all, logit_tables(false), "PDF");
    expect_in_order(all, {"Table 3. Point Estimates by Logit Analysis",
                          "Figure 1. Dose-response curve: the proportion responding (Mortality) against the dose"},
                    "PDF figure");
    EXPECT_EQ(count_of(all, "Ordinary Least Squares"), 0);
    EXPECT_EQ(count_of(all, "Goodness-of-Fit"), 0);
    EXPECT_EQ(count_of(all, "Working Probit"), 0);

    const WordText w = word_text(f.out("l.docx"));
    expect_in_order(w.texts, logit_tables(true), "Word");
    EXPECT_EQ(count_of(w.texts, "(nan: not-a-number, inf or -inf"), 0);
    expect_in_order(w.texts,
                    {"Figure 1. Dose-response curve: the proportion responding (Mortality) against the dose on a log "
                     "scale, with the fitted logit curve and its 95% confidence band; the control, which has no dose, "
                     "is shown apart left of the lowest dose."},
                    "Word figure");
    EXPECT_EQ(w.pictures, 1);
    EXPECT_EQ(w.page_breaks, 1);  // before the point estimates
}

// The study record's text outside Windows-1252 prints in the PDF exactly as
// typed (and as the Word twin has it), the unit with its Greek mu too.
TEST(QuantalReports, TheUsersTextPrintsAsTypedInBothForms)
{
    Fixture f;
    ScriptedUserInteraction si;
    const PointStudyRecord record{
        "S-7/\xC5\x81\xC3\xB3" "d\xC5\xBA",                                              // S-7/Łódź
        "\xCE\xB1-Cypermethrin (\xCE\xBA\xCF\x85\xCF\x80\xCE\xB5\xCF\x81\xCE\xBC\xCE\xB5\xCE\xB8\xCF\x81\xCE\xAF\xCE\xBD\xCE\xB7)",  // α-Cypermethrin (κυπερμεθρίνη)
        "\xCE\xBCg/L",                                                                    // μg/L
        "Danio rerio (\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xBE)",                         // Danio rerio (данио)
        "Not Applicable", "LC", "Elendt M4",
        "Ma\xC5\x82gorzata Wr\xC3\xB3" "bel",                                             // Małgorzata Wróbel
        "Badanie toksyczno\xC5\x9B" "ci ostrej \xE2\x89\xA5 96 h",                          // Badanie toksyczności ostrej ≥ 96 h
        "OECD 203", "PDF", kQuantalData};
    write_point_record(record, point_record_path());
    const fs::path data = f.hand_off("probit_initial_data.csv", kSmallSheet);
    ASSERT_TRUE(probit_create_pdf(data.string(), "Mortality", f.out("unicode.pdf").string()));
    ASSERT_TRUE(probit_create_word(data.string(), "Mortality", f.out("unicode.docx").string(), false));
    EXPECT_TRUE(si.messages().empty());
    if (const char* keep = std::getenv("POINT_REPORT_KEEP"))
    {
        fs::copy_file(f.out("unicode.pdf"), fs::path(keep) / "probit_unicode.pdf", fs::copy_options::overwrite_existing);
        fs::copy_file(f.out("unicode.docx"), fs::path(keep) / "probit_unicode.docx", fs::copy_options::overwrite_existing);
    }

    std::vector<std::string> pdf;
    for (const auto& c : pdf_inspect::page_contents(slurp(f.out("unicode.pdf"))))
        for (const auto& t : pdf_inspect::texts(c))
            pdf.push_back(t.utf8);
    const WordText w = word_text(f.out("unicode.docx"));
    for (const std::string& text : {record.study, record.material, record.species, record.analyst, record.test_title,
                                    std::string("(Unit: \xCE\xBCg/L)")}) {
        EXPECT_GE(count_of(pdf, text), 1) << text;
        EXPECT_GE(count_of(w.texts, text), 1) << text;
    }
    for (const auto& t : pdf)
        EXPECT_EQ(t.find('?'), std::string::npos) << t;
}

// What a reader's PDF program gets out of the report (pdftotext): every
// character of the study record and of the analysed column's name, Greek,
// superscripts, Polish, Japanese and the signs among them, in the probit
// and the Spearman-Karber report; the report's own texts stay in the core
// Helvetica (the look of the report), the user's characters in an
// embedded face.
TEST(QuantalReports, EveryCharacterOfTheStudyRecordReachesThePdfText)
{
    Fixture f;
    ScriptedUserInteraction si;
    const std::string study = "\xC5\x81\xC3\xB3" "d\xC5\xBA-07";                              // Łódź-07
    const std::string material = "\xCE\xB2-cypermethrin, Cu\xC2\xB2\xE2\x81\xBA \xE2\x89\xA4 5 \xC2\xB5g/L";  // β-cypermethrin, Cu²⁺ ≤ 5 µg/L
    const std::string species = "\xE3\x83\xA1\xE3\x83\x80\xE3\x82\xAB (Oryzias latipes)";  // メダカ (Oryzias latipes)
    const std::string analyst = "\xC5\x81ucja Wr\xC3\xB3" "bel";                               // Łucja Wróbel
    const std::string unit = "\xC2\xB5g/L";                                                      // µg/L
    const std::string header = "Mortalit\xC3\xA9 \xE2\x89\xA4 96 h";                           // Mortalité ≤ 96 h
    write_point_record({study, material, unit, species, "Not Applicable", "LC", "Elendt M4", analyst, "Acute Toxicity",
                        "OECD 203", "PDF", kQuantalData},
                       point_record_path());
    struct Entry {
        const char* file;
        bool (*create)(const std::string&, const std::string&, const std::string&);
    };
    for (const Entry e : {Entry{"probit_initial_data.csv", probit_create_pdf}, Entry{"sk_initial_data.csv", sk_create_pdf}}) {
        SCOPED_TRACE(e.file);
        const fs::path data = f.hand_off(e.file, kSmallSheet);
        ASSERT_TRUE(e.create(data.string(), header, f.out("unicode.pdf").string()));
        if (const char* keep = std::getenv("POINT_REPORT_KEEP"))
            fs::copy_file(f.out("unicode.pdf"), fs::path(keep) / (std::string("unicode_") + e.file + ".pdf"),
                          fs::copy_options::overwrite_existing);
        const std::string bytes = slurp(f.out("unicode.pdf"));
        const std::vector<unsigned char> pdf(bytes.begin(), bytes.end());
        const auto text = poppler::text(pdf);
        if (!text)
            GTEST_SKIP() << "pdftotext is not installed";
        for (const std::string& s : {study, material, species, analyst, "(Unit: " + unit + ")", header,
                                     species + " Acute Toxicity Test"})
            EXPECT_NE(text->out.find(s), std::string::npos) << s << "\n" << text->out;
        EXPECT_EQ(text->out.find('?'), std::string::npos) << "a character was replaced";
        const auto fonts = poppler::fonts(pdf);
        ASSERT_TRUE(fonts);
        bool helvetica = false, embedded = false;
        for (const auto& font : *fonts) {
            helvetica = helvetica || (font.name.find("Helvetica") != std::string::npos && !font.embedded);
            embedded = embedded || font.embedded;
        }
        EXPECT_TRUE(helvetica) << "the report's own texts are in the core Helvetica";
        EXPECT_TRUE(embedded) << "the user's characters are in an embedded face";
    }
    EXPECT_TRUE(si.messages().empty());
}

// Published reference data through the whole report.
TEST(QuantalReports, PublishedEstimatesReachTheEndpointTables)
{
    Fixture f;
    ScriptedUserInteraction si;
    // Sea lamprey larvae and TFM, May 2011 (measured mg/L); the two tanks at
    // 1.36 mg/L (13/21, 17/20) are one group, as the run sums replicates.
    // Published: LC50 1.250 (1.184 to 1.306); X^2 11.72 on 18 - 2 - 1 = 15
    // groups' degrees of freedom, p = 0.6998 (scipy 1.10.1 chi2.sf).
    const fs::path lamprey = f.hand_off(
        "probit_initial_data.csv",
        {{"Control", 20, 0}, {"0.76", 20, 0}, {"0.79", 20, 0}, {"0.80", 20, 1}, {"1.18", 18, 7}, {"1.22", 19, 10},
         {"1.36", 41, 30}, {"1.44", 21, 11}, {"1.54", 20, 16}, {"1.60", 20, 18}, {"1.66", 20, 19}, {"1.69", 20, 17},
         {"1.80", 20, 18}, {"1.86", 20, 19}, {"1.92", 22, 22}, {"2.10", 20, 20}, {"2.18", 20, 20}, {"2.20", 20, 20}});
    ASSERT_TRUE(probit_create_pdf(lamprey.string(), "Mortality", f.out("lamprey.pdf").string()));
    ASSERT_TRUE(probit_create_word(lamprey.string(), "Mortality", f.out("lamprey.docx").string(), false));
    const std::vector<std::string> lamprey_expected = {
        "Table 3. Goodness-of-Fit Test (Chi-Square)", "11.7242", "15", "0.6998", "Good Fit (Acceptable Model)",
        "Table 5. Point Estimates", "LC50", "1.2503", "1.1844", "1.3069"};
    expect_in_order(flat(pdf_pages(f.out("lamprey.pdf"))), lamprey_expected, "lamprey PDF");
    expect_in_order(word_text(f.out("lamprey.docx")).texts, lamprey_expected, "lamprey Word");

    // Bliss (1935): flour beetles and carbon disulphide (doses published as
    // log10 mg/L, written here as mg/L to four decimals). X^2 / (8 - 2) =
    // 1.59 > 1, so the covariance is scaled by h and t on 6 degrees of
    // freedom gives the limits (statsmodels 0.13.5 probit GLM, scipy 1.10.1).
    // The LC10's lower limit lies below the lowest dose: marked " *".
    const fs::path beetles = f.hand_off(
        "probit_initial_data.csv",
        {{"49.0569", 59, 6}, {"52.9907", 60, 13}, {"56.9115", 62, 18}, {"60.8415", 56, 28}, {"64.7590", 63, 52},
         {"68.6910", 59, 53}, {"72.6106", 62, 61}, {"76.5420", 60, 60}});
    ASSERT_TRUE(probit_create_pdf(beetles.string(), "Mortality", f.out("beetles.pdf").string()));
    ASSERT_TRUE(probit_create_word(beetles.string(), "Mortality", f.out("beetles.docx").string(), false));
    const std::vector<std::string> beetles_expected = {
        "Table 3. Goodness-of-Fit Test (Chi-Square)", "9.5134", "6", "0.1467", "Good Fit (Acceptable Model)",
        "Table 5. Point Estimates", "LC10", "50.8032", "47.8646 *", "52.8865", "LC50", "59.0000", "57.3174", "60.5905",
        "LC90", "68.5194", "66.1972", "71.9753"};
    expect_in_order(flat(pdf_pages(f.out("beetles.pdf"))), beetles_expected, "beetles PDF");
    expect_in_order(word_text(f.out("beetles.docx")).texts, beetles_expected, "beetles Word");

    // Finney (1971), Probit Analysis: Martin's rotenone data; logit LC50
    // 4.8289 (statsmodels 0.13.5 logit GLM, Fieller limits 4.3410 to 5.3501).
    const fs::path rotenone = f.hand_off(
        "logit_initial_data.csv",
        {{"Control", 50, 0}, {"2.6", 50, 6}, {"3.8", 48, 16}, {"5.1", 46, 24}, {"7.7", 49, 42}, {"10.2", 50, 44}});
    ASSERT_TRUE(logit_create_pdf(rotenone.string(), "Mortality", f.out("rotenone.pdf").string()));
    ASSERT_TRUE(logit_create_word(rotenone.string(), "Mortality", f.out("rotenone.docx").string(), false));
    const std::vector<std::string> rotenone_expected = {"Table 3. Point Estimates by Logit Analysis", "LC50", "4.8289",
                                                        "4.3410", "5.3501"};
    expect_in_order(flat(pdf_pages(f.out("rotenone.pdf"))), rotenone_expected, "rotenone PDF");
    expect_in_order(word_text(f.out("rotenone.docx")).texts, rotenone_expected, "rotenone Word");
    EXPECT_TRUE(si.messages().empty());
}

// Every probit group above 97.725 % (no empirical probit from 1 to 7): one
// warning per report, no least-squares tables, the rest numbered on.
TEST(QuantalReports, TooFewLeastSquaresRowsWarnOncePerReport)
{
    Fixture f;
    const fs::path data = f.hand_off("probit_initial_data.csv",
                                     {{"Control", 100, 0}, {"1", 100, 98}, {"2", 100, 99}, {"4", 100, 99}, {"8", 100, 99}});
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "Word" : "PDF");
        ScriptedUserInteraction si;
        const fs::path out = f.out(word ? "w.docx" : "w.pdf");
        ASSERT_TRUE(word ? probit_create_word(data.string(), "Mortality", out.string(), false)
                         : probit_create_pdf(data.string(), "Mortality", out.string()));
        ASSERT_EQ(si.messages().size(), 1u);
        EXPECT_EQ(si.messages()[0].title, "Analysis Warning");
        EXPECT_EQ(si.messages()[0].text.toStdString(),
                  word ? kProbitLeastSquaresWarningWord : kProbitLeastSquaresWarningPdf);
        const std::vector<std::string> texts = word ? word_text(out).texts : flat(pdf_pages(out));
        expect_in_order(texts,
                        {"Table 1. Data Summary for Probit Method", "Table 2. Goodness-of-Fit Test (Chi-Square)",
                         "Table 3. Point Estimates", "LC50"},
                        "tables");
        EXPECT_EQ(count_of(texts, "Ordinary Least Squares"), 0);
        EXPECT_EQ(count_of(texts, "Working Probit"), 0);
        EXPECT_EQ(count_of(texts, "Figure 1. Dose-response curve"), 1);
    }
}

// One dose group besides the control: no model, so no goodness of fit, no
// estimates, no figure and no page left for it.
TEST(QuantalReports, WithoutAModelNoEmptyPageRemains)
{
    Fixture f;
    ScriptedUserInteraction si;
    const fs::path data = f.hand_off("probit_initial_data.csv", {{"Control", 10, 0}, {"5", 10, 5}});
    ASSERT_TRUE(probit_create_pdf(data.string(), "Mortality", f.out("n.pdf").string()));
    ASSERT_TRUE(probit_create_word(data.string(), "Mortality", f.out("n.docx").string(), false));
    const auto pages = pdf_pages(f.out("n.pdf"));
    EXPECT_EQ(pages.size(), 1u);
    const WordText w = word_text(f.out("n.docx"));
    for (const auto& texts : {flat(pages), w.texts}) {
        expect_in_order(texts, {"Table 1. Data Summary for Probit Method", "Analyst:"}, "report");
        EXPECT_EQ(count_of(texts, "Goodness-of-Fit"), 0);
        EXPECT_EQ(count_of(texts, "Point Estimates"), 0);
        EXPECT_EQ(count_of(texts, "Figure"), 0);
        EXPECT_EQ(count_joined(texts, "No maximum-likelihood probit model could be fitted"), 1);
    }
    EXPECT_EQ(w.pictures, 0);
}

// The same proportion at every dose: the fitted slope is zero, so every level
// says it cannot be estimated and nothing reads as infinite or "> Max".
TEST(QuantalReports, ZeroSlopeStatesThatNothingCanBeEstimated)
{
    Fixture f;
    ScriptedUserInteraction si;
    const std::vector<Group> flat_response = {{"Control", 10, 0}, {"1", 10, 5}, {"2", 10, 5}, {"4", 10, 5}, {"8", 10, 5}};
    const fs::path probit = f.hand_off("probit_initial_data.csv", flat_response);
    const fs::path logit = f.hand_off("logit_initial_data.csv", flat_response);
    ASSERT_TRUE(probit_create_pdf(probit.string(), "Mortality", f.out("z.pdf").string()));
    ASSERT_TRUE(probit_create_word(probit.string(), "Mortality", f.out("z.docx").string(), false));
    ASSERT_TRUE(logit_create_pdf(logit.string(), "Mortality", f.out("zl.pdf").string()));
    ASSERT_TRUE(logit_create_word(logit.string(), "Mortality", f.out("zl.docx").string(), false));
    for (const auto& texts : {flat(pdf_pages(f.out("z.pdf"))), word_text(f.out("z.docx")).texts,
                              flat(pdf_pages(f.out("zl.pdf"))), word_text(f.out("zl.docx")).texts}) {
        std::vector<std::string> rows;
        for (const char* level : {"LC10", "LC20", "LC25", "LC30", "LC40", "LC50", "LC60", "LC70", "LC75", "LC80", "LC90"})
            rows.insert(rows.end(), {level, "NC", "-", "-"});
        expect_in_order(texts, rows, "endpoint rows");
        EXPECT_EQ(count_joined(texts, kSlopeZeroStatement), 1);
        EXPECT_EQ(count_of(texts, "> Max"), 0);
        const auto estimates = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("Point Estimates") != std::string::npos;
        });
        ASSERT_NE(estimates, texts.end());
        EXPECT_EQ(std::count_if(estimates, texts.end(), [](const std::string& t) { return trim(t) == "inf"; }), 0);
    }
}

// A control response of 10 % or more: the logit report is skipped with its
// reason, the warning is shown once, and no "Report Error" follows.
TEST(QuantalReports, RefusedLogitDataAreReportedAsSkipped)
{
    Fixture f;
    const fs::path data =
        f.hand_off("logit_initial_data.csv", {{"Control", 10, 2}, {"1", 10, 3}, {"2", 10, 5}, {"4", 10, 8}});
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word ? "Word" : "PDF");
        ScriptedUserInteraction si;
        const fs::path out = f.out(word ? "s.docx" : "s.pdf");
        ASSERT_TRUE(word ? logit_create_word(data.string(), "Mortality", out.string(), false)
                         : logit_create_pdf(data.string(), "Mortality", out.string()));
        ASSERT_EQ(si.message_titles(), std::vector<QString>{"Analysis Warning"});
        EXPECT_EQ(si.messages()[0].text.toStdString(), word ? kLogitRefusalWarningWord : kLogitRefusalWarningPdf);
        const std::vector<std::string> texts = word ? word_text(out).texts : flat(pdf_pages(out));
        expect_in_order(texts, {"Table 1. Data Summary for Logit Method", "Control", "Control", "10", "2",
                                "0.2000"},
                        "summary");
        EXPECT_EQ(count_joined(texts, "Logit Analysis skipped: The control group proportion is 10% or more "
                                  "(Control: 20.0% responding), so the Logit Analysis was not performed."),
                  1);
        EXPECT_EQ(count_of(texts, "Regression Summary"), 0);
        EXPECT_EQ(count_of(texts, "Point Estimates"), 0);
        EXPECT_EQ(count_of(texts, "Figure"), 0);
    }
}

// Data that cannot be analysed end the report with the reason; no file.
TEST(QuantalReports, InvalidDataEndTheReportWithTheReason)
{
    struct Case {
        const char* name;
        bool logit;
        std::vector<Group> groups;
        const char* reason;
    };
    const Case cases[] = {
        {"probit negative dose", false, {{"Control", 10, 0}, {"-1", 10, 2}, {"2", 10, 5}}, "Dose values must be non-negative"},
        {"probit more responding than exposed", false, {{"Control", 10, 0}, {"1", 10, 12}, {"2", 10, 5}},
         "Corrected Proportion values must be between 0 and 1"},
        {"logit two groups", true, {{"1", 10, 2}, {"2", 10, 5}}, "At least 3 data points required for reliable analysis"},
        {"logit negative dose", true, {{"Control", 10, 0}, {"-1", 10, 2}, {"2", 10, 5}}, "Dose values must be non-negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const fs::path data = f.hand_off(c.logit ? "logit_initial_data.csv" : "probit_initial_data.csv", c.groups);
        for (const bool word : {false, true}) {
            ScriptedUserInteraction si;
            const fs::path out = f.out(word ? "e.docx" : "e.pdf");
            const bool ok = c.logit ? (word ? logit_create_word(data.string(), "Mortality", out.string(), false)
                                            : logit_create_pdf(data.string(), "Mortality", out.string()))
                                    : (word ? probit_create_word(data.string(), "Mortality", out.string(), false)
                                            : probit_create_pdf(data.string(), "Mortality", out.string()));
            EXPECT_FALSE(ok);
            EXPECT_FALSE(fs::exists(out));
            ASSERT_EQ(si.message_titles(), std::vector<QString>{"Report Error"});
            EXPECT_TRUE(si.messages()[0].text.contains(c.reason)) << si.messages()[0].text.toStdString();
        }
    }
}
