// The "Create Data Sheet" dialogs driven as a scientist drives them: fields
// typed, choices made, Next, Return and Submit pressed; each test reads the
// written layout file back and checks the boxes shown, the window growth
// and the dose-order notice with its setting.

#include "platform/csv/csv.h"
#include "platform/csv/file_io.h"
#include "sheet/create_algae_data_v1.h"
#include "sheet/create_count_data_v1.h"
#include "sheet/create_data_flow.h"
#include "sheet/create_quantal_data_v2.h"
#include "sheet/create_quantitative_data_v1.h"
#include "sheet/create_range_data_v1.h"
#include "shell/analysis_form.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ostrivan::templates {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Holds a layout file as plain strings, header apart from body, so a test can compare the whole
// sheet with brace-written literals in a single check.
struct FileContent {
    std::vector<std::string> header;
    Rows rows;
};

// Copies the parsed table cell by cell through display_text(), so expected values are written as
// strings even where a cell holds a number: replicate 1 compares as "1" and a blank cell as "".
// Tests that care about the exact bytes read the file with fileio::read_bytes instead.
FileContent read_layout(const fs::path& path)
{
    const auto t = csv::read_file(path);
    FileContent out;
    for (const auto& l : t.column_labels())
        out.header.push_back(l.text());
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < t.column_count(); ++c)
            row.push_back(t.at(r, c).display_text());
        out.rows.push_back(std::move(row));
    }
    return out;
}

// Finds the dose-order notices among the application's top-level widgets, since the dialogs hand
// out no pointer to them. The visibility check leaves out a notice that has been closed but not
// yet destroyed. The cast rests on the object name alone, so that name must stay reserved for a
// QDialog.
std::vector<QDialog*> open_notices()
{
    std::vector<QDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "dose_order_notice" && w->isVisible())
            out.push_back(static_cast<QDialog*>(w));
    return out;
}

// Gives each test its own temporary resource root, so layout files and settings.ini written by one
// test cannot be seen by the next. The static helpers address widgets by object name; renaming a
// widget in a dialog therefore breaks the tests that use it.
class TemplateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so nothing is written when
        // there is no temporary folder.
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        set_resource_root(root);
        set_log_folder_override(root / "logs");
    }
    void TearDown() override
    {
        // A notice can outlive the dialog that opened it, so one left open here would be counted
        // by open_notices() in the next test. The loop runs over a returned copy of the list, so
        // deleting widgets does not disturb it.
        for (QDialog* n : open_notices())
            delete n;
        // The override names a folder inside dir, which is deleted with the fixture right after
        // this, so it must not stay in force.
        set_log_folder_override(std::nullopt);
    }

    // Rebuilds the path the dialogs write to below the resource root. It creates nothing: a test
    // that places a file there first has to make the folder itself.
    fs::path support(const std::string& name) const { return root / "hesk" / "app_support" / name; }

    // Looks a widget up by type and object name, line edits by default. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value; on a miss it records the failure
    // and returns null. The helpers below check for that, while a test that dereferences the
    // result directly needs the widget to exist.
    template <typename W = QLineEdit> static W* child(QWidget* d, const QString& name)
    {
        W* w = d->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Replaces the text by real keystrokes, so change handlers run once for the clearing and again
    // for each character: "-2" passes through "" and "-" on the way. With an empty text, just the
    // clearing takes place.
    static void type(QWidget* d, const QString& name, const QString& text)
    {
        if (auto* e = child(d, name)) {
            e->clear();
            QTest::keyClicks(e, text);
        }
    }
    // Sends the key straight to the named field, so the field need not have the focus.
    static void press_return(QWidget* d, const QString& name)
    {
        if (auto* e = child(d, name))
            QTest::keyClick(e, Qt::Key_Return);
    }
    // QPushButton::click() runs the button's handler even when the button is hidden, but does
    // nothing when it is disabled.
    static void click(QWidget* d, const QString& name)
    {
        if (auto* b = child<QPushButton>(d, name))
            b->click();
    }
    // On a list that is not editable, setCurrentText() selects the entry with exactly this text
    // and leaves the choice alone if there is none, so a misspelt item shows up later as a wrong
    // result, not here.
    static void choose(QWidget* d, const QString& name, const QString& item)
    {
        if (auto* c = child<QComboBox>(d, name))
            c->setCurrentText(item);
    }
    // Collects label texts by their beginning and sorts them, because findChildren() follows the
    // object tree and not the order on screen. Hidden labels are included.
    static QStringList labels_starting(QWidget* d, const QString& prefix)
    {
        QStringList out;
        for (auto* l : d->findChildren<QLabel*>())
            if (l->text().startsWith(prefix))
                out << l->text();
        out.sort();
        return out;
    }

    // Deletes the folder and all that was written below it when the fixture is destroyed.
    QTemporaryDir dir;
    fs::path root;
    // Records the messages the dialogs raise, so a test can read title and text without a box to
    // dismiss. It is new for each test, so messages() starts out empty.
    ScriptedUserInteraction ui;
};

// ------------------------------------------------------------ count

