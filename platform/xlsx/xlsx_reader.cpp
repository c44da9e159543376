#include "platform/xlsx/xlsx_reader.h"

#include "platform/csv/file_io.h"
#include "platform/xlsx/number_format.h"

#include <pugixml.hpp>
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

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;

// ---------------------------------------------------------------- zip access

class Package {
public:
    Package(zip_t* archive, const ReadLimits& limits) : archive_(archive), limits_(limits) {}
    ~Package() { zip_discard(archive_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The uncompressed bytes of a part, or nothing when the package has no
    // such part. Part names are compared without regard to case.
    std::optional<std::string> read(const std::string& name)
    {
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0)
            throw ReadError("The workbook is damaged: its part " + name + " cannot be read.");
        if ((st.valid & ZIP_STAT_SIZE) && st.size > limits_.max_part_bytes)
            throw too_large(name);
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
        if (!file)
            throw ReadError("The workbook is damaged: its part " + name + " cannot be opened (" +
                            zip_strerror(archive_) + ").");
        std::string data;
        if (st.valid & ZIP_STAT_SIZE)
            data.reserve(static_cast<std::size_t>(st.size));
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0)
                throw ReadError("The workbook is damaged: its part " + name + " cannot be unpacked (" +
                                zip_file_strerror(file.get()) + ").");
            if (n == 0)
                break;
            // The sizes in the archive's directory may lie, so the limits are
            // also checked on what actually comes out; an entry that gives
            // more than it declares is damaged (or made to slip past the
            // checks on declared sizes) and is refused.
            if ((st.valid & ZIP_STAT_SIZE) && data.size() + static_cast<std::size_t>(n) > st.size)
                throw ReadError("The workbook is damaged: its part " + name + " unpacks to more than the " +
                                std::to_string(st.size) + " bytes its zip entry declares.");
            if (data.size() + static_cast<std::size_t>(n) > limits_.max_part_bytes)
                throw too_large(name);
            total_ += static_cast<std::uint64_t>(n);
            if (total_ > limits_.max_total_bytes)
                throw ReadError("The workbook is too large to read: its parts unpack to more than " +
                                std::to_string(limits_.max_total_bytes >> 20) + " MB.");
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return data;
    }

private:
    ReadError too_large(const std::string& name) const
    {
        return ReadError("The workbook is too large to read: its part " + name + " unpacks to more than " +
                         std::to_string(limits_.max_part_bytes >> 20) + " MB.");
    }

    zip_t* archive_;
    ReadLimits limits_;
    std::uint64_t total_ = 0;
};

// ---------------------------------------------------------------- XML helpers

std::string_view local_name(const char* name)
{
    std::string_view s(name);
    const auto colon = s.rfind(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node node, std::string_view name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            return c;
    return {};
}

template <typename F>
void for_each_child(pugi::xml_node node, std::string_view name, F&& f)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c.name()) == name)
            f(c);
}

// An attribute by its local name ("r:id" is found as "id" when `prefixed`).
pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name, bool prefixed = false)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view full(a.name());
        const bool has_prefix = full.find(':') != std::string_view::npos;
        if (has_prefix == prefixed && local_name(a.name()) == name)
            return a;
    }
    return {};
}

void parse_xml(pugi::xml_document& doc, const std::string& data, const std::string& part)
{
    const auto result = doc.load_buffer(data.data(), data.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!result)
        throw ReadError("The workbook is damaged: its part " + part + " is not valid XML (" +
                        result.description() + " at byte " + std::to_string(result.offset) + ").");
}

bool xml_true(std::string_view v) { return v == "1" || v == "true" || v == "on"; }

