#pragma once

// JPEG files made in the test: valid small pictures, and the same with a frame
// header that claims another size, as a damaged or hostile file does. Header
// only: the tests that use it link Qt Gui.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace HostileJpeg {

// A JPEG of size, red on its left half and blue on its right, coded
// progressively when asked.
inline QByteArray picture(const QSize& size, bool progressive = false) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// jpeg with the height and width of its first frame header (SOF0 to SOF15)
// replaced; the coded data stays that of the picture's own size.
inline QByteArray claiming(QByteArray jpeg, int width, int height) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<quint8>(jpeg[at]) == 0xFF) {
        const quint8 marker = static_cast<quint8>(jpeg[at + 1]);
        const qsizetype length = static_cast<quint8>(jpeg[at + 2]) << 8 | static_cast<quint8>(jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        at += 2 + length;
    }
    return QByteArray(); // no frame header: the caller's picture was no JPEG
}

// The bytes as an SQL blob literal.
inline QString sqlBlob(const QByteArray& bytes) {
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
}

} // namespace HostileJpeg
