/*
 * Works out where the program's resources and logs lie, and builds spdlog loggers that share one
 * line format. The path functions ask an override first, then the executable's folder when it
 * holds the resources, and fall back to the working folder. setup_module_logger reads the log
 * folder once, when a name is first set up, so a folder override has to come before that call.
 * Finished loggers sit in spdlog's registry, where module_log_file finds them again by name.
 */
#include "platform/log/module_log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <QCoreApplication>

#include <mutex>
#include <system_error>
#include <vector>

namespace ostrivan {

namespace fs = std::filesystem;

// ---- folders ----------------------------------------------------------------

namespace {
// A function-local static is built on first use, so a call from another static initialiser finds
// it ready. No lock guards it: set it before worker threads resolve paths.
std::optional<fs::path>& root_override()
{
    static std::optional<fs::path> root;
    return root;
}
std::optional<fs::path>& logs_override()
{
    static std::optional<fs::path> logs;
    return logs;
}
}  // namespace

namespace {
fs::path find_executable_folder()
{
    // Qt can tell the folder only while an application object exists; without one the /proc link
    // below answers.
    if (QCoreApplication::instance()) {
        QString dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty())
            return fs::path(dir.toStdString());
    }
    // The error_code overload reports failure without throwing, and the caller then gets an empty
    // path.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path();
}
}  // namespace

fs::path executable_folder()
{
    // Found once: reports built on a worker thread read resource paths too,
    // and the application object is the GUI thread's.
    static const fs::path folder = find_executable_folder();
    return folder;
}

bool runs_as_installed_program()
{
    // The folder is cached but the directory test runs on each call, so resources that appear
    // later are noticed.
    fs::path dir = executable_folder();
    if (dir.empty())
        return false;
    std::error_code ec;
    return fs::is_directory(dir / "hesk" / "resources", ec);
}

fs::path resource_root()
{
    if (root_override())
        return *root_override();
    if (runs_as_installed_program())
        return executable_folder();
    return fs::current_path();
}

void set_resource_root(const fs::path& root)
{
    root_override() = root;
}

fs::path resource_path(const fs::path& relative_path)
{
    if (relative_path.is_absolute())
        return relative_path;
    return resource_root() / relative_path;
}

fs::path log_folder()
{
    if (logs_override())
        return *logs_override();
    if (runs_as_installed_program())
        return executable_folder() / "logs";
    return fs::current_path() / "logs";
}

void set_log_folder_override(const std::optional<fs::path>& folder)
{
    // Passing nullopt brings the default folder back. Loggers already set up keep the file they
    // opened.
    logs_override() = folder;
}

// ---- logging ----------------------------------------------------------------

namespace {
// The level name as the log line shows it: upper case, padded to 8.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        // Stays in place for a level without a case below, such as off.
        const char* name = "NOTSET";
        switch (msg.level) {
        case spdlog::level::trace:
            name = "TRACE";
            break;
        case spdlog::level::debug:
            name = "DEBUG";
            break;
        case spdlog::level::info:
            name = "INFO";
            break;
        case spdlog::level::warn:
            name = "WARNING";
            break;
        case spdlog::level::err:
            name = "ERROR";
            break;
        case spdlog::level::critical:
            name = "CRITICAL";
            break;
        default:
            break;
        }
        // "INFO" gets four blanks and "CRITICAL" none, so the columns after the level line up.
        std::string padded(name);
        if (padded.size() < 8)
            padded.append(8 - padded.size(), ' ');
        dest.append(padded.data(), padded.data() + padded.size());
    }
    // spdlog clones the formatter when a logger has several sinks, and the custom flag has to be
    // cloned along with it.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

std::mutex& logger_mutex()
{
    static std::mutex m;
    return m;
}
}  // namespace

std::unique_ptr<spdlog::formatter> make_log_formatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flag must be known before set_pattern, which compiles the pattern and looks up '*' at
    // that moment.
    formatter->add_flag<LevelNameFlag>('*');
    // %s: the source file's base name, %#: its line (from the OST_LOG_* call).
    formatter->set_pattern("%Y-%m-%d %H:%M:%S | %* | %s:%# | %v");
    return formatter;
}

std::shared_ptr<spdlog::logger> general_logger()
{
    // Built once, on first use, and not registered with spdlog, so spdlog::get does not find it by
    // name.
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
        auto l = std::make_shared<spdlog::logger>("ostrivan.general", sink);
        l->set_formatter(make_log_formatter());
        l->set_level(spdlog::level::info);
        return l;
    }();
    return logger;
}

std::shared_ptr<spdlog::logger> setup_module_logger(const std::string& logger_name,
                                                    const std::string& log_filename)
{
    // Held from the look-up to the registration: two threads setting up one name would otherwise
    // both register it, and spdlog throws on a duplicate name.
    std::lock_guard<std::mutex> lock(logger_mutex());
    if (auto existing = spdlog::get(logger_name))
        return existing;

    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());

    fs::path log_path = log_folder() / log_filename;
    try {
        fs::create_directories(log_path.parent_path());
        // The false means append, so earlier runs stay in the file. Both this constructor and
        // create_directories throw types derived from std::exception, which the handler below
        // catches.
        sinks.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(log_path.string(), false));
    } catch (const std::exception& e) {
        OST_LOG_WARNING(general_logger(), "Could not create file handler for '{}': {}", log_filename, e.what());
    }

    auto logger = std::make_shared<spdlog::logger>(logger_name, sinks.begin(), sinks.end());
    logger->set_formatter(make_log_formatter());
    logger->set_level(spdlog::level::info);
    // Lines reach the file as they are written: a crash loses nothing.
    logger->flush_on(spdlog::level::info);
    // Registered once format, level and flushing are set, so a look-up by name gets a configured
    // logger.
    spdlog::register_logger(logger);
    OST_LOG_INFO(logger, "Logger for '{}' initialized. Log file: {}", logger_name, log_path.string());
    return logger;
}

std::optional<fs::path> module_log_file(const std::string& logger_name)
{
    const auto logger = spdlog::get(logger_name);
    if (!logger)
        return std::nullopt;
    for (const auto& sink : logger->sinks())
        if (const auto file = std::dynamic_pointer_cast<spdlog::sinks::basic_file_sink_mt>(sink))
            return fs::path(file->filename());
    return std::nullopt;
}

}  // namespace ostrivan
