/*
 * Checks an update server for a newer release, downloads and verifies its archive, and hands
 * installation to a script that outlives the program. UpdateController turns status bar and dialog
 * actions into AutoUpdates runs; AutoUpdates chains check_for_updates(), two download_file() calls
 * and verify_signature(), then waits for the user before prepare_and_start_handoff() runs on a
 * worker thread. A process-wide flag keeps two AutoUpdates runs from checking or downloading at
 * once. Network results arrive through callbacks on the context object's thread, and a generation
 * number makes the controller ignore callbacks from an updater it has replaced.
 */
#include "shell/app_update_v1.h"

#include "platform/ini/ini.h"
#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>
#include <spdlog/spdlog.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <stdexcept>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace ostrivan {

namespace fs = std::filesystem;

namespace {

// One read while downloading and one buffer while unpacking; the network read buffer is eight of
// these, 65536 bytes.
constexpr qint64 kChunkSize = 8192;
// version.txt should hold only a version number, so anything larger is treated as a wrong answer
// and not read to its end.
constexpr qint64 kMaxVersionFileBytes = 4096;
constexpr qint64 kMaxSignatureFileBytes = 4096;
constexpr int kMaxRedirects = 10;

// The updater's module logger: console and app_update_v1.log.
std::shared_ptr<spdlog::logger> update_log()
{
    static std::shared_ptr<spdlog::logger> logger = setup_module_logger("app_update_v1", "app_update_v1.log");
    return logger;
}

std::string s(const QString& text) { return text.toStdString(); }

// Calls `fn` at the next turn of the event loop of `context`'s thread.
void post(QObject* context, std::function<void()> fn)
{
    // The call is queued even when the caller is already on that thread, so early failures reach
    // the callback only after the reporting function has returned. If the context is destroyed
    // first, Qt drops the call.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

int http_status(const QNetworkReply* reply)
{
    // Gives 0 when no HTTP answer arrived, because an unset attribute converts to 0. The callers
    // rely on this to tell a connection failure from a server status.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString reply_error_text(const QNetworkReply* reply)
{
    // A reason stored by abort_with() wins over Qt's own text, which would only say that the
    // operation was cancelled. All deliberate aborts here store a reason, so a cancellation
    // without one is reported as a timeout.
    const QString reason = reply->property("ostrivan_failure").toString();
    if (!reason.isEmpty())
        return reason;
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        return QStringLiteral("the server did not answer in time");
    return reply->errorString();
}

void abort_with(QNetworkReply* reply, const QString& reason)
{
    // The reason must be stored before abort(), since aborting emits finished() and the handlers
    // connected to it read this property to choose their message.
    reply->setProperty("ostrivan_failure", reason);
    reply->abort();
}

QNetworkRequest make_request(const QUrl& url, std::chrono::milliseconds timeout, bool follow_redirects)
{
    QNetworkRequest request(url);
    // With the user-verified policy Qt waits at each redirect until redirectAllowed() is emitted,
    // so such a request also needs guard_redirects(). With the manual policy a 3xx status is
    // handed back to the caller as the final answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         follow_redirects ? QNetworkRequest::UserVerifiedRedirectPolicy
                                          : QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // This limits the time without any transferred bytes, not the whole duration, so a long
    // download continues as long as data keeps coming.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("%1/%2").arg(QLatin1String(PROGRAM_NAME), QLatin1String(APP_VERSION)));
    return request;
}

// Redirects are followed only to addresses the updater may talk to at all.
void guard_redirects(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (is_allowed_update_url(target))
            emit reply->redirectAllowed();
        else
            abort_with(reply, QStringLiteral("refused redirect to %1 (only HTTPS addresses are allowed)")
                                  .arg(target.toDisplayString()));
    });
}

QUrl normalised_base(QUrl base)
{
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        base.setPath(path + QLatin1Char('/'));
    return base;
}

std::string lower_ascii(std::string text)
{
    // std::tolower() is undefined for negative values, so the bytes of non-ASCII UTF-8 names have
    // to pass through unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

fs::path path_from_utf8(const std::string& utf8)
{
    // A path built from a plain std::string would be read in the active code page on Windows.
    // Going through u8string keeps names with non-ASCII letters intact there, and utf8_of() is the
    // matching way back.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const fs::path& path)
{
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

QString qstr(const fs::path& path) { return QString::fromStdString(utf8_of(path)); }

fs::path fs_path(const QString& path) { return path_from_utf8(path.toStdString()); }

}  // namespace

// ---------------------------------------------------------------------------
// Versions and the running flag

int compare_versions(std::string_view version1, std::string_view version2)
{
    // Splits at the dots and requires 1 to 18 decimal digits in each part; 18 digits fit in 64
    // bits, so stoull() cannot overflow. An empty part, as in "1..2" or "1.2.", or any other
    // character turns the whole version into 0.0.0, which is never newer than anything.
    auto parse = [](std::string_view version) {
        std::vector<unsigned long long> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = version.find('.', start);
            const std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
            bool valid = !part.empty() && part.size() <= 18 &&
                         std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!valid) {
                OST_LOG_WARNING(update_log(), "Invalid version format: {}", version);
                return std::vector<unsigned long long>{0, 0, 0};
            }
            parts.push_back(std::stoull(std::string(part)));
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
        return parts;
    };
    const auto a = parse(version1);
    const auto b = parse(version2);
    // Parts are compared as numbers and missing ones count as 0: "1.10" against "1.9" gives 1
    // because 10 is greater than 9, and "1.2" against "1.2.0" gives 0.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const unsigned long long x = i < a.size() ? a[i] : 0;
        const unsigned long long y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

namespace {
// One flag for the whole process, shared by all AutoUpdates objects. As a function-local static it
// is ready at its first use, whatever the order of static initialisation.
std::atomic<bool>& running_flag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
}  // namespace

bool is_update_check_running() { return running_flag().load(); }
void set_update_check_running(bool running) { running_flag().store(running); }
bool try_begin_update_check()
{
    bool expected = false;
    // Test and set happen in one atomic step, so of several simultaneous callers exactly one gets
    // true. That caller must later clear the flag with set_update_check_running(false), or no
    // further check can start.
    return running_flag().compare_exchange_strong(expected, true);
}

bool is_allowed_update_url(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    // A host name that is not a literal address gives a null QHostAddress and is refused without a
    // DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// ---------------------------------------------------------------------------
// Settings

UpdateSettings load_update_settings()
{
    return load_update_settings(resource_path("hesk/app_support/settings.ini"));
}

UpdateSettings load_update_settings(const fs::path& ini_file)
{
    // Starts from the defaults and overwrites only values that pass their test. A missing or
    // unparsable file, or a bad entry, therefore leaves the built-in value in place instead of
    // stopping the updater.
    UpdateSettings settings;
    std::error_code ec;
    if (!fs::exists(ini_file, ec))
        return settings;
    ini::Document document;
    try {
        document = ini::Document::read_file(ini_file);
    } catch (const ini::IniError& e) {
        OST_LOG_WARNING(update_log(), "Update settings in {} not used: {}", utf8_of(ini_file), e.what());
        return settings;
    }
    if (const auto value = document.get("update", "base_url")) {
        // Only the form of the address is tested here. Whether its scheme is permitted is decided
        // when a check starts, so that the user gets an error message instead of a silent return
        // to the built-in address.
        const QUrl url(QString::fromStdString(*value), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty())
            settings.base_url = normalised_base(url);
        else
            OST_LOG_WARNING(update_log(), "Ignoring invalid update address in {}: {}", utf8_of(ini_file), *value);
    }
    if (const auto value = document.get("update", "public_key")) {
        // The key is written as two hex digits per byte, so 32 bytes need exactly 64 digits. The
        // digits are tested first because fromHex() skips invalid characters instead of failing.
        const bool hex = value->size() == 2 * crypto_sign_PUBLICKEYBYTES &&
                         std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isxdigit(c); });
        if (hex)
            settings.public_key = QByteArray::fromHex(QByteArray::fromStdString(*value));
        else
            OST_LOG_WARNING(update_log(), "Ignoring malformed update public key in {}; the built-in key stays in force.",
                            utf8_of(ini_file));
    }
    return settings;
}

bool update_server_configured(const UpdateSettings& settings)
{
    // Any address other than the built-in one counts as configured, whether or not it can be
    // reached.
    return normalised_base(settings.base_url) != normalised_base(QUrl(QString::fromLatin1(UPDATE_BASE_URL)));
}

// ---------------------------------------------------------------------------
// Check against the server

void check_for_updates(QNetworkAccessManager& network, const UpdateSettings& settings, QObject* context,
                       std::function<void(CheckOutcome)> done)
{
    OST_LOG_INFO(update_log(), "Checking for updates. Current app version: {}", s(settings.current_version));
    // Failures found before a request is sent are posted, so done() is never called from within
    // check_for_updates() itself. Later failures come from the network handlers, where a direct
    // call is already asynchronous.
    auto fail = [context, done](const QString& text) {
        post(context, [done, text] { done(CheckOutcome{CheckOutcome::Kind::Failed, {}, text}); });
    };
    const QUrl base = normalised_base(settings.base_url);
    if (!is_allowed_update_url(base)) {
        const QString text = QStringLiteral("The update address %1 is not allowed: updates are fetched over HTTPS only.")
                                 .arg(base.toDisplayString());
        OST_LOG_ERROR(update_log(), "{}", s(text));
        fail(text);
        return;
    }
    // The check takes two requests: a GET of version.txt and, only if the version there is newer,
    // a HEAD for the matching archive. An update is thus announced only when its file can be
    // fetched.
    const QUrl version_url = base.resolved(QUrl(QStringLiteral("version.txt")));
    const std::chrono::milliseconds timeout = settings.timings.check_timeout;
    const QString current = settings.current_version;
    QNetworkReply* reply = network.get(make_request(version_url, timeout, true));
    guard_redirects(reply);
    // Stops an oversized answer while it is still arriving. The handler for the finished request
    // measures the body again.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxVersionFileBytes)
            abort_with(reply, QStringLiteral("version.txt is larger than %1 bytes").arg(kMaxVersionFileBytes));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Using context as the receiver means that done() is not called once that object is gone. The
    // network manager is captured by reference for the second request, so it has to live as long
    // as the reply.
    QObject::connect(reply, &QNetworkReply::finished, context, [=, &network]() {
        const int status = http_status(reply);
        const bool failed = reply->error() != QNetworkReply::NoError;
        // A request aborted here can still carry a status, for example 302 after a refused
        // redirect. It is left to the next branch, which shows the stored reason instead of the
        // bare number.
        if (status != 0 && status != 200 && reply->property("ostrivan_failure").isNull()) {
            const QString text = QStringLiteral("Failed to read version.txt. Server returned status %1.").arg(status);
            OST_LOG_WARNING(update_log(), "{}", s(text));
            done(CheckOutcome{CheckOutcome::Kind::Failed, {}, text});
            return;
        }
        if (failed || status != 200) {
            const QString text = QStringLiteral("Network error while checking version.txt at %1: %2")
                                     .arg(version_url.toDisplayString(), reply_error_text(reply));
            OST_LOG_ERROR(update_log(), "{}", s(text));
            done(CheckOutcome{CheckOutcome::Kind::Failed, {}, text});
            return;
        }
        // Reading one byte more than the limit distinguishes the two cases: 4096 bytes are
        // accepted, while a result of 4097 means the file is too large.
        const QByteArray body = reply->read(kMaxVersionFileBytes + 1);
        if (body.size() > kMaxVersionFileBytes) {
            const QString text = QStringLiteral("Failed to read version.txt: it is larger than %1 bytes.")
                                     .arg(kMaxVersionFileBytes);
            OST_LOG_ERROR(update_log(), "{}", s(text));
            done(CheckOutcome{CheckOutcome::Kind::Failed, {}, text});
            return;
        }
        const QString latest = QString::fromUtf8(body).trimmed();
        OST_LOG_INFO(update_log(), "Server version found in version.txt: {}", s(latest));
        // Equal, older and malformed server versions all end as "no update". A malformed text
        // compares as 0.0.0 and so cannot give 1.
        if (compare_versions(latest.toStdString(), current.toStdString()) != 1) {
            done(CheckOutcome{CheckOutcome::Kind::NoUpdate, {}, {}});
            return;
        }
        // Only a dotted number gets here, so the version cannot change the path.
        const QUrl archive_url = base.resolved(QUrl(QStringLiteral("ostrivan_%1.zip").arg(latest)));
        // HEAD asks only for the status, without transferring the archive. Redirects are not
        // followed here, so an archive that answers with 3xx is reported as missing even though
        // download_file() would follow one.
        QNetworkReply* head = network.head(make_request(archive_url, timeout, false));
        QObject::connect(head, &QNetworkReply::finished, head, &QObject::deleteLater);
        QObject::connect(head, &QNetworkReply::finished, context, [=]() {
            const int head_status = http_status(head);
            if (head_status == 200 && head->error() == QNetworkReply::NoError) {
                OST_LOG_INFO(update_log(), "Verified target update file exists at: {}", s(archive_url.toDisplayString()));
                done(CheckOutcome{CheckOutcome::Kind::UpdateAvailable, UpdateInfo{latest, archive_url}, {}});
            } else if (head_status != 0) {
                const QString text = QStringLiteral("Update file missing on server. Status %1 at %2.")
                                         .arg(head_status)
                                         .arg(archive_url.toDisplayString());
                OST_LOG_WARNING(update_log(), "{} Aborting update check.", s(text));
                done(CheckOutcome{CheckOutcome::Kind::Failed, {}, text});
            } else {
                const QString text = QStringLiteral("Failed to verify update file at %1: %2")
                                         .arg(archive_url.toDisplayString(), reply_error_text(head));
                OST_LOG_ERROR(update_log(), "{}", s(text));
                done(CheckOutcome{CheckOutcome::Kind::Failed, {}, text});
            }
        });
    });
}

// ---------------------------------------------------------------------------
// Download

void download_file(QNetworkAccessManager& network, const QUrl& url, const QString& destination,
                   const UpdateSettings& settings, QObject* context,
                   std::function<void(const DownloadProgress&)> progress,
                   std::function<void(std::optional<QString> error)> done)
{
    if (!is_allowed_update_url(url)) {
        const QString text = QStringLiteral("The download address %1 is not allowed.").arg(url.toDisplayString());
        post(context, [done, text] { done(text); });
        return;
    }
    // Both handlers share ownership of the file and the progress record, because this function
    // returns long before the transfer ends.
    auto file = std::make_shared<QFile>(destination);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString text = QStringLiteral("Could not write %1: %2").arg(destination, file->errorString());
        post(context, [done, text] { done(text); });
        return;
    }
    auto state = std::make_shared<DownloadProgress>();
    QNetworkReply* reply = network.get(make_request(url, settings.timings.transfer_timeout, true));
    // Bounds how much received data waits in memory, so a large archive goes to disk piece by
    // piece.
    reply->setReadBufferSize(8 * kChunkSize);
    guard_redirects(reply);

    // Moves whatever has arrived into the file, and may be called any number of times. A failed
    // write aborts the reply with a stored reason, which the finished handler then reports.
    auto drain = [reply, file, state, progress]() {
        const int status = http_status(reply);
        if (status >= 400) {
            reply->readAll();  // an error page, not the file
            return;
        }
        // The announced length is looked up until it is known. It stays 0 if the server sends
        // none, in which case the length check at the end is skipped and listeners cannot compute
        // a percentage.
        if (state->expected == 0)
            state->expected = std::max<qint64>(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunkSize);
            if (chunk.isEmpty())
                break;
            if (file->write(chunk) != chunk.size()) {
                abort_with(reply, QStringLiteral("could not write %1: %2").arg(file->fileName(), file->errorString()));
                return;
            }
            state->received += chunk.size();
            if (progress)
                progress(*state);
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, context, drain);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, context, [=]() {
        // Bytes may still be unread when the request finishes, and without this last pass the end
        // of the file would be lost. After an error the file is deleted anyway.
        if (reply->error() == QNetworkReply::NoError)
            drain();
        std::optional<QString> error;
        const int status = http_status(reply);
        // The order decides which message the user sees. Stored reasons come first, then HTTP
        // errors, since Qt also sets a network error for those and its text is less exact.
        // Statuses such as 206 are refused because only 200 promises the whole file, and a
        // transfer of 700 bytes out of an announced 1000 fails the last test.
        if (!reply->property("ostrivan_failure").isNull())
            error = reply_error_text(reply);
        else if (status >= 400)
            error = QStringLiteral("the server returned status %1 for %2").arg(status).arg(url.toDisplayString());
        else if (reply->error() != QNetworkReply::NoError)
            error = QStringLiteral("%1 (%2)").arg(reply_error_text(reply), url.toDisplayString());
        else if (status != 200)
            error = QStringLiteral("unexpected server status %1 for %2").arg(status).arg(url.toDisplayString());
        else if (state->expected > 0 && state->received != state->expected)
            error = QStringLiteral("the transfer ended after %1 of %2 bytes").arg(state->received).arg(state->expected);
        // Data can still sit in QFile's buffer after write() has succeeded, so a full disk may
        // show only at this point. Flushing before done() also lets the caller read the complete
        // file.
        if (!error && !file->flush())
            error = QStringLiteral("could not write %1: %2").arg(destination, file->errorString());
        file->close();
        if (error) {
            OST_LOG_ERROR(update_log(), "Download failed: {}", s(*error));
            // Partial files do not stay behind; after an error the destination no longer exists.
            file->remove();
        }
        done(error);
    });
}

