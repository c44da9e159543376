#include "platform/pdf/image_deflate.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

using ostrivan::pdf::deflate_rgb_rows;
using ostrivan::pdf::rgb_rows;

namespace {

// The stream inflated by plain zlib, which also checks the header and the
// Adler-32 at its end; empty when zlib refuses it.
std::vector<unsigned char> inflated(const std::vector<unsigned char>& stream, std::size_t size) {
    std::vector<unsigned char> out(size + 1);
    uLongf out_size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &out_size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) return {};
    out.resize(out_size);
    return out;
}

// A figure-like image: white, with thin lines and a shaded band crossing
// it, so that most rows repeat rows above them (matches reaching back into
// the band before) and some pixels are noise.
QImage figure_like(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1.5, Qt::DashLine));
    for (int x = 0; x < width; x += 37) p.drawLine(x, 0, x, height);
    p.setPen(QPen(Qt::red, 3));
    p.drawLine(0, height, width, 0);
    p.fillRect(QRectF(width * 0.2, height * 0.3, width * 0.5, height * 0.2), QColor(0, 0, 255, 50));
    p.end();
    std::mt19937 noise(7);
    for (int k = 0; k < width * height / 50; ++k)
        image.setPixel(static_cast<int>(noise() % width), static_cast<int>(noise() % height), noise() | 0xFF000000u);
    return image.convertToFormat(format);
}

std::vector<unsigned char> rgb_by_pixel(const QImage& image) {
    std::vector<unsigned char> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            out.insert(out.end(), {static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.green()),
                                   static_cast<unsigned char>(c.blue())});
        }
    return out;
}

}  // namespace

TEST(ImageDeflate, RowsAreTheOpaquePixelsWithoutPadding) {
    // RGB888 rows 5 x 3 bytes wide are padded to 16 bytes in the image.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_RGB16,
                                        QImage::Format_Grayscale8}) {
        const QImage image = figure_like(5, 9, format);
        EXPECT_EQ(rgb_rows(image), rgb_by_pixel(image)) << "format " << format;
    }
}

TEST(ImageDeflate, TransparentPixelsAreLaidOnWhite) {
    QImage image(64, 8, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(200, (x * 4) & 0xFF, 10, x * 4 + y));
    // What a painter shows of the image on a white page.
    QImage page(image.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawImage(0, 0, image);
    const std::vector<unsigned char> expected = rgb_by_pixel(page);
    const std::vector<unsigned char> rows = rgb_rows(image);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(rows[i], expected[i], 1) << "byte " << i;
    EXPECT_EQ(rgb_rows(image.convertToFormat(QImage::Format_ARGB32_Premultiplied)), rows);
}

TEST(ImageDeflate, BandsJoinIntoOneStreamOfTheRows) {
    // Bands of one row, of a few rows (the 32 KB window then spans several
    // bands), of about the default size and one band for the whole image;
    // on one thread and on several. Every stream inflates to the same rows.
    const QImage image = figure_like(1201, 700, QImage::Format_RGB32);
    const std::vector<unsigned char> rows = rgb_rows(image);
    struct Case {
        int level;
        std::size_t band_bytes;
        unsigned threads;
    };
    const Case cases[] = {{6, 1, 1},       {6, 1, 4},         {3, 3 * 1201 * 3, 3}, {1, 1 << 19, 0},
                          {9, 1 << 19, 8}, {3, 1u << 30, 0},  {4, 100000, 2}};
    for (const Case& c : cases) {
        const std::vector<unsigned char> stream = deflate_rgb_rows(image, c.level, c.band_bytes, c.threads);
        EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
        EXPECT_EQ(inflated(stream, rows.size()), rows)
            << "level " << c.level << ", bands of " << c.band_bytes << " bytes, " << c.threads << " threads";
        EXPECT_LT(stream.size(), rows.size() / 4);
    }
}

TEST(ImageDeflate, SmallAndTallImagesAndBadArguments) {
    for (const QImage& image : {figure_like(1, 1, QImage::Format_RGB32), figure_like(3, 2000, QImage::Format_RGB888),
                                figure_like(12000, 3, QImage::Format_RGB32)}) {
        const std::vector<unsigned char> rows = rgb_rows(image);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(image.width()) * image.height() * 3);
        EXPECT_EQ(inflated(deflate_rgb_rows(image), rows.size()), rows) << image.width() << " x " << image.height();
        EXPECT_EQ(inflated(deflate_rgb_rows(image, 3, 1), rows.size()), rows) << image.width() << " x " << image.height();
    }
    EXPECT_THROW(rgb_rows(QImage()), std::invalid_argument);
    EXPECT_THROW(deflate_rgb_rows(QImage()), std::invalid_argument);
    const QImage image = figure_like(4, 4, QImage::Format_RGB32);
    EXPECT_THROW(deflate_rgb_rows(image, 0), std::invalid_argument);
    EXPECT_THROW(deflate_rgb_rows(image, 10), std::invalid_argument);
}
