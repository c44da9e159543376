#include "platform/csv/csv.h"

#include "platform/csv/csv_reading.h"
#include "platform/text/number_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ostrivan::csv {

using table::Cell;
using table::Label;
using table::Table;

namespace {

#if defined(__GNUC__)
#define ALWAYS_INLINE [[gnu::always_inline]] inline
#else
#define ALWAYS_INLINE inline
#endif

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Texts from this size on are read on several threads.
constexpr std::size_t kParallelFromBytes = std::size_t{256} << 10;
// Slices of rows read per thread (see read_table).
constexpr std::size_t kSlicesPerThread = 3;
// A wider text is read in a single pass: a slice keeps a little for each
// column while it is read, and such a text has few rows to share out.
constexpr std::size_t kMaxColumnsBySlices = std::size_t{1} << 14;
// The smallest slice or chunk worth a thread of its own.
constexpr std::size_t kMinChunkBytes = std::size_t{64} << 10;
constexpr unsigned kMaxThreads = 8;

struct Record {
    std::vector<std::string> fields;
    std::size_t line = 0;  // 1-based line where the record starts
};

std::string_view without_bom(std::string_view text)
{
    if (text.substr(0, utf8_bom.size()) == utf8_bom)
        text.remove_prefix(utf8_bom.size());
    return text;
}

// Checks the text is UTF-8; throws naming the line of the first bad byte.
void check_utf8(std::string_view s)
{
    const auto bad = fileio::first_invalid_utf8(s);
    if (!bad)
        return;
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto c = static_cast<unsigned char>(s[*bad]);
    const std::size_t line = fileio::line_of_offset(s, *bad);
    throw CsvError(std::string("The file is not UTF-8 text (invalid byte 0x") + hex[c >> 4] + hex[c & 15] +
                       " in line " + std::to_string(line) + ")",
                   line);
}

CsvError too_many_cells(std::uint64_t max_cells)
{
    return CsvError("The file is too large to read: it holds more than " + text::grouped_count(max_cells) + " cells");
}

// Where a scan stands between two records: the byte offset and the line
// (1-based in a whole-text scan; counted from 0 in a chunk read on its own).
struct Cursor {
    std::size_t pos = 0;
    std::size_t line = 1;
};

// Finds the next of three characters in a text. Where the processor has
// the instructions for it, the text is looked at in blocks of 64 bytes,
// each once, into a mask of the places that hold one of the characters;
// the next place is then the mask's next set bit. (Fields are short: a
// loop over their bytes costs a mispredicted branch at most fields' ends,
// and a search from each field's start waits for that search to end.)
class CharFinder {
public:
    CharFinder(const char* data, std::size_t n, char a, char b, char c)
        : data_(data), n_(n)
#if defined(__SSE2__)
          , a_(_mm_set1_epi8(a)), b_(_mm_set1_epi8(b)), c_(_mm_set1_epi8(c))
#endif
    {
        hits_[static_cast<unsigned char>(a)] = hits_[static_cast<unsigned char>(b)] =
            hits_[static_cast<unsigned char>(c)] = true;
    }

    // The first position from j on that holds one of the characters, or n.
    std::size_t next(std::size_t j)
    {
#if defined(__SSE2__)
        for (;;) {
            const std::size_t block = j & ~std::size_t{63};
            if (block + 64 > n_)
                break;
            if (block != block_) {
                block_ = block;
                mask_ = block_mask(data_ + block);
            }
            if (const std::uint64_t m = mask_ >> (j - block))
                return j + static_cast<std::size_t>(std::countr_zero(m));
            j = block + 64;
        }
#endif
        while (j < n_ && !hits_[static_cast<unsigned char>(data_[j])])
            ++j;
        return j;
    }

private:
#if defined(__SSE2__)
    std::uint64_t block_mask(const char* p) const
    {
        std::uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a_), _mm_cmpeq_epi8(v, b_)), _mm_cmpeq_epi8(v, c_));
            mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
        }
        return mask;
    }
#endif

    const char* data_;
    std::size_t n_;
#if defined(__SSE2__)
    __m128i a_, b_, c_;
    std::size_t block_ = std::numeric_limits<std::size_t>::max();
    std::uint64_t mask_ = 0;
#endif
    std::array<bool, 256> hits_{};
};

// Scans the records of `text` from `at`, which stands at the start of a
// record or a blank line, for as long as the next record starts before
// `stop` and fewer than `max_records` were read: sink.field(text) for each
// field (a view that lasts only for the call) and sink.end_record(line)
// after the last field of a record that starts in `line`. Lines with no
// characters at all are skipped. Leaves `at` after the last record read
// (at `stop` or past it when that record runs on over `stop`). Throws
// CsvError on malformed quoting.
template <class Sink>
void scan_span(std::string_view text, char sep, Cursor& at, std::size_t stop, Sink& sink,
               std::size_t max_records = std::numeric_limits<std::size_t>::max())
{
    // Characters that end an unquoted field: the separator and line breaks;
    // in a quoted field: a double quote and line breaks.
    CharFinder field_end(text.data(), text.size(), sep, '\n', '\r');
    CharFinder quoted_stop(text.data(), text.size(), '"', '\n', '\r');
    const char* const data = text.data();
    const std::size_t n = text.size();
    stop = std::min(stop, n);
    std::size_t i = at.pos;
    std::size_t line = at.line;
    auto is_break = [](char c) { return c == '\n' || c == '\r'; };
    // Length of the line break at position j ("\r\n" counts as one).
    auto break_length = [&](std::size_t j) {
        return (data[j] == '\r' && j + 1 < n && data[j + 1] == '\n') ? std::size_t{2} : std::size_t{1};
    };

    std::string quoted;  // a quoted field's text, quotes undone
    std::size_t records = 0;
    while (i < stop && records < max_records) {
        if (is_break(data[i])) {
            // A line with no characters at all: skipped.
            i += break_length(i);
            ++line;
            continue;
        }
        const std::size_t record_line = line;
        for (;;) {
            if (i < n && data[i] == '"') {
                const std::size_t quote_line = line;
                quoted.clear();
                ++i;
                for (;;) {
                    const std::size_t j = quoted_stop.next(i);
                    if (j >= n)
                        throw CsvError("Malformed quoting: the quoted field that starts in line " +
                                           std::to_string(quote_line) + " is never closed",
                                       quote_line);
                    quoted.append(data + i, j - i);
                    if (data[j] == '"') {
                        if (j + 1 < n && data[j + 1] == '"') {
                            quoted.push_back('"');
                            i = j + 2;
                            continue;
                        }
                        i = j + 1;
                        break;
                    }
                    // A line break inside quotes is kept as written.
                    const std::size_t len = break_length(j);
                    quoted.append(data + j, len);
                    i = j + len;
                    ++line;
                }
                if (i < n && data[i] != sep && !is_break(data[i]))
                    throw CsvError("Malformed quoting in line " + std::to_string(line) +
                                       ": text follows a closing double quote",
                                   line);
                sink.field(std::string_view(quoted));
            } else {
                // Unquoted: up to the next separator or line end; a double
                // quote inside is an ordinary character.
                const std::size_t j = field_end.next(i);
                sink.field(std::string_view(data + i, j - i));
                i = j;
            }
            if (i < n && data[i] == sep) {
                ++i;
                continue;
            }
            if (i < n) {
                i += break_length(i);
                ++line;
            }
            break;
        }
        sink.end_record(record_line);
        ++records;
    }
    at.pos = i;
    at.line = line;
}

// All records of the text (after its byte-order mark), checked as UTF-8
// first: sink as for scan_span.
template <class Sink>
void scan_records(std::string_view text, char sep, Sink& sink)
{
    text = without_bom(text);
    check_utf8(text);
    Cursor at;
    scan_span(text, sep, at, text.size(), sink);
}

