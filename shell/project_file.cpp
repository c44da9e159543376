#include "shell/project_file.h"

#include "shell/json_event_reader.h"

#include "platform/csv/file_io.h"
#include "platform/pickle/pickle_reader.h"
#include "platform/text/number_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

namespace ostrivan::project {

using nlohmann::json;
using table::Cell;
using table::Label;
using table::RowLabel;
using table::Table;

namespace {

// The rows of a table's "data" list as they were read: for each row
// whether it was a list, how many values it held and where its first list
// or map stood (kNone: nowhere); and the cells by their place in the row,
// so that `cells[c]` holds the c-th cell of every row that had one (a list
// or map in a row's place c holds a missing cell there). When every row is
// a list of one value per column, `cells` are the table's columns as they
// stand.
struct RowShape {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    bool is_array = false;
    std::size_t size = 0;
    std::size_t first_structured = kNone;
};
struct DataRows {
    std::vector<std::vector<Cell>> cells;
    std::vector<RowShape> shapes;
};

// A table from its JSON record, the cells of its "data" list taken from
// `rows` (the record's own "data" list is not read).
Table table_from_rows(const json& j, DataRows&& rows);

json label_json(const Label& l)
{
    if (l.is_text())
        return l.as_text();
    if (l.is_integer())
        return l.as_integer();
    const double v = l.as_real();
    if (std::isnan(v))
        return nullptr;
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    return v;
}

Label label_from_json(const json& j, const char* where)
{
    switch (j.type()) {
    case json::value_t::string: return Label(j.get<std::string>());
    case json::value_t::number_integer: return Label(j.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Label(static_cast<std::int64_t>(u));
        return Label(static_cast<double>(u));
    }
    case json::value_t::number_float: return Label(j.get<double>());
    case json::value_t::null: return Label(std::numeric_limits<double>::quiet_NaN());
    case json::value_t::boolean: return Label(j.get<bool>() ? "True" : "False");
    default: throw std::runtime_error(std::string("a ") + where + " label is neither text nor a number");
    }
}

json cell_json(const Cell& c)
{
    switch (c.kind()) {
    case table::CellKind::Missing: return nullptr;
    case table::CellKind::Text: return c.as_text();
    case table::CellKind::Integer: return c.as_integer();
    case table::CellKind::Boolean: return c.as_bool();
    case table::CellKind::Real: {
        const double v = c.as_real();
        // JSON has no NaN or infinity: NaN is the missing value; an infinite
        // value is kept as the text the sheet shows for it.
        if (std::isnan(v))
            return nullptr;
        if (std::isinf(v))
            return v < 0 ? "-inf" : "inf";
        return v;
    }
    }
    return nullptr;
}

Cell cell_from_json(const json& j)
{
    switch (j.type()) {
    case json::value_t::null: return Cell::missing();
    case json::value_t::string: return Cell(j.get<std::string>());
    case json::value_t::boolean: return Cell(j.get<bool>());
    case json::value_t::number_integer: return Cell(j.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Cell(static_cast<std::int64_t>(u));
        return Cell(static_cast<double>(u));
    }
    case json::value_t::number_float: return Cell(j.get<double>());
    default: throw std::runtime_error("a cell holds a list or a map");
    }
}

std::string read_file(const std::filesystem::path& path, std::string& error,
                      std::uint64_t max_bytes = kMaxProjectFileBytes)
{
    if (auto why = fileio::unreadable_reason(path)) {
        error = "the file " + *why;
        return {};
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > max_bytes) {
        error = "the file is too large to open (" + text::grouped_count(size >> 20) + " MB; at most " +
                text::grouped_count(max_bytes >> 20) + " MB)";
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "the file cannot be opened";
        return {};
    }
    // Read in one piece of the stated size, then on to the end, never
    // beyond the limit: a file that grows while it is read, or a device
    // without a size, is bounded all the same.
    std::string bytes;
    std::size_t have = 0;
    std::size_t want = !ec ? static_cast<std::size_t>(size) + 1 : std::size_t{1} << 16;
    for (;;) {
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, max_bytes + 1));
        bytes.resize(want);
        in.read(bytes.data() + have, static_cast<std::streamsize>(want - have));
        have += static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            error = "the file cannot be read";
            return {};
        }
        if (have > max_bytes) {
            error = "the file is too large to open (more than " + text::grouped_count(max_bytes >> 20) + " MB)";
            return {};
        }
        if (!in)
            break;  // the end of the file
        want *= 2;
    }
    bytes.resize(have);
    return bytes;
}