// ---------------------------------------------------------------------------
// Verification and unpacking

bool verify_signature(const QByteArray& data, const QByteArray& signature, const QByteArray& public_key)
{
    // sodium_init() returns 1 if the library was already initialised, so only a negative value is
    // a failure and repeated calls are fine.
    if (sodium_init() < 0)
        return false;
    // libsodium reads a fixed number of bytes from both pointers, 64 for the signature and 32 for
    // the key, whatever the arrays hold. Without this test a short array would be read past its
    // end.
    if (signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char*>(public_key.constData())) == 0;
}

namespace {

// The entry's path below the unpack folder, or nothing when the name could
// place a file outside it.
std::optional<fs::path> safe_entry_path(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::nullopt;
    // Backslashes become slashes first, because Windows treats both as separators and "a\..\b"
    // must be split like "a/../b".
    std::string generic = name;
    std::replace(generic.begin(), generic.end(), '\\', '/');
    // A leading slash makes the path absolute. A colon could name a drive, as in "C:x", or a
    // Windows alternate stream, so it is refused anywhere in the name.
    if (generic.front() == '/' || generic.find(':') != std::string::npos)
        return std::nullopt;
    fs::path relative;
    std::size_t start = 0;
    // Rebuilds the path from its parts: "./a//b" becomes a/b, while any ".." refuses the whole
    // name even where it would stay inside the folder. A name with no real part left, such as
    // "./", is refused too. With no slash left, start moves to size + 1 and ends the loop.
    while (start <= generic.size()) {
        std::size_t slash = generic.find('/', start);
        if (slash == std::string::npos)
            slash = generic.size();
        const std::string part = generic.substr(start, slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            relative /= path_from_utf8(part);
        start = slash + 1;
    }
    if (relative.empty())
        return std::nullopt;
    return relative;
}

struct ZipCloser {
    // zip_discard() closes the archive without writing anything back, which suits an archive that
    // is only read.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

void unpack_archive(const QByteArray& archive, const fs::path& destination)
{
    zip_error_t error;
    zip_error_init(&error);
    // The last flag, 0, leaves the memory with the caller: libzip reads straight from the byte
    // array, which must outlive the zip handle. Here the array is a parameter, so it does.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &error);
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("The update archive cannot be read: " + text);
    }
    // On success the archive takes over the source; on failure the source still belongs to this
    // function and has to be freed, which is why only the error branch calls zip_source_free().
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        throw std::runtime_error("The update archive is not a valid ZIP file: " + text);
    }
    zip_error_fini(&error);
    if (zip_get_num_entries(zip.get(), 0) <= 0)
        throw std::runtime_error("The update archive is empty.");

    struct Entry {
        zip_uint64_t index;
        fs::path relative;
        bool directory;
    };
    // All names are checked before anything is written, so an archive with one refused entry
    // leaves no files behind. A failure in the second loop can leave some, and
    // prepare_and_start_handoff() removes them together with the folder.
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            throw std::runtime_error("The update archive has an unreadable entry name.");
        const std::string name(raw);
        const auto relative = safe_entry_path(name);
        if (!relative)
            throw std::runtime_error("The update archive was refused: the entry \"" + name +
                                     "\" would be unpacked outside its folder.");
        // ZIP marks a folder only by the separator at the end of its name. safe_entry_path() drops
        // that separator, so it has to be read from the raw name.
        const bool directory = name.back() == '/' || name.back() == '\\';
        entries.push_back({static_cast<zip_uint64_t>(i), *relative, directory});
    }

