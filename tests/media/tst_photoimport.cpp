#include "core/DataError.h"
#include "media/PhotoImport.h"
#include "util/HostileJpeg.h"
#include "util/TestWorld.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A picture whose left half is red and right half blue, so that a turn shows.
QImage halves(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

QImage decoded(const QByteArray& jpeg) {
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format() != "jpeg")
        return QImage();
    return reader.read();
}

bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

// Numbers in a TIFF block, in the block's byte order.
struct TiffWriter {
    bool little;
    QByteArray bytes;

    void u16(quint32 v) {
        const char high = static_cast<char>(v >> 8 & 0xFF);
        const char low = static_cast<char>(v & 0xFF);
        bytes.append(little ? low : high);
        bytes.append(little ? high : low);
    }
    void u32(quint32 v) {
        u16(little ? v & 0xFFFF : v >> 16);
        u16(little ? v >> 16 : v & 0xFFFF);
    }
    void entry(quint32 tag, quint32 type, quint32 count, quint32 value) {
        u16(tag);
        u16(type);
        u32(count);
        // A SHORT value sits in the first two of the four bytes.
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
};

// The TIFF block of an Exif segment: IFD0 with the orientation (0 for none)
// and a pointer to the Exif IFD, which holds DateTimeOriginal when date is given.
QByteArray exifBlock(int orientation, const QByteArray& date, bool little = false) {
    TiffWriter w{little, little ? QByteArrayLiteral("II") : QByteArrayLiteral("MM")};
    w.u16(42);
    w.u32(8);
    const int ifd0Entries = orientation ? 2 : 1;
    const quint32 exifIfd = 8 + 2 + 12 * ifd0Entries + 4;
    w.u16(ifd0Entries);
    if (orientation)
        w.entry(0x0112, 3, 1, orientation);
    w.entry(0x8769, 4, 1, exifIfd);
    w.u32(0);
    const quint32 text = exifIfd + 2 + 12 + 4;
    w.u16(1);
    w.entry(0x9003, 2, 20, text);
    w.u32(0);
    w.bytes += date + QByteArray(1, '\0');
    return w.bytes;
}

// The JPEG with an Exif segment holding tiff just after its start marker.
QByteArray withExif(const QByteArray& jpeg, const QByteArray& tiff) {
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = static_cast<int>(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A small PNG whose header claims width × height, with a header checksum that fits.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray png = encoded(halves(QSize(8, 8)), "png");
    // Signature (8), then the IHDR chunk: length (4), type (4), data (13), CRC (4).
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<char>(width >> (24 - 8 * i) & 0xFF);
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i) & 0xFF);
    }
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
    return png;
}

const QByteArray Date = QByteArrayLiteral("2026:12:01 09:15:30");
const QDateTime Moment(QDate(2026, 12, 1), QTime(9, 15, 30), Qt::UTC);

} // namespace

class TestPhotoImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picturesFitTheirLimits_data();
    void picturesFitTheirLimits();
    void bytesAreTakenAsAFileIs();
    void orientationIsApplied_data();
    void orientationIsApplied();
    void transparentPartsTurnWhite();
    void framesWithinTheStoredHead();
    void dateTakenFromExif_data();
    void dateTakenFromExif();
    void brokenExifGivesNoDate_data();
    void brokenExifGivesNoDate();
    void everyDamagedExifIsReadSafely();
    void refusedFiles_data();
    void refusedFiles();
    void unreadableFileNamed();
};

void TestPhotoImport::picturesFitTheirLimits_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("thumb");
    QTest::newRow("small PNG") << QByteArray("png") << QSize(400, 300) << QSize(400, 300) << QSize(256, 192);
    QTest::newRow("tiny JPEG") << QByteArray("jpeg") << QSize(100, 50) << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("wide JPEG") << QByteArray("jpeg") << QSize(3000, 2000) << QSize(2560, 1707) << QSize(256, 171);
    QTest::newRow("tall PNG") << QByteArray("png") << QSize(1000, 4000) << QSize(640, 2560) << QSize(64, 256);
    QTest::newRow("exactly the limit") << QByteArray("jpeg") << QSize(2560, 1440) << QSize(2560, 1440)
                                       << QSize(256, 144);
    QTest::newRow("a thin strip") << QByteArray("png") << QSize(6000, 2) << QSize(2560, 1) << QSize(256, 1);
}