std::vector<Record> parse(std::string_view text, char sep)
{
    struct Records {
        std::vector<Record> records;
        Record current;
        void field(std::string_view f) { current.fields.emplace_back(f); }
        void end_record(std::size_t line)
        {
            current.line = line;
            const std::size_t width = current.fields.size();
            records.push_back(std::move(current));
            current = Record();
            current.fields.reserve(width);
        }
    } sink;
    scan_records(text, sep, sink);
    return std::move(sink.records);
}

bool needs_quotes(std::string_view s, char sep)
{
    for (char c : s)
        if (c == sep || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

void append_field(std::string& out, std::string_view s, char sep)
{
    if (!needs_quotes(s, sep)) {
        out.append(s);
        return;
    }
    out.push_back('"');
    for (char c : s) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void append_record(std::string& out, const std::vector<std::string>& fields, char sep)
{
    if (fields.size() == 1 && fields[0].empty()) {
        // A lone empty field would be a blank line, which reads as no record.
        out.append("\"\"");
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.push_back(sep);
        append_field(out, fields[i], sep);
    }
}

// Labels as a data-frame reader names them: an empty one "Unnamed: <i>"; a
// repeat gets ".1", ".2", ..., skipping any name the header already holds
// (so "A", "A", "A.1" become "A", "A.2", "A.1").
std::vector<std::string> column_names(std::vector<std::string> names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].empty())
            names[i] = "Unnamed: " + std::to_string(i);
    // How often each name stands in the header as it is being renamed (the
    // names before the current one already renamed, the rest as read), so
    // that asking whether a name is in the header takes constant time and
    // a header of n equal names is renamed in time linear in n.
    std::unordered_map<std::string, std::size_t> in_header_count;
    in_header_count.reserve(names.size() * 2);
    for (const auto& name : names)
        ++in_header_count[name];
    auto in_header = [&](const std::string& s) {
        const auto it = in_header_count.find(s);
        return it != in_header_count.end() && it->second > 0;
    };
    std::unordered_map<std::string, std::size_t> counts;
    counts.reserve(names.size() * 2);
    for (auto& name : names) {
        const std::string old = name;
        std::string col = name;
        std::size_t cur = counts[col];
        while (cur > 0) {
            counts[old] = cur + 1;
            col = old + "." + std::to_string(cur);
            if (in_header(col))
                ++cur;
            else
                cur = counts[col];
        }
        if (col != old) {
            --in_header_count[old];
            ++in_header_count[col];
        }
        name = std::move(col);
        counts[name] = cur + 1;
    }
    return names;
}

bool is_na_word(std::string_view s)
{
    static constexpr std::array<std::string_view, 19> words = {
        "",     "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A",  "NA",       "NULL", "NaN",    "None",     "n/a",  "nan",  "null"};
    // Most fields are numbers or words that start with none of the words'
    // first characters, or are longer than the longest word.
    if (s.empty())
        return true;
    if (s.size() > 8)
        return false;
    switch (s[0]) {
    case '#': case '-': case '1': case '<': case 'N': case 'n':
        break;
    default:
        return false;
    }
    if (s[0] == '1' && (s.size() < 6 || s[1] != '.'))
        return false;
    return std::find(words.begin(), words.end(), s) != words.end();
}

bool is_true_word(std::string_view s)
{
    return s == "True" || s == "TRUE" || s == "true";
}

bool is_bool_word(std::string_view s)
{
    return is_true_word(s) || s == "False" || s == "FALSE" || s == "false";
}

// Types one column read as text the way a data-analysis reader does.
void infer_column(std::vector<Cell>& cells, table::StorageType& type)
{
    bool any_missing = false, all_int = true, all_num = true, all_bool = true;
    std::size_t present = 0;
    // The values read while every field so far reads as one, so that the
    // conversion below does not read the fields again.
    std::vector<long long> ints;
    std::vector<double> numbers;
    ints.reserve(cells.size());
    numbers.reserve(cells.size());
    for (Cell& c : cells) {
        if (c.is_missing() || is_na_word(c.as_text())) {
            c = Cell();
            any_missing = true;
            numbers.push_back(0.0);
            continue;
        }
        ++present;
        const std::string& s = c.as_text();
        if (all_int) {
            if (const auto v = text::parse_integer(s))
                ints.push_back(*v);
            else
                all_int = false;
        }
        if (all_num) {
            if (const auto v = text::parse_number(s, text::ParseOptions{true, true}))
                numbers.push_back(*v);
            else
                all_num = false;
        }
        if (all_bool && !is_bool_word(s))
            all_bool = false;
    }
    if (present == 0) {
        type = table::StorageType::Float64;  // a column of nothing but gaps
        return;
    }
    if (all_int && !any_missing) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = Cell(static_cast<std::int64_t>(ints[i]));
        type = table::StorageType::Int64;
    } else if (all_num) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (!cells[i].is_missing())
                cells[i] = Cell(numbers[i]);
        type = table::StorageType::Float64;
    } else if (all_bool) {
        for (Cell& c : cells) {
            if (c.is_missing())
                continue;
            c = Cell(is_true_word(c.as_text()));
        }
        type = any_missing ? table::StorageType::General : table::StorageType::Boolean;
    } else {
        type = table::StorageType::General;
    }
}


// -- reading large texts on several threads

// The number of fields of the first record (0 when the text has none or it
// is malformed).
std::size_t header_width(std::string_view text, char sep)
{
    struct Count {
        std::size_t fields = 0;
        void field(std::string_view) { ++fields; }
        void end_record(std::size_t) {}
    } count;
    Cursor at;
    try {
        scan_span(text, sep, at, text.size(), count, 1);
    } catch (const CsvError&) {
        return 0;
    }
    return count.fields;
}

unsigned reading_threads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

// Helper threads for the readings on several threads, started when first
// needed and then kept, parked, between the steps of a reading and between
// readings: starting a thread costs about as much as a whole step of a
// large reading. One reading uses them at a time; another that asks
// meanwhile runs its tasks on its own thread.
class Crew {
public:
    static Crew& shared()
    {
        static Crew crew;
        return crew;
    }

    ~Crew()
    {
        if (forked()) {
            for (auto& t : helpers_)
                t.detach();
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : helpers_)
            t.join();
    }

    // Runs task(0) .. task(count - 1) on the calling thread and up to
    // `threads` - 1 helpers. The first exception a task throws stops the
    // tasks not yet begun and is thrown here once every thread has left the
    // job.
    template <class Task>
    void run(std::size_t count, unsigned threads, const Task& task)
    {
        const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), count);
        std::unique_lock<std::mutex> in_use(in_use_, std::defer_lock);
        if (wanted <= 1 || in_job() || !in_use.try_lock() || forked()) {
            for (std::size_t i = 0; i < count; ++i)
                task(i);
            return;
        }
        try {
            while (helpers_.size() + 1 < wanted)
                helpers_.emplace_back([this, index = helpers_.size()] { serve(index); });
        } catch (const std::system_error&) {
            // No more threads to be had: the ones there and this one do the work.
        }
        Job job;
        job.task = &task;
        job.call = [](const void* t, std::size_t i) { (*static_cast<const Task*>(t))(i); };
        job.count = count;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            joining_ = std::min(wanted - 1, helpers_.size());
            active_ = joining_;
            ++generation_;
        }
        wake_.notify_all();
        job.work();
        spin_until([&] { return active_.load(std::memory_order_acquire) == 0; });
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return active_ == 0; });
            job_ = nullptr;
        }
        if (job.failure)
            std::rethrow_exception(job.failure);
    }

