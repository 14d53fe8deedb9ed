// The photos a report prints, read from the diary as stored.
#include "reports/PhotoPages.h"
#include "reports/ReportRenderer.h"
#include "util/HostileJpeg.h"

#include <QImageReader>
#include <QPainter>
#include <QTest>

using HostileJpeg::claiming;
using HostileJpeg::picture;

namespace {

// The picture PhotoPages puts in the first photo's box.
QByteArray printedPicture(const QByteArray& jpeg) {
    const std::vector<PreparedPage> pages =
        photoPages(ReportPageSetup{}, QStringLiteral("2026年12月1日"), {{jpeg, QStringLiteral("基坑"), QDateTime()}});
    for (const PreparedItem& item : pages.at(0).items)
        if (item.kind == ReportObject::Kind::Image)
            return item.image;
    return QByteArray("no picture box");
}

QSize sizeOf(const QByteArray& jpeg) {
    QBuffer buffer;
    buffer.setData(jpeg);
    return QImageReader(&buffer, "jpeg").size();
}

// The pixels of a page of one picture box (300 × 200 units at (50, 50)),
// painted at two pixels a unit: the box from (100, 100) to (700, 500).
QImage paintedBox(const QByteArray& jpeg) {
    PreparedPage page;
    page.width = 400;
    page.height = 300;
    PreparedItem box;
    box.kind = ReportObject::Kind::Image;
    box.rect = QRectF(50, 50, 300, 200);
    box.image = jpeg;
    page.items.push_back(box);
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ReportRenderer::scaleToUnits(painter, 2 * ReportUnits::PerInch, 2 * ReportUnits::PerInch);
    ReportRenderer::paintPage(painter, page);
    painter.end();
    return image;
}

int nonWhitePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != qRgb(255, 255, 255);
    return count;
}

} // namespace

class TestReportPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedPhotosPrintedAtMostAtTheirSize_data();
    void storedPhotosPrintedAtMostAtTheirSize();
    void damagedPictureLeavesItsBoxEmpty_data();
    void damagedPictureLeavesItsBoxEmpty();
};

void TestReportPictures::storedPhotosPrintedAtMostAtTheirSize_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QSize>("printed"); // invalid: the box stays empty
    QTest::addColumn<bool>("asStored");
    const QByteArray small = picture(QSize(64, 48));
    const QByteArray progressive = picture(QSize(64, 48), true);
    QTest::newRow("small, as stored") << picture(QSize(800, 600)) << QSize(800, 600) << true;
    QTest::newRow("largest stored, shrunk") << picture(QSize(2560, 1440)) << QSize(1200, 675) << false;
    QTest::newRow("progressive, shrunk") << picture(QSize(1440, 2560), true) << QSize(675, 1200) << false;
    // More than a diary stores: refused by the header, nothing decoded.
    QTest::newRow("progressive, claiming 30000×30000") << claiming(progressive, 30000, 30000) << QSize() << false;
    QTest::newRow("claiming 4000×3000") << claiming(small, 4000, 3000) << QSize() << false;
    // Within the stored size, but the decoder finds the data short.
    QTest::newRow("claiming 2560×1920") << claiming(small, 2560, 1920) << QSize() << false;
    QTest::newRow("progressive, claiming 2000×2000") << claiming(progressive, 2000, 2000) << QSize() << false;
}

// A stored photo prints at no more than PrintedPhotoEdge; one larger than a
// diary stores, or damaged, leaves its box empty instead of being decoded at
// its claim.
void TestReportPictures::storedPhotosPrintedAtMostAtTheirSize() {
    QFETCH(QByteArray, stored);
    QFETCH(QSize, printed);
    QFETCH(bool, asStored);
    const QByteArray jpeg = printedPicture(stored);
    if (!printed.isValid()) {
        QCOMPARE(jpeg, QByteArray());
        return;
    }
    QCOMPARE(sizeOf(jpeg), printed);
    QCOMPARE(jpeg == stored, asStored);
}

void TestReportPictures::damagedPictureLeavesItsBoxEmpty_data() {
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("painted");
    QTest::newRow("whole") << picture(QSize(300, 200)) << true;
    QTest::newRow("claiming 1200×800") << claiming(picture(QSize(300, 200)), 1200, 800) << false;
    QTest::newRow("progressive, claiming 1200×800") << claiming(picture(QSize(300, 200), true), 1200, 800) << false;
    QTest::newRow("cut short") << picture(QSize(300, 200)).chopped(200) << false;
}

// The renderer reads every picture through the same reader: a damaged one is
// not drawn as the decoder would make it up.
void TestReportPictures::damagedPictureLeavesItsBoxEmpty() {
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, painted);
    const QImage page = paintedBox(jpeg);
    const int inked = nonWhitePixels(page.copy(102, 102, 596, 396)); // inside the box's frame
    if (painted)
        QVERIFY2(inked > 596 * 396 / 2, qPrintable(QString::number(inked)));
    else
        QCOMPARE(inked, 0);
}

QTEST_MAIN(TestReportPictures)
#include "tst_reportpictures.moc"
