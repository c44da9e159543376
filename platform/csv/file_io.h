#pragma once
// Whole-file reading and safe whole-file writing for the text files the
// program keeps (CSV, INI). Failures throw FileError with a message that
// names the file and the reason.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrivan::fileio {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the file.
std::string read_bytes(const std::filesystem::path& path);

// Why a file cannot be opened for reading, as a phrase to follow its name
// in a message ("does not exist", "is a folder", "cannot be read: you have
// no permission to read it", "is a symbolic link that leads round in a
// loop", ...), or nullopt when it can be opened. It tries to open the
// file, so the answer is the system's own (as root, a file without read
// permission can still be read).
std::optional<std::string> unreadable_reason(const std::filesystem::path& path);

// The same phrase for the error number an attempt to open a file for
// reading failed with (EACCES, ELOOP, ENOENT, ...).
std::string open_failure_reason(int error_number);

// Writes `bytes` to a new temporary file in the target's folder, flushes it
// to disk, then renames it over the target (keeping the target's
// permissions when it existed). A failure removes the temporary file and
// leaves any existing target untouched.
void write_bytes_atomically(const std::filesystem::path& path, std::string_view bytes);

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included), or nullopt for valid UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// The 1-based line that holds byte `offset` ("\n", "\r\n" and "\r" end lines).
std::size_t line_of_offset(std::string_view bytes, std::size_t offset);

}  // namespace ostrivan::fileio
