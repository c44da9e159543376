#pragma once
// Where the PDF writer finds the TrueType faces that draw what the core
// fonts cannot: DejaVu (Sans for Helvetica, Serif for Times, Sans Mono for
// Courier) in the four styles, then faces with wide East Asian coverage
// (AR PL UMing for Chinese and Japanese, IPA Gothic, Nanum Gothic for
// Korean). The files are looked up by name, when a document first needs
// them, in the program's own font folder (hesk/resources/fonts/) and then
// in the folders of the Debian font packages (fonts-dejavu-core and
// fonts-dejavu-extra, fonts-arphic-uming, fonts-ipafont-gothic,
// fonts-nanum). An italic face whose file is missing is drawn from the
// upright file of its weight, slanted; a missing bold face falls back to
// the regular one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivan::pdf {

// A face on disk: a TrueType file, or one face of a TrueType collection
// (.ttc) when `collection_index` is set.
struct FontFile {
    std::filesystem::path path;
    std::optional<int> collection_index;
    // A key naming the face (path and index).
    std::string key() const;
};

// The folders searched, in order. set_font_folders replaces them (tests
// point them at a folder of their own); nullopt brings back the defaults.
std::vector<std::filesystem::path> font_folders();
void set_font_folders(std::optional<std::vector<std::filesystem::path>> folders);

// Styles as the core fonts number them: 0 regular, 1 bold, 2 italic,
// 3 bold italic.
struct UnicodeFace {
    FontFile file;
    bool slanted = false;   // the upright file, drawn slanted for italics
    bool own_style = true;  // false when a file of another style stands in
};

// The Unicode face standing in for the core `family` ("helvetica",
// "times" or "courier") in `style`, when a file for it is found.
std::optional<UnicodeFace> find_unicode_face(std::string_view family, int style);

// The file names find_unicode_face looks for, for messages.
std::string unicode_face_file_name(std::string_view family, int style);

// The faces of wide coverage (Chinese, Japanese, Korean) that are found, in
// the order they are tried.
std::vector<FontFile> find_wide_coverage_faces(int style);

// Why `file` cannot serve as a face (empty when it can): it cannot be read,
// is no TrueType font or collection (a font with PostScript outlines is
// not), its table directory points outside the file, a table the writer
// needs is missing, it has no Windows Unicode character map, or it has
// more glyphs (32768 and over) than the PDF library handles.
std::string truetype_problem(const FontFile& file);

}  // namespace ostrivan::pdf