private:
    // True on a thread while it works on a job (a task that asks for more
    // threads then runs its tasks itself).
    static bool& in_job()
    {
        thread_local bool working = false;
        return working;
    }

    // Waits up to about 50 microseconds for `ready` to hold, without
    // sleeping: waking a sleeping thread takes longer than that.
    template <class Ready>
    static void spin_until(const Ready& ready)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (unsigned i = 1; !ready(); ++i) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            if (i % 64 == 0 && std::chrono::steady_clock::now() > until)
                return;
        }
    }

    // True in a child process made by fork() after the helpers started: the
    // child has none of them.
    bool forked() const
    {
#if defined(__linux__)
        return !helpers_.empty() && ::getpid() != owner_;
#else
        return false;
#endif
    }

    struct Job {
        const void* task = nullptr;
        void (*call)(const void*, std::size_t) = nullptr;
        std::size_t count = 0;
        std::atomic<std::size_t> next{0};
        std::mutex failure_mutex;
        std::exception_ptr failure;

        void work()
        {
            in_job() = true;
            struct Left {
                ~Left() { in_job() = false; }
            } left;
            for (;;) {
                const std::size_t i = next.fetch_add(1);
                if (i >= count)
                    return;
                try {
                    call(task, i);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(failure_mutex);
                    if (!failure)
                        failure = std::current_exception();
                    next.store(count);
                    return;
                }
            }
        }
    };

    void serve(std::size_t index)
    {
        std::uint64_t seen = 0;
        for (;;) {
            Job* job = nullptr;
            // The steps of a reading follow one another closely: a helper
            // looks out for the next for a moment before it sleeps.
            spin_until([&] { return generation_.load(std::memory_order_acquire) != seen; });
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
                if (index >= joining_)
                    continue;
                job = job_;
            }
            job->work();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (--active_ == 0)
                    done_.notify_one();
            }
        }
    }

    std::mutex in_use_;  // held by the reading that uses the helpers
    std::mutex mutex_;   // guards what follows
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> helpers_;
    // Changed under `mutex_` (and read outside it only to spin on).
    std::atomic<std::uint64_t> generation_{0};
    Job* job_ = nullptr;
    std::size_t joining_ = 0;              // helpers 0 .. joining_ - 1 take part in the job
    std::atomic<std::size_t> active_{0};   // of those, the ones not yet done with it
    bool stop_ = false;
#if defined(__linux__)
    const pid_t owner_ = ::getpid();
#endif
};

// Runs task(0) .. task(count - 1) on up to `threads` threads, the calling
// one among them (see Crew::run).
template <class Task>
void run_parallel(std::size_t count, unsigned threads, const Task& task)
{
    Crew::shared().run(count, threads, task);
}

// Asks the kernel to map the pages of [p, p + bytes) for writing at once.
// Building a large table's cells would otherwise stop at a page fault for
// every 4 KB, one thread after the other; mapped this way by several
// threads at once, the memory is ready in a fraction of the time. Only
// advice: where it is not supported, the pages are mapped as they are
// first written.
void map_for_writing(void* p, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

// What the fields of a column (or of its rows in one chunk) read as, for
// the typed reading: the same questions infer_column asks.
struct FieldKinds {
    bool any_missing = false;
    bool any_present = false;
    bool all_int = true;
    bool all_num = true;
    bool all_bool = true;

    void add(std::string_view f)
    {
        if (any_present && !all_int && !all_num && !all_bool)
            return;  // a text column, whatever follows
        if (is_na_word(f)) {
            any_missing = true;
            return;
        }
        any_present = true;
        if (all_int && !text::parse_integer(f))
            all_int = false;
        if (all_num && !text::parse_number(f, text::ParseOptions{true, true}))
            all_num = false;
        if (all_bool && !is_bool_word(f))
            all_bool = false;
    }
    void merge(const FieldKinds& o)
    {
        any_missing = any_missing || o.any_missing;
        any_present = any_present || o.any_present;
        all_int = all_int && o.all_int;
        all_num = all_num && o.all_num;
        all_bool = all_bool && o.all_bool;
    }
};

// How the cells of a column are built from its fields.
enum class CellBuild { Text, Integer, Real, Boolean, TextOrMissing, Missing };

// The build and storage type of a typed column, as infer_column decides.
CellBuild typed_build(const FieldKinds& k, table::StorageType& type)
{
    if (!k.any_present) {
        type = table::StorageType::Float64;  // a column of nothing but gaps
        return CellBuild::Missing;
    }
    if (k.all_int && !k.any_missing) {
        type = table::StorageType::Int64;
        return CellBuild::Integer;
    }
    if (k.all_num) {
        type = table::StorageType::Float64;
        return CellBuild::Real;
    }
    if (k.all_bool) {
        type = k.any_missing ? table::StorageType::General : table::StorageType::Boolean;
        return CellBuild::Boolean;
    }
    type = table::StorageType::General;
    return CellBuild::TextOrMissing;
}

Cell build_cell(CellBuild build, std::string_view f)
{
    switch (build) {
    case CellBuild::Text:
        return Cell(f);
    case CellBuild::Integer:
        return Cell(static_cast<std::int64_t>(*text::parse_integer(f)));
    case CellBuild::Real:
        return is_na_word(f) ? Cell() : Cell(*text::parse_number(f, text::ParseOptions{true, true}));
    case CellBuild::Boolean:
        return is_na_word(f) ? Cell() : Cell(is_true_word(f));
    case CellBuild::TextOrMissing:
        return is_na_word(f) ? Cell() : Cell(f);
    case CellBuild::Missing:
        break;
    }
    return Cell();
}

// What the first reading of a chunk found. Lines are counted from 0 at the
// chunk's start.
struct ChunkCount {
    Cursor start;                   // where its first record begins
    Cursor end;                     // after its last record
    std::size_t records = 0;
    std::size_t first_row = 0;      // of the table, once the chunks before are counted
    std::uint64_t fields = 0;
    bool long_record = false;       // a record with more fields than labels
    bool failed = false;            // malformed quoting (a fault only where the chunk begins a record)
    bool bad_utf8 = false;
    std::vector<FieldKinds> kinds;  // per column, typed reading only
};

struct CountingSink {
    std::size_t ncol;
    bool typed;
    ChunkCount& out;
    std::size_t at = 0;

    void field(std::string_view f)
    {
        if (typed && at < ncol)
            out.kinds[at].add(f);
        ++at;
    }
    void end_record(std::size_t)
    {
        out.fields += at;
        if (at > ncol)
            out.long_record = true;
        if (typed)
            for (std::size_t c = at; c < ncol; ++c)
                out.kinds[c].any_missing = true;  // short record: filled with missing cells
        ++out.records;
        at = 0;
    }
};

struct StoringSink {
    std::vector<table::Column>& columns;
    const std::vector<CellBuild>& builds;
    std::size_t row;
    std::size_t at = 0;

    void field(std::string_view f)
    {
        if (at < columns.size())
            columns[at].cells[row] = build_cell(builds[at], f);
        ++at;
    }
    void end_record(std::size_t)
    {
        ++row;  // the cells a short record lacks stay missing
        at = 0;
    }
};

// A field written as a plain whole number or decimal ("-12", "0.125"),
// read without the general readers: most fields of a numeric column look
// so. The values are those text::parse_integer and text::parse_number
// give: with at most 15 digits, the digits are exact as a double and the
// power of ten below them is too, so that their quotient is the double
// nearest the decimal's value.
struct PlainNumber {
    enum class Kind { None, Whole, Decimal } kind = Kind::None;
    long long whole = 0;
    double real = 0;  // the value as a real, for either kind
};

ALWAYS_INLINE PlainNumber read_plain_number(std::string_view f)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = f.data();
    const char* const end = p + f.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    if (p == end || end - p > 15)
        return {};
    std::uint64_t digits = 0;
    const char* q = p;
    for (; q != end && static_cast<unsigned>(*q - '0') < 10; ++q)
        digits = digits * 10 + static_cast<unsigned>(*q - '0');
    if (q == p)
        return {};
    PlainNumber out;
    if (q == end) {
        out.kind = PlainNumber::Kind::Whole;
        out.whole = negative ? -static_cast<long long>(digits) : static_cast<long long>(digits);
        out.real = negative ? -static_cast<double>(digits) : static_cast<double>(digits);
        return out;
    }
    if (*q != '.')
        return {};
    const char* const fraction = ++q;
    for (; q != end && static_cast<unsigned>(*q - '0') < 10; ++q)
        digits = digits * 10 + static_cast<unsigned>(*q - '0');
    if (q != end || q == fraction)
        return {};
    const double value = static_cast<double>(digits) / powers[end - fraction];
    out.kind = PlainNumber::Kind::Decimal;
    out.real = negative ? -value : value;
    return out;
}