// Both pictures are JPEG within their limits, of the same shape and colours;
// a picture without Exif data has no moment.
void TestPhotoImport::picturesFitTheirLimits() {
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(QSize, image);
    QFETCH(QSize, thumb);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("照片.") + QString::fromLatin1(format));
    QVERIFY(TestWorld::writeBytes(path, encoded(halves(size), format.constData())));

    const NewPhoto photo = PhotoImport::prepare(path);
    const QImage stored = decoded(photo.jpeg);
    const QImage small = decoded(photo.thumb);
    QCOMPARE(stored.size(), image);
    QCOMPARE(small.size(), thumb);
    QVERIFY(photo.taken.isNull());
    QVERIFY(photo.caption.isEmpty());
    if (image.height() > 4) {
        QVERIFY(isRed(stored.pixel(image.width() / 8, image.height() / 2)));
        QVERIFY(isBlue(stored.pixel(image.width() * 7 / 8, image.height() / 2)));
        QVERIFY(isRed(small.pixel(thumb.width() / 8, thumb.height() / 2)));
    }
}

// Pasted bytes give what the same file gives.
void TestPhotoImport::bytesAreTakenAsAFileIs() {
    QTemporaryDir dir;
    const QByteArray jpeg = withExif(encoded(halves(QSize(300, 200)), "jpeg"), exifBlock(0, Date));
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(TestWorld::writeBytes(path, jpeg));
    const NewPhoto fromFile = PhotoImport::prepare(path);
    const NewPhoto fromBytes = PhotoImport::prepare(jpeg, QStringLiteral("粘贴的图片"));
    QCOMPARE(fromBytes.jpeg, fromFile.jpeg);
    QCOMPARE(fromBytes.thumb, fromFile.thumb);
    QCOMPARE(fromBytes.taken, Moment);
    QCOMPARE(fromFile.taken, Moment);
}

void TestPhotoImport::orientationIsApplied_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<bool>("redOnTop"); // else red at the left, for pictures left as they are
    QTest::addColumn<bool>("redFirst"); // red at the top or left, else at the bottom or right
    QTest::newRow("upright") << 1 << QSize(40, 20) << QSize(40, 20) << false << true;
    QTest::newRow("turned right (6)") << 6 << QSize(40, 20) << QSize(20, 40) << true << true;
    QTest::newRow("turned left (8)") << 8 << QSize(40, 20) << QSize(20, 40) << true << false;
    QTest::newRow("upside down (3)") << 3 << QSize(40, 20) << QSize(40, 20) << false << false;
    QTest::newRow("turned right and shrunk") << 6 << QSize(3200, 1600) << QSize(1280, 2560) << true << true;
}

// The stored picture stands as the camera's orientation tag says it should.
void TestPhotoImport::orientationIsApplied() {
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QSize, stored);
    QFETCH(bool, redOnTop);
    QFETCH(bool, redFirst);
    const QByteArray jpeg = withExif(encoded(halves(size), "jpeg"), exifBlock(orientation, Date));
    const NewPhoto photo = PhotoImport::prepare(jpeg, QStringLiteral("turned.jpg"));
    const QImage image = decoded(photo.jpeg);
    QCOMPARE(image.size(), stored);
    QCOMPARE(decoded(photo.thumb).size(), stored.scaled(256, 256, Qt::KeepAspectRatio).boundedTo(stored));
    const int w = image.width();
    const int h = image.height();
    const QRgb first = redOnTop ? image.pixel(w / 2, h / 4) : image.pixel(w / 4, h / 2);
    const QRgb second = redOnTop ? image.pixel(w / 2, h * 3 / 4) : image.pixel(w * 3 / 4, h / 2);
    QVERIFY(isRed(redFirst ? first : second));
    QVERIFY(isBlue(redFirst ? second : first));
    QCOMPARE(photo.taken, Moment);
}

void TestPhotoImport::transparentPartsTurnWhite() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const NewPhoto photo = PhotoImport::prepare(encoded(image, "png"), QStringLiteral("clear.png"));
    const QRgb c = decoded(photo.jpeg).pixel(32, 32);
    QVERIFY(qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240);
}

