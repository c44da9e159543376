#pragma once
// The program's command line and start-up, callable in-process so that
// tests can drive it with a ScriptedUserInteraction installed.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ostrivan {

// The one line printed when the program would find no window system: on
// X11/Wayland systems, none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// is set in `env` and `arguments` (argv, the program name first) names no
// -platform or -display. It says how to start the program under xvfb-run.
// Empty when a display is there, and always on Windows and macOS.
QString missing_display_notice(const QProcessEnvironment& env, const QStringList& arguments);

// Parses the command line, checks the named files, builds the main window
// and runs it. Returns the exit status: 0 after a normal end, after --help
// and after the -f notice; 1 when a named file does not exist, when there
// is no display (missing_display_notice, checked before any window system
// is touched) or the start-up failed; 2 for a malformed command line. Creates the
// QApplication unless one exists.
int run_main(int argc, char** argv);

}  // namespace ostrivan