    const fs::path root = destination.lexically_normal();
    for (const Entry& entry : entries) {
        const fs::path target = (root / entry.relative).lexically_normal();
        std::error_code ec;
        if (entry.directory) {
            fs::create_directories(target, ec);
            if (ec)
                throw std::runtime_error("Could not create " + utf8_of(target) + ": " + ec.message());
            continue;
        }
        // Archives need not list their folders, so the parent is created for each file; an
        // existing folder is not an error.
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw std::runtime_error("Could not create " + utf8_of(target.parent_path()) + ": " + ec.message());
        zip_file_t* member = zip_fopen_index(zip.get(), entry.index, 0);
        if (!member)
            throw std::runtime_error("Could not read " + utf8_of(entry.relative) + " from the update archive: " +
                                     zip_strerror(zip.get()));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        char buffer[kChunkSize];
        zip_int64_t got = 0;
        // Stops at the end of the entry (0), at a read error (negative) or once the output stream
        // has failed. The two kinds of failure are told apart after the loop.
        while (out && (got = zip_fread(member, buffer, sizeof buffer)) > 0)
            out.write(buffer, got);
        const bool read_failed = got < 0;
        // The error text belongs to the open entry and must be copied before zip_fclose() releases
        // it.
        const std::string member_error = read_failed ? zip_file_strerror(member) : std::string();
        zip_fclose(member);
        // Closing writes out the remaining buffered data and sets the stream's fail state if that
        // does not work, so the test of the stream comes afterwards.
        out.close();
        if (read_failed)
            throw std::runtime_error("Could not unpack " + utf8_of(entry.relative) + ": " + member_error);
        if (!out)
            throw std::runtime_error("Could not write " + utf8_of(target));
    }
}

