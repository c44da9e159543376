#pragma once
// The pixel data of an image XObject: the pixels of an image as 8-bit RGB
// rows, top to bottom, without padding (what a /DeviceRGB image with
// /BitsPerComponent 8 holds), compressed into one zlib stream (RFC 1950)
// for /FlateDecode.
//
// A 300-dpi figure is some 9 MB of RGB. The rows are converted and
// deflated in bands on several threads, as parallel gzip tools do: each
// band is a raw deflate run primed with the 32 KB of RGB before it (so
// that matches reach back as in one run) and ended by a sync flush, the
// last by the final block; the bands join into one stream, closed by the
// Adler-32 of the whole. The stream inflates to the same bytes whatever
// the number of bands.

#include <QImage>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ostrivan::pdf {

// The bands' size: 512 KB of RGB.
inline constexpr std::size_t kImageDeflateBandBytes = std::size_t{1} << 19;

// zlib's level for figure pixels. On a rendered figure (mostly runs of
// white) level 3 takes half the time of the default level 6 and level 4;
// the stream is some 30 % larger (the probit report's 300-dpi figure: 157
// instead of 121 KB).
inline constexpr int kImageDeflateLevel = 3;

// The RGB bytes of `image` (3 x width x height): opaque pixels as they
// are, transparent ones laid on white. Throws std::invalid_argument for a
// null image.
std::vector<unsigned char> rgb_rows(const QImage& image);

// The zlib stream of rgb_rows(image) at `level` (1..9), deflated in bands
// of about `band_bytes` bytes of RGB (whole rows, at least one) on up to
// `threads` threads (0: as many as the machine has, at most 8). Throws
// std::invalid_argument for a null image or a level out of range,
// std::runtime_error when compressing fails (out of memory).
std::vector<unsigned char> deflate_rgb_rows(const QImage& image, int level = kImageDeflateLevel,
                                            std::size_t band_bytes = kImageDeflateBandBytes, unsigned threads = 0);

// The same stream made while the image is still being drawn, row range by
// row range, so that compressing overlaps drawing: whoever draws rows
// tells rows_drawn, which answers the bands that have become ready (their
// rows and the window before them are final); each is compressed by
// compress(), on any thread, at the same time as others, also after the
// drawing is over (stream() waits for it). Once every band
// is compressed, stream() gives exactly the bytes deflate_rgb_rows gives
// for the finished image at the same level and band size.
//
// The image must be RGB32 or RGB888 (the rows are read as they are, not
// copied) and its pixels must stay where they are while rows are drawn:
// the deflater reads them through its own handle on the image, so whoever
// draws writes through a pointer taken before the deflater was made, and
// no handle may detach (write through QImage::bits() or scanLine()) in
// between. All members may be called from several threads.
class RowDeflater {
public:
    // Throws std::invalid_argument for a null image, another format or a
    // level out of 1..9.
    explicit RowDeflater(const QImage& image, int level = kImageDeflateLevel,
                         std::size_t band_bytes = kImageDeflateBandBytes);
    ~RowDeflater();
    RowDeflater(const RowDeflater&) = delete;
    RowDeflater& operator=(const RowDeflater&) = delete;

    int width() const;
    int height() const;
    std::size_t band_count() const;

    // Rows [first, end) are drawn and stay as they are. The bands that
    // this makes ready, each answered once over all calls.
    std::vector<std::size_t> rows_drawn(int first, int end);
    // Compresses one band that rows_drawn answered. A failure (out of
    // memory) is kept for stream() to report; nothing is thrown.
    void compress(std::size_t band) noexcept;
    // The drawing failed: stream() reports `reason`.
    void abandon(const std::string& reason);

    // The zlib stream once every band is compressed; waits for the bands
    // that rows_drawn answered and that are not compressed yet (each must
    // reach compress()). Throws std::runtime_error when a band could not be
    // compressed, the drawing was abandoned or some rows were never drawn.
    const std::vector<unsigned char>& stream() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace ostrivan::pdf
