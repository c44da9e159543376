#pragma once
// Where the program's own files and logs lie, and a log per module: the
// folder the program's files lie below (hesk/resources/, hesk/app_support/),
// the log folder, the module loggers with the program's one line format, and
// the general console logger. No widgets: every layer may log.

#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ostrivan {

// ---- folders ----------------------------------------------------------------

// The folder of the running executable (empty when it cannot be found).
std::filesystem::path executable_folder();

// True when the executable's folder holds the program's own files
// (hesk/resources/), as an installed program or a build tree does.
bool runs_as_installed_program();

// The folder the program's own files lie below (hesk/resources/,
// hesk/app_support/): the executable's folder for the installed program,
// else the working folder. Tests point it at a temporary folder.
std::filesystem::path resource_root();
void set_resource_root(const std::filesystem::path& root);

// The resource folder joined with `relative_path`; an absolute path comes
// back unchanged. No check that the result exists.
std::filesystem::path resource_path(const std::filesystem::path& relative_path);

// The folder of the log files: `logs` beside the installed executable, else
// `logs` in the working folder. Tests set an override.
std::filesystem::path log_folder();
void set_log_folder_override(const std::optional<std::filesystem::path>& folder);

// ---- logging ----------------------------------------------------------------

// The line format of every log output:
// "2026-12-21 07:18:49 | WARNING  | app_utils.cpp:120 | message".
// The level name is upper case (DEBUG, INFO, WARNING, ERROR, CRITICAL),
// padded to 8 characters; file name and line are those of the call site,
// so log through the OST_LOG_* macros below.
std::unique_ptr<spdlog::formatter> make_log_formatter();

// The logger of a module: level INFO, output to standard output and,
// appended, to log_folder()/log_filename. A second call for the same name
// returns the logger as it is. When the log file cannot be opened the
// logger writes to standard output alone and a warning goes to the console.
std::shared_ptr<spdlog::logger> setup_module_logger(const std::string& logger_name,
                                                    const std::string& log_filename);

// The file the module logger `logger_name` writes to; none when no logger of
// that name was set up or it writes to standard output alone.
std::optional<std::filesystem::path> module_log_file(const std::string& logger_name);

// The general logger of the shell, the sheet and the dialogs: console only.
std::shared_ptr<spdlog::logger> general_logger();

#define OST_LOG(logger, level, ...) \
    (logger)->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, level, __VA_ARGS__)
#define OST_LOG_DEBUG(logger, ...) OST_LOG(logger, spdlog::level::debug, __VA_ARGS__)
#define OST_LOG_INFO(logger, ...) OST_LOG(logger, spdlog::level::info, __VA_ARGS__)
#define OST_LOG_WARNING(logger, ...) OST_LOG(logger, spdlog::level::warn, __VA_ARGS__)
#define OST_LOG_ERROR(logger, ...) OST_LOG(logger, spdlog::level::err, __VA_ARGS__)
#define OST_LOG_CRITICAL(logger, ...) OST_LOG(logger, spdlog::level::critical, __VA_ARGS__)

}  // namespace ostrivan
