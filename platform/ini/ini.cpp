/*
 * Turns settings text into an ordered list of sections holding name and value pairs, answers
 * lookups and edits on that list, and writes it back as text. Parsing runs in two phases: a walk
 * over the lines that places the options and collects their value lines, then a pass that joins
 * those lines into the final values. Lookups and edits locate their section by exact name, then
 * compare option names trimmed and lower-cased, the same form the parser stores. Writing indents
 * the later lines of a value with a tab, which the parser needs in order to take them as
 * continuations.
 */
#include "platform/ini/ini.h"

#include "platform/csv/file_io.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <cctype>

namespace ostrivan::ini {

namespace {

// Line ends are left out on purpose: this test also measures indentation, while trim handles "\r"
// and "\n" itself.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Returns a view into the caller's characters, so the result is valid just as long as they are.
// Text made up of blanks alone comes back empty.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (is_blank(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string lower_ascii(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char is required because std::tolower is undefined for negative values,
    // which bytes of non-ASCII UTF-8 letters can be where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits text into lines at "\n", "\r\n" and "\r".
std::vector<std::string_view> split_lines(std::string_view text)
{
    // The lines are views into `text` without their line ends. "a\r\n\r\nb" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            // Counting "\r\n" as one break keeps line numbers right and avoids a spurious empty
            // line, which would otherwise be added to option values.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // Text after the last break forms a line of its own; "a\n" therefore gives one line, not two.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Names that would not read back as written are refused.
void check_option_name(std::string_view key)
{
    // Expects a name already trimmed and lower-cased, as set passes it, so surrounding blanks are
    // not tested here.
    if (key.empty())
        throw IniError("An option needs a name");
    if (key.find_first_of("=:\r\n") != std::string_view::npos || key.front() == '#' ||
        key.front() == ';' || key.front() == '[')
        throw IniError("The option name '" + std::string(key) + "' cannot be stored in a settings file");
}

// Trimming must not change the length, which rules out blanks at either end. A "]" inside is
// allowed, because the parser closes a header at its last bracket: "a]" is written "[a]]" and read
// back as "a]".
void check_section_name(std::string_view name)
{
    if (name.empty() || name.find_first_of("\r\n") != std::string_view::npos ||
        trim(name).size() != name.size())
        throw IniError("The section name '" + std::string(name) + "' cannot be stored in a settings file");
}

std::string shown(std::string_view line)
{
    return "'" + std::string(line) + "'";
}

}  // namespace

std::string normalize_name(std::string_view name)
{
    return lower_ascii(name);
}

// The text is compared whole, without trimming. Values from parse arrive trimmed already, but one
// stored through set as " yes" gives nullopt.
std::optional<bool> parse_bool(std::string_view text)
{
    const std::string w = lower_ascii(text);
    if (w == "1" || w == "yes" || w == "true" || w == "on")
        return true;
    if (w == "0" || w == "no" || w == "false" || w == "off")
        return false;
    return std::nullopt;
}

Document Document::parse(std::string_view text)
{
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    // substr clamps to the text's length, so input shorter than three bytes is compared without
    // harm.
    if (text.substr(0, bom.size()) == bom)
        text.remove_prefix(bom.size());
    // Checked before any line is split, so the parser and its error messages work on valid UTF-8.
    if (auto bad = fileio::first_invalid_utf8(text)) {
        const std::size_t line = fileio::line_of_offset(text, *bad);
        throw IniError("The settings file is not UTF-8 text (line " + std::to_string(line) + ")", line);
    }

    Document doc;
    Section* section = nullptr;
    // The option that continuation lines extend, and the indentation of its
    // line; a value is held as its lines until the end.
    std::vector<std::string>* value_lines = nullptr;
    std::size_t option_indent = 0;
    // Entry i here belongs to the option at entry i of `where`; the two lists must grow together.
    std::vector<std::vector<std::string>> pending;  // lines of every value, by option
    // Indices are kept instead of pointers because the section and option vectors may reallocate
    // as they grow, which would leave pointers dangling.
    std::vector<std::pair<std::size_t, std::size_t>> where;  // (section index, option index)

    const auto lines = split_lines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::size_t lineno = n + 1;
        const std::string_view raw = lines[n];
        const std::string_view body = trim(raw);
        // Tested before indentation, so a comment between continuation lines is dropped without
        // ending the value.
        if (!body.empty() && (body.front() == '#' || body.front() == ';'))
            continue;  // comment
        if (body.empty()) {
            // Whether this line lies inside the value or trails it is not known yet; the joining
            // pass below removes the trailing ones.
            if (value_lines)
                value_lines->emplace_back();  // may be inside a continued value
            continue;
        }
        std::size_t indent = 0;
        while (indent < raw.size() && is_blank(raw[indent]))
            ++indent;

        // Must come before the header and option tests: under an option indented by 2, a line
        // indented by 4 is value text even if it reads "[x]" or "a = b", while one indented by 2
        // starts something new.
        if (value_lines && indent > option_indent) {
            value_lines->emplace_back(body);
            continue;
        }
        // Cleared for headers too, so an indented option right after a header is not taken for a
        // continuation.
        value_lines = nullptr;
        option_indent = indent;

        if (body.front() == '[') {
            const std::size_t close = body.rfind(']');
            // The last "]" ends the name, so "[a]b] x" names the section "a]b". A line such as
            // "[]" or one without "]" falls through and is treated as an option line.
            if (close != std::string_view::npos && close > 1) {
                const std::string name(body.substr(1, close - 1));
                if (doc.find(name))
                    throw IniError("Line " + std::to_string(lineno) + ": the section [" + name +
                                       "] is given twice",
                                   lineno);
                doc.sections_.push_back(Section{name, {}});
                section = &doc.sections_.back();
                continue;
            }
        }
        if (!section)
            throw IniError("Line " + std::to_string(lineno) +
                               ": an option before the first section header: " + shown(raw),
                           lineno);
        // Whichever delimiter comes first wins: "a:b=c" sets "a" to "b=c".
        const std::size_t delim = body.find_first_of("=:");
        if (delim == std::string_view::npos || delim == 0 || trim(body.substr(0, delim)).empty())
            throw IniError("Line " + std::to_string(lineno) + ": expected 'name = value', found " +
                               shown(raw),
                           lineno);
        const std::string name = normalize_name(trim(body.substr(0, delim)));
        // Names are compared after lower-casing, so "Size" and "size" in one section clash.
        for (const auto& opt : section->options)
            if (opt.first == name)
                throw IniError("Line " + std::to_string(lineno) + ": the option '" + name +
                                   "' is given twice in section [" + section->name + "]",
                               lineno);
        // The empty value holds the option's place, fixing its order and letting the duplicate
        // test see it; the real text is filled in after the loop.
        section->options.emplace_back(name, std::string());
        pending.push_back({std::string(trim(body.substr(delim + 1)))});
        where.emplace_back(static_cast<std::size_t>(section - doc.sections_.data()),
                           section->options.size() - 1);
        // Taken anew after each push_back, since growing `pending` can move its elements.
        value_lines = &pending.back();
    }