std::optional<fs::path> find_installer(const fs::path& folder)
{
    std::vector<fs::path> candidates;
    std::error_code ec;
    // Looks only at the top level of the folder and skips symbolic links, since symlink_status()
    // does not follow them. If the folder cannot be opened the loop body never runs and the result
    // is empty.
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        std::error_code status_ec;
        if (!fs::is_regular_file(item.symlink_status(status_ec)))
            continue;
        const std::string name = lower_ascii(utf8_of(item.path().filename()));
        // Prefix (8 characters) and suffix (4) together need 12, so the two cannot overlap;
        // "ostrivan.exe" is the shortest match. Letter case is ignored.
        if (name.size() >= 12 && name.starts_with("ostrivan") && name.ends_with(".exe"))
            candidates.push_back(item.path());
    }
    if (candidates.empty())
        return std::nullopt;
    // Directory order is unspecified, so sorting makes the choice repeatable: of ostrivan_a.exe
    // and ostrivan_b.exe the first is taken.
    std::sort(candidates.begin(), candidates.end());
    return candidates.front();
}

// ---------------------------------------------------------------------------
// Hand-off scripts

namespace {

// Prepares a path for use between double quotes in a batch file. Quotes and control characters
// have no usable escape there, so they raise an exception, which ends the hand-off before the
// script is written.
QString batch_path(const fs::path& path, bool strip_trailing_separators = false)
{
    QString text = qstr(path);
#ifdef Q_OS_WIN
    text = QDir::toNativeSeparators(text);
#endif
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c.unicode() < 0x20)
            throw std::invalid_argument("The path " + text.toStdString() +
                                        " cannot be written safely into the installer script.");
    }
    if (strip_trailing_separators) {
        // A backslash before the closing quote would escape it when the installer parses its
        // arguments. "D:\App\" therefore becomes "D:\App", and "C:\" shrinks to "C:", which would
        // mean the current folder of that drive, so it is completed to "C:\.".
        while (text.size() > 1 && (text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char('/'))))
            text.chop(1);
        // "/DIR="C:\"" would read the closing quote as an escaped one.
        if (text.endsWith(QLatin1Char(':')))
            text += QStringLiteral("\\.");
    }
    // In a batch file %name% is expanded even inside quotes; doubling each percent sign keeps it
    // literal. This comes last so that the checks above see the real path.
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

QString shell_quote(const fs::path& path)
{
    QString text = qstr(path);
    if (text.contains(QChar(0)))
        throw std::invalid_argument("A path holds a NUL character.");
    // Nothing is special inside single quotes except the quote itself, which is written by closing
    // the string, adding an escaped quote and opening it again: it's becomes 'it'\''s'.
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

}  // namespace

