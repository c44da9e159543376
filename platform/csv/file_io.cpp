/*
 * Loads whole files into strings, replaces files by way of a temporary sibling, and locates bad
 * UTF-8 and line numbers in text already in memory. Reading and writing report failure by throwing
 * FileError with the path and a reason, while unreadable_reason hands back a phrase instead. The
 * functions share no state beyond errno, which is cleared before a file is opened and saved before
 * cleanup calls can overwrite it. The two text functions work on byte offsets, so the offset of an
 * invalid byte can be turned into a line number.
 */
#include "platform/csv/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace ostrivan::fileio {

namespace fs = std::filesystem;

namespace {

std::string reason(int err)
{
    return std::generic_category().message(err);
}

std::string quoted(const fs::path& p)
{
    return "'" + p.string() + "'";
}

// fopen with the path in the platform's own form (wide on Windows, so that
// names outside the ANSI code page work).
std::FILE* open_file(const fs::path& p, const char* mode)
{
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return ::_wfopen(p.c_str(), wmode.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

// The name stays in the target's own folder because a rename cannot be relied on across file
// systems. The suffix takes 21 characters (a dot, 16 hex digits, ".tmp") plus the terminator,
// which fits the 32-byte buffer.
fs::path temporary_sibling(const fs::path& target)
{
    std::random_device rd;
    std::uniform_int_distribution<unsigned long long> dist;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", dist(rd));
    fs::path name = "." + target.filename().string() + suffix;
    return target.parent_path() / name;
}

}  // namespace

std::string open_failure_reason(int error_number)
{
    switch (error_number) {
    case ENOENT: return "does not exist";
    case EACCES:
    case EPERM: return "cannot be read: you have no permission to read it";
    case ELOOP: return "is a symbolic link that leads round in a loop (the links point back to one another)";
    case EISDIR: return "is a folder";
    case ENOTDIR: return "does not exist (a part of its path is not a folder)";
    case ENAMETOOLONG: return "cannot be read: its name is too long";
    default: return "cannot be read: " + reason(error_number);
    }
}

// An empty result means that the file could be opened just now. Folders are tested first, since on
// some platforms fopen opens a folder for reading without complaint.
std::optional<std::string> unreadable_reason(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return open_failure_reason(EISDIR);
    errno = 0;
    std::FILE* f = open_file(path, "rb");
    if (!f)
        return open_failure_reason(errno ? errno : ENOENT);
    std::fclose(f);
    return std::nullopt;
}

std::string read_bytes(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw FileError("Cannot read " + quoted(path) + ": it is a folder");
    errno = 0;
    std::FILE* f = open_file(path, "rb");
    if (!f)
        throw FileError("Cannot open " + quoted(path) + ": " + reason(errno ? errno : ENOENT));
    std::string out;
    // Room for the whole file at once, so that the text is not copied as it
    // grows (the loop still reads to the end should the file have grown).
    if (const auto size = fs::file_size(path, ec); !ec)
        out.reserve(static_cast<std::size_t>(size) + 1);
    char buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(f);
    if (failed)
        throw FileError("Cannot read " + quoted(path) + ": " + reason(err ? err : EIO));
    return out;
}

void write_bytes_atomically(const fs::path& given, std::string_view bytes)
{
    std::error_code ec;
    // Through a symbolic link the file it points to is replaced, not the link.
    fs::path path = given;
    if (fs::is_symlink(given, ec)) {
        // weakly_canonical also accepts a path whose last parts do not exist yet.
        fs::path resolved = fs::weakly_canonical(given, ec);
        if (!ec)
            path = resolved;
    }
    if (path.filename().empty())
        throw FileError("Cannot write " + quoted(path) + ": no file name");
    if (fs::is_directory(path, ec))
        throw FileError("Cannot write " + quoted(path) + ": it is a folder");

    const fs::path tmp = temporary_sibling(path);
    errno = 0;
    // "x": fail rather than reuse a file that happens to have the name.
    std::FILE* f = open_file(tmp, "wbx");
    if (!f)
        throw FileError("Cannot write " + quoted(path) + ": " + reason(errno ? errno : EACCES));

    // Does not return: it removes the temporary file and throws. The stream must be closed before
    // the call, as Windows does not normally delete an open file.
    auto fail = [&](int err) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        throw FileError("Cannot write " + quoted(path) + ": " + reason(err ? err : EIO));
    };

    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        const int err = errno;
        std::fclose(f);
        fail(err);
    }
    if (std::fflush(f) != 0) {
        const int err = errno;
        std::fclose(f);
        fail(err);
    }
#ifndef _WIN32
    // EINVAL is let through because it means that this kind of file does not support syncing. The
    // sync comes before the rename, so that the new name does not point to data still unwritten.
    if (::fsync(fileno(f)) != 0 && errno != EINVAL) {
        const int err = errno;
        std::fclose(f);
        fail(err);
    }
#endif
    if (std::fclose(f) != 0)
        fail(errno);

    // The new file takes over the permissions of the one it replaces. This is best effort: an
    // error here is overwritten by the rename's own result.
    if (fs::exists(path, ec)) {
        const auto perms = fs::status(path, ec).permissions();
        if (!ec)
            fs::permissions(tmp, perms, ec);
    }
    fs::rename(tmp, path, ec);
    if (ec)
        fail(ec.value());
}

// Gives the offset of the lead byte of the first bad sequence, not of the continuation byte that
// broke it.
std::optional<std::size_t> first_invalid_utf8(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // Plain ASCII is passed over eight bytes at a time.
        std::uint64_t word = 0;
        // The mask picks the top bit of each of the eight bytes, and all are clear only for ASCII.
        // memcpy allows the load at an unaligned offset.
        while (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ull) == 0))
            i += 8;
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // C0 and C1 could only begin overlong forms, and bytes above F4 only code points past
        // 10FFFF, so they leave len at 0 and are refused, as is a stray continuation byte.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below 0x800, and ED A0 80
        // decodes to 0xD800.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                   (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok)
            return i;
        i += len;
    }
    return std::nullopt;
}

std::size_t line_of_offset(std::string_view s, std::size_t offset)
{
    std::size_t line = 1;
    offset = std::min(offset, s.size());
    for (std::size_t i = 0; i < offset; ++i)
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n')))
            ++line;
    return line;
}

}  // namespace ostrivan::fileio