TEST_F(TemplateDialogTest, CountDialogWritesTheNineRowExample)
{
    CreateCountData d;
    EXPECT_EQ(d.size(), QSize(500, 430));
    choose(&d, "control_name_combo", "Vehicle Control");
    // The total includes the control group: 3 means one control and two dose groups.
    type(&d, "num_total_dose_entry", "3");
    type(&d, "num_control_replicates_entry", "3");
    type(&d, "num_dose_replicates_entry", "2");
    type(&d, "num_custom_columns_entry", "1");
    choose(&d, "pc_combobox", "Yes");
    type(&d, "pc_entry_count", "1");
    type(&d, "pc_entry_rep", "2");
    type(&d, "pc_dose_entry_1", "1");
    click(&d, "next_button");
    ASSERT_NE(d.findChild<QLineEdit*>("column_entry_1"), nullptr);
    // The padding is deliberate input: the header check below expects the name without its outer
    // spaces.
    type(&d, "column_entry_1", "  Revertants ");
    press_return(&d, "column_entry_1");  // Return in a name field submits

    EXPECT_TRUE(ui.messages().empty());
    ASSERT_TRUE(d.saved());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.written_file(), support("count_initial_data.csv"));
    const auto f = read_layout(support("count_initial_data.csv"));
    EXPECT_EQ(f.header, (std::vector<std::string>{"Dose", "Replicate No.", "Revertants"}));
    // Nine rows: 3 control replicates, then 2 dose groups of 2, then 1 positive control with 1
    // dose of 2 replicates, so 3 + 4 + 2. Dose and positive control rows have a blank first cell,
    // and the replicate number starts again at 1 in each group.
    EXPECT_EQ(f.rows, (Rows{{"Vehicle Control", "1", ""},
                            {"Vehicle Control", "2", ""},
                            {"Vehicle Control", "3", ""},
                            {"", "1", ""},
                            {"", "2", ""},
                            {"", "1", ""},
                            {"", "2", ""},
                            {"", "1", ""},
                            {"", "2", ""}}));
    // No settings file yet: the dose-order notice is open.
    EXPECT_EQ(open_notices().size(), 1u);
}

TEST_F(TemplateDialogTest, CountPositiveControlFieldsFollowTheCount)
{
    CreateCountData d;
    auto* pc = d.positive_controls();
    choose(&d, "pc_combobox", "Yes");
    // Choosing Yes alone makes no dose fields; they appear once a count is typed.
    EXPECT_EQ(pc->dose_field_count(), 0);
    // 525 is the height of 460 without positive controls plus 65 for the section opened by Yes.
    EXPECT_EQ(d.requested_size(), (WindowSize{600, 525}));
    type(&d, "pc_entry_count", "3");
    EXPECT_EQ(labels_starting(&d, "Number of Doses for Positive Control"),
              (QStringList{"Number of Doses for Positive Control 1:", "Number of Doses for Positive Control 2:",
                           "Number of Doses for Positive Control 3:"}));
    // Three dose fields add 96, or 32 each, which gives 621.
    EXPECT_EQ(d.requested_size(), (WindowSize{600, 460 + 65 + 96}));
    // Typing 3 first makes sure there are fields to lose, so each pass shows that an unreadable,
    // negative or empty count removes them and does not merely fail to add any.
    for (const QString& text : {QString("abc"), QString("-2"), QString()}) {
        type(&d, "pc_entry_count", "3");
        type(&d, "pc_entry_count", text);
        EXPECT_EQ(pc->dose_field_count(), 0) << text.toStdString();
        EXPECT_TRUE(labels_starting(&d, "Number of Doses for Positive Control").isEmpty());
    }
    // No and back to Yes: the count is emptied, the replicates kept.
    type(&d, "pc_entry_count", "2");
    type(&d, "pc_entry_rep", "4");
    choose(&d, "pc_combobox", "No");
    // Choosing No takes back the whole growth, the 65 of the section as well as the dose fields.
    EXPECT_EQ(d.requested_size(), (WindowSize{600, 460}));
    choose(&d, "pc_combobox", "Yes");
    EXPECT_EQ(child(&d, "pc_entry_count")->text(), "");
    EXPECT_EQ(child(&d, "pc_entry_rep")->text(), "4");
    EXPECT_EQ(pc->dose_field_count(), 0);

    // Two dose fields and three name fields: 600 x 765.
    type(&d, "pc_entry_count", "2");
    type(&d, "num_custom_columns_entry", "3");
    click(&d, "next_button");
    EXPECT_EQ(d.requested_size(), (WindowSize{600, 765}));
    // That size, as far as the screen has room for it.
    EXPECT_EQ(d.size(), form::fitted_window_size({600, 765}, d.screen()->availableGeometry()));
}

TEST_F(TemplateDialogTest, CountRefusalsKeepTheDialogAsTyped)
{
    CreateCountData d;
    type(&d, "num_total_dose_entry", "3");
    type(&d, "num_control_replicates_entry", "3");
    // Four dose replicates against three control replicates breaks a rule that Next does not
    // check; the refusal comes at Submit further down.
    type(&d, "num_dose_replicates_entry", "4");
    // An empty n at Next: the Next button stays.
    click(&d, "next_button");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Input Error");
    EXPECT_EQ(ui.messages()[0].text, "Please enter a valid positive number for observations.");
    EXPECT_NE(d.findChild<QPushButton*>("next_button"), nullptr);

    type(&d, "num_custom_columns_entry", "1");
    // Return in a field that is not the last moves on; in the last it runs Next.
    press_return(&d, "num_total_dose_entry");
    EXPECT_EQ(d.findChild<QLineEdit*>("column_entry_1"), nullptr);
    press_return(&d, "num_custom_columns_entry");
    ASSERT_NE(d.findChild<QLineEdit*>("column_entry_1"), nullptr);
    // A widget passed to deleteLater() can still be found until its DeferredDelete event is
    // delivered. This delivers the pending ones at once, so the lookup below sees the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d.findChild<QPushButton*>("next_button"), nullptr);  // Next is gone after a valid Next

    // Two things are wrong at this point, the empty column name and 4 dose replicates against 3.
    // The name is reported first, so the replicate message appears only after the name has been
    // filled in.
    click(&d, "submit_button");
    EXPECT_EQ(ui.messages().back().text, "Please fill in all column header names.");
    type(&d, "column_entry_1", "Revertants");
    click(&d, "submit_button");
    EXPECT_EQ(ui.messages().back().title, "Error");
    EXPECT_EQ(ui.messages().back().text, "Dose replicates cannot be greater than control replicates.");
    EXPECT_FALSE(d.saved());
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(fs::exists(support("count_initial_data.csv")));
    // A refused Submit leaves the fields as they were, so the user can correct the one wrong
    // value.
    EXPECT_EQ(child(&d, "num_dose_replicates_entry")->text(), "4");

    // Changing n has no effect until Next runs again (through Return).
    type(&d, "num_custom_columns_entry", "2");
    // The number of name fields is read when Next runs, not on each keystroke, unlike the positive
    // control count.
    EXPECT_EQ(d.findChild<QLineEdit*>("column_entry_2"), nullptr);
    // The Next button is gone by now, so Return in this field is the way to run the step again.
    press_return(&d, "num_custom_columns_entry");
    EXPECT_NE(d.findChild<QLineEdit*>("column_entry_2"), nullptr);
    EXPECT_EQ(child(&d, "column_entry_1")->text(), "");  // names typed earlier are dropped
}

