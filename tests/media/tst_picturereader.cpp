/*
 * Tests PictureReader, which is given picture bytes and a name, can report the format and size
 * before decoding, and decodes on read() under an optional scaled edge and largest edge. Some rows
 * check that the picture comes back scaled to the asked edge in its own colours. Others check that
 * a header over the limits, or coded data short of what the header claims, raises DataError naming
 * the picture and the reason instead of returning an image. The last test checks that a colour
 * space carried in the JPEG comes back on the decoded image.
 */
#include "core/DataError.h"
#include "media/PictureReader.h"
#include "util/HostileJpeg.h"

#include <QColorSpace>
#include <QTest>

using HostileJpeg::claiming;
using HostileJpeg::picture;

namespace {

// Loose bounds, since JPEG coding shifts the pure red and blue of the test pictures by a few
// levels.
bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

} // namespace

class TestPictureReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picturesDecodedAtTheSizeAsked_data();
    void picturesDecodedAtTheSizeAsked();
    void refusedBeforeOrWhileDecoding_data();
    void refusedBeforeOrWhileDecoding();
    void colourProfileKept();
};

void TestPictureReader::picturesDecodedAtTheSizeAsked_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("scaledEdge"); // 0 for the picture's own size
    QTest::addColumn<QSize>("decoded");
    // A scaled edge of 0 leaves the picture at its own size.
    QTest::newRow("own size") << QSize(300, 200) << false << 0 << QSize(300, 200);
    QTest::newRow("own size, progressive") << QSize(300, 200) << true << 0 << QSize(300, 200);
    // A picture smaller than the asked edge is not enlarged: 300×200 stays 300×200 when 1200 is
    // asked.
    QTest::newRow("smaller than asked") << QSize(300, 200) << false << 1200 << QSize(300, 200);
    // 1600×800 asked for 200 is exactly one eighth on both sides: 200×100.
    QTest::newRow("an eighth exactly") << QSize(1600, 800) << false << 200 << QSize(200, 100);
    // Between eighths: 3000 × 7/8 = 2625 and 3000 × 6/8 = 2250, so 2560 needs a further scale;
    // 2000 × 2560 / 3000 = 1706.7, which comes back as 1707.
    QTest::newRow("between eighths") << QSize(3000, 2000) << false << 2560 << QSize(2560, 1707);
    // The longer edge here is the height: 2700 goes to 256, and 900 × 256 / 2700 = 85.3 gives a
    // width of 85.
    QTest::newRow("tall, progressive") << QSize(900, 2700) << true << 256 << QSize(85, 256);
}

// The picture comes back at the size asked for, in its own colours.
void TestPictureReader::picturesDecodedAtTheSizeAsked() {
    QFETCH(QSize, size);
    QFETCH(bool, progressive);
    QFETCH(int, scaledEdge);
    QFETCH(QSize, decoded);
    PictureReader reader(picture(size, progressive), QStringLiteral("a.jpg"));
    // Format and size are asked before any scaled edge is set, so they come from the header and
    // give the picture's own size.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), size);
    reader.setScaledEdge(scaledEdge);
    const QImage image = reader.read();
    QCOMPARE(image.size(), decoded);
    QVERIFY(isRed(image.pixel(decoded.width() / 8, decoded.height() / 2)));
    QVERIFY(isBlue(image.pixel(decoded.width() * 7 / 8, decoded.height() / 2)));
}

void TestPictureReader::refusedBeforeOrWhileDecoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("largestEdge"); // 0 for none
    QTest::addColumn<QString>("reason");
    const QByteArray small = picture(QSize(64, 48));
    const QByteArray progressive = picture(QSize(64, 48), true);
    // The decoder finds the coded data short of what the header claims.
    QTest::newRow("claiming 10000×10000") << claiming(small, 10000, 10000) << 0 << QStringLiteral("已损坏");
    QTest::newRow("progressive, claiming 10000×10000")
        << claiming(progressive, 10000, 10000) << 0 << QStringLiteral("已损坏");
    // Even a small overclaim is caught: the header says 400 rows, while the data holds only 48.
    QTest::newRow("claiming a little more") << claiming(small, 64, 400) << 0 << QStringLiteral("已损坏");
    QTest::newRow("cut short") << small.left(small.size() - 40) << 0 << QStringLiteral("已损坏");
    // The header alone refuses these: nothing is decoded.
    QTest::newRow("progressive, claiming 30000×30000")
        << claiming(progressive, 30000, 30000) << 0 << QStringLiteral("30000×30000 像素，太大");
    // With a largest edge set as well, the message still gives the claimed size.
    QTest::newRow("stored picture beyond its edge")
        << claiming(progressive, 30000, 30000) << 2560 << QStringLiteral("30000×30000 像素");
    // One pixel over the largest edge is enough for a refusal, and the message states the limit.
    QTest::newRow("stored picture one pixel wider")
        << picture(QSize(2561, 16)) << 2560 << QStringLiteral("长边最多 2560 像素");
    // A largest edge refuses a larger picture rather than shrinking it.
    QTest::newRow("thumbnail of a picture's size") << picture(QSize(400, 300)) << 256 << QStringLiteral("400×300");
    // The bytes start with JPEG markers, but no picture follows them.
    QTest::newRow("no picture") << QByteArray("\xFF\xD8\xFF\xE0 no more", 12) << 0 << QStringLiteral("已损坏");
}

// A picture larger than allowed, or one the decoder finds damaged, is refused
// with its name and the reason; a made-up grey picture never comes back.
void TestPictureReader::refusedBeforeOrWhileDecoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, largestEdge);
    QFETCH(QString, reason);
    PictureReader reader(bytes, QStringLiteral("现场"));
    reader.setLargestEdge(largestEdge);
    // A scaled edge is set in every row, so refusals also happen when a reduced picture is asked
    // for.
    reader.setScaledEdge(1200);
    try {
        const QImage image = reader.read();
        QFAIL(qPrintable(QStringLiteral("a picture of %1×%2 came back").arg(image.width()).arg(image.height())));
    } catch (const DataError& e) {
        // The name is quoted in the message.
        QVERIFY2(e.message().contains(QStringLiteral("“现场”")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// A photo's colour profile comes with its pixels, for the stored JPEG to keep.
void TestPictureReader::colourProfileKept() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    // Qt writes the colour space into the JPEG it saves, so the bytes carry a Display P3 profile.
    image.setColorSpace(QColorSpace::DisplayP3);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "JPEG"));
    PictureReader reader(jpeg, QStringLiteral("p3.jpg"));
    // The profile survives a decode scaled to half size.
    reader.setScaledEdge(32);
    QCOMPARE(reader.read().colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    PictureReader plain(picture(QSize(64, 48)), QStringLiteral("plain.jpg"));
    // The HostileJpeg picture carries no profile, and none is made up for it: the colour space
    // stays invalid.
    QVERIFY(!plain.read().colorSpace().isValid());
}

QTEST_GUILESS_MAIN(TestPictureReader)
#include "tst_picturereader.moc"
