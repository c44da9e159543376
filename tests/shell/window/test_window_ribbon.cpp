// The ribbon: tabs, pull-down menus, toolbars, the settings strips, the
// Help pages, the About box and the updater's status-bar side.

#include "window_fixture.h"

#include "shell/app_config.h"
#include "sheet/app_launchers.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

#include <fstream>
#include <sstream>
#include <tuple>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>

using namespace ostrivan;
using namespace ostrivan::testing;

namespace {

// Drives the main window through its ribbon and checks what a user would meet: the labels, the
// buttons, the first question or message a command leads to, and the status bar. A test builds its
// WindowEnv first, puts icons or settings into that environment's directories, and makes the
// window after that, so the window starts from the prepared files. A ScriptedUserInteraction
// stands in for the user, recording questions and messages and giving the answers queued in it.
// The menus are reached through open_menu_of, the toolbars through the object names of their
// buttons, and the update check talks to a small HTTP server on the loopback address. The tab
// names below also fix the expected tab order.
const std::vector<QString> kTabs = {"File", "Create Data Sheet", "Data Sheet Utility", "Endpoint Analysis",
                                    "Statistical Analysis", "Help"};

// The search is recursive and follows the order of the child lists, so comparing the result with a
// list checks the order of the buttons as well as their presence.
std::vector<QString> toolbar_names(QWidget* tab)
{
    std::vector<QString> out;
    for (auto* b : tab->findChildren<QToolButton*>())
        out.push_back(b->objectName());
    return out;
}

// Clicks the tab's own menu button and then asks the window which menu is showing, so the menu has
// to open without blocking. The tab need not be the selected one, because click() also works on a
// button that is out of sight. A tab name unknown to tabs_dict() makes at() throw.
QMenu* open_menu_of(HESK& w, const QString& tab)
{
    auto* button = w.tabs_dict().at(tab)->findChild<QPushButton*>("menu_button");
    // An ASSERT cannot be used here, since it returns without a value. The failure is recorded and
    // null is returned, which callers check before they use the menu.
    EXPECT_TRUE(button);
    if (!button)
        return nullptr;
    button->click();
    return w.pulldown_menu();
}

// Serves version.txt with the given text to every request, like the
// maker's update server.
class VersionServer {
public:
    // Needs a running event loop: connections and data arrive as signals on the thread that made
    // the server. The lambdas keep this, so the object has to stay where it was built; QTcpServer
    // cannot be copied, which ensures that.
    explicit VersionServer(QByteArray version) : version_(std::move(version))
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with the socket
                // and the lambda never runs with a dead pointer.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request_ += s->readAll();
                    // A request can arrive in pieces. The blank line ends the HTTP headers, and
                    // nothing is answered before it has come.
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    const bool head = request_.startsWith("HEAD");
                    // The length is that of the full text even for a HEAD request, which gets the
                    // same headers without the body. For "1.1.0\n" it is 6.
                    QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                       QByteArray::number(version_.size()) + "\r\nConnection: close\r\n\r\n";
                    if (!head)
                        reply += version_;
                    // The next request starts with an empty buffer; otherwise startsWith("HEAD")
                    // would still look at the previous one.
                    request_.clear();
                    s->write(reply);
                    // disconnectFromHost() first sends what is still waiting to be written, so the
                    // reply is not cut short.
                    s->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, so test runs side by side do not collide.
        // base() reads the chosen port back and is meaningful once listen() has succeeded.
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QUrl base() const { return QUrl(QString("http://127.0.0.1:%1/").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    QByteArray version_;
    // Shared by the connections of this server, so requests are expected one after another, not
    // interleaved.
    QByteArray request_;
};

}  // namespace

TEST(Ribbon, TabsMenusToolbarsAndStrips)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = make_window();
    ASSERT_TRUE(w->notebook());
    // An ASSERT, because the loop below reads the tabs 0 to 5 by index.
    ASSERT_EQ(w->notebook()->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->notebook()->tabText(i), kTabs[static_cast<std::size_t>(i)]);
    // The ribbon sits above the sheet notebook and leaves the window at its size.
    EXPECT_LT(w->notebook()->geometry().top(), w->pw()->geometry().top());
    EXPECT_EQ(w->size().width(), best_geometry_for_screen(w->screen()->geometry().width(),
                                                          w->screen()->geometry().height()).width);

