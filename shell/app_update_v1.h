#pragma once
// Update check, download, verification and installer hand-off.
//
// Two seconds after start-up the main window calls
// UpdateController::check_updates_in_background(): the server's version.txt
// is read, and when it names a newer version the archive
// ostrivan_<version>.zip is streamed into a private temporary folder with
// its progress in the status bar, together with the detached Ed25519
// signature ostrivan_<version>.zip.sig published beside it. Only an archive
// whose signature verifies against the maker's public key is offered; a
// click on the green status text asks for confirmation, verifies the same
// bytes again, unpacks them and hands the installer to a generated script
// that waits for this process to end, runs the installer silently into the
// installation folder, starts the new version and cleans up.
//
// All network work runs asynchronously on Qt Network and reports back on
// the event loop; the unpacking and the hand-off run in a worker thread and
// post their result back. Nothing here touches a widget: what the updater
// needs of the main window is the small UpdateHost interface below.
//
// The server address and the public key are settings in
// hesk/app_support/settings.ini, section [update]:
//     base_url   = https://updates.ostrivan.example/
//     public_key = <64 hex digits of the Ed25519 public key>
// The address must use HTTPS; plain HTTP is accepted only for loopback
// addresses (used by the tests). The built-in address is a placeholder that
// no server answers: until another one is set, no check is made.
//
// Signing an archive (maker's side): the .sig file holds the 64-byte
// detached signature made by libsodium's crypto_sign_detached over the whole
// archive file with the maker's secret key.

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QNetworkAccessManager;
class QTemporaryDir;
class QTimer;
class QWidget;

