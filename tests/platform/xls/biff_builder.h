#pragma once
// Builds small BIFF8 workbooks in memory for tests of single records: the
// records of the workbook globals and of each worksheet, wrapped in a
// minimal compound file (512-byte sectors, one FAT sector, no mini stream).

#include <cstdint>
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

// The stream in a compound file, under `name`.
inline std::string compound_file(std::string stream, const std::string& name = "Workbook")
{
    if (stream.size() < 4096)
        stream.resize(4096, '\0');  // kept out of the mini stream
    const std::size_t sectors = (stream.size() + 511) / 512;
    stream.resize(sectors * 512, '\0');
    std::string header;
    header += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += std::string(16, '\0');
    put16(header, 0x3E);
    put16(header, 3);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header += std::string(6, '\0');
    put32(header, 0);           // directory sectors (0 for 512-byte sectors)
    put32(header, 1);           // FAT sectors
    put32(header, 1);           // first directory sector
    put32(header, 0);
    put32(header, 4096);        // mini stream cutoff
    put32(header, 0xFFFFFFFE);  // no mini FAT
    put32(header, 0);
    put32(header, 0xFFFFFFFE);  // no DIFAT sectors
    put32(header, 0);
    put32(header, 0);           // the FAT is sector 0
    while (header.size() < 512)
        put32(header, 0xFFFFFFFF);

    std::string fat;
    put32(fat, 0xFFFFFFFD);
    put32(fat, 0xFFFFFFFE);
    for (std::size_t i = 0; i < sectors; ++i)
        put32(fat, i + 1 == sectors ? 0xFFFFFFFE : static_cast<std::uint32_t>(i + 3));
    while (fat.size() < 512)
        put32(fat, 0xFFFFFFFF);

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
    std::string dir = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) +
                      entry(name, 2, 0xFFFFFFFF, 2, static_cast<std::uint32_t>(stream.size()));
    dir.resize(512, '\0');
    return header + fat + dir + stream;
}

}  // namespace ostrivan::excel::testing