    // "---" marks a separator. The lists are compared whole, so order and separators count too,
    // including the one that closes the Create Data Sheet menu.
    const std::vector<std::pair<QString, std::vector<QString>>> menus = {
        {"File",
         {"Open Ostrivan Data", "Save As Ostrivan Data", "---", "Open Excel Data", "Save As Excel Data", "---",
          "Open CSV Data", "Save As CSV Data", "---", "Exit"}},
        {"Create Data Sheet",
         {"Range-Finding Test Data", "---", "Count Data (Ex: OECD TG 471, 490 ...)", "---",
          "Quantal Data (Ex: OECD TG 202, 203, 473, 474, 487...)", "---",
          "Quantitative/Continuous Data (Ex: OECD TG 211, 489...)", "---",
          "Algae and Cyanobacteria, Growth Inhibition Test Data", "---"}},
        {"Data Sheet Utility",
         {"Add Data Sheet", "---", "Remove Data Sheet", "---", "Copy Data Sheet", "---", "Rename Data Sheet"}},
        {"Endpoint Analysis",
         {"Definitive Test Concentration Selection", "---", "Point Estimates (LCx, ECx, LDx, ICx)", "---",
          "Hypothesis Tests (NOEC, LOEC)", "---", "Algae Growth Inhibition Test"}},
        {"Statistical Analysis",
         {"Frequency Analysis (Fisher's Exact/Chi-square)", "---", "Trend Analysis (CA, JT, Linear Contrast F-test)",
          "---", "Two-Group Comparison (T-test, Mann-Whitney U, ...)", "---",
          "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)"}},
        {"Help", {"Ostrivan Tutorials", "---", "Visit Homepage", "---", "Check for Updates..", "---", "About"}},
    };
    for (const auto& [tab, expected] : menus) {
        QMenu* menu = open_menu_of(*w, tab);
        ASSERT_TRUE(menu) << tab.toStdString();
        // The menu is on the screen as soon as the click returns, with no nested event loop
        // holding up the test.
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu_texts(menu), expected) << tab.toStdString();
        menu->close();
    }

    // These are object names, not visible menu labels: "Algae Test Data" here is the long "Algae
    // and Cyanobacteria, Growth Inhibition Test Data" in the menu. Other tests find the buttons by
    // these names, so renaming one affects them as well.
    const std::vector<std::pair<QString, std::vector<QString>>> toolbars = {
        {"File", {"Open Ostrivan", "Open Excel", "Open CSV", "Save As Ostrivan", "Save As Excel", "Save As CSV"}},
        {"Create Data Sheet",
         {"Range-Finding Test Data", "Count Data", "Quantal Data", "Quantitative/Continuous Data", "Algae Test Data"}},
        {"Data Sheet Utility", {"Add Sheet", "Remove Sheet", "Copy Sheet", "Rename Sheet"}},
        {"Endpoint Analysis", {"Definitive Test", "Point Estimates", "Hypothesis Tests", "Algae Estimates"}},
        {"Statistical Analysis",
         {"Frequency Analysis", "Trend Analysis", "Two-Group Comparison", "Multi-Group Comparison"}},
        {"Help", {"Tutorials", "Homepage", "Check for Updates", "About"}},
    };
    for (const auto& [tab, expected] : toolbars)
        EXPECT_EQ(toolbar_names(w->tabs_dict().at(tab)), expected) << tab.toStdString();
    // One separator, in the File toolbar only.
    EXPECT_EQ(w->tabs_dict().at("File")->findChildren<QFrame*>("toolbar_separator").size(), 1);
    EXPECT_EQ(w->tabs_dict().at("Help")->findChildren<QFrame*>("toolbar_separator").size(), 0);

    // Tooltips differ from the menu labels where the ribbon says so; each is
    // the program's own hint (ToolTip), never a second toolkit tooltip.
    const std::vector<std::pair<QString, QString>> tips = {
        {"Save As Ostrivan", "Save as Ostrivan"},
        {"Two-Group Comparison", "Two-Group Comparison (t-test, Mann-Whitney U, ...)"},
        {"Check for Updates", "Check for Updates..."},
        {"Algae Test Data", "Algae & Cyanobacteria Test Data"},
        {"Definitive Test", "Definitive Conc. Setting"},
    };
    for (const auto& [name, tip] : tips) {
        auto* b = w->findChild<QToolButton*>(name);
        ASSERT_TRUE(b) << name.toStdString();
        // The hint is a child object of the button, so it is looked up there, while Qt's own
        // toolTip() has to stay empty or two hints would appear.
        auto* hint = b->findChild<ToolTip*>();
        ASSERT_TRUE(hint) << name.toStdString();
        EXPECT_EQ(hint->text(), tip);
        EXPECT_TRUE(b->toolTip().isEmpty());
        EXPECT_EQ(b->iconSize(), QSize(30, 30));
    }