// A PNG's text would go into the stored JPEG's header: it is left out, so that
// the frame header lies where the diary check reads it.
void TestPhotoImport::framesWithinTheStoredHead() {
    QImage image = halves(QSize(64, 48));
    for (const char* key : {"Description", "Comment", "Author"})
        image.setText(QString::fromLatin1(key), QString(30000, u'x'));
    const NewPhoto photo = PhotoImport::prepare(encoded(image, "png"), QStringLiteral("文字.png"));
    for (const QByteArray& jpeg : {photo.jpeg, photo.thumb})
        QCOMPARE(JpegHeader::read(jpeg.left(JpegHeader::StoredHeadBytes)).size, QSize(64, 48));
}

void TestPhotoImport::dateTakenFromExif_data() {
    QTest::addColumn<QByteArray>("tiff");
    QTest::addColumn<QDateTime>("taken");
    QTest::newRow("Motorola order") << exifBlock(6, Date) << Moment;
    QTest::newRow("Intel order") << exifBlock(1, Date, true) << Moment;
    QTest::newRow("no orientation") << exifBlock(0, Date) << Moment;
    QTest::newRow("blank date") << exifBlock(0, "    :  :     :  :  ") << QDateTime();
    QTest::newRow("zero date") << exifBlock(0, "0000:00:00 00:00:00") << QDateTime();
    QTest::newRow("no day") << exifBlock(0, "2026:02:30 09:15:30") << QDateTime();
    QTest::newRow("no Exif data") << QByteArray() << QDateTime();
}

void TestPhotoImport::dateTakenFromExif() {
    QFETCH(QByteArray, tiff);
    QFETCH(QDateTime, taken);
    const QByteArray plain = encoded(halves(QSize(32, 16)), "jpeg");
    const QByteArray jpeg = tiff.isEmpty() ? plain : withExif(plain, tiff);
    QCOMPARE(PhotoImport::dateTaken(jpeg), taken);
    QCOMPARE(PhotoImport::prepare(jpeg, QStringLiteral("a.jpg")).taken, taken);
}

void TestPhotoImport::brokenExifGivesNoDate_data() {
    QTest::addColumn<QByteArray>("tiff");
    const QByteArray good = exifBlock(0, Date);
    // Where exifBlock writes, in Motorola order: the offset of IFD0 at 4, IFD0's
    // count at 8, the Exif IFD pointer's value at 18, the date entry's type at
    // 30, its count at 32 and its offset at 36.
    const auto patched = [&good](int at, QByteArray bytes) {
        QByteArray tiff = good;
        tiff.replace(at, bytes.size(), bytes);
        return tiff;
    };
    QTest::newRow("no byte order") << patched(0, "XX");
    QTest::newRow("not TIFF") << patched(2, QByteArray("\0\x2B", 2));
    QTest::newRow("IFD0 beyond the end") << patched(4, "\x7F\xFF\xFF\xF0");
    QTest::newRow("IFD0 at the last byte") << patched(4, QByteArray("\0\0\0", 3) + char(good.size() - 1));
    QTest::newRow("IFD0 of no entries") << patched(8, QByteArray("\0\0", 2));
    // The pointer's tag changed too: the search runs on past the last byte.
    QTest::newRow("IFD0 claiming 65535 entries") << patched(8, QByteArray("\xFF\xFF\x01\x00", 4));
    QTest::newRow("Exif IFD beyond the end") << patched(18, "\xFF\xFF\xFF\xFF");
    QTest::newRow("Exif IFD pointing at IFD0") << patched(18, QByteArray("\0\0\0\x08", 4));
    QTest::newRow("date beyond the end") << patched(36, "\xFF\xFF\xFF\xF0");
    QTest::newRow("date running past the end") << patched(36, QByteArray("\0\0\0", 3) + char(good.size() - 10));
    QTest::newRow("date too short") << patched(32, QByteArray("\0\0\0\x05", 4));
    QTest::newRow("date as a number") << patched(30, QByteArray("\0\x04", 2));
    QTest::newRow("cut inside IFD0") << good.left(14);
    QTest::newRow("cut inside the date") << good.left(good.size() - 8);
}

