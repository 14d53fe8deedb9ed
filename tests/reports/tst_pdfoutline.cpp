#include "core/DataError.h"
#include "reports/PageComposer.h"
#include "reports/PdfOutline.h"
#include "reports/PdfTextLayer.h"
#include "reports/ReportRenderer.h"
#include "util/FileSizeLimit.h"
#include "util/ReportFixtures.h"

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>

namespace {

// Characters whose glyphs the CJK faces share with radicals (土, 工, 页) among others.
const QStringList PageTexts = {QStringLiteral("晴天 ALPHA"), QStringLiteral("钢筋工 BRAVO"),
                               QStringLiteral("混凝土 CHARLIE"), QStringLiteral("模板 第4页 DELTA")};

// Two months with their days, and an entry without any under it; one title in
// plain ASCII, which qpdf stores in PDFDocEncoding rather than UTF-16.
std::vector<PdfOutlineEntry> monthsAndDays() {
    return {{QStringLiteral("2024年5月"), 0, {{QStringLiteral("5月1日"), 0, {}}, {QStringLiteral("5月2日 晴"), 2, {}}}},
            {QStringLiteral("2024年6月"), 3, {{QStringLiteral("6月1日"), 3, {}}}},
            {QStringLiteral("Appendix"), 1, {}}};
}

// A target that takes `capacity` bytes and refuses any more, as a disk does
// when it fills: the write that reaches the end is cut short, the next fails.
class LimitedDevice : public QIODevice {
public:
    explicit LimitedDevice(qint64 capacity) : m_capacity(capacity) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override {
        const qint64 taken = qMin(len, m_capacity - m_written);
        if (taken <= 0)
            return -1;
        m_written += taken;
        return taken;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

// The bytes of a page's content stream as the file holds them, still compressed.
QByteArray rawContents(QPDFObjectHandle page) {
    const std::shared_ptr<Buffer> data = page.getKey("/Contents").getRawStreamData();
    return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
}

// The outline as lines of text, two spaces of indent a level: the title, the
// page it opens (from 1) and, for entries with some under them, the /Count.
void describe(const std::vector<QPDFOutlineObjectHelper>& items, const std::map<QPDFObjGen, int>& pageIndex,
              const QString& indent, QStringList& lines) {
    for (QPDFOutlineObjectHelper item : items) {
        const auto page = pageIndex.find(item.getDestPage().getObjGen());
        QString line = indent % QString::fromStdString(item.getTitle()) % QStringLiteral(" p") %
                       (page == pageIndex.end() ? QStringLiteral("?") : QString::number(page->second + 1));
        if (item.getCount() != 0)
            line += QStringLiteral(" count%1").arg(item.getCount());
        lines << line;
        describe(item.getKids(), pageIndex, indent + QStringLiteral("  "), lines);
    }
}

// What a viewer walking the outline by hand would trip over: broken
// /First /Last /Prev /Next /Parent links, and destinations other than the top
// of the page at the reader's zoom.
void checkLinks(QPDFObjectHandle parent, QStringList& problems) {
    QPDFObjectHandle item = parent.getKey("/First");
    QPDFObjectHandle previous = QPDFObjectHandle::newNull();
    while (item.isDictionary()) {
        const QString name = QString::fromStdString(item.getKey("/Title").getUTF8Value());
        if (item.getKey("/Parent").getObjGen() != parent.getObjGen())
            problems << name % QStringLiteral(": /Parent");
        if (item.getKey("/Prev").getObjGen() != previous.getObjGen())
            problems << name % QStringLiteral(": /Prev");
        QPDFObjectHandle dest = item.getKey("/Dest");
        const QPDFObjectHandle::Rectangle box =
            QPDFPageObjectHelper(dest.getArrayItem(0)).getMediaBox().getArrayAsRectangle();
        if (dest.getArrayNItems() != 5 || !dest.getArrayItem(1).isNameAndEquals("/XYZ") ||
            !dest.getArrayItem(2).isNull() || dest.getArrayItem(3).getNumericValue() != box.ury ||
            !dest.getArrayItem(4).isNull())
            problems << name % QStringLiteral(": /Dest ") % QString::fromStdString(dest.unparse());
        if (item.hasKey("/First"))
            checkLinks(item, problems);
        previous = item;
        item = item.getKey("/Next");
    }
    if (parent.getKey("/Last").getObjGen() != previous.getObjGen())
        problems << QString::fromStdString(parent.getKey("/Title").getUTF8Value()) % QStringLiteral(": /Last");
}

std::map<QPDFObjGen, int> pageIndexOf(QPDF& pdf) {
    std::map<QPDFObjGen, int> index;
    const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
    for (size_t i = 0; i < pages.size(); ++i)
        index[pages[i].getObjGen()] = int(i);
    return index;
}

// The titles of every outline item in the file, reachable or not.
QStringList allTitles(QPDF& pdf) {
    QStringList titles;
    for (QPDFObjectHandle object : pdf.getAllObjects())
        if (object.isDictionary() && object.hasKey("/Title") && object.hasKey("/Parent"))
            titles << QString::fromStdString(object.getKey("/Title").getUTF8Value());
    titles.sort();
    return titles;
}

// The text pdftotext finds on one page (from 1), as it finds it.
QString pageText(const QString& path, int page) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return QStringLiteral("pdftotext (poppler-utils) is not installed");
    QProcess process;
    process.start(pdftotext,
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), path, QStringLiteral("-")});
    if (!process.waitForFinished() || process.exitCode() != 0)
        return QStringLiteral("pdftotext failed");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class TestPdfOutline : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_source;
    PdfTextLayer m_text;
    qint64 m_outputSize = 0;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString writeCopy(const QString& source, const QString& name, const std::vector<PdfOutlineEntry>& outline) {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly) || !PdfOutline::writeWithOutline(source, file, outline, m_text))
            return QString();
        return file.fileName();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_source = path(QStringLiteral("source.pdf"));
        // Painted as the program paints, which tells what it drew.
        std::vector<PreparedPage> pages;
        for (const QString& text : PageTexts) {
            pages.push_back(blankPage(2100, 2970));
            pages.back().items.push_back(preparedTextBox(QRectF(100, 100, 1500, 200), text,
                                                         pageFont(QStringLiteral("宋体"), 24), ReportHAlign::Left));
        }
        size_t next = 0;
        DrawnText drawn;
        {
            QPdfWriter writer(m_source);
            ReportRenderer::setUpPdfWriter(writer);
            QCOMPARE(ReportRenderer::paintPages(
                         writer,
                         [&]() -> const PreparedPage* { return next < pages.size() ? &pages[next++] : nullptr; }, {},
                         &drawn),
                     ReportRenderer::PaintResult::Done);
        }
        m_text = drawn.textLayer();
        QBuffer whole;
        whole.open(QIODevice::WriteOnly);
        QVERIFY(PdfOutline::writeWithOutline(m_source, whole, monthsAndDays(), m_text));
        m_outputSize = whole.size();
    }

    // The outline reads back as given, closed, with sound links; the pages are
    // the source's byte for byte and their text is still found.
    void outlineReadsBack() {
        const QString output = writeCopy(m_source, QStringLiteral("outline.pdf"), monthsAndDays());
        QVERIFY(!output.isEmpty());

        QPDF pdf;
        pdf.processFile(QFile::encodeName(output).constData());
        QPDFOutlineDocumentHelper outlines(pdf);
        QStringList lines;
        describe(outlines.getTopLevelOutlines(), pageIndexOf(pdf), QString(), lines);
        const QStringList expected = {QStringLiteral("2024年5月 p1 count-2"), QStringLiteral("  5月1日 p1"),
                                      QStringLiteral("  5月2日 晴 p3"),       QStringLiteral("2024年6月 p4 count-1"),
                                      QStringLiteral("  6月1日 p4"),          QStringLiteral("Appendix p2")};
        QCOMPARE(lines, expected);

        QPDFObjectHandle root = pdf.getRoot();
        QPDFObjectHandle outlineDict = root.getKey("/Outlines");
        QVERIFY(outlineDict.getKey("/Type").isNameAndEquals("/Outlines"));
        QCOMPARE(outlineDict.getKey("/Count").getIntValue(), 3);
        QVERIFY(root.getKey("/PageMode").isNameAndEquals("/UseOutlines"));
        QStringList problems;
        checkLinks(outlineDict, problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        QPDF original;
        original.processFile(QFile::encodeName(m_source).constData());
        QCOMPARE(pdf.getAllPages().size(), original.getAllPages().size());
        for (size_t i = 0; i < pdf.getAllPages().size(); ++i) {
            const QByteArray before = rawContents(original.getAllPages()[i]);
            QVERIFY(!before.isEmpty());
            QCOMPARE(rawContents(pdf.getAllPages()[i]), before);
        }
        for (int i = 0; i < PageTexts.size(); ++i)
            QCOMPARE(pageText(output, i + 1), PageTexts[i]);
    }

    // Writing the copy again leaves only the new outline, none of the old
    // items, and with no outline at all the bookmarks pane is not asked for.
    void replacesOutline_data() {
        QTest::addColumn<std::vector<PdfOutlineEntry>>("second");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("another") << std::vector<PdfOutlineEntry>{{QStringLiteral("目录"), 2, {}}}
                                 << QStringList{QStringLiteral("目录")};
        QTest::newRow("none") << std::vector<PdfOutlineEntry>{} << QStringList{};
    }

    void replacesOutline() {
        QFETCH(std::vector<PdfOutlineEntry>, second);
        QFETCH(QStringList, titles);
        const QString first = writeCopy(m_source, QStringLiteral("first.pdf"), monthsAndDays());
        QVERIFY(!first.isEmpty());
        const QString output = writeCopy(first, QStringLiteral("second.pdf"), second);
        QVERIFY(!output.isEmpty());

        QPDF pdf;
        pdf.processFile(QFile::encodeName(output).constData());
        QCOMPARE(allTitles(pdf), titles);
        QCOMPARE(QPDFOutlineDocumentHelper(pdf).hasOutlines(), !titles.isEmpty());
        QCOMPARE(pdf.getRoot().hasKey("/PageMode"), !titles.isEmpty());
        QCOMPARE(pageText(output, 4), PageTexts[3]);
    }

    void unreadableSource_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QFile whole(m_source);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("text") << true << QByteArray("施工日志\n2024-05-01 晴\n");
        QTest::newRow("first half of a PDF") << true << whole.read(whole.size() / 2);
    }

    void unreadableSource() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        const QString source = path(QStringLiteral("bad %1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())));
        if (exists) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        try {
            PdfOutline::writeWithOutline(source, target, monthsAndDays(), m_text);
            QFAIL("no DataError");
        } catch (const DataError& e) {
            QCOMPARE(e.message(), QStringLiteral("无法读取 PDF 文件“%1”。").arg(source));
        }
        QCOMPARE(target.size(), 0);
    }

    // The pages are checked before any writing: the target gets nothing.
    void pageOutOfRange_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("named");
        QTest::newRow("month past the end") << 4 << 3 << QStringLiteral("2024年6月");
        QTest::newRow("month before the start") << -1 << 3 << QStringLiteral("2024年6月");
        QTest::newRow("day past the end") << 3 << 4 << QStringLiteral("6月1日");
    }

    void pageOutOfRange() {
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, named);
        std::vector<PdfOutlineEntry> outline = monthsAndDays();
        outline[1].page = month;
        outline[1].children[0].page = day;
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        try {
            PdfOutline::writeWithOutline(m_source, target, outline, m_text);
            QFAIL("no DataError");
        } catch (const DataError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("“%1”").arg(named)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("只有 4 页")), qPrintable(e.message()));
        }
        QCOMPARE(target.size(), 0);
    }

    // A target that stops taking bytes anywhere, up to the very last one, makes
    // it return false; one that takes them all, true. On a file the last bytes
    // sit in its buffer until the end, so they are pushed out before returning.
    void refusedWrite_data() {
        QTest::addColumn<bool>("onFile");
        QTest::addColumn<qint64>("accepted");
        QTest::addColumn<bool>("written");
        QTest::newRow("device takes nothing") << false << qint64(0) << false;
        QTest::newRow("device full half way") << false << m_outputSize / 2 << false;
        QTest::newRow("device refuses the last byte") << false << m_outputSize - 1 << false;
        QTest::newRow("device takes it all") << false << m_outputSize << true;
        QTest::newRow("disk refuses the last byte") << true << m_outputSize - 1 << false;
        QTest::newRow("disk takes it all") << true << m_outputSize << true;
    }

    void refusedWrite() {
        QFETCH(bool, onFile);
        QFETCH(qint64, accepted);
        QFETCH(bool, written);
        if (!onFile) {
            LimitedDevice target(accepted);
            QCOMPARE(PdfOutline::writeWithOutline(m_source, target, monthsAndDays(), m_text), written);
            return;
        }
        QSaveFile target(path(QStringLiteral("full.pdf")));
        QVERIFY(target.open(QIODevice::WriteOnly));
        bool result = false;
        {
            FileSizeLimit limit(accepted);
            result = PdfOutline::writeWithOutline(m_source, target, monthsAndDays(), m_text);
        }
        QCOMPARE(result, written);
    }
};

QTEST_MAIN(TestPdfOutline)
#include "tst_pdfoutline.moc"
