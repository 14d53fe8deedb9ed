#include "store/JpegHeader.h"

namespace {

quint8 byteAt(QByteArrayView data, qsizetype at) {
    return static_cast<quint8>(data[at]);
}

quint16 wordAt(QByteArrayView data, qsizetype at) {
    return static_cast<quint16>(byteAt(data, at) << 8 | byteAt(data, at + 1));
}

// Start-of-frame markers: C0 to CF but for C4 (Huffman tables), C8 (reserved)
// and CC (arithmetic conditioning).
bool isFrame(quint8 marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Frames coded in successive scans: progressive, with Huffman or arithmetic coding.
bool isProgressiveFrame(quint8 marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

} // namespace

JpegHeader::Header JpegHeader::read(QByteArrayView data) {
    Header header;
    const qsizetype size = data.size();
    if (size < 2 || byteAt(data, 0) != 0xFF || byteAt(data, 1) != 0xD8)
        return header;
    qsizetype at = 2;
    while (true) {
        if (at >= size || byteAt(data, at) != 0xFF)
            return header;
        while (at < size && byteAt(data, at) == 0xFF)
            ++at; // fill bytes
        if (at >= size)
            return header;
        const quint8 marker = byteAt(data, at++);
        if (marker == 0xD9 || marker == 0xDA)
            return header; // the end, or the first scan: the header is over
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // markers without a segment
        if (size - at < 2)
            return header;
        const qsizetype length = wordAt(data, at);
        if (length < 2 || size - at < length)
            return header;
        const QByteArrayView payload = data.sliced(at + 2, length - 2);
        at += length;
        if (marker == 0xE1 && header.exif.isNull() && payload.startsWith(QByteArrayView("Exif\0\0", 6)))
            header.exif = payload.sliced(6);
        // A frame header: precision, height, width, components. Only the first
        // one counts, as it does for a decoder.
        if (isFrame(marker) && !header.size.isValid() && payload.size() >= 6) {
            header.size = QSize(wordAt(payload, 3), wordAt(payload, 1));
            header.progressive = isProgressiveFrame(marker);
        }
    }
}
