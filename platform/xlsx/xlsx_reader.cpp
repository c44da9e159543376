/*
 * Reads an .xlsx package and hands its cells to a CellSink as the XML is unpacked. The
 * relationships of the package lead to the workbook part, whose own relationships lead to the
 * shared strings, the styles and the worksheets. Strings and styles are loaded whole before the
 * first worksheet, because cells refer to them by index. All parts share one count of unpacked
 * bytes and all worksheets one count of grid cells, and passing a limit ends the read with a
 * ReadError. The overloads that return a Workbook run the same path with a sink that builds the
 * grid.
 */
#include "platform/xlsx/xlsx_reader.h"

#include "platform/csv/file_io.h"
#include "platform/text/utf8.h"
#include "platform/xlsx/number_format.h"
#include "platform/xlsx/xml_pull.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrivan::excel {

namespace {

// References beyond these bounds are refused. Checking against them digit by digit also keeps the
// sums in parse_reference from overflowing.
constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

// ---------------------------------------------------------------- zip access

// The parts of the package, each read as a stream of XML while its zip
// entry is inflated chunk by chunk: no part is ever held whole.
class Package {
public:
    // Takes ownership of the archive, which the destructor closes without writing anything; a copy
    // would close the same handle twice, so copying is disabled.
    Package(zip_t* archive, const ReadLimits& limits) : archive_(archive), limits_(limits) {}
    ~Package() { zip_discard(archive_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // A reader of the XML of a part, or nothing when the package has no
    // such part. Part names are compared without regard to case. The part
    // is inflated as the reader asks for bytes; the package must outlive
    // the reader.
    std::optional<XmlPull> xml(const std::string& name)
    {
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        // libzip marks in st.valid which fields it could fill, so the size is used below only when
        // its flag is set.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
            throw ReadError("The workbook is damaged: its part " + name + " cannot be read.");
        // Refuses an entry that admits to being too large before any of it is unpacked.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > limits_.max_part_bytes)
            throw too_large(name);
        // The open entry is shared with the callback below, which needs it long after this method
        // has returned. The callback also holds a plain pointer to this package.
        auto part = std::make_shared<OpenPart>(name);
        part->file.reset(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
        if (!part->file)
            throw ReadError("The workbook is damaged: its part " + name + " cannot be opened (" +
                            zip_strerror(archive_) + ").");
        if (st.valid & ZIP_STAT_SIZE)
            part->declared = st.size;
        return XmlPull([this, part](char* buffer, std::size_t size) { return inflate(*part, buffer, size); }, name);
    }

private:
    struct OpenPart {
        explicit OpenPart(std::string n) : name(std::move(n)) {}
        std::string name;
        // Closes the zip entry when the last holder of the OpenPart lets go.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file{nullptr, &zip_fclose};
        // Empty when the archive gives no size; then only the limits bound the part.
        std::optional<std::uint64_t> declared;  // the size the zip entry gives
        std::uint64_t inflated = 0;
    };

    // Fills the buffer for the XML reader and returns the number of bytes, which may be fewer than
    // asked for, and 0 at the end of the entry. The checks run before the new bytes are passed on,
    // so a part that breaks a limit is not parsed beyond it.
    std::size_t inflate(OpenPart& part, char* buffer, std::size_t size)
    {
        const zip_int64_t n = zip_fread(part.file.get(), buffer, size);
        if (n < 0)
            throw ReadError("The workbook is damaged: its part " + part.name + " cannot be unpacked (" +
                            zip_file_strerror(part.file.get()) + ").");
        const auto got = static_cast<std::uint64_t>(n);
        // The sizes in the archive's directory may lie, so the limits are
        // also checked on what actually comes out; an entry that gives
        // more than it declares is damaged (or made to slip past the
        // checks on declared sizes) and is refused.
        if (part.declared && part.inflated + got > *part.declared)
            throw ReadError("The workbook is damaged: its part " + part.name + " unpacks to more than the " +
                            std::to_string(*part.declared) + " bytes its zip entry declares.");
        if (part.inflated + got > limits_.max_part_bytes)
            throw too_large(part.name);
        // Never reset: it adds up over all parts, and a part opened twice counts twice.
        total_ += got;
        if (total_ > limits_.max_total_bytes)
            throw ReadError("The workbook is too large to read: its parts unpack to more than " +
                            std::to_string(limits_.max_total_bytes >> 20) + " MB.");
        part.inflated += got;
        return static_cast<std::size_t>(n);
    }

    ReadError too_large(const std::string& name) const
    {
        // The shift by 20 turns bytes into whole MB, so the default of 256 << 20 reads as 256.
        return ReadError("The workbook is too large to read: its part " + name + " unpacks to more than " +
                         std::to_string(limits_.max_part_bytes >> 20) + " MB.");
    }

    zip_t* archive_;
    ReadLimits limits_;
    // Bytes unpacked from all parts so far.
    std::uint64_t total_ = 0;
};

// ---------------------------------------------------------------- XML helpers

std::string_view value_of(std::optional<std::string_view> attribute) { return attribute.value_or(std::string_view()); }

// A value from the file as a message quotes it: in full up to 64 bytes,
// longer ones cut there (at a character boundary) and marked with "...",
// so that a damaged file cannot make a message of megabytes.
std::string shown(std::string_view value)
{
    constexpr std::size_t kShown = 64;
    if (value.size() <= kShown)
        return std::string(value);
    // value[cut] is the first byte left out. If it is a UTF-8 continuation byte, the cut would
    // split a character, so it moves back to the lead byte: a three-byte character at 63 to 65 is
    // dropped whole and 63 bytes remain.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(value.substr(0, cut)) + "...";
}

// Moves to the root element; true when it has the local name `name`.
bool open_root(XmlPull& xml, std::string_view name)
{
    for (;;) {
        const auto event = xml.next();
        // The first element settles the answer. On success the reader stands at the root, at depth
        // 1, which is why callers walk its children with next_child(1).
        if (event == XmlPull::Event::Start)
            return xml.name() == name;
        if (event == XmlPull::Event::Done)
            return false;
    }
}

// Anything else is false, including the empty view that value_of gives for a missing attribute.
bool xml_true(std::string_view v) { return v == "1" || v == "true" || v == "on"; }

// Text of the OOXML string type, where characters XML cannot carry are
// written as _xHHHH_ (and a literal "_x" as "_x005F_x").
std::string unescape_ooxml(std::string_view s)
{
    // Strings without an escape, the usual case, skip the scan by character.
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape takes seven characters, from i to i + 6. "_x000D_" becomes a carriage return;
        // "_x005F_x000D_" becomes "_x000D_", since the scan goes on after the first escape at an
        // "x" that no longer has its underscore.
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned code = 0;
            const auto r = std::from_chars(s.data() + i + 2, s.data() + i + 6, code, 16);
            // All four characters must be hex digits; otherwise the underscore is kept as ordinary
            // text and the scan moves on by one.
            if (r.ec == std::errc() && r.ptr == s.data() + i + 6) {
                // UTF-8 of the code unit (lone surrogates become U+FFFD).
                text::append_utf8(out, code >= 0xD800 && code <= 0xDFFF ? 0xFFFD : code);
                // Together with the ++i of the loop this steps over all seven characters.
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The text of a string item (at its Start): a plain <t>, or the <t> of
// every rich-text run joined; phonetic guides (<rPh>) are not part of the
// text.
std::string string_item_text(XmlPull& xml)
{
    std::string text;
    // The depths of the item and of each run bound the two loops, so the function works both for
    // shared strings and for the inline strings of cells, which are nested deeper.
    const std::size_t item = xml.depth();
    while (xml.next_child(item)) {
        if (xml.name() == "t") {
            text += xml.element_text();
        } else if (xml.name() == "r") {
            const std::size_t run = xml.depth();
            while (xml.next_child(run))
                if (xml.name() == "t")
                    text += xml.element_text();
        }
    }
    // Unescaped once, after the runs are joined; doing it per run and again here would decode an
    // escaped "_x" twice.
    return unescape_ooxml(text);
}

// ---------------------------------------------------------------- parts

struct Relationship {
    // The full type URI; type_is looks only at its end.
    std::string type;
    // For an external relationship this is the target as written, not a part name.
    std::string target;  // resolved part name, without a leading '/'
    bool external = false;
};

std::string folder_of(const std::string& part)
{
    // Keeps the slash, so a relative target can be appended directly: "xl/workbook.xml" gives
    // "xl/", a part at the root gives "".
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target as a part name: absolute targets ("/xl/a.xml")
// from the package root, others from the source part's folder, with "." and
// ".." segments resolved.
std::string percent_decoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned v = 0;
        // Both characters after the percent sign must be hex digits: "%20" becomes a space, while
        // "%2" at the end or "%zz" is copied unchanged.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16).ptr == s.data() + i + 3) {
            out.push_back(static_cast<char>(v));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string resolve_target(const std::string& source_folder, std::string target)
{
    // From the folder "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // "../docProps/app.xml" gives "docProps/app.xml" and "/xl/styles.xml" gives "xl/styles.xml".
    // The result has no leading slash, as names in the zip have none.
    target = percent_decoded(target);
    std::string path = (!target.empty() && target[0] == '/') ? target.substr(1) : source_folder + target;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string seg = path.substr(start, end - start);
        // A ".." with nothing left to remove is ignored, so a target cannot climb above the
        // package root.
        if (seg == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

std::string rels_part_of(const std::string& part)
{
    // OPC keeps the relationships of a part in a _rels folder beside it: "xl/workbook.xml" has
    // "xl/_rels/workbook.xml.rels".
    const auto slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::map<std::string, Relationship> read_relationships(Package& pkg, const std::string& source_part)
{
    std::map<std::string, Relationship> rels;
    // An empty source part stands for the package itself, and its targets resolve from the root.
    const std::string name = source_part.empty() ? "_rels/.rels" : rels_part_of(source_part);
    auto xml = pkg.xml(name);
    // A missing relationships part is no error here; callers find the map empty and decide what
    // they cannot do without.
    if (!xml)
        return rels;
    const std::string folder = folder_of(source_part);
    if (open_root(*xml, "Relationships"))
        while (xml->next_child(1)) {
            if (xml->name() != "Relationship")
                continue;
            Relationship rel;
            rel.type = value_of(xml->attribute("Type"));
            rel.external = value_of(xml->attribute("TargetMode")) == "External";
            const std::string target(value_of(xml->attribute("Target")));
            rel.target = rel.external ? target : resolve_target(folder, target);
            // The map is ordered by id, not by place in the file, and a repeated id keeps its last
            // entry.
            rels[std::string(value_of(xml->attribute("Id")))] = rel;
        }
    xml->finish();
    return rels;
}

bool type_is(const Relationship& r, std::string_view suffix)
{
    // Only the end is compared because the transitional and strict forms of OOXML use different
    // URI prefixes. Suffixes are passed with their slash, so "/styles" does not match a type
    // ending in "/tableStyles".
    return r.type.size() >= suffix.size() && r.type.compare(r.type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<long long> to_integer(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be the number: "", "12a" and values too large for long long all give
    // nothing.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> to_double(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reads "inf" and "nan" as numbers, hence the test for a finite value.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Whether the code is a date is worked out once per style, so that each cell needs only a lookup.
struct NumberFormat {
    std::string code;
    bool date = false;
};

// Number format of every cell style (the index a cell's s attribute names).
std::vector<NumberFormat> read_styles(Package& pkg, const std::string& part)
{
    // Stays empty when the workbook has no styles part; SheetReader::style() then finds no format
    // and cells read as General.
    std::vector<NumberFormat> styles;
    if (part.empty())
        return styles;
    auto xml = pkg.xml(part);
    if (!xml)
        return styles;
    // Filled first and matched with the styles only after the part is read, so the result does not
    // depend on which of the two lists comes first.
    std::unordered_map<long long, std::string> custom;
    std::vector<long long> style_formats;  // the numFmtId of each cell style
    if (open_root(*xml, "styleSheet")) {
        bool formats_seen = false, styles_seen = false;
        while (xml->next_child(1)) {
            if (xml->name() == "numFmts" && !formats_seen) {
                formats_seen = true;
                while (xml->next_child(2))
                    if (xml->name() == "numFmt")
                        if (auto id = to_integer(value_of(xml->attribute("numFmtId"))))
                            custom[*id] = value_of(xml->attribute("formatCode"));
            } else if (xml->name() == "cellXfs" && !styles_seen) {
                styles_seen = true;
                // Every xf adds an entry, even when its numFmtId is missing or unreadable (taken
                // as 0, General); skipping one would shift the index that cells use.
                while (xml->next_child(2))
                    if (xml->name() == "xf")
                        style_formats.push_back(to_integer(value_of(xml->attribute("numFmtId"))).value_or(0));
            }
        }
    }
    xml->finish();
    for (const long long id : style_formats) {
        NumberFormat nf;
        // A code written in the file wins over the built-in one with the same id.
        if (auto it = custom.find(id); it != custom.end()) {
            nf.code = it->second;
            nf.date = is_date_format_code(nf.code);
        } else {
            // The range is checked before the cast to int, which could otherwise turn a huge id
            // into a valid one. Id 14 gives "mm-dd-yy" as a date; id 30 has no entry and becomes
            // General.
            const bool in_range = id >= 0 && id < 1000;
            nf.code = in_range ? builtin_format_code(static_cast<int>(id)).value_or("General") : "General";
            nf.date = in_range && is_builtin_date_format(static_cast<int>(id));
        }
        styles.push_back(std::move(nf));
    }
    return styles;
}

// The shared strings, one after another in one buffer (a workbook may
// hold millions of them).
class StringTable {
public:
    void add(std::string_view s)
    {
        chars_.append(s);
        // Marks where the string ends, which is also where the next begins: "ab", "" and "c" give
        // 2, 2 and 3, so string 1 runs from 2 to 2 and is empty.
        ends_.push_back(chars_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const
    {
        // The index must be below size(), which read_cell checks first. The returned view is good
        // only until the next add(), which may move the buffer.
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(chars_).substr(begin, ends_[i] - begin);
    }

private:
    std::string chars_;
    std::vector<std::size_t> ends_;
};

StringTable read_shared_strings(Package& pkg, const std::string& part)
{
    StringTable strings;
    if (part.empty())
        return strings;
    auto xml = pkg.xml(part);
    if (!xml)
        return strings;
    // Each <si> is added even when its text is empty, because cells name strings by their position
    // in this list.
    if (open_root(*xml, "sst"))
        while (xml->next_child(1))
            if (xml->name() == "si")
                strings.add(string_item_text(*xml));
    xml->finish();
    return strings;
}

// A cell reference "B12" as 0-based row and column.
bool parse_reference(std::string_view ref, std::size_t& row, std::size_t& column)
{
    std::size_t i = 0;
    std::size_t col = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        // Base 26 with digits from 1 to 26: "XFD" goes 24, 630, 16384 and just passes, while "XFE"
        // is refused.
        col = col * 26 + static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    // Refuses a reference with no letters or with nothing after them.
    if (i == 0 || i == ref.size())
        return false;
    std::size_t r = 0;
    for (; i < ref.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(ref[i])))
            return false;
        r = r * 10 + static_cast<std::size_t>(ref[i] - '0');
        if (r > kMaxRows)
            return false;
    }
    if (r == 0)
        return false;
    // The outputs are written only once the whole reference is valid: "B12" gives row 11 and
    // column 1.
    row = r - 1;
    column = col - 1;
    return true;
}

// Reads one worksheet's XML as it is inflated and hands each cell with a
// value to the sink, after checking the size the grid of the worksheet and
// of the workbook would take.
class SheetReader {
public:
    // Most arguments are kept as references and must outlive the reader. workbook_cells is the
    // running count of the whole workbook, while the counts of the worksheet itself start at zero,
    // so each worksheet needs a reader of its own.
    SheetReader(const std::string& name, CellSink& sink, const StringTable& strings,
                const std::vector<NumberFormat>& styles, bool date1904, const ReadLimits& limits,
                std::uint64_t& workbook_cells)
        : name_(name), sink_(sink), strings_(strings), styles_(styles), date1904_(date1904), limits_(limits),
          workbook_cells_(workbook_cells)
    {
    }

    void read(XmlPull& xml)
    {
        if (!open_root(xml, "worksheet")) {
            xml.finish();
            throw ReadError("The workbook is damaged: the worksheet \"" + name_ + "\" has no worksheet data.");
        }
        // Only the first sheetData is read; a second one would start again at row 0.
        bool data_seen = false;
        while (xml.next_child(1)) {
            if (xml.name() == "dimension") {
                announce_extent(value_of(xml.attribute("ref")));
            } else if (xml.name() == "sheetData" && !data_seen) {
                data_seen = true;
                read_rows(xml);
            }
        }
        xml.finish();
    }

private:
    ReadError damaged(const std::string& what) const
    {
        return ReadError("The workbook is damaged: the worksheet \"" + name_ + "\" holds " + what + ".");
    }

    // The used range the worksheet declares ("A1:E200"), passed on as a
    // hint; a declaration that is not valid is passed over.
    void announce_extent(std::string_view ref)
    {
        const auto colon = ref.find(':');
        std::size_t row = 0, column = 0;
        // Only the far corner counts, as the hint is measured from A1: "A1:E200" and "C5:E200"
        // both reserve 200 rows by 5 columns. A single reference is its own far corner.
        if (parse_reference(colon == std::string_view::npos ? ref : ref.substr(colon + 1), row, column))
            sink_.reserve(row + 1, column + 1);
    }

    void read_rows(XmlPull& xml)
    {
        // Row and cell positions are optional in the file; an element without one follows the one
        // before it. After a row with r="5", a row without r is row 6.
        std::size_t next_row = 0;
        while (xml.next_child(2)) {
            if (xml.name() != "row")
                continue;
            std::size_t row_index = next_row;
            if (auto r = xml.attribute("r")) {
                const auto n = to_integer(*r);
                if (!n || *n < 1 || *n > static_cast<long long>(kMaxRows))
                    throw damaged("a row number \"" + shown(*r) + "\" that is not valid");
                row_index = static_cast<std::size_t>(*n - 1);
            }
            std::size_t next_column = 0;
            while (xml.next_child(3)) {
                if (xml.name() != "c")
                    continue;
                // A reference on the cell sets both row and column, and so overrides the row
                // element it stands in.
                std::size_t r = row_index, col = next_column;
                if (auto ref = xml.attribute("r")) {
                    if (!parse_reference(*ref, r, col))
                        throw damaged("a cell reference \"" + shown(*ref) + "\" that is not valid");
                } else if (col >= kMaxColumns) {
                    throw damaged("more columns than a worksheet can have");
                }
                read_cell(xml, r, col);
                // Continues from the column the cell really had, so after C1 a cell without a
                // reference is D1.
                next_column = col + 1;
            }
            next_row = row_index + 1;
        }
    }

    // At the Start of a <c> element: its value (the first <v>, or the
    // first <is> of an inline string) by its type (t) and style (s).
    void read_cell(XmlPull& xml, std::size_t row, std::size_t column)
    {
        // Type and style are copied before the loop below moves the reader to the child elements,
        // because attribute() hands out views and not strings.
        type_.assign(value_of(xml.attribute("t")));
        const auto s = xml.attribute("s");
        // Noted separately, since a cell without s takes style 0 while one with an unreadable s
        // takes none.
        has_style_ = s.has_value();
        style_.assign(value_of(s));
        bool has_v = false, has_is = false;
        // The buffers still hold the previous cell.
        value_.clear();
        inline_.clear();
        const std::size_t depth = xml.depth();
        while (xml.next_child(depth)) {
            if (xml.name() == "v" && !has_v) {
                has_v = true;
                value_ = xml.element_text();
            } else if (xml.name() == "is" && !has_is) {
                has_is = true;
                inline_ = string_item_text(xml);
            }
        }
        // The value can be judged only now, with the element read to its end. Every return below
        // leaves the cell out altogether: it neither reaches the sink nor counts towards the
        // limits.
        const std::string_view type = type_;
        const std::string& value = value_;
        Cell cell;
        if (type == "s" || type == "inlineStr" || type == "str") {
            if (type == "s") {
                if (!has_v)
                    return;
                // The text of the cell is an index into the shared strings; one that is not a
                // number or lies outside the table stops the read.
                const auto index = to_integer(value);
                if (!index || *index < 0 || static_cast<std::size_t>(*index) >= strings_.size())
                    throw damaged("in cell " + cell_reference(row, column) + " a shared string that does not exist");
                cell = Cell::make_text(std::string(strings_[static_cast<std::size_t>(*index)]));
            } else if (type == "inlineStr") {
                if (!has_is)
                    return;
                // Gives the buffer away; the clear() at the next cell makes it usable again.
                cell = Cell::make_text(std::move(inline_));
            } else {
                if (!has_v)
                    return;  // a formula whose text result was not stored
                cell = Cell::make_text(unescape_ooxml(value));
            }
            // Text cells keep their format code too, "@" for example, which make_text does not
            // set.
            const NumberFormat* nf = style();
            cell.number_format = nf ? nf->code : "General";
        } else if (type == "b") {
            if (!has_v)
                return;
            if (value != "0" && value != "1" && value != "true" && value != "false")
                throw damaged("in cell " + cell_reference(row, column) + " a true/false value \"" + shown(value) + "\" that is not valid");
            cell = Cell::make_boolean(value == "1" || value == "true");
        } else if (type == "e") {
            if (!has_v)
                return;
            cell = Cell::make_error(value);
        } else if (type == "d") {
            if (!has_v)
                return;
            // Converted to a serial of the workbook's own date system, so these cells look the
            // same to the sink as dates stored as numbers.
            const auto serial = iso_text_to_serial(value, date1904_);
            if (!serial)
                throw damaged("in cell " + cell_reference(row, column) + " a date \"" + shown(value) + "\" that is not valid");
            const NumberFormat* nf = style();
            // A style that is no date format would contradict the cell's kind, so a full date and
            // time code takes its place.
            cell = Cell::make_datetime(*serial, nf && nf->date ? nf->code : "yyyy-mm-dd hh:mm:ss");
        } else if (type.empty() || type == "n") {
            if (!has_v || value.empty())
                return;  // formatting only, or a formula without a stored result
            const auto number = to_double(value);
            if (!number)
                throw damaged("in cell " + cell_reference(row, column) + " a number \"" + shown(value) + "\" that is not valid");
            const NumberFormat* nf = style();
            // The file stores dates as plain numbers and only the style tells them apart: 45306
            // with "mm-dd-yy" becomes a DateTime cell, with "0.00" it stays a number.
            if (nf && nf->date)
                cell = Cell::make_datetime(*number, nf->code);
            else
                cell = Cell::make_number(*number, nf ? nf->code : "General");
        } else {
            throw damaged("in cell " + cell_reference(row, column) + " a value of the unknown type \"" + shown(type) + "\"");
        }
        store(row, column, std::move(cell));
    }

    // Returns a pointer into the style list, or null when there is no usable style, which callers
    // read as General.
    const NumberFormat* style() const
    {
        if (!has_style_)
            return styles_.empty() ? nullptr : &styles_[0];
        const auto index = to_integer(style_);
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= styles_.size())
            return nullptr;  // a style the file does not define: read as General
        return &styles_[static_cast<std::size_t>(*index)];
    }

    // The grid a worksheet makes counts, for each row up to the last one
    // with a value, its cells up to its last value (a row without values
    // counts one); the limits are on that count.
    void store(std::size_t row, std::size_t column, Cell cell)
    {
        // A first cell at B3 adds 3 for the new rows and 2 for the columns, 5 in all. A3 after it
        // adds nothing, D3 adds 2, and a repeated position adds nothing.
        std::uint64_t growth = 0;
        if (row >= widths_.size())
            growth += row + 1 - widths_.size();
        const std::size_t width = row < widths_.size() ? widths_[row] : 0;
        if (column >= width)
            growth += column + 1 - width;
        allocated_ += growth;
        workbook_cells_ += growth;
        // Checked before widths_ grows and before the sink sees the cell, so a single cell far
        // down the sheet is refused before memory is spent on it. Reaching a limit exactly is
        // allowed.
        if (allocated_ > limits_.max_sheet_cells)
            throw ReadError("The worksheet \"" + name_ + "\" is too large to read (more than " +
                            std::to_string(limits_.max_sheet_cells) + " cells).");
        if (workbook_cells_ > limits_.max_workbook_cells)
            throw ReadError("The workbook is too large to read: its worksheets hold more than " +
                            std::to_string(limits_.max_workbook_cells) + " cells.");
        if (row >= widths_.size())
            widths_.resize(row + 1, 0);
        // The maximum matters when cells come out of order: a cell left of the row's end must not
        // shrink it.
        widths_[row] = static_cast<std::uint32_t>(std::max(width, column + 1));
        sink_.cell(row, column, std::move(cell));
    }

    const std::string& name_;
    CellSink& sink_;
    const StringTable& strings_;
    const std::vector<NumberFormat>& styles_;
    bool date1904_;
    const ReadLimits& limits_;
    std::uint64_t& workbook_cells_;
    std::uint64_t allocated_ = 0;
    std::vector<std::uint32_t> widths_;  // of each row of the grid so far
    // The cell being read, kept between cells so that their buffers are
    // reused.
    std::string type_, style_, value_, inline_;
    bool has_style_ = false;
};

// Builds the whole grid of every worksheet.
class WorkbookBuilder final : public CellSink {
public:
    // The workbook must outlive the builder. A worksheet is added to it only at end_sheet(), so
    // one whose read fails halfway is never part of it.
    explicit WorkbookBuilder(Workbook& book) : book_(book) {}
    void start_workbook(bool date1904) override { book_.date1904 = date1904; }
    void start_sheet(const std::string& name, SheetState state) override
    {
        // The previous worksheet was moved out of sheet_, so it has to be set up anew.
        sheet_ = Worksheet{};
        sheet_.name = name;
        sheet_.state = state;
    }
    void cell(std::size_t row, std::size_t column, Cell&& cell) override { sheet_.set(row, column, std::move(cell)); }
    void end_sheet() override { book_.sheets.push_back(std::move(sheet_)); }

private:
    Workbook& book_;
    Worksheet sheet_;
};

void read_package_checked(Package& pkg, const ReadLimits& limits, CellSink& sink);

void read_package(zip_t* archive, const ReadLimits& limits, CellSink& sink)
{
    // Takes over the archive before anything can throw, so it is closed however the read ends.
    Package pkg(archive, limits);
    try {
        read_package_checked(pkg, limits, sink);
    } catch (const ReadError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ReadError("The workbook is too large to read: out of memory.");
    } catch (const std::exception& e) {
        throw ReadError(std::string("The workbook is damaged and cannot be read (") + e.what() + ").");
    }
}

struct SheetEntry {
    std::string name;
    SheetState state = SheetState::Visible;
    std::optional<std::string> id;  // of its relationship
};

void read_package_checked(Package& pkg, const ReadLimits& limits, CellSink& sink)
{
    // The usual name, used when the package relationships do not point to a workbook part.
    std::string workbook_part = "xl/workbook.xml";
    for (const auto& [id, rel] : read_relationships(pkg, ""))
        if (type_is(rel, "/officeDocument") && !rel.external) {
            workbook_part = rel.target;
            break;
        }
    if (workbook_part.size() > 4 && workbook_part.compare(workbook_part.size() - 4, 4, ".bin") == 0)
        throw ReadError("The file is an Excel binary workbook (.xlsb), which cannot be read; save it as .xlsx.");
    auto workbook_xml = pkg.xml(workbook_part);
    if (!workbook_xml)
        throw ReadError("The file is not an Excel workbook: it has no workbook part.");
    bool date1904 = false;
    std::vector<SheetEntry> entries;
    const bool is_workbook = open_root(*workbook_xml, "workbook");
    if (is_workbook) {
        bool properties_seen = false, sheets_seen = false;
        while (workbook_xml->next_child(1)) {
            if (workbook_xml->name() == "workbookPr" && !properties_seen) {
                properties_seen = true;
                date1904 = xml_true(value_of(workbook_xml->attribute("date1904")));
            } else if (workbook_xml->name() == "sheets" && !sheets_seen) {
                sheets_seen = true;
                while (workbook_xml->next_child(2)) {
                    if (workbook_xml->name() != "sheet")
                        continue;
                    SheetEntry entry;
                    entry.name = value_of(workbook_xml->attribute("name"));
                    const std::string_view state = value_of(workbook_xml->attribute("state"));
                    // A missing or unknown state counts as visible.
                    entry.state = state == "hidden" ? SheetState::Hidden
                                  : state == "veryHidden" ? SheetState::VeryHidden
                                                          : SheetState::Visible;
                    if (auto id = workbook_xml->attribute_local("id", true))
                        entry.id = std::string(*id);
                    entries.push_back(std::move(entry));
                }
            }
        }
    }
    workbook_xml->finish();
    // Lets go of the reader, and with it the open zip entry, before the other parts are read.
    workbook_xml.reset();
    if (!is_workbook)
        throw ReadError("The file is not an Excel workbook: its workbook part holds no workbook.");

    const auto rels = read_relationships(pkg, workbook_part);
    // A name left empty means the workbook has no such part, which yields an empty table and not
    // an error.
    std::string strings_part, styles_part;
    for (const auto& [id, rel] : rels) {
        if (rel.external)
            continue;
        if (type_is(rel, "/sharedStrings"))
            strings_part = rel.target;
        else if (type_is(rel, "/styles"))
            styles_part = rel.target;
    }
    const auto strings = read_shared_strings(pkg, strings_part);
    const auto styles = read_styles(pkg, styles_part);

    // The sink hears nothing until the workbook part, strings and styles have been read. A failure
    // after this point leaves it with some worksheets delivered and possibly one without its
    // end_sheet().
    sink.start_workbook(date1904);
    std::uint64_t workbook_cells = 0;
    for (const SheetEntry& entry : entries) {
        // A sheet without a relationship id, or with one that is not listed, is treated as damage.
        const auto rel = entry.id ? rels.find(*entry.id) : rels.end();
        if (rel == rels.end())
            throw ReadError("The workbook is damaged: the worksheet \"" + entry.name + "\" has no part.");
        if (!type_is(rel->second, "/worksheet"))
            continue;  // chart and dialog sheets hold no cells
        if (rel->second.external)
            throw ReadError("The workbook is damaged: the worksheet \"" + entry.name + "\" lies outside the file.");
        // Opened before the worksheet is announced, so the sink is not told of one whose part is
        // missing.
        auto xml = pkg.xml(rel->second.target);
        if (!xml)
            throw ReadError("The workbook is damaged: the part " + rel->second.target + " of the worksheet \"" +
                            entry.name + "\" is missing.");
        sink.start_sheet(entry.name, entry.state);
        SheetReader reader(entry.name, sink, strings, styles, date1904, limits, workbook_cells);
        reader.read(*xml);
        sink.end_sheet();
    }
}

std::string zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied into a string before the error is released, because libzip may keep the text inside
    // it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

void read_xlsx(const std::filesystem::path& path, CellSink& sink, const ReadLimits& limits)
{
    // Asked first, so that an unreadable file gets its own reason and not a general zip error.
    if (auto why = fileio::unreadable_reason(path))
        throw ReadError("The file " + path.string() + " " + *why + ".");
    // With an error code, is_regular_file reports a failed lookup as false and does not throw.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw ReadError("The file " + path.string() + " does not exist or is not a file.");
    int error = 0;
    zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY, &error);
    if (!archive) {
        if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
            throw ReadError("The file " + path.filename().string() + " is not an Excel workbook (.xlsx).");
        throw ReadError("The file " + path.filename().string() + " cannot be read: " + zip_error_text(error) + ".");
    }
    // The archive now belongs to read_package, which closes it on every path.
    read_package(archive, limits, sink);
}

void read_xlsx_data(std::string_view bytes, CellSink& sink, const ReadLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes. They are not copied either, so they must stay in
    // place until the read is over.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw ReadError("The workbook cannot be read: out of memory.");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // The archive takes over the source only when opening succeeds; after a failure it has to
        // be freed here.
        zip_source_free(source);
        // The code is taken out before the error is released, as it is needed for the messages
        // below.
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw ReadError("The data is not an Excel workbook (.xlsx).");
        throw ReadError("The workbook cannot be read: " + zip_error_text(code) + ".");
    }
    zip_error_fini(&error);
    read_package(archive, limits, sink);
}

Workbook read_xlsx(const std::filesystem::path& path, const ReadLimits& limits)
{
    Workbook book;
    WorkbookBuilder builder(book);
    // If this throws, the partly filled workbook is dropped with the local variable, so a caller
    // gets a complete one or none.
    read_xlsx(path, builder, limits);
    return book;
}

Workbook read_xlsx_data(std::string_view bytes, const ReadLimits& limits)
{
    Workbook book;
    WorkbookBuilder builder(book);
    read_xlsx_data(bytes, builder, limits);
    return book;
}

}  // namespace ostrivan::excel
