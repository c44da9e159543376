/*
 * Turns an image into packed RGB rows and compresses them, band by band, into one zlib stream.
 * RowDeflater does the bookkeeping: rows_drawn marks rows and hands out bands whose input is
 * final, compress claims a band and runs deflate_band on it, and stream waits for the released
 * bands and joins them. The flags that threads share are guarded by State's mutex, while the
 * compression itself runs outside it on a band that one thread has claimed. deflate_rgb_rows takes
 * the same path with the whole image reported as drawn at once.
 */
#include "platform/pdf/image_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ostrivan::pdf {
namespace {

constexpr std::size_t kWindow = 32768;  // how far back deflate matches reach

// The image in a format whose rows RowSource reads as they are: RGB32 and
// RGB888 unchanged, other formats with alpha as ARGB32 (not
// premultiplied), the rest as RGB888.
QImage prepared(const QImage& image)
{
    if (image.isNull())
        throw std::invalid_argument("the image has no pixels");
    // Returning the QImage shares its pixels; nothing is copied for these two formats.
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888)
        return image;
    // Premultiplied formats land here too. The conversion undoes the premultiplying, which the
    // blend in RowSource::write relies on.
    if (image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_ARGB32);
    return image.convertToFormat(QImage::Format_RGB888);
}

// ARGB32 belongs here because prepared() produces it for images with alpha.
bool readable_as_is(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888 ||
           image.format() == QImage::Format_ARGB32;
}

// Writes row `row` of a prepared image as RGB: RGB32 and RGB888 as they
// are, ARGB32 (not premultiplied) laid on white.
class RowSource {
public:
    explicit RowSource(const QImage& image) : image_(image)
    {
        if (image.isNull())
            throw std::invalid_argument("the image has no pixels");
        if (!readable_as_is(image))
            throw std::invalid_argument("the image's rows are not RGB32, RGB888 or ARGB32");
        row_bytes_ = static_cast<std::size_t>(image_.width()) * 3;
    }

    int rows() const { return image_.height(); }
    std::size_t row_bytes() const { return row_bytes_; }

    void write(int row, unsigned char* dst) const
    {
        const int width = image_.width();
        // constScanLine does not detach. scanLine could give this handle its own copy of the
        // pixels, and rows drawn later through the earlier pointer would be missed.
        const uchar* line = image_.constScanLine(row);
        switch (image_.format()) {
        case QImage::Format_RGB888:
            // Copies the pixels without the line's padding: Qt aligns lines to 4 bytes, so a row 5
            // pixels wide has 15 bytes of RGB in a 16-byte line.
            std::memcpy(dst, line, row_bytes_);
            break;
        case QImage::Format_RGB32: {
            const auto* src = reinterpret_cast<const QRgb*>(line);
            for (int col = 0; col < width; ++col) {
                const QRgb px = src[col];
                dst[0] = static_cast<unsigned char>(qRed(px));
                dst[1] = static_cast<unsigned char>(qGreen(px));
                dst[2] = static_cast<unsigned char>(qBlue(px));
                dst += 3;
            }
            break;
        }
        default: {  // ARGB32
            const auto* src = reinterpret_cast<const QRgb*>(line);
            for (int col = 0; col < width; ++col) {
                const QRgb px = src[col];
                const int alpha = qAlpha(px);
                const auto over_white = [alpha](int c) {
                    // Blends with white and rounds to nearest. Alpha 255 gives c back, alpha 0
                    // gives 255, and black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
                    return static_cast<unsigned char>((c * alpha + 255 * (255 - alpha) + 127) / 255);
                };
                dst[0] = over_white(qRed(px));
                dst[1] = over_white(qGreen(px));
                dst[2] = over_white(qBlue(px));
                dst += 3;
            }
            break;
        }
        }
    }

private:
    // A handle of its own on the shared pixels, which keeps them alive as long as the source.
    QImage image_;
    std::size_t row_bytes_ = 0;
};

// One band: rows [first, end) deflated after the window before them.
struct Band {
    int first = 0, end = 0;
    std::vector<unsigned char> packed;
    // 1 is the Adler-32 of no data, the value a checksum starts from.
    uLong adler = 1;
    bool failed = false;
};