    // Each tab has its own settings strip.
    EXPECT_EQ(w->preference_strips().size(), 6u);
    // Building the window and opening its menus must not ask or tell the user anything.
    EXPECT_TRUE(script.records().empty());
}

TEST(Ribbon, MissingIconLeavesItsButtonOutAndOddSizedIconsAreSqueezed)
{
    // The named icons are the ones the window will not find in its resource directory.
    WindowEnv env({"point.png", "about.png"});
    // A 60 x 20 icon is shown at 30 x 30.
    QImage wide(60, 20, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    wide.fill(Qt::red);
    // Has to be written before make_window(), as the window loads its icons while it is being
    // built.
    ASSERT_TRUE(wide.save(qstr(env.resources() / "trend.png")));
    ScriptedUserInteraction script;
    auto w = make_window();

    // The gap closes without disturbing the order of the remaining buttons.
    EXPECT_EQ(toolbar_names(w->tabs_dict().at("Endpoint Analysis")),
              (std::vector<QString>{"Definitive Test", "Hypothesis Tests", "Algae Estimates"}));
    EXPECT_EQ(toolbar_names(w->tabs_dict().at("Help")),
              (std::vector<QString>{"Tutorials", "Homepage", "Check for Updates"}));
    QMenu* menu = open_menu_of(*w, "Endpoint Analysis");
    ASSERT_TRUE(menu);
    auto texts = menu_texts(menu);
    // A missing icon costs the toolbar button but not the command, which stays in the pull-down
    // menu.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Point Estimates (LCx, ECx, LDx, ICx)"), texts.end());
    menu->close();
    // Both sides are forced to 30. Keeping the proportions of the 60 x 20 picture would have given
    // 30 x 10.
    EXPECT_EQ(w->images().at("trend").size(), QSize(30, 30));
    // The missing icon still has an entry, holding a null image; without that entry at() would
    // throw.
    EXPECT_TRUE(w->images().at("point").isNull());
}

// The icon cache says in its module log why an icon is missing: a file that
// is not there, or one that cannot be read as an image.
TEST(Ribbon, MissingAndUnreadableIconsAreLogged)
{
    WindowEnv env({"point.png"});
    // This file exists, so it gets past the check for a missing file and fails when it is decoded.
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // window reads it.
    std::ofstream(env.resources() / "about.png") << "not an image";
    // The module log of the main window, seen through a sink of the test's.
    const auto logger = setup_module_logger("app_menu_v4", "app_menu_v4.log");
    // The sink keeps a reference to this stream, so the stream must live as long as anything can
    // still log through the sink.
    auto captured = std::make_shared<std::ostringstream>();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*captured);
    // Gives the captured lines the layout of the program's own log, which the level and file name
    // looked for below depend on.
    sink->set_formatter(make_log_formatter());
    logger->sinks().push_back(sink);
    ScriptedUserInteraction script;
    auto w = make_window();
    // Takes the test's sink off again, since the logger may be used after the stream is gone. It
    // relies on that sink still being the last one, so nothing in between may add another.
    logger->sinks().pop_back();

    const std::string log = captured->str();
    const std::string point = (env.resources() / "point.png").string();
    const std::string about = (env.resources() / "about.png").string();
    // The level is padded with blanks, hence two spaces after WARNING. The search stops at the
    // colon after the file name, so the line number of the log call is free to change.
    EXPECT_NE(log.find("| WARNING  | app_menu_v4.cpp:"), std::string::npos) << log;
    EXPECT_NE(log.find("Image file not found: " + point + "\n"), std::string::npos) << log;
    // The search ends before the reason, whose wording is left open. The line break after the path
    // in the search above shows that nothing follows the path in that message.
    EXPECT_NE(log.find("Could not load/resize image 'about' from '" + about + "': "), std::string::npos) << log;
    // Both buttons are left out; the other icons load without a word.
    EXPECT_TRUE(w->images().at("point").isNull());
    EXPECT_TRUE(w->images().at("about").isNull());
    EXPECT_EQ(log.find("Image file not found: " + (env.resources() / "trend.png").string()), std::string::npos);
    EXPECT_EQ(toolbar_names(w->tabs_dict().at("Help")),
              (std::vector<QString>{"Tutorials", "Homepage", "Check for Updates"}));
    EXPECT_TRUE(script.records().empty());
}

