// Tests of the updater: version comparison, settings, archive unpacking,
// hand-off scripts, and the whole check / download / install flow against a
// small HTTP server of our own on 127.0.0.1. Nothing here reaches any other
// address.
#include "shell/app_update_v1.h"

#include "shell/app_utils.h"
#include "shell/user_interaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace ostrivan {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The updater's log file goes to a temporary folder, not the build tree.
class LogFolderEnvironment : public ::testing::Environment {
public:
    // GoogleTest calls this once before the first test and TearDown once after the last, so one
    // log folder serves the whole run.
    void SetUp() override { set_log_folder_override(fs::path(folder_.path().toStdString())); }
    // The override is lifted while folder_ still exists; the folder is deleted later, with the
    // environment object.
    void TearDown() override { set_log_folder_override(std::nullopt); }

private:
    QTemporaryDir folder_;
};
// Registration has to happen before the tests are run, hence the initialiser of a namespace-level
// variable that nothing else reads. GoogleTest takes ownership of the object, so there is no
// matching delete.
[[maybe_unused]] ::testing::Environment* const log_environment =
    ::testing::AddGlobalTestEnvironment(new LogFolderEnvironment);

// Keeps the event loop turning while it waits, because TestServer answers from this same thread
// and a blocking wait would stop it. The condition is tested first, so one that already holds
// returns true at once; false means that the time ran out.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for the full time whatever happens. Tests use it before checking that
// something did not occur, so that a late timer or reply has had its chance.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// ---------------------------------------------------------------------------
// A tiny HTTP/1.1 server: one response per connection, then close.

struct Route {
    // Normal sends the whole body with its length. NoLength leaves the length out, so the end of
    // the connection marks the end of the body. Stall and Broken announce the full length but send
    // half; Stall then stays silent, while Broken closes the connection.
    enum class Mode { Normal, NoLength, Stall, Broken };
    // Defaults and the implicit conversion let tests write a route as {200, body}, or as {302, {},
    // target} for a redirect.
    Route(int status_ = 200, QByteArray body_ = {}, QByteArray location_ = {}, Mode mode_ = Mode::Normal)
        : status(status_), body(std::move(body_)), location(std::move(location_)), mode(mode_)
    {
    }
    int status;
    QByteArray body;
    QByteArray location;  // for redirects
    Mode mode;
};

// Answers requests from a table of routes and logs them as "GET /path". A connection goes from
// newConnection to on_data(), which gathers the header, looks up the route and writes the reply.
// It runs on the test's own thread, so it makes progress only while events are processed.
class TestServer : public QObject {
public:
    TestServer()
    {
        // Port 0 lets the system pick a free port, so several servers can live at once; url() puts
        // the chosen port into the address.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Sockets stay alive until the server is destroyed, as nothing here deletes them
                // earlier. That keeps the pointers used as keys in buffers_ unique: no later
                // connection can get the address, and with it the old buffer, of an earlier one.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    // Setting a path again replaces its route, which lets a test change the answer between two
    // checks.
    void route(const QString& path, Route r) { routes_[path] = std::move(r); }
    // A route for one method only ("GET", "HEAD"), taking precedence over the path's.
    void route(const QString& method, const QString& path, Route r) { routes_[method + ' ' + path] = std::move(r); }
    void remove(const QString& path) { routes_.erase(path); }
    const std::vector<QString>& requests() const { return requests_; }  // "GET /path"
    int count(const QString& request) const
    {
        // The method is part of the text compared, so "GET /x" does not count a HEAD request for
        // the same path.
        return static_cast<int>(std::count(requests_.begin(), requests_.end(), request));
    }

private:
    void on_data(QTcpSocket* socket)
    {
        // TCP may deliver the header in several pieces, so they are collected per socket until the
        // blank line that ends the header has arrived.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        // The property stops a second reply on the same connection if more data comes in after the
        // first request was answered.
        if (end < 0 || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // The request line "GET /updates/version.txt HTTP/1.1" splits into three parts at its
        // blanks. value() gives an empty array for a part that is absent, so a malformed line ends
        // in the 404 below rather than in an index error.
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray method = line.value(0);
        const QString path = QString::fromLatin1(line.value(1));
        requests_.push_back(QString::fromLatin1(method) + QLatin1Char(' ') + path);
        // The key with the method, such as "HEAD /a.zip", is tried before the plain path. This
        // lets a test answer HEAD and GET for one address differently.
        auto it = routes_.find(QString::fromLatin1(method) + QLatin1Char(' ') + path);
        if (it == routes_.end())
            it = routes_.find(path);
        // Unknown paths get a 404, so leaving out a route is how the tests describe a missing
        // file.
        Route r = it == routes_.end() ? Route{404, "not found", {}, Route::Mode::Normal} : it->second;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Status\r\nConnection: close\r\n";
        if (!r.location.isEmpty())
            head += "Location: " + r.location + "\r\n";
        // The length of the full body is announced for HEAD too, as HTTP intends, and for Stall
        // and Broken, where the client can tell from it that the body was cut short.
        if (r.mode != Route::Mode::NoLength)
            head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        // HEAD is finished before the mode is looked at. A route that stalls or breaks therefore
        // still answers HEAD in full, and the fault first shows during the download.
        if (method == "HEAD") {
            socket->disconnectFromHost();
            return;
        }
        switch (r.mode) {
        case Route::Mode::Normal:
        case Route::Mode::NoLength:
            // In pieces, so the client sees the body arrive over time.
            for (qsizetype at = 0; at < r.body.size(); at += 16384)
                socket->write(r.body.mid(at, 16384));
            // Qt closes the socket after the data still waiting has been written, so the body is
            // not cut off here.
            socket->disconnectFromHost();
            break;
        case Route::Mode::Stall:
            socket->write(r.body.left(r.body.size() / 2));  // and then nothing, connection kept open
            break;
        case Route::Mode::Broken:
            socket->write(r.body.left(r.body.size() / 2));
            // Pushes the first half out before closing, so the client meets a transfer that breaks
            // midway.
            socket->flush();
            socket->disconnectFromHost();
            break;
        }
    }

    QTcpServer server_;
    std::map<QString, Route> routes_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<QString> requests_;
};

// ---------------------------------------------------------------------------
// Archives and keys made at run time.

struct KeyPair {
    // Both arrays must have their full size before the constructor runs, because libsodium writes
    // straight into their memory.
    QByteArray public_key{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secret_key{crypto_sign_SECRETKEYBYTES, '\0'};
    KeyPair()
    {
        // sodium_init() returns 1 when the library was already set up, which is normal here as
        // many pairs are made; only a negative result is a failure.
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium");
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(public_key.data()),
                            reinterpret_cast<unsigned char*>(secret_key.data()));
    }
    // Returns the detached signature alone, without the data, which is the form served as the
    // ".zip.sig" file.
    QByteArray sign(const QByteArray& data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()),
                             reinterpret_cast<const unsigned char*>(secret_key.constData()));
        return signature;
    }
};