// Text of the OOXML string type, where characters XML cannot carry are
// written as _xHHHH_ (and a literal "_x" as "_x005F_x").
std::string unescape_ooxml(std::string_view s)
{
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned code = 0;
            const auto r = std::from_chars(s.data() + i + 2, s.data() + i + 6, code, 16);
            if (r.ec == std::errc() && r.ptr == s.data() + i + 6) {
                // UTF-8 of the code unit (lone surrogates become U+FFFD).
                if (code >= 0xD800 && code <= 0xDFFF)
                    code = 0xFFFD;
                if (code < 0x80) {
                    out.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The text of a string item: a plain <t>, or the <t> of every rich-text run
// joined; phonetic guides (<rPh>) are not part of the text.
std::string string_item_text(pugi::xml_node si)
{
    std::string text;
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const auto name = local_name(c.name());
        if (name == "t")
            text += c.text().get();
        else if (name == "r")
            for_each_child(c, "t", [&](pugi::xml_node t) { text += t.text().get(); });
    }
    return unescape_ooxml(text);
}

// ---------------------------------------------------------------- parts

struct Relationship {
    std::string type;
    std::string target;  // resolved part name, without a leading '/'
    bool external = false;
};

std::string folder_of(const std::string& part)
{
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
    target = percent_decoded(target);
    std::string path = (!target.empty() && target[0] == '/') ? target.substr(1) : source_folder + target;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string seg = path.substr(start, end - start);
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
    const auto slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::map<std::string, Relationship> read_relationships(Package& pkg, const std::string& source_part)
{
    std::map<std::string, Relationship> rels;
    const std::string name = source_part.empty() ? "_rels/.rels" : rels_part_of(source_part);
    auto data = pkg.read(name);
    if (!data)
        return rels;
    pugi::xml_document doc;
    parse_xml(doc, *data, name);
    const std::string folder = folder_of(source_part);
    for_each_child(child(doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
        Relationship rel;
        rel.type = r.attribute("Type").value();
        rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
        rel.target = rel.external ? r.attribute("Target").value() : resolve_target(folder, r.attribute("Target").value());
        rels[r.attribute("Id").value()] = rel;
    });
    return rels;
}

bool type_is(const Relationship& r, std::string_view suffix)
{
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
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

struct NumberFormat {
    std::string code;
    bool date = false;
};

// Number format of every cell style (the index a cell's s attribute names).
std::vector<NumberFormat> read_styles(Package& pkg, const std::string& part)
{
    std::vector<NumberFormat> styles;
    if (part.empty())
        return styles;
    auto data = pkg.read(part);
    if (!data)
        return styles;
    pugi::xml_document doc;
    parse_xml(doc, *data, part);
    const pugi::xml_node root = child(doc, "styleSheet");
    std::unordered_map<long long, std::string> custom;
    for_each_child(child(root, "numFmts"), "numFmt", [&](pugi::xml_node f) {
        if (auto id = to_integer(f.attribute("numFmtId").value()))
            custom[*id] = f.attribute("formatCode").value();
    });
    for_each_child(child(root, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        NumberFormat nf;
        const long long id = to_integer(xf.attribute("numFmtId").value()).value_or(0);
        if (auto it = custom.find(id); it != custom.end()) {
            nf.code = it->second;
            nf.date = is_date_format_code(nf.code);
        } else {
            const bool in_range = id >= 0 && id < 1000;
            nf.code = in_range ? builtin_format_code(static_cast<int>(id)).value_or("General") : "General";
            nf.date = in_range && is_builtin_date_format(static_cast<int>(id));
        }
        styles.push_back(std::move(nf));
    });
    return styles;
}

std::vector<std::string> read_shared_strings(Package& pkg, const std::string& part)
{
    std::vector<std::string> strings;
    if (part.empty())
        return strings;
    auto data = pkg.read(part);
    if (!data)
        return strings;
    pugi::xml_document doc;
    parse_xml(doc, *data, part);
    for_each_child(child(doc, "sst"), "si", [&](pugi::xml_node si) { strings.push_back(string_item_text(si)); });
    return strings;
}

// A cell reference "B12" as 0-based row and column.
bool parse_reference(std::string_view ref, std::size_t& row, std::size_t& column)
{
    std::size_t i = 0;
    std::size_t col = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        col = col * 26 + static_cast<std::size_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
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
    row = r - 1;
    column = col - 1;
    return true;
}

class SheetReader {
public:
    SheetReader(Worksheet& sheet, const std::vector<std::string>& strings, const std::vector<NumberFormat>& styles,
                bool date1904, const ReadLimits& limits, std::string part, std::uint64_t& workbook_cells)
        : sheet_(sheet), strings_(strings), styles_(styles), date1904_(date1904), limits_(limits),
          part_(std::move(part)), workbook_cells_(workbook_cells)
    {
    }

    void read(const std::string& data)
    {
        pugi::xml_document doc;
        parse_xml(doc, data, part_);
        const pugi::xml_node root = child(doc, "worksheet");
        if (!root)
            throw ReadError("The workbook is damaged: the worksheet \"" + sheet_.name + "\" has no worksheet data.");
        std::size_t next_row = 0;
        for_each_child(child(root, "sheetData"), "row", [&](pugi::xml_node row) {
            std::size_t row_index = next_row;
            if (auto r = row.attribute("r")) {
                const auto n = to_integer(r.value());
                if (!n || *n < 1 || *n > static_cast<long long>(kMaxRows))
                    throw damaged("a row number \"" + std::string(r.value()) + "\" that is not valid");
                row_index = static_cast<std::size_t>(*n - 1);
            }
            std::size_t next_column = 0;
            for_each_child(row, "c", [&](pugi::xml_node c) {
                std::size_t r = row_index, col = next_column;
                if (auto ref = c.attribute("r")) {
                    if (!parse_reference(ref.value(), r, col))
                        throw damaged("a cell reference \"" + std::string(ref.value()) + "\" that is not valid");
                } else if (col >= kMaxColumns) {
                    throw damaged("more columns than a worksheet can have");
                }
                read_cell(c, r, col);
                next_column = col + 1;
            });
            next_row = row_index + 1;
        });
    }

private:
    ReadError damaged(const std::string& what) const
    {
        return ReadError("The workbook is damaged: the worksheet \"" + sheet_.name + "\" holds " + what + ".");
    }

    void read_cell(pugi::xml_node c, std::size_t row, std::size_t column)
    {
        const std::string_view type = c.attribute("t").value();
        const pugi::xml_node v = child(c, "v");
        const char* value = v.text().get();
        Cell cell;
        if (type == "s" || type == "inlineStr" || type == "str") {
            if (type == "s") {
                if (!v)
                    return;
                const auto index = to_integer(value);
                if (!index || *index < 0 || static_cast<std::size_t>(*index) >= strings_.size())
                    throw damaged("in cell " + cell_reference(row, column) + " a shared string that does not exist");
                cell = Cell::make_text(strings_[static_cast<std::size_t>(*index)]);
            } else if (type == "inlineStr") {
                const pugi::xml_node is = child(c, "is");
                if (!is)
                    return;
                cell = Cell::make_text(string_item_text(is));
            } else {
                if (!v)
                    return;  // a formula whose text result was not stored
                cell = Cell::make_text(unescape_ooxml(value));
            }
            const NumberFormat* nf = style(c);
            cell.number_format = nf ? nf->code : "General";
        } else if (type == "b") {
            if (!v)
                return;
            const std::string_view b = value;
            if (b != "0" && b != "1" && b != "true" && b != "false")
                throw damaged("in cell " + cell_reference(row, column) + " a true/false value \"" + std::string(b) + "\" that is not valid");
            cell = Cell::make_boolean(b == "1" || b == "true");
        } else if (type == "e") {
            if (!v)
                return;
            cell = Cell::make_error(value);
        } else if (type == "d") {
            if (!v)
                return;
            const auto serial = iso_text_to_serial(value, date1904_);
            if (!serial)
                throw damaged("in cell " + cell_reference(row, column) + " a date \"" + std::string(value) + "\" that is not valid");
            const NumberFormat* nf = style(c);
            cell = Cell::make_datetime(*serial, nf && nf->date ? nf->code : "yyyy-mm-dd hh:mm:ss");
        } else if (type.empty() || type == "n") {
            if (!v || *value == '\0')
                return;  // formatting only, or a formula without a stored result
            const auto number = to_double(value);
            if (!number)
                throw damaged("in cell " + cell_reference(row, column) + " a number \"" + std::string(value) + "\" that is not valid");
            const NumberFormat* nf = style(c);
            if (nf && nf->date)
                cell = Cell::make_datetime(*number, nf->code);
            else
                cell = Cell::make_number(*number, nf ? nf->code : "General");
        } else {
            throw damaged("in cell " + cell_reference(row, column) + " a value of the unknown type \"" + std::string(type) + "\"");
        }
        store(row, column, std::move(cell));
    }

    const NumberFormat* style(pugi::xml_node c) const
    {
        const auto s = c.attribute("s");
        if (!s)
            return styles_.empty() ? nullptr : &styles_[0];
        const auto index = to_integer(s.value());
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= styles_.size())
            return nullptr;  // a style the file does not define: read as General
        return &styles_[static_cast<std::size_t>(*index)];
    }

    void store(std::size_t row, std::size_t column, Cell cell)
    {
        std::uint64_t growth = 0;
        if (row >= sheet_.cells.size())
            growth += row + 1 - sheet_.cells.size();
        const std::size_t width = row < sheet_.cells.size() ? sheet_.cells[row].size() : 0;
        if (column >= width)
            growth += column + 1 - width;
        allocated_ += growth;
        workbook_cells_ += growth;
        if (allocated_ > limits_.max_sheet_cells)
            throw ReadError("The worksheet \"" + sheet_.name + "\" is too large to read (more than " +
                            std::to_string(limits_.max_sheet_cells) + " cells).");
        if (workbook_cells_ > limits_.max_workbook_cells)
            throw ReadError("The workbook is too large to read: its worksheets hold more than " +
                            std::to_string(limits_.max_workbook_cells) + " cells.");
        sheet_.set(row, column, std::move(cell));
    }

    Worksheet& sheet_;
    const std::vector<std::string>& strings_;
    const std::vector<NumberFormat>& styles_;
    bool date1904_;
    const ReadLimits& limits_;
    std::string part_;
    std::uint64_t& workbook_cells_;
    std::uint64_t allocated_ = 0;
};

Workbook read_package_checked(Package& pkg, const ReadLimits& limits);

Workbook read_package(zip_t* archive, const ReadLimits& limits)
{
    Package pkg(archive, limits);
    try {
        return read_package_checked(pkg, limits);
    } catch (const ReadError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ReadError("The workbook is too large to read: out of memory.");
    } catch (const std::exception& e) {
        throw ReadError(std::string("The workbook is damaged and cannot be read (") + e.what() + ").");
    }
}

Workbook read_package_checked(Package& pkg, const ReadLimits& limits)
{

    std::string workbook_part = "xl/workbook.xml";
    for (const auto& [id, rel] : read_relationships(pkg, ""))
        if (type_is(rel, "/officeDocument") && !rel.external) {
            workbook_part = rel.target;
            break;
        }
    if (workbook_part.size() > 4 && workbook_part.compare(workbook_part.size() - 4, 4, ".bin") == 0)
        throw ReadError("The file is an Excel binary workbook (.xlsb), which cannot be read; save it as .xlsx.");
    auto workbook_xml = pkg.read(workbook_part);
    if (!workbook_xml)
        throw ReadError("The file is not an Excel workbook: it has no workbook part.");
    pugi::xml_document doc;
    parse_xml(doc, *workbook_xml, workbook_part);
    const pugi::xml_node root = child(doc, "workbook");
    if (!root)
        throw ReadError("The file is not an Excel workbook: its workbook part holds no workbook.");

    Workbook book;
    book.date1904 = xml_true(child(root, "workbookPr").attribute("date1904").value());

    const auto rels = read_relationships(pkg, workbook_part);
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

    std::uint64_t workbook_cells = 0;
    for_each_child(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
        Worksheet sheet;
        sheet.name = s.attribute("name").value();
        const std::string_view state = s.attribute("state").value();
        sheet.state = state == "hidden" ? SheetState::Hidden
                      : state == "veryHidden" ? SheetState::VeryHidden
                                              : SheetState::Visible;
        const auto id = attribute(s, "id", true);
        const auto rel = rels.find(id.value());
        if (!id || rel == rels.end())
            throw ReadError("The workbook is damaged: the worksheet \"" + sheet.name + "\" has no part.");
        if (!type_is(rel->second, "/worksheet"))
            return;  // chart and dialog sheets hold no cells
        if (rel->second.external)
            throw ReadError("The workbook is damaged: the worksheet \"" + sheet.name + "\" lies outside the file.");
        auto data = pkg.read(rel->second.target);
        if (!data)
            throw ReadError("The workbook is damaged: the part " + rel->second.target + " of the worksheet \"" +
                            sheet.name + "\" is missing.");
        SheetReader reader(sheet, strings, styles, book.date1904, limits, rel->second.target, workbook_cells);
        reader.read(*data);
        book.sheets.push_back(std::move(sheet));
    });
    return book;
}

std::string zip_error_text(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

Workbook read_xlsx(const std::filesystem::path& path, const ReadLimits& limits)
{
    if (auto why = fileio::unreadable_reason(path))
        throw ReadError("The file " + path.string() + " " + *why + ".");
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
    return read_package(archive, limits);
}

Workbook read_xlsx_data(std::string_view bytes, const ReadLimits& limits)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw ReadError("The workbook cannot be read: out of memory.");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw ReadError("The data is not an Excel workbook (.xlsx).");
        throw ReadError("The workbook cannot be read: " + zip_error_text(code) + ".");
    }
    zip_error_fini(&error);
    return read_package(archive, limits);
}

}  // namespace ostrivan::excel