// Every entry of every pull-down either does its job or says why not.
TEST(Ribbon, EveryMenuEntryDoesItsJobOrSaysSo)
{
    WindowEnv env;
    {
        // The inner block closes the file, so the settings are complete on disk before the window
        // is made. The refused connection is what leads to the "Update Check Failed" case below.
        std::ofstream ini(env.support() / "settings.ini");
        ini << "[update]\nbase_url = http://127.0.0.1:9/\n";  // nothing listens there
    }
    std::vector<QUrl> opened;
    auto w = make_window();
    // The opener takes the place of a browser. Returning true reports success, and the list is
    // declared before the window so that it outlives the lambda's reference to it.
    w->set_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });

    using K = ScriptedUserInteraction::Kind;
    struct Case {
        QString tab, label;
        K kind;          // the first interaction the entry leads to
        QString title;   // its title
    };
    // Some of these outcomes depend on the state of the new window: with a single sheet, Remove
    // Data Sheet can only say "Cannot Delete". The window is shared by the whole loop, so each
    // entry has to leave the workbook as it found it.
    const std::vector<Case> cases = {
        {"File", "Open Ostrivan Data", K::YesNoCancel, "Close Study"},
        {"File", "Save As Ostrivan Data", K::SaveFile, "Save As Ostrivan Data"},
        {"File", "Open Excel Data", K::OpenFile, "Open Excel Data"},
        {"File", "Save As Excel Data", K::SaveFile, "Save As Excel Data"},
        {"File", "Open CSV Data", K::OpenFile, "Open CSV Data"},
        {"File", "Save As CSV Data", K::Message, "Export Error"},
        {"File", "Exit", K::YesNoCancel, "Close Study"},
        {"Create Data Sheet", "Range-Finding Test Data", K::YesNoCancel, "Close Study"},
        {"Create Data Sheet", "Count Data (Ex: OECD TG 471, 490 ...)", K::YesNoCancel, "Close Study"},
        {"Create Data Sheet", "Quantal Data (Ex: OECD TG 202, 203, 473, 474, 487...)", K::YesNoCancel, "Close Study"},
        {"Create Data Sheet", "Quantitative/Continuous Data (Ex: OECD TG 211, 489...)", K::YesNoCancel, "Close Study"},
        {"Create Data Sheet", "Algae and Cyanobacteria, Growth Inhibition Test Data", K::YesNoCancel, "Close Study"},
        {"Data Sheet Utility", "Add Data Sheet", K::Text, "New Sheet Name?"},
        {"Data Sheet Utility", "Remove Data Sheet", K::Message, "Cannot Delete"},
        {"Data Sheet Utility", "Copy Data Sheet", K::Text, "New Sheet Name?"},
        {"Data Sheet Utility", "Rename Data Sheet", K::Text, "New sheet name?"},
        {"Endpoint Analysis", "Definitive Test Concentration Selection", K::Message, "Important Notice"},
        {"Endpoint Analysis", "Hypothesis Tests (NOEC, LOEC)", K::Message, "Important Notice"},
        {"Statistical Analysis", "Frequency Analysis (Fisher's Exact/Chi-square)", K::Message, "Important Notice"},
        {"Statistical Analysis", "Trend Analysis (CA, JT, Linear Contrast F-test)", K::Message, "Important Notice"},
        {"Statistical Analysis", "Two-Group Comparison (T-test, Mann-Whitney U, ...)", K::Message, "Important Notice"},
        {"Statistical Analysis", "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)", K::Message, "Important Notice"},
        {"Help", "Check for Updates..", K::Message, "Update Check Failed"},
    };
    // Holds "tab/label" keys, which the last loop of this test compares with the real menus.
    std::set<QString> covered;
    for (const auto& c : cases) {
        // A fresh script for each entry makes records()[0] the first interaction of that entry and
        // not a leftover of the one before.
        ScriptedUserInteraction script;  // every question answered No / Cancel / nothing
        QMenu* menu = open_menu_of(*w, c.tab);
        ASSERT_TRUE(menu);
        QAction* action = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == c.label)
                action = a;
        ASSERT_TRUE(action) << c.label.toStdString();
        action->trigger();
        menu->close();
        // The update check answers later, from the event loop, so the test waits up to 10 seconds.
        // The wait ends as soon as something was recorded.
        ASSERT_TRUE(wait_until([&] { return !script.records().empty(); }, 10000)) << c.label.toStdString();
        EXPECT_EQ(script.records()[0].kind, c.kind) << c.label.toStdString();
        EXPECT_EQ(script.records()[0].title, c.title) << c.label.toStdString();
        // Nothing was lost on the way: the workbook still has its sheet.
        EXPECT_EQ(w->tab_names(), std::vector<QString>{"Sheet1"}) << c.label.toStdString();
        // This also covers Exit: an unanswered "Close Study" question must leave the window open.
        EXPECT_TRUE(w->isVisible()) << c.label.toStdString();
        covered.insert(c.tab + "/" + c.label);
    }

    // Point estimation and the algae test open their dialogs on the current sheet.
    for (const QString label : {"Point Estimates (LCx, ECx, LDx, ICx)", "Algae Growth Inhibition Test"}) {
        ScriptedUserInteraction script;
        QMenu* menu = open_menu_of(*w, "Endpoint Analysis");
        for (QAction* a : menu->actions())
            if (a->text() == label)
                a->trigger();
        menu->close();
        QFrame* host = analysis_host_frame(*w->getCurrentTable());
        // Besides the dialog, this proves that the label matched a menu entry, because the loop
        // above says nothing when no action fits.
        ASSERT_TRUE(host) << label.toStdString();
        EXPECT_FALSE(host->findChildren<QWidget*>().isEmpty()) << label.toStdString();
        EXPECT_TRUE(script.messages().empty()) << label.toStdString();
        // Deleting it at once also keeps the next lookup on this sheet from finding the old frame.
        delete host;  // closes the dialog
        covered.insert("Endpoint Analysis/" + label);
    }

    // The five statistical analyses and the definitive-concentration
    // selection open their dialogs on the current sheet.
    {
        // Tab, menu label and expected dialog class. The loop over the cases has already entered
        // these six in the covered set, so they are not added again.
        const std::vector<std::tuple<QString, QString, QString>> stats = {
            {"Endpoint Analysis", "Hypothesis Tests (NOEC, LOEC)", "ostrivan::comparison::Hypothesis_Estimation"},
            {"Endpoint Analysis", "Definitive Test Concentration Selection", "ostrivan::range::DefinitiveEstimation"},
            {"Statistical Analysis", "Frequency Analysis (Fisher's Exact/Chi-square)",
             "ostrivan::trend::Frequency_Analysis"},
            {"Statistical Analysis", "Trend Analysis (CA, JT, Linear Contrast F-test)", "ostrivan::trend::Trend_Analysis"},
            {"Statistical Analysis", "Two-Group Comparison (T-test, Mann-Whitney U, ...)",
             "ostrivan::comparison::Two_Group_Comparison"},
            {"Statistical Analysis", "Multi-Group Comparison (ANOVA, Kruskal-Wallis, ...)",
             "ostrivan::comparison::Multi_Group_Comparison"},
        };
        for (const auto& [tab, label, cls] : stats) {
            ScriptedUserInteraction script;
            QMenu* menu = open_menu_of(*w, tab);
            for (QAction* a : menu->actions())
                if (a->text() == label)
                    a->trigger();
            menu->close();
            QFrame* host = analysis_host_frame(*w->getCurrentTable());
            ASSERT_TRUE(host) << label.toStdString();
            auto* dialog = host->findChild<QDialog*>();
            ASSERT_TRUE(dialog) << label.toStdString();
            // The meta-object gives the class name with its namespaces, which tells the dialogs
            // apart without including their headers.
            EXPECT_EQ(QString(dialog->metaObject()->className()), cls);
            EXPECT_TRUE(dialog->isVisible());
            delete host;
        }
    }

    // The two web pages and the About box.
    {
        // One script serves the three entries, as none of them may ask or report anything.
        ScriptedUserInteraction script;
        for (const QString label : {"Ostrivan Tutorials", "Visit Homepage", "About"}) {
            QMenu* menu = open_menu_of(*w, "Help");
            for (QAction* a : menu->actions())
                if (a->text() == label)
                    a->trigger();
            menu->close();
            covered.insert("Help/" + label);
        }
        // The settings file of this test has no help section, so the built-in addresses are
        // expected, in the order of the clicks. About adds no address.
        EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://ostrivan.example/tutorials"),
                                            QUrl("https://ostrivan.example/")}));
        auto* box = w->findChild<QDialog*>("about");
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        box->close();
        EXPECT_TRUE(script.records().empty());
    }

    // Every entry of every menu was tried.
    std::size_t entries = 0;
    // Works in the other direction: a menu entry added without a case above fails here by name.
    for (const auto& tab : kTabs) {
        QMenu* menu = open_menu_of(*w, tab);
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) {
                ++entries;
                EXPECT_TRUE(covered.count(tab + "/" + a->text())) << a->text().toStdString();
            }
        menu->close();
    }
    // Catches a key that belongs to no real entry. At present both sides come to 28: 7 in File, 5
    // in Create Data Sheet, 4 in each of the other four tabs.
    EXPECT_EQ(entries, covered.size());
}