TEST_F(TemplateDialogTest, UpDownAndReturnMoveTheFocus)
{
    CreateCountData d;
    // hasFocus() is true only in the active window, so without this the focus checks would fail
    // even if the keys worked.
    QApplication::setActiveWindow(&d);
    auto* doses = child(&d, "num_total_dose_entry");
    auto* controls = child(&d, "num_control_replicates_entry");
    doses->setFocus();
    ASSERT_TRUE(doses->hasFocus());
    QTest::keyClick(doses, Qt::Key_Down);
    EXPECT_TRUE(controls->hasFocus());
    QTest::keyClick(controls, Qt::Key_Up);
    EXPECT_TRUE(doses->hasFocus());
    QTest::keyClick(doses, Qt::Key_Return);  // not the last field: moves on
    EXPECT_TRUE(controls->hasFocus());
    // The keys move the focus and type nothing.
    EXPECT_EQ(doses->text(), "");
    EXPECT_EQ(controls->text(), "");
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(TemplateDialogTest, QuantitativeDialogCapsItsHeightAndWritesItsFile)
{
    CreateQuantitativeData d;
    type(&d, "num_total_dose_entry", "2");
    type(&d, "num_control_replicates_entry", "2");
    type(&d, "num_dose_replicates_entry", "2");
    type(&d, "num_custom_columns_entry", "20");
    click(&d, "next_button");
    // Twenty name fields would need more than this; the requested height stops at 900.
    EXPECT_EQ(d.requested_size(), (WindowSize{580, 900}));
    // A screen lower than that: the window takes the room there is and its
    // form scrolls down to Submit.
    const int room = d.screen()->availableGeometry().height();
    // This part runs only where 900 plus a margin of 48 does not fit. With 768 pixels available,
    // for instance, the window may be at most 720 high, and Submit has to lie inside the scroll
    // area to stay within reach.
    if (room < 900 + 48) {
        EXPECT_LE(d.height() + 48, room);
        auto* scroll = d.findChild<QScrollArea*>("content_scroll");
        ASSERT_TRUE(scroll);
        EXPECT_TRUE(scroll->isAncestorOf(child<QPushButton>(&d, "submit_button")));
    }
    // Running Next again with 0 drops the twenty names, and the window shrinks back instead of
    // keeping its largest size.
    type(&d, "num_custom_columns_entry", "0");
    press_return(&d, "num_custom_columns_entry");
    EXPECT_EQ(d.requested_size(), (WindowSize{580, 420}));
    click(&d, "submit_button");  // n = 0: the fixed columns only
    ASSERT_TRUE(d.saved());
    const auto f = read_layout(support("quantitative_initial_data.csv"));
    EXPECT_EQ(f.header, (std::vector<std::string>{"Dose", "Replicate No."}));
    // A total of 2 is the control and one dose group, so there are 2 + 2 rows.
    EXPECT_EQ(f.rows, (Rows{{"Control", "1"}, {"Control", "2"}, {"", "1"}, {"", "2"}}));
    EXPECT_FALSE(fs::exists(support("count_initial_data.csv")));
}

// ------------------------------------------------------------ range

TEST_F(TemplateDialogTest, RangeDialogWritesBlanksAndGrowsAtNext)
{
    CreateRangeData d;
    EXPECT_EQ(d.size(), QSize(550, 440));
    EXPECT_EQ(d.findChild<QComboBox*>("control_name_combo"), nullptr);
    EXPECT_EQ(d.findChild<QLineEdit*>("num_control_replicates_entry"), nullptr);
    // The prefix ends in the opening bracket so that it picks out the label whose wording depends
    // on the control choice.
    EXPECT_EQ(labels_starting(&d, "Enter No. of Dose ("), QStringList{"Enter No. of Dose (excluding Control):"});
    type(&d, "num_dose_entry", "5");
    // Including the control adds the control replicates field, which was absent above, and changes
    // what the dose number counts.
    choose(&d, "control_choice", "Including Control");
    // The design group is built anew with empty fields.
    EXPECT_EQ(child(&d, "num_dose_entry")->text(), "");
    EXPECT_EQ(labels_starting(&d, "Enter No. of Dose ("), QStringList{"Enter No. of Dose (including Control):"});
    type(&d, "num_dose_entry", "3");
    type(&d, "num_control_replicates_entry", "2");
    type(&d, "num_dose_replicates_entry", "2");
    type(&d, "no_animals_entry", "10");
    type(&d, "num_custom_columns_entry", "2");
    press_return(&d, "num_dose_entry");  // Return in any design field is Next
    EXPECT_EQ(d.requested_size(), (WindowSize{580, 540}));
    // Here Next is hidden and can still be found by name, whereas the count dialog deletes it.
    EXPECT_FALSE(child<QPushButton>(&d, "next_button")->isVisible());
    type(&d, "column_entry_1", "24-hour");
    type(&d, "column_entry_2", "48-hour");
    click(&d, "submit_button");
    EXPECT_TRUE(ui.messages().empty());
    ASSERT_TRUE(d.saved());
    // Compares raw bytes because the kind of blank matters: this dialog writes a single space into
    // empty cells. Three doses including the control give 2 control rows and 2 groups of 2, and
    // No. Exposed is repeated on all six.
    const std::string bytes = fileio::read_bytes(support("range_initial_data.csv"));
    EXPECT_EQ(bytes, "Dose,Replicate No.,No. Exposed,24-hour,48-hour\n"
                     "Control,1,10, , \nControl,2,10, , \n"
                     " ,1,10, , \n ,2,10, , \n ,1,10, , \n ,2,10, , \n");
}

TEST_F(TemplateDialogTest, RangeInvalidObservationCountRemovesTheBlock)
{
    CreateRangeData d;
    type(&d, "num_custom_columns_entry", "2");
    click(&d, "next_button");
    // The block has to exist before the invalid count is entered, or its absence further down
    // would prove nothing.
    ASSERT_NE(d.findChild<QGroupBox*>("name_block"), nullptr);
    type(&d, "num_custom_columns_entry", "-1");
    press_return(&d, "num_custom_columns_entry");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Input Error");
    EXPECT_EQ(ui.messages()[0].text, "Please enter a valid positive number for observations.");
    EXPECT_EQ(d.findChild<QGroupBox*>("name_block"), nullptr);
    // The valid Next had hidden the button; removing the block brings it back, so the form is
    // again in its state before Next.
    EXPECT_TRUE(child<QPushButton>(&d, "next_button")->isVisible());

    // Submit checks the counts: D = 0 with everything else valid.
    type(&d, "num_custom_columns_entry", "0");
    // Next accepts 0 observations and does not look at the dose number, so the zero dose count
    // typed afterwards is left for Submit to refuse.
    click(&d, "next_button");
    type(&d, "num_dose_entry", "0");
    type(&d, "num_dose_replicates_entry", "1");
    type(&d, "no_animals_entry", "1");
    click(&d, "submit_button");
    EXPECT_EQ(ui.messages().back().title, "Error");
    EXPECT_EQ(ui.messages().back().text, "Dose, Replicate, and No. Exposed values must be strictly greater than 0.");
    EXPECT_FALSE(d.saved());
}

// ------------------------------------------------------------ quantal

TEST_F(TemplateDialogTest, QuantalLayoutSwitchEmptiesTheForm)
{
    CreateQuantalData d;
    EXPECT_EQ(d.size(), QSize(580, 530));
    // Mode 0 is the endpoint layout and mode 1 the statistical one. The mode decides which fields
    // are shown, which rules apply and which file is written.
    EXPECT_EQ(d.analysis_mode(), 0);
    EXPECT_EQ(child<QLabel>(&d, "subtitle_label")->text(), "(Ex: OECD TG 202, OECD TG 203...)");
    EXPECT_EQ(d.findChild<QComboBox*>("pc_combobox"), nullptr);
    choose(&d, "control_name_combo", "Negative Control");
    type(&d, "num_total_dose_entry", "4");
    child<QRadioButton>(&d, "statistical_radio")->click();
    EXPECT_EQ(d.analysis_mode(), 1);
    EXPECT_EQ(child<QLabel>(&d, "subtitle_label")->text(), "(Ex: OECD TG 473, OECD TG 474...)");
    // The switch drops the typed numbers in both directions, while the control name chosen before
    // it is kept, as checked after switching back.
    EXPECT_EQ(child(&d, "num_total_dose_entry")->text(), "");
    EXPECT_NE(d.findChild<QComboBox*>("pc_combobox"), nullptr);
    type(&d, "num_total_dose_entry", "4");
    child<QRadioButton>(&d, "endpoint_radio")->click();
    EXPECT_EQ(child(&d, "num_total_dose_entry")->text(), "");
    EXPECT_EQ(child<QComboBox>(&d, "control_name_combo")->currentText(), "Negative Control");
    EXPECT_EQ(d.size(), QSize(580, 530));
}

TEST_F(TemplateDialogTest, QuantalEndpointLayout)
{
    CreateQuantalData d;
    type(&d, "num_total_dose_entry", "3");
    type(&d, "num_control_replicates_entry", "2");
    type(&d, "num_dose_replicates_entry", "3");
    type(&d, "no_animals_entry", "10");
    // Return moves on to the next field; in the last one it runs Next.
    QApplication::setActiveWindow(&d);
    // Return moves on from the field that received it, and the check below asks for the next
    // field's focus, so the test starts from a known place in an active window.
    child(&d, "no_animals_entry")->setFocus();
    press_return(&d, "no_animals_entry");
    EXPECT_EQ(d.findChild<QGroupBox*>("name_block"), nullptr);
    EXPECT_TRUE(child(&d, "num_custom_columns_entry")->hasFocus());
    // An empty number of observation times is 0: an empty block.
    press_return(&d, "num_custom_columns_entry");
    ASSERT_NE(d.findChild<QGroupBox*>("name_block"), nullptr);
    EXPECT_EQ(d.findChild<QLineEdit*>("column_entry_1"), nullptr);
    EXPECT_TRUE(child<QPushButton>(&d, "next_button")->isVisible());  // Next stays in this layout
    // Three dose replicates against two control replicates: Next let this pass, and Submit refuses
    // it in the endpoint layout.
    click(&d, "submit_button");
    EXPECT_EQ(ui.messages().back().text, "Dose replicates > Control replicates.");
    type(&d, "num_dose_replicates_entry", "2");
    type(&d, "num_custom_columns_entry", "2");
    click(&d, "next_button");
    const int screen_h = d.screen()->geometry().height();
    // The limit comes from the full screen height less 100, not from the available area. A screen
    // 1080 high gives 620, one 700 high gives 600.
    EXPECT_EQ(d.requested_size(), (WindowSize{550, std::min(620, screen_h - 100)}));
    type(&d, "column_entry_1", "24h");
    type(&d, "column_entry_2", "48h");
    click(&d, "submit_button");
    ASSERT_TRUE(d.saved());
    EXPECT_EQ(d.written_file(), support("ecotox_quantal_initial_data.csv"));
    const auto f = read_layout(support("ecotox_quantal_initial_data.csv"));
    EXPECT_EQ(f.header, (std::vector<std::string>{"Dose", "Replicate No.", "No. Exposed", "24h", "48h"}));
    // A total of 3 gives the control and two dose groups, so 2 + 2 * 2 = 6 rows. The number
    // exposed is filled in on every row, and the observation cells stay empty for the user.
    EXPECT_EQ(f.rows, (Rows{{"Control", "1", "10", "", ""},
                            {"Control", "2", "10", "", ""},
                            {"", "1", "10", "", ""},
                            {"", "2", "10", "", ""},
                            {"", "1", "10", "", ""},
                            {"", "2", "10", "", ""}}));
}

TEST_F(TemplateDialogTest, QuantalStatisticalLayoutWithPositiveControls)
{
    CreateQuantalData d;
    child<QRadioButton>(&d, "statistical_radio")->click();
    type(&d, "num_total_dose_entry", "2");
    type(&d, "num_control_replicates_entry", "2");
    type(&d, "num_dose_replicates_entry", "5");  // above C: accepted in this layout
    // Text that is not a number is refused at Next with a wording of this layout's own,
    // "additional columns" in place of "observations".
    type(&d, "num_custom_columns_entry", "x");
    click(&d, "next_button");
    EXPECT_EQ(ui.messages().back().title, "Input Error");
    EXPECT_EQ(ui.messages().back().text, "Please enter a valid positive number for additional columns.");
    EXPECT_NE(d.findChild<QPushButton*>("next_button"), nullptr);

    type(&d, "num_custom_columns_entry", "1");
    choose(&d, "pc_combobox", "Yes");
    type(&d, "pc_entry_count", "2");
    type(&d, "pc_dose_entry_1", "1");
    type(&d, "pc_dose_entry_2", "2");
    press_return(&d, "pc_dose_entry_2");  // the last design field runs Next
    ASSERT_NE(d.findChild<QLineEdit*>("column_entry_1"), nullptr);
    const int screen_h = d.screen()->geometry().height();
    // The wanted height comes to 816; a screen 800 high cuts it to 700.
    EXPECT_EQ(d.requested_size(), (WindowSize{580, std::min(600 + 100 + 2 * 38 + 40, screen_h - 100)}));
    EXPECT_TRUE(labels_starting(&d, "\"Dose\", \"Replicate No.\", \"Initial Exposed Data\" columns are added")
                    .size() == 1);
    type(&d, "column_entry_1", "Aberrant");
    // The positive control replicates are still empty. Next accepted that, so this Submit is where
    // the missing value is caught.
    click(&d, "submit_button");
    EXPECT_EQ(ui.messages().back().text,
              "Invalid input:\nPositive Control counts and replicates must be strictly greater than 0.");
    EXPECT_FALSE(d.saved());
    type(&d, "pc_entry_rep", "3");
    click(&d, "submit_button");
    ASSERT_TRUE(d.saved());
    EXPECT_EQ(d.analysis_mode(), 1);
    const auto f = read_layout(support("statistic_quantal_initial_data.csv"));
    EXPECT_EQ(f.header, (std::vector<std::string>{"Dose", "Replicate No.", "Initial Exposed Data", "Aberrant"}));
    // Builds 16 rows: 2 for the control, 5 for the single dose group, then 9 for the positive
    // controls.
    Rows expected{{"Control", "1", "", ""}, {"Control", "2", "", ""}};
    for (int rep = 1; rep <= 5; ++rep)
        expected.push_back({"", std::to_string(rep), "", ""});
    // The first positive control has 1 dose and the second has 2, so three groups of 3 replicates
    // follow, with nothing in the rows to tell the controls apart.
    for (int group = 0; group < 3; ++group)
        for (int rep = 1; rep <= 3; ++rep)
            expected.push_back({"", std::to_string(rep), "", ""});
    EXPECT_EQ(f.rows, expected);
    EXPECT_FALSE(fs::exists(support("ecotox_quantal_initial_data.csv")));
}

// ------------------------------------------------------------ algae

TEST_F(TemplateDialogTest, AlgaeDialogWritesTheBiomassAsTyped)
{
    CreateAlgaeData d;
    EXPECT_EQ(child<QLabel>(&d, "subtitle_label")->text(),
              "\"Please, input the Biomass (cells/mL) as shown in example (Ex: 5000)\"");
    type(&d, "num_total_dose_entry", "2");
    type(&d, "num_control_replicates_entry", "3");
    type(&d, "num_dose_replicates_entry", "2");
    type(&d, "initial_biomass_entry", "-100");
    press_return(&d, "initial_biomass_entry");  // Return does nothing here
    EXPECT_TRUE(ui.messages().empty());
    click(&d, "submit_button");
    // Exactly one message shows that Return raised none. A negative biomass gets the same wording
    // as text that is not a number.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Error");
    EXPECT_EQ(ui.messages()[0].text, "Initial Biomass must be a valid number.");
    EXPECT_FALSE(fs::exists(support("algae_initial_data.csv")));

    // The value is accepted as a number but written as typed, with exponent and trailing space, as
    // the rows below show. Converting it to 5000 on the way to the file would break this check.
    type(&d, "initial_biomass_entry", "5e3 ");
    // Adds the "96-hours" column; the typed biomass still goes into the "0-hours" cell alone.
    child<QCheckBox>(&d, "include_96h_check")->setChecked(true);
    click(&d, "submit_button");
    ASSERT_TRUE(d.saved());
    EXPECT_EQ(d.size(), QSize(500, 430));
    const auto f = read_layout(support("algae_initial_data.csv"));
    EXPECT_EQ(f.header, (std::vector<std::string>{"Dose", "Replicate No.", "0-hours", "24-hours", "48-hours",
                                                  "72-hours", "96-hours"}));
    EXPECT_EQ(f.rows, (Rows{{"Control", "1", "5e3 ", "", "", "", ""},
                            {"Control", "2", "5e3 ", "", "", "", ""},
                            {"Control", "3", "5e3 ", "", "", "", ""},
                            {"", "1", "5e3 ", "", "", "", ""},
                            {"", "2", "5e3 ", "", "", "", ""}}));
}

// ------------------------------------------------------------ closing, notice, failures

TEST_F(TemplateDialogTest, ClosingByTheFrameWritesNothing)
{
    // The form is filled in validly and taken past Next, so the missing Submit is the one reason
    // why nothing is written.
    CreateCountData d;
    type(&d, "num_total_dose_entry", "2");
    type(&d, "num_control_replicates_entry", "2");
    type(&d, "num_dose_replicates_entry", "2");
    type(&d, "num_custom_columns_entry", "0");
    click(&d, "next_button");
    d.close();
    EXPECT_FALSE(d.saved());
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(fs::exists(support("count_initial_data.csv")));
    EXPECT_TRUE(open_notices().empty());
}

// Fills in the smallest valid algae design, one control row and one dose row, and submits it. The
// lookups are not checked for null, so the widget passed in must be an algae dialog with its
// fields in place.
void submit_algae(QWidget* d)
{
    auto set = [d](const char* name, const char* text) { d->findChild<QLineEdit*>(name)->setText(text); };
    set("num_total_dose_entry", "2");
    set("num_control_replicates_entry", "1");
    set("num_dose_replicates_entry", "1");
    set("initial_biomass_entry", "1000");
    d->findChild<QPushButton*>("submit_button")->click();
}

TEST_F(TemplateDialogTest, DontShowAgainIsSavedOnlyThroughOk)
{
    const fs::path settings = support("settings.ini");
    {
        // Ticked, then closed by the frame: nothing is saved.
        CreateAlgaeData d;
        // Without a settings file the notice counts as wanted.
        EXPECT_TRUE(d.show_message_box());
        submit_algae(&d);
        ASSERT_TRUE(d.saved());
        auto notices = open_notices();
        ASSERT_EQ(notices.size(), 1u);
        notices[0]->findChild<QCheckBox*>("dont_show_again")->setChecked(true);
        notices[0]->close();
        // Lets the events left by closing the notice run before looking for the file, so a late
        // write would be noticed too.
        QApplication::processEvents();
        EXPECT_FALSE(fs::exists(settings));
    }
    {
        // The notice outlives the dialog; ticked and OK writes the setting.
        auto d = std::make_unique<CreateAlgaeData>();
        submit_algae(d.get());
        // Destroys the dialog while its notice is open. The notice must not be a child of the
        // dialog, or it would be deleted here and the lookup below would find none.
        d.reset();
        auto notices = open_notices();
        ASSERT_EQ(notices.size(), 1u);
        notices[0]->findChild<QCheckBox*>("dont_show_again")->setChecked(true);
        notices[0]->findChild<QPushButton*>("ok_button")->click();
        QApplication::processEvents();
        EXPECT_TRUE(open_notices().empty());
        // The check is on exact bytes: key in lower case, value "False", and an empty line after
        // the section.
        EXPECT_EQ(fileio::read_bytes(settings), "[Settings]\nshow_message_box = False\n\n");
    }
    {
        CreateAlgaeData d;
        // A newly made dialog picks up the stored setting, and the submit below then opens no
        // notice.
        EXPECT_FALSE(d.show_message_box());
        submit_algae(&d);
        ASSERT_TRUE(d.saved());
        EXPECT_TRUE(open_notices().empty());
    }
}

TEST_F(TemplateDialogTest, SettingsFileReadings)
{
    // Writing through std::ofstream creates the file but not its folder, so the folder has to be
    // made first.
    fs::create_directories(support(""));
    struct Case {
        const char* content;
        bool shown;
    };
    // Only a readable "no" under [Settings] hides the notice. False, off and 0 count as such, and
    // the key may be in capitals; an unknown value, another section, a broken file or an empty one
    // all leave the notice on.
    for (const auto& c : std::vector<Case>{{"[Settings]\nshow_message_box = False\n", false},
                                           {"[Settings]\nshow_message_box = off\n", false},
                                           {"[Settings]\nSHOW_MESSAGE_BOX = 0\n", false},
                                           {"[Settings]\nshow_message_box = yes\n", true},
                                           {"[Settings]\nshow_message_box = maybe\n", true},
                                           {"[Other]\nshow_message_box = False\n", true},
                                           {"not an ini file\n", true},
                                           {"", true}}) {
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and the file closed before it is loaded.
        std::ofstream(support("settings.ini"), std::ios::binary) << c.content;
        EXPECT_EQ(load_show_message_box(), c.shown) << c.content;
    }
    // Saving changes only its own key: the update server and help page
    // settings kept in the same file survive.
    std::ofstream(support("settings.ini"), std::ios::binary)
        << "[Settings]\nshow_message_box = True\nother = 1\n\n[update]\nbase_url = https://u.example/\n";
    save_show_message_box(false);
    // The changed key keeps its place before "other", and the [update] section follows unchanged.
    // The expected text ends in an empty line that the input did not have, because one is written
    // after each section.
    EXPECT_EQ(fileio::read_bytes(support("settings.ini")),
              "[Settings]\nshow_message_box = False\nother = 1\n\n[update]\nbase_url = https://u.example/\n\n");
    // A file that cannot be read is replaced by the one section.
    std::ofstream(support("settings.ini"), std::ios::binary) << "not an ini file\n";
    save_show_message_box(false);
    EXPECT_EQ(fileio::read_bytes(support("settings.ini")), "[Settings]\nshow_message_box = False\n\n");
}

TEST_F(TemplateDialogTest, FailedWriteIsToldAndNothingCountsAsSaved)
{
    // One row per kind of dialog, since the title and the opening words of the failure message
    // differ between them. Only the beginning of the text is compared, as the rest depends on the
    // error met.
    struct Case {
        TemplateKind kind;
        const char* file;
        const char* title;
        const char* prefix;
    };
    const std::vector<Case> cases = {
        {TemplateKind::Count, "count_initial_data.csv", "Execution Error", "An unexpected error occurred:\n"},
        {TemplateKind::Quantitative, "quantitative_initial_data.csv", "Execution Error",
         "An unexpected error occurred:\n"},
        {TemplateKind::Quantal, "ecotox_quantal_initial_data.csv", "Save Error", "Failed to save data:\n"},
        {TemplateKind::RangeFinding, "range_initial_data.csv", "File Error", "The data layout could not be written:\n"},
        {TemplateKind::Algae, "algae_initial_data.csv", "File Error", "The data layout could not be written:\n"},
    };
    for (const auto& c : cases) {
        // The count of messages is checked on each pass, so those of the previous dialog must go
        // first.
        ui.clear();
        // A folder in the place of the layout file: the write cannot replace it.
        fs::create_directories(support(c.file) / "old content");
        auto d = make_template_dialog(c.kind, nullptr);
        // One set of values serves all five dialogs: a field that a dialog lacks is skipped, such
        // as num_dose_entry outside the range dialog. The same holds for Next, which is looked up
        // before it is clicked.
        auto set = [&](const char* name, const char* text) {
            if (auto* e = d->findChild<QLineEdit*>(name))
                e->setText(text);
        };
        set("num_total_dose_entry", "2");
        set("num_dose_entry", "2");
        set("num_control_replicates_entry", "2");
        set("num_dose_replicates_entry", "1");
        set("no_animals_entry", "5");
        set("initial_biomass_entry", "100");
        set("num_custom_columns_entry", "0");
        if (auto* next = d->findChild<QPushButton*>("next_button"))
            next->click();
        d->findChild<QPushButton*>("submit_button")->click();
        ASSERT_EQ(ui.messages().size(), 1u) << c.file;
        EXPECT_EQ(ui.messages()[0].title, c.title) << c.file;
        EXPECT_TRUE(ui.messages()[0].text.startsWith(c.prefix)) << ui.messages()[0].text.toStdString();
        EXPECT_FALSE(d->saved()) << c.file;
        // After a failed write the dialog stays open with its values, names no written file and
        // opens no notice, so the user can try again.
        EXPECT_TRUE(d->isVisible()) << c.file;
        EXPECT_TRUE(d->written_file().empty());
        EXPECT_TRUE(open_notices().empty());
        // The subfolder made above must still be there: a failed save may not clear away what
        // stood in the file's place.
        EXPECT_TRUE(fs::is_directory(support(c.file) / "old content"));
    }
}

TEST_F(TemplateDialogTest, SupportFolderThatIsAFileIsAnError)
{
    // Makes a plain file stand where the support folder belongs, so the folder can be neither
    // created nor written into. This fails one step earlier than a blocked layout file.
    fs::create_directories(root / "hesk");
    std::ofstream(root / "hesk" / "app_support") << "not a folder";
    CreateAlgaeData d;
    submit_algae(&d);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "File Error");
    EXPECT_FALSE(d.saved());
}

