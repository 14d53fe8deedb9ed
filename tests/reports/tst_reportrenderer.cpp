/*
 * Tests saving and loading a prepared report, the errors given for damaged or unsupported files,
 * how report fonts measure and place glyphs, painting a page into an image, and writing PDFs.
 * everyField builds a two-page report with every field set away from its default. compareReports
 * checks a loaded report against it field by field. The PDF checks read the written file as
 * Latin-1 text and search it with regular expressions. Every test puts its files in the one
 * temporary directory m_dir, each under a name of its own, so tests do not meet each other's
 * files.
 */
#include "core/DataError.h"
#include "reports/PreparedReport.h"
#include "reports/ReportRenderer.h"
#include "reports/ReportText.h"
#include "util/DataErrorText.h"
#include "util/ReportFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a one-line text item. The line starts 2 units right of the box's left edge, and its
// baseline lies 1 + ReportBaselineFactor × font height below the box's top. The line's width is a
// fixed 40, not measured.
PreparedItem textItem(const QString& name, const QRectF& rect, const QString& text) {
    PreparedItem item;
    item.name = name;
    item.rect = rect;
    item.font.face = QStringLiteral("宋体");
    item.font.points = 12;
    item.text = text;
    item.lines.push_back({rect.topLeft() + QPointF(2, 1 + ReportBaselineFactor * item.font.height()), text, 40});
    return item;
}

// Two pages holding every kind of field with values other than the defaults.
PreparedReport everyField() {
    PreparedReport report;
    // In pdfPagesAtTheirOwnSizes, 2100 × 2970 units come out as an A4 page in points and 4200 ×
    // 2970 as A3 landscape.
    PreparedPage first = blankPage(2100, 2970);
    // Fractional coordinates and widths must come back exactly, since QCOMPARE compares the
    // doubles as they are.
    PreparedItem box = textItem(QStringLiteral("Memo1"), QRectF(10.5, 20.25, 300.75, 60), QStringLiteral("施工日志"));
    box.frame = ReportFrame{FrameLeft | FrameBottom, 2.5, QColor(200, 0, 0)};
    box.fill = QColor(200, 220, 240);
    box.font = ReportFontSpec{QStringLiteral("华文中宋"), 14, true, QColor(0, 0, 255)};
    // The text and lines set by textItem are replaced: two lines, one mixing Chinese and Latin.
    box.text = QStringLiteral("第一行\n第二行 Concrete");
    box.lines = {{QPointF(12.5, 35.75), QStringLiteral("第一行"), 42.125},
                 {QPointF(12.5, 55.75), QStringLiteral("第二行 Concrete"), 120.5}};
    first.items.push_back(box);
    PreparedItem line;
    line.kind = ReportObject::Kind::Line;
    line.rect = QRectF(150, 100, 0, 400);
    first.items.push_back(line);
    // Only a name and a rect are set, so the default kind, frame, fill and font must round-trip as
    // well.
    PreparedItem empty;
    empty.name = QStringLiteral("Empty");
    empty.rect = QRectF(1, 2, 3, 4);
    first.items.push_back(empty);
    report.pages.push_back(first);
    PreparedPage second = blankPage(4200, 2970);
    second.items.push_back(textItem(QStringLiteral("Memo2"), QRectF(0, 0, 100, 30), QStringLiteral("晴")));
    PreparedItem photo;
    photo.kind = ReportObject::Kind::Image;
    photo.rect = QRectF(10, 40, 200, 150);
    // The explicit length keeps the embedded zero byte, where a plain C string would end. The
    // bytes are compared as they are and never decoded.
    photo.image = QByteArray("\xff\xd8 a photo \0 with a zero \xff\xd9", 26);
    second.items.push_back(photo);
    report.pages.push_back(second);
    // The second cut has empty strings, so empty text fields must load back as empty.
    report.cuts = {{0, 0, QStringLiteral("2026/12/9"), QStringLiteral("工作计划")}, {1, 0, QString(), QString()}};
    return report;
}

void compareLine(const PreparedTextLine& a, const PreparedTextLine& b) {
    QCOMPARE(a.pos, b.pos);
    QCOMPARE(a.text, b.text);
    QCOMPARE(a.width, b.width);
}