bool write_file_atomically(const std::filesystem::path& path, const std::string& bytes, std::string& error)
{
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

std::string first_non_space(std::string_view s)
{
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return std::string(1, c);
    return {};
}

// Sheet records of the older form: a map from sheet name to
// {"table": <table>, "meta": {"table": <settings>}}; an entry named "meta"
// is no sheet.
void check_sheet_count(std::size_t count)
{
    if (count > kMaxProjectSheets)
        throw std::runtime_error("the project holds " + text::grouped_count(count) + " sheets; at most " +
                                 text::grouped_count(kMaxProjectSheets) + " can be opened");
}

// The JSON content read as a stream of events (shell/json_event_reader.h)
// with a count of its values, so that a small file that unpacks to millions
// of tiny rows is refused before they are built. Every scalar value and
// every list or map counts as one value, keys do not. Everything but the
// tables' cells becomes a JSON tree as a whole-text parse makes it; the
// cells of each sheet's "sheets"[i]."table"."data" list go straight into
// `rows[i]` (the tree keeps an empty list in their place), which spares the
// tree of millions of values that opening a large workbook used to build.
class ProjectReader {
public:
    // What the text holds: the whole content, or one element of its
    // "sheets" list (whose cells are then kept as rows[0]). A shared count
    // adds this text's values to those of the other records read at the
    // same time, checked against the limit as they are read.
    enum class Scope { Project, SheetRecord };
    explicit ProjectReader(json& root, Scope scope = Scope::Project,
                           std::atomic<std::uint64_t>* shared_count = nullptr)
        : tree_(root, true), scope_(scope), shared_count_(shared_count)
    {
    }
    std::map<std::size_t, DataRows> rows;

    // Adds the values not yet added to the shared count.
    void publish_count()
    {
        if (shared_count_)
            shared_count_->fetch_add(values_ - published_);
        published_ = values_;
    }

    void null() { scalar(Cell::missing(), [&] { tree_.null(); }); }
    void boolean(bool v) { scalar(Cell(v), [&] { tree_.boolean(v); }); }
    void integer(std::int64_t v)
    {
        // The tree holds a number without sign as unsigned, as JSON parsing
        // has always given it.
        scalar(Cell(v), [&] {
            if (v >= 0)
                tree_.number_unsigned(static_cast<std::uint64_t>(v));
            else
                tree_.number_integer(v);
        });
    }
    void unsigned_integer(std::uint64_t v)
    {
        // Above the int64 range a cell holds the nearest real.
        scalar(Cell(static_cast<double>(v)), [&] { tree_.number_unsigned(v); });
    }
    void real(double v)
    {
        static const json::string_t no_text;
        scalar(Cell(v), [&] { tree_.number_float(v, no_text); });
    }
    void string(std::string&& v)
    {
        if (capturing_ && depth_ == 1) {
            count();
            cell(Cell(std::move(v)));
            return;
        }
        scalar(Cell(), [&] { tree_.string(v); });
    }

    void start_object()
    {
        count();
        if (capturing_) {
            open_inside();
            return;
        }
        element_of_sheets();
        path_.push_back({false, {}});
        tree_.start_object(static_cast<std::size_t>(-1));
    }
    void key(std::string&& k)
    {
        if (capturing_)
            return;
        path_.back().key = k;
        tree_.key(k);
    }
    void end_object()
    {
        if (capturing_) {
            --depth_;
            return;
        }
        path_.pop_back();
        tree_.end_object();
    }
    void start_array()
    {
        count();
        if (capturing_) {
            if (depth_ == 0) {
                current_->shapes.push_back({true, 0, RowShape::kNone});
                ++depth_;
            } else {
                open_inside();
            }
            return;
        }
        // A sheet's cells: "sheets" [i] "table" "data" below the root (or
        // "table" "data" below a sheet record).
        const bool project_data = scope_ == Scope::Project && path_.size() == 4 && !path_[0].array &&
                                  path_[0].key == "sheets" && path_[1].array && !path_[2].array &&
                                  path_[2].key == "table" && !path_[3].array && path_[3].key == "data";
        const bool record_data = scope_ == Scope::SheetRecord && path_.size() == 2 && !path_[0].array &&
                                 path_[0].key == "table" && !path_[1].array && path_[1].key == "data";
        if (project_data || record_data) {
            current_ = &rows[record_data ? 0 : sheets_seen_ - 1];
            *current_ = DataRows();
            capturing_ = true;
            depth_ = 0;
            // The tree keeps an empty list in the cells' place.
            tree_.start_array(0);
            tree_.end_array();
            return;
        }
        if (scope_ == Scope::Project && path_.size() == 1 && !path_[0].array && path_[0].key == "sheets") {
            rows.clear();  // a later "sheets" list replaces an earlier one
            sheets_seen_ = 0;
        }
        element_of_sheets();
        path_.push_back({true, {}});
        tree_.start_array(static_cast<std::size_t>(-1));
    }
    void end_array()
    {
        if (capturing_) {
            if (depth_ == 0)
                capturing_ = false;  // the end of the data list
            else
                --depth_;
            return;
        }
        path_.pop_back();
        tree_.end_array();
    }

private:
    struct Level {
        bool array;
        std::string key;  // the last key of an object
    };

    // Counts the elements of the root's "sheets" list as they start, so
    // that the cells of element i are kept as rows[i].
    void element_of_sheets()
    {
        if (scope_ == Scope::Project && path_.size() == 2 && !path_[0].array && path_[0].key == "sheets" &&
            path_[1].array)
            ++sheets_seen_;
    }
    void count()
    {
        ++values_;
        if (shared_count_ && values_ - published_ == 4096)
            publish_count();
        if (values_ > kMaxProjectValues || (shared_count_ && shared_count_->load() > kMaxProjectValues))
            throw std::length_error("the project is too large to open: it holds more than " +
                                    text::grouped_count(kMaxProjectValues) + " values");
    }
    // A list or a map inside the data list: a row that is no list, or a
    // cell that is one; its contents are passed over.
    void open_inside()
    {
        if (depth_ == 0) {
            current_->shapes.push_back({false, 0, RowShape::kNone});
        } else if (depth_ == 1) {
            RowShape& row = current_->shapes.back();
            if (row.first_structured == RowShape::kNone)
                row.first_structured = row.size;
            cell(Cell());
        }
        ++depth_;
    }
    void cell(Cell&& c)
    {
        std::size_t& at = current_->shapes.back().size;
        if (at == current_->cells.size())
            current_->cells.emplace_back();
        current_->cells[at++].push_back(std::move(c));
    }
    template <class Tree>
    void scalar(Cell&& c, Tree&& to_tree)
    {
        count();
        if (!capturing_) {
            element_of_sheets();
            to_tree();
            return;
        }
        if (depth_ == 0)
            current_->shapes.push_back({false, 0, RowShape::kNone});  // a row that is no list
        else if (depth_ == 1)
            cell(std::move(c));
    }

    nlohmann::detail::json_sax_dom_parser<json> tree_;
    Scope scope_;
    std::atomic<std::uint64_t>* shared_count_;
    std::uint64_t published_ = 0;  // values added to the shared count
    std::vector<Level> path_;
    std::uint64_t values_ = 0;
    std::size_t sheets_seen_ = 0;  // elements of the root's "sheets" list so far
    bool capturing_ = false;
    std::size_t depth_ = 0;        // inside the data list: 1 in a row
    DataRows* current_ = nullptr;
};

std::vector<SheetRecord> older_records(const json& root)
{
    if (!root.is_object())
        throw std::runtime_error("the older-form content is not a map of sheets");
    check_sheet_count(root.size() - (root.contains("meta") ? 1 : 0));
    std::vector<SheetRecord> out;
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == "meta")
            continue;
        const json& rec = it.value();
        if (!rec.is_object() || !rec.contains("table"))
            throw std::runtime_error("sheet '" + it.key() + "' has no table");
        SheetRecord r;
        r.name = it.key();
        r.table = table_from_json(rec["table"]);
        if (rec.contains("meta") && rec["meta"].is_object()) {
            const json& meta = rec["meta"];
            r.settings = meta.contains("table") && meta["table"].is_object() ? meta["table"] : meta;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// One element of the "sheets" list, its cells taken from `cells` where
// they were read apart from the tree.
SheetRecord sheet_record(const json& rec, DataRows* cells)
{
    if (!rec.is_object() || !rec.contains("name") || !rec["name"].is_string() || !rec.contains("table"))
        throw std::runtime_error("a sheet record has no name or no table");
    SheetRecord r;
    r.name = rec["name"].get<std::string>();
    r.table = cells ? table_from_rows(rec["table"], std::move(*cells)) : table_from_json(rec["table"]);
    if (rec.contains("meta") && rec["meta"].is_object() && rec["meta"].contains("table")
        && rec["meta"]["table"].is_object())
        r.settings = rec["meta"]["table"];
    return r;
}

std::vector<SheetRecord> json_records(const json& root, std::map<std::size_t, DataRows>& read_rows)
{
    if (!root.is_object() || !root.contains("sheets") || !root["sheets"].is_array())
        throw std::runtime_error("the content has no list of sheets");
    check_sheet_count(root["sheets"].size());
    std::vector<SheetRecord> out;
    std::size_t position = 0;
    for (const json& rec : root["sheets"]) {
        const auto rows = read_rows.find(position++);
        out.push_back(sheet_record(rec, rows != read_rows.end() ? &rows->second : nullptr));
    }
    return out;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// Whether one of the eight bytes of `word` is `b`.
bool has_byte(std::uint64_t word, unsigned char b)
{
    const std::uint64_t x = word ^ (kEachByte * b);
    return ((x - kEachByte) & ~x & (kEachByte * 0x80)) != 0;
}

// The texts of the elements of the content's "sheets" list when the content
// has the plain form {"sheets": [{...}, {...}, ...]} (white space allowed),
// as every save writes it; nullopt for any other form. Only the bounds are
// found here (strings passed over up to their closing quote, lists and maps
// counted); each text is read and checked in full afterwards.
std::optional<std::vector<std::string_view>> sheet_record_texts(std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    auto space = [&] {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    };
    auto take = [&](std::string_view word) {
        space();
        if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    };
    if (!take("{") || !take("\"sheets\"") || !take(":") || !take("["))
        return std::nullopt;
    std::vector<std::string_view> records;
    if (!take("]")) {
        for (;;) {
            space();
            if (p == end || *p != '{')
                return std::nullopt;
            const char* const start = p;
            std::size_t depth = 0;
            while (p < end) {
                // Eight bytes at a time past those that cannot be a quote,
                // a bracket or a brace (a byte b is one of [ ] { } only if
                // b | 0x26 is 0x7F, which also lets Y _ y and 0x7F through).
                while (end - p >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, p, 8);
                    if (has_byte(word, '"') || has_byte(word | (kEachByte * 0x26), 0x7F))
                        break;
                    p += 8;
                }
                if (p == end)
                    break;
                const char c = *p++;
                if (c == '"') {
                    while (p < end && *p != '"')
                        p += *p == '\\' ? 2 : 1;
                    if (p >= end)
                        return std::nullopt;
                    ++p;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    break;
                }
            }
            if (depth != 0)
                return std::nullopt;
            records.emplace_back(start, static_cast<std::size_t>(p - start));
            if (take(","))
                continue;
            if (take("]"))
                break;
            return std::nullopt;
        }
    }
    if (!take("}"))
        return std::nullopt;
    space();
    if (p != end)
        return std::nullopt;
    return records;
}

// Content this large, of several sheets, is read a sheet record per thread.
constexpr std::size_t kParallelReadFrom = std::size_t{1} << 20;

// The sheet records of a large content of the plain form, each read on one
// of several threads with the value count shared between them. Nothing
// when the content has another form or any record cannot be read (its text
// is damaged, the count goes beyond the limit, a thread cannot start): the
// caller then reads the content as one, which names the first fault in the
// order of the text. A content read here gives the same records, or the
// same refusal, as that reading.
std::optional<std::vector<SheetRecord>> records_read_in_parallel(std::string_view text)
{
    if (text.size() < kParallelReadFrom)
        return std::nullopt;
    const auto parts = sheet_record_texts(text);
    if (!parts || parts->size() < 2 || parts->size() > kMaxProjectSheets)
        return std::nullopt;
    const std::size_t threads =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, parts->size()});
    if (threads < 2)
        return std::nullopt;

    std::vector<SheetRecord> records(parts->size());
    std::vector<std::exception_ptr> faults(parts->size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> values{2};  // the root map and its "sheets" list
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < parts->size() && !failed.load(); i = next.fetch_add(1)) {
            json tree;
            std::optional<DataRows> cells;
            try {
                ProjectReader reader(tree, ProjectReader::Scope::SheetRecord, &values);
                json_events::read_events((*parts)[i], reader);
                reader.publish_count();
                if (auto found = reader.rows.find(0); found != reader.rows.end())
                    cells = std::move(found->second);
            } catch (...) {
                failed = true;
                return;
            }
            // A record that is read but is no sheet is refused as the
            // reading as one refuses it, in the order of the records.
            try {
                records[i] = sheet_record(tree, cells ? &*cells : nullptr);
            } catch (...) {
                faults[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t k = 1; k < threads; ++k)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones running do the work.
    }
    work();
    for (auto& t : pool)
        t.join();
    if (failed || values.load() > kMaxProjectValues)
        return std::nullopt;
    for (const auto& fault : faults)
        if (fault)
            std::rethrow_exception(fault);
    return records;
}

}  // namespace

