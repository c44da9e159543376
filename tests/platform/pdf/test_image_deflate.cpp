#include "platform/pdf/image_deflate.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

using ostrivan::pdf::deflate_rgb_rows;
using ostrivan::pdf::rgb_rows;
using ostrivan::pdf::RowDeflater;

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

namespace {

// Row ranges [first, end) covering `rows` rows, in the order a drawing
// might finish them.
enum class Order { TopDown, BottomUpStrips, Shuffled };
std::vector<std::pair<int, int>> drawing_order(int rows, Order order) {
    std::vector<std::pair<int, int>> ranges;
    switch (order) {
    case Order::TopDown: ranges.push_back({0, rows}); break;
    case Order::BottomUpStrips:
        for (int end = rows; end > 0; end -= 50) ranges.push_back({std::max(0, end - 50), end});
        break;
    case Order::Shuffled: {
        for (int r = 0; r < rows; ++r) ranges.push_back({r, r + 1});
        std::mt19937 g(11);
        std::shuffle(ranges.begin(), ranges.end(), g);
        break;
    }
    }
    return ranges;
}

}  // namespace

TEST(ImageDeflate, RowsCompressedWhileDrawnGiveTheStreamOfTheFinishedImage) {
    // The image starts black and is "drawn" range by range (its rows copied
    // from the finished image); the bands that become ready are compressed
    // at once on other threads while further rows are drawn. A band let go
    // before the rows its window reaches into are drawn would be primed
    // with black rows and give other bytes.
    const QImage finished = figure_like(1201, 700, QImage::Format_RGB32);
    struct Case {
        QImage::Format format;
        int level;
        std::size_t band_bytes;
        Order order;
    };
    const Case cases[] = {{QImage::Format_RGB32, 3, std::size_t{1} << 19, Order::TopDown},
                          {QImage::Format_RGB32, 3, 1, Order::Shuffled},
                          {QImage::Format_RGB32, 6, 3 * 1201 * 3, Order::BottomUpStrips},
                          {QImage::Format_RGB888, 3, 100000, Order::Shuffled},
                          {QImage::Format_RGB888, 1, std::size_t{1} << 19, Order::BottomUpStrips}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", level " << c.level << ", bands of "
                                        << c.band_bytes << " bytes, order " << static_cast<int>(c.order));
        const QImage source = finished.convertToFormat(c.format);
        QImage image(source.size(), c.format);
        image.fill(Qt::black);
        uchar* const pixels = image.bits();  // before the deflater shares the image
        RowDeflater deflater(image, c.level, c.band_bytes);
        std::set<std::size_t> answered;
        std::vector<std::future<void>> compressing;
        for (const auto& [first, end] : drawing_order(image.height(), c.order)) {
            for (int row = first; row < end; ++row)
                std::memcpy(pixels + row * image.bytesPerLine(), source.constScanLine(row),
                            static_cast<std::size_t>(source.bytesPerLine()));
            for (const std::size_t band : deflater.rows_drawn(first, end)) {
                EXPECT_TRUE(answered.insert(band).second) << "band " << band << " answered twice";
                compressing.push_back(std::async(std::launch::async, [&deflater, band] { deflater.compress(band); }));
            }
        }
        ASSERT_EQ(answered.size(), deflater.band_count());
        // Waits for the bands still being compressed.
        EXPECT_TRUE(deflater.stream() == deflate_rgb_rows(source, c.level, c.band_bytes, 1));
        for (auto& f : compressing) f.get();
    }
}

TEST(ImageDeflate, AStreamIsGivenOnlyWhenEveryBandIsCompressed) {
    const QImage image = figure_like(300, 200, QImage::Format_RGB32);
    {
        // Half drawn: the ready bands compressed, the rest never answered.
        RowDeflater deflater(image, 3, 300 * 3 * 10);
        for (const std::size_t band : deflater.rows_drawn(0, 100)) deflater.compress(band);
        deflater.compress(deflater.band_count() - 1);  // not answered yet: left alone
        EXPECT_THROW(deflater.stream(), std::runtime_error);
        for (const std::size_t band : deflater.rows_drawn(100, 200)) deflater.compress(band);
        EXPECT_EQ(inflated(deflater.stream(), rgb_rows(image).size()), rgb_rows(image));
    }
    {
        // The drawing failed: no stream, whatever was compressed.
        RowDeflater deflater(image);
        for (const std::size_t band : deflater.rows_drawn(0, 200)) deflater.compress(band);
        deflater.abandon("out of memory");
        try {
            deflater.stream();
            ADD_FAILURE() << "an abandoned image gave a stream";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("out of memory"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(RowDeflater{QImage()}, std::invalid_argument);
    EXPECT_THROW(RowDeflater{image.convertToFormat(QImage::Format_RGB16)}, std::invalid_argument);
    EXPECT_THROW((RowDeflater{image, 0}), std::invalid_argument);
}