void compareItem(const PreparedItem& a, const PreparedItem& b) {
    QCOMPARE(a.kind, b.kind);
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.rect, b.rect);
    QCOMPARE(a.frame.sides, b.frame.sides);
    QCOMPARE(a.frame.width, b.frame.width);
    QCOMPARE(a.frame.colour, b.frame.colour);
    QCOMPARE(a.fill, b.fill);
    // An unset fill must load as unset, not as some colour.
    QCOMPARE(a.fill.isValid(), b.fill.isValid());
    QCOMPARE(a.font.face, b.font.face);
    QCOMPARE(a.font.points, b.font.points);
    QCOMPARE(a.font.bold, b.font.bold);
    QCOMPARE(a.font.colour, b.font.colour);
    QCOMPARE(a.text, b.text);
    QCOMPARE(a.image, b.image);
    // On a mismatch QCOMPARE returns from this helper, so the loop below never indexes past the
    // shorter list.
    QCOMPARE(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i)
        compareLine(a.lines[i], b.lines[i]);
}

void compareReports(const PreparedReport& a, const PreparedReport& b) {
    // Each size is compared before its loop, and on a mismatch QCOMPARE leaves this function
    // before any index runs past the shorter list.
    QCOMPARE(a.cuts.size(), b.cuts.size());
    for (size_t i = 0; i < a.cuts.size(); ++i) {
        QCOMPARE(a.cuts[i].page, b.cuts[i].page);
        QCOMPARE(a.cuts[i].item, b.cuts[i].item);
        QCOMPARE(a.cuts[i].row, b.cuts[i].row);
        QCOMPARE(a.cuts[i].caption, b.cuts[i].caption);
    }
    QCOMPARE(a.pages.size(), b.pages.size());
    for (size_t p = 0; p < a.pages.size(); ++p) {
        const PreparedPage& x = a.pages[p];
        const PreparedPage& y = b.pages[p];
        QCOMPARE(x.width, y.width);
        QCOMPARE(x.height, y.height);
        QCOMPARE(x.paperWidth, y.paperWidth);
        QCOMPARE(x.paperHeight, y.paperHeight);
        QCOMPARE(x.landscape, y.landscape);
        QCOMPARE(x.items.size(), y.items.size());
        for (size_t i = 0; i < x.items.size(); ++i) {
            compareItem(x.items[i], y.items[i]);
            // QCOMPARE only leaves compareItem, so this check stops at the first item that differs
            // instead of reporting every later one.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

// Saves into memory, so tests can edit the bytes of a file before loading them.
QByteArray saved(const PreparedReport& report) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    report.save(buffer);
    return buffer.data();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each page's MediaBox in points, in page order, as the file holds them.
QList<QSize> pdfPageSizes(const QString& path) {
    // Latin-1 maps every byte to one character, so the binary streams in the file cannot break the
    // text search.
    const QString pdf = QString::fromLatin1(readAll(path));
    // The optional spaces accept both spacings of the array. Sizes may be fractional: A4 is about
    // 595.28 × 841.89 points, which rounds to 595 × 842.
    static const QRegularExpression mediaBox(QStringLiteral("/MediaBox ?\\[ ?0 0 ([0-9.]+) ([0-9.]+) ?\\]"));
    QList<QSize> sizes;
    for (auto it = mediaBox.globalMatch(pdf); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes << QSize(qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble()));
    }
    return sizes;
}

int pdfPageCount(const QString& path) {
    // The negative lookahead skips "/Type /Pages", the node that lists the pages, so only the page
    // objects are counted.
    static const QRegularExpression pageObject(QStringLiteral("/Type /Page(?!s)"));
    return int(QString::fromLatin1(readAll(path)).count(pageObject));
}

// A4 (210 × 297 mm) and A3 landscape in points, rounded as pdfPageSizes rounds them.
const QSize A4Points(595, 842);
const QSize A3LandscapePoints(1191, 842);

} // namespace

class TestReportRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void roundTripOfEmptyReport();
    void readsFilesOfTheFirstVersion();
    void malformedFiles_data();
    void malformedFiles();
    void everyTruncationIsRejected();
    void unwritableFile();
    void reportFontMeasuresAsItDraws();
    void glyphsAreTheCharactersOwn_data();
    void glyphsAreTheCharactersOwn();
    void fontCacheEndsWithTheApplication();
    void lineRectHoldsTheBaseline();
    void pdfPagesAtTheirOwnSizes_data();
    void pdfPagesAtTheirOwnSizes();
    void pdfKeepsChineseAsText();
    void pdfStoppedByProgress();
    void pdfStoppedWhileFinished();
    void pdfUnwritable();
    void paintPageFillAndFrame();
    void paintPageClipsTextToItsBox();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestReportRenderer::roundTrip() {
    const PreparedReport report = everyField();
    const QString path = m_dir.filePath(QStringLiteral("round.qrp"));
    // Loads through both a file path and a device; each must give back every field.
    report.saveToFile(path);
    compareReports(PreparedReport::loadFromFile(path), report);

    QBuffer buffer;
    buffer.setData(saved(report));
    buffer.open(QIODevice::ReadOnly);
    compareReports(PreparedReport::load(buffer), report);
}

void TestReportRenderer::roundTripOfEmptyReport() {
    const QString path = m_dir.filePath(QStringLiteral("empty.qrp"));
    PreparedReport().saveToFile(path);
    QVERIFY(PreparedReport::loadFromFile(path).pages.empty());
}

// Files of the first version have no list of cut boxes after the pages.
void TestReportRenderer::readsFilesOfTheFirstVersion() {
    PreparedReport report = everyField();
    report.cuts.clear();
    // Nor were there images then: the photo is the second page's last item.
    report.pages[1].items.pop_back();
    QByteArray first = saved(report);
    // With no cuts, the cut list is only its 4-byte count at the end of the file.
    first.chop(4); // the count of cut boxes
    // Byte 7 is the lowest byte of the big-endian version number that follows the magic, as
    // malformedFiles_data notes.
    first[7] = 1;
    QBuffer buffer(&first);
    buffer.open(QIODevice::ReadOnly);
    compareReports(PreparedReport::load(buffer), report);
}

void TestReportRenderer::malformedFiles_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray good = saved(everyField());
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    QByteArray future = good;
    future[7] = 4; // the version follows the magic, big-endian
    // Version 2 files have no image items.
    QByteArray imageInVersion2 = good;
    imageInVersion2[7] = 2;
    QByteArray ancient = good;
    ancient[7] = 0;
    PreparedReport wrongCut = everyField();
    // The first page's items are at indexes 0 to 2, so an item index of 3 is one past the end and
    // loading must refuse it.
    wrongCut.cuts.push_back({0, 3, QString(), QString()}); // the first page has three items
    QByteArray trailing = good + QByteArray("xyz");

    // The fragments start with the closing quote that follows the path, so they match the text
    // after the file's name.
    const QString notOurs = QStringLiteral("”不是报表文件。");
    const QString damaged = QStringLiteral("”已损坏或不完整。");
    // Here the fragment is the text before the path.
    QTest::newRow("missing") << false << QByteArray() << QStringLiteral("无法打开文件“");
    QTest::newRow("empty") << true << QByteArray() << notOurs;
    QTest::newRow("text file") << true << QByteArray("日志 2024-05-01 晴\n混凝土浇筑\n") << notOurs;
    QTest::newRow("wrong magic") << true << wrongMagic << notOurs;
    QTest::newRow("future version") << true << future << QStringLiteral("”的版本（4）不受支持。");
    QTest::newRow("an image in a version 2 file") << true << imageInVersion2 << damaged;
    QTest::newRow("version 0") << true << ancient << QStringLiteral("”的版本（0）不受支持。");
    QTest::newRow("cut box that is not there") << true << saved(wrongCut) << damaged;
    QTest::newRow("truncated in half") << true << good.left(good.size() / 2) << damaged;
    QTest::newRow("last byte missing") << true << good.left(good.size() - 1) << damaged;
    QTest::newRow("header only") << true << good.left(8) << damaged;
    QTest::newRow("trailing bytes") << true << trailing << damaged;
}