// ---------------------------------------------------------------- tables

json table_to_json(const Table& t)
{
    json j;
    json columns = json::array();
    for (std::size_t c = 0; c < t.column_count(); ++c)
        columns.push_back(label_json(t.column_label(c)));
    json index = json::array();
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        RowLabel rl = t.row_label(r);
        if (rl.second)
            index.push_back(json::array({label_json(rl.first), label_json(*rl.second)}));
        else
            index.push_back(label_json(rl.first));
    }
    json data = json::array();
    for (std::size_t r = 0; r < t.row_count(); ++r) {
        json row = json::array();
        for (std::size_t c = 0; c < t.column_count(); ++c)
            row.push_back(cell_json(t.at(r, c)));
        data.push_back(std::move(row));
    }
    j["columns"] = std::move(columns);
    j["index"] = std::move(index);
    j["index_names"] = t.row_label_levels() == 2 ? json::array({nullptr, nullptr}) : json::array({nullptr});
    j["data"] = std::move(data);
    return j;
}

namespace {

Table table_from_rows(const json& j, DataRows&& rows)
{
    if (!j.is_object() || !j.contains("columns") || !j["columns"].is_array() || !j.contains("data")
        || !j["data"].is_array())
        throw std::runtime_error("a table has no column labels or no data");
    std::vector<Label> labels;
    for (const json& c : j["columns"])
        labels.push_back(label_from_json(c, "column"));
    for (const RowShape& row : rows.shapes) {
        if (!row.is_array || row.size != labels.size())
            throw std::runtime_error("a table row does not have one cell per column");
        if (row.first_structured != RowShape::kNone)
            throw std::runtime_error("a cell holds a list or a map");
    }
    // Every row holds one cell per column: the cells by place are the
    // columns (none when there are no rows).
    rows.cells.resize(std::max(rows.cells.size(), labels.size()));
    std::vector<table::Column> columns(labels.size());
    for (std::size_t c = 0; c < labels.size(); ++c) {
        columns[c].label = labels[c];
        columns[c].cells = std::move(rows.cells[c]);
    }
    for (auto& col : columns)
        col.type = table::infer_storage_type(col.cells);
    Table t = Table::from_columns(std::move(columns));
    if (labels.empty() && !rows.shapes.empty())
        t.append_rows(rows.shapes.size());

    if (j.contains("index") && j["index"].is_array()) {
        const json& index = j["index"];
        if (index.size() != t.row_count())
            throw std::runtime_error("a table has not one row label per row");
        bool two = !index.empty() && index[0].is_array();
        if (two) {
            std::vector<Label> outer, inner;
            for (const json& l : index) {
                if (!l.is_array() || l.size() != 2)
                    throw std::runtime_error("a two-level row label does not have two parts");
                outer.push_back(label_from_json(l[0], "row"));
                inner.push_back(label_from_json(l[1], "row"));
            }
            t.set_row_labels(std::move(outer), std::move(inner));
        } else {
            std::vector<Label> rows;
            for (const json& l : index) {
                if (l.is_array())
                    throw std::runtime_error("row labels mix one and two levels");
                rows.push_back(label_from_json(l, "row"));
            }
            t.set_row_labels(std::move(rows));
        }
    }
    return t;
}

}  // namespace