TEST(Ribbon, ToolbarButtonsActLikeTheirMenuEntriesExceptTheOpenButton)
{
    WindowEnv env;
    std::vector<QUrl> opened;
    auto w = make_window();
    w->set_url_opener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    using K = ScriptedUserInteraction::Kind;
    // Object name of the button, first interaction and its title. The cases share one window, so
    // an unanswered "Add Sheet" must add nothing; otherwise "Remove Sheet" would no longer meet a
    // single sheet and refuse.
    const std::vector<std::tuple<QString, K, QString>> cases = {
        // The toolbar's open button chooses the file first; the save prompt
        // comes once the file was read.
        {"Open Ostrivan", K::OpenFile, "Open Ostrivan Data"},
        {"Open Excel", K::OpenFile, "Open Excel Data"},
        {"Open CSV", K::OpenFile, "Open CSV Data"},
        {"Save As Ostrivan", K::SaveFile, "Save As Ostrivan Data"},
        {"Save As Excel", K::SaveFile, "Save As Excel Data"},
        {"Save As CSV", K::Message, "Export Error"},
        {"Count Data", K::YesNoCancel, "Close Study"},
        {"Add Sheet", K::Text, "New Sheet Name?"},
        {"Remove Sheet", K::Message, "Cannot Delete"},
        {"Copy Sheet", K::Text, "New Sheet Name?"},
        {"Rename Sheet", K::Text, "New sheet name?"},
        // The analysis dialogs greet with their notice.
        {"Hypothesis Tests", K::Message, "Important Notice"},
        {"Multi-Group Comparison", K::Message, "Important Notice"},
    };
    for (const auto& [name, kind, title] : cases) {
        ScriptedUserInteraction script;
        auto* b = w->findChild<QToolButton*>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        ASSERT_TRUE(wait_until([&] { return !script.records().empty(); }, 10000)) << name.toStdString();
        EXPECT_EQ(script.records()[0].kind, kind) << name.toStdString();
        EXPECT_EQ(script.records()[0].title, title) << name.toStdString();
    }
    // The comparison covers the whole run: none of the buttons clicked earlier may have opened an
    // address.
    w->findChild<QToolButton*>("Homepage")->click();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://ostrivan.example/")});
}