void TestReportRenderer::malformedFiles() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    // Each row writes a file named after its data tag. The "missing" row never creates its file.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".qrp"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString text = dataErrorOf([&] { PreparedReport::loadFromFile(path); });
    // The error text must give both the problem and the path of the file.
    QVERIFY2(text.contains(message), qPrintable(text));
    QVERIFY2(text.contains(path), qPrintable(text));
}

// Cut anywhere, a file is refused with an error and never read as a shorter report.
void TestReportRenderer::everyTruncationIsRejected() {
    const QByteArray good = saved(everyField());
    // Every prefix from empty up to one byte short must fail. None may load as a smaller report.
    for (qsizetype length = 0; length < good.size(); ++length) {
        QBuffer buffer;
        buffer.setData(good.left(length));
        buffer.open(QIODevice::ReadOnly);
        const QString text = dataErrorOf([&] { PreparedReport::load(buffer); });
        QVERIFY2(!text.isEmpty(), qPrintable(QString::number(length)));
    }
}

void TestReportRenderer::unwritableFile() {
    // The folder does not exist, so the file cannot be opened. The whole message is compared.
    const QString path = m_dir.filePath(QStringLiteral("no such folder/report.qrp"));
    QCOMPARE(dataErrorOf([&] { everyField().saveToFile(path); }), QStringLiteral("无法写入文件“%1”。").arg(path));
}

