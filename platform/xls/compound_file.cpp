/*
 * Reads the compound file container that holds an Excel 97-2003 workbook and hands out its streams
 * by name. The constructor does all the parsing, and its order matters: the header leads to the
 * list of FAT sectors, that to the FAT, and the FAT to the directory, the mini FAT and the mini
 * stream. Lookups afterwards work on those tables without changing them, and the stream's size
 * decides whether its bytes come from ordinary sectors or from the mini stream. Damage is reported
 * by throwing ReadError.
 */
#include "platform/xls/compound_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ostrivan::excel {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
// The sector count is capped here, so the marker values above can never pass an `id >=
// sector_count_` check as real sectors.
constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;

// Little-endian: the bytes FE FF read as 0xFFFE. The casts to unsigned char keep bytes from 0x80
// up from being sign-extended. Nothing is bounds-checked, so the caller must ensure that both
// bytes exist.
std::uint16_t u16(std::string_view d, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}

std::uint32_t u32(std::string_view d, std::size_t at)
{
    return static_cast<std::uint32_t>(u16(d, at)) | static_cast<std::uint32_t>(u16(d, at + 2)) << 16;
}

ReadError damaged(const std::string& what)
{
    return ReadError("The .xls workbook is damaged: " + what + ".");
}

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// UTF-8 of a directory entry name (UTF-16LE, at most 31 characters).
std::string entry_name(std::string_view raw, std::size_t units)
{
    std::string out;
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned c = u16(raw, i * 2);
        if (c == 0)
            break;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Units are converted one at a time, so a surrogate pair is not joined: each half
            // becomes its own U+FFFD.
            const unsigned cp = (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace

bool CompoundFile::has_signature(std::string_view data)
{
    return data.size() >= 8 && std::memcmp(data.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

CompoundFile::CompoundFile(std::string_view data, std::uint64_t max_stream_bytes)
    : max_stream_bytes_(max_stream_bytes)
{
    // The 512 bytes cover each fixed header read below; the last of the 109 FAT entries starts at
    // 0x4C + 108 * 4 = 508 and ends at 512.
    if (!has_signature(data) || data.size() < 512)
        throw ReadError("The file is not an Excel 97-2003 workbook (.xls).");
    if (u16(data, 0x1C) != 0xFFFE)
        throw damaged("its container header has a wrong byte order mark");
    const std::uint16_t sector_shift = u16(data, 0x1E);
    const std::uint16_t mini_shift = u16(data, 0x20);
    if (sector_shift != 9 && sector_shift != 12)
        throw damaged("its container header names a sector size that is not valid");
    if (mini_shift != 6)
        throw damaged("its container header names a mini sector size that is not valid");
    sector_size_ = 1u << sector_shift;
    mini_sector_size_ = 1u << mini_shift;
    if (data.size() <= sector_size_)
        throw damaged("it ends after its header");
    // A file cut short inside its last sector reads as if padded with zeros,
    // so every sector is whole; the stream sizes still say where data ends.
    owned_.assign(data.data(), data.size());
    // With 512-byte sectors, 1300 bytes grow to 1536. `data` and `data_` are then pointed at this
    // padded copy, so `owned_` must not change size afterwards.
    owned_.resize((data.size() + sector_size_ - 1) / sector_size_ * sector_size_, '\0');
    data_ = owned_;
    data = data_;
    // The header takes up the first sector's place and has no number, hence the minus one: 1536
    // bytes give sectors 0 and 1.
    sector_count_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(data.size() / sector_size_ - 1, kMaxRegular));

    const std::uint32_t fat_sector_count = u32(data, 0x2C);
    const std::uint32_t first_dir = u32(data, 0x30);
    mini_cutoff_ = u32(data, 0x38);
    const std::uint32_t first_mini_fat = u32(data, 0x3C);
    const std::uint32_t mini_fat_count = u32(data, 0x40);
    std::uint32_t difat_sector = u32(data, 0x44);
    const std::uint32_t difat_count = u32(data, 0x48);
    if (fat_sector_count > sector_count_)
        throw damaged("its container names more FAT sectors than the file holds");

    // The sectors of the FAT: 109 in the header, the rest in the DIFAT chain.
    std::vector<std::uint32_t> fat_sectors;
    for (std::uint32_t i = 0; i < 109 && fat_sectors.size() < fat_sector_count; ++i)
        fat_sectors.push_back(u32(data, 0x4C + i * 4));
    const std::uint32_t per_sector = sector_size_ / 4;
    for (std::uint32_t n = 0; n < difat_count && fat_sectors.size() < fat_sector_count; ++n) {
        if (difat_sector >= sector_count_)
            throw damaged("its DIFAT chain points outside the file");
        const std::string_view s = sector(difat_sector);
        // The last slot of a DIFAT sector links to the next one, so a 512-byte sector gives 127
        // FAT sector numbers and its link sits at byte 508.
        for (std::uint32_t i = 0; i + 1 < per_sector && fat_sectors.size() < fat_sector_count; ++i)
            fat_sectors.push_back(u32(s, i * 4));
        difat_sector = u32(s, (per_sector - 1) * 4);
    }
    if (fat_sectors.size() < fat_sector_count)
        throw damaged("its FAT is incomplete");
    fat_.reserve(static_cast<std::size_t>(fat_sector_count) * per_sector);
    // The FAT sectors are joined in list order, so that `fat_[id]` is the sector that follows `id`
    // in its chain.
    for (std::uint32_t id : fat_sectors) {
        if (id >= sector_count_)
            throw damaged("its FAT lies outside the file");
        const std::string_view s = sector(id);
        for (std::uint32_t i = 0; i < per_sector; ++i)
            fat_.push_back(u32(s, i * 4));
    }

    // The directory.
    const std::uint64_t max_entries_bytes = std::min<std::uint64_t>(data.size(), 64ull << 20);
    // The header field for the directory gives a start but no length here, so the file size,
    // capped at 64 MiB, bounds the chain instead.
    for (std::uint32_t id : chain(first_dir, fat_, max_entries_bytes)) {
        const std::string_view s = sector(id);
        for (std::uint32_t off = 0; off + 128 <= sector_size_; off += 128) {
            const std::string_view e = s.substr(off, 128);
            Entry entry;
            // The clamp to 64 bytes keeps a false length from reading past the name field into the
            // rest of the entry.
            const std::uint16_t name_bytes = std::min<std::uint16_t>(u16(e, 0x40), 64);
            entry.name = entry_name(e, name_bytes / 2);
            entry.type = static_cast<unsigned char>(e[0x42]);
            entry.start = u32(e, 0x74);
            // With 512-byte sectors just the low 32 bits count as the size; the upper half is not
            // relied on there.
            entry.size = sector_shift == 9 ? u32(e, 0x78) : (static_cast<std::uint64_t>(u32(e, 0x7C)) << 32 | u32(e, 0x78));
            entries_.push_back(std::move(entry));
        }
    }
    if (entries_.empty() || entries_[0].type != 5)
        throw damaged("its container has no root entry");

    // The mini stream (held by the root entry) and its allocation table.
    if (mini_fat_count > 0 && first_mini_fat != kEndOfChain) {
        for (std::uint32_t id : chain(first_mini_fat, fat_, static_cast<std::uint64_t>(mini_fat_count) * sector_size_)) {
            const std::string_view s = sector(id);
            for (std::uint32_t i = 0; i < per_sector; ++i)
                mini_fat_.push_back(u32(s, i * 4));
        }
    }
    const Entry& root = entries_[0];
    // Read through the FAT whatever its size, since the mini stream cannot lie inside itself. This
    // needs `fat_` complete, and the limit on stream size applies here too.
    if (root.size > 0 && root.start != kEndOfChain)
        mini_stream_ = read_regular(root.start, root.size);
}

std::string_view CompoundFile::sector(std::uint32_t id) const
{
    // Widened to 64 bits before multiplying, so a large id cannot wrap round to a valid offset.
    // The plus one skips the header: with 512-byte sectors, sector 0 starts at byte 512.
    const std::uint64_t offset = (static_cast<std::uint64_t>(id) + 1) * sector_size_;
    if (id >= sector_count_ || offset >= data_.size())
        throw damaged("a sector number points outside the file");
    return data_.substr(static_cast<std::size_t>(offset), sector_size_);
}

std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                               std::uint64_t limit_bytes) const
{
    std::vector<std::uint32_t> ids;
    // The unit is chosen by the table's address, so callers must pass `mini_fat_` itself; a copy
    // would be measured in full sectors.
    const std::uint32_t unit = &table == &mini_fat_ ? mini_sector_size_ : sector_size_;
    // A loop is caught by counting links, without recording visited sectors. A limit of 1000 bytes
    // in 512-byte sectors allows 1000 / 512 + 1 = 2 links; an exact multiple leaves one spare.
    const std::uint64_t max_links = std::min<std::uint64_t>(table.size(), limit_bytes / unit + 1);
    std::uint32_t id = start;
    while (id != kEndOfChain) {
        if (id >= table.size() || id == kFree)
            throw damaged("a sector chain points outside its table");
        if (ids.size() >= max_links)
            throw damaged("a sector chain runs in a loop or is longer than its stream");
        ids.push_back(id);
        id = table[id];
    }
    return ids;
}

std::string CompoundFile::read_regular(std::uint32_t start, std::uint64_t size) const
{
    // Checked before the reserve, so a false size in the directory cannot ask for more memory than
    // the file or the caller's limit justifies.
    if (size > max_stream_bytes_ || size > data_.size())
        throw ReadError("The .xls workbook is too large to read, or damaged: a stream is larger than the file allows.");
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    for (std::uint32_t id : chain(start, fat_, size)) {
        // The chain may carry the one spare link that chain() tolerates; its sector is left
        // unread.
        if (out.size() >= size)
            break;
        const std::string_view s = sector(id);
        // The last sector is cut to what remains: a 700-byte stream takes 512 bytes and then 188.
        out.append(s.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(s.size(), size - out.size()))));
    }
    if (out.size() < size)
        throw damaged("a stream ends before its stated size");
    return out;
}