// Exif data whose offsets and counts lead nowhere gives no moment, and the
// picture is still taken.
void TestPhotoImport::brokenExifGivesNoDate() {
    QFETCH(QByteArray, tiff);
    const QByteArray jpeg = withExif(encoded(halves(QSize(32, 16)), "jpeg"), tiff);
    QCOMPARE(PhotoImport::dateTaken(jpeg), QDateTime());
    const NewPhoto photo = PhotoImport::prepare(jpeg, QStringLiteral("broken.jpg"));
    QVERIFY(photo.taken.isNull());
    QCOMPARE(decoded(photo.jpeg).size(), QSize(32, 16));
}

// Every byte of the Exif segment spoiled in turn, and the file cut after every
// byte up to the pictures: the reading stays within the bytes and gives a real
// moment or none.
void TestPhotoImport::everyDamagedExifIsReadSafely() {
    const QByteArray jpeg = withExif(encoded(halves(QSize(16, 16)), "jpeg"), exifBlock(6, Date));
    const qsizetype segmentEnd = 4 + 6 + exifBlock(6, Date).size() + 2;
    int dates = 0;
    for (qsizetype at = 2; at < segmentEnd; ++at) {
        for (const char spoiled : {'\0', '\x01', '\x7F', '\x80', '\xFF'}) {
            QByteArray copy = jpeg;
            copy[at] = spoiled;
            const QDateTime taken = PhotoImport::dateTaken(copy);
            QVERIFY(taken.isNull() || (taken.isValid() && taken.timeSpec() == Qt::UTC));
            dates += taken.isValid();
        }
        // Held on the heap at its own size, so that a read beyond it is a read outside.
        const QByteArray cut(jpeg.constData(), at);
        QCOMPARE(PhotoImport::dateTaken(cut), QDateTime());
    }
    // A byte spoiled off the path to the date leaves the date.
    QVERIFY(dates > 0);
}

void TestPhotoImport::refusedFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray jpeg = encoded(halves(QSize(200, 100)), "jpeg");
    const QByteArray png = encoded(halves(QSize(200, 100)), "png");
    QTest::newRow("text") << QByteArray("2026-12-01 晴\r\n浇筑二层楼板。\r\n") << QStringLiteral("不是图片文件");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("不是图片文件");
    QTest::newRow("unknown format") << QByteArray("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + QByteArray(24, '\x5A')
                                    << QStringLiteral("不是图片文件");
    QTest::newRow("truncated JPEG") << jpeg.left(jpeg.size() * 2 / 3) << QStringLiteral("已损坏");
    QTest::newRow("JPEG cut at its end marker") << jpeg.left(jpeg.size() - 2) << QStringLiteral("已损坏");
    QTest::newRow("truncated PNG") << png.left(png.size() / 2) << QStringLiteral("已损坏");
    QTest::newRow("PNG of 30000×30000 pixels") << pngClaiming(30000, 30000) << QStringLiteral("30000×30000");
    QTest::newRow("PNG of 100 megapixels and one row")
        << pngClaiming(10000, 10001) << QStringLiteral("10000×10001 像素，太大");
    // A valid picture whose header claims more pixels than its data holds: the
    // decoder finds the data segment ending early and would fill in grey.
    QTest::newRow("JPEG claiming 10000×10000") << HostileJpeg::claiming(jpeg, 10000, 10000) << QStringLiteral("已损坏");
    QTest::newRow("progressive JPEG claiming 10000×10000")
        << HostileJpeg::claiming(HostileJpeg::picture(QSize(200, 100), true), 10000, 10000) << QStringLiteral("已损坏");
    QTest::newRow("progressive JPEG claiming 30000×30000")
        << HostileJpeg::claiming(HostileJpeg::picture(QSize(200, 100), true), 30000, 30000)
        << QStringLiteral("30000×30000 像素，太大");
}

// Each file is refused with its name and the reason.
void TestPhotoImport::refusedFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("现场照片.jpg"));
    QVERIFY(TestWorld::writeBytes(path, bytes));
    for (const bool fromFile : {true, false}) {
        try {
            fromFile ? PhotoImport::prepare(path) : PhotoImport::prepare(bytes, path);
            QFAIL("the file was taken");
        } catch (const DataError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }
}

void TestPhotoImport::unreadableFileNamed() {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath(QStringLiteral("不在.jpg")), dir.path()}) {
        try {
            PhotoImport::prepare(path);
            QFAIL("nothing was read, and yet a photo came back");
        } catch (const DataError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
    }
}

QTEST_GUILESS_MAIN(TestPhotoImport)
#include "tst_photoimport.moc"