QString windows_installer_script(const HandoffPaths& p)
{
    const QString pid = QString::number(p.pid);
    const QString installer = batch_path(p.installer);
    const QString install_dir = batch_path(p.install_dir, true);
    const QString unpack_dir = batch_path(p.unpack_dir);
    const QString archive = batch_path(p.archive);
    const QString work_dir = batch_path(p.work_dir);
    const QString program = QLatin1String(PROGRAM_NAME);
    const QString in = QStringLiteral("    ");
    QStringList lines;
    // The order matters: wait until the program has ended and released its files, run the
    // installer and wait for it, start the new version, then clean up. The installer lies in the
    // unpack folder, so that folder can go only after the installer has finished. chcp 65001
    // switches the console to UTF-8, the encoding in which the script is saved.
    lines << QStringLiteral("@echo off")
          << in + QStringLiteral("chcp 65001 > nul")
          << in + QStringLiteral("echo Waiting for main application (PID: %1) to close...").arg(pid)
          << in + QStringLiteral(":wait_loop")
          << in + QStringLiteral("tasklist /FI \"PID eq %1\" 2>NUL | find /I \"%1\" >NUL").arg(pid)
          << in + QStringLiteral("if \"%ERRORLEVEL%\"==\"0\" (")
          << in + in + QStringLiteral("timeout /t 1 /nobreak > nul & goto wait_loop")
          << in + QStringLiteral(")")
          << in + QStringLiteral("echo Running installer: \"%1\"").arg(installer)
          << in + QStringLiteral("start \"\" /wait \"%1\" /SILENT /DIR=\"%2\"").arg(installer, install_dir)
          << in + QStringLiteral("echo Starting new version of %1...").arg(program)
          << in + QStringLiteral("set \"new_exe_path=%1\\%2.exe\"").arg(install_dir, program)
          << in + QStringLiteral("if exist \"%new_exe_path%\" ( start \"\" \"%new_exe_path%\" )")
          << in + QStringLiteral("echo Cleaning up...")
          << in + QStringLiteral("rd /s /q \"%1\"").arg(unpack_dir)
          << in + QStringLiteral("del /f /q \"%1\"").arg(archive)
          // The script lies in the private update folder: removing the folder removes the script.
          << in + QStringLiteral("rd /s /q \"%1\"").arg(work_dir);
    // Lines end in CR LF, the line ending cmd.exe expects in batch files.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString posix_installer_script(const HandoffPaths& p)
{
    const QString program = QLatin1String(PROGRAM_NAME);
    QStringList lines;
    // Takes the same steps as the Windows script. Paths are put into shell variables once, quoted
    // by shell_quote(), and then used only as "$name", so spaces and special characters in them
    // are not interpreted again. kill -0 sends no signal and only tests whether the process still
    // exists.
    lines << QStringLiteral("#!/bin/sh")
          << QStringLiteral("pid=%1").arg(p.pid)
          << QStringLiteral("installer=%1").arg(shell_quote(p.installer))
          << QStringLiteral("install_dir=%1").arg(shell_quote(p.install_dir))
          << QStringLiteral("unpack_dir=%1").arg(shell_quote(p.unpack_dir))
          << QStringLiteral("archive=%1").arg(shell_quote(p.archive))
          << QStringLiteral("work_dir=%1").arg(shell_quote(p.work_dir))
          << QStringLiteral("echo \"Waiting for main application (PID: $pid) to close...\"")
          << QStringLiteral("while kill -0 \"$pid\" 2>/dev/null; do")
          << QStringLiteral("    sleep 1")
          << QStringLiteral("done")
          << QStringLiteral("echo \"Running installer: $installer\"")
          << QStringLiteral("\"$installer\" /SILENT \"/DIR=$install_dir\"")
          << QStringLiteral("echo \"Starting new version of %1...\"").arg(program)
          << QStringLiteral("new_exe_path=\"$install_dir/%1\"").arg(program)
          << QStringLiteral("if [ -x \"$new_exe_path\" ]; then")
          << QStringLiteral("    \"$new_exe_path\" >/dev/null 2>&1 &")
          << QStringLiteral("fi")
          << QStringLiteral("echo \"Cleaning up...\"")
          << QStringLiteral("rm -rf -- \"$unpack_dir\"")
          << QStringLiteral("rm -f -- \"$archive\"")
          << QStringLiteral("rm -rf -- \"$work_dir\"");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

void start_script(const fs::path& script)
{
#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(QDir::toNativeSeparators(QDir(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows")))
                                                    .filePath(QStringLiteral("System32/cmd.exe"))));
    // /s with the doubled quotes keeps the quoted script path intact whatever it holds.
    process.setNativeArguments(QStringLiteral("/d /v:off /s /c \"\"%1\"\"")
                                   .arg(QDir::toNativeSeparators(qstr(script))));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
    // Windows cannot remove a folder that is some process's current directory, and the script ends
    // by removing the update folder, so cmd.exe is started elsewhere.
    process.setWorkingDirectory(QDir::tempPath());
    if (!process.startDetached())
        throw std::runtime_error("Could not start the installer script " + utf8_of(script) + ".");
#else
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {qstr(script)}, QStringLiteral("/")))
        throw std::runtime_error("Could not start the installer script " + utf8_of(script) + ".");
#endif
}

}  // namespace

namespace {
void start_installer_script(const HandoffPaths& paths, const QString& seconds);
}  // namespace