// Rows converted to RGB at a time while a band is compressed (some 50 KB
// for a 300-dpi figure: they stay in the cache).
constexpr int kPieceRows = 8;

// Compresses one band by itself into raw deflate data. It touches no shared flags, so it runs
// without the lock; failure is left in band.failed.
void deflate_band(const RowSource& source, Band& band, bool last, int level)
{
    // With rows of 3000 bytes the window needs (32768 + 2999) / 3000 = 11 rows, 33000 bytes, of
    // which the last 32768 are used. The first band has no rows before it and gets no dictionary.
    const std::size_t row_bytes = source.row_bytes();
    // The rows before the band that the window reaches into.
    const int window_rows =
        std::min(band.first, static_cast<int>((kWindow + row_bytes - 1) / row_bytes));
    const int from = band.first - window_rows;
    const std::size_t size = static_cast<std::size_t>(band.end - band.first) * row_bytes;
    // Buffers left uninitialised: every byte used is written first.
    const std::size_t piece_rows = static_cast<std::size_t>(std::max(window_rows, kPieceRows));
    // One buffer serves both the window rows and the pieces. That works because
    // deflateSetDictionary copies the window into zlib's own state before the first piece
    // overwrites it.
    const std::unique_ptr<unsigned char[]> rgb(new unsigned char[piece_rows * row_bytes]);

    z_stream zs{};
    // The negative window size asks for raw deflate with a 32 KB window: no header and no checksum
    // per band, since stream() writes one of each around the joined bands.
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    if (window_rows > 0) {
        for (int row = from; row < band.first; ++row)
            source.write(row, rgb.get() + static_cast<std::size_t>(row - from) * row_bytes);
        const std::size_t primer = std::min(kWindow, static_cast<std::size_t>(window_rows) * row_bytes);
        const unsigned char* end = rgb.get() + static_cast<std::size_t>(window_rows) * row_bytes;
        if (deflateSetDictionary(&zs, end - primer, static_cast<uInt>(primer)) != Z_OK)
            band.failed = true;
    }
    // deflateBound allows for a run that is finished; the extra bytes leave room for the empty
    // block a sync flush adds. With the whole bound available, the loop needs no handling of a
    // full output buffer.
    const std::size_t bound = deflateBound(&zs, static_cast<uLong>(size)) + 16;
    const std::unique_ptr<unsigned char[]> packed(new unsigned char[bound]);
    zs.next_out = packed.get();
    zs.avail_out = static_cast<uInt>(bound);
    uint32_t adler = 1;
    // Feeds the band in pieces: 20 rows go in as 8, 8 and 4. A failure ends the loop.
    for (int row = band.first; row < band.end && !band.failed;) {
        const int rows = std::min(kPieceRows, band.end - row);
        for (int k = 0; k < rows; ++k)
            source.write(row + k, rgb.get() + static_cast<std::size_t>(k) * row_bytes);
        // Advanced before final_piece is worked out, which compares row with the band's end.
        row += rows;
        const std::size_t bytes = static_cast<std::size_t>(rows) * row_bytes;
        // The checksum covers the RGB bytes, not the packed ones, as zlib's trailer demands.
        adler = libdeflate_adler32(adler, rgb.get(), bytes);
        zs.next_in = rgb.get();
        zs.avail_in = static_cast<uInt>(bytes);
        const bool final_piece = row == band.end;
        // A sync flush ends the band on a byte boundary without marking a final block, so the next
        // band can simply follow. Z_FINISH on the last band sets the final mark; set any earlier,
        // it would make a reader stop there.
        const int rc = deflate(&zs, !final_piece ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
        // The conditional binds loosest: the closing piece of the last band must report the
        // stream's end, while any other must return Z_OK with its input used up.
        if (final_piece && last ? rc != Z_STREAM_END : rc != Z_OK || zs.avail_in != 0)
            band.failed = true;
    }
    band.packed.assign(packed.get(), packed.get() + zs.total_out);
    deflateEnd(&zs);
    band.adler = adler;
}

// The zlib header: deflate with a 32 KB window, and the level class.
unsigned char zlib_flags(int level)
{
    // Read as one big-endian number, the two header bytes must divide by 31: level 3 gives 0x785E
    // = 30814 = 31 * 994.
    return level == 1 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA;
}

void check_level(int level)
{
    if (level < 1 || level > 9)
        throw std::invalid_argument("deflate level must be 1 to 9");
}

}  // namespace

