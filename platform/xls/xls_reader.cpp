#include "platform/xls/xls_reader.h"

#include "platform/csv/file_io.h"
#include "platform/text/utf8.h"
#include "platform/xls/compound_file.h"
#include "platform/xlsx/number_format.h"
#include "platform/xlsx/xlsx_reader.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace ostrivan::excel {

namespace {

// Record types of the BIFF8 stream.
enum : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

std::uint16_t u16(std::string_view d, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

std::uint32_t u32(std::string_view d, std::size_t at)
{
    return static_cast<std::uint32_t>(u16(d, at)) | static_cast<std::uint32_t>(u16(d, at + 2)) << 16;
}

double f64(std::string_view d, std::size_t at)
{
    std::uint64_t bits = static_cast<std::uint64_t>(u32(d, at)) | static_cast<std::uint64_t>(u32(d, at + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

ReadError damaged(const std::string& what) { return ReadError("The .xls workbook is damaged: " + what + "."); }

std::string utf16_to_utf8(const std::vector<std::uint16_t>& units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        unsigned c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        text::append_utf8(out, c);
    }
    return out;
}

// Reads across a record and the CONTINUE records after it. Plain bytes run
// on from one record into the next; the characters of a string split at a
// record boundary go on after a fresh option-flags byte that says whether
// they are stored in one or two bytes each.
class Segments {
public:
    explicit Segments(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

    bool at_end()
    {
        skip_empty();
        return part_ >= parts_.size();
    }

    std::uint8_t byte()
    {
        skip_empty();
        if (part_ >= parts_.size())
            throw damaged("a string table or string ends early");
        return static_cast<std::uint8_t>(parts_[part_][offset_++]);
    }

    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t dword() { return static_cast<std::uint32_t>(word()) | static_cast<std::uint32_t>(word()) << 16; }

    void skip(std::uint64_t n)
    {
        while (n > 0) {
            skip_empty();
            if (part_ >= parts_.size())
                throw damaged("a string table or string ends early");
            const std::uint64_t take = std::min<std::uint64_t>(n, parts_[part_].size() - offset_);
            offset_ += static_cast<std::size_t>(take);
            n -= take;
        }
    }

    std::string chars(std::size_t count, bool high)
    {
        std::vector<std::uint16_t> units;
        units.reserve(count);

        while (units.size() < count) {
            if (part_ < parts_.size() && offset_ >= parts_[part_].size()) {
                // The characters go on in the next CONTINUE record that
                // holds anything (an empty one carries not even the flags
                // byte and is passed over).
                do {
                    ++part_;
                    offset_ = 0;
                } while (part_ < parts_.size() && parts_[part_].empty());
                if (part_ >= parts_.size())
                    throw damaged("a string ends early");
                high = (static_cast<std::uint8_t>(parts_[part_][offset_++]) & 0x01) != 0;
                continue;
            }
            if (part_ >= parts_.size())
                throw damaged("a string ends early");
            const std::string_view p = parts_[part_];
            const std::size_t width = high ? 2 : 1;
            const std::size_t avail = (p.size() - offset_) / width;
            if (avail == 0)
                throw damaged("a string is split inside a character");
            const std::size_t n = std::min(avail, count - units.size());
            for (std::size_t i = 0; i < n; ++i) {
                units.push_back(high ? u16(p, offset_) : static_cast<unsigned char>(p[offset_]));
                offset_ += width;
            }
        }
        return utf16_to_utf8(units);
    }

    // An XLUnicodeRichExtendedString (the SST form, also used by STRING
    // with a 16-bit count): count, flags, optional run and extension sizes,
    // characters, then the runs and extension data that are skipped.
    std::string rich_string(bool count16 = true)
    {
        const std::size_t count = count16 ? word() : byte();
        const std::uint8_t flags = byte();
        const bool high = flags & 0x01;
        const std::uint16_t runs = (flags & 0x08) ? word() : 0;
        const std::uint32_t ext = (flags & 0x04) ? dword() : 0;
        std::string text = chars(count, high);
        skip(4ull * runs);
        skip(ext);
        return text;
    }

private:
    void skip_empty()
    {
        while (part_ < parts_.size() && offset_ >= parts_[part_].size()) {
            ++part_;
            offset_ = 0;
        }
    }

    std::vector<std::string_view> parts_;
    std::size_t part_ = 0;
    std::size_t offset_ = 0;
};

struct Record {
    std::uint16_t type = 0;
    std::string_view body;
    std::size_t next = 0;  // offset of the following record
};

class Stream {
public:
    explicit Stream(std::string_view data) : data_(data) {}

    // The record at `offset`, or nothing at the end of the stream.
    std::optional<Record> at(std::size_t offset) const
    {
        if (offset + 4 > data_.size())
            return std::nullopt;
        Record r;
        r.type = u16(data_, offset);
        const std::uint16_t len = u16(data_, offset + 2);
        if (offset + 4 + len > data_.size())
            throw damaged("a record runs past the end of the workbook stream");
        r.body = data_.substr(offset + 4, len);
        r.next = offset + 4 + len;
        return r;
    }

    // The record's body and those of the CONTINUE records after it; moves
    // `next` past them.
    std::vector<std::string_view> with_continues(const Record& first, std::size_t& next) const
    {
        std::vector<std::string_view> parts{first.body};
        next = first.next;
        while (auto r = at(next)) {
            if (r->type != kContinue)
                break;
            parts.push_back(r->body);
            next = r->next;
        }
        return parts;
    }

    std::size_t size() const { return data_.size(); }

private:
    std::string_view data_;
};

struct SheetInfo {
    std::string name;
    std::uint32_t offset = 0;
    SheetState state = SheetState::Visible;
    std::uint8_t kind = 0;  // 0 worksheet, 1 macro sheet, 2 chart, 6 VBA module
};

struct Globals {
    bool date1904 = false;
    std::map<std::uint16_t, std::string> formats;
    std::vector<std::uint16_t> xf_formats;
    std::vector<std::string> strings;
    std::vector<SheetInfo> sheets;
};

void need(std::string_view body, std::size_t n, const char* what)
{
    if (body.size() < n)
        throw damaged(std::string("a ") + what + " record is too short");
}

// XLUnicodeString inside one record body (LABEL, FORMAT): 16-bit count.
std::string record_string(std::string_view body, std::size_t at)
{
    Segments s({body.substr(std::min(at, body.size()))});
    const std::size_t count = s.word();
    const std::uint8_t flags = s.byte();
    return s.chars(count, flags & 0x01);
}

void check_bof(const Record& r, const char* where)
{
    if (r.type != kBof)
        throw damaged(std::string(where) + " does not start with a BOF record");
    need(r.body, 4, "BOF");
    const std::uint16_t version = u16(r.body, 0);
    if (version != 0x0600)
        throw ReadError("The file is an Excel 5.0/95 or older workbook, which cannot be read; save it in Excel "
                        "97-2003 (.xls) or .xlsx format.");
}

Globals read_globals(const Stream& stream)
{
    Globals g;
    auto first = stream.at(0);
    if (!first)
        throw damaged("its workbook stream is empty");
    check_bof(*first, "the workbook stream");
    std::size_t pos = first->next;
    while (auto r = stream.at(pos)) {
        pos = r->next;
        const std::string_view b = r->body;
        switch (r->type) {
        case kEof:
            return g;
        case kFilePass:
            throw ReadError("The workbook is protected by a password and cannot be read; save it without a password "
                            "first.");
        case kDateMode:
            need(b, 2, "DATEMODE");
            g.date1904 = u16(b, 0) != 0;
            break;
        case kFormat:
            need(b, 5, "FORMAT");
            g.formats[u16(b, 0)] = record_string(b, 2);
            break;
        case kXf:
            need(b, 4, "XF");
            g.xf_formats.push_back(u16(b, 2));
            break;
        case kBoundSheet: {
            need(b, 8, "BOUNDSHEET");
            SheetInfo s;
            s.offset = u32(b, 0);
            const std::uint8_t hidden = static_cast<std::uint8_t>(b[4]) & 0x03;
            s.state = hidden == 1 ? SheetState::Hidden : hidden == 2 ? SheetState::VeryHidden : SheetState::Visible;
            s.kind = static_cast<std::uint8_t>(b[5]);
            Segments name({b.substr(6)});
            const std::size_t count = name.byte();
            const std::uint8_t flags = name.byte();
            s.name = name.chars(count, flags & 0x01);
            g.sheets.push_back(std::move(s));
            break;
        }
        case kSst: {
            need(b, 8, "SST");
            std::size_t after = 0;
            auto parts = stream.with_continues(*r, after);
            pos = after;
            parts[0] = parts[0].substr(8);
            const std::uint32_t unique = u32(b, 4);
            Segments s(std::move(parts));
            // The count comes from the file: reserve no more than the data
            // could hold.
            g.strings.reserve(std::min<std::size_t>(unique, b.size()));
            for (std::uint32_t i = 0; i < unique && !s.at_end(); ++i)
                g.strings.push_back(s.rich_string());
            break;
        }
        default:
            break;
        }
    }
    throw damaged("its workbook globals have no end");
}

const char* error_code_text(std::uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#N/A";
    }
}

double rk_value(std::uint32_t rk)
{
    double v;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100.0 : v;
}

class SheetBuilder {
public:
    SheetBuilder(Worksheet& sheet, const Globals& g, const ReadLimits& limits, std::uint64_t& workbook_cells)
        : sheet_(sheet), g_(g), limits_(limits), workbook_cells_(workbook_cells)
    {
    }

    void number(std::uint16_t row, std::uint16_t col, std::uint16_t xf, double value)
    {
        if (!std::isfinite(value))
            throw damaged("the worksheet \"" + sheet_.name + "\" holds a number that is not finite");
        const auto [code, date] = format_of(xf);
        store(row, col, date ? Cell::make_datetime(value, code) : Cell::make_number(value, code));
    }

    void text(std::uint16_t row, std::uint16_t col, std::uint16_t xf, std::string value)
    {
        Cell c = Cell::make_text(std::move(value));
        c.number_format = format_of(xf).first;
        store(row, col, std::move(c));
    }

    void store(std::uint16_t row, std::uint16_t col, Cell cell)
    {
        std::uint64_t growth = 0;
        if (row >= sheet_.cells.size())
            growth += row + 1 - sheet_.cells.size();
        const std::size_t width = row < sheet_.cells.size() ? sheet_.cells[row].size() : 0;
        if (col >= width)
            growth += col + 1 - width;
        allocated_ += growth;
        workbook_cells_ += growth;
        if (allocated_ > limits_.max_sheet_cells)
            throw ReadError("The worksheet \"" + sheet_.name + "\" is too large to read (more than " +
                            std::to_string(limits_.max_sheet_cells) + " cells).");
        if (workbook_cells_ > limits_.max_workbook_cells)
            throw ReadError("The workbook is too large to read: its worksheets hold more than " +
                            std::to_string(limits_.max_workbook_cells) + " cells.");
        sheet_.set(row, col, std::move(cell));
    }

    std::pair<std::string, bool> format_of(std::uint16_t xf) const
    {
        if (xf >= g_.xf_formats.size())
            return {"General", false};  // a style the file does not define
        const std::uint16_t id = g_.xf_formats[xf];
        if (auto it = g_.formats.find(id); it != g_.formats.end())
            return {it->second, id != 0 && (is_builtin_date_format(id) || is_date_format_code(it->second))};
        return {builtin_format_code(id).value_or("General"), is_builtin_date_format(id)};
    }

private:
    Worksheet& sheet_;
    const Globals& g_;
    const ReadLimits& limits_;
    std::uint64_t& workbook_cells_;
    std::uint64_t allocated_ = 0;
};

// Reads one worksheet substream; returns the offset after its EOF record.
std::size_t read_sheet(const Stream& stream, const Globals& g, const SheetInfo& info, Worksheet& sheet,
                       const ReadLimits& limits, std::uint64_t& workbook_cells)
{
    auto first = stream.at(info.offset);
    if (info.offset >= stream.size() || !first)
        throw damaged("the worksheet \"" + info.name + "\" lies outside the workbook stream");
    check_bof(*first, ("the worksheet \"" + info.name + "\"").c_str());
    SheetBuilder out(sheet, g, limits, workbook_cells);
    struct Pending { std::uint16_t row = 0, col = 0, xf = 0; };
    Pending pending;                        // a formula whose text result follows in STRING
    bool has_pending = false;
    int nested = 0;                         // embedded chart substreams
    std::size_t pos = first->next;
    while (auto r = stream.at(pos)) {
        pos = r->next;
        const std::string_view b = r->body;
        if (r->type == kBof) {
            ++nested;
            continue;
        }
        if (r->type == kEof) {
            if (nested == 0)
                return pos;
            --nested;
            continue;
        }
        if (nested > 0)
            continue;
        switch (r->type) {
        case kLabelSst: {
            need(b, 10, "LABELSST");
            const std::uint32_t index = u32(b, 6);
            if (index >= g.strings.size())
                throw damaged("the worksheet \"" + info.name + "\" refers to a shared string that does not exist");
            out.text(u16(b, 0), u16(b, 2), u16(b, 4), g.strings[index]);
            break;
        }
        case kLabel:
        case kRString: {
            need(b, 9, "LABEL");
            std::size_t after = 0;
            auto parts = stream.with_continues(*r, after);
            pos = after;
            parts[0] = parts[0].substr(6);
            Segments s(std::move(parts));
            const std::size_t count = s.word();
            const std::uint8_t flags = s.byte();
            out.text(u16(b, 0), u16(b, 2), u16(b, 4), s.chars(count, flags & 0x01));
            break;
        }
        case kNumber:
            need(b, 14, "NUMBER");
            out.number(u16(b, 0), u16(b, 2), u16(b, 4), f64(b, 6));
            break;
        case kRk:
            need(b, 10, "RK");
            out.number(u16(b, 0), u16(b, 2), u16(b, 4), rk_value(u32(b, 6)));
            break;
        case kMulRk: {
            need(b, 6, "MULRK");
            const std::uint16_t row = u16(b, 0);
            const std::uint16_t col = u16(b, 2);
            const std::size_t count = (b.size() - 6) / 6;
            for (std::size_t i = 0; i < count; ++i)
                out.number(row, static_cast<std::uint16_t>(col + i), u16(b, 4 + i * 6), rk_value(u32(b, 6 + i * 6)));
            break;
        }
        case kFormula: {
            need(b, 20, "FORMULA");
            const std::uint16_t row = u16(b, 0), col = u16(b, 2), xf = u16(b, 4);
            has_pending = false;
            if (u16(b, 12) != 0xFFFF) {
                out.number(row, col, xf, f64(b, 6));
                break;
            }
            switch (static_cast<std::uint8_t>(b[6])) {
            case 0:
                pending = Pending{row, col, xf};
                has_pending = true;
                break;
            case 1:
                out.store(row, col, Cell::make_boolean(b[8] != 0));
                break;
            case 2:
                out.store(row, col, Cell::make_error(error_code_text(static_cast<std::uint8_t>(b[8]))));
                break;
            case 3:
                out.text(row, col, xf, std::string());
                break;
            default:
                throw damaged("the worksheet \"" + info.name + "\" holds a formula result of an unknown kind");
            }
            break;
        }
        case kString: {
            std::size_t after = 0;
            auto parts = stream.with_continues(*r, after);
            pos = after;
            Segments s(std::move(parts));
            const std::size_t count = s.word();
            const std::uint8_t flags = s.byte();
            std::string value = s.chars(count, flags & 0x01);
            if (has_pending)
                out.text(pending.row, pending.col, pending.xf, std::move(value));
            has_pending = false;
            break;
        }
        case kBoolErr:
            need(b, 8, "BOOLERR");
            if (b[7] != 0)
                out.store(u16(b, 0), u16(b, 2), Cell::make_error(error_code_text(static_cast<std::uint8_t>(b[6]))));
            else
                out.store(u16(b, 0), u16(b, 2), Cell::make_boolean(b[6] != 0));
            break;
        default:
            break;  // BLANK, MULBLANK, formatting and everything else hold no value
        }
    }
    throw damaged("the worksheet \"" + info.name + "\" has no end");
}

Workbook read_checked(std::string_view bytes, const ReadLimits& limits);

// A file that cannot be opened, with the reason: missing, a folder, a
// symbolic-link loop, no permission to read it.
void check_readable(const std::filesystem::path& path)
{
    if (auto why = fileio::unreadable_reason(path))
        throw ReadError("The file " + path.string() + " " + *why + ".");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw ReadError("The file " + path.string() + " does not exist or is not a file.");
}

std::string read_file(const std::filesystem::path& path, const ReadLimits& limits)
{
    std::error_code ec;
    check_readable(path);
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw ReadError("The file " + path.filename().string() + " cannot be read: " + ec.message() + ".");
    if (size > limits.max_total_bytes)
        throw ReadError("The file " + path.filename().string() + " is too large to read.");
    std::ifstream in(path, std::ios::binary);
    std::string data(static_cast<std::size_t>(size), '\0');
    if (!in.read(data.data(), static_cast<std::streamsize>(size)))
        throw ReadError("The file " + path.filename().string() + " cannot be read.");
    return data;
}

}  // namespace

Workbook read_xls_data(std::string_view bytes, const ReadLimits& limits)
{
    try {
        return read_checked(bytes, limits);
    } catch (const ReadError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw ReadError("The .xls workbook is too large to read: out of memory.");
    } catch (const std::exception& e) {
        // Every offset is checked; this is a last line of defence.
        throw ReadError(std::string("The .xls workbook is damaged and cannot be read (") + e.what() + ").");
    }
}

namespace {

Workbook read_checked(std::string_view bytes, const ReadLimits& limits)
{
    const CompoundFile container(bytes, limits.max_part_bytes);
    for (const auto& name : container.stream_names())
        if (name == "EncryptedPackage")
            throw ReadError("The workbook is protected by a password and cannot be read; save it without a "
                            "password first.");
    auto workbook = container.stream({"Workbook"});
    if (!workbook) {
        if (container.stream({"Book"}))
            throw ReadError("The file is an Excel 5.0/95 or older workbook, which cannot be read; save it in Excel "
                            "97-2003 (.xls) or .xlsx format.");
        throw ReadError("The file is not an Excel workbook: it has no workbook stream.");
    }
    const Stream stream(*workbook);
    const Globals g = read_globals(stream);
    Workbook book;
    book.date1904 = g.date1904;
    // Worksheet substreams must not overlap: a file whose sheets all point
    // into one another would otherwise be read over and over.
    std::map<std::size_t, std::size_t> read_ranges;
    std::uint64_t workbook_cells = 0;
    for (const auto& info : g.sheets) {
        if (info.kind != 0)
            continue;  // charts, macro sheets and modules hold no cells
        Worksheet sheet;
        sheet.name = info.name;
        sheet.state = info.state;
        auto after = read_ranges.upper_bound(info.offset);
        if (after != read_ranges.begin() && std::prev(after)->second > info.offset)
            throw damaged("two worksheets share one part of the workbook stream");
        const std::size_t end = read_sheet(stream, g, info, sheet, limits, workbook_cells);
        if (after != read_ranges.end() && after->first < end)
            throw damaged("two worksheets share one part of the workbook stream");
        read_ranges[info.offset] = end;
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

}  // namespace

Workbook read_xls(const std::filesystem::path& path, const ReadLimits& limits)
{
    const std::string data = read_file(path, limits);
    return read_xls_data(data, limits);
}

namespace {

enum class ExcelFormat { Xls, Xlsx };

ExcelFormat excel_format_of(const std::filesystem::path& path)
{
    check_readable(path);
    char head[8] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw ReadError("The file " + path.filename().string() + " cannot be opened.");
        in.read(head, sizeof head);
    }
    if (CompoundFile::has_signature(std::string_view(head, sizeof head)))
        return ExcelFormat::Xls;
    if (head[0] == 'P' && head[1] == 'K')
        return ExcelFormat::Xlsx;
    throw ReadError("The file " + path.filename().string() + " is not an Excel workbook (.xlsx or .xls).");
}

}  // namespace

Workbook read_excel_file(const std::filesystem::path& path, const ReadLimits& limits)
{
    return excel_format_of(path) == ExcelFormat::Xls ? read_xls(path, limits) : read_xlsx(path, limits);
}

void read_excel_file(const std::filesystem::path& path, CellSink& sink, const ReadLimits& limits)
{
    if (excel_format_of(path) == ExcelFormat::Xls)
        send_workbook(read_xls(path, limits), sink);
    else
        read_xlsx(path, sink, limits);
}

}  // namespace ostrivan::excel