    for (std::size_t i = 0; i < pending.size(); ++i) {
        auto& parts = pending[i];
        // The first part is kept even when empty, so an option with no value ends up as an empty
        // string.
        while (parts.size() > 1 && parts.back().empty())
            parts.pop_back();
        std::string value;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k)
                value.push_back('\n');
            value += parts[k];
        }
        doc.sections_[where[i].first].options[where[i].second].second = std::move(value);
    }
    return doc;
}

Document Document::read_file(const std::filesystem::path& path)
{
    std::string bytes;
    try {
        bytes = fileio::read_bytes(path);
    } catch (const fileio::FileError& e) {
        throw IniError(e.what());
    }
    return parse(bytes);
}

std::string Document::to_string(std::string_view line_end) const
{
    std::string out;
    for (const auto& s : sections_) {
        out += "[" + s.name + "]";
        out += line_end;
        for (const auto& [name, value] : s.options) {
            out += name;
            out += " = ";
            for (char c : value) {
                if (c == '\n') {
                    out += line_end;
                    // Options are written at column 0, so the tab's indentation of 1 marks a
                    // continuation. The value "a\n\nb" gets a line holding a lone tab, which is
                    // read back as the empty middle line.
                    out += '\t';
                } else {
                    out += c;
                }
            }
            out += line_end;
        }
        // When read back, this separator is first added to the last option's value and then
        // dropped as a trailing empty line.
        out += line_end;
    }
    return out;
}