// ------------------------------------------------------------ the flow

TEST_F(TemplateDialogTest, RunCreateDataReturnsTheWrittenFileAndMode)
{
    // The dialog runs modally: drive it from the event loop it spins.
    QTimer::singleShot(0, [] {
        // The zero timer fires once the dialog's own event loop is running; run_create_data() does
        // not return before the dialog has closed. The cast and the visibility check pick the open
        // quantal dialog from the other top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CreateQuantalData*>(w); d && d->isVisible()) {
                d->findChild<QRadioButton*>("statistical_radio")->click();
                d->findChild<QLineEdit*>("num_total_dose_entry")->setText("2");
                d->findChild<QLineEdit*>("num_control_replicates_entry")->setText("1");
                d->findChild<QLineEdit*>("num_dose_replicates_entry")->setText("1");
                // The number of additional columns is left empty and Next still goes through, so
                // the file has just its three fixed columns.
                d->findChild<QPushButton*>("next_button")->click();
                d->findChild<QPushButton*>("submit_button")->click();
            }
    });
    const auto outcome = run_create_data(TemplateKind::Quantal, nullptr);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.analysis_mode, 1);
    // The caller learns the path and the mode from the outcome, and the path has to match the
    // layout chosen inside the dialog.
    EXPECT_EQ(outcome.file, support("statistic_quantal_initial_data.csv"));
    EXPECT_EQ(read_layout(outcome.file).rows, (Rows{{"Control", "1", ""}, {"", "1", ""}}));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(TemplateDialogTest, RunCreateDataCancelledLeavesNothing)
{
    // A stale file of an earlier run must not count as created.
    fs::create_directories(support(""));
    std::ofstream(support("count_initial_data.csv")) << "Dose,Replicate No.\nold,1\n";
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CreateCountData*>(w); d && d->isVisible())
                d->close();
    });
    const auto outcome = run_create_data(TemplateKind::Count, nullptr);
    EXPECT_FALSE(outcome.saved);
    // The old file is still on disk, so the result has to come from the dialog's own state; a
    // check for the file's existence would wrongly report success.
    EXPECT_TRUE(outcome.file.empty());
    EXPECT_EQ(fileio::read_bytes(support("count_initial_data.csv")), "Dose,Replicate No.\nold,1\n");

    show_creation_canceled(nullptr);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].message_kind, MessageKind::Information);
    EXPECT_EQ(ui.messages()[0].title, "Creation Canceled");
    EXPECT_EQ(ui.messages()[0].text,
              "Data Sheet creation was canceled or failed.\n\n"
              "Please start over by selecting a data sheet type from the 'Create Data Sheet' menu.");
}