TEST(Ribbon, AnalysisCommandsGoToTheInstalledLauncherWithTheCurrentSheet)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = make_window();
    SpreadSheet* seen = nullptr;
    // Replaces what the command name starts. The real analysis dialog does not open, so its
    // "Important Notice" is missing from the records checked below.
    w->set_launcher("trend_analysis", [&](SpreadSheet& s) { seen = &s; });
    w->_call("trend_analysis");
    EXPECT_EQ(seen, w->getCurrentTable());
    EXPECT_TRUE(script.records().empty());
    // With no sheet, nothing happens.
    ScriptedUserInteraction close;
    // Answers the save question with No, so the study closes without a file being chosen.
    close.answer_yes_no_cancel(Answer::No);
    ASSERT_TRUE(w->closeStudy().has_value());
    // Cleared because the pointer still holds the sheet of the first call and would hide whether
    // the launcher ran again.
    seen = nullptr;
    w->_call("trend_analysis");
    // No launcher was set for this name in the test, so the program's own handling has to cope
    // with the missing sheet too.
    w->_call("pointEstimation");
    EXPECT_EQ(seen, nullptr);
    // Looks at the messages and not at the full records, because closing the study has itself
    // asked a question.
    EXPECT_TRUE(close.messages().empty());
}

TEST(Ribbon, HelpAddressesComeFromSettingsWhenTheyAreWebAddresses)
{
    WindowEnv env;
    const fs::path ini = env.support() / "settings.ini";
    struct Case {
        std::string text;
        QString tutorials, homepage;
    };
    // Each address falls back on its own: setting one key leaves the other at its default. An
    // unsuitable scheme or a file that cannot be parsed gives the defaults instead of an error.
    const std::vector<Case> cases = {
        {"", "https://ostrivan.example/tutorials", "https://ostrivan.example/"},
        {"[help]\ntutorials_url = https://docs.example.org/guide\n", "https://docs.example.org/guide",
         "https://ostrivan.example/"},
        {"[help]\nhomepage_url = http://intranet.example/ostrivan\n", "https://ostrivan.example/tutorials",
         "http://intranet.example/ostrivan"},
        // Only web addresses: a local program or file is never opened from here.
        {"[help]\ntutorials_url = file:///bin/sh\nhomepage_url = javascript:alert(1)\n",
         "https://ostrivan.example/tutorials", "https://ostrivan.example/"},
        {"not an ini file", "https://ostrivan.example/tutorials", "https://ostrivan.example/"},
    };
    for (const auto& c : cases) {
        // Opening the stream empties the file, so no case sees the settings of the one before. It
        // is closed again before the links are loaded.
        std::ofstream(ini) << c.text;
        HelpLinks links = load_help_links(ini);
        EXPECT_EQ(links.tutorials, QUrl(c.tutorials)) << c.text;
        EXPECT_EQ(links.homepage, QUrl(c.homepage)) << c.text;
    }
    // With the file gone, the call without a path has nothing to read and must return the built-in
    // address.
    fs::remove(ini);
    EXPECT_EQ(load_help_links().tutorials, QUrl(TUTORIALS_URL));
}

