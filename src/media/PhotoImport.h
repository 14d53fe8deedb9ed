#pragma once

#include "media/PictureReader.h"
#include "store/JpegHeader.h"
#include "store/PhotoStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// Turns a picture file into the pictures the diary stores: the whole picture
// as JPEG at most MaxImageEdge pixels on its long edge and a thumbnail at most
// MaxThumbEdge, both turned upright as the camera's orientation tag says, with
// the moment the camera recorded.
namespace PhotoImport {

constexpr int MaxImageEdge = JpegHeader::StoredImageEdge;
constexpr int MaxThumbEdge = JpegHeader::StoredThumbEdge;
// Larger files are refused before they are read.
constexpr qint64 MaxFileBytes = 256LL << 20;

// Reads the picture file at path. Raises DataError naming the file when it is
// no picture, damaged, too large or of a format that cannot be read.
NewPhoto prepare(const QString& path);
// The same for the bytes of a picture, such as pasted ones; shownName names
// them in messages.
NewPhoto prepare(const QByteArray& bytes, const QString& shownName);

// The moment a JPEG file's Exif data gives as DateTimeOriginal, as the
// diary keeps moments (no time zone); null when there is none or it cannot
// be read. Any bytes are safe to give.
QDateTime dateTaken(QByteArrayView jpeg);

} // namespace PhotoImport