// The typed reading of one column as its fields arrive, one after the
// other: each field is classified as infer_column classifies it, and its
// cell is built at once in the kind the column's first value suggests (a
// whole number, a real, true/false or text), so that a column needs no
// cells of text on the way and each value is read once. A column of whole
// numbers that meets a real, or a gap, holds reals in the end; its whole
// numbers become reals where that gives the value the real reading of
// their text gives. A field that contradicts the kind built (a text in a
// column of numbers, ...) changes the kind built from there on to the one
// the fields so far allow (text, or reals after whole numbers that cannot
// become reals), and the cells built before it are to be built again from
// the text once the column's kind is known (redo()).
class TypedColumn {
public:
    // `Cells` is a std::vector<Cell> or a RowRun.
    template <class Cells>
    ALWAYS_INLINE void add(std::string_view f, Cells& cells)
    {
        std::optional<long long> whole;
        std::optional<double> real;
        bool boolean = false;
        if (const PlainNumber plain = read_plain_number(f); plain.kind != PlainNumber::Kind::None) {
            // Not a missing word, not true/false; whole numbers read as
            // such while the column has nothing else.
            kinds_.any_present = true;
            if (plain.kind == PlainNumber::Kind::Whole && kinds_.all_int) {
                whole = plain.whole;
            } else {
                kinds_.all_int = false;
                if (kinds_.all_num)
                    real = plain.real;
            }
            kinds_.all_bool = false;
        } else {
            if (is_na_word(f)) {
                kinds_.any_missing = true;
                cells.emplace_back();
                return;
            }
            kinds_.any_present = true;
            if (kinds_.all_int && !(whole = text::parse_integer(f)))
                kinds_.all_int = false;
            if (kinds_.all_num && !whole && !(real = text::parse_number(f, text::ParseOptions{true, true})))
                kinds_.all_num = false;
            const bool number = whole || real;
            boolean = !number && kinds_.all_bool && is_bool_word(f);
            if (kinds_.all_bool && !boolean)
                kinds_.all_bool = false;
        }

        if (mode_ == Mode::Undecided)
            mode_ = whole ? Mode::Whole : real ? Mode::Real : boolean ? Mode::Boolean : Mode::Text;
        switch (mode_) {
        case Mode::Whole:
            if (whole) {
                note_whole(*whole, f);
                cells.emplace_back(static_cast<std::int64_t>(*whole));
                return;
            }
            if (real && to_reals(cells)) {
                cells.emplace_back(*real);
                return;
            }
            break;
        case Mode::Real:
            if (real) {  // once a real is seen, no field is read as a whole number
                cells.emplace_back(*real);
                return;
            }
            break;
        case Mode::Boolean:
            if (boolean) {
                cells.emplace_back(is_true_word(f));
                return;
            }
            break;
        case Mode::Text:  // a text column, whatever follows
            cells.emplace_back(f);
            return;
        case Mode::Undecided:
            break;
        }
        // The cells so far are of the wrong kind.
        redo_ = cells_in(cells);
        if (real) {
            mode_ = Mode::Real;  // after whole numbers that cannot become reals
            cells.emplace_back(*real);
        } else {
            mode_ = Mode::Text;
            cells.emplace_back(f);
        }
    }

    // The missing cell of a short record.
    template <class Cells>
    void add_missing(Cells& cells)
    {
        kinds_.any_missing = true;
        cells.emplace_back();
    }

    // After the last record: settles the column's cells and storage type.
    // False when the column must be built again from the text with build().
    bool finish(std::vector<Cell>& cells, table::StorageType& type)
    {
        const bool agrees = settle(typed_build(kinds_, type), cells) == 0;
        if (!agrees)
            cells.clear();
        return agrees;
    }
    // The same when the column's build is decided from more than these
    // fields (the column's other rows read elsewhere): the number of
    // leading cells that must be built again with `build` (all of them when
    // the kind built is not the column's).
    template <class Cells>
    std::size_t settle(CellBuild build, Cells& cells)
    {
        build_ = build;
        bool agrees = false;
        switch (mode_) {
        case Mode::Undecided:  // only missing cells, as every build but whole numbers makes of gaps
            agrees = build_ != CellBuild::Integer;
            break;
        case Mode::Whole:
            agrees = build_ == CellBuild::Integer || (build_ == CellBuild::Real && to_reals(cells));
            break;
        case Mode::Real:
            agrees = build_ == CellBuild::Real;
            break;
        case Mode::Boolean:
            agrees = build_ == CellBuild::Boolean;
            break;
        case Mode::Text:
            agrees = build_ == CellBuild::TextOrMissing;
            break;
        }
        return agrees ? redo_ : cells_in(cells);
    }
    CellBuild build() const { return build_; }
    const FieldKinds& kinds() const { return kinds_; }

private:
    enum class Mode { Undecided, Whole, Real, Boolean, Text };

    template <class Cells>
    static std::size_t cells_in(Cells& cells)
    {
        return static_cast<std::size_t>(cells.end() - cells.begin());
    }

    // A whole number's cell can become the real its text reads as while it
    // is exact as a double and not a zero written with a minus sign (which
    // reads as the real -0.0).
    void note_whole(long long v, std::string_view f)
    {
        constexpr long long exact = 1LL << 53;
        if (v > exact || v < -exact || (v == 0 && f.find('-') != std::string_view::npos))
            wholes_exact_ = false;
    }
    template <class Cells>
    bool to_reals(Cells& cells)
    {
        if (!wholes_exact_)
            return false;
        for (Cell& c : cells)
            if (c.is_integer())
                c = Cell(static_cast<double>(c.as_integer()));
        mode_ = Mode::Real;
        return true;
    }

    FieldKinds kinds_;
    Mode mode_ = Mode::Undecided;
    bool wholes_exact_ = true;
    std::size_t redo_ = 0;  // leading cells built in a kind given up since
    CellBuild build_ = CellBuild::Text;
};

// Per-chunk column kinds are held for at most this many columns times
// chunks; a wider typed text is read in a single pass.
constexpr std::size_t kMaxChunkKinds = std::size_t{1} << 22;
// Memory mapped for writing in pieces of this size (the span of one page
// table on x86-64 and ARM64 with 4 KB pages), spread over the threads.
constexpr std::size_t kMapPieceBytes = std::size_t{2} << 20;
// Mapping memory is shared out among this many threads at most: up to four
// it goes about as many times faster, beyond that the threads mostly wait
// for one another in the kernel.
constexpr unsigned kMaxMappingThreads = 4;

// The cells of one column in one slice of rows, written in place into the
// column's memory (cell i of the slice is base[i]). While `fresh`, that
// memory holds only the missing cells it was made with, which are written
// over without being read; otherwise each cell there (one of a reading
// begun in the wrong place, or built in another kind) is replaced.
struct RowRun {
    Cell* base = nullptr;
    std::size_t count = 0;
    bool fresh = true;

