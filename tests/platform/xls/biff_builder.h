#pragma once
// Builds small BIFF8 workbooks in memory for tests of single records: the
// records of the workbook globals and of each worksheet, wrapped in a
// minimal compound file (512-byte sectors, one FAT sector, no mini stream).

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ostrivan::excel::testing {

inline void put16(std::string& s, unsigned v)
{
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& s, std::uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

inline void put_double(std::string& s, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    put32(s, static_cast<std::uint32_t>(bits));
    put32(s, static_cast<std::uint32_t>(bits >> 32));
}

inline std::string record(unsigned type, const std::string& body)
{
    std::string r;
    put16(r, type);
    put16(r, static_cast<unsigned>(body.size()));
    return r + body;
}

// Row, column and XF index: the first six bytes of every cell record.
inline std::string cell_head(unsigned row, unsigned col, unsigned xf)
{
    std::string s;
    put16(s, row);
    put16(s, col);
    put16(s, xf);
    return s;
}

// Characters of a string, compressed (one byte each) or UTF-16LE.
inline std::string chars(const std::u16string& text, bool high)
{
    std::string s;
    for (char16_t c : text) {
        if (high)
            put16(s, c);
        else
            s.push_back(static_cast<char>(c));
    }
    return s;
}

// XLUnicodeString: 16-bit count, flags, characters.
inline std::string unicode_string(const std::u16string& text, bool high)
{
    std::string s;
    put16(s, static_cast<unsigned>(text.size()));
    s.push_back(high ? 1 : 0);
    return s + chars(text, high);
}

inline std::string bof(unsigned kind, unsigned version = 0x0600)
{
    std::string b;
    put16(b, version);
    put16(b, kind);
    put16(b, 0);
    put16(b, 0);
    put32(b, 0);
    put32(b, 0);
    return record(0x0809, b);
}

inline std::string eof() { return record(0x000A, ""); }

struct BiffSheet {
    std::string name;
    std::string records;  // cell records between BOF and EOF
};

// A workbook stream: `globals` are the records between the globals' BOF
// and the BOUNDSHEET records (DATEMODE, FORMAT, XF, ...), `after_sheets`
// those after them (SST, ...).
inline std::string workbook_stream(const std::string& globals, const std::vector<BiffSheet>& sheets,
                                   const std::string& after_sheets = "", unsigned version = 0x0600)
{
    std::string head = bof(0x0005, version) + globals;
    std::vector<std::size_t> patch;
    for (const auto& s : sheets) {
        std::string b;
        put32(b, 0);
        b.push_back(0);  // visible
        b.push_back(0);  // worksheet
        b.push_back(static_cast<char>(s.name.size()));
        b.push_back(0);
        b += s.name;
        patch.push_back(head.size() + 4);
        head += record(0x0085, b);
    }
    head += after_sheets + eof();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::size_t offset = head.size();
        std::string o;
        put32(o, static_cast<std::uint32_t>(offset));
        head.replace(patch[i], 4, o);
        head += bof(0x0010, version) + sheets[i].records + eof();
    }
    return head;
}

struct ContainerLayout {
    bool mini = false;        // a stream under 4096 bytes goes to the mini stream
    std::uint32_t fat_sectors = 1;  // more than 109 puts the rest in a DIFAT sector
    std::uint32_t data_at = 0;      // first data sector (0: right after the others)
};

// The stream in a compound file, under `name`.
inline std::string compound_file(std::string stream, const std::string& name = "Workbook",
                                 ContainerLayout layout = {})
{
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
    const std::uint32_t stream_size = static_cast<std::uint32_t>(
        layout.mini ? stream.size() : std::max<std::size_t>(stream.size(), 4096));
    if (!layout.mini)
        stream.resize(stream_size, '\0');  // kept out of the mini stream
    std::string data = stream;
    if (layout.mini)
        data.resize((data.size() + 63) / 64 * 64, '\0');
    const std::uint32_t mini_size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t data_sectors = static_cast<std::uint32_t>((data.size() + 511) / 512);
    data.resize(data_sectors * 512, '\0');

    // Sector ids: FAT sectors, a DIFAT sector when needed, the directory,
    // the mini FAT when needed, then the data.
    const std::uint32_t fat_count = layout.fat_sectors;
    const bool difat = fat_count > 109;
    std::uint32_t next = fat_count;
    const std::uint32_t difat_id = difat ? next++ : kEnd;
    const std::uint32_t dir_id = next++;
    const std::uint32_t minifat_id = layout.mini ? next++ : kEnd;
    const std::uint32_t data_id = std::max(next, layout.data_at);

    std::vector<std::uint32_t> fat(fat_count * 128, kFree);
    for (std::uint32_t i = 0; i < fat_count; ++i)
        fat[i] = 0xFFFFFFFD;
    if (difat)
        fat[difat_id] = 0xFFFFFFFC;
    fat[dir_id] = kEnd;
    if (layout.mini)
        fat[minifat_id] = kEnd;
    for (std::uint32_t i = 0; i < data_sectors; ++i)
        fat[data_id + i] = i + 1 == data_sectors ? kEnd : data_id + i + 1;

    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header += std::string(6, '\0');
    put32(header, 0);  // directory sectors (0 for 512-byte sectors)
    put32(header, fat_count);
    put32(header, dir_id);
    put32(header, 0);
    put32(header, 4096);  // mini stream cutoff
    put32(header, minifat_id);
    put32(header, layout.mini ? 1 : 0);
    put32(header, difat_id);
    put32(header, difat ? 1 : 0);
    for (std::uint32_t i = 0; i < 109; ++i)
        put32(header, i < fat_count ? i : kFree);

    std::string sectors;
    for (std::uint32_t v : fat)
        put32(sectors, v);
    if (difat) {
        std::string d;
        for (std::uint32_t i = 109; i < fat_count; ++i)
            put32(d, i);
        while (d.size() < 508)
            put32(d, kFree);
        put32(d, kEnd);
        sectors += d;
    }

    auto entry = [](const std::string& entry_name, int type, std::uint32_t child, std::uint32_t start,
                    std::uint32_t size) {
        std::string e;
        for (char c : entry_name)
            put16(e, static_cast<unsigned char>(c));
        put16(e, 0);
        e.resize(64, '\0');
        put16(e, static_cast<unsigned>((entry_name.size() + 1) * 2));
        e.push_back(static_cast<char>(type));
        e.push_back(1);
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.resize(0x74, '\0');
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    std::string dir = layout.mini ? entry("Root Entry", 5, 1, data_id, mini_size) + entry(name, 2, kFree, 0, stream_size)
                                  : entry("Root Entry", 5, 1, kEnd, 0) + entry(name, 2, kFree, data_id, stream_size);
    dir.resize(512, '\0');
    sectors += dir;
    if (layout.mini) {
        std::string mf;
        const std::uint32_t mini_sectors = mini_size / 64;
        for (std::uint32_t i = 0; i < 128; ++i)
            put32(mf, i < mini_sectors ? (i + 1 == mini_sectors ? kEnd : i + 1) : kFree);
        sectors += mf;
    }
    sectors.resize((data_id - 0) * 512 - 0, '\0');  // unused sectors up to the data
    return header + sectors + data;
}

}  // namespace ostrivan::excel::testing
