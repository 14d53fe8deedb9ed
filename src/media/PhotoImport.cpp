#include "media/PhotoImport.h"

#include "store/DataError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr int ImageQuality = 90;
constexpr int ThumbQuality = 85;
// Enough for MaxPixels at four bytes a pixel, the most a decoded picture of
// eight bits a channel takes.
constexpr int AllocationLimitMb = static_cast<int>((PhotoImport::MaxPixels * 4 >> 20) + 1);

QString native(const QString& name) {
    return QDir::toNativeSeparators(name);
}

// ---------------------------------------------------------------------------
// JPEG markers

// What a walk over a JPEG file's markers found.
struct JpegWalk {
    bool complete = false; // the end marker was reached through whole segments
    QByteArrayView exif;   // the TIFF data of the first Exif segment
};

quint8 byteAt(QByteArrayView data, qsizetype at) {
    return static_cast<quint8>(data[at]);
}

// Walks the segments from the start marker to the end marker; every length is
// checked against the bytes there are. Entropy-coded data after a start of
// scan runs to the next marker that is not a restart marker or a stuffed 0xFF.
JpegWalk walkJpeg(QByteArrayView data) {
    JpegWalk walk;
    const qsizetype size = data.size();
    if (size < 2 || byteAt(data, 0) != 0xFF || byteAt(data, 1) != 0xD8)
        return walk;
    qsizetype at = 2;
    while (true) {
        if (at >= size || byteAt(data, at) != 0xFF)
            return walk;
        while (at < size && byteAt(data, at) == 0xFF)
            ++at; // fill bytes
        if (at >= size)
            return walk;
        const quint8 marker = byteAt(data, at++);
        if (marker == 0xD9) {
            walk.complete = true;
            return walk;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // markers without a segment
        if (size - at < 2)
            return walk;
        const qsizetype length = (byteAt(data, at) << 8) | byteAt(data, at + 1);
        if (length < 2 || size - at < length)
            return walk;
        const QByteArrayView payload = data.sliced(at + 2, length - 2);
        at += length;
        if (marker == 0xE1 && walk.exif.isNull() && payload.startsWith(QByteArrayView("Exif\0\0", 6)))
            walk.exif = payload.sliced(6);
        if (marker != 0xDA)
            continue;
        // Entropy-coded data up to the next real marker.
        while (true) {
            const void* ff = std::memchr(data.data() + at, 0xFF, static_cast<size_t>(size - at));
            if (!ff)
                return walk;
            at = static_cast<const char*>(ff) - data.data();
            if (size - at < 2)
                return walk;
            const quint8 next = byteAt(data, at + 1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else if (next == 0xFF)
                at += 1;
            else
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// Exif (TIFF) data: every read is checked against the bytes there are.

class Tiff {
public:
    explicit Tiff(QByteArrayView data) : m_data(data) {
        if (data.size() < 8)
            return;
        if (data.startsWith("II"))
            m_littleEndian = true;
        else if (!data.startsWith("MM"))
            return;
        m_valid = u16(2) == 42;
    }

    bool isValid() const { return m_valid; }

    std::optional<quint32> u16(qint64 at) const {
        if (at < 0 || at + 2 > m_data.size())
            return std::nullopt;
        const quint32 a = byteAt(m_data, at);
        const quint32 b = byteAt(m_data, at + 1);
        return m_littleEndian ? (b << 8 | a) : (a << 8 | b);
    }

    std::optional<quint32> u32(qint64 at) const {
        const std::optional<quint32> first = u16(at);
        const std::optional<quint32> second = u16(at + 2);
        if (!first || !second)
            return std::nullopt;
        return m_littleEndian ? (*second << 16 | *first) : (*first << 16 | *second);
    }

    // The offset of the 12-byte entry of tag in the directory at offset.
    std::optional<qint64> findEntry(qint64 directory, quint32 tag) const {
        const std::optional<quint32> count = u16(directory);
        if (!count)
            return std::nullopt;
        for (quint32 i = 0; i < *count; ++i) {
            const qint64 entry = directory + 2 + 12 * qint64(i);
            if (entry + 12 > m_data.size())
                return std::nullopt;
            if (u16(entry) == tag)
                return entry;
        }
        return std::nullopt;
    }

    QByteArrayView bytes(qint64 at, qint64 length) const {
        if (at < 0 || length < 0 || at > m_data.size() || length > m_data.size() - at)
            return {};
        return m_data.sliced(at, length);
    }

private:
    QByteArrayView m_data;
    bool m_littleEndian = false;
    bool m_valid = false;
};

constexpr quint32 ExifDirectoryTag = 0x8769;
constexpr quint32 DateTimeOriginalTag = 0x9003;
constexpr quint32 AsciiType = 2;
constexpr quint32 LongType = 4;
constexpr quint32 DirectoryType = 13;

QDateTime exifDateTime(QByteArrayView tiffData) {
    const Tiff tiff(tiffData);
    if (!tiff.isValid())
        return {};
    const std::optional<quint32> first = tiff.u32(4);
    if (!first)
        return {};
    const std::optional<qint64> pointer = tiff.findEntry(*first, ExifDirectoryTag);
    if (!pointer)
        return {};
    const std::optional<quint32> pointerType = tiff.u16(*pointer + 2);
    if (pointerType != LongType && pointerType != DirectoryType)
        return {};
    const std::optional<quint32> exifDirectory = tiff.u32(*pointer + 8);
    if (!exifDirectory)
        return {};
    const std::optional<qint64> entry = tiff.findEntry(*exifDirectory, DateTimeOriginalTag);
    if (!entry || tiff.u16(*entry + 2) != AsciiType)
        return {};
    // "yyyy:MM:dd HH:mm:ss" and a NUL: 20 bytes, kept at an offset.
    const std::optional<quint32> count = tiff.u32(*entry + 4);
    const std::optional<quint32> offset = tiff.u32(*entry + 8);
    if (!count || !offset || *count < 19)
        return {};
    const QByteArrayView text = tiff.bytes(*offset, 19);
    if (text.size() != 19 || text[10] != ' ')
        return {};
    const QDate date = QDate::fromString(QString::fromLatin1(text.first(10)), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(text.sliced(11)), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    // The camera's clock has no time zone; the diary keeps moments as they read.
    return QDateTime(date, time, Qt::UTC);
}

// ---------------------------------------------------------------------------
// Pictures

// size shrunk to at most edge pixels on its long side, keeping its shape.
QSize fitted(const QSize& size, int edge) {
    const int longEdge = std::max(size.width(), size.height());
    if (longEdge <= edge)
        return size;
    const auto side = [&](int length) {
        return std::max(1, static_cast<int>((qint64(length) * edge + longEdge / 2) / longEdge));
    };
    return {side(size.width()), side(size.height())};
}

QImage shrunk(const QImage& image, int edge) {
    const QSize size = fitted(image.size(), edge);
    return size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// JPEG keeps no transparency: transparent parts show on white.
QImage opaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

QByteArray encoded(const QImage& image, int quality, const QString& shownName) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(quality);
    if (!writer.write(image))
        throw DataError(QStringLiteral("无法把图片“%1”转换为 JPEG：%2").arg(native(shownName), writer.errorString()));
    return bytes;
}

} // namespace

QDateTime PhotoImport::dateTaken(QByteArrayView jpeg) {
    return exifDateTime(walkJpeg(jpeg).exif);
}

NewPhoto PhotoImport::prepare(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法读取文件“%1”：%2").arg(native(path), file.errorString()));
    if (file.size() > MaxFileBytes)
        throw DataError(
            QStringLiteral("文件“%1”有 %2 MB，太大了，无法导入。").arg(native(path)).arg(file.size() >> 20));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataError(QStringLiteral("无法读取文件“%1”：%2").arg(native(path), file.errorString()));
    return prepare(bytes, path);
}

NewPhoto PhotoImport::prepare(const QByteArray& bytes, const QString& shownName) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        throw DataError(QStringLiteral("“%1”不是图片文件，或者是本程序不能读取的图片格式。").arg(native(shownName)));

    // The size as the file gives it, before any pixel is decoded.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPixels)
        throw DataError(QStringLiteral("图片“%1”有 %2×%3 像素，太大了，无法导入。")
                            .arg(native(shownName))
                            .arg(size.width())
                            .arg(size.height()));
    const bool jpeg = format == "jpeg";
    // The JPEG decoder makes up the missing rest of a cut file without a word.
    if (jpeg && !walkJpeg(bytes).complete)
        throw DataError(QStringLiteral("图片“%1”已损坏或不完整，无法读取。").arg(native(shownName)));

    // Decoding to the stored size spares the memory of the whole picture where
    // the format can; the size is that of the picture before it is turned.
    QImageReader::setAllocationLimit(AllocationLimitMb);
    if (size.isValid() && fitted(size, MaxImageEdge) != size)
        reader.setScaledSize(fitted(size, MaxImageEdge));
    const QImage read = reader.read();
    if (read.isNull())
        throw DataError(
            QStringLiteral("图片“%1”已损坏，无法读取（%2）。").arg(native(shownName), reader.errorString()));

    const QImage image = opaque(shrunk(read, MaxImageEdge));
    NewPhoto photo;
    photo.jpeg = encoded(image, ImageQuality, shownName);
    photo.thumb = encoded(shrunk(image, MaxThumbEdge), ThumbQuality, shownName);
    if (jpeg)
        photo.taken = dateTaken(bytes);
    return photo;
}