    template <class... Args>
    void emplace_back(Args&&... args)
    {
        put(count++, std::forward<Args>(args)...);
    }
    // Cell i made of `args`.
    template <class... Args>
    void put(std::size_t i, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 1 && (std::is_convertible_v<Args, std::string_view> && ...)) {
            const std::string_view f(args...);
            if (f.size() > held_text()) {
                // A text too long to be held in the cell itself is made
                // first: should its memory be refused, the cell there stays
                // as it was.
                Cell cell(f);
                replace(base + i, std::move(cell));
                return;
            }
            replace(base + i, f);
        } else {
            replace(base + i, std::forward<Args>(args)...);
        }
    }
    void clear() { count = 0; }
    Cell* begin() { return base; }
    Cell* end() { return base + count; }

private:
    // Only with what makes a cell without asking for memory.
    template <class... Args>
    void replace(Cell* p, Args&&... args)
    {
        if (!fresh)
            std::destroy_at(p);
        std::construct_at(p, std::forward<Args>(args)...);
    }

    // The longest text a cell holds without memory of its own.
    static std::size_t held_text()
    {
        static const std::size_t held = std::string().capacity();
        return held;
    }
};

// The line breaks of `s` ("\n", "\r\n" and a lone "\r" count one each).
std::size_t line_breaks(std::string_view s);

// The line breaks of `s`, and whether all its bytes are ASCII (then it is
// UTF-8 text), in one look at each byte where the processor has the
// instructions for it.
struct LineCount {
    std::size_t breaks = 0;
    bool ascii = true;
};
LineCount count_lines(std::string_view s)
{
    LineCount out;
    std::size_t i = 0;
    bool any_cr = false;
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    __m128i crs = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    while (i + 16 <= s.size()) {
        // Line feeds counted in each byte lane (a compare gives -1) for up
        // to 255 blocks, then summed.
        __m128i counts = _mm_setzero_si128();
        for (int block = 0; block < 255 && i + 16 <= s.size(); ++block, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, nl));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
            high = _mm_or_si128(high, v);
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        out.breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                      static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    any_cr = _mm_movemask_epi8(crs) != 0;
    out.ascii = _mm_movemask_epi8(high) == 0;
#endif
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        out.breaks += c == '\n' ? 1 : 0;
        any_cr = any_cr || c == '\r';
        out.ascii = out.ascii && c < 0x80;
    }
    if (any_cr)
        out.breaks = line_breaks(s);
    return out;
}

std::size_t line_breaks(std::string_view s)
{
    auto breaks = static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
    const char* const end = s.data() + s.size();
    for (const char* p = s.data(); (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))); ++p)
        if (p + 1 == end || p[1] != '\n')
            ++breaks;
    return breaks;
}

}  // namespace

std::vector<std::vector<std::string>> parse_records(std::string_view text, char separator)
{
    auto records = parse(text, separator);
    std::vector<std::vector<std::string>> out;
    out.reserve(records.size());
    for (auto& r : records)
        out.push_back(std::move(r.fields));
    return out;
}

std::string format_record(const std::vector<std::string>& fields, char separator)
{
    std::string out;
    append_record(out, fields, separator);
    return out;
}