namespace ostrivan {

inline constexpr const char* APP_VERSION = "1.1.0";
inline constexpr const char* PROGRAM_NAME = "Ostrivan";
inline constexpr const char* UPDATE_BASE_URL = "https://updates.ostrivan.example/";
// The maker's Ed25519 public key (hex) that update archives must be signed with.
inline constexpr const char* UPDATE_PUBLIC_KEY_HEX =
    "238b1684b607448680fdcfeba86453a8e0d1d4a192e8d16fdd7a2aaec8f34b5f";

// 1 when version1 is newer, -1 when older, 0 when equal. Versions are dotted
// whole numbers; a missing part counts as 0 (1.1 == 1.1.0); a version with
// any part that is not a whole decimal number counts as 0.0.0 (and is logged).
int compare_versions(std::string_view version1, std::string_view version2);

// The process-wide flag that marks a running background check or download.
bool is_update_check_running();
void set_update_check_running(bool running);
// Sets the flag when it was clear; false when a check already runs.
bool try_begin_update_check();

// True for https addresses with a host, and for http addresses whose host is
// a loopback address (127.0.0.0/8, ::1, localhost).
bool is_allowed_update_url(const QUrl& url);

struct UpdateTimings {
    std::chrono::milliseconds check_timeout{15000};     // version.txt and the HEAD request
    std::chrono::milliseconds transfer_timeout{30000};  // each wait for data of a download
    std::chrono::milliseconds progress_linger{2000};    // final progress text before the bar goes
    std::chrono::milliseconds latest_linger{5000};      // "You are using the latest version..."
    std::chrono::milliseconds dots_interval{500};       // check animation
    std::chrono::milliseconds close_delay{100};         // main window closed after the hand-off
};

struct UpdateSettings {
    QUrl base_url{QString::fromLatin1(UPDATE_BASE_URL)};  // ends in "/"
    QByteArray public_key = QByteArray::fromHex(UPDATE_PUBLIC_KEY_HEX);  // 32 raw bytes
    QString current_version = QString::fromLatin1(APP_VERSION);
    QString temp_root;    // parent of the private update folders; the system's temp folder when empty
    QString install_dir;  // installation folder; the running executable's folder when empty
    std::optional<qint64> wait_pid;  // process the hand-off waits for; this process when empty
    UpdateTimings timings;
};

// False while `settings` still name the built-in placeholder address
// (UPDATE_BASE_URL), which no server answers: then the background check is
// not made and "Check for Updates.." says that no server is configured.
// Any other address, set in settings.ini or by the caller, is checked.
bool update_server_configured(const UpdateSettings& settings);

// Built-in values overridden by hesk/app_support/settings.ini ([update]
// base_url, public_key). A malformed key in the file is logged and leaves the
// built-in key in force, so a broken file cannot switch verification off.
UpdateSettings load_update_settings();
UpdateSettings load_update_settings(const std::filesystem::path& ini_file);

struct UpdateInfo {
    QString latest_version;
    QUrl download_url;
};

struct CheckOutcome {
    enum class Kind { NoUpdate, UpdateAvailable, Failed };
    Kind kind = Kind::NoUpdate;
    UpdateInfo info;  // for UpdateAvailable
    QString error;    // for Failed
};

// Asks the server (version.txt, then HEAD of the archive) and calls `done`
// once on the event loop of `network`'s thread. Network and server failures
// come back as Failed with a readable text, never as "no update".
void check_for_updates(QNetworkAccessManager& network, const UpdateSettings& settings, QObject* context,
                       std::function<void(CheckOutcome)> done);

struct DownloadProgress {
    qint64 received = 0;
    qint64 expected = 0;  // 0 when the server sent no content length
};

// Streams `url` into `destination` (replacing it) in chunks of 8192 bytes;
// `progress` after every chunk; `done` once with nothing on success or the
// failure text. An error status (400 and above), a broken or stalled
// transfer, or a body shorter than its content length is a failure, and the
// partial file is removed.
void download_file(QNetworkAccessManager& network, const QUrl& url, const QString& destination,
                   const UpdateSettings& settings, QObject* context,
                   std::function<void(const DownloadProgress&)> progress,
                   std::function<void(std::optional<QString> error)> done);

// True when `signature` is a valid detached Ed25519 signature of `data`
// under `public_key` (32 bytes).
bool verify_signature(const QByteArray& data, const QByteArray& signature, const QByteArray& public_key);

// Unpacks the ZIP archive held in `archive` into the existing empty folder
// `destination`. Refuses the whole archive, before writing anything, when an
// entry's name is absolute, has a drive letter or a ".." component. Throws
// std::runtime_error with the reason.
void unpack_archive(const QByteArray& archive, const std::filesystem::path& destination);

// The first regular file, by name, at the top level of `folder` whose name in
// lower case begins with "ostrivan" and ends with ".exe"; nothing when none.
std::optional<std::filesystem::path> find_installer(const std::filesystem::path& folder);

struct HandoffPaths {
    qint64 pid = 0;
    std::filesystem::path installer;
    std::filesystem::path install_dir;
    std::filesystem::path unpack_dir;
    std::filesystem::path archive;
    std::filesystem::path work_dir;  // the private update folder holding all of the above and the script
};

// The Windows command script of the hand-off. Every path is quoted and its
// "%" doubled; a path holding a double quote or a control character cannot
// be written safely and throws std::invalid_argument. Run it with
// cmd.exe /d /v:off so that "!" stays literal.
QString windows_installer_script(const HandoffPaths& paths);
// The same steps as a POSIX shell script; paths are single-quoted.
QString posix_installer_script(const HandoffPaths& paths);

// Verifies `archive` against `signature`, unpacks it below `paths.work_dir`,
// picks the installer, writes the script for this system and starts it
// detached. Fills in unpack_dir and installer of the returned paths. Throws
// std::runtime_error with the reason on any failure; nothing is unpacked
// unless the signature verifies. Blocking: run it in a worker thread.
HandoffPaths prepare_and_start_handoff(const QString& archive_path, const QByteArray& signature,
                                       const QByteArray& public_key, const QString& install_dir,
                                       const QString& work_dir, qint64 pid);

// What the updater needs of the main window. All calls come on the GUI thread.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    // The status text at the right of the status bar (update_label) in `colour`;
    // `on_click` (a pointing-hand cursor) when set; an empty text clears it.
    virtual void set_update_status(const QString& text, const QColor& colour, std::function<void()> on_click) = 0;
    // The check animation: "Checking for updates" followed by `dots`, or hidden.
    virtual void set_check_animation(std::optional<QString> dots) = 0;
    // A progress display in the status bar (ProgressManager): determinate with
    // percent 0..100, or an indeterminate animation; the label right of the bar.
    virtual void start_progress(const QString& label, bool determinate) = 0;
    virtual void update_progress(double percent, const QString& label) = 0;
    virtual void stop_progress() = 0;
    virtual void set_status_bar_visible(bool visible) = 0;
    // Closes and destroys the main window after the installer hand-off.
    virtual void close_main_window() = 0;
    // Owner of the message boxes.
    virtual QWidget* dialog_parent() = 0;
};