void TestReportRenderer::reportFontMeasuresAsItDraws() {
    const ReportFontSpec style{QStringLiteral("宋体"), 10, true, Qt::black};
    const QFont font = reportFont(style, ReportFontScale);
    // The pixel size is the spec's height times the scale it was asked for.
    QCOMPARE(font.pixelSize(), style.height() * ReportFontScale);
    QCOMPARE(font.weight(), QFont::Bold);
    // Hinting and kerning are both off, settings the test's name ties to measuring matching
    // drawing.
    QCOMPARE(font.hintingPreference(), QFont::PreferNoHinting);
    QVERIFY(!font.kerning());
    QCOMPARE(reportFont(ReportFontSpec{QStringLiteral("宋体"), 10, false, Qt::black}, 1).weight(), QFont::Normal);
}

void TestReportRenderer::glyphsAreTheCharactersOwn_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("latinFamily");
    QTest::addColumn<QString>("cjkFamily");
    // Which installed family supplies the Latin and the CJK glyphs: the same family for both in
    // the first row, a different one for each in the second.
    QTest::newRow("宋体") << "宋体" << false << "Noto Serif CJK SC"
                          << "Noto Serif CJK SC";
    QTest::newRow("Arial bold") << "Arial" << true << "Liberation Sans"
                                << "Noto Sans CJK SC";
}

// Each character is drawn with the glyph its face maps it to (digits after
// letters too, which shaping would swap for other forms), from the first
// family that has it, where layout measured it.
void TestReportRenderer::glyphsAreTheCharactersOwn() {
    QFETCH(QString, face);
    QFETCH(bool, bold);
    QFETCH(QString, latinFamily);
    QFETCH(QString, cjkFamily);
    const ReportFontSpec font{face, 11, bold, Qt::black};
    const QString text = QStringLiteral("C30混凝土 EDIT-42 第3层");
    // toUcs4 gives one entry per code point, so at counts characters and must advance by one for
    // each glyph.
    const QList<uint> chars = text.toUcs4();
    qsizetype at = 0;
    for (const QGlyphRun& run : reportGlyphRuns(font, text)) {
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i, ++at) {
            QVERIFY(at < chars.size());
            const char32_t c = chars[at];
            const QString character = QString::fromUcs4(&c, 1);
            // The glyph must be the one the run's font gives the lone character, so shaping has
            // not replaced it.
            QCOMPARE(run.glyphIndexes()[i], run.rawFont().glyphIndexesForString(character).front());
            QCOMPARE(run.rawFont().familyName(), c < 0x80 ? latinFamily : cjkFamily);
            const double left = measureReportText(font, text.left(at));
            // Unscaled, each glyph's x must equal the measured width of the text before it. For
            // example, the first glyph sits at 0.
            QVERIFY2(qAbs(run.positions()[i].x() / ReportFontScale - left) < 1e-6, qPrintable(character));
            // All glyphs sit on one baseline at y 0.
            QCOMPARE(run.positions()[i].y(), 0.0);
        }
    }
    // Every character received exactly one glyph, with none left over.
    QCOMPARE(at, chars.size());
}

// The faces measured with are the application's: they go when it goes, and
// come back as they were when measuring starts again.
void TestReportRenderer::fontCacheEndsWithTheApplication() {
    const ReportFontSpec font{QStringLiteral("宋体"), 9, false, Qt::black};
    const QString text = QStringLiteral("施工日志 C30");
    const double width = measureReportText(font, text);
    const auto cache = [] {
        // The font cache is looked for as a direct child of the application named
        // "reportFontCache".
        return QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("reportFontCache"),
                                                                 Qt::FindDirectChildrenOnly);
    };
    QVERIFY(cache());
    delete cache(); // as the application's end does
    QVERIFY(!cache());
    // Measuring again must build the cache anew and give the same width as before.
    QCOMPARE(measureReportText(font, text), width);
    QVERIFY(cache());
}

