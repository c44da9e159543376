#pragma once
// Whole-file reading and safe whole-file writing for the text files the
// program keeps (CSV, INI). Failures throw FileError with a message that
// names the file and the reason.

#include <filesystem>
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

// Writes `bytes` to a new temporary file in the target's folder, flushes it
// to disk, then renames it over the target (keeping the target's
// permissions when it existed). A failure removes the temporary file and
// leaves any existing target untouched.
void write_bytes_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ostrivan::fileio