TEST(TemplateKinds, DataTypeNames)
{
    // Turns each kind into its name and back, which also shows that no two kinds share a name. An
    // unknown name gives an empty optional, not a default kind.
    for (auto kind : {TemplateKind::RangeFinding, TemplateKind::Count, TemplateKind::Quantal,
                      TemplateKind::Quantitative, TemplateKind::Algae})
        EXPECT_EQ(template_kind_from_data_type(data_type_name(kind)), kind);
    EXPECT_EQ(data_type_name(TemplateKind::RangeFinding), "range_finding");
    EXPECT_FALSE(template_kind_from_data_type("other").has_value());
}

// ------------------------------------------------------------ title band and growth

TEST_F(TemplateDialogTest, EverySubtitleIsShownWhole)
{
    CreateRangeData range;
    CreateCountData count;
    CreateQuantitativeData quantitative;
    CreateQuantalData quantal;
    CreateAlgaeData algae;
    for (TemplateDialog* d : std::vector<TemplateDialog*>{&range, &count, &quantitative, &quantal, &algae}) {
        // Lets pending show and layout events run, so that the label sizes measured below are the
        // final ones.
        QApplication::processEvents();
        auto* l = child<QLabel>(d, "subtitle_label");
        const std::string name = l->text().toStdString();
        const QFontMetrics fm(l->font());
        // Wrapped at 500 pixels at most, and as high as its lines need.
        EXPECT_LE(l->width(), 500) << name;
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << name;
        // Texts up to 496 pixels wide should fit on one line within the 500 limit, so the label
        // must be at least as wide as its text. Longer ones wrap and are covered by the height
        // check above.
        if (fm.horizontalAdvance(l->text()) <= 496)
            EXPECT_GE(l->width(), fm.horizontalAdvance(l->text())) << name;  // one line, not cut
        // Inside its band and the window.
        const QRect in_band(l->mapTo(l->parentWidget(), QPoint(0, 0)), l->size());
        // The label's rectangle is first mapped into its parent's coordinates, since the parent's
        // rect() starts at 0, 0.
        EXPECT_TRUE(l->parentWidget()->rect().contains(in_band)) << name;
    }
    EXPECT_TRUE(child<QLabel>(&algae, "subtitle_label")->text().contains("(Ex: 5000)"));
}

