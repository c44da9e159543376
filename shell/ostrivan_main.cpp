/*
 * Turns the command line into an exit status, settling help, bad arguments and a lacking display
 * before the main window is built. run_main parses argv first, unless a toolkit option forces an
 * early QApplication, then checks the named files and hands them to HESK. The display check stands
 * before both places that create a QApplication. own_app owns the application object made here and
 * is declared before HESK, so it outlives the window; when the caller already has one, none is
 * created and the display check passes.
 */
#include "shell/ostrivan_main.h"

#include "shell/app_menu_v4.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace ostrivan {

namespace {
void print_to(std::FILE* stream, const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

bool path_exists(const QString& path)
{
    // With an error code, exists() answers false for a path that cannot be examined instead of
    // throwing; run_main calls this outside its try block.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path.toStdString()), ec);  // a folder counts
}
// True when argv holds an option the GUI toolkit reads (and removes)
// itself, such as -platform offscreen or -style fusion.
bool has_toolkit_options(int argc, char** argv)
{
    static const QStringList toolkit = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                        "qwindowtitle", "qwindowicon", "display", "geometry", "style", "stylesheet",
                                        "reverse", "session", "widgetcount", "nograb", "dograb", "sync",
                                        "qdevicepixelratio", "title", "name", "visual"};
    for (int i = 1; i < argc; ++i) {
        QString a = QString::fromLocal8Bit(argv[i]);
        if (!a.startsWith('-'))
            continue;
        a.remove(0, a.startsWith("--") ? 2 : 1);
        // "--style=fusion" has become "style=fusion" and is cut to "style" here, so both spellings
        // of a value match the list.
        a = a.section('=', 0, 0);
        if (toolkit.contains(a))
            return true;
    }
    return false;
}
// Prints the no-display line to stderr and gives the exit status; nothing
// when a display is there (or a QApplication already exists).
std::optional<int> refuse_without_display(const QStringList& arguments)
{
    // This also lets the second check in run_main pass once the early QApplication has taken
    // -platform out of argv.
    if (QCoreApplication::instance())
        return std::nullopt;
    const QString notice = missing_display_notice(QProcessEnvironment::systemEnvironment(), arguments);
    if (notice.isEmpty())
        return std::nullopt;
    print_to(stderr, notice + "\n");
    return 1;
}
// Needs the QApplication for its message box, so it serves only failures after that has been
// built.
int startup_error(const char* reason)
{
    const QString text = QString("An unexpected error occurred during application startup: %1").arg(reason);
    OST_LOG_ERROR(general_logger(), "{}", text.toStdString());
    show_error("Startup Error", text);
    return 1;
}
}  // namespace

QString missing_display_notice(const QProcessEnvironment& env, const QStringList& arguments)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(env);
    Q_UNUSED(arguments);
    return {};
#else
    // A variable that is set but empty counts as unset; one with a value is enough.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!env.value(QString::fromLatin1(name)).isEmpty())
            return {};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString a = arguments[i];
        if (!a.startsWith('-'))
            continue;
        a.remove(0, a.startsWith("--") ? 2 : 1);
        a = a.section('=', 0, 0);
        // Of the toolkit's options only these two choose a window system; -style alone still gives
        // the notice.
        if (a == QLatin1String("platform") || a == QLatin1String("display"))
            return {};
    }
    const QString program = arguments.isEmpty() || arguments[0].isEmpty() ? QStringLiteral("ostrivan") : arguments[0];
    return QStringLiteral("Ostrivan needs a display, but none is set (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are "
                          "empty); to run it without a screen, start it under a virtual display: xvfb-run -a %1")
        .arg(program);
#endif
}

int run_main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Ostrivan Data Analysis Application.");
    parser.addHelpOption();
    QCommandLineOption file_opt(QStringList{"f", "file"}, "[Not Implemented] Open a dataframe from a msgpack file.",
                                "FILE");
    QCommandLineOption project_opt(QStringList{"p", "project"}, "Open a Ostrivan project file (*.osv).", "FILE");
    QCommandLineOption excel_opt(QStringList{"x", "excel"}, "Import an Excel file (*.xlsx, *.xls).", "FILE");
    QCommandLineOption csv_opt(QStringList{"c", "csv"}, "Import a CSV file (*.csv).", "FILE");
    parser.addOptions({file_opt, project_opt, excel_opt, csv_opt});

    // Reads argc and argv afresh at each call, so after a QApplication has removed its options the
    // list holds just the rest.
    auto arguments = [&] {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        if (args.isEmpty())
            args << "ostrivan";
        return args;
    };

    // The command line is read before any window system is needed, so
    // --help and a malformed command line work without a display.
    std::unique_ptr<QCoreApplication> own_app;
    // Left in argv, "-platform" would be parsed as -p with the value "latform".
    if (!QCoreApplication::instance() && has_toolkit_options(argc, argv)) {
        if (const auto status = refuse_without_display(arguments()))
            return *status;
        own_app = std::make_unique<QApplication>(argc, argv);  // takes its own options out of argv
    }
    // parse() only reports, where process() would end the whole process on help or an error;
    // run_main must return to its caller.
    const bool parsed = parser.parse(arguments());
    // Help wins over stray arguments: "--help extra" gives 0, but an unknown option beside --help
    // fails the parse and gives 2.
    const bool wants_help = parsed && (parser.isSet("help") || parser.isSet("help-all"));
    const bool stray = parsed && !parser.positionalArguments().isEmpty();
    if (!parsed || wants_help || stray) {
        if (!QCoreApplication::instance())
            own_app = std::make_unique<QCoreApplication>(argc, argv);  // helpText() needs one
        if (wants_help) {
            print_to(stdout, parser.helpText());
            return 0;
        }
        QString error = parsed ? "unrecognized arguments: " + parser.positionalArguments().join(' ')
                               : parser.errorText();
        print_to(stderr, parser.helpText() + "\nerror: " + error + "\n");
        return 2;
    }

    // Without a display QApplication would abort the process.
    if (const auto status = refuse_without_display(arguments()))
        return *status;
    if (!QCoreApplication::instance())
        own_app = std::make_unique<QApplication>(argc, argv);
    // The main window ends the program itself (quit), also while a splash
    // or a message box is the last window left.
    QApplication::setQuitOnLastWindowClosed(false);

    auto logger = setup_module_logger("ostrivan", "ostrivan.log");

    // -f is answered before the other options are looked at: with "-f a -p b" nothing is opened
    // and the status is 0.
    if (parser.isSet(file_opt)) {
        OST_LOG_WARNING(general_logger(), "Opening msgpack files from the command line is not yet implemented.");
        show_warning("Not Implemented", "Sorry, opening msgpack files from the command line is not yet implemented.");
        return 0;
    }

    const QString project = parser.value(project_opt);
    const QString excel = parser.value(excel_opt);
    const QString csv = parser.value(csv_opt);
    for (const QString& named : {project, excel, csv}) {
        // An option not given has an empty value and is skipped, as is one given as "". The first
        // missing file, in the order project, Excel, CSV, ends the start.
        if (!named.isEmpty() && !path_exists(named)) {
            OST_LOG_ERROR(general_logger(), "Specified file not found: {}", named.toStdString());
            show_error("File Error", "Error: Specified file not found.\n\n" + named);
            return 1;
        }
    }

    try {
        // On an exception the window is destroyed before the handler runs, while own_app still
        // lives for the error box.
        HESK app(nullptr, project, excel, csv);
        return app.start();
    } catch (const std::exception& e) {
        return startup_error(e.what());
    } catch (...) {
        return startup_error("unknown error");
    }
}

}  // namespace ostrivan