std::string CompoundFile::read_mini(std::uint32_t start, std::uint64_t size) const
{
    if (size > mini_stream_.size())
        throw damaged("a stream is larger than the mini stream that holds it");
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    for (std::uint32_t id : chain(start, mini_fat_, size)) {
        if (out.size() >= size)
            break;
        const std::uint64_t offset = static_cast<std::uint64_t>(id) * mini_sector_size_;
        // A last mini sector may run past the end of the mini stream if the bytes still needed
        // fit. In a 100-byte mini stream, mini sector 1 starts at 64 and can supply 36 bytes, but
        // not 37.
        if (offset + mini_sector_size_ > mini_stream_.size() && offset + (size - out.size()) > mini_stream_.size())
            throw damaged("a mini sector lies outside the mini stream");
        out.append(mini_stream_, static_cast<std::size_t>(offset),
                   static_cast<std::size_t>(std::min<std::uint64_t>(mini_sector_size_, size - out.size())));
    }
    if (out.size() < size)
        throw damaged("a stream ends before its stated size");
    return out;
}

std::optional<std::string> CompoundFile::stream(const std::vector<std::string>& names) const
{
    // The order of `names` is the order of preference: a later name is tried after the whole
    // directory has been searched for the earlier one. Entry 0, the root, is skipped, and the
    // first match wins wherever it sits in the storage tree.
    for (const auto& wanted : names)
        for (std::size_t i = 1; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (e.type != 2 || lower(e.name) != lower(wanted))
                continue;
            // An empty stream counts as found, unlike the nullopt for a missing one, and its start
            // sector is never followed.
            if (e.size == 0)
                return std::string();
            // A size equal to the cutoff already belongs to the ordinary sectors.
            if (e.size < mini_cutoff_)
                return read_mini(e.start, e.size);
            return read_regular(e.start, e.size);
        }
    return std::nullopt;
}

std::vector<std::string> CompoundFile::stream_names() const
{
    // Names keep their directory order and spelling, and duplicates stay in.
    std::vector<std::string> names;
    for (const auto& e : entries_)
        if (e.type == 2)
            names.push_back(e.name);
    return names;
}

}  // namespace ostrivan::excel