struct RowDeflater::State {
    State(const QImage& image, int lvl, std::size_t band_bytes) : source(image), level(lvl)
    {
        const int rows = source.rows();
        // At least one row and at most the whole image. With 512 KB bands, rows of 3000 bytes and
        // 400 rows, a band has 174 rows and the bands are 0-174, 174-348 and 348-400.
        const int band_rows = static_cast<int>(std::clamp<std::size_t>(band_bytes / source.row_bytes(), 1, rows));
        // Must round as deflate_band does, or a band could be released before the rows it is
        // primed with are final.
        window_rows = static_cast<int>((kWindow + source.row_bytes() - 1) / source.row_bytes());
        bands.resize(static_cast<std::size_t>((rows + band_rows - 1) / band_rows));
        for (std::size_t b = 0; b < bands.size(); ++b) {
            bands[b].first = static_cast<int>(b) * band_rows;
            bands[b].end = std::min(rows, bands[b].first + band_rows);
        }
        drawn.assign(static_cast<std::size_t>(rows), false);
        released.assign(bands.size(), false);
        taken.assign(bands.size(), false);
        done.assign(bands.size(), false);
    }

    const RowSource source;
    const int level;
    int window_rows = 0;
    // Sized once in the constructor, so a reference to a band stays valid while its thread works
    // outside the lock.
    std::vector<Band> bands;

    mutable std::mutex mutex;
    mutable std::condition_variable settled;  // a band compressed, or the drawing abandoned
    std::vector<bool> drawn;     // by row
    std::vector<bool> released;  // by band: answered by rows_drawn
    std::vector<bool> taken;     // by band: being compressed or compressed
    std::vector<bool> done;      // by band: compressed (or failed)
    // Failed bands count too, so that reaching bands.size() means no work is outstanding.
    std::size_t done_count = 0;
    std::string abandoned;
    mutable bool joined = false;
    mutable std::vector<unsigned char> out;
};

RowDeflater::RowDeflater(const QImage& image, int level, std::size_t band_bytes)
{
    check_level(level);
    s_ = std::make_unique<State>(image, level, band_bytes);
}

// Defined here, where State is a complete type, as the unique_ptr needs.
RowDeflater::~RowDeflater() = default;

int RowDeflater::width() const { return static_cast<int>(s_->source.row_bytes() / 3); }
int RowDeflater::height() const { return s_->source.rows(); }
std::size_t RowDeflater::band_count() const { return s_->bands.size(); }

std::vector<std::size_t> RowDeflater::rows_drawn(int first, int end)
{
    State& s = *s_;
    // Rows outside the image are cut off; an empty or reversed range marks nothing.
    first = std::max(first, 0);
    end = std::min(end, s.source.rows());
    std::vector<std::size_t> ready;
    const std::lock_guard lock(s.mutex);
    for (int row = first; row < end; ++row)
        s.drawn[static_cast<std::size_t>(row)] = true;
    for (std::size_t b = 0; b < s.bands.size(); ++b) {
        if (s.released[b])
            continue;
        // A band also needs the rows of its window. With 174-row bands and an 11-row window, band
        // 1 waits for rows 163 to 347, so reporting rows 174 to 347 first releases nothing.
        const int from = std::max(0, s.bands[b].first - s.window_rows);
        bool all = true;
        for (int row = from; row < s.bands[b].end && all; ++row)
            all = s.drawn[static_cast<std::size_t>(row)];
        if (all) {
            s.released[b] = true;
            ready.push_back(b);
        }
    }
    return ready;
}