void Document::write_file(const std::filesystem::path& path, std::string_view line_end) const
{
    try {
        fileio::write_bytes_atomically(path, to_string(line_end));
    } catch (const fileio::FileError& e) {
        throw IniError(e.what());
    }
}

const Document::Section* Document::find(std::string_view section) const
{
    for (const auto& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

// The pointer refers into `sections_` and must not be kept across adding or removing sections.
Document::Section* Document::find(std::string_view section)
{
    for (auto& s : sections_)
        if (s.name == section)
            return &s;
    return nullptr;
}

std::vector<std::string> Document::sections() const
{
    std::vector<std::string> out;
    for (const auto& s : sections_)
        out.push_back(s.name);
    return out;
}

bool Document::has_section(std::string_view section) const
{
    return find(section) != nullptr;
}

bool Document::add_section(std::string_view section)
{
    // Runs before the lookup, so an unusable name throws instead of returning false.
    check_section_name(section);
    if (find(section))
        return false;
    sections_.push_back(Section{std::string(section), {}});
    return true;
}

bool Document::remove_section(std::string_view section)
{
    auto it = std::find_if(sections_.begin(), sections_.end(),
                           [&](const Section& s) { return s.name == section; });
    if (it == sections_.end())
        return false;
    sections_.erase(it);
    return true;
}

// True for an option whose value is empty, which also lets a caller tell a missing option from one
// whose typed reading failed.
bool Document::has_option(std::string_view section, std::string_view name) const
{
    return get(section, name).has_value();
}

std::vector<Document::Option> Document::options(std::string_view section) const
{
    if (const Section* s = find(section))
        return s->options;
    return {};
}

std::optional<std::string> Document::get(std::string_view section, std::string_view name) const
{
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const std::string key = normalize_name(trim(name));
    for (const auto& opt : s->options)
        if (opt.first == key)
            return opt.second;
    return std::nullopt;
}

std::optional<bool> Document::get_bool(std::string_view section, std::string_view name) const
{
    auto v = get(section, name);
    return v ? parse_bool(*v) : std::nullopt;
}

std::optional<std::int64_t> Document::get_int(std::string_view section, std::string_view name) const
{
    auto v = get(section, name);
    if (!v)
        return std::nullopt;
    auto i = text::parse_integer(*v);
    if (!i)
        return std::nullopt;
    return static_cast<std::int64_t>(*i);
}

std::optional<double> Document::get_real(std::string_view section, std::string_view name) const
{
    auto v = get(section, name);
    return v ? text::parse_number(*v) : std::nullopt;
}

void Document::set(std::string_view section, std::string_view name, std::string value)
{
    // Both names are checked before anything changes, so a refused call does not leave a new empty
    // section behind.
    check_option_name(normalize_name(trim(name)));
    check_section_name(section);
    Section* s = find(section);
    if (!s) {
        sections_.push_back(Section{std::string(section), {}});
        // Taken after push_back, which may have moved the sections.
        s = &sections_.back();
    }
    const std::string key = normalize_name(trim(name));
    check_option_name(key);
    for (auto& opt : s->options)
        if (opt.first == key) {
            opt.second = std::move(value);
            return;
        }
    s->options.emplace_back(key, std::move(value));
}

bool Document::remove_option(std::string_view section, std::string_view name)
{
    Section* s = find(section);
    if (!s)
        return false;
    const std::string key = normalize_name(trim(name));
    auto it = std::find_if(s->options.begin(), s->options.end(),
                           [&](const Option& o) { return o.first == key; });
    if (it == s->options.end())
        return false;
    // The section stays in place even when this was its last option.
    s->options.erase(it);
    return true;
}

}  // namespace ostrivan::ini
