#pragma once
// The project file (*.osv) of a workbook, and the application options file
// app.p.
//
// Stored form: a gzip stream of one UTF-8 JSON text
//   {"sheets": [{"name": ..., "table": <table>, "meta": {"table": <settings>}}, ...]}
// where a table is {"columns": [...], "index": [...], "index_names": [...],
// "data": [[...], ...]}: labels are strings or numbers, a two-level row label
// is an array of two values, a cell is a string, an integer, a real (always
// written with a fraction or exponent, so 2.0 stays a real), true/false or
// null (missing). Reading also takes the bare JSON without gzip, and the
// older form (a pickle stream of pandas frames) through the restricted
// reader of platform/pickle.

#include "platform/table/table.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrivan::project {

struct SheetRecord {
    std::string name;
    table::Table table;
    // The sheet's stored settings (the "meta"."table" object), as stored.
    std::optional<nlohmann::json> settings;
};

// ---- tables as JSON

nlohmann::json table_to_json(const table::Table& t);
// Throws std::runtime_error naming what is wrong when the object is not a
// table of the stored form.
table::Table table_from_json(const nlohmann::json& j);

// ---- whole project files

// The JSON text of the stored form, sheets in the given order.
std::string project_json(const std::vector<SheetRecord>& sheets);

// ---- limits
// Bounds that keep a damaged or hostile project file from exhausting
// memory, checked as the file is read; together they keep an open well
// under 2 GB.

// Largest project file read (its bytes are held while it is decoded).
inline constexpr std::uint64_t kMaxProjectFileBytes = 256ull << 20;
// Largest content once unpacked (a gzip stream can unpack a thousand times
// larger than it is).
inline constexpr std::size_t kMaxProjectContentBytes = std::size_t{256} << 20;
// Most values (cells, labels, settings, lists) of the JSON content. A value
// takes about 50 bytes in the parsed tree and a cell 40 more in its table,
// so about 720 MB at most.
inline constexpr std::uint64_t kMaxProjectValues = 8'000'000;
// Most sheets a project may hold: each becomes a tab with its own grid.
inline constexpr std::size_t kMaxProjectSheets = 1000;

// gzip (RFC 1952), and back. Compression is libdeflate's at
// `kProjectDeflateLevel`: its fastest level writes a workbook's JSON about
// 2 % larger than zlib's level 9 did, more than ten times faster (the
// higher levels save a few percent at three to five times the time). Any
// gzip stream reads back, also the zlib-written files of earlier saves:
// libdeflate inflates it into one buffer sized from its stored size, every
// member of a stream of several in turn (zero bytes may pad the end; other
// bytes after it are an error). Decompression stops with an error beyond
// `max_output` bytes, so a crafted file cannot exhaust memory.
inline constexpr int kProjectDeflateLevel = 1;
std::string gzip_compress(const std::string& data, int level = kProjectDeflateLevel);
std::optional<std::string> gzip_decompress(const std::string& data, std::string& error,
                                           std::size_t max_output = kMaxProjectContentBytes);

struct ReadResult {
    bool ok = false;
    std::vector<SheetRecord> sheets;  // in stored order
    std::string error;                // why reading failed
    bool older_form = false;
};

// Content of a project file (gzip or not; JSON or the older form). The
// JSON is read as a stream of events (shell/json_event_reader.h), each
// sheet's cells straight into its columns; a large content of several
// sheets has them read on up to eight threads. Damaged text is refused as
// "the project text is damaged (line L, column C: what is wrong)".
ReadResult decode_project(const std::string& bytes);
ReadResult read_project(const std::filesystem::path& path);

// Writes the project under a temporary name in the target's folder and
// then replaces the target, so a failed write leaves an existing file as it
// was. Returns false with the reason in `error`.
bool write_project(const std::filesystem::path& path, const std::vector<SheetRecord>& sheets, std::string& error);

// ---- sheet settings read from a file

// The settings a sheet stores, each checked for its kind. Anything else, or
// a known setting of the wrong kind, is left out with a warning; a stored
// "columncolors" that is not a map reads as an empty map.
struct CheckedSettings {
    nlohmann::json values = nlohmann::json::object();  // only known, well-typed settings
    std::vector<std::string> warnings;
};
CheckedSettings check_settings(const nlohmann::json& stored);

// ---- application options (app.p)

struct AppOptions {
    std::vector<std::string> recent;  // at most 10 file names
};

// Missing file: defaults, no warning. Unreadable content (damaged, the
// older pickle form): defaults and a warning text. Readable but not an
// object: defaults, no warning.
AppOptions load_app_options(const std::filesystem::path& path, std::string& warning);
bool save_app_options(const std::filesystem::path& path, const AppOptions& options, std::string& error);

}  // namespace ostrivan::project