void RowDeflater::compress(std::size_t band) noexcept
{
    State& s = *s_;
    if (band >= s.bands.size())
        return;
    {
        const std::lock_guard lock(s.mutex);
        // Ignores a band not released yet or already claimed, so calling twice cannot compress it
        // twice.
        if (!s.released[band] || s.taken[band])
            return;
        s.taken[band] = true;
    }
    try {
        deflate_band(s.source, s.bands[band], band + 1 == s.bands.size(), s.level);
    } catch (...) {  // out of memory
        // Kept as a flag because the method is noexcept. The band is still marked done below;
        // otherwise stream() would wait for it without end.
        s.bands[band].failed = true;
    }
    // Taking the mutex again also publishes the band's data to the thread that reads it in
    // stream().
    const std::lock_guard lock(s.mutex);
    s.done[band] = true;
    ++s.done_count;
    s.settled.notify_all();
}

void RowDeflater::abandon(const std::string& reason)
{
    const std::lock_guard lock(s_->mutex);
    // The first reason stays. An empty one is replaced by a text, because an empty string here
    // means that the drawing was not abandoned.
    if (s_->abandoned.empty())
        s_->abandoned = reason.empty() ? std::string("the image was not drawn") : reason;
    s_->settled.notify_all();
}

const std::vector<unsigned char>& RowDeflater::stream() const
{
    const State& s = *s_;
    // wait() gives the lock up while it sleeps. It is then held through the joining, so parallel
    // callers get one finished result.
    std::unique_lock lock(s.mutex);
    // Bands answered but not compressed yet are being compressed (or about
    // to be) on other threads.
    s.settled.wait(lock, [&s] {
        if (!s.abandoned.empty())
            return true;
        for (std::size_t b = 0; b < s.bands.size(); ++b)
            if (s.released[b] && !s.done[b])
                return false;
        return true;
    });
    if (!s.abandoned.empty())
        throw std::runtime_error("the image pixels could not be compressed: " + s.abandoned);
    // Released bands are done at this point, so a shortfall means that some rows were not reported
    // as drawn.
    if (s.done_count != s.bands.size())
        throw std::runtime_error("the image pixels are not compressed yet");
    if (s.joined)
        return s.out;
    // Two header bytes and four checksum bytes.
    std::size_t total = 6;
    uLong adler = 1;
    for (const Band& band : s.bands) {
        if (band.failed)
            throw std::runtime_error("the image pixels could not be compressed");
        total += band.packed.size();
        // Combining needs the uncompressed length of the band being appended, hence rows times row
        // bytes and not packed.size().
        adler = adler32_combine(adler, band.adler,
                                static_cast<z_off_t>(band.end - band.first) *
                                    static_cast<z_off_t>(s.source.row_bytes()));
    }
    std::vector<unsigned char> out = {0x78, zlib_flags(s.level)};
    out.reserve(total);
    for (const Band& band : s.bands)
        out.insert(out.end(), band.packed.begin(), band.packed.end());
    // The trailer stores the checksum with its most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((adler >> shift) & 0xFF));
    s.out = std::move(out);
    s.joined = true;
    return s.out;
}

std::vector<unsigned char> rgb_rows(const QImage& image)
{
    const RowSource source(prepared(image));
    std::vector<unsigned char> out(static_cast<std::size_t>(source.rows()) * source.row_bytes());
    for (int row = 0; row < source.rows(); ++row)
        source.write(row, out.data() + static_cast<std::size_t>(row) * source.row_bytes());
    return out;
}

std::vector<unsigned char> deflate_rgb_rows(const QImage& image, int level, std::size_t band_bytes, unsigned threads)
{
    check_level(level);
    RowDeflater deflater(prepared(image), level, band_bytes);
    const std::vector<std::size_t> bands = deflater.rows_drawn(0, deflater.height());
    // hardware_concurrency may answer 0 when it does not know; the clamp makes that 1.
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, bands.size()));

    // Each thread takes the next band not yet taken until none is left.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // fetch_add returns the old value, so no two threads get the same index.
        for (std::size_t b; (b = next.fetch_add(1)) < bands.size();)
            deflater.compress(bands[b]);
    };
    std::vector<std::thread> workers;
    try {
        // Starts at 1 because the calling thread works as well.
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // No further thread: the ones running (and this one) do the work.
    }
    work();
    // Joined before returning: the workers use next, bands and deflater by reference.
    for (auto& w : workers)
        w.join();
    return deflater.stream();
}

}  // namespace ostrivan::pdf