// A ZIP archive holding `entries` (name -> content); a name ending in "/" is a folder.
QByteArray make_zip(const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    // libzip builds the archive in a file, so a temporary folder holds it until its bytes have
    // been read back. Names are stored as they are given, which is how the tests get entries such
    // as "../evil.txt".
    QTemporaryDir dir;
    const QString path = dir.filePath("a.zip");
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open");
    for (const auto& [name, content] : entries) {
        // The content given for a folder entry is ignored.
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // With a last argument of 0, libzip neither copies nor frees the bytes. They have to stay
        // valid until zip_close(), which holds because they belong to the caller's entries.
        zip_source_t* source = zip_source_buffer(zip, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
        if (zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add");
    }
    // The archive is written at this point, so the file must not be read before the call has
    // succeeded.
    if (zip_close(zip) != 0)
        throw std::runtime_error("zip_close");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Random data hardly compresses, so an archive is about as large as what goes into it. The
// progress test relies on this: 150000 bytes stay large enough for many steps.
QByteArray random_bytes(int size)
{
    QByteArray bytes(size, '\0');
    randombytes_buf(bytes.data(), static_cast<size_t>(size));
    return bytes;
}

// Lists regular files relative to root with forward slashes. Folders are left out, so an empty
// folder does not show, and a root that does not exist gives an empty list.
std::vector<std::string> files_below(const fs::path& root)
{
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::exists(root, ec))
        return found;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            found.push_back(fs::relative(it->path(), root).generic_string());
    // The order of directory iteration is unspecified; sorting makes the list comparable with a
    // fixed one.
    std::sort(found.begin(), found.end());
    return found;
}

// A missing or unreadable file reads as empty, so comparing it with an expected archive fails
// without a crash.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---------------------------------------------------------------------------
// The main window's side, recorded.

class FakeHost : public UpdateHost {
public:
    // One run lasts from start_progress() to the next start. Its updates stay after the display
    // has been stopped, so tests can look at the whole course afterwards.
    struct Progress {
        bool determinate = false;
        std::vector<std::pair<double, QString>> updates;  // starting label first
    };
    QString status_text;
    QColor status_colour;
    std::function<void()> status_click;
    std::vector<QString> status_history;
    bool animation = false;
    // Stays true once an animation was shown, so a test can prove that none appeared even for a
    // moment.
    bool animation_ever = false;
    std::vector<QString> dots_seen;
    bool progress_shown = false;
    std::vector<Progress> progress_runs;
    bool status_bar_visible = true;
    bool closed = false;

    void set_update_status(const QString& text, const QColor& colour, std::function<void()> on_click) override
    {
        status_text = text;
        status_colour = colour;
        status_click = std::move(on_click);
        status_history.push_back(text);
    }
    void set_check_animation(std::optional<QString> dots) override
    {
        // No value ends the animation, while an empty text is its first step with no dots yet; the
        // two must not be confused.
        animation = dots.has_value();
        if (dots) {
            animation_ever = true;
            dots_seen.push_back(*dots);
        }
    }
    void start_progress(const QString& label, bool determinate) override
    {
        // The window has room for one progress display, so whoever starts another must have
        // stopped the first.
        EXPECT_FALSE(progress_shown) << "a second progress display while one is shown";
        progress_shown = true;
        // The starting label is stored as an update at 0 percent, which is why updates.front()
        // holds it in the tests.
        progress_runs.push_back({determinate, {{0.0, label}}});
    }
    void update_progress(double percent, const QString& label) override
    {
        EXPECT_TRUE(progress_shown);
        // The expectation above does not stop the test, so this guard keeps back() from being
        // called on an empty list.
        if (!progress_runs.empty())
            progress_runs.back().updates.emplace_back(percent, label);
    }
    void stop_progress() override { progress_shown = false; }
    void set_status_bar_visible(bool visible) override { status_bar_visible = visible; }
    void close_main_window() override { closed = true; }
    QWidget* dialog_parent() override { return nullptr; }
};

// ---------------------------------------------------------------------------

struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersions, OrdersDottedWholeNumbersAndReadsMalformedVersionsAsZero)
{
    // Missing parts count as zero, so 1.1 equals 1.1.0, and parts compare as numbers, so 1.10
    // beats 1.9. One bad part makes the whole version zero: "1.2.0-beta" equals 0.0.0 and is below
    // 0.0.1, so such a text can never look like an update. A number too large to hold is treated
    // the same way.
    const VersionCase cases[] = {
        {"1.1.0", "1.1.0", 0},    {"1.1", "1.1.0", 0},       {"1.1.0", "1.1", 0},
        {"1.10.0", "1.9.0", 1},   {"1.9.0", "1.10.0", -1},   {"1.10", "1.9.5", 1},
        {"1.1.0.1", "1.1.0", 1},  {"1.1.0", "1.1.0.1", -1},  {"2", "1.99.99", 1},
        {"1.2.0-beta", "0.0.0", 0}, {"1.2.0-beta", "0.0.1", -1}, {"2.0-beta", "0.0.0", 0},
        {"2.0-beta", "1.0", -1},  {"1.1.1", "1.1.0", 1},     {"1.0.9", "1.1.0", -1},
        {"", "0", 0},             {"1..2", "0.0.0", 0},      {"1.2.", "0", 0},
        {" 1.2", "0", 0},         {"-1.0", "0", 0},          {"+1", "0", 0},
        {"01.02", "1.2", 0},      {"99999999999999999999", "0", 0},
        {"10.0.0", "9.99.99", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UpdateAddress, OnlyHttpsOrLoopbackHttpIsAllowed)
{
    // The whole 127.x.x.x block is loopback, not just 127.0.0.1. The host "127.0.0.1.evil.example"
    // is a name that merely begins like an address, so comparing the start of the text would let
    // it through.
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.ostrivan.example/", true},
        {"https://updates.ostrivan.example/v/ostrivan_1.2.0.zip", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.5.6.7/", true},
        {"http://[::1]:99/", true},
        {"http://localhost/", true},
        {"http://updates.ostrivan.example/", false},
        {"http://192.168.1.10/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"https://", false},
        {"not a url", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(is_allowed_update_url(QUrl(QString::fromLatin1(url))), allowed) << url;
}

TEST(UpdateSettingsFile, ReadsAddressAndKeyAndKeepsTheBuiltInKeyWhenTheFileIsBroken)
{
    QTemporaryDir dir;
    const fs::path ini = dir.filePath("settings.ini").toStdString();
    const QByteArray key = QByteArray(32, '\x5a');

    // The file has not been written yet, so both values must come from the built-in defaults.
    const UpdateSettings missing = load_update_settings(ini);
    EXPECT_EQ(missing.base_url, QUrl(QString::fromLatin1(UPDATE_BASE_URL)));
    EXPECT_EQ(missing.public_key.toHex(), QByteArray(UPDATE_PUBLIC_KEY_HEX));
    EXPECT_EQ(missing.public_key.size(), 32);

    // Covers several reading rules at once: a value in another section is ignored, option names
    // match in any case, blanks around values are dropped, and a final slash is added, turning
    // "/srv" into "/srv/". Without that slash, resolving "version.txt" against the address would
    // replace "srv" instead of going below it.
    std::ofstream(ini) << "; comment\n[other]\nbase_url = https://wrong.example/\n"
                       << "[update]\nBASE_URL = http://127.0.0.1:9/srv  \npublic_key=" << key.toHex().toStdString()
                       << "\n";
    const UpdateSettings set = load_update_settings(ini);
    EXPECT_EQ(set.base_url, QUrl("http://127.0.0.1:9/srv/"));
    EXPECT_EQ(set.public_key, key);

    // Both values are unusable here: the address does not parse, and "1234zz" is neither pure hex
    // nor 32 bytes long. Each falls back to its built-in value.
    std::ofstream(ini) << "[update]\nbase_url = ::no url::\npublic_key = 1234zz\n";
    const UpdateSettings broken = load_update_settings(ini);
    EXPECT_EQ(broken.base_url, QUrl(QString::fromLatin1(UPDATE_BASE_URL)));
    EXPECT_EQ(broken.public_key.toHex(), QByteArray(UPDATE_PUBLIC_KEY_HEX));

    // A file that does not parse is not used at all.
    std::ofstream(ini) << "[update]\npublic_key = " << key.toHex().toStdString() << "\nnot an option line\n";
    // The key line itself is valid and stands before the bad one, so this shows that values read
    // before a parse error are dropped too.
    EXPECT_EQ(load_update_settings(ini).public_key.toHex(), QByteArray(UPDATE_PUBLIC_KEY_HEX));
}

TEST(UpdateSettingsFile, IsReadFromTheSupportFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("hesk/app_support");
    std::ofstream(dir.filePath("hesk/app_support/settings.ini").toStdString())
        << "[update]\nbase_url = https://mirror.example/ostrivan/\n";
    // The root is process-wide. It is set back as soon as the settings are read, before the
    // temporary folder disappears.
    set_resource_root(dir.path().toStdString());
    const UpdateSettings s = load_update_settings();
    set_resource_root(fs::current_path());
    EXPECT_EQ(s.base_url, QUrl("https://mirror.example/ostrivan/"));
}

TEST(Signature, AcceptsOnlyTheMakersDetachedSignatureOfTheSameBytes)
{
    const KeyPair maker, other;
    const QByteArray data = random_bytes(5000);
    const QByteArray good = maker.sign(data);
    EXPECT_TRUE(verify_signature(data, good, maker.public_key));
    EXPECT_FALSE(verify_signature(data, other.sign(data), maker.public_key));
    EXPECT_FALSE(verify_signature(data, good, other.public_key));
    QByteArray changed = data;
    // Flips the lowest bit of one byte out of 5000; the signature must not fit any more.
    changed[1234] = static_cast<char>(changed[1234] ^ 1);
    EXPECT_FALSE(verify_signature(changed, good, maker.public_key));
    EXPECT_FALSE(verify_signature(data, QByteArray(), maker.public_key));
    // An Ed25519 signature has 64 bytes. One of 63, an empty one and an empty key must give false,
    // not a read past the end.
    EXPECT_FALSE(verify_signature(data, good.left(63), maker.public_key));
    EXPECT_FALSE(verify_signature(data, good, QByteArray()));
}

// ---------------------------------------------------------------------------

TEST(UnpackArchive, RefusesEntriesThatWouldLandOutsideTheFolderAndWritesNothing)
{
    // Both kinds of slash, drive letters and absolute paths are covered whatever the platform.
    // "a/../../evil.txt" goes one level down and two up, so it ends one level above the folder.
    // Names that end in ".." are refused although "sub/.." would stay inside.
    const char* bad_names[] = {"../evil.txt",      "a/../../evil.txt", "/etc/evil.txt", "..\\evil.txt",
                               "a\\..\\..\\evil",  "C:\\evil.txt",     "C:evil.txt",   "..",
                               "sub/.."};
    for (const char* bad : bad_names) {
        QTemporaryDir dir;
        // The target lies one level below the temporary folder, so a file that climbs out by one
        // level is still seen by files_below() further down.
        const fs::path dest = fs::path(dir.path().toStdString()) / "unpack";
        fs::create_directory(dest);
        // The good entry comes first. An unpacker that checked names one at a time while writing
        // would already have left the installer on disk when it met the bad one.
        const QByteArray zip = make_zip({{"ostrivan_setup.exe", "installer"}, {bad, "payload"}});
        try {
            unpack_archive(zip, dest);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("refused")) << bad;
        }
        EXPECT_TRUE(files_below(dir.path().toStdString()).empty()) << bad;
    }
}

TEST(UnpackArchive, UnpacksFoldersAndFilesAndFindsTheInstaller)
{
    QTemporaryDir dir;
    const fs::path dest = dir.path().toStdString();
    const QByteArray big = random_bytes(100000);
    // "docs/sub" has no entry of its own, so the unpacker must create missing parent folders.
    // "./notes.txt" must land as plain "notes.txt".
    unpack_archive(make_zip({{"readme.txt", "hello"},
                             {"Ostrivan_Setup_1.1.1.exe", big},
                             {"docs/", {}},
                             {"docs/sub/ostrivan_inner.exe", "nested"},
                             {"./notes.txt", "n"}}),
                   dest);
    // The order is by byte value, which puts the capital "O" before the small letters.
    EXPECT_EQ(files_below(dest), (std::vector<std::string>{"Ostrivan_Setup_1.1.1.exe", "docs/sub/ostrivan_inner.exe",
                                                           "notes.txt", "readme.txt"}));
    EXPECT_EQ(read_file(QString::fromStdString((dest / "Ostrivan_Setup_1.1.1.exe").string())), big);
    // The capital letters in "Ostrivan_Setup" do not matter, and the nested "ostrivan_inner.exe"
    // is passed over.
    EXPECT_EQ(find_installer(dest), dest / "Ostrivan_Setup_1.1.1.exe");

    // Only the top level counts, the name must start with "ostrivan" and end with ".exe".
    QTemporaryDir other;
    const fs::path o = other.path().toStdString();
    // Each name breaks one rule: the first lies in a sub-folder, the second has the wrong ending,
    // the third the wrong beginning, and the last goes on after ".EXE".
    unpack_archive(make_zip({{"setup/ostrivan_setup.exe", "x"}, {"ostrivan.txt", "x"}, {"my_ostrivan.exe", "x"},
                             {"OSTRIVAN.EXE.bak", "x"}}),
                   o);
    EXPECT_EQ(find_installer(o), std::nullopt);

    QTemporaryDir two;
    const fs::path t = two.path().toStdString();
    unpack_archive(make_zip({{"ostrivan_z.exe", "z"}, {"ostrivan_a.exe", "a"}, {"ostrivan_m.exe/", {}}}), t);
    // Two files qualify, and the first by name wins although "z" was stored first, so the choice
    // does not depend on archive order. The folder named "ostrivan_m.exe" is no candidate.
    EXPECT_EQ(find_installer(t), t / "ostrivan_a.exe");
}

TEST(UnpackArchive, RejectsDataThatIsNoZipArchive)
{
    QTemporaryDir dir;
    // The text begins with the ZIP signature but has no directory of entries, so looking at the
    // first bytes alone would not be enough to reject it.
    EXPECT_THROW(unpack_archive(QByteArray("PK\x03\x04 not really"), dir.path().toStdString()), std::runtime_error);
    EXPECT_THROW(unpack_archive(QByteArray(), dir.path().toStdString()), std::runtime_error);
    EXPECT_TRUE(files_below(dir.path().toStdString()).empty());
}

// ---------------------------------------------------------------------------

TEST(HandoffScript, WindowsScriptQuotesEveryPathAndDoublesPercentSigns)
{
    HandoffPaths p;
    p.pid = 4242;
    // The paths hold blanks, "&", "%", brackets, "^" and "!", all of which mean something to the
    // Windows command processor outside quotes or, for "%", even inside them.
    p.installer = R"(C:\Users\A&B %USERNAME%\Temp\Ostrivan_update_x1\Ostrivan_update_17\ostrivan_setup.exe)";
    p.install_dir = R"(C:\Program Files (x86)\Ostrivan ^!\)";
    p.unpack_dir = R"(C:\Users\A&B %USERNAME%\Temp\Ostrivan_update_x1\Ostrivan_update_17)";
    p.archive = R"(C:\Users\A&B %USERNAME%\Temp\Ostrivan_update_x1\Ostrivan_update.zip)";
    p.work_dir = R"(C:\Users\A&B %USERNAME%\Temp\Ostrivan_update_x1)";
    // In a batch file %NAME% is replaced even between quotes, so a percent sign in a path is
    // doubled, while the script's own %ERRORLEVEL% and %new_exe_path% stay single. The final
    // backslash of the installation folder is dropped, because a backslash before the closing
    // quote would escape it.
    const QString expected = QStringLiteral(
        "@echo off\r\n"
        "    chcp 65001 > nul\r\n"
        "    echo Waiting for main application (PID: 4242) to close...\r\n"
        "    :wait_loop\r\n"
        "    tasklist /FI \"PID eq 4242\" 2>NUL | find /I \"4242\" >NUL\r\n"
        "    if \"%ERRORLEVEL%\"==\"0\" (\r\n"
        "        timeout /t 1 /nobreak > nul & goto wait_loop\r\n"
        "    )\r\n"
        "    echo Running installer: \"C:\\Users\\A&B %%USERNAME%%\\Temp\\Ostrivan_update_x1\\Ostrivan_update_17\\ostrivan_setup.exe\"\r\n"
        "    start \"\" /wait \"C:\\Users\\A&B %%USERNAME%%\\Temp\\Ostrivan_update_x1\\Ostrivan_update_17\\ostrivan_setup.exe\" /SILENT /DIR=\"C:\\Program Files (x86)\\Ostrivan ^!\"\r\n"
        "    echo Starting new version of Ostrivan...\r\n"
        "    set \"new_exe_path=C:\\Program Files (x86)\\Ostrivan ^!\\Ostrivan.exe\"\r\n"
        "    if exist \"%new_exe_path%\" ( start \"\" \"%new_exe_path%\" )\r\n"
        "    echo Cleaning up...\r\n"
        "    rd /s /q \"C:\\Users\\A&B %%USERNAME%%\\Temp\\Ostrivan_update_x1\\Ostrivan_update_17\"\r\n"
        "    del /f /q \"C:\\Users\\A&B %%USERNAME%%\\Temp\\Ostrivan_update_x1\\Ostrivan_update.zip\"\r\n"
        "    rd /s /q \"C:\\Users\\A&B %%USERNAME%%\\Temp\\Ostrivan_update_x1\"\r\n");
    EXPECT_EQ(windows_installer_script(p).toStdString(), expected.toStdString());

    // A drive root keeps a form whose closing quote is not escaped.
    p.install_dir = R"(D:\)";
    // "D:" without its backslash would mean the current folder on that drive, so the root cannot
    // simply lose it. Adding a dot keeps the meaning and moves the backslash away from the quote.
    EXPECT_THAT(windows_installer_script(p).toStdString(), HasSubstr("/DIR=\"D:\\.\"\r\n"));

    // Paths that cannot be quoted safely are refused rather than written.
    for (const char* bad : {"C:\\a\"b", "C:\\a\r\nb", "C:\\a\nrd /s /q C:\\"}) {
        // Works on a copy so that the installer path is the one thing wrong. A quote would end the
        // quoting early, and a line break would start a new command.
        HandoffPaths q = p;
        q.installer = bad;
        EXPECT_THROW(windows_installer_script(q), std::invalid_argument) << bad;
    }
}

TEST(HandoffScript, PosixScriptSingleQuotesEveryPath)
{
    HandoffPaths p;
    p.pid = 77;
    // Nothing is special between single quotes except the quote itself. It is written as '\'' :
    // close, an escaped quote, open again.
    p.installer = "/tmp/w/it's/ostrivan_setup.exe";
    // Between double quotes the shell would replace $HOME and run `id`; the expected text keeps
    // both as plain characters.
    p.install_dir = "/opt/Ostrivan $HOME `id`";
    p.unpack_dir = "/tmp/w/it's";
    p.archive = "/tmp/w/Ostrivan_update.zip";
    p.work_dir = "/tmp/w";
    // The paths are quoted once, on assignment, and later used as "$name", whose content the shell
    // does not expand again. "kill -0" sends no signal and just asks whether the process exists.
    // Cleaning comes last, since the installer runs from the folder being removed, and "--" keeps
    // a path from being read as an option.
    const std::string expected =
        "#!/bin/sh\n"
        "pid=77\n"
        "installer='/tmp/w/it'\\''s/ostrivan_setup.exe'\n"
        "install_dir='/opt/Ostrivan $HOME `id`'\n"
        "unpack_dir='/tmp/w/it'\\''s'\n"
        "archive='/tmp/w/Ostrivan_update.zip'\n"
        "work_dir='/tmp/w'\n"
        "echo \"Waiting for main application (PID: $pid) to close...\"\n"
        "while kill -0 \"$pid\" 2>/dev/null; do\n"
        "    sleep 1\n"
        "done\n"
        "echo \"Running installer: $installer\"\n"
        "\"$installer\" /SILENT \"/DIR=$install_dir\"\n"
        "echo \"Starting new version of Ostrivan...\"\n"
        "new_exe_path=\"$install_dir/Ostrivan\"\n"
        "if [ -x \"$new_exe_path\" ]; then\n"
        "    \"$new_exe_path\" >/dev/null 2>&1 &\n"
        "fi\n"
        "echo \"Cleaning up...\"\n"
        "rm -rf -- \"$unpack_dir\"\n"
        "rm -f -- \"$archive\"\n"
        "rm -rf -- \"$work_dir\"\n";
    EXPECT_EQ(posix_installer_script(p).toStdString(), expected);
}

// ---------------------------------------------------------------------------
// The flow against the loopback server.

class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = fs::path(temp.path().toStdString());
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "install");
        // The flag is shared by the whole process, and a test that left it set would make the
        // checks of this one refuse to start.
        ASSERT_FALSE(is_update_check_running());
    }
    void TearDown() override
    {
        // The controller goes first because the next line checks that its end leaves no check
        // marked as running. Setting the flag to false afterwards keeps one failure from spreading
        // to the tests that follow.
        controller.reset();
        EXPECT_FALSE(is_update_check_running());
        set_update_check_running(false);
    }

    UpdateSettings settings() const
    {
        UpdateSettings s;
        s.base_url = server.url("/updates/");
        s.public_key = maker.public_key;
        s.temp_root = QString::fromStdString((root / "tmp").string());
        s.install_dir = QString::fromStdString((root / "install").string());
        // Timeouts are short so that stalled servers fail within a test, yet far below the waits
        // of several seconds around them. The lingering times are long enough to observe a text
        // and short enough to see it go.
        s.timings.check_timeout = std::chrono::milliseconds(1500);
        s.timings.transfer_timeout = std::chrono::milliseconds(700);
        s.timings.progress_linger = std::chrono::milliseconds(60);
        s.timings.latest_linger = std::chrono::milliseconds(150);
        s.timings.dots_interval = std::chrono::milliseconds(20);
        s.timings.close_delay = std::chrono::milliseconds(10);
        return s;
    }
    UpdateController& make_controller(UpdateSettings s)
    {
        controller = std::make_unique<UpdateController>(host, std::move(s));
        return *controller;
    }
    UpdateController& make_controller() { return make_controller(settings()); }

    // Serves version 1.2.0 with a signed archive holding `entries`.
    QByteArray publish(const std::vector<std::pair<std::string, QByteArray>>& entries,
                       const QString& version = "1.2.0")
    {
        const QByteArray zip = make_zip(entries);
        // The blanks and the line end around the number are deliberate: the reader has to trim
        // them before comparing versions.
        server.route("/updates/version.txt", {200, "  " + version.toLatin1() + "\r\n"});
        server.route("/updates/ostrivan_" + version + ".zip", {200, zip});
        // The signature covers the exact bytes served as the archive, so a test can break the
        // match by changing either of the two.
        server.route("/updates/ostrivan_" + version + ".zip.sig", {200, maker.sign(zip)});
        return zip;
    }
    QByteArray publish_default() { return publish({{"ostrivan_setup_1.2.0.exe", random_bytes(150000)}, {"readme.txt", "r"}}); }

    bool wait_for_status(const QString& needle, int ms = 10000)
    {
        return wait_until([&] { return host.status_text.contains(needle); }, ms);
    }
    // Waits for both signs of the end, the flag and the animation, as either alone could change a
    // moment before the other.
    bool wait_background_end(int ms = 10000)
    {
        return wait_until([&] { return !is_update_check_running() && !host.animation; }, ms);
    }
    std::vector<std::string> temp_files() const { return files_below(root / "tmp"); }

    QTemporaryDir temp;
    fs::path root;
    TestServer server;
    KeyPair maker;
    FakeHost host;
    // Becomes the active interaction for the length of the test. Inside the tests this name hides
    // the free function ui().
    ScriptedUserInteraction ui;
    // Declared last and so destroyed first: the controller holds a reference to host, which must
    // outlive it even when TearDown is not reached.
    std::unique_ptr<UpdateController> controller;
};

TEST_F(UpdateFlow, NewerVersionIsDownloadedWithProgressAndOffered)
{
    const QByteArray zip = publish_default();
    auto& c = make_controller();
    c.check_updates_in_background();
    // No events have been processed yet, so the animation and the flag must be set within the call
    // itself. A second click right after it would otherwise slip through.
    EXPECT_TRUE(host.animation);
    EXPECT_TRUE(is_update_check_running());
    ASSERT_TRUE(wait_for_status("ready")) << host.status_text.toStdString();

    EXPECT_EQ(host.status_text, QString::fromUtf8("✓↻ New Version 1.2.0 is ready! Click to install..."));
    EXPECT_EQ(host.status_colour, QColor(0, 100, 0));
    EXPECT_TRUE(host.status_click);
    EXPECT_FALSE(host.animation);
    EXPECT_FALSE(is_update_check_running());
    // The order is part of the contract: HEAD confirms that the archive exists before progress is
    // shown, and the signature is fetched after the archive.
    EXPECT_EQ(server.requests(), (std::vector<QString>{"GET /updates/version.txt", "HEAD /updates/ostrivan_1.2.0.zip",
                                                       "GET /updates/ostrivan_1.2.0.zip",
                                                       "GET /updates/ostrivan_1.2.0.zip.sig"}));

    ASSERT_EQ(host.progress_runs.size(), 1u);
    const auto& run = host.progress_runs[0];
    EXPECT_TRUE(run.determinate);
    // 150000 / 8192 is about 18 pieces. Asking for five leaves room for pieces that arrive
    // together.
    ASSERT_GE(run.updates.size(), 5u);  // 150 kB in chunks of 8192 bytes
    EXPECT_EQ(run.updates.front().second, "Downloading: 0%");
    EXPECT_EQ(run.updates.back(), std::make_pair(100.0, QString("Download complete.")));
    // Leaves out the first entry, which is the starting label, and the last, which has a text of
    // its own. In between the percentage never falls and the label rounds down, so 42.9 reads
    // "42%".
    for (std::size_t i = 1; i + 1 < run.updates.size(); ++i) {
        const auto& [percent, label] = run.updates[i];
        EXPECT_GE(percent, run.updates[i - 1].first);
        EXPECT_EQ(label, QStringLiteral("Downloading: %1%").arg(static_cast<int>(std::floor(percent))));
    }
    EXPECT_TRUE(wait_until([&] { return !host.progress_shown; }, 2000)) << "the bar goes after its last text";

    // The archive lies, as downloaded, in a private folder made for this update.
    const QString archive = c.updater()->temp_installer_name();
    EXPECT_EQ(read_file(archive), zip);
    const QFileInfo folder(QFileInfo(archive).absolutePath());
    EXPECT_EQ(folder.absolutePath(), QString::fromStdString((root / "tmp").string()));
    EXPECT_TRUE(folder.fileName().startsWith("Ostrivan_update_"));
    // Something has to follow the prefix, so that updates do not share one folder name.
    EXPECT_NE(folder.fileName(), "Ostrivan_update_");
    // No right for group or others remains: the archive waits here until the user clicks, and
    // other accounts must not be able to swap it.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // The archive is the one file on disk; the signature is not stored beside it.
    EXPECT_EQ(temp_files(), (std::vector<std::string>{folder.fileName().toStdString() + "/Ostrivan_update.zip"}));
}

TEST_F(UpdateFlow, TheCheckAnimationCyclesItsDots)
{
    // The stall keeps the check open until its timeout of 1500 ms, long enough for six steps at 20
    // ms each.
    server.route("/updates/version.txt", {200, "1.2.0", {}, Route::Mode::Stall});
    auto& c = make_controller();
    c.check_updates_in_background();
    ASSERT_TRUE(wait_until([&] { return host.dots_seen.size() >= 6; }, 3000));
    // Six steps show one full cycle of four and the start of the next, so the return to no dots is
    // covered.
    EXPECT_EQ(std::vector<QString>(host.dots_seen.begin(), host.dots_seen.begin() + 6),
              (std::vector<QString>{"", ".", "..", "...", "", "."}));
    ASSERT_TRUE(wait_background_end());
    EXPECT_EQ(host.status_text, "Update check failed.");
}

// One server set-up with its expected outcome. The background and the manual check run the same
// list, so both must agree on what is a failure and what is simply no update.
struct OutcomeCase {
    const char* name;
    std::function<void(TestServer&, const QByteArray& zip)> serve;
    bool failure;           // else: no update
    const char* reason;     // in the manual check's error box
};

// None of these cases may lead to a download. Malformed version texts count as no update, while
// missing, slow, oversized or misdirected answers count as failures.
std::vector<OutcomeCase> outcome_cases()
{
    return {
        {"same version", [](TestServer& s, const QByteArray&) { s.route("/updates/version.txt", {200, "1.1.0\n"}); },
         false, ""},
        {"older version", [](TestServer& s, const QByteArray&) { s.route("/updates/version.txt", {200, "1.0.9"}); },
         false, ""},
        {"pre-release text", [](TestServer& s, const QByteArray&) { s.route("/updates/version.txt", {200, "1.2.0-beta"}); },
         false, ""},
        {"version.txt 404", [](TestServer&, const QByteArray&) {}, true,
         "Failed to read version.txt. Server returned status 404."},
        {"version.txt 500", [](TestServer& s, const QByteArray&) { s.route("/updates/version.txt", {500, "oops"}); },
         true, "status 500"},
        {"version.txt stalls", [](TestServer& s, const QByteArray&) {
             s.route("/updates/version.txt", {200, "1.2.0", {}, Route::Mode::Stall}); },
         true, "Network error while checking version.txt"},
        {"archive missing", [](TestServer& s, const QByteArray&) { s.route("/updates/version.txt", {200, "1.1.1"}); },
         true, "Update file missing on server. Status 404"},
        {"archive HEAD redirects", [](TestServer& s, const QByteArray& zip) {
             // A redirected HEAD is not followed and counts as a missing archive. The target does
             // serve the archive, so the redirect alone causes the failure. The actual download,
             // by contrast, may be redirected.
             s.route("/updates/version.txt", {200, "1.1.1"});
             s.route("/updates/ostrivan_1.1.1.zip", {302, {}, "/elsewhere/ostrivan_1.1.1.zip"});
             s.route("/elsewhere/ostrivan_1.1.1.zip", {200, zip}); },
         true, "Status 302"},
        {"redirect to a local file", [](TestServer& s, const QByteArray&) {
             // A redirect to a local file is not followed, so the 302 itself stays the final
             // status and is what the user is told.
             s.route("/updates/version.txt", {302, {}, "file:///etc/hostname"}); },
         true, "status 302"},
        // 0.0.0.0 is this machine but not a loopback address: plain HTTP to it is refused.
        {"redirect to plain HTTP off loopback", [](TestServer& s, const QByteArray&) {
             QUrl target = s.url("/moved/version.txt");
             target.setHost("0.0.0.0");
             s.route("/updates/version.txt", {302, {}, target.toEncoded()});
             // The target offers the installed version. If the redirect were followed, the result
             // would be "no update" instead of the expected failure.
             s.route("/moved/version.txt", {200, "1.1.0"}); },
         true, "refused redirect"},
        {"version.txt too large", [](TestServer& s, const QByteArray&) {
             // Without a limit on size, this row of digits would be read as a malformed version
             // and pass for no update.
             s.route("/updates/version.txt", {200, QByteArray(100000, '9')}); },
         true, "larger than"},
    };
}

TEST_F(UpdateFlow, BackgroundCheckTellsNoUpdateFromFailure)
{
    const QByteArray zip = make_zip({{"ostrivan_setup.exe", "x"}});
    for (const auto& c : outcome_cases()) {
        SCOPED_TRACE(c.name);
        // A new server and host for each case keep request counts, status texts and progress runs
        // from mixing.
        TestServer local;
        c.serve(local, zip);
        FakeHost h;
        UpdateSettings s = settings();
        s.base_url = local.url("/updates/");
        {
            // The inner block ends the controller before the last check, which then sees the
            // temporary folder as the controller leaves it.
            UpdateController controller_for_case(h, s);
            controller_for_case.check_updates_in_background();
            ASSERT_TRUE(wait_until([&] { return !is_update_check_running(); }, 8000));
            EXPECT_FALSE(h.animation);
            if (c.failure) {
                EXPECT_EQ(h.status_text, "Update check failed.");
                EXPECT_EQ(h.status_colour, QColor(Qt::red));
                EXPECT_FALSE(h.status_click);
                // Twice the 150 ms after which the "latest version" text is cleared, so a failure
                // text on the same timer would be gone by now.
                spin(300);
                EXPECT_EQ(h.status_text, "Update check failed.") << "the failure text stays";
            } else {
                EXPECT_EQ(h.status_text, "You are using the latest version...");
                EXPECT_EQ(h.status_colour, QColor(Qt::magenta));
                EXPECT_TRUE(h.status_bar_visible);
                ASSERT_TRUE(wait_until([&] { return h.status_text.isEmpty(); }, 2000));
                EXPECT_FALSE(h.status_bar_visible);
            }
            EXPECT_TRUE(h.progress_runs.empty()) << "nothing was downloaded";
            // Neither the archive nor the target of its redirect may be fetched, even where the
            // server would have delivered it.
            EXPECT_EQ(local.count("GET /updates/ostrivan_1.1.1.zip"), 0);
            EXPECT_EQ(local.count("GET /elsewhere/ostrivan_1.1.1.zip"), 0);
        }
        EXPECT_TRUE(temp_files().empty());
    }
}

TEST_F(UpdateFlow, ManualCheckTellsNoUpdateFromFailure)
{
    const QByteArray zip = make_zip({{"ostrivan_setup.exe", "x"}});
    for (const auto& c : outcome_cases()) {
        SCOPED_TRACE(c.name);
        TestServer local;
        c.serve(local, zip);
        FakeHost h;
        UpdateSettings s = settings();
        s.base_url = local.url("/updates/");
        UpdateController controller_for_case(h, s);
        // The script belongs to the fixture and lives through all cases, so the box of the case
        // before has to be cleared for the count below.
        ui.clear();
        controller_for_case.install_updates();
        // The display starts within install_updates(), before any reply. It is indeterminate
        // because a version check has no size to measure against.
        ASSERT_EQ(h.progress_runs.size(), 1u);
        EXPECT_FALSE(h.progress_runs[0].determinate);
        EXPECT_EQ(h.progress_runs[0].updates.front().second, "Checking for updates...");
        ASSERT_TRUE(wait_until([&] { return !ui.messages().empty(); }, 8000));
        EXPECT_FALSE(h.progress_shown);
        ASSERT_EQ(ui.messages().size(), 1u);
        const auto m = ui.messages()[0];
        if (c.failure) {
            EXPECT_EQ(m.title, "Update Check Failed");
            EXPECT_EQ(m.message_kind, MessageKind::Error);
            EXPECT_THAT(m.text.toStdString(), HasSubstr("An error occurred while checking for updates:\n\n"));
            EXPECT_THAT(m.text.toStdString(), HasSubstr(c.reason));
        } else {
            EXPECT_EQ(m.title, "Up to Date");
            EXPECT_EQ(m.text, "You are using the latest version of Ostrivan.");
        }
        EXPECT_FALSE(is_update_check_running()) << "the manual check does not set the flag";
    }
}

TEST_F(UpdateFlow, UnreachableServerIsAFailure)
{
    quint16 port = 0;
    {
        // Listening and closing again yields a port number on which nobody answers, so the
        // connection is refused at once instead of timing out.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        port = closed.serverPort();
    }
    UpdateSettings s = settings();
    s.base_url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    auto& c = make_controller(s);
    c.check_updates_in_background();
    ASSERT_TRUE(wait_background_end());
    EXPECT_EQ(host.status_text, "Update check failed.");

    // The same controller is used again, which shows that a failed background check leaves it
    // ready for a manual one.
    c.install_updates();
    ASSERT_TRUE(wait_until([&] { return !ui.messages().empty(); }));
    EXPECT_EQ(ui.messages()[0].title, "Update Check Failed");
}

TEST(UpdateServer, OnlyTheBuiltInPlaceholderCountsAsNotConfigured)
{
    const std::pair<const char*, bool> cases[] = {
        {UPDATE_BASE_URL, false},
        {"https://updates.ostrivan.example", false},  // the same address without its final slash
        {"https://mirror.example/ostrivan/", true},
        {"http://127.0.0.1:8080/updates/", true},
        {"http://updates.ostrivan.example/", true},  // not the placeholder: refused as plain HTTP when checked
    };
    for (const auto& [url, configured] : cases) {
        UpdateSettings s;
        s.base_url = QUrl(QString::fromLatin1(url));
        EXPECT_EQ(update_server_configured(s), configured) << url;
    }
    // Settings built without a file carry the placeholder address, so an application that was
    // never configured falls under the same rule.
    EXPECT_FALSE(update_server_configured(UpdateSettings{}));

    QTemporaryDir dir;
    const fs::path ini = dir.filePath("settings.ini").toStdString();
    EXPECT_FALSE(update_server_configured(load_update_settings(ini)));  // no settings file
    std::ofstream(ini) << "[update]\nbase_url = https://updates.lab.example.org/ostrivan\n";
    EXPECT_TRUE(update_server_configured(load_update_settings(ini)));
}

TEST_F(UpdateFlow, WithThePlaceholderAddressNoCheckIsMadeAndNothingAlarmingIsShown)
{
    // The placeholder server, were it asked, would answer with a failure.
    server.route("/updates/version.txt", {500, "no"});
    UpdateSettings s = settings();
    s.base_url = QUrl(QString::fromLatin1(UPDATE_BASE_URL));
    auto& c = make_controller(s);

    c.check_updates_in_background();
    EXPECT_FALSE(is_update_check_running());
    // Gives a check that was started by mistake the time to show an animation, a status text or a
    // progress display.
    spin(300);
    EXPECT_FALSE(host.animation_ever);
    EXPECT_TRUE(host.status_history.empty());
    EXPECT_TRUE(host.progress_runs.empty());
    EXPECT_FALSE(host.status_bar_visible) << "the empty status bar is hidden as after a check";
    EXPECT_EQ(c.updater(), nullptr);
    EXPECT_TRUE(ui.messages().empty());

    c.install_updates();
    // The box is there without waiting for events, since no request stands between the click and
    // the answer.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Check for Updates");
    EXPECT_EQ(ui.messages()[0].message_kind, MessageKind::Information);
    EXPECT_THAT(ui.messages()[0].text.toStdString(), HasSubstr("No update server is configured"));
    EXPECT_THAT(ui.messages()[0].text.toStdString(), HasSubstr("settings.ini"));
    EXPECT_TRUE(host.progress_runs.empty());
    EXPECT_FALSE(c.manual_check_running());
    // Waits to see whether a check begins after all and adds a second box.
    spin(200);
    EXPECT_EQ(ui.messages().size(), 1u);
}

TEST_F(UpdateFlow, PlainHttpToAnOutsideAddressIsRefusedWithoutAnyRequest)
{
    UpdateSettings s = settings();
    s.base_url = QUrl("http://updates.ostrivan.example/");
    auto& c = make_controller(s);
    c.install_updates();
    ASSERT_TRUE(wait_until([&] { return !ui.messages().empty(); }, 3000));
    EXPECT_EQ(ui.messages()[0].title, "Update Check Failed");
    // The text has to name HTTPS, so the user learns that the address was refused rather than that
    // a server failed.
    EXPECT_THAT(ui.messages()[0].text.toStdString(), HasSubstr("HTTPS"));
}

TEST_F(UpdateFlow, RedirectsOfVersionFileAndArchiveAreFollowed)
{
    const QByteArray zip = make_zip({{"ostrivan_setup.exe", random_bytes(20000)}});
    // This target is a full address, while the two below give just a path, so both forms of a
    // Location header are covered.
    server.route("/updates/version.txt", {301, {}, server.url("/moved/version.txt").toEncoded()});
    server.route("/moved/version.txt", {200, "1.3.0"});
    // HEAD is answered directly because a redirected HEAD counts as a missing archive; GET for the
    // same path is sent on to the mirror.
    server.route("HEAD", "/updates/ostrivan_1.3.0.zip", {200, zip});
    server.route("GET", "/updates/ostrivan_1.3.0.zip", {307, {}, "/mirror/ostrivan_1.3.0.zip"});
    server.route("/mirror/ostrivan_1.3.0.zip", {200, zip});
    server.route("/updates/ostrivan_1.3.0.zip.sig", {302, {}, "/mirror/ostrivan_1.3.0.zip.sig"});
    server.route("/mirror/ostrivan_1.3.0.zip.sig", {200, maker.sign(zip)});
    auto& c = make_controller();
    c.check_updates_in_background();
    ASSERT_TRUE(wait_for_status("New Version 1.3.0 is ready"));
    EXPECT_EQ(server.count("GET /moved/version.txt"), 1);
    EXPECT_EQ(server.count("GET /mirror/ostrivan_1.3.0.zip"), 1);
    EXPECT_EQ(server.count("GET /mirror/ostrivan_1.3.0.zip.sig"), 1);
    EXPECT_EQ(read_file(c.updater()->temp_installer_name()), zip);
}

struct DownloadFailure {
    const char* name;
    std::function<void(TestServer&, const QByteArray& zip, const KeyPair& maker)> serve;
};

TEST_F(UpdateFlow, FailedOrUnverifiedDownloadsAreReportedAndDiscarded)
{
    const QByteArray zip = make_zip({{"ostrivan_setup.exe", random_bytes(60000)}});
    // A valid key pair, but not the one whose public half is in the settings.
    const KeyPair stranger;
    const std::vector<DownloadFailure> cases = {
        {"archive GET 404 after HEAD 200", [](TestServer& s, const QByteArray& z, const KeyPair& k) {
             s.route("/updates/ostrivan_1.2.0.zip", {200, z});
             s.route("/updates/ostrivan_1.2.0.zip.sig", {200, k.sign(z)});
             // The route for GET wins over the path's, so HEAD still finds the archive and the
             // download itself fails.
             s.route("GET", "/updates/ostrivan_1.2.0.zip", {404, "gone"}); }},
        {"broken stream", [](TestServer& s, const QByteArray& z, const KeyPair& k) {
             s.route("/updates/ostrivan_1.2.0.zip", {200, z, {}, Route::Mode::Broken});
             s.route("/updates/ostrivan_1.2.0.zip.sig", {200, k.sign(z)}); }},
        {"stalled transfer", [](TestServer& s, const QByteArray& z, const KeyPair& k) {
             s.route("/updates/ostrivan_1.2.0.zip", {200, z, {}, Route::Mode::Stall});
             s.route("/updates/ostrivan_1.2.0.zip.sig", {200, k.sign(z)}); }},
        {"missing signature", [](TestServer& s, const QByteArray& z, const KeyPair&) {
             // With no route for the signature the server answers 404. An archive that arrived
             // intact must still be thrown away without one.
             s.route("/updates/ostrivan_1.2.0.zip", {200, z}); }},
        {"signature of another key", [&stranger](TestServer& s, const QByteArray& z, const KeyPair&) {
             s.route("/updates/ostrivan_1.2.0.zip", {200, z});
             s.route("/updates/ostrivan_1.2.0.zip.sig", {200, stranger.sign(z)}); }},
        {"signature of other bytes", [](TestServer& s, const QByteArray& z, const KeyPair& k) {
             QByteArray changed = z;
             // One bit of the archive differs from the bytes that were signed, while length and
             // transfer are in order.
             changed[100] = static_cast<char>(changed[100] ^ 0x40);
             s.route("/updates/ostrivan_1.2.0.zip", {200, changed});
             s.route("/updates/ostrivan_1.2.0.zip.sig", {200, k.sign(z)}); }},
        {"garbled signature", [](TestServer& s, const QByteArray& z, const KeyPair&) {
             s.route("/updates/ostrivan_1.2.0.zip", {200, z});
             // The length is right for a signature, so this fails in the verification and not in a
             // check of the size.
             s.route("/updates/ostrivan_1.2.0.zip.sig", {200, QByteArray(64, 'x')}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer local;
        local.route("/updates/version.txt", {200, "1.2.0"});
        c.serve(local, zip, maker);
        FakeHost h;
        UpdateSettings s = settings();
        s.base_url = local.url("/updates/");
        {
            UpdateController controller_for_case(h, s);
            controller_for_case.check_updates_in_background();
            ASSERT_TRUE(wait_until([&] { return !is_update_check_running(); }, 8000));
            EXPECT_EQ(h.status_text, "Update check failed.");
            EXPECT_FALSE(h.status_click) << "nothing to install";
            ASSERT_EQ(h.progress_runs.size(), 1u);
            // The download had begun in each of these cases, so the display ends with a failure
            // text at 0 percent instead of just vanishing.
            EXPECT_EQ(h.progress_runs[0].updates.back(), std::make_pair(0.0, QString("Download failed.")));
            EXPECT_TRUE(wait_until([&] { return !h.progress_shown; }, 2000));
            // Checked while the controller is still alive: the archive is removed when the failure
            // is found, not merely when the updater is destroyed.
            EXPECT_TRUE(temp_files().empty()) << "the unverified download is removed, nothing unpacked";
        }
        EXPECT_TRUE(temp_files().empty());
    }
}

TEST_F(UpdateFlow, WithoutContentLengthTheProgressStaysAtZeroUntilComplete)
{
    const QByteArray zip = make_zip({{"ostrivan_setup.exe", random_bytes(50000)}});
    server.route("/updates/version.txt", {200, "1.2.0"});
    server.route("/updates/ostrivan_1.2.0.zip", {200, zip, {}, Route::Mode::NoLength});
    server.route("/updates/ostrivan_1.2.0.zip.sig", {200, maker.sign(zip)});
    auto& c = make_controller();
    c.check_updates_in_background();
    ASSERT_TRUE(wait_for_status("ready"));
    ASSERT_EQ(host.progress_runs.size(), 1u);
    // With the total unknown there is no percentage to compute, so nothing is reported between the
    // start and the end.
    EXPECT_EQ(host.progress_runs[0].updates,
              (std::vector<std::pair<double, QString>>{{0.0, "Downloading: 0%"}, {100.0, "Download complete."}}));
    EXPECT_EQ(read_file(c.updater()->temp_installer_name()), zip);
}

TEST_F(UpdateFlow, ChecksRefuseToRunTwiceAtOnce)
{
    server.route("/updates/version.txt", {200, "1.1.0"});
    auto& c = make_controller();

    // Another check runs: the manual check says so, the background check
    // leaves no animation of its own behind and asks the server nothing.
    set_update_check_running(true);
    // The flag was set by hand, as if some other check were running, and the refusal comes at
    // once, before any request.
    c.install_updates();
    ASSERT_EQ(ui.message_titles(), (std::vector<QString>{"In Progress"}));
    EXPECT_EQ(ui.messages()[0].text, "An update check is already in progress.");
    c.check_updates_in_background();
    spin(100);
    EXPECT_FALSE(host.animation);
    EXPECT_EQ(c.updater(), nullptr);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(host.progress_runs.empty());
    // The flag must be released here, or the background check below would refuse to start as well.
    set_update_check_running(false);

    // A manual check pressed during a running background check.
    server.route("/updates/version.txt", {200, "1.1.0", {}, Route::Mode::Stall});
    // The stalled reply keeps this check running while the manual one is tried.
    c.check_updates_in_background();
    ui.clear();
    c.install_updates();
    EXPECT_EQ(ui.message_titles(), (std::vector<QString>{"In Progress"}));
    // Lets the stalled check reach its timeout, so that the flag is clear again when the test
    // ends.
    ASSERT_TRUE(wait_background_end());
}

TEST_F(UpdateFlow, AnUpdaterThatFindsTheFlagSetEndsAndReportsIt)
{
    set_update_check_running(true);
    bool already = false, other = false;
    AutoUpdates::Callbacks callbacks;
    // The flag was already set, so this callback alone may be called. The other two share one
    // variable, since either of them would be wrong.
    callbacks.on_already_running = [&] { already = true; };
    callbacks.on_no_update = [&] { other = true; };
    callbacks.on_error = [&](const QString&) { other = true; };
    AutoUpdates updater(settings(), callbacks, {});
    updater.start();
    ASSERT_TRUE(wait_until([&] { return already; }, 2000));
    EXPECT_FALSE(other);
    EXPECT_TRUE(is_update_check_running()) << "the flag belongs to the other check";
    // The updater did not set the flag and therefore does not clear it; the test, which did, has
    // to.
    set_update_check_running(false);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateFlow, ManualCheckOffersTheNewVersionAndYesStartsTheBackgroundDownload)
{
    publish_default();
    auto& c = make_controller();
    // The answer is queued before the check starts, because the question comes up while events are
    // processed and cannot wait for it.
    ui.answer_yes_no(false);
    c.install_updates();
    ASSERT_TRUE(wait_until([&] { return !ui.records().empty(); }));
    ASSERT_EQ(ui.records()[0].kind, ScriptedUserInteraction::Kind::YesNo);
    EXPECT_EQ(ui.records()[0].title, "Update Available");
    EXPECT_EQ(ui.records()[0].text,
              "A new version (1.2.0) of Ostrivan is available.\n\nWould you like to download and install it now?");
    spin(100);
    EXPECT_EQ(server.count("GET /updates/ostrivan_1.2.0.zip"), 0) << "No downloads nothing";
    EXPECT_EQ(c.updater(), nullptr);

    ui.clear();
    ui.answer_yes_no(true);
    // Accepting makes two requests for version.txt, one by the manual check and one by the
    // background check it starts. With the one declined before, that gives the three counted
    // below.
    c.install_updates();
    ASSERT_TRUE(wait_for_status("New Version 1.2.0 is ready"));
    EXPECT_EQ(server.count("GET /updates/version.txt"), 3) << "the background check asks the server again";
    EXPECT_EQ(server.count("GET /updates/ostrivan_1.2.0.zip"), 1);
}

TEST_F(UpdateFlow, CancellingTheInstallationDeletesTheArchiveAndClearsTheStatus)
{
    publish_default();
    auto& c = make_controller();
    c.check_updates_in_background();
    ASSERT_TRUE(wait_for_status("ready"));
    const QString archive = c.updater()->temp_installer_name();
    ASSERT_TRUE(QFile::exists(archive));
    // Waits for the lingering progress display to go, so that its end does not mix with the
    // effects of the click.
    ASSERT_TRUE(wait_until([&] { return !host.progress_shown; }, 2000));

    ui.answer_yes_no(false);
    // The stored click handler asks and acts within this call, so the results can be checked right
    // after it.
    host.status_click();
    ASSERT_EQ(ui.records().size(), 1u);
    EXPECT_EQ(ui.records()[0].title, "Update Confirmation");
    EXPECT_EQ(ui.records()[0].text,
              "The application will close to install the update and then restart.\nPlease save your work before proceeding.");
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(host.status_text.isEmpty());
    EXPECT_FALSE(host.status_click);
    EXPECT_FALSE(host.status_bar_visible);
    EXPECT_FALSE(host.closed);

    // Installing now (the archive is gone) is an error, never a hand-off.
    c.updater()->update_initiated = true;
    // The updater outlives the cancelled installation. The flag set just before is the one that a
    // confirmed click sets, so this call goes the way of a real installation up to the missing
    // archive.
    c.updater()->install_update();
    ASSERT_TRUE(wait_until([&] { return !ui.messages().empty(); }));
    EXPECT_EQ(ui.messages()[0].title, "Update Error");
    EXPECT_THAT(ui.messages()[0].text.toStdString(), HasSubstr("An error occurred during the update process:\n\n"));
    EXPECT_FALSE(host.closed);
}

struct InstallFailure {
    const char* name;
    // The archive is signed properly whatever it holds, so the download succeeds and the fault
    // comes to light after the user confirms.
    std::vector<std::pair<std::string, QByteArray>> entries;
    bool tamper_archive;       // change one byte of the downloaded archive before confirming
    bool missing_install_dir;  // the installation folder does not exist
    const char* reason;
};

TEST_F(UpdateFlow, FailedInstallationsShowUpdateErrorAndRunNothing)
{
    const std::vector<InstallFailure> cases = {
        {"archive changed after the download", {{"ostrivan_setup.exe", "#!/bin/sh\ntouch ran\n"}}, true, false,
         "does not match the maker's signature"},
        {"installer in a sub-folder", {{"setup/ostrivan_setup.exe", "x"}, {"readme.txt", "r"}}, false, false,
         "Installer .exe not found in extracted files at "},
        {"zip slip entry", {{"ostrivan_setup.exe", "x"}, {"../../escaped.txt", "x"}}, false, false, "refused"},
        {"installation folder missing", {{"ostrivan_setup.exe", "x"}}, false, true,
         "Could not determine a valid installation path."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer local;
        const QByteArray zip = make_zip(c.entries);
        local.route("/updates/version.txt", {200, "1.2.0"});
        local.route("/updates/ostrivan_1.2.0.zip", {200, zip});
        local.route("/updates/ostrivan_1.2.0.zip.sig", {200, maker.sign(zip)});
        FakeHost h;
        UpdateSettings s = settings();
        s.base_url = local.url("/updates/");
        if (c.missing_install_dir)
            s.install_dir = QString::fromStdString((root / "install" / "gone").string());
        QString work;
        {
            UpdateController ctl(h, s);
            ctl.check_updates_in_background();
            ASSERT_TRUE(wait_until([&] { return h.status_text.contains("ready"); }, 8000));
            // Copied now, because the updater is gone when the folder is checked after the block.
            work = ctl.updater()->work_dir();
            if (c.tamper_archive) {
                QFile f(ctl.updater()->temp_installer_name());
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                // Offset 40 lies in the name of the first entry, which follows a header of 30
                // bytes: the "e" of "setup" becomes "X". The byte is sure to change and the length
                // stays the same, so the signature has to be checked again at installation time.
                f.seek(40);
                f.write("X");
            }
            ui.clear();
            ui.answer_yes_no(true);
            h.status_click();
            ASSERT_TRUE(wait_until([&] { return !ui.messages().empty(); }, 8000));
            const auto m = ui.messages()[0];
            EXPECT_EQ(m.title, "Update Error");
            EXPECT_EQ(m.message_kind, MessageKind::Error);
            EXPECT_THAT(m.text.toStdString(), HasSubstr("An error occurred during the update process:\n\n"));
            EXPECT_THAT(m.text.toStdString(), HasSubstr(c.reason));
            spin(100);
            EXPECT_FALSE(h.closed);
            // Unpacked files would lie in a sub-folder whose name starts with "Ostrivan_update_".
            // The archive "Ostrivan_update.zip" does not match that text and may still be there.
            for (const auto& f : files_below(work.toStdString()))
                EXPECT_EQ(f.find("Ostrivan_update_"), std::string::npos) << "left unpacked: " << f;
            EXPECT_FALSE(fs::exists(root / "escaped.txt"));
            // The entry climbs two levels, from the unpack folder through the private folder to
            // "tmp". The line before looks one level higher as well.
            EXPECT_FALSE(fs::exists(root / "tmp" / "escaped.txt"));
            EXPECT_FALSE(fs::exists(fs::path("/ran")));
        }
        EXPECT_FALSE(QDir(work).exists()) << "the private folder goes with the updater";
    }
}

TEST(Handoff, RefusesAnUnsignedArchiveWithoutUnpackingIt)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "work");
    fs::create_directories(root / "install");
    const KeyPair maker, stranger;
    const QByteArray zip = make_zip({{"ostrivan_setup.exe", "#!/bin/sh\ntouch ran\n"}});
    const QString archive = QString::fromStdString((root / "work" / "Ostrivan_update.zip").string());
    {
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip);
    }
    // An absent signature, one made with another key and 64 bytes of filler: the hand-off checks
    // for itself and does not rely on the check made after the download.
    for (const QByteArray& signature : {QByteArray(), stranger.sign(zip), QByteArray(64, '\0')}) {
        try {
            prepare_and_start_handoff(archive, signature, maker.public_key,
                                      QString::fromStdString((root / "install").string()),
                                      QString::fromStdString((root / "work").string()), 1);
            ADD_FAILURE() << "an unsigned archive was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("signature"));
        }
        // Only the archive remains, so neither an unpacked file nor a script was written before
        // the signature was checked.
        EXPECT_EQ(files_below(root), (std::vector<std::string>{"work/Ostrivan_update.zip"}));
    }
}

#ifndef Q_OS_WIN
// Runs the whole chain with real processes: download, confirmation, the hand-off script, an
// installer and the program it installs. The installer is a shell script, so this is for systems
// with /bin/sh.
TEST_F(UpdateFlow, HandOffRunsTheVerifiedInstallerAfterTheProcessEndsAndStartsTheNewVersion)
{
    // The process the script waits for: a short sleep standing in for this program.
    QProcess program;
    program.start("/bin/sleep", {"1"});
    // The process id is valid only once the process has started.
    ASSERT_TRUE(program.waitForStarted());
    const qint64 pid = program.processId();

    const fs::path marker = root / "installer_ran.txt";
    const fs::path started = root / "new_version_started.txt";
    // Blanks, quotes, "$" and "%" in the folder name show that the path passes through the script
    // and the installer's arguments unchanged.
    const fs::path install = root / "inst dir 'q' $x %y";
    fs::create_directories(install);
    // This installer notes whether the awaited process still exists, then its arguments one per
    // line. From the second argument it cuts "/DIR=" to get the folder and creates a small
    // "Ostrivan" there, which leaves a file of its own when it is started.
    const QByteArray installer = QStringLiteral(
        "#!/bin/sh\n"
        "if kill -0 %1 2>/dev/null; then state=alive; else state=gone; fi\n"
        "printf '%s\\n' \"$state\" \"$@\" > '%2'\n"
        "dir=\"${2#/DIR=}\"\n"
        "printf '#!/bin/sh\\necho started > \"%3\"\\n' > \"$dir/Ostrivan\"\n"
        "chmod +x \"$dir/Ostrivan\"\n")
                                     .arg(pid)
                                     .arg(QString::fromStdString(marker.string()),
                                          QString::fromStdString(started.string()))
                                     .toUtf8();
    // Two files qualify as installer. The first by name is the right one; the other exits at once
    // without leaving a marker, so a wrong choice would show.
    publish({{"Ostrivan_Setup_1.2.0.exe", installer}, {"readme.txt", "r"}, {"ostrivan_zzz.exe", "#!/bin/sh\nexit 9\n"}});

    UpdateSettings s = settings();
    s.install_dir = QString::fromStdString(install.string());
    // The script must wait for the sleeping process. Waiting for the test itself would never end,
    // as the test goes on running and watches the result.
    s.wait_pid = pid;
    auto& c = make_controller(s);
    c.check_updates_in_background();
    ASSERT_TRUE(wait_for_status("ready"));
    const QString work = c.updater()->work_dir();

    ui.answer_yes_no(true);
    host.status_click();
    EXPECT_TRUE(c.updater()->update_initiated);
    ASSERT_TRUE(wait_until([&] { return host.closed; }, 8000)) << ui.messages().size();
    EXPECT_TRUE(ui.messages().empty());

    // This file is written by the installed program, the last link of the chain, so once it exists
    // the marker is complete and can be read.
    ASSERT_TRUE(wait_until([&] { return fs::exists(started); }, 15000)) << "the new version was not started";
    std::ifstream in(marker);
    std::stringstream text;
    text << in.rdbuf();
    // "gone" proves that the installer ran after the process had ended. The folder stands on one
    // line, so it arrived as a single argument in spite of its blanks.
    EXPECT_EQ(text.str(), "gone\n/SILENT\n/DIR=" + install.string() + "\n");
    EXPECT_TRUE(wait_until([&] { return !QDir(work).exists(); }, 5000)) << "the script cleans up after itself";

    // The controller lets go of the folder the script removed.
    controller.reset();
    // The reference c must not be used from here on, since the controller behind it is gone.
    // Ending the controller after the script has removed the folder must neither fail nor bring
    // anything back.
    EXPECT_TRUE(temp_files().empty());
}
#endif

}  // namespace
}  // namespace ostrivan
