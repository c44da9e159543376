#pragma once
// The program's command line and start-up, callable in-process so that
// tests can drive it with a ScriptedUserInteraction installed.

namespace ostrivan {

// Parses the command line, checks the named files, builds the main window
// and runs it. Returns the exit status: 0 after a normal end, after --help
// and after the -f notice; 1 when a named file does not exist or the
// start-up failed; 2 for a malformed command line. Creates the
// QApplication unless one exists.
int run_main(int argc, char** argv);

}  // namespace ostrivan