Table table_from_json(const json& j)
{
    DataRows rows;
    if (j.is_object() && j.contains("data") && j["data"].is_array()) {
        for (const json& row : j["data"]) {
            RowShape shape;
            shape.is_array = row.is_array();
            if (shape.is_array) {
                shape.size = row.size();
                if (rows.cells.size() < row.size())
                    rows.cells.resize(row.size());
                for (std::size_t c = 0; c < row.size(); ++c) {
                    if (row[c].is_structured()) {
                        if (shape.first_structured == RowShape::kNone)
                            shape.first_structured = c;
                        rows.cells[c].emplace_back();
                    } else {
                        rows.cells[c].push_back(cell_from_json(row[c]));
                    }
                }
            }
            rows.shapes.push_back(shape);
        }
    }
    return table_from_rows(j, std::move(rows));
}

// ---------------------------------------------------------------- files

std::string project_json(const std::vector<SheetRecord>& sheets)
{
    json root;
    json list = json::array();
    for (const auto& s : sheets) {
        json rec;
        rec["name"] = s.name;
        rec["table"] = table_to_json(s.table);
        if (s.settings)
            rec["meta"] = json{{"table", *s.settings}};
        list.push_back(std::move(rec));
    }
    root["sheets"] = std::move(list);
    return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string gzip_compress(const std::string& data, int level)
{
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(std::clamp(level, 1, 12)), libdeflate_free_compressor);
    if (!compressor)
        throw std::runtime_error("compression could not start");
    std::string out;
    out.resize(libdeflate_gzip_compress_bound(compressor.get(), data.size()));
    const std::size_t written =
        libdeflate_gzip_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
    if (written == 0)
        throw std::runtime_error("compression failed");
    out.resize(written);
    return out;
}

