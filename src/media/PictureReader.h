#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Reads every picture the program decodes: files offered as photos, and the
// pictures a diary stores, for reports, the viewer and thumbnails. The size is
// taken from the header and judged before a pixel is decoded, the decoder's
// memory is bounded, and a JPEG the decoder finds damaged is refused instead
// of being made up. JPEG is decoded with libjpeg itself, whose warnings Qt's
// reader would only print.
class PictureReader {
public:
    // No picture of more pixels is decoded, whatever the caller allows.
    static constexpr qint64 MaxPixels = 100'000'000;
    // What decoding one picture may take, the decoded picture included:
    // MaxPixels at four bytes a pixel, the most a picture of eight bits a
    // channel takes.
    static constexpr int AllocationLimitMb = static_cast<int>((MaxPixels * 4 >> 20) + 1);

    // bytes are the picture's; shownName names it in messages.
    PictureReader(const QByteArray& bytes, const QString& shownName);

    // Refuses a picture whose header gives more than edge pixels on its long
    // side: the pictures a diary stores are never larger than it makes them.
    void setLargestEdge(int edge) { m_largestEdge = edge; }
    // Decodes to at most edge pixels on the long side, keeping the shape, at
    // the cost of the smaller picture where the format allows.
    void setScaledEdge(int edge) { m_scaledEdge = edge; }
    // Turns the picture upright as its orientation tag says.
    void setAutoTransform(bool on) { m_autoTransform = on; }

    // "jpeg", "png"...; empty for bytes that are no picture the program reads.
    QByteArray format() const { return m_format; }
    // The size the header gives, before the picture is turned; invalid when
    // the header gives none.
    QSize size() const { return m_size; }

    // The picture. Raises DataError naming the picture when it is no picture,
    // larger than allowed, damaged, or cannot be decoded within the limits.
    QImage read() const;

    // size shrunk to at most edge pixels on its long side, keeping its shape.
    static QSize fitted(const QSize& size, int edge);

private:
    QImage readJpeg() const;
    QImage readOther() const;
    void checkSize(const QSize& size) const;

    QByteArray m_bytes;
    QString m_shownName;
    QByteArray m_format;
    QSize m_size;
    int m_largestEdge = 0; // 0: only MaxPixels
    int m_scaledEdge = 0;  // 0: the picture's own size
    bool m_autoTransform = false;
};