namespace reading {

Table read_table_single_pass(std::string_view text, const ReadOptions& options)
{
    // The cells go straight into their columns as the records are scanned.
    // Faults are reported in the order of a whole-file pass: malformed text
    // first, then the size of the rectangle, then the first record with
    // more fields than labels.
    struct Columns {
        std::uint64_t max_cells;
        std::size_t expected_rows;
        std::uint64_t fields_seen = 0;
        bool header_done = false;
        std::vector<std::string> header;
        std::vector<table::Column> columns;
        std::size_t ncol = 0;
        std::size_t nrow = 0;
        std::size_t at = 0;           // fields of the current record
        bool storing = true;          // false once the rectangle is too large
        std::size_t long_line = 0;    // the first record with too many fields
        std::size_t long_fields = 0;

        void field(std::string_view f)
        {
            if (++fields_seen > max_cells)
                throw too_many_cells(max_cells);
            if (!header_done) {
                header.emplace_back(f);
                return;
            }
            if (storing && at < ncol)
                columns[at].cells.emplace_back(std::string(f));
            ++at;
        }
        void end_record(std::size_t line)
        {
            if (!header_done) {
                header_done = true;
                ncol = header.size();
                columns.resize(ncol);
                if (static_cast<std::uint64_t>(ncol) * expected_rows <= max_cells)
                    for (auto& c : columns)
                        c.cells.reserve(expected_rows);
                return;
            }
            if (at > ncol && long_line == 0) {
                long_line = line;
                long_fields = at;
            }
            ++nrow;
            if (storing && static_cast<std::uint64_t>(ncol) * nrow > max_cells) {
                storing = false;  // only counted from here on, for the message
                columns = {};
            }
            if (storing)
                for (std::size_t c = at; c < ncol; ++c)
                    columns[c].cells.emplace_back();
            at = 0;
        }
    } sink;
    sink.max_cells = options.max_cells;
    // Line breaks bound the rows; the columns are reserved for that many
    // when the rectangle stays within the cell limit.
    sink.expected_rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    scan_records(text, options.separator, sink);

    if (!sink.header_done)
        throw CsvError("No columns to parse from file");
    const std::size_t ncol = sink.ncol;
    const std::size_t nrow = sink.nrow;
    // Short rows are filled up to the header's width: a long header over
    // many short lines would make a rectangle far larger than the file.
    if (static_cast<std::uint64_t>(ncol) * nrow > options.max_cells)
        throw CsvError("The file is too large to read: its " + text::grouped_count(nrow) + " rows by " + text::grouped_count(ncol) +
                       " columns make " + text::grouped_count(static_cast<std::uint64_t>(ncol) * nrow) +
                       " cells, more than " + text::grouped_count(options.max_cells));
    if (sink.long_line != 0)
        throw CsvError("Expected " + std::to_string(ncol) + " fields in line " + std::to_string(sink.long_line) +
                           ", saw " + std::to_string(sink.long_fields),
                       sink.long_line);

    const auto names = column_names(std::move(sink.header));
    std::vector<table::Column>& columns = sink.columns;
    for (std::size_t c = 0; c < ncol; ++c)
        columns[c].label = Label(names[c]);
    if (options.cells == CellReading::InferTypes)
        for (auto& col : columns)
            infer_column(col.cells, col.type);
    return Table::from_columns(std::move(columns));
}

namespace {

// The header record of a text the parallel readers take, and where its body
// starts; nullopt when the header is one the single pass must report on
// (malformed, empty, too wide or not UTF-8).
struct HeaderRecord {
    std::vector<std::string> names;
    Cursor body;  // where the first record after the header starts
};
std::optional<HeaderRecord> read_header_record(std::string_view text, const ReadOptions& options)
{
    struct Names {
        std::vector<std::string> names;
        void field(std::string_view f) { names.emplace_back(f); }
        void end_record(std::size_t) {}
    } header;
    Cursor body;
    try {
        scan_span(text, options.separator, body, text.size(), header, 1);
    } catch (const CsvError&) {
        return std::nullopt;
    }
    if (header.names.empty() || header.names.size() > options.max_cells ||
        fileio::first_invalid_utf8(text.substr(0, body.pos)))
        return std::nullopt;
    return HeaderRecord{std::move(header.names), body};
}

// Cuts of text[from, end) into pieces of about `piece_bytes` bytes, each
// just after a "\n" (so that no UTF-8 sequence and no "\r\n" is cut): the
// first cut is `from`, the last the text's end.
std::vector<std::size_t> cuts_at_line_ends(std::string_view text, std::size_t from, std::size_t piece_bytes)
{
    const std::size_t n = text.size();
    std::vector<std::size_t> cuts{from};
    while (cuts.back() < n) {
        const std::size_t next = cuts.back() + piece_bytes - 1;
        const void* nl = next < n ? std::memchr(text.data() + next, '\n', n - next) : nullptr;
        cuts.push_back(nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : n);
    }
    return cuts;
}

}  // namespace

Table read_table_in_chunks(std::string_view whole, const ReadOptions& options, std::size_t chunk_bytes,
                           unsigned threads)
{
    // Every fault is left to the single pass, which reports it exactly.
    const auto single_pass = [&] { return read_table_single_pass(whole, options); };
    const std::string_view text = without_bom(whole);
    const char sep = options.separator;
    const bool typed = options.cells == CellReading::InferTypes;
    chunk_bytes = std::max<std::size_t>(chunk_bytes, 1);

    std::optional<HeaderRecord> header = read_header_record(text, options);
    if (!header)
        return single_pass();
    const std::size_t ncol = header->names.size();
    const Cursor body = header->body;

    // Chunk k is [cuts[k], cuts[k + 1]).
    const std::vector<std::size_t> cuts = cuts_at_line_ends(text, body.pos, chunk_bytes);
    const std::size_t chunks = cuts.size() - 1;
    if (typed && ncol * chunks > kMaxChunkKinds)
        return single_pass();

    // Each chunk counted as if it began a record.
    std::vector<ChunkCount> counts(chunks);
    const auto count_chunk = [&](std::size_t k, std::size_t from) {
        ChunkCount& c = counts[k];
        c = ChunkCount{};
        c.start = Cursor{from, 0};
        if (typed)
            c.kinds.assign(ncol, FieldKinds{});
        CountingSink sink{ncol, typed, c};
        Cursor at = c.start;
        try {
            scan_span(text, sep, at, cuts[k + 1], sink);
        } catch (const CsvError&) {
            c.failed = true;
        }
        c.end = at;
    };
    run_parallel(chunks, threads, [&](std::size_t k) {
        count_chunk(k, cuts[k]);
        counts[k].bad_utf8 = fileio::first_invalid_utf8(text.substr(cuts[k], cuts[k + 1] - cuts[k])).has_value();
    });

    // In order: a chunk whose start is where the record before it ends was
    // counted right; one that the record before runs into is counted again
    // from that record's end (or has no record of its own when that record
    // runs past it).
    Cursor at = body;
    std::size_t nrow = 0;
    std::uint64_t fields = ncol;
    for (std::size_t k = 0; k < chunks; ++k) {
        if (counts[k].bad_utf8)
            return single_pass();
        if (at.pos >= cuts[k + 1]) {
            counts[k] = ChunkCount{};
            counts[k].start = at;
            continue;
        }
        if (at.pos != cuts[k])
            count_chunk(k, at.pos);
        ChunkCount& c = counts[k];
        if (c.failed || c.long_record)
            return single_pass();
        c.first_row = nrow;
        nrow += c.records;
        fields += c.fields;
        at.pos = c.end.pos;
        at.line += c.end.line;
        if (fields > options.max_cells || static_cast<std::uint64_t>(ncol) * nrow > options.max_cells)
            return single_pass();
    }

    std::vector<table::Column> columns(ncol);
    std::vector<CellBuild> builds(ncol, CellBuild::Text);
    if (typed)
        for (std::size_t col = 0; col < ncol; ++col) {
            FieldKinds kinds;
            for (const auto& c : counts)
                if (c.records > 0)
                    kinds.merge(c.kinds[col]);
            builds[col] = typed_build(kinds, columns[col].type);
        }

    // The columns' memory, mapped on all threads, then the cells built
    // straight into it, each chunk into its own rows.
    for (auto& col : columns)
        col.cells.reserve(nrow);
    const std::size_t column_bytes = nrow * sizeof(Cell);
    if (threads > 1 && column_bytes >= kMapPieceBytes) {
        // Pieces on kMapPieceBytes boundaries of the address space, so that
        // no two threads map pages under the same page table at once.
        const std::size_t pieces = column_bytes / kMapPieceBytes + 2;
        run_parallel(ncol * pieces, std::min(threads, kMaxMappingThreads), [&](std::size_t i) {
            const auto begin = reinterpret_cast<std::uintptr_t>(columns[i / pieces].cells.data());
            const auto end = begin + column_bytes;
            const auto from = std::max(begin, (begin & ~(kMapPieceBytes - 1)) + (i % pieces) * kMapPieceBytes);
            const auto to = std::min(end, (begin & ~(kMapPieceBytes - 1)) + (i % pieces + 1) * kMapPieceBytes);
            if (from < to)
                map_for_writing(reinterpret_cast<void*>(from), to - from);
        });
    }
    for (auto& col : columns)
        col.cells.resize(nrow);
    run_parallel(chunks, threads, [&](std::size_t k) {
        const ChunkCount& c = counts[k];
        if (c.records == 0)
            return;
        StoringSink sink{columns, builds, c.first_row};
        Cursor from = c.start;
        scan_span(text, sep, from, cuts[k + 1], sink);
    });

    const auto names = column_names(std::move(header->names));
    for (std::size_t c = 0; c < ncol; ++c)
        columns[c].label = Label(names[c]);
    return Table::from_columns(std::move(columns));
}

Table read_table_by_columns(std::string_view whole, const ReadOptions& options, unsigned threads)
{
    // Every fault is left to the single pass, which reports it exactly.
    const auto single_pass = [&] { return read_table_single_pass(whole, options); };
    const std::string_view text = without_bom(whole);
    const std::size_t n = text.size();
    const char sep = options.separator;
    const bool typed = options.cells == CellReading::InferTypes;

    std::optional<HeaderRecord> header = read_header_record(text, options);
    if (!header)
        return single_pass();
    const std::size_t ncol = header->names.size();
    const Cursor body = header->body;
    const std::size_t groups = std::min<std::size_t>(std::max(threads, 1u), ncol);

    // Slices of the body, one per thread, cut after a "\n" so that no UTF-8
    // sequence is cut.
    std::vector<std::size_t> cuts{body.pos};
    for (std::size_t g = 1; g < groups; ++g) {
        const std::size_t from = std::max(cuts.back(), body.pos + (n - body.pos) / groups * g);
        const void* nl = from < n ? std::memchr(text.data() + from, '\n', n - from) : nullptr;
        cuts.push_back(nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : n);
    }
    cuts.push_back(n);

    // First the slices are checked and their line ends counted, on all
    // threads.
    std::vector<std::size_t> slice_line_ends(groups);
    std::atomic<bool> fault{false};
    run_parallel(groups, threads, [&](std::size_t g) {
        const std::string_view slice = text.substr(cuts[g], cuts[g + 1] - cuts[g]);
        if (fileio::first_invalid_utf8(slice))
            fault = true;
        slice_line_ends[g] = static_cast<std::size_t>(std::count(slice.begin(), slice.end(), '\n'));
    });
    if (fault)
        return single_pass();
    std::size_t line_ends = 0;
    for (const std::size_t e : slice_line_ends)
        line_ends += e;

    // Thrown to stop a scan that the single pass must finish: a record with
    // more fields than labels, too many cells, or a fault another thread met.
    struct Stop {};
    std::vector<table::Column> columns(ncol);
    // The row labels 0, 1, ... for as many rows as there are "\n" line ends
    // (and one more) are built by a task of their own beside the columns,
    // and cut to the number of records at the end.
    const bool labels_beside = static_cast<std::uint64_t>(ncol) * (line_ends + 1) <= options.max_cells;
    std::vector<Label> row_labels;
    run_parallel(groups + (labels_beside ? 1 : 0), threads, [&](std::size_t g) {
        if (g == groups) {
            row_labels.reserve(line_ends + 1);
            for (std::size_t r = 0; r <= line_ends; ++r)
                row_labels.emplace_back(static_cast<std::int64_t>(r));
            return;
        }
        // This thread's columns g, g + groups, g + 2 groups, ..., built in
        // vectors of its own (no other thread writes next to them) and
        // handed to the table at the end.
        const std::size_t own = (ncol - g + groups - 1) / groups;
        std::vector<std::vector<Cell>> cells(own);
        std::vector<TypedColumn> typed_columns(typed ? own : 0);
        if (labels_beside)
            for (auto& c : cells)
                c.reserve(line_ends + 1);

        struct Sink {
            std::vector<std::vector<Cell>>& cells;
            std::vector<TypedColumn>& typed_columns;
            const std::size_t ncol, groups, g;
            const std::uint64_t max_cells;
            const std::atomic<bool>& fault;
            const bool typed;
            std::size_t records = 0;
            std::uint64_t fields = 0;
            std::size_t at = 0;
            std::size_t mine = g;  // this thread's next column in the record
            std::size_t k = 0;     // its place in `cells`

            void field(std::string_view f)
            {
                if (at == mine && at < ncol) {
                    if (typed)
                        typed_columns[k].add(f, cells[k]);
                    else
                        cells[k].emplace_back(f);
                    mine += groups;
                    ++k;
                }
                ++at;
            }
            void end_record(std::size_t)
            {
                fields += at;
                ++records;
                if (at > ncol || fields + ncol > max_cells || static_cast<std::uint64_t>(ncol) * records > max_cells)
                    throw Stop{};
                for (; k < cells.size(); ++k) {
                    if (typed)
                        typed_columns[k].add_missing(cells[k]);
                    else
                        cells[k].emplace_back();
                }
                at = 0;
                mine = g;
                k = 0;
                if ((records & 1023) == 0 && fault.load(std::memory_order_relaxed))
                    throw Stop{};
            }
        } sink{cells, typed_columns, ncol, groups, g, options.max_cells, fault, typed};
        try {
            Cursor at = body;
            scan_span(text, sep, at, n, sink);
        } catch (const CsvError&) {
            fault = true;
        } catch (const Stop&) {
            fault = true;
        }
        if (fault)
            return;

        if (typed) {
            // Typed columns whose first values misled: built again from the
            // text, now that their kind is known.
            std::vector<std::size_t> again;
            for (std::size_t k = 0; k < own; ++k)
                if (!typed_columns[k].finish(cells[k], columns[g + k * groups].type))
                    again.push_back(k);
            if (!again.empty()) {
                struct Rebuild {
                    std::vector<std::vector<Cell>>& cells;
                    const std::vector<TypedColumn>& typed_columns;
                    const std::vector<std::size_t>& again;
                    const std::size_t groups, g;
                    std::size_t at = 0;
                    std::size_t next = 0;  // index into `again`
                    void field(std::string_view f)
                    {
                        if (next < again.size() && g + again[next] * groups == at) {
                            cells[again[next]].push_back(build_cell(typed_columns[again[next]].build(), f));
                            ++next;
                        }
                        ++at;
                    }
                    void end_record(std::size_t)
                    {
                        for (; next < again.size(); ++next)
                            cells[again[next]].emplace_back();
                        at = 0;
                        next = 0;
                    }
                } rebuild{cells, typed_columns, again, groups, g};
                Cursor at = body;
                scan_span(text, sep, at, n, rebuild);
            }
        }
        for (std::size_t k = 0; k < own; ++k)
            columns[g + k * groups].cells = std::move(cells[k]);
    });
    if (fault)
        return single_pass();

    const auto names = column_names(std::move(header->names));
    for (std::size_t c = 0; c < ncol; ++c)
        columns[c].label = Label(names[c]);
    // (Records ended by a lone "\r" are not counted by the line ends.)
    const std::size_t nrow = columns.front().cells.size();
    if (!labels_beside || row_labels.size() < nrow)
        return Table::from_columns(std::move(columns));
    row_labels.resize(nrow);
    return Table::from_columns(std::move(columns), std::move(row_labels));
}


Table read_table_by_rows(std::string_view whole, const ReadOptions& options, std::size_t slice_bytes, unsigned threads)
{
    // Every fault is left to the single pass, which reports it exactly.
    const auto single_pass = [&] { return read_table_single_pass(whole, options); };
    const std::string_view text = without_bom(whole);
    const char sep = options.separator;
    const bool typed = options.cells == CellReading::InferTypes;
    slice_bytes = std::max<std::size_t>(slice_bytes, 1);

    std::optional<HeaderRecord> header = read_header_record(text, options);
    if (!header)
        return single_pass();
    const std::size_t ncol = header->names.size();
    const Cursor body = header->body;

    // Slice k is [cuts[k], cuts[k + 1]).
    const std::vector<std::size_t> cuts = cuts_at_line_ends(text, body.pos, slice_bytes);
    const std::size_t slices = cuts.size() - 1;
    if (typed && ncol * slices > kMaxChunkKinds)
        return single_pass();

    struct alignas(64) Slice {  // one to a cache line: each is written by its own thread
        // Records can start only at the slice's start and after its line
        // breaks (one that ends the slice starts the next slice's record):
        // `rows` bounds them, and the slice's rows are [base, base + rows).
        std::size_t rows = 0;
        std::size_t base = 0;
        bool bad_utf8 = false;
        // The reading: where it began and ended, what it found.
        bool read = false;
        Cursor start;
        Cursor end;
        std::size_t records = 0;
        std::size_t first_row = 0;  // of the table, once the slices before are read
        std::uint64_t fields = 0;
        bool failed = false;        // malformed quoting, or a record longer than the header
        std::vector<TypedColumn> typed_columns;
    };
    std::vector<Slice> parts(slices);
    run_parallel(slices, threads, [&](std::size_t k) {
        const std::string_view s = text.substr(cuts[k], cuts[k + 1] - cuts[k]);
        const LineCount lines = count_lines(s);
        parts[k].bad_utf8 = !lines.ascii && fileio::first_invalid_utf8(s).has_value();
        const bool unended = s.back() != '\n' && s.back() != '\r';
        parts[k].rows = lines.breaks + (unended ? 1 : 0);
    });
    std::size_t bound = 0;
    for (Slice& p : parts) {
        if (p.bad_utf8)
            return single_pass();
        p.base = bound;
        bound += p.rows;
    }
    if (static_cast<std::uint64_t>(ncol) * bound > options.max_cells)
        return single_pass();  // it may fit once quoted line breaks are counted; the single pass tells

    // Every column sized for the most rows there can be (all missing), and
    // the row labels 0, 1, ... for as many, each on a thread of its own.
    std::vector<table::Column> columns(ncol);
    std::vector<Label> row_labels;
    run_parallel(ncol + 1, threads, [&](std::size_t c) {
        if (c < ncol) {
            columns[c].cells.resize(bound);
            return;
        }
        row_labels.reserve(bound);
        for (std::size_t r = 0; r < bound; ++r)
            row_labels.emplace_back(static_cast<std::int64_t>(r));
    });

    // Reads the records that start in slice k from `from` (its start, or
    // where the record before it ends) into the slice's rows.
    struct Stop {};
    const auto read_slice = [&](std::size_t k, Cursor from) {
        Slice& p = parts[k];
        // Read again, the slice's rows hold what the first reading left.
        const bool fresh = !p.read;
        p.read = true;
        p.start = from;
        p.records = 0;
        p.fields = 0;
        p.failed = false;
        if (typed)
            p.typed_columns.assign(ncol, TypedColumn{});
        // The counts are the sink's own while the slice is read (no other
        // thread writes next to them).
        struct Sink {
            TypedColumn* const typed_columns;  // null for text
            const std::size_t rows;
            std::vector<RowRun> runs;
            std::size_t records = 0;
            std::uint64_t fields = 0;
            std::size_t at = 0;

            ALWAYS_INLINE void field(std::string_view f)
            {
                if (at < runs.size()) {
                    if (at == 0 && records == rows)
                        throw Stop{};  // cannot be: the line breaks bound the records
                    if (typed_columns)
                        typed_columns[at].add(f, runs[at]);
                    else
                        runs[at].put(records, f);
                } else if (at == runs.size()) {
                    throw Stop{};  // more fields than labels
                }
                ++at;
            }
            void end_record(std::size_t)
            {
                for (std::size_t c = at; c < runs.size(); ++c) {
                    if (typed_columns)
                        typed_columns[c].add_missing(runs[c]);
                    else if (!runs[c].fresh)
                        runs[c].put(records);
                }
                fields += at;
                ++records;
                at = 0;
            }
        } sink{typed ? p.typed_columns.data() : nullptr, p.rows, {}};
        sink.runs.resize(ncol);
        for (std::size_t c = 0; c < ncol; ++c)
            sink.runs[c] = RowRun{columns[c].cells.data() + p.base, 0, fresh};
        Cursor at = from;
        try {
            scan_span(text, sep, at, cuts[k + 1], sink);
        } catch (const CsvError&) {
            p.failed = true;
        } catch (const Stop&) {
            p.failed = true;
        }
        p.records = sink.records;
        p.fields = sink.fields;
        p.end = at;
    };
    // Each slice read as if it began a record ...
    run_parallel(slices, threads, [&](std::size_t k) { read_slice(k, Cursor{cuts[k], 0}); });

    // ... then, in order: one that the record before runs into is read again
    // from that record's end (or has no record of its own when that record
    // runs past it).
    Cursor at = body;
    std::size_t nrow = 0;
    std::uint64_t fields = ncol;
    bool packed = true;  // every slice's records where its rows begin, no rows between
    for (std::size_t k = 0; k < slices; ++k) {
        Slice& p = parts[k];
        if (at.pos >= cuts[k + 1]) {
            p.records = 0;
        } else {
            if (at.pos != cuts[k])
                read_slice(k, at);
            if (p.failed)
                return single_pass();
            at = p.end;
        }
        p.first_row = nrow;
        nrow += p.records;
        fields += p.fields;
        if (p.first_row != p.base || p.records != p.rows)
            packed = false;
        if (fields > options.max_cells || static_cast<std::uint64_t>(ncol) * nrow > options.max_cells)
            return single_pass();
    }

    if (typed) {
        // Each column's kind from all its fields; the cells of a slice that
        // were built in another kind are built again from their text (the
        // first few records of a slice, as a rule, where its first values
        // suggested a kind that a later one overruled).
        std::vector<CellBuild> builds(ncol);
        for (std::size_t c = 0; c < ncol; ++c) {
            FieldKinds kinds;
            for (const Slice& p : parts)
                if (p.records > 0)
                    kinds.merge(p.typed_columns[c].kinds());
            builds[c] = typed_build(kinds, columns[c].type);
        }
        run_parallel(slices, threads, [&](std::size_t k) {
            Slice& p = parts[k];
            if (p.records == 0)
                return;
            struct Redo {
                std::size_t column;
                std::size_t rows;  // the slice's first rows to build again
            };
            std::vector<Redo> again;
            std::vector<RowRun> runs(ncol);
            std::size_t last = 0;
            for (std::size_t c = 0; c < ncol; ++c) {
                runs[c] = RowRun{columns[c].cells.data() + p.base, p.records, false};
                if (const std::size_t rows = p.typed_columns[c].settle(builds[c], runs[c])) {
                    again.push_back(Redo{c, rows});
                    last = std::max(last, rows);
                }
            }
            if (again.empty())
                return;
            struct Rebuild {
                std::vector<RowRun>& runs;
                const std::vector<Redo>& again;
                const std::vector<CellBuild>& builds;
                std::size_t row = 0;
                std::size_t at = 0;
                std::size_t next = 0;  // index into `again`
                void field(std::string_view f)
                {
                    if (next < again.size() && again[next].column == at) {
                        if (row < again[next].rows)
                            runs[at].put(row, build_cell(builds[at], f));
                        ++next;
                    }
                    ++at;
                }
                void end_record(std::size_t)
                {
                    for (; next < again.size(); ++next)
                        if (row < again[next].rows)
                            runs[again[next].column].put(row);
                    ++row;
                    at = 0;
                    next = 0;
                }
            } rebuild{runs, again, builds};
            Cursor from = p.start;
            scan_span(text, sep, from, cuts[k + 1], rebuild, last);
        });
    }

    if (!packed) {
        // Rows left unused (blank lines, quoted line breaks, a slice read
        // from a later start) are closed up, and the columns cut to size.
        run_parallel(ncol, threads, [&](std::size_t c) {
            Cell* const data = columns[c].cells.data();
            for (const Slice& p : parts)
                if (p.records > 0 && p.first_row != p.base)
                    std::move(data + p.base, data + p.base + p.records, data + p.first_row);
            columns[c].cells.resize(nrow);
        });
        row_labels.resize(nrow);
    }

    const auto names = column_names(std::move(header->names));
    for (std::size_t c = 0; c < ncol; ++c)
        columns[c].label = Label(names[c]);
    return Table::from_columns(std::move(columns), std::move(row_labels));
}

}  // namespace reading

