// A workbook of n small sheets opened into the shown main window (one tab
// and one grid each) and closed again, for n up to the most sheets a
// project may hold. The time per sheet stays flat as n grows (the fitted
// complexity is O(n)): tabs are laid out once, not once per tab added.

#include "platform/log/module_log.h"
#include "shell/app_menu_v4.h"
#include "shell/app_utils.h"
#include "shell/project_file.h"
#include "shell/user_interaction.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>

using namespace ostrivan;
namespace fs = std::filesystem;

namespace {

// Replaces the background update check with nothing, so that it cannot disturb the timings.
class BenchWindow : public HESK {
public:
    void check_updates_in_background() override {}
};

// Builds n sheets of one row and two columns, named from "Sheet0" on, so the time measured is that
// of tabs and grids and not of data.
std::vector<HESK::SheetData> sheets(std::size_t n)
{
    std::vector<HESK::SheetData> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({QString("Sheet%1").arg(i), table::Table::from_rows({"Dose", "Response"},
                                                                          {{table::Cell("Control"), table::Cell(1.5)}}),
                       std::nullopt});
    return out;
}

// The answer No is queued before closeStudy() runs, so a yes/no/cancel question does not wait for
// a person. The script must live until closeStudy() returns.
void close(HESK& w)
{
    ScriptedUserInteraction script;
    script.answer_yes_no_cancel(Answer::No);
    w.closeStudy();
}

// Makes the window at the first call and hands the same one to both benchmarks, so its setup is
// paid once. The temporary folder is static too and stays for as long as the window uses it.
BenchWindow& window()
{
    static QTemporaryDir root;
    static BenchWindow* w = [] {
        const fs::path base = root.path().toStdString();
        fs::create_directories(base / "hesk" / "resources");
        fs::create_directories(base / "home");
        for (const auto& entry : fs::directory_iterator(OSTRIVAN_SOURCE_RESOURCES))
            if (entry.path().extension() == ".png" && entry.path().filename() != "logo.png")
                fs::copy_file(entry.path(), base / "hesk" / "resources" / entry.path().filename());
        // The three folders are set before the window is constructed, so that its setup works in
        // the temporary folder and not in the user's own.
        set_resource_root(base);
        set_user_home_override(base / "home");
        set_log_folder_override(base / "logs");
        auto* made = new BenchWindow;
        // Without this the pauses of the progress display would be counted as opening time.
        made->set_progress_pauses(0, 0);
        made->setConfigDir();
        made->setup_main_window({}, {}, {});
        return made;
    }();
    return *w;
}

// Each pass closes the sheets of the pass before, untimed, and then opens all n. Handling the
// events inside the timing counts the layout and painting that newStudy() leaves pending.
void BM_OpenManySheets(benchmark::State& state)
{
    const auto data = sheets(static_cast<std::size_t>(state.range(0)));
    BenchWindow& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        close(w);
        state.ResumeTiming();
        w.newStudy(&data);
        QApplication::processEvents();
    }
    close(w);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenManySheets)->Arg(125)->Arg(250)->Arg(500)->Arg(static_cast<int>(project::kMaxProjectSheets))
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_CloseManySheets(benchmark::State& state)
{
    const auto data = sheets(static_cast<std::size_t>(state.range(0)));
    BenchWindow& w = window();
    for (auto _ : state) {
        state.PauseTiming();
        w.newStudy(&data);
        // The events of opening are handled while the clock is stopped, so they do not fall into
        // the time of closing.
        QApplication::processEvents();
        state.ResumeTiming();
        close(w);
        QApplication::processEvents();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CloseManySheets)->Arg(125)->Arg(250)->Arg(500)->Arg(static_cast<int>(project::kMaxProjectSheets))
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