TEST(Ribbon, AboutBoxShowsTheLogoAtHalfSizeAndTheVersion)
{
    WindowEnv env;
    // copy_file throws if the target exists, so this relies on the environment not supplying a
    // logo.png itself.
    fs::copy_file(fs::path(OSTRIVAN_SOURCE_RESOURCES) / "logo.png", env.resources() / "logo.png");
    ScriptedUserInteraction script;
    auto w = make_window();
    QDialog* box = w->about();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "About Ostrivan");
    // The box blocks the rest of the program for the user, yet about() returns while it is open,
    // which lets the test inspect it.
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->size(), QSize(500, 450));
    QImage logo(qstr(env.resources() / "logo.png"));
    auto* picture = box->findChild<QLabel*>("about_logo");
    ASSERT_TRUE(picture);
    // The expected size comes from the copied file, so the logo may be replaced freely. Integer
    // division rounds down: a width of 301 would give 150.
    EXPECT_EQ(picture->pixmap().size(), QSize(logo.width() / 2, logo.height() / 2));
    EXPECT_EQ(box->findChild<QLabel*>("about_version")->text(), "Version: 1.1.0");
    box->close();

    // An unreadable logo gives the name in its place.
    std::ofstream(env.resources() / "logo.png", std::ios::trunc) << "not a picture";
    // The logo is read anew for each box, so the spoiled file shows without a new window. The
    // label is looked up in this box, not in the window, where the first box might still be found.
    QDialog* second = w->about();
    auto* text = second->findChild<QLabel*>("about_logo");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Ostrivan");
    second->close();
}

