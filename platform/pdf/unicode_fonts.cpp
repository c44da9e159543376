/*
 * Looks up font files by name in an ordered list of folders and inspects a found file's table
 * layout. Both finders go through find_file, which asks for the folder list on each call, so a
 * list replaced by set_font_folders takes effect at the next lookup; no result is cached here. The
 * mutex guards the override list alone, and the file system work runs outside the lock. A found
 * face has not been opened yet: truetype_problem is the separate step that reads its tables and
 * returns an empty string when it has no objection.
 */
#include "platform/pdf/unicode_fonts.h"

#include "platform/log/module_log.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>

namespace ostrivan::pdf {
namespace fs = std::filesystem;
namespace {

// A function-local static is built on first use, so a lookup made while other globals are still
// being initialised finds a working mutex.
std::mutex& folders_mutex() {
    static std::mutex m;
    return m;
}

// Unset means the default folders; set but empty means no folder is searched. The reference leads
// to shared state, so hold folders_mutex() while using it.
std::optional<std::vector<fs::path>>& folders_override() {
    static std::optional<std::vector<fs::path>> folders;
    return folders;
}

// File names by family, in the order regular, bold, italic, bold italic.
const std::map<std::string, std::array<const char*, 4>, std::less<>>& face_names() {
    // std::less<> lets find() take a string_view without building a std::string. Families match
    // exactly, in lower case.
    static const std::map<std::string, std::array<const char*, 4>, std::less<>> names{
        {"helvetica", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
        {"times", {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
        {"courier",
         {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"}},
    };
    return names;
}

// The first folder that holds the name wins, so the order of font_folders() decides between two
// copies of one font.
std::optional<fs::path> find_file(const std::string& name) {
    for (const fs::path& folder : font_folders()) {
        std::error_code ec;
        const fs::path p = folder / name;
        // The error_code overload turns a missing or unreadable folder into "not here" instead of
        // an exception, and the search goes on.
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

// Big-endian reads from a font file; any read past the end fails.
class FontReader {
public:
    // The size is measured once, at opening. When opening fails it stays 0, so later reads are
    // turned down by the range check.
    explicit FontReader(const fs::path& path) : in_(path, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            size_ = static_cast<std::uint64_t>(in_.tellg());
        }
    }
    bool open() const { return static_cast<bool>(in_); }
    std::uint64_t size() const { return size_; }
    bool read(std::uint64_t at, unsigned char* out, std::size_t n) {
        // Offsets come from 32-bit fields widened to 64 bits, so this sum does not wrap. Testing
        // before the read also keeps the stream out of its failed state, which would spoil later
        // reads.
        if (at + n > size_) return false;
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<bool>(in_);
    }
    std::optional<std::uint32_t> u32(std::uint64_t at) {
        unsigned char b[4];
        if (!read(at, b, 4)) return std::nullopt;
        // Each byte is widened before its shift; a plain byte would promote to int, and 0x80
        // shifted by 24 would reach the sign bit.
        return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    }
    std::optional<std::uint16_t> u16(std::uint64_t at) {
        unsigned char b[2];
        if (!read(at, b, 2)) return std::nullopt;
        return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Packs four letters in the order u32() reads them, so a tag from the file compares as one number:
// tag("true") is 0x74727565.
constexpr std::uint32_t tag(const char (&t)[5]) {
    return (std::uint32_t(static_cast<unsigned char>(t[0])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(t[1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(t[2])) << 8) | std::uint32_t(static_cast<unsigned char>(t[3]));
}

}  // namespace

// Face 0 of a collection "x.ttc" gives "x.ttc#0", while the same path without an index gives plain
// "x.ttc".
std::string FontFile::key() const {
    return path.string() + (collection_index ? "#" + std::to_string(*collection_index) : std::string());
}

std::vector<fs::path> font_folders() {
    {
        // The override is copied while the lock is held, so callers can walk their list while
        // another thread replaces it.
        std::lock_guard<std::mutex> lock(folders_mutex());
        if (folders_override()) return *folders_override();
    }
    return {
        resource_path("hesk/resources/fonts"),
        "/usr/share/fonts/truetype/dejavu",
        "/usr/share/fonts/truetype/arphic",
        "/usr/share/fonts/opentype/ipafont-gothic",
        "/usr/share/fonts/truetype/nanum",
        "/usr/share/fonts/dejavu",
        "/usr/share/fonts/TTF",
    };
}

void set_font_folders(std::optional<std::vector<fs::path>> folders) {
    std::lock_guard<std::mutex> lock(folders_mutex());
    folders_override() = std::move(folders);
}

std::string unicode_face_file_name(std::string_view family, int style) {
    const auto it = face_names().find(family);
    if (it == face_names().end() || style < 0 || style > 3) return {};
    return it->second[static_cast<std::size_t>(style)];
}

// Tries files from closest to furthest. Style 3 goes through bold italic, upright bold slanted,
// regular italic, then regular slanted; the last two report own_style as false because the weight
// is wrong.
std::optional<UnicodeFace> find_unicode_face(std::string_view family, int style) {
    const auto it = face_names().find(family);
    if (it == face_names().end() || style < 0 || style > 3) return std::nullopt;
    const auto& names = it->second;
    if (auto own = find_file(names[static_cast<std::size_t>(style)])) return UnicodeFace{{*own, {}}, false, true};
    // The style number is a pair of bits, 1 for bold and 2 for italic, so 3 sets both.
    const bool bold = style & 1, italic = style & 2;
    // An italic from the upright file of its weight, drawn slanted.
    if (italic)
        if (auto upright = find_file(names[bold ? 1 : 0])) return UnicodeFace{{*upright, {}}, true, true};
    // A bold face missing: the regular one (slanted for bold italic).
    if (bold)
        if (auto regular = find_file(names[italic ? 2 : 0])) return UnicodeFace{{*regular, {}}, false, false};
    if (style == 3)
        if (auto regular = find_file(names[0])) return UnicodeFace{{*regular, {}}, true, false};
    return std::nullopt;
}

// Just the bold bit counts here. Missing files are skipped, so the result may be empty.
std::vector<FontFile> find_wide_coverage_faces(int style) {
    const bool bold = style & 1;
    std::vector<FontFile> out;
    // The explicit index 0 marks the file as a collection; the other entries leave it unset.
    if (auto p = find_file("uming.ttc")) out.push_back({*p, 0});  // AR PL UMing CN
    if (auto p = find_file("ipag.ttf")) out.push_back({*p, {}});
    if (bold) {
        if (auto p = find_file("NanumGothicBold.ttf"))
            out.push_back({*p, {}});
        else if (auto r = find_file("NanumGothic.ttf"))
            out.push_back({*r, {}});
    } else if (auto p = find_file("NanumGothic.ttf")) {
        out.push_back({*p, {}});
    }
    return out;
}

std::string truetype_problem(const FontFile& file) {
    FontReader in(file.path);
    if (!in.open()) return "the file cannot be read";
    std::uint64_t offset_table = 0;
    const auto version = in.u32(0);
    if (!version) return "the file is too short for a font";
    if (*version == tag("ttcf")) {
        const int index = file.collection_index.value_or(0);
        const auto faces = in.u32(8);
        if (!faces || index < 0 || static_cast<std::uint32_t>(index) >= *faces)
            return "the collection has no face " + std::to_string(index);
        // Face offsets are 4 bytes each from byte 12, so face 2 has its offset at byte 20.
        const auto at = in.u32(12 + 4 * static_cast<std::uint64_t>(index));
        if (!at) return "the collection's face list is cut short";
        offset_table = *at;
    } else if (file.collection_index) {
        return "the file is no font collection";
    }
    const auto sfnt = in.u32(offset_table);
    if (!sfnt) return "the font's table directory is cut short";
    if (*sfnt == tag("OTTO")) return "the font has PostScript (CFF) outlines, not TrueType ones";
    if (*sfnt != 0x00010000u && *sfnt != tag("true")) return "the file is no TrueType font";
    const auto tables = in.u16(offset_table + 4);
    if (!tables) return "the font's table directory is cut short";
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> dir;  // tag -> offset, length
    for (std::uint16_t i = 0; i < *tables; ++i) {
        // Records of 16 bytes follow a 12-byte header, so record 2 starts 44 bytes after
        // offset_table. The offset and length sit at bytes 8 and 12 of the record.
        const std::uint64_t rec = offset_table + 12 + 16 * std::uint64_t{i};
        const auto t = in.u32(rec), off = in.u32(rec + 8), len = in.u32(rec + 12);
        if (!t || !off || !len) return "the font's table directory is cut short";
        // Table offsets count from the start of the file, also inside a collection. The sum is
        // taken in 64 bits because two 32-bit values could wrap.
        if (std::uint64_t{*off} + *len > in.size()) return "a font table lies outside the file";
        dir[*t] = {*off, *len};
    }
    static constexpr std::pair<std::uint32_t, const char*> kNeeded[] = {
        {tag("cmap"), "cmap"}, {tag("glyf"), "glyf"}, {tag("head"), "head"}, {tag("hhea"), "hhea"},
        {tag("hmtx"), "hmtx"}, {tag("loca"), "loca"}, {tag("maxp"), "maxp"},
    };
    for (const auto& [t, name] : kNeeded)
        if (!dir.count(t)) return std::string("the font has no '") + name + "' table";
    // The loop above proved that this entry exists; operator[] would otherwise insert a zero
    // offset.
    const auto glyphs = in.u16(dir[tag("maxp")].first + 4);
    if (!glyphs) return "the font's 'maxp' table is cut short";
    if (*glyphs > 32768) return "the font has " + std::to_string(*glyphs) + " glyphs, more than the PDF library handles";
    const std::uint64_t cmap = dir[tag("cmap")].first;
    const auto subtables = in.u16(cmap + 2);
    if (!subtables) return "the font's 'cmap' table is cut short";
    for (std::uint16_t i = 0; i < *subtables; ++i) {
        const auto platform = in.u16(cmap + 4 + 8 * std::uint64_t{i});
        const auto encoding = in.u16(cmap + 6 + 8 * std::uint64_t{i});
        const auto at = in.u32(cmap + 8 + 8 * std::uint64_t{i});
        if (!platform || !encoding || !at) return "the font's 'cmap' table is cut short";
        // A matching record in another format does not end the search, since a later record may
        // still fit. Its offset counts from the start of the 'cmap' table.
        if (*platform == 3 && *encoding == 1) {
            const auto format = in.u16(cmap + *at);
            if (format && *format == 4) return {};
        }
    }
    return "the font has no Windows Unicode character map (format 4)";
}

}  // namespace ostrivan::pdf
