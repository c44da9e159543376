#pragma once
// A main window built in a private resource folder, home and log folder,
// without a splash (no logo) and without pauses, driven through a
// ScriptedUserInteraction. The background update check is switched off;
// the tests that need the updater point it at a local address.

#include "shell/app_menu_v4.h"
#include "shell/user_interaction.h"
#include "sheet/app_spreadsheet_v1.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace ostrivan::testing {

namespace fs = std::filesystem;

inline bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeout_ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return condition();
}

inline fs::path qpath(const QString& s)
{
    return fs::path(s.toStdString());
}
inline QString qstr(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// A window's quit() ends the application's event loop; once that was asked
// for, nested loops (modal dialogs) return at once until the application's
// own loop has run again. Runs it for a moment.
inline void reset_quit_state()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

struct WindowEnv {
    QTemporaryDir root;
    fs::path path() const { return qpath(root.path()); }
    fs::path home() const { return path() / "home"; }
    fs::path resources() const { return path() / "hesk" / "resources"; }
    fs::path support() const { return path() / "hesk" / "app_support"; }
    fs::path work() const { return path() / "work"; }

    // The program's icons (not the logo, so there is no splash), minus
    // `left_out`.
    explicit WindowEnv(const std::set<std::string>& left_out = {})
    {
        fs::create_directories(resources());
        fs::create_directories(support());
        fs::create_directories(home());
        fs::create_directories(work());
        for (const auto& entry : fs::directory_iterator(OSTRIVAN_SOURCE_RESOURCES)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".png" && name != "logo.png" && !left_out.count(name))
                fs::copy_file(entry.path(), resources() / name);
        }
        set_resource_root(path());
        set_user_home_override(home());
        set_log_folder_override(path() / "logs");
    }
};

class TestWindow : public HESK {
public:
    int background_checks = 0;
    void check_updates_in_background() override { ++background_checks; }
};

// A window after start-up with one empty "Sheet1".
inline std::unique_ptr<TestWindow> make_window()
{
    auto w = std::make_unique<TestWindow>();
    w->set_progress_pauses(0, 0);
    w->setConfigDir();
    w->setup_main_window({}, {}, {});
    return w;
}

// The entries of a menu: labels, "---" for separators.
inline std::vector<QString> menu_texts(QMenu* menu)
{
    std::vector<QString> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? QString("---") : a->text());
    return out;
}

// The tables of every message box shown, as (title, text).
inline std::vector<std::pair<QString, QString>> shown(const ScriptedUserInteraction& s)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto& r : s.messages())
        out.emplace_back(r.title, r.text);
    return out;
}

inline table::Table cells_table(std::vector<table::Label> labels, const std::vector<std::vector<table::Cell>>& rows)
{
    return table::Table::from_rows(std::move(labels), rows);
}

}  // namespace ostrivan::testing