void TestReportRenderer::lineRectHoldsTheBaseline() {
    PreparedItem item = textItem(QStringLiteral("Memo"), QRectF(10, 20, 200, 40), QStringLiteral("晴"));
    const PreparedTextLine& line = item.lines.front();
    const QRectF slot = preparedLineRect(item, line);
    const double height = item.font.height();
    // The slot is 1 unit taller than the font above the line and 1 below it.
    QCOMPARE(slot.height(), height + 2);
    QCOMPARE(slot.left(), line.pos.x());
    QCOMPARE(slot.width(), line.width);
    QCOMPARE(line.pos.y() - slot.top(), 1 + ReportBaselineFactor * height);
    // For example, with the rect's top at 20 the baseline is at 21 + ReportBaselineFactor × h, and
    // subtracting that same offset brings the slot's top back to 20.
    QCOMPARE(slot.top(), item.rect.top()); // the first line's slot starts at the box's top
}

void TestReportRenderer::pdfPagesAtTheirOwnSizes_data() {
    QTest::addColumn<bool>("withProgress");
    QTest::newRow("with progress") << true;
    QTest::newRow("without progress") << false;
}

void TestReportRenderer::pdfPagesAtTheirOwnSizes() {
    QFETCH(bool, withProgress);
    PreparedReport report;
    // Mixed sizes, so each PDF page must take its own size rather than the first page's.
    report.pages = {blankPage(2100, 2970), blankPage(4200, 2970), blankPage(2100, 2970)};
    for (PreparedPage& p : report.pages)
        p.items.push_back(textItem(QStringLiteral("Memo"), QRectF(50, 50, 300, 40), QStringLiteral("施工日志")));
    const QString path = m_dir.filePath(QStringLiteral("sizes.pdf"));
    QList<int> progress;
    // Records each page count and returns true so writing goes on.
    const auto record = [&](int pages) {
        progress << pages;
        return true;
    };
    QVERIFY(ReportRenderer::writePdf(report, path, withProgress ? ReportRenderer::Progress(record) : nullptr));
    // Each page once, in order; then the last page again while the file is finished.
    while (progress.size() > 3 && progress.back() == 3)
        progress.removeLast();
    // Without progress a null callback is passed, and nothing is recorded.
    QCOMPARE(progress, withProgress ? (QList<int>{1, 2, 3}) : QList<int>());
    QCOMPARE(pdfPageCount(path), 3);
    QCOMPARE(pdfPageSizes(path), (QList<QSize>{A4Points, A3LandscapePoints, A4Points}));
}

void TestReportRenderer::pdfKeepsChineseAsText() {
    PreparedReport report;
    report.pages = {blankPage(2100, 2970)};
    report.pages[0].items.push_back(
        textItem(QStringLiteral("Memo"), QRectF(50, 50, 300, 40), QStringLiteral("施工日志")));
    const QString path = m_dir.filePath(QStringLiteral("text.pdf"));
    QVERIFY(ReportRenderer::writePdf(report, path));
    const QByteArray pdf = readAll(path);
    // An embedded CJK font with a map back to the characters: text, not outlines.
    QVERIFY(pdf.contains("/FontFile2"));
    QVERIFY(pdf.contains("/ToUnicode"));
    QVERIFY(pdf.contains("CJK"));
}

void TestReportRenderer::pdfStoppedByProgress() {
    PreparedReport report;
    report.pages = {blankPage(2100, 2970), blankPage(2100, 2970), blankPage(2100, 2970)};
    const QString path = m_dir.filePath(QStringLiteral("stopped.pdf"));
    QList<int> progress;
    // Returns true for page 1 and false for page 2, so writing stops after the second page and
    // writePdf returns false.
    QVERIFY(!ReportRenderer::writePdf(report, path, [&](int pages) {
        progress << pages;
        return pages < 2;
    }));
    QCOMPARE(progress, (QList<int>{1, 2}));
    QVERIFY(!QFile::exists(path));

    // An earlier file of that name is left as it was, and no temporary file stays.
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    // This time writing stops at the first page.
    QVERIFY(!ReportRenderer::writePdf(report, path, [](int) { return false; }));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    // Only the earlier file matches the prefix, so no temporary file was left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList{QStringLiteral("stopped*")}, QDir::Files),
             QStringList{QStringLiteral("stopped.pdf")});
}