// Runs on a worker thread, so it works only on its arguments and reports failure by throwing. On
// return the script is already running and waiting for process pid to end.
HandoffPaths prepare_and_start_handoff(const QString& archive_path, const QByteArray& signature,
                                       const QByteArray& public_key, const QString& install_dir,
                                       const QString& work_dir, qint64 pid)
{
    HandoffPaths paths;
    paths.pid = pid;
    paths.archive = fs_path(archive_path);
    paths.work_dir = fs_path(work_dir);
    std::error_code ec;
    if (install_dir.isEmpty() || !fs::is_directory(fs_path(install_dir), ec))
        throw std::runtime_error("Could not determine a valid installation path.");
    // The script runs with a different working directory, where a relative path would point to
    // another folder.
    paths.install_dir = fs_path(QFileInfo(install_dir).absoluteFilePath());

    QFile file(archive_path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The downloaded update is missing or unreadable: " + archive_path.toStdString());
    // The bytes read here are the ones verified and the ones unpacked.
    const QByteArray archive = file.readAll();
    file.close();
    // The archive may have waited on disk for a long time since begin_download() checked it, so
    // the signature is tested again on the bytes about to be unpacked.
    if (!verify_signature(archive, signature, public_key))
        throw std::runtime_error("The update archive does not match the maker's signature; it was not installed.");

    const QString seconds = QString::number(QDateTime::currentSecsSinceEpoch());
    paths.unpack_dir = paths.work_dir / path_from_utf8(std::string(PROGRAM_NAME) + "_update_" + seconds.toStdString());
    // Clears a leftover folder of the same name. create_directory() returns false for an existing
    // folder as well, so the hand-off always starts with an empty one or fails.
    fs::remove_all(paths.unpack_dir, ec);
    if (!fs::create_directory(paths.unpack_dir, ec))
        throw std::runtime_error("Could not create the unpack folder " + utf8_of(paths.unpack_dir) + ": " +
                                 ec.message());
    try {
        unpack_archive(archive, paths.unpack_dir);
        const auto installer = find_installer(paths.unpack_dir);
        if (!installer)
            throw std::runtime_error("Installer .exe not found in extracted files at " + utf8_of(paths.unpack_dir) +
                                     ".");
        paths.installer = *installer;
        start_installer_script(paths, seconds);
    } catch (...) {
        fs::remove_all(paths.unpack_dir, ec);
        throw;
    }
    return paths;
}

namespace {

void start_installer_script(const HandoffPaths& paths, const QString& seconds)
{
    std::error_code ec;

#ifdef Q_OS_WIN
    const QString script_text = windows_installer_script(paths);
    const fs::path script = paths.work_dir / path_from_utf8("run_installer_" + seconds.toStdString() + ".bat");
#else
    // Files written by unpack_archive() carry no execute permission, and the script starts the
    // installer directly.
    fs::permissions(paths.installer, fs::perms::owner_all, fs::perm_options::replace, ec);
    const QString script_text = posix_installer_script(paths);
    const fs::path script = paths.work_dir / path_from_utf8("run_installer_" + seconds.toStdString() + ".sh");
#endif
    QFile out(qstr(script));
    const QByteArray bytes = script_text.toUtf8();
    // The script must be completely on disk before it is started, since the shell reads it as a
    // separate process.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw std::runtime_error("Could not write the installer script " + utf8_of(script) + ".");
    out.close();
    start_script(script);
}

}  // namespace

// ---------------------------------------------------------------------------
// AutoUpdates

AutoUpdates::AutoUpdates(UpdateSettings settings, Callbacks callbacks, Progress progress, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), callbacks_(std::move(callbacks)), progress_(std::move(progress))
{
    network_ = new QNetworkAccessManager(this);
}

AutoUpdates::~AutoUpdates()
{
    // Only the object that took the flag may clear it; otherwise destroying an idle updater would
    // open the way for a second check beside a running one.
    if (owns_flag_)
        set_update_check_running(false);
}

QString AutoUpdates::work_dir() const
{
    return work_ ? work_->path() : QString();
}

void AutoUpdates::start()
{
    // The flag is held from here through the check and both downloads until finish(). When another
    // updater holds it, nothing is started and owns_flag_ stays false, so the other run is not
    // disturbed.
    if (!try_begin_update_check()) {
        OST_LOG_WARNING(update_log(), "Update check is already running.");
        if (callbacks_.on_already_running)
            post(this, callbacks_.on_already_running);
        return;
    }
    owns_flag_ = true;
    check_for_updates(*network_, settings_, this, [this](CheckOutcome outcome) {
        switch (outcome.kind) {
        case CheckOutcome::Kind::NoUpdate:
            OST_LOG_INFO(update_log(), "No new update found.");
            finish(callbacks_.on_no_update);
            break;
        case CheckOutcome::Kind::Failed: {
            OST_LOG_ERROR(update_log(), "Update process failed: {}", s(outcome.error));
            const QString error = outcome.error;
            finish([this, error] { if (callbacks_.on_error) callbacks_.on_error(error); });
            break;
        }
        case CheckOutcome::Kind::UpdateAvailable:
            OST_LOG_INFO(update_log(), "New version {} found. Starting download.", s(outcome.info.latest_version));
            if (callbacks_.on_download_start)
                callbacks_.on_download_start();
            begin_download(outcome.info);
            break;
        }
    });
}

void AutoUpdates::finish(std::function<void()> report)
{
    // The flag is released before the report, so a callback may start a new check at once. It is
    // cleared at most once per run, since owns_flag_ is reset with it.
    if (owns_flag_) {
        owns_flag_ = false;
        set_update_check_running(false);
    }
    if (report)
        report();
}

void AutoUpdates::begin_download(const UpdateInfo& info)
{
    const QString root = settings_.temp_root.isEmpty() ? QDir::tempPath() : settings_.temp_root;
    // QTemporaryDir replaces the six X characters with random ones and creates the folder. It is
    // deleted together with this object unless install_update() turns that off.
    work_ = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("%1_update_XXXXXX").arg(QLatin1String(PROGRAM_NAME))));
    if (!work_->isValid()) {
        fail_download(QStringLiteral("Could not create a private temporary folder in %1: %2").arg(root, work_->errorString()));
        return;
    }
    temp_installer_name_ = work_->filePath(QStringLiteral("%1_update.zip").arg(QLatin1String(PROGRAM_NAME)));
    if (!progress_shown_ && progress_.start) {
        progress_.start(QStringLiteral("Downloading: 0%"));
        progress_shown_ = true;
    }
    auto on_progress = [this](const DownloadProgress& p) {
        if (p.expected <= 0 || !progress_.update)
            return;
        // 1500 of 2000 bytes give 75. Rounding down keeps 99.9 at "99%", so 100 appears only when
        // all announced bytes are there, and the cap covers a server that sends more than it
        // announced.
        const double percent = std::min(100.0, static_cast<double>(p.received) * 100.0 / static_cast<double>(p.expected));
        progress_.update(percent, QStringLiteral("Downloading: %1%").arg(static_cast<int>(std::floor(percent))));
    };
    download_file(*network_, info.download_url, temp_installer_name_, settings_, this, on_progress,
                  [this, info](std::optional<QString> error) {
        if (error) {
            fail_download(*error);
            return;
        }
        // The signature lies beside the archive, with .sig added to the whole address:
        // ostrivan_1.2.zip.sig for ostrivan_1.2.zip. It is fetched only after the archive has
        // arrived, and without progress reports because it is tiny.
        const QUrl signature_url(info.download_url.toString() + QStringLiteral(".sig"));
        const QString signature_path = temp_installer_name_ + QStringLiteral(".sig");
        download_file(*network_, signature_url, signature_path, settings_, this, nullptr,
                      [this, info, signature_path](std::optional<QString> sig_error) {
            if (sig_error) {
                fail_download(QStringLiteral("The signature of the update could not be downloaded: %1").arg(*sig_error));
                return;
            }
            QFile sig_file(signature_path);
            QByteArray signature;
            // The signature is kept in memory for the hand-off and its file is deleted. If the
            // file cannot be opened, the array stays empty and verification fails on its size.
            if (sig_file.open(QIODevice::ReadOnly))
                signature = sig_file.read(kMaxSignatureFileBytes);
            sig_file.close();
            sig_file.remove();
            QFile archive(temp_installer_name_);
            const bool readable = archive.open(QIODevice::ReadOnly);
            const bool valid = readable && verify_signature(archive.readAll(), signature, settings_.public_key);
            archive.close();
            if (!valid) {
                fail_download(QStringLiteral("The downloaded update does not carry a valid signature of the maker; it was discarded."));
                return;
            }
            signature_ = signature;
            OST_LOG_INFO(update_log(), "Update download complete.");
            if (progress_.update)
                progress_.update(100.0, QStringLiteral("Download complete."));
            // The finished bar stays visible for a moment. The timer is bound to this object, so
            // it does nothing once the updater has been deleted.
            QTimer::singleShot(settings_.timings.progress_linger, this, [this] {
                if (progress_shown_ && progress_.stop)
                    progress_.stop();
                progress_shown_ = false;
            });
            // Set before the report, because the callback may lead to install_update(), which
            // refuses to run without it.
            ready_ = true;
            update_info_ = info;
            finish([this, info] { if (callbacks_.on_update_available) callbacks_.on_update_available(info); });
        });
    });
}

