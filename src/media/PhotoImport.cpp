#include "media/PhotoImport.h"

#include "core/DataError.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <optional>

namespace {

constexpr int ImageQuality = 90;
constexpr int ThumbQuality = 85;

QString native(const QString& name) {
    return QDir::toNativeSeparators(name);
}

// ---------------------------------------------------------------------------
// Exif (TIFF) data: every read is checked against the bytes there are.

quint8 byteAt(QByteArrayView data, qsizetype at) {
    return static_cast<quint8>(data[at]);
}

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

QImage shrunk(const QImage& image, int edge) {
    const QSize size = PictureReader::fitted(image.size(), edge);
    return size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The pixels and a colour profile of usual size alone. JPEG keeps no
// transparency: transparent parts show on white. Text a file carried (PNG
// keeps any) and a large profile would go into the JPEG's header before its
// frame header, beyond where the diary check reads it.
QImage bare(const QImage& image) {
    const bool profileFits = image.colorSpace().iccProfile().size() <= JpegHeader::StoredHeadBytes / 2;
    if (!image.hasAlphaChannel() && image.textKeys().isEmpty() && profileFits)
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    if (profileFits)
        flat.setColorSpace(image.colorSpace());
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
    return exifDateTime(JpegHeader::read(jpeg).exif);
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
    PictureReader reader(bytes, shownName);
    reader.setAutoTransform(true);
    // Decoding to the stored size spares the memory of the whole picture where
    // the format can; the size is that of the picture before it is turned.
    reader.setScaledEdge(MaxImageEdge);
    const QImage image = bare(reader.read());
    NewPhoto photo;
    photo.jpeg = encoded(image, ImageQuality, shownName);
    photo.thumb = encoded(shrunk(image, MaxThumbEdge), ThumbQuality, shownName);
    if (reader.format() == "jpeg")
        photo.taken = dateTaken(bytes);
    return photo;
}