// After the last page, progress is told it again while the file is finished;
// stopping then leaves no file either, and an earlier one as it was.
void TestReportRenderer::pdfStoppedWhileFinished() {
    PreparedReport report;
    report.pages = {blankPage(2100, 2970), blankPage(2100, 2970)};
    report.pages[1].items.push_back(
        textItem(QStringLiteral("Memo"), QRectF(50, 50, 300, 40), QStringLiteral("施工日志")));
    const QString path = m_dir.filePath(QStringLiteral("finishing.pdf"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    QList<int> progress;
    QVERIFY(!ReportRenderer::writePdf(report, path, [&](int pages) {
        progress << pages;
        // Returns true until page 2 has been reported twice: 1 gives true, the first 2 gives true,
        // and the second 2, told while finishing, gives false.
        return progress.count(2) < 2;
    }));
    QCOMPARE(progress, (QList<int>{1, 2, 2}));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(m_dir.path()).entryList(QStringList{QStringLiteral("finishing*")}, QDir::Files),
             QStringList{QStringLiteral("finishing.pdf")});
}

void TestReportRenderer::pdfUnwritable() {
    PreparedReport report;
    report.pages = {blankPage(2100, 2970)};
    const QString path = m_dir.filePath(QStringLiteral("no such folder/out.pdf"));
    // The same message as saving a report into a folder that does not exist.
    QCOMPARE(dataErrorOf([&] { ReportRenderer::writePdf(report, path); }),
             QStringLiteral("无法写入文件“%1”。").arg(path));
}

// At 2 pixels a unit: a filled box with a 3-unit frame on its left and bottom.
void TestReportRenderer::paintPageFillAndFrame() {
    PreparedPage p;
    p.width = 200;
    p.height = 200;
    PreparedItem box;
    box.rect = QRectF(20, 30, 100, 50);
    box.fill = QColor(255, 0, 0);
    box.frame = ReportFrame{FrameLeft | FrameBottom, 3, QColor(0, 0, 255)};
    p.items.push_back(box);

    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Twice PerInch as the resolution gives 2 pixels a unit. The box (20, 30, 100, 50) lands on
    // pixels (40, 60) to (240, 160), and its 3-unit frame is 6 pixels wide.
    ReportRenderer::scaleToUnits(painter, 2 * ReportUnits::PerInch, 2 * ReportUnits::PerInch);
    ReportRenderer::paintPage(painter, p);
    painter.end();

    // x 140 and y 110 are the middle of the box. The checks beside them fall on the left edge at
    // 40 and the bottom edge at 160, 4 pixels inside the right edge at 240 and 2 below the top at
    // 60, and then outside the box.
    QCOMPARE(image.pixelColor(140, 110), QColor(255, 0, 0)); // inside the box
    QCOMPARE(image.pixelColor(40, 110), QColor(0, 0, 255));  // on the left side
    QCOMPARE(image.pixelColor(140, 160), QColor(0, 0, 255)); // on the bottom side
    QCOMPARE(image.pixelColor(236, 110), QColor(255, 0, 0)); // no right side
    QCOMPARE(image.pixelColor(140, 62), QColor(255, 0, 0));  // no top side
    QCOMPARE(image.pixelColor(140, 40), QColor(Qt::white));  // above the box
    QCOMPARE(image.pixelColor(260, 110), QColor(Qt::white)); // right of the box
}

void TestReportRenderer::paintPageClipsTextToItsBox() {
    PreparedPage p;
    p.width = 400;
    p.height = 100;
    // In pixels the box spans (40, 40) to (160, 100), a rect of 120 × 60.
    PreparedItem box =
        textItem(QStringLiteral("Memo"), QRectF(20, 20, 60, 30), QStringLiteral("混凝土浇筑施工日志记录"));
    box.lines.front().width = 200; // runs far beyond the box
    p.items.push_back(box);

    QImage image(800, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ReportRenderer::scaleToUnits(painter, 2 * ReportUnits::PerInch, 2 * ReportUnits::PerInch);
    ReportRenderer::paintPage(painter, p);
    painter.end();

    // A null QRect, which the first pixel united into it replaces. After that each pixel widens
    // the bounds.
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                inked |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!inked.isEmpty());
    QVERIFY2(
        QRect(40, 40, 120, 60).contains(inked),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(inked.x()).arg(inked.y()).arg(inked.width()).arg(inked.height())));
    // The box's right edge is at pixel 160. Ink near it shows the text was cut at the box, not
    // stopped short of it.
    QVERIFY(inked.right() >= 150); // the text reached the box's right edge before it was cut
}

QTEST_MAIN(TestReportRenderer)
#include "tst_reportrenderer.moc"