void AutoUpdates::fail_download(const QString& error)
{
    OST_LOG_ERROR(update_log(), "Update process failed: {}", s(error));
    if (!temp_installer_name_.isEmpty())
        QFile::remove(temp_installer_name_);
    // The bar exists only if the download got as far as showing it; a failure to create the
    // temporary folder comes before that and is reported through the callback alone.
    if (progress_shown_) {
        if (progress_.update)
            progress_.update(0.0, QStringLiteral("Download failed."));
        QTimer::singleShot(settings_.timings.progress_linger, this, [this] {
            if (progress_shown_ && progress_.stop)
                progress_.stop();
            progress_shown_ = false;
        });
    }
    finish([this, error] { if (callbacks_.on_error) callbacks_.on_error(error); });
}

void AutoUpdates::install_update()
{
    // Stays set after a successful hand-off, so a second click cannot start a second script; only
    // a failure clears it for another try.
    if (installing_)
        return;
    OST_LOG_INFO(update_log(), "Starting installation process...");
    // Returns ownership of the private folder to QTemporaryDir, since no script will remove it,
    // and lets the user try again.
    auto fail = [this](const QString& text) {
        OST_LOG_ERROR(update_log(), "Installation process failed: {}", s(text));
        installing_ = false;
        if (work_)
            work_->setAutoRemove(true);
        if (callbacks_.on_install_failure)
            callbacks_.on_install_failure(text);
    };
    if (!ready_ || !work_) {
        const QString text = QStringLiteral("The downloaded update is no longer available; please check for updates again.");
        post(this, [fail, text] { fail(text); });
        return;
    }
    installing_ = true;
    // From here on the script owns the private folder and removes it when done.
    work_->setAutoRemove(false);
    const QString install_dir =
        settings_.install_dir.isEmpty() ? QCoreApplication::applicationDirPath() : settings_.install_dir;
    const qint64 pid = settings_.wait_pid.value_or(QCoreApplication::applicationPid());
    // The worker lambda captures these copies instead of this object, so no member is read from
    // another thread while the main thread may change it.
    const QString archive = temp_installer_name_;
    const QByteArray signature = signature_;
    const QByteArray key = settings_.public_key;
    const QString folder = work_->path();

    auto* watcher = new QFutureWatcher<QString>(this);
    // The watcher lives on this object's thread and delivers the result there, so the callbacks
    // can touch the user interface.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, fail] {
        const QString error = watcher->result();
        watcher->deleteLater();
        if (!error.isEmpty()) {
            fail(error);
            return;
        }
        OST_LOG_INFO(update_log(), "Update process handed off to batch file. Terminating current process.");
        // The script is already waiting for the process to end, so the delay before closing costs
        // nothing but a little time.
        QTimer::singleShot(settings_.timings.close_delay, this, [this] {
            if (callbacks_.on_handed_off)
                callbacks_.on_handed_off();
        });
    });
    watcher->setFuture(QtConcurrent::run([=]() -> QString {
        try {
            prepare_and_start_handoff(archive, signature, key, install_dir, folder, pid);
            return {};
        } catch (const std::exception& e) {
            const QString text = QString::fromStdString(e.what());
            // An empty string means success to the finished handler, so an exception without text
            // needs a substitute.
            return text.isEmpty() ? QStringLiteral("unknown error") : text;
        }
    }));
}

void AutoUpdates::on_close()
{
    // Once the user has agreed to install, the archive is needed by the hand-off and must stay.
    // Before that, closing discards the download and clears ready_, after which install_update()
    // reports that the update is no longer available.
    if (update_initiated || temp_installer_name_.isEmpty())
        return;
    ready_ = false;
    QFile archive(temp_installer_name_);
    if (!archive.exists())
        return;
    if (archive.remove())
        OST_LOG_INFO(update_log(), "Update cancelled. Removed temporary file: {}", s(temp_installer_name_));
    else
        OST_LOG_WARNING(update_log(), "Could not remove temp file: {}", s(archive.errorString()));
}

// ---------------------------------------------------------------------------
// UpdateController

UpdateController::UpdateController(UpdateHost& host, UpdateSettings settings, QObject* parent)
    : QObject(parent), host_(host), settings_(std::move(settings))
{
    network_ = new QNetworkAccessManager(this);
    dots_timer_ = new QTimer(this);
    dots_timer_->setInterval(settings_.timings.dots_interval);
    connect(dots_timer_, &QTimer::timeout, this, [this] {
        // Cycles through 0, 1, 2 and 3 dots and then begins again with none.
        dots_ = (dots_ + 1) % 4;
        host_.set_check_animation(QString(dots_, QLatin1Char('.')));
    });
}

UpdateController::~UpdateController() = default;

void UpdateController::set_status(const QString& text, const QColor& colour, std::function<void()> on_click)
{
    // Each change, including clearing, gets a new number, which lets a delayed action see whether
    // its text is still the current one. Clearing the text does not hide the bar; that is left to
    // hide_status_bar_if_empty().
    status_text_ = !text.isEmpty();
    ++status_generation_;
    if (status_text_)
        host_.set_status_bar_visible(true);
    host_.set_update_status(text, colour, std::move(on_click));
}

void UpdateController::start_progress(const QString& label, bool determinate)
{
    progress_shown_ = true;
    host_.set_status_bar_visible(true);
    host_.start_progress(label, determinate);
}

void UpdateController::stop_progress()
{
    // May be called without a visible bar, so the several paths that end a run need not know
    // whether another one has already stopped it.
    if (!progress_shown_)
        return;
    progress_shown_ = false;
    host_.stop_progress();
}

void UpdateController::start_check_animation()
{
    dots_timer_->stop();
    dots_ = 0;
    animation_shown_ = true;
    host_.set_status_bar_visible(true);
    host_.set_check_animation(QString());
    dots_timer_->start();
}

void UpdateController::stop_check_animation()
{
    dots_timer_->stop();
    if (animation_shown_) {
        animation_shown_ = false;
        // An absent value removes the animation, whereas the empty string passed by
        // start_check_animation() is its first frame, without dots.
        host_.set_check_animation(std::nullopt);
    }
}

