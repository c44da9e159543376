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
#include <vector>

namespace ostrivan::pdf {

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
                                            std::size_t band_bytes = std::size_t{1} << 19, unsigned threads = 0);

}  // namespace ostrivan::pdf
