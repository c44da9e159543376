#pragma once
// A rendered figure as reports carry it: the pixels the renderer drew, and
// their PNG encoding made only when a writer asks for it. The PDF writer
// embeds the pixels as they are; the Word writer takes the PNG. A picture
// can also be made from PNG bytes (a figure drawn elsewhere); it then keeps
// those bytes and has no pixels of its own.
//
// Copies share one image and one encoding; the encoding is made once, also
// when several threads ask for it. A rendered figure also carries its rows
// compressed for the PDF writer while they were drawn.

#include <QByteArray>
#include <QImage>

#include <memory>

namespace ostrivan::pdf {
class RowDeflater;
}

namespace ostrivan::plot {

class Picture {
public:
    Picture() = default;
    // PNG bytes, wherever a figure used to be passed as bytes.
    Picture(const QByteArray& png);  // NOLINT(google-explicit-constructor)
    // Rendered pixels (any format; the PNG is written as RGB without alpha).
    explicit Picture(QImage pixels);
    // Rendered pixels with their rows compressed for a PDF image while they
    // were drawn (null: none).
    Picture(QImage pixels, std::shared_ptr<const pdf::RowDeflater> compressed);

    // Neither bytes nor pixels.
    bool isEmpty() const;
    // The rendered pixels; a null image for a picture made from PNG bytes.
    const QImage& pixels() const;
    // The pixels' rows as a PDF image stream, compressed while they were
    // drawn (pdf::RowDeflater), or null.
    const pdf::RowDeflater* compressed_rows() const;
    // The PNG bytes: those it was made from, or the pixels encoded as an RGB
    // PNG on the first call (empty when the encoding fails).
    QByteArray png() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

// The PNG of `pixels` exactly as reports embed it: RGB, 8 bits a channel.
QByteArray encode_png(const QImage& pixels);

}  // namespace ostrivan::plot