void UpdateController::check_updates_in_background()
{
    if (!update_server_configured(settings_)) {
        // Nothing to ask: the built-in address is a placeholder.
        OST_LOG_INFO(update_log(), "No update server is configured; the update check is skipped.");
        hide_status_bar_if_empty();
        return;
    }
    // Tested before anything on screen is changed. The decision that counts is still the atomic
    // one in AutoUpdates::start(), and on_already_running below undoes the animation if another
    // check got in between.
    if (is_update_check_running()) {
        // Another check owns the status bar; this one shows nothing and ends.
        OST_LOG_WARNING(update_log(), "Update check is already running.");
        return;
    }
    start_check_animation();
    if (status_text_)
        set_status(QString(), QColor(), nullptr);
    // The previous updater drops its waiting archive and is deleted from the event loop. Its
    // progress bar is stopped here because its own delayed stop will no longer reach the
    // controller.
    if (updater_) {
        updater_->on_close();
        updater_->deleteLater();
        stop_progress();
    }
    // Each callback remembers the number of its updater. The old object lives until the event loop
    // deletes it, and anything it still reports then fails the comparison and is ignored.
    const int generation = ++updater_generation_;
    auto current = [this, generation] { return generation == updater_generation_; };

    AutoUpdates::Callbacks callbacks;
    callbacks.on_update_available = [this, current](const UpdateInfo& info) { if (current()) handle_update_available(info); };
    callbacks.on_no_update = [this, current] { if (current()) handle_no_update(); };
    callbacks.on_error = [this, current](const QString& error) { if (current()) handle_update_error(error); };
    callbacks.on_download_start = [this, current] { if (current()) stop_check_animation(); };
    callbacks.on_already_running = [this, current] {
        if (!current())
            return;
        stop_check_animation();
        hide_status_bar_if_empty();
    };
    callbacks.on_install_failure = [this, current](const QString& error) {
        if (!current())
            return;
        show_error(QStringLiteral("Update Error"),
                   QStringLiteral("An error occurred during the update process:\n\n%1").arg(error), host_.dialog_parent());
        if (updater_)
            updater_->on_close();
    };
    callbacks.on_handed_off = [this, current] { if (current()) host_.close_main_window(); };

    AutoUpdates::Progress progress;
    progress.start = [this, current](const QString& label) { if (current()) start_progress(label, true); };
    progress.update = [this, current](double percent, const QString& label) {
        // A report that arrives after the bar has been taken down must not reach the host.
        if (current() && progress_shown_)
            host_.update_progress(percent, label);
    };
    progress.stop = [this, current] { if (current()) stop_progress(); };

    updater_ = new AutoUpdates(settings_, std::move(callbacks), std::move(progress), this);
    updater_->start();
}

void UpdateController::handle_update_available(const UpdateInfo& info)
{
    stop_check_animation();
    // Nothing is installed yet: the verified archive waits until the user clicks this text.
    set_status(QStringLiteral("\u2713\u21bb New Version %1 is ready! Click to install...").arg(info.latest_version),
               QColor(0, 100, 0), [this, info] { prompt_to_install_directly(info); });
}

void UpdateController::handle_no_update()
{
    stop_check_animation();
    OST_LOG_INFO(update_log(), "Callback: No update available.");
    set_status(QStringLiteral("You are using the latest version..."), QColor(Qt::magenta), nullptr);
    const int generation = status_generation_;
    QTimer::singleShot(settings_.timings.latest_linger, this, [this, generation] {
        // Only the text set here is cleared; a newer status stays.
        if (generation == status_generation_)
            clear_and_hide_status();
    });
}

void UpdateController::handle_update_error(const QString& error_message)
{
    stop_check_animation();
    OST_LOG_ERROR(update_log(), "Callback: Update error: {}", s(error_message));
    set_status(QStringLiteral("Update check failed."), QColor(Qt::red), nullptr);
}

void UpdateController::prompt_to_install_directly(const UpdateInfo& info)
{
    const bool confirmed = ui().ask_yes_no(
        QStringLiteral("Update Confirmation"),
        QStringLiteral("The application will close to install the update and then restart.\n"
                       "Please save your work before proceeding."),
        host_.dialog_parent());
    // Tested after the dialog, because the updater may have gone while the question was open.
    if (!updater_)
        return;
    if (confirmed) {
        // Set before the installation starts, so that on_close() leaves the archive alone when the
        // window closes during the hand-off.
        updater_->update_initiated = true;
        updater_->install_update();
    } else {
        updater_->on_close();
        clear_and_hide_status();
    }
}

void UpdateController::clear_and_hide_status()
{
    set_status(QString(), QColor(), nullptr);
    hide_status_bar_if_empty();
}

void UpdateController::hide_status_bar_if_empty()
{
    // Text, check animation and progress bar share the status bar, so it is hidden only when none
    // of the three is in use.
    if (!status_text_ && !animation_shown_ && !progress_shown_)
        host_.set_status_bar_visible(false);
}

void UpdateController::install_updates()
{
    if (!update_server_configured(settings_)) {
        OST_LOG_INFO(update_log(), "No update server is configured; the manual update check is not made.");
        show_info(QStringLiteral("Check for Updates"),
                  QStringLiteral("No update server is configured for this installation, so updates cannot be "
                                 "checked here. The address is set as base_url in section [update] of "
                                 "hesk/app_support/settings.ini."),
                  host_.dialog_parent());
        return;
    }
    // A manual check does not take the process-wide flag, so it has its own marker; testing both
    // prevents it from starting beside a background run or another manual check.
    if (is_update_check_running() || manual_running_) {
        show_info(QStringLiteral("In Progress"), QStringLiteral("An update check is already in progress."),
                  host_.dialog_parent());
        return;
    }
    manual_running_ = true;
    start_progress(QStringLiteral("Checking for updates..."), false);
    check_for_updates(*network_, settings_, this, [this](CheckOutcome outcome) {
        // Cleared before any dialog opens, so the check no longer counts as running while the user
        // reads the result.
        manual_running_ = false;
        stop_progress();
        switch (outcome.kind) {
        case CheckOutcome::Kind::Failed:
            show_error(QStringLiteral("Update Check Failed"),
                       QStringLiteral("An error occurred while checking for updates:\n\n%1").arg(outcome.error),
                       host_.dialog_parent());
            break;
        case CheckOutcome::Kind::UpdateAvailable:
            if (ui().ask_yes_no(QStringLiteral("Update Available"),
                                QStringLiteral("A new version (%1) of Ostrivan is available.\n\n"
                                               "Would you like to download and install it now?")
                                    .arg(outcome.info.latest_version),
                                host_.dialog_parent()))
                check_updates_in_background();
            break;
        case CheckOutcome::Kind::NoUpdate:
            show_info(QStringLiteral("Up to Date"), QStringLiteral("You are using the latest version of Ostrivan."),
                      host_.dialog_parent());
            break;
        }
    });
}

}  // namespace ostrivan