namespace {

// Why a gzip member that libdeflate refused cannot be read: zlib's
// streaming inflate tells a stream that ends too early from a damaged one
// (libdeflate names both bad data). Output is passed over, at most
// `max_output` bytes of it.
std::string inflate_failure(const unsigned char* data, std::size_t size, std::size_t max_output)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return "decompression could not start";
    std::string reason = "the compressed content is damaged";
    std::unique_ptr<unsigned char[]> buf(new unsigned char[1 << 16]);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    std::size_t produced = 0;
    for (;;) {
        zs.next_out = buf.get();
        zs.avail_out = 1 << 16;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += (1 << 16) - zs.avail_out;
        if (rc != Z_OK || produced > max_output)
            break;
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            reason = "the compressed content ends too early";
            break;
        }
    }
    inflateEnd(&zs);
    return reason;
}

std::uint32_t little_endian_32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::optional<std::string> gzip_decompress(const std::string& data, std::string& error, std::size_t max_output)
{
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater) {
        error = "decompression could not start";
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t in_size = data.size();
    // The buffer starts at the size the stream's trailer states (that of its
    // last member, modulo 4 GiB), never beyond `max_output`. A trailer that
    // states too little (damage, a crafted file, several members) makes the
    // buffer grow and the member be read again; libdeflate checks each
    // member's stated size and CRC, so a wrong trailer is never taken.
    // Deflate unpacks at most 1032 bytes from one, which bounds a trailer
    // that states more.
    std::size_t capacity = in_size >= 4 ? little_endian_32(in + in_size - 4) : 0;
    capacity = std::min({std::max<std::size_t>(capacity, 1 << 16), in_size * 1032, max_output});
    std::string out;
    out.resize(capacity);
    std::size_t in_at = 0;
    std::size_t out_at = 0;
    for (;;) {
        std::size_t in_used = 0;
        std::size_t out_used = 0;
        const libdeflate_result rc =
            libdeflate_gzip_decompress_ex(inflater.get(), in + in_at, in_size - in_at, out.data() + out_at,
                                          capacity - out_at, &in_used, &out_used);
        if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) {
            if (capacity >= max_output) {
                error = "the compressed content is too large";
                return std::nullopt;
            }
            capacity = capacity > max_output / 2 ? max_output : std::max<std::size_t>(capacity * 2, 1 << 16);
            out.resize(capacity);
            continue;
        }
        if (rc != LIBDEFLATE_SUCCESS) {
            error = inflate_failure(in + in_at, in_size - in_at, max_output);
            return std::nullopt;
        }
        in_at += in_used;
        out_at += out_used;
        // Zero bytes may pad a stream's end; another gzip member goes on
        // with the content (as gzip itself writes appended streams).
        while (in_at < in_size && in[in_at] == 0)
            ++in_at;
        if (in_at == in_size)
            break;
        if (in_size - in_at < 2 || in[in_at] != 0x1F || in[in_at + 1] != 0x8B) {
            error = "the compressed content is damaged: other bytes follow its end";
            return std::nullopt;
        }
    }
    out.resize(out_at);
    return out;
}