TEST(Ribbon, ApplyChangesTheSheetAddedLastAndRewritesTheOptionsFile)
{
    WindowEnv env;
    ScriptedUserInteraction script;
    auto w = make_window();
    ASSERT_TRUE(w->addSheet(QString("Second")));
    SpreadSheet* first = w->sheet("Sheet1");
    SpreadSheet* second = w->sheet("Second");
    ASSERT_EQ(w->getCurrentTable(), first);  // adding does not select

    // This strip belongs to the last ribbon tab, not to a sheet; its target is the sheet added
    // last, even though another one is selected.
    PreferencesDialog* strip = w->preference_strips().back();
    strip->size_box()->setCurrentText("14");
    strip->apply_button()->click();
    // The value 14 reaches "Second" and the window's options, while "Sheet1" keeps its 9.
    EXPECT_EQ(second->fontsize, 14);
    EXPECT_EQ(first->fontsize, 9);
    EXPECT_EQ(w->options().at("fontsize"), SettingValue(14));

    std::ifstream in(env.home() / ".hesk" / "app.p");
    auto j = nlohmann::json::parse(in);
    // The rewritten file holds the list of recent files and nothing else, so the font size just
    // applied is not stored in it.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"recent": []})"));

    // Once the sheet added last is removed, Apply changes no sheet.
    w->nb()->setCurrentIndex(1);
    w->deleteSheet();
    // currenttable() is the target of Apply and differs from getCurrentTable(), the selected
    // sheet. Removing the target leaves it null instead of moving it to "Sheet1".
    EXPECT_EQ(w->currenttable(), nullptr);
    strip->size_box()->setCurrentText("16");
    strip->apply_button()->click();
    EXPECT_EQ(first->fontsize, 9);
}

TEST(Updates, ManualAndBackgroundChecksReportInTheStatusBar)
{
    WindowEnv env;
    // The same version as the program's own, 1.1.0, so the check finds nothing newer. The line
    // break at the end has to be tolerated by the comparison.
    VersionServer server("1.1.0\n");
    auto w = make_window();
    UpdateSettings settings;
    settings.base_url = server.base();
    // Five minutes, far longer than the 10-second wait, so the status text cannot vanish before
    // the test has seen it.
    settings.timings.latest_linger = std::chrono::milliseconds(300000);
    w->set_update_settings(settings);

    {
        ScriptedUserInteraction script;
        // The click only starts the check. No events are handled before the next line, so the
        // progress bar is certain to be looked for while the answer is still outstanding.
        w->findChild<QToolButton*>("Check for Updates")->click();
        // The check runs with a progress bar in the status bar.
        EXPECT_TRUE(w->status_bar()->findChild<ProgressCanvas*>());
        // The wait also keeps the local server going, since it needs the same event loop as the
        // window.
        ASSERT_TRUE(wait_until([&] { return !script.messages().empty(); }, 10000));
        EXPECT_EQ(shown(script), (std::vector<std::pair<QString, QString>>{
                                     {"Up to Date", "You are using the latest version of Ostrivan."}}));
        EXPECT_FALSE(w->status_bar()->findChild<ProgressCanvas*>());
    }
    {
        ScriptedUserInteraction script;
        // The qualified name calls HESK's own version directly, even if the object's class
        // overrides it.
        w->HESK::check_updates_in_background();
        ASSERT_TRUE(wait_until([&] { return w->update_label()->text() == "You are using the latest version..."; },
                               10000));
        EXPECT_TRUE(w->status_bar()->isVisible());
        // Unlike the manual check, the background one reports in the status bar alone and opens no
        // message box.
        EXPECT_TRUE(script.records().empty());
    }
}

TEST(Updates, AReadyUpdateIsAClickableGreenStatusThatAsksBeforeInstalling)
{
    WindowEnv env;
    auto w = make_window();
    UpdateInfo info;
    info.latest_version = "1.2.0";
    // Hands the result straight to the controller, so no server or download is needed to reach the
    // ready state.
    w->update_controller()->handle_update_available(info);
    QLabel* label = w->update_label();
    EXPECT_TRUE(label->text().contains("New Version 1.2.0 is ready! Click to install..."));
    // Compared through the colour's name, "#006400" for (0, 100, 0).
    EXPECT_TRUE(label->styleSheet().contains(QColor(0, 100, 0).name()));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    ScriptedUserInteraction script;
    // Answering No keeps the installation from starting.
    script.answer_yes_no(false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // A click is a press followed by a release, so both are sent. sendEvent() delivers at once and
    // does not take over the events, which is why they can live on the stack and be used again
    // below.
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].title, "Update Confirmation");

    // A status without an action is not clickable.
    w->update_controller()->handle_no_update();
    // The new status replaces the ready one together with its action. The cursor goes back to the
    // arrow, and the repeated click leaves the count of records at 1.
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    QApplication::sendEvent(label, &press);
    QApplication::sendEvent(label, &release);
    EXPECT_EQ(script.records().size(), 1u);
}
