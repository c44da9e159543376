#pragma once
// Reader of the OLE2 compound-file container of .xls workbooks: the header,
// the FAT with its DIFAT extension, the mini stream with its mini FAT, and
// the directory. Every sector number, chain and size is checked against the
// file, so a damaged file ends in a ReadError and never in a crash or a
// loop.

#include "platform/xlsx/workbook.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::excel {

class CompoundFile {
public:
    // Keeps a copy of `data`. Throws ReadError when it is not a
    // compound file or its header, FAT or directory is damaged.
    explicit CompoundFile(std::string_view data, std::uint64_t max_stream_bytes = 256ull << 20);

    // The bytes of the first stream with one of `names` (compared without
    // regard to case, in the order given); nothing when there is none.
    std::optional<std::string> stream(const std::vector<std::string>& names) const;

    // The names of all streams (for messages and tests).
    std::vector<std::string> stream_names() const;

    static bool has_signature(std::string_view data);

private:
    struct Entry {
        std::string name;  // UTF-8
        int type = 0;      // 1 storage, 2 stream, 5 root
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    std::string_view sector(std::uint32_t id) const;
    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                     std::uint64_t limit) const;
    std::string read_regular(std::uint32_t start, std::uint64_t size) const;
    std::string read_mini(std::uint32_t start, std::uint64_t size) const;

    std::string owned_;      // the file, padded to whole sectors
    std::string_view data_;  // view of owned_
    std::uint64_t max_stream_bytes_;
    std::uint32_t sector_size_ = 512;
    std::uint32_t mini_sector_size_ = 64;
    std::uint32_t mini_cutoff_ = 4096;
    std::uint32_t sector_count_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<Entry> entries_;
    std::string mini_stream_;
};

}  // namespace ostrivan::excel