namespace {

ReadResult decode_checked(const std::string& bytes)
{
    ReadResult result;
    std::string inflated;
    std::string_view content = bytes;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B) {
        auto plain = gzip_decompress(bytes, result.error);
        if (!plain) {
            if (result.error == "the compressed content is too large")
                result.error = "the project is too large to open: its content unpacks to more than " +
                               text::grouped_count(kMaxProjectContentBytes >> 20) + " MB";
            return result;
        }
        inflated = std::move(*plain);
        content = inflated;
    } else {
        if (bytes.size() > kMaxProjectContentBytes) {
            result.error = "the project is too large to open: its content is more than " +
                           text::grouped_count(kMaxProjectContentBytes >> 20) + " MB";
            return result;
        }
    }
    try {
        if (first_non_space(content) == "{") {
            if (auto records = records_read_in_parallel(content)) {
                result.sheets = std::move(*records);
            } else {
                json root;
                ProjectReader reader(root);
                json_events::read_events(content, reader);
                inflated = std::string();  // the text is no longer needed
                result.sheets = json_records(root, reader.rows);
            }
        } else if (pickle::looks_like_pickle(content)) {
            result.older_form = true;
            result.sheets = older_records(pickle::read_pickle(content));
        } else {
            result.error = "the content is not an Ostrivan project";
            return result;
        }
    } catch (const json_events::SyntaxError& e) {
        result.error = std::string("the project text is damaged (") + e.what() + ")";
        result.sheets.clear();
        return result;
    } catch (const json::exception& e) {
        result.error = std::string("the project text is damaged (") + e.what() + ")";
        result.sheets.clear();
        return result;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        result.error = e.what();
        result.sheets.clear();
        return result;
    }
    std::set<std::string> names;
    for (const auto& s : result.sheets) {
        if (!names.insert(s.name).second) {
            result.error = "the sheet name '" + s.name + "' occurs twice";
            result.sheets.clear();
            return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace

ReadResult decode_project(const std::string& bytes)
{
    try {
        return decode_checked(bytes);
    } catch (const std::bad_alloc&) {
        // Every size is bounded; this is a last line of defence, and its
        // reason is said in words, never as the name of the exception.
        ReadResult result;
        result.error = "the project is too large to open: the memory ran out while it was read";
        return result;
    }
}

ReadResult read_project(const std::filesystem::path& path)
{
    std::string error;
    std::string bytes;
    try {
        bytes = read_file(path, error);
    } catch (const std::bad_alloc&) {
        error = "the project is too large to open: the memory ran out while it was read";
    }
    if (!error.empty()) {
        ReadResult r;
        r.error = error;
        return r;
    }
    return decode_project(bytes);
}

bool write_project(const std::filesystem::path& path, const std::vector<SheetRecord>& sheets, std::string& error)
{
    std::string compressed;
    try {
        compressed = gzip_compress(project_json(sheets));
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return write_file_atomically(path, compressed, error);
}

// ---------------------------------------------------------------- settings

namespace {

enum class Kind { Whole, Real, Text, Truth, WholeList, WidthMap, ColourMap, Formats, RowColours };

const std::vector<std::pair<std::string, Kind>>& known_settings()
{
    static const std::vector<std::pair<std::string, Kind>> list = {
        {"cellwidth", Kind::Whole},        {"maxcellwidth", Kind::Whole},     {"rowheight", Kind::Whole},
        {"x_start", Kind::Whole},          {"y_start", Kind::Whole},          {"linewidth", Kind::Real},
        {"font", Kind::Text},              {"fontsize", Kind::Whole},         {"fontstyle", Kind::Text},
        {"align", Kind::Text},             {"floatprecision", Kind::Whole},   {"showindex", Kind::Truth},
        {"textcolor", Kind::Text},         {"cellbackgr", Kind::Text},        {"grid_color", Kind::Text},
        {"rowselectedcolor", Kind::Text},  {"colselectedcolor", Kind::Text},  {"boxoutlinecolor", Kind::Text},
        {"columnwidths", Kind::WidthMap},  {"columncolors", Kind::ColourMap}, {"columnformats", Kind::Formats},
        {"editable", Kind::Truth},         {"enable_menus", Kind::Truth},     {"currentrow", Kind::Whole},
        {"currentcol", Kind::Whole},       {"startrow", Kind::Whole},         {"endrow", Kind::Whole},
        {"startcol", Kind::Whole},         {"endcol", Kind::Whole},           {"allrows", Kind::Truth},
        {"multiplerowlist", Kind::WholeList}, {"multiplecollist", Kind::WholeList}, {"rowcolors", Kind::RowColours},
    };
    return list;
}

bool is_whole(const json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

bool map_of(const json& v, bool (*pred)(const json&))
{
    if (!v.is_object())
        return false;
    for (const auto& x : v)
        if (!pred(x))
            return false;
    return true;
}

}  // namespace

CheckedSettings check_settings(const json& stored)
{
    CheckedSettings out;
    if (!stored.is_object()) {
        out.warnings.push_back("the stored sheet settings are not a map; defaults are used");
        return out;
    }
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const std::string& name = it.key();
        const json& v = it.value();
        const auto& list = known_settings();
        auto known = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == name; });
        if (known == list.end()) {
            if (!name.empty() && name[0] != '_')
                out.warnings.push_back("unknown sheet setting '" + name + "' ignored");
            continue;
        }
        bool ok = false;
        json value = v;
        switch (known->second) {
        case Kind::Whole: ok = is_whole(v); break;
        case Kind::Real:
            ok = v.is_number();
            if (ok)
                value = v.get<double>();
            break;
        case Kind::Text: ok = v.is_string(); break;
        case Kind::Truth: ok = v.is_boolean(); break;
        case Kind::WholeList:
            ok = v.is_array() && std::all_of(v.begin(), v.end(), [](const json& x) { return is_whole(x); });
            break;
        case Kind::WidthMap: ok = map_of(v, [](const json& x) { return is_whole(x); }); break;
        case Kind::ColourMap:
            ok = map_of(v, [](const json& x) { return x.is_string(); });
            if (!ok) {
                // Older releases could store something else here: it reads as no colours.
                value = json::object();
                ok = true;
            }
            break;
        case Kind::Formats:
            ok = v.is_object()
                 && (!v.contains("alignment") || map_of(v["alignment"], [](const json& x) { return x.is_string(); }));
            break;
        case Kind::RowColours:
            try {
                table_from_json(v);
                ok = true;
            } catch (const std::exception&) {
                ok = false;
            }
            break;
        }
        if (!ok) {
            out.warnings.push_back("sheet setting '" + name + "' has a value of the wrong kind and is ignored");
            continue;
        }
        out.values[name] = std::move(value);
    }
    return out;
}

// ---------------------------------------------------------------- app.p

AppOptions load_app_options(const std::filesystem::path& path, std::string& warning)
{
    AppOptions options;
    warning.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return options;
    std::string error;
    std::string bytes = read_file(path, error);
    if (!error.empty()) {
        warning = error;
        return options;
    }
    json j;
    try {
        j = json::parse(bytes);
    } catch (const json::exception& e) {
        warning = e.what();
        return options;
    }
    if (!j.is_object())
        return options;
    if (j.contains("recent") && j["recent"].is_array()) {
        for (const auto& f : j["recent"]) {
            if (f.is_string() && options.recent.size() < 10)
                options.recent.push_back(f.get<std::string>());
        }
    }
    return options;
}

bool save_app_options(const std::filesystem::path& path, const AppOptions& options, std::string& error)
{
    json j;
    json recent = json::array();
    for (std::size_t k = 0; k < options.recent.size() && k < 10; ++k)
        recent.push_back(options.recent[k]);
    j["recent"] = std::move(recent);
    return write_file_atomically(path, j.dump(-1, ' ', false, json::error_handler_t::replace), error);
}

}  // namespace ostrivan::project