// One background check with its download (one object per check).
class AutoUpdates : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const UpdateInfo&)> on_update_available;
        std::function<void()> on_no_update;
        std::function<void(const QString&)> on_error;
        std::function<void()> on_download_start;
        // A check was already running: this one ended without doing anything.
        std::function<void()> on_already_running;
        std::function<void(const QString&)> on_install_failure;
        std::function<void()> on_handed_off;
    };
    struct Progress {
        std::function<void(const QString&)> start;           // determinate bar with its label
        std::function<void(double, const QString&)> update;  // percent, label
        std::function<void()> stop;
    };

    AutoUpdates(UpdateSettings settings, Callbacks callbacks, Progress progress, QObject* parent = nullptr);
    ~AutoUpdates() override;

    // Runs the check and, when a newer version exists, the download.
    void start();
    // Verifies, unpacks and hands over to the installer in a worker thread.
    void install_update();
    // Ends the updater: deletes the downloaded archive unless the
    // installation was confirmed.
    void on_close();

    QString temp_installer_name() const { return temp_installer_name_; }
    QString work_dir() const;
    const std::optional<UpdateInfo>& update_info() const { return update_info_; }
    bool download_ready() const { return ready_; }
    bool update_initiated = false;

private:
    void begin_download(const UpdateInfo& info);
    void finish(std::function<void()> report);
    void fail_download(const QString& error);

    UpdateSettings settings_;
    Callbacks callbacks_;
    Progress progress_;
    QNetworkAccessManager* network_ = nullptr;
    std::unique_ptr<QTemporaryDir> work_;
    QString temp_installer_name_;
    QByteArray signature_;
    std::optional<UpdateInfo> update_info_;
    bool owns_flag_ = false;
    bool progress_shown_ = false;
    bool ready_ = false;
    bool installing_ = false;
};

// The main window's side of updating: the background check, the status bar
// texts, the confirmation and the manual "Check for Updates..".
class UpdateController : public QObject {
    Q_OBJECT
public:
    UpdateController(UpdateHost& host, UpdateSettings settings, QObject* parent = nullptr);
    ~UpdateController() override;

    // Starts a background check with download (two seconds after start-up).
    void check_updates_in_background();
    // "Check for Updates..": the manual check.
    void install_updates();

    void start_check_animation();
    void stop_check_animation();
    void handle_update_available(const UpdateInfo& info);
    void handle_no_update();
    void handle_update_error(const QString& error_message);
    void prompt_to_install_directly(const UpdateInfo& info);
    void clear_and_hide_status();
    void hide_status_bar_if_empty();

    AutoUpdates* updater() const { return updater_; }
    bool manual_check_running() const { return manual_running_; }
    const UpdateSettings& settings() const { return settings_; }

private:
    void set_status(const QString& text, const QColor& colour, std::function<void()> on_click);
    void start_progress(const QString& label, bool determinate);
    void stop_progress();

    UpdateHost& host_;
    UpdateSettings settings_;
    AutoUpdates* updater_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QTimer* dots_timer_ = nullptr;
    int dots_ = 0;
    int status_generation_ = 0;
    int updater_generation_ = 0;
    bool animation_shown_ = false;
    bool progress_shown_ = false;
    bool status_text_ = false;
    bool manual_running_ = false;
};

}  // namespace ostrivan
