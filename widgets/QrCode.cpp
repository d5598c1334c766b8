/*
 * Turns a text into a black-on-white QR image: libqrencode lays out the modules, and each dark one
 * is then painted as a Scale-sized square on a white image.
 */
#include "widgets/QrCode.h"

#include <QPainter>

#include <memory>
#include <qrencode.h>

namespace vendrel {

namespace {

struct QrFree {
    void operator()(QRcode* Code) const { QRcode_free(Code); }
};

constexpr int QuietZone = 4;   // modules of white around the code

} // namespace

QImage QrCodeImage(const QString& Text, int Scale)
{
    if (Text.isEmpty() || Scale < 1)
        return {};
    const QByteArray Utf8 = Text.toUtf8();
    const std::unique_ptr<QRcode, QrFree> Code(QRcode_encodeString8bit(Utf8.constData(), 0, QR_ECLEVEL_M));
    if (!Code)
        return {};
    // The quiet zone counts on both sides: 21 modules at Scale 4 give (21 + 8) * 4 = 116 pixels.
    const int Side = (Code->width + 2 * QuietZone) * Scale;
    QImage Image(Side, Side, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    for (int Y = 0; Y < Code->width; ++Y)
        for (int X = 0; X < Code->width; ++X)
            if (Code->data[Y * Code->width + X] & 1)   // bit 0: a dark module
                Painter.fillRect((X + QuietZone) * Scale, (Y + QuietZone) * Scale, Scale, Scale, Qt::black);
    return Image;
}

} // namespace vendrel
