/*
 * Keeps a picture's data behind one shared pointer, so copies of a Picture see the same pixels,
 * compressed rows and PNG bytes, and a null pointer is the empty picture.
 */
#include "platform/plot/picture.h"

#include "platform/pdf/image_deflate.h"

#include <QBuffer>

#include <mutex>

namespace ostrivan::plot {

struct Picture::State {
    QImage pixels;
    std::shared_ptr<const pdf::RowDeflater> compressed;
    std::once_flag encoded;
    QByteArray png;
};

Picture::Picture(const QByteArray& png)
{
    if (png.isEmpty())
        return;
    s_ = std::make_shared<State>();
    s_->png = png;
    // Spends the flag here, so png() returns the given bytes and never overwrites them by encoding
    // the null image.
    std::call_once(s_->encoded, [] {});
}

Picture::Picture(QImage pixels)
{
    if (pixels.isNull())
        return;
    s_ = std::make_shared<State>();
    s_->pixels = std::move(pixels);
}

Picture::Picture(QImage pixels, std::shared_ptr<const pdf::RowDeflater> compressed) : Picture(std::move(pixels))
{
    if (s_)
        s_->compressed = std::move(compressed);
}

bool Picture::isEmpty() const { return !s_; }

const QImage& Picture::pixels() const
{
    static const QImage none;
    return s_ ? s_->pixels : none;
}

const pdf::RowDeflater* Picture::compressed_rows() const { return s_ ? s_->compressed.get() : nullptr; }

QByteArray Picture::png() const
{
    if (!s_)
        return {};
    // Threads that arrive during the encoding wait until it is done. An encoding that fails leaves
    // the bytes empty and is not tried again.
    std::call_once(s_->encoded, [this] { s_->png = encode_png(s_->pixels); });
    return s_->png;
}

QByteArray encode_png(const QImage& pixels)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // RGB888 makes the PNG a plain RGB image without an alpha channel.
    if (!pixels.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG"))
        return {};
    return bytes;
}

}  // namespace ostrivan::plot
