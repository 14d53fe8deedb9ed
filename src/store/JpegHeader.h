#pragma once

#include <QByteArrayView>
#include <QSize>

// What the markers of a JPEG file say before its first scan: the size of the
// picture and how it is coded. Read from the bytes alone, without decoding a
// pixel, so that a picture can be judged by its header wherever it is kept.
namespace JpegHeader {

// The pictures a diary stores, as photo import makes them: JPEG of at most
// StoredImageEdge pixels on the long edge, and a thumbnail of at most
// StoredThumbEdge.
constexpr int StoredImageEdge = 2560;
constexpr int StoredThumbEdge = 256;
// The frame header of a stored picture lies within its first StoredHeadBytes:
// before it the program writes no more than a colour profile of at most half
// of them.
constexpr int StoredHeadBytes = 1 << 16;

struct Header {
    QSize size;               // invalid when no frame header came before the first scan
    bool progressive = false; // coded in several scans, which a decoder keeps whole in memory
    QByteArrayView exif;      // the TIFF data of the first Exif segment, null when there is none
};

// Walks the segments from the start marker up to the first scan; every length
// is checked against the bytes there are, so that any bytes are safe to give,
// and the start of a file is enough.
Header read(QByteArrayView data);

} // namespace JpegHeader