Table read_table(std::string_view text, const ReadOptions& options)
{
    const unsigned threads = reading_threads();
    if (text.size() < kParallelFromBytes || threads == 1)
        return reading::read_table_single_pass(text, options);
    const std::size_t width = header_width(without_bom(text), options.separator);
    if (width == 0 || width > kMaxColumnsBySlices)
        return reading::read_table_single_pass(text, options);
    // A few slices per thread, so that a thread slowed by others' work
    // leaves its share to the rest; few enough that a wide typed text keeps
    // its per-slice column kinds small.
    std::size_t slice_bytes = std::max(kMinChunkBytes, text.size() / (kSlicesPerThread * threads) + 1);
    slice_bytes = std::max(slice_bytes, text.size() / std::max<std::size_t>(kMaxChunkKinds / width, 1) + 1);
    return reading::read_table_by_rows(text, options, slice_bytes, threads);
}

Table read_file(const std::filesystem::path& path, const ReadOptions& options)
{
    std::string bytes;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > options.max_bytes)
        throw CsvError("The file " + path.filename().string() + " is too large to read (" + text::grouped_count(size >> 20) +
                       " MB; at most " + text::grouped_count(options.max_bytes >> 20) + " MB)");
    try {
        bytes = fileio::read_bytes(path);
    } catch (const fileio::FileError& e) {
        throw CsvError(e.what());
    }
    return read_table(bytes, options);
}

std::string write_table(const Table& table, const WriteOptions& options)
{
    std::string out;
    std::vector<std::string> fields(table.column_count());
    if (options.header) {
        for (std::size_t c = 0; c < table.column_count(); ++c)
            fields[c] = table.column_label(c).text();
        append_record(out, fields, options.separator);
        out.append(options.line_end);
    }
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        for (std::size_t c = 0; c < table.column_count(); ++c) {
            const Cell& cell = table.cells(c)[r];
            if (cell.is_real() && std::isnan(cell.as_real()))
                fields[c].clear();
            else
                fields[c] = cell.display_text();
        }
        append_record(out, fields, options.separator);
        out.append(options.line_end);
    }
    return out;
}

void write_file(const Table& table, const std::filesystem::path& path, const WriteOptions& options)
{
    const std::string text = write_table(table, options);
    try {
        fileio::write_bytes_atomically(path, text);
    } catch (const fileio::FileError& e) {
        throw CsvError(e.what());
    }
}

}  // namespace ostrivan::csv