TEST_F(TemplateDialogTest, AnOpenTemplateGrowsWhereItStands)
{
    CreateCountData d;
    // Any placing done while the dialog is being shown has to be over before the move, or it could
    // undo it.
    QApplication::processEvents();
    d.move(40, 30);
    // The position is read back instead of taken as 40, 30, because the platform may adjust a
    // move.
    const QPoint at = d.pos();
    choose(&d, "pc_combobox", "Yes");
    const int before = d.requested_size().height;
    // Every keystroke rebuilds the dose fields; the window neither jumps
    // back to the centre nor moves at all.
    auto* count = child(&d, "pc_entry_count");
    // The count goes 1, empty, 2, so the form grows, shrinks and grows again. Backspace is sent as
    // a key of its own, and events are processed after each key so that a delayed move would be
    // caught.
    for (const char* key : {"1", "\b", "2"}) {
        if (key[0] == '\b')
            QTest::keyClick(count, Qt::Key_Backspace);
        else
            QTest::keyClicks(count, key);
        QApplication::processEvents();
        EXPECT_EQ(d.pos(), at) << count->text().toStdString();
    }
    EXPECT_GT(d.requested_size().height, before);
    // The window must really have taken the requested height, not just asked for it; this needs a
    // screen with room for the grown form.
    EXPECT_EQ(d.height(), d.requested_size().height);
}

}  // namespace
}  // namespace ostrivan::templates
