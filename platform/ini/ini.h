#pragma once
// INI settings files (the sheet display settings "default.conf", the
// template dialogs' "settings.ini").
//
// Reading follows the common INI dialect:
// - "[name]" starts a section (names are case-sensitive; text after the
//   closing bracket is ignored). Every option must lie in a section.
// - "name = value" or "name: value" sets an option; the name is the text
//   before the first "=" or ":", the value the rest, both trimmed. Option
//   names are case-insensitive: they are stored and looked up in lower case.
// - Lines whose first non-blank character is "#" or ";" are comments; a "#"
//   or ";" later in a line is part of the value.
// - A line indented deeper than its option line continues that option's
//   value (joined with "\n"); empty lines inside such a value are kept,
//   trailing ones dropped.
// - Values are kept as text, with no interpolation ("%" is a plain
//   character).
// - A line that is neither, an option before the first section, a section
//   given twice or an option given twice in one section is a parse error.
//   The whole file is refused (IniError with the line), so the caller can
//   fall back to its defaults and say why.
// The text is UTF-8; a byte-order mark is dropped; lines may end in "\n",
// "\r\n" or "\r".
//
// Writing gives, per section, the line "[name]", one line "name = value"
// per option (an empty value leaves "name = " with nothing after the
// blank; a line break in a value is written as a line break and a tab),
// then an empty line. Sections and options keep their order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrivan::ini {

class IniError : public std::runtime_error {
public:
    // `line` is the 1-based line of the fault, 0 when it concerns the file.
    IniError(const std::string& message, std::size_t line = 0)
        : std::runtime_error(message), line_(line)
    {
    }
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// Files are written in text mode: "\r\n" line ends on Windows, "\n" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view native_line_end = "\r\n";
#else
inline constexpr std::string_view native_line_end = "\n";
#endif

// A boolean word: "1", "yes", "true", "on" / "0", "no", "false", "off", in
// any case; anything else (also with blanks around it) is nullopt.
std::optional<bool> parse_bool(std::string_view text);

class Document {
public:
    using Option = std::pair<std::string, std::string>;

    // Parses INI text; throws IniError on the faults listed above.
    static Document parse(std::string_view text);
    // Reads and parses a file; a file that cannot be read throws IniError
    // naming the file and the reason.
    static Document read_file(const std::filesystem::path& path);

    // The text as written.
    std::string to_string(std::string_view line_end = native_line_end) const;
    // Writes the text to the file safely (temporary file renamed over the
    // target); throws IniError on failure, leaving the target as it was.
    void write_file(const std::filesystem::path& path,
                    std::string_view line_end = native_line_end) const;

    // -- sections
    std::vector<std::string> sections() const;
    bool has_section(std::string_view section) const;
    // Adds an empty section at the end; false when it exists already. A name
    // that would not read back (empty, blanks around it, a line break)
    // throws IniError.
    bool add_section(std::string_view section);
    bool remove_section(std::string_view section);

    // -- options (names in any case)
    bool has_option(std::string_view section, std::string_view name) const;
    // The options of a section in order (names in lower case); empty for a
    // section that does not exist.
    std::vector<Option> options(std::string_view section) const;
    std::optional<std::string> get(std::string_view section, std::string_view name) const;
    // Typed readings of the value; nullopt when the option is missing or its
    // text is not of that kind.
    std::optional<bool> get_bool(std::string_view section, std::string_view name) const;
    // A whole number, blanks around it allowed ("12", "-3"; not "1.5").
    std::optional<std::int64_t> get_int(std::string_view section, std::string_view name) const;
    // A finite number ("1.5", "1e-3").
    std::optional<double> get_real(std::string_view section, std::string_view name) const;

    // Sets the option, adding the section at the end when it is missing and
    // the option at the end of its section when it is new (an existing
    // option keeps its place). Names that would not read back (empty, with
    // "=", ":" or a line break, or starting with "#", ";" or "[") throw
    // IniError; so do section names as for add_section.
    void set(std::string_view section, std::string_view name, std::string value);
    bool remove_option(std::string_view section, std::string_view name);

    friend bool operator==(const Document&, const Document&) = default;

private:
    struct Section {
        std::string name;
        std::vector<Option> options;
        friend bool operator==(const Section&, const Section&) = default;
    };
    const Section* find(std::string_view section) const;
    Section* find(std::string_view section);

    std::vector<Section> sections_;
};

// Option names as they are stored and compared: ASCII letters in lower case.
std::string normalize_name(std::string_view name);

}  // namespace ostrivan::ini
