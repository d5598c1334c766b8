#pragma once
// A QR code of a short text (the request page's address) as an image to show: black
// modules on white with the four-module quiet zone a phone's camera needs, each
// module Scale pixels square. Made by libqrencode (error correction M).
//
//   Label->setPixmap(QPixmap::fromImage(QrCodeImage("http://192.168.1.5:8080/?room=K7MX", 4)));
//
// A text that does not fit a QR code (or an empty one) gives a null image. Any thread.

#include <QImage>
#include <QString>

namespace vendrel {

QImage QrCodeImage(const QString& Text, int Scale);

} // namespace vendrel
