#include "core/Session.h"
#include "gui/reports/ReportPrinting.h"
#include "reports/ArchiveVolume.h"
#include "reports/PageComposer.h"
#include "reports/ReportRenderer.h"
#include "reports/StatisticsPages.h"
#include "stats/DiaryStatistics.h"
#include "util/GuiTestMain.h"
#include "util/ReportFixtures.h"

#include <QPrinter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Characters whose glyphs the CJK faces share with radicals and other
// look-alikes (⼯ ⽇ ⼈ ⼟ ⼀ ⼆ ⼤ ⼩ ⼿ ⽂ ⽊ ⽓ ⽔ ⽡ ⽩ ⽬ ⾏ ⾬ ⾯ ⽆ ⽀ ⾄ ⽌ ⽉ ⻓ ⻛ ⻚),
// and spaces, whose glyph the faces also give TAB.
const QString LookAlikes = u"施工 第1页 工日人土一二大小手文木气水瓦白目行雨面无支至止月长风页"_s;
const QString LatinWithSpaces = u"C30 EDIT 42 No. 7"_s;

// The ways the program writes a PDF file.
enum class Route { SavedReport, PrintedToFile, ArchiveVolume, Statistics };

// One A4 page: the text in 宋体, a line of Latin letters in Arial below it.
PreparedReport reportOf(const QString& text) {
    PreparedReport report;
    report.pages.push_back(blankPage(2100, 2970));
    std::vector<PreparedItem>& items = report.pages.back().items;
    items.push_back(preparedTextBox(QRectF(60, 80, 650, 40), text, pageFont(u"宋体"_s, 12), ReportHAlign::Left));
    items.push_back(
        preparedTextBox(QRectF(60, 160, 650, 40), LatinWithSpaces, pageFont(u"Arial"_s, 12), ReportHAlign::Left));
    return report;
}

// Writes the text into a PDF file the way the route does; false when it did not.
bool writeThrough(Route route, const QString& text, const QString& path) {
    switch (route) {
    case Route::SavedReport:
        return ReportRenderer::writePdf(reportOf(text), path);
    case Route::PrintedToFile: {
        ReportPrinting::setPrinterNamesHook([] { return QStringList{u"Test Printer"_s}; });
        ReportPrinting::setPrintDialogHook([&path](QPrinter& printer, int, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        });
        const auto restore = qScopeGuard([] {
            ReportPrinting::setPrintDialogHook({});
            ReportPrinting::setPrinterNamesHook({});
        });
        QWidget window;
        printPreparedReport(reportOf(text), &window);
        return QFile::exists(path);
    }
    case Route::ArchiveVolume: {
        DiaryReportsFixture f;
        const QDate date(2026, 12, 9);
        f.addDay(date.startOfDay(), {{"hd_fair", text}});
        ArchiveVolume volume(
            *f.reports.daySheetA4(), *f.module.days(), VolumeDays::inRange(*f.module.days(), date, date), {},
            {f.session.user().project, f.session.user().name, f.session.user().position}, QDate(2026, 12, 13));
        return volume.writePdf(path);
    }
    case Route::Statistics: {
        DiaryFacts facts;
        facts.days.push_back({QDate(2026, 12, 9), u"雨"_s, u"晴"_s, 8, 14});
        facts.roster.insert(1, u"木工班"_s);
        facts.crewRows.push_back({0, 1, 12});
        const DiaryStatistics statistics(facts, QDate(2026, 12, 1), QDate(2026, 12, 31), StatsGrouping::Day,
                                         StatsThresholds{});
        return ReportRenderer::writePdf(
            statisticsPages(statistics, {}, StatisticsHeading{text, u"张工"_s, QDate(2026, 12, 13)}), path);
    }
    }
    return false;
}

// The radicals (the CJK and the Kangxi ones) a text holds.
QString radicalsIn(const QString& text) {
    QString radicals;
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x2E80 && c <= 0x2FDF)
            radicals += QString::fromUcs4(&c, 1);
    }
    return radicals;
}

} // namespace

Q_DECLARE_METATYPE(Route)

class TestPdfTextLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textComesBackAsDrawn_data();
    void textComesBackAsDrawn();
};

void TestPdfTextLayer::textComesBackAsDrawn_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<QString>("text");
    // Ghostscript 10.0 writes a character beyond the basic plane as its two
    // UTF-16 halves, whatever the file says; pdftotext reads it.
    QTest::addColumn<bool>("ghostscriptReadsIt");
    const std::pair<const char*, Route> routes[] = {{"saved report", Route::SavedReport},
                                                    {"printed to a file", Route::PrintedToFile},
                                                    {"archive volume", Route::ArchiveVolume},
                                                    {"statistics", Route::Statistics}};
    for (const auto& [name, route] : routes)
        QTest::addRow("%s: look-alikes", name) << route << LookAlikes << true;
    // Radicals typed as such are drawn with the glyphs of their look-alikes,
    // and come back as typed where the look-alikes are not drawn as well.
    QTest::newRow("saved report: radicals typed") << Route::SavedReport << u"部首⼯与⻚ ⽇⻓"_s << true;
    QTest::newRow("archive volume: radicals typed") << Route::ArchiveVolume << u"部首⽊与⾬ ⽔⻛"_s << true;
    // Characters beyond the basic plane, for whose glyphs the writer names no character.
    QTest::newRow("saved report: beyond the basic plane") << Route::SavedReport << u"𠀋𠂇 施工"_s << false;
    QTest::newRow("printed to a file: beyond the basic plane") << Route::PrintedToFile << u"𠀋𠂇 施工"_s << false;
    // A face that draws nothing else: the writer names none of its glyphs.
    QTest::newRow("saved report: only beyond the basic plane") << Route::SavedReport << u"𠀋𠂇"_s << false;
}

// What the pages drew comes back from the file as it is, as a reader's search
// and copying find it: each character as drawn, no radical for a character,
// and a space for a space, never TAB.
void TestPdfTextLayer::textComesBackAsDrawn() {
    QFETCH(Route, route);
    QFETCH(QString, text);
    QFETCH(bool, ghostscriptReadsIt);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"文本.pdf"_s);
    QVERIFY(writeThrough(route, text, path));

    const QString extracted = pdfText(path);
    QVERIFY2(extracted.contains(text), qPrintable(text + u" not in:\n"_s + extracted));
    // Nowhere on the pages (headings, page numbers, crews) a radical that was not typed.
    QCOMPARE(radicalsIn(extracted), radicalsIn(text));
    if (route == Route::SavedReport || route == Route::PrintedToFile)
        QVERIFY2(extracted.contains(LatinWithSpaces), qPrintable(extracted));

    const QString ghostscript = ghostscriptText(path);
    QVERIFY2(!ghostscript.contains(u'\t'), qPrintable(ghostscript));
    if (ghostscriptReadsIt)
        QVERIFY2(ghostscript.contains(text), qPrintable(text + u" not in:\n"_s + ghostscript));
    else
        QVERIFY2(ghostscript.contains(LatinWithSpaces), qPrintable(ghostscript));
}

GUI_TEST_MAIN(TestPdfTextLayer)
#include "tst_pdftextlayer.moc"
