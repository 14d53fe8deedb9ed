/*
 * Tests the diary's three printed reports: the A4 and A3 one-day sheets and the section listing.
 * Each test builds a ReportFixture holding a diary and its reports. It adds days, crew rows,
 * photos or signatures, prepares a report, and checks the prepared pages' items by text,
 * rectangle, font, fill and laid-out lines. Some tests also write a PDF and read its text or
 * images back. The helpers in the anonymous namespaces find items on a prepared page, and
 * DaySigner fixes the clock for each signature or amendment and resets it when destroyed.
 */
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/Session.h"
#include "reports/DiaryReports.h"
#include "reports/ReportRenderer.h"
#include "users/DiarySignatures.h"
#include "users/SigningKey.h"
#include "util/DiaryFixture.h"
#include "util/ReportFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns the first item whose text equals text exactly, or nullptr when none does; the pointer
// points into page.items, so it lasts only as long as that page.
const PreparedItem* itemWithText(const PreparedPage& page, const QString& text) {
    for (const PreparedItem& item : page.items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// Matches the top-left corner with qFuzzyCompare. Both y values get 1 added because qFuzzyCompare
// never matches when one side is 0.0, so a box at y 0 could not be found otherwise. A width of -1
// (the default) ignores width; any other width must match exactly, which tells apart boxes that
// share a corner.
const PreparedItem* itemAt(const PreparedPage& page, double x, double y, double w = -1) {
    for (const PreparedItem& item : page.items)
        if (qFuzzyCompare(item.rect.x(), x) && qFuzzyCompare(item.rect.y() + 1, y + 1) &&
            (w < 0 || item.rect.width() == w))
            return &item;
    return nullptr;
}

// Gathers every item whose text begins with prefix, in page order; used where the full text
// varies, such as crew names or the signature line.
QList<const PreparedItem*> itemsStartingWith(const PreparedPage& page, const QString& prefix) {
    QList<const PreparedItem*> found;
    for (const PreparedItem& item : page.items)
        if (item.text.startsWith(prefix))
            found << &item;
    return found;
}

// Only Line items count, in page order, so the binding-line checks compare whole lists of
// rectangles.
QList<QRectF> lineRects(const PreparedPage& page) {
    QList<QRectF> lines;
    for (const PreparedItem& item : page.items)
        if (item.kind == ReportObject::Kind::Line)
            lines << item.rect;
    return lines;
}

// Joins every item's text with '|' in page order, empty texts included, so a test can check a
// page's start or end, or split it back into the item list.
QString pageText(const PreparedPage& page) {
    QStringList texts;
    for (const PreparedItem& item : page.items)
        texts << item.text;
    return texts.join(u'|');
}

} // namespace

// The diary and reports fixture with the means of these tests.
struct ReportFixture : DiaryReportsFixture {
    // Adds crew rows named 班组1.. to the current day, each from a roster crew.
    void addCrewRows(int count) {
        // A crew row needs a crew in the roster; one is added only when the roster is empty, so a
        // count of 0 still leaves one roster crew and no rows.
        if (module.crewRoster()->isEmpty())
            addCrew(QStringLiteral("钢筋班"), 12, QStringLiteral("李明"));
        for (int i = 1; i <= count; ++i) {
            // Each row is appended, named 班组i and saved before the next one, so row i prints as
            // 班组i in the crew table.
            module.appendRecord(Diary::CrewRow);
            crew("hd_item")->setValue(QStringLiteral("班组%1").arg(i));
            module.saveRecords();
        }
    }

    // Looks among the three reports by name(), the names used in the _data rows; an unknown name
    // gives nullptr.
    Report* reportNamed(const QString& name) {
        for (Report* report : {reports.daySheetA4(), reports.daySheetA3(), reports.sectionListing()})
            if (report->name() == name)
                return report;
        return nullptr;
    }

    // Returns the report's own prepared pages by reference; callers that need a page from before a
    // later prepare of the same report copy it (see creditLine).
    const PreparedReport& prepare(Report* report) {
        report->prepare();
        return report->prepared();
    }
};

// Signs and amends the days of a diary at fixed moments, with a key made
// cheaply; the clock goes back to the system's at the end.
struct DaySigner {
    // The key pair must be declared before key, because key is built from pair.sealedKey and
    // members are initialised in declaration order.
    SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("pw"), PasswordHash::Cost{1, 8192});
    SigningKey::OpenedKey key{pair.sealedKey, QStringLiteral("pw")};
    // Records its signatures through the diary's own connection, so the reports see them.
    DiarySignatures signatures;

    explicit DaySigner(Diary& diary) : signatures(*diary.connection()) {}
    // The clock is reset even when a QCOMPARE fails and leaves the test early, so a fixed moment
    // never leaks into a later test.
    ~DaySigner() { Clock::resetNow(); }
    DaySigner(const DaySigner&) = delete;
    DaySigner& operator=(const DaySigner&) = delete;

    // The last record made.
    SignatureRecord sign(qint64 day, const QDateTime& at, const QString& signer = QStringLiteral("张工")) {
        // The clock is fixed first so the record carries `at`; the expected sheet text, such as
        // 2026/12/10 17:30, comes from this moment.
        Clock::setFixedNow(at);
        // signDays takes a list of days; the last entry of records() is the one just made.
        signatures.signDays({day}, key, signer);
        return signatures.records().constLast();
    }
    SignatureRecord amend(qint64 day, const QString& reason, const QDateTime& at,
                          const QString& signer = QStringLiteral("李工")) {
        // Unlike sign, amendDay gives its record directly.
        Clock::setFixedNow(at);
        return signatures.amendDay(day, reason, key, signer);
    }
};

// Each private slot is one test; a slot named with _data supplies its rows, which QFETCH reads by
// column name.
class TestDiaryReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageGeometry_data();
    void pageGeometry();
    void crewRowsBreakPages_data();
    void crewRowsBreakPages();
    void oneDaySheetsPlaceTheirBoxes_data();
    void oneDaySheetsPlaceTheirBoxes();
    void sheetsTellWhoSignedTheDay_data();
    void sheetsTellWhoSignedTheDay();
    void amendmentsFollowTheSheets_data();
    void amendmentsFollowTheSheets();
    void amendmentsComeBeforeThePhotos();
    void changedItemsHaveReadableNames_data();
    void changedItemsHaveReadableNames();
    void fieldsPrintAsText();
    void longTextKeepsItsBox();
    void longPlanIsCutAtTheBoxAndListed_data();
    void longPlanIsCutAtTheBoxAndListed();
    void pdfGivesBackItsText_data();
    void pdfGivesBackItsText();
    void variablesPrintAsTyped_data();
    void variablesPrintAsTyped();
    void creditLine_data();
    void creditLine();
    void paperChoice_data();
    void paperChoice();
    void photosFollowTheSheets_data();
    void photosFollowTheSheets();
    void photosAreInThePdf();
    void photoSaysWhenItWasTaken_data();
    void photoSaysWhenItWasTaken();
    void listingPages_data();
    void listingPages();
    void listingFollowsQueryAndOrder();
    void listingRestoresAfterAnError();
    void noDayPrintsTheFixedParts();
};

// Page size in report units and orientation for each report; A3 is landscape with the same height
// as A4.
void TestDiaryReports::pageGeometry_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("A4 sheet") << "daySheetA4" << 758 << 1071 << false;
    QTest::newRow("A3 sheet") << "daySheetA3" << 1515 << 1071 << true;
    QTest::newRow("listing") << "sectionListing" << 758 << 1071 << false;
}

void TestDiaryReports::pageGeometry() {
    QFETCH(QString, report);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, landscape);
    ReportFixture f;
    f.addDay(day(2026, 12, 9));
    Report* r = f.reportNamed(report);
    // Checks every prepared page, not only the first.
    for (const PreparedPage& page : f.prepare(r).pages) {
        QCOMPARE(page.width, width);
        QCOMPARE(page.height, height);
        QCOMPARE(page.landscape, landscape);
    }
}

// On A4 the first page holds no crew table; the first crew page takes 14 rows and later pages 26
// each, so 41 rows split as 14, 26, 1. On A3 the one sheet takes 15 and later pages 45. With no
// crews there is still one crew page holding 0 rows.
void TestDiaryReports::crewRowsBreakPages_data() {
    QTest::addColumn<bool>("a3");
    QTest::addColumn<int>("crews");
    QTest::addColumn<QList<int>>("rowsPerPage"); // pages holding the crew table
    QTest::newRow("A4, none") << false << 0 << QList<int>{0};
    QTest::newRow("A4, 14") << false << 14 << QList<int>{14};
    QTest::newRow("A4, 15") << false << 15 << QList<int>{14, 1};
    QTest::newRow("A4, 40") << false << 40 << QList<int>{14, 26};
    QTest::newRow("A4, 41") << false << 41 << QList<int>{14, 26, 1};
    QTest::newRow("A3, none") << true << 0 << QList<int>{0};
    QTest::newRow("A3, 15") << true << 15 << QList<int>{15};
    QTest::newRow("A3, 16") << true << 16 << QList<int>{15, 1};
    QTest::newRow("A3, 60") << true << 60 << QList<int>{15, 45};
}

void TestDiaryReports::crewRowsBreakPages() {
    QFETCH(bool, a3);
    QFETCH(int, crews);
    QFETCH(QList<int>, rowsPerPage);
    ReportFixture f;
    // hd_change is given a value so the test can check below that the day's own text prints once
    // only.
    f.addDay(day(2026, 12, 9), {{"hd_change", QStringLiteral("变更一")}});
    f.addCrewRows(crews);
    const PreparedReport& prepared = f.prepare(a3 ? f.reports.daySheetA3() : f.reports.daySheetA4());
    // Crew pages begin at index 1 on A4 and 0 on A3; the page count is that offset plus the crew
    // pages, e.g. 1 + 3 = 4 pages for 41 rows on A4.
    const int firstCrewPage = a3 ? 0 : 1;
    QCOMPARE(prepared.pages.size(), size_t(firstCrewPage + rowsPerPage.size()));

    // Crew rows are 30 units high on A4 and 18 on A3; the footer's top is the lowest a row may
    // end.
    const double rowHeight = a3 ? 18 : 30;
    const double footerTop = a3 ? 981 : 961;
    const QString heading = a3 ? QStringLiteral("班组施工情况：") : QStringLiteral("施工班组情况：");
    int number = 0;
    for (int p = 0; p < rowsPerPage.size(); ++p) {
        const PreparedPage& page = prepared.pages[size_t(firstCrewPage + p)];
        // Every page starts with the title and ends with the footer.
        const PreparedItem* title = itemWithText(page, QStringLiteral("施  工  日  记"));
        QVERIFY(title);
        QCOMPARE(title->rect.top(), a3 ? 72.0 : 90.0);
        const PreparedItem* recorder = itemWithText(page, QStringLiteral("记录人："));
        QVERIFY(recorder);
        QCOMPARE(recorder->rect.top(), footerTop);
        if (!a3)
            QCOMPARE(itemWithText(page, QStringLiteral("(2)"))->rect.top(), footerTop);

        // The filter drops both the heading and the column head "班组名称", whichever of them begins
        // with 班组, leaving only the names 班组N.
        const QList<const PreparedItem*> rows = itemsStartingWith(page, QStringLiteral("班组"));
        QList<const PreparedItem*> names;
        for (const PreparedItem* item : rows)
            if (item->text != heading && item->text != QStringLiteral("班组名称"))
                names << item;
        QCOMPARE(names.size(), rowsPerPage[p]);
        const PreparedItem* head = itemWithText(page, heading);
        // The heading and the column head appear exactly on the pages that carry rows.
        QCOMPARE(head != nullptr, rowsPerPage[p] > 0);
        QCOMPARE(itemWithText(page, QStringLiteral("班组名称")) != nullptr, rowsPerPage[p] > 0);
        if (names.isEmpty())
            continue;
        // The crew table starts under the day on the first page, under the
        // title on the others, and its rows follow one another.
        const double tableTop = p == 0 ? (a3 ? 652 : 498) : (a3 ? 110 : 120);
        QCOMPARE(head->rect.top(), tableTop + (a3 ? 4 : 1));
        for (int i = 0; i < names.size(); ++i) {
            // number runs on across pages, so rows must continue in order from one page to the
            // next.
            QCOMPARE(names[i]->text, QStringLiteral("班组%1").arg(++number));
            QCOMPARE(names[i]->rect.top(), tableTop + (a3 ? 46 : 42) + i * rowHeight);
            QVERIFY(names[i]->rect.bottom() <= footerTop);
        }
    }
    // Every crew row is printed somewhere.
    QCOMPARE(number, crews);
    // The day itself is printed once, on the first page of its sheet.
    int changes = 0;
    for (const PreparedPage& page : prepared.pages)
        changes += itemWithText(page, QStringLiteral("变更一")) ? 1 : 0;
    QCOMPARE(changes, 1);
}

void TestDiaryReports::oneDaySheetsPlaceTheirBoxes_data() {
    QTest::addColumn<bool>("signedDay");
    QTest::newRow("unsigned") << false;
    // The signature's line moves nothing of the form.
    QTest::newRow("signed") << true;
}

void TestDiaryReports::oneDaySheetsPlaceTheirBoxes() {
    QFETCH(bool, signedDay);
    ReportFixture f;
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("浇筑混凝土")}, {"hd_equipment", QStringLiteral("塔吊")}});
    f.addCrewRows(1);
    // The signer exists in both rows, but only the signed row signs; all the positions below are
    // the same for both rows.
    DaySigner signer(f.module);
    if (signedDay)
        signer.sign(f.docs("hd_did")->asInteger(), day(2026, 12, 10, 17));
    const QString date = QStringLiteral("2026/12/9");

    const PreparedReport& a4 = f.prepare(f.reports.daySheetA4());
    QCOMPARE(a4.pages.size(), size_t(2));
    const PreparedPage& one = a4.pages[0];
    QCOMPARE(itemWithText(one, QStringLiteral("施  工  日  记"))->rect, QRectF(304, 90, 168, 30));
    QCOMPARE(itemWithText(one, QStringLiteral("本日记事"))->rect, QRectF(108, 180, 32, 162));
    QCOMPARE(itemWithText(one, QStringLiteral("浇筑混凝土"))->rect, QRectF(140, 180, 544, 162));
    QCOMPARE(itemWithText(one, QStringLiteral("会议记录"))->rect, QRectF(108, 792, 32, 154));
    QCOMPARE(itemWithText(one, date)->rect, QRectF(504, 158, 116, 18));
    QCOMPARE(itemWithText(one, date)->frame.width, 0.5);
    // 2026-12-9 is a Wednesday; the weekday is printed in red.
    QCOMPARE(itemWithText(one, QStringLiteral("星期三"))->font.colour, QColor(255, 0, 0));
    QCOMPARE(itemWithText(one, QStringLiteral("工作计划"))->fill, QColor(231, 231, 231));
    QCOMPARE(itemWithText(one, QStringLiteral("工程名称：滨江花园二期3#楼"))->rect, QRectF(308, 126, 372, 18));
    QCOMPARE(itemWithText(one, QStringLiteral("(1)"))->rect, QRectF(656, 950, 28, 18));
    QCOMPARE(itemWithText(one, QStringLiteral("张工"))->rect, QRectF(580, 952, 68, 18));
    // The binding line: fixed from the paper's top, then carried by the day.
    QCOMPARE(lineRects(one), (QList<QRectF>{QRectF(48, 0, 0, 612), QRectF(48, 612, 0, 456)}));

    const PreparedPage& two = a4.pages[1];
    QCOMPARE(itemWithText(two, QStringLiteral("施  工  日  记"))->rect, QRectF(312, 90, 168, 30));
    QCOMPARE(itemWithText(two, date)->frame.width, 1.0);
    QCOMPARE(itemWithText(two, QStringLiteral("塔吊"))->rect, QRectF(140, 388, 544, 106));
    QCOMPARE(itemWithText(two, QStringLiteral("班组1"))->rect, QRectF(180, 540, 48, 30));
    QCOMPARE(itemWithText(two, QStringLiteral("钢筋班"))->rect, QRectF(108, 540, 72, 30));
    QCOMPARE(itemWithText(two, QStringLiteral("李明"))->rect, QRectF(228, 540, 44, 30));
    QCOMPARE(itemWithText(two, QStringLiteral("(2)"))->fill, QColor(255, 255, 128));
    QVERIFY(lineRects(two).isEmpty());
    // The credit line prints on the first page only.
    QVERIFY(!itemWithText(two, DiaryReports::creditLine()));

    // The A3 sheet holds the whole day on one page.
    const PreparedReport& a3 = f.prepare(f.reports.daySheetA3());
    QCOMPARE(a3.pages.size(), size_t(1));
    const PreparedPage& sheet = a3.pages[0];
    QCOMPARE(itemWithText(sheet, QStringLiteral("施  工  日  记"))->rect, QRectF(700, 72, 172, 30));
    QCOMPARE(itemWithText(sheet, QStringLiteral("施  工  日  记"))->font.height(), 27);
    QCOMPARE(itemWithText(sheet, date)->rect, QRectF(1256, 114, 96, 18));
    QCOMPARE(itemWithText(sheet, QStringLiteral("塔吊"))->rect, QRectF(820, 522, 620, 126));
    QCOMPARE(itemWithText(sheet, QStringLiteral("工程名称：滨江花园二期3#楼"))->font.colour, QColor(0, 0, 128));
    // On A3 the trade stands after the attendance.
    QCOMPARE(itemWithText(sheet, QStringLiteral("班组1"))->rect, QRectF(508, 698, 96, 18));
    QCOMPARE(itemWithText(sheet, QStringLiteral("记录人："))->rect, QRectF(1080, 981, 96, 18));
    QCOMPARE(lineRects(sheet), (QList<QRectF>{QRectF(48, 0, 0, 560), QRectF(48, 558, 0, 536)}));
}

void TestDiaryReports::fieldsPrintAsText() {
    ReportFixture f;
    // The \r\n pair splits the text into exactly two laid-out lines, with no empty line between
    // them.
    f.addDay(day(2026, 12, 13), {{"hd_fair", QStringLiteral("第一行\r\n第二行")}});
    f.module.days()->edit();
    // The cleared 14 o'clock temperature is expected to print as 0.
    f.docs("hd_htemp")->clear();
    f.docs("hd_amw")->setValue(QStringLiteral("雨"));
    f.module.saveRecords();
    const PreparedPage& page = f.prepare(f.reports.daySheetA4()).pages[0];
    QVERIFY(itemWithText(page, QStringLiteral("天气：上午(雨) 下午(晴)")));
    QVERIFY(itemWithText(page, QStringLiteral("温度：8时(10)   14时(0)")));
    // 2026-12-13 is a Sunday.
    QVERIFY(itemWithText(page, QStringLiteral("星期日")));
    // The first section's box at (140, 180), the same box as in oneDaySheetsPlaceTheirBoxes.
    const PreparedItem* fair = itemAt(page, 140, 180);
    QVERIFY(fair);
    QCOMPARE(fair->lines.size(), size_t(2));
    QCOMPARE(fair->lines[0].text, QStringLiteral("第一行"));
    QCOMPARE(fair->lines[1].text, QStringLiteral("第二行"));
    // Line pitch: 11 pt is 15 units high, plus 2.
    QCOMPARE(fair->lines[1].pos.y() - fair->lines[0].pos.y(), 17.0);
    // The plan's box starts where the first section's ends (180 + 162 = 342); an empty plan gives
    // no text and no lines.
    const PreparedItem* plan = itemAt(page, 140, 342);
    QVERIFY(plan);
    QVERIFY(plan->text.isEmpty());
    QVERIFY(plan->lines.empty());
}

void TestDiaryReports::longTextKeepsItsBox() {
    ReportFixture f;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("第%1行记事文字").arg(i);
    f.addDay(day(2026, 12, 9), {{"hd_fair", lines.join(QStringLiteral("\r\n"))}});
    const PreparedPage& page = f.prepare(f.reports.daySheetA4()).pages[0];
    // Even 200 lines leave the sheet at two pages: the box does not grow.
    QCOMPARE(f.reports.daySheetA4()->prepared().pages.size(), size_t(2));
    const PreparedItem* fair = itemAt(page, 140, 180);
    QCOMPARE(fair->rect, QRectF(140, 180, 544, 162));
    // Only whole lines are laid out: nine lines of 17 units fit in 162. The
    // text goes on, so the last of them says it is cut.
    QCOMPARE(fair->lines.size(), size_t(9));
    QCOMPARE(fair->lines.back().text, QStringLiteral("第8行记事文字…（未完）"));
    QVERIFY(preparedLineRect(*fair, fair->lines.back()).bottom() <= fair->rect.bottom());
    // The next box and the page number keep their places (342 and 950), so the cut text pushes
    // nothing down.
    QCOMPARE(itemWithText(page, QStringLiteral("工作计划"))->rect.top(), 342.0);
    QCOMPARE(itemWithText(page, QStringLiteral("(1)"))->rect.top(), 950.0);
}

void TestDiaryReports::longPlanIsCutAtTheBoxAndListed_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QRectF>("box");
    QTest::newRow("A4 sheet") << "daySheetA4" << QRectF(140, 342, 544, 150);
    QTest::newRow("A3 sheet") << "daySheetA3" << QRectF(820, 138, 620, 126);
    // The listing's box is its first row, at the same place as in listingPages.
    QTest::newRow("listing") << "sectionListing" << QRectF(240, 178, 444, 154);
}

// A 900-character plan: the lines printed end inside the box, the last of
// them carries the mark, and the report lists the day and the section.
void TestDiaryReports::longPlanIsCutAtTheBoxAndListed() {
    QFETCH(QString, report);
    QFETCH(QRectF, box);
    ReportFixture f;
    // Section 2 makes the listing print the plan, the section this test fills.
    f.session.setQuerySection(2);
    QString plan;
    // The number in each piece is derived from the length so far, e.g. 0 / 24 + 1 = 1 for the
    // first; pieces are added until at least 900 characters, then the string is cut to exactly
    // 900.
    while (plan.size() < 900)
        plan += QStringLiteral("C30混凝土浇筑，第%1层楼板钢筋绑扎与模板安装；").arg(plan.size() / 24 + 1);
    plan.truncate(900);
    f.addDay(day(2026, 12, 9), {{"hd_plan", plan}});
    Report* r = f.reportNamed(report);
    // The listing is prepared inside previewSectionListing, which sets the day range for the call
    // (see listingFollowsQueryAndOrder); the sheets are prepared directly.
    if (r == f.reports.sectionListing())
        f.reports.previewSectionListing([](Report& listing) { listing.prepare(); });
    else
        r->prepare();
    const PreparedReport& prepared = r->prepared();
    const PreparedItem* item = itemAt(prepared.pages[0], box.x(), box.y(), box.width());
    QVERIFY(item);
    QCOMPARE(item->rect, box);
    // text keeps the whole plan; only the laid-out lines are cut.
    QCOMPARE(item->text, plan);
    QVERIFY(item->lines.size() > 2);
    for (const PreparedTextLine& line : item->lines)
        QVERIFY2(preparedLineRect(*item, line).bottom() <= box.bottom(), qPrintable(line.text));
    QVERIFY(item->lines.back().text.endsWith(QStringLiteral("…（未完）")));
    // The lines before the mark are the plan's beginning, as it was written.
    QString printed;
    for (const PreparedTextLine& line : item->lines)
        printed += line.text;
    // Removing the mark leaves what was printed, which must be a prefix of the plan.
    printed.chop(QStringLiteral("…（未完）").size());
    QVERIFY(plan.startsWith(printed));

    // Exactly one cut is recorded: its page, the index of the item in that page's items, the row
    // label (the day's date) and the section's caption.
    QCOMPARE(prepared.cuts.size(), size_t(1));
    const PreparedCut& cut = prepared.cuts.front();
    QCOMPARE(cut.page, 0);
    QCOMPARE(&prepared.pages[0].items[size_t(cut.item)], item);
    QCOMPARE(cut.row, QStringLiteral("2026/12/9"));
    QCOMPARE(cut.caption, QStringLiteral("工作计划"));
}

void TestDiaryReports::pdfGivesBackItsText_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("texts");
    // 宋体 on the A4 sheet and the listing, Arial (bold, too) on the A3 sheet:
    // Chinese, Latin letters, digits and spaces mixed.
    const QStringList sections{QStringLiteral("本日记事：C30混凝土浇筑 EDIT-42 第3层"),
                               QStringLiteral("工程名称：滨江花园 B2-17 号楼")};
    QTest::newRow("A4 sheet") << "daySheetA4" << sections;
    // Only the A3 row expects the weather text with a Latin unit among the PDF's text.
    QTest::newRow("A3 sheet") << "daySheetA3" << (sections + QStringList{QStringLiteral("天气：上午(雨 5m) 下午(晴)")});
    QTest::newRow("listing") << "sectionListing"
                             << QStringList{QStringLiteral("本日记事：C30混凝土浇筑 EDIT-42 第3层"),
                                            QStringLiteral("滨江花园 B2-17 号楼")};
}

// A PDF saved from a report gives its text back exactly, as search finds it.
void TestDiaryReports::pdfGivesBackItsText() {
    QFETCH(QString, report);
    QFETCH(QStringList, texts);
    ReportFixture f;
    // Keeps the user's name and sets a project mixing Chinese, Latin letters, digits and spaces.
    f.setUser(f.session.user().name, QStringLiteral("滨江花园 B2-17 号楼"));
    // Section 1 makes the listing print the first section, which holds the mixed text.
    f.session.setQuerySection(1);
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("本日记事：C30混凝土浇筑 EDIT-42 第3层")}});
    f.module.days()->edit();
    f.docs("hd_amw")->setValue(QStringLiteral("雨 5m"));
    f.module.saveRecords();
    Report* r = f.reportNamed(report);
    if (r == f.reports.sectionListing())
        f.reports.previewSectionListing([](Report& listing) { listing.prepare(); });
    else
        r->prepare();
    // The temporary directory and the PDF in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY(ReportRenderer::writePdf(r->prepared(), path));
    const QString text = pdfText(path);
    for (const QString& typed : texts)
        QVERIFY2(text.contains(typed), qPrintable(typed + QStringLiteral(" not in:\n") + text));
}

// Names, projects and query texts with quotes, bracketed expressions and lone quotes; each must
// print as typed, whatever it looks like.
void TestDiaryReports::variablesPrintAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "张工"
                           << "滨江花园"
                           << "全部日记";
    QTest::newRow("quotes") << "O'Brien"
                            << "'老城' 改造"
                            << "查询'x'";
    QTest::newRow("expressions") << "[udProject]"
                                 << "' + [diary.days.\"hd_fair\"] + '"
                                 << "[PAGE#]";
    QTest::newRow("lone quote") << "'"
                                << "''"
                                << "'''";
}

void TestDiaryReports::variablesPrintAsTyped() {
    QFETCH(QString, name);
    QFETCH(QString, project);
    QFETCH(QString, query);
    ReportFixture f;
    f.setUser(name, project);
    // The query text is printed on the listing in parentheses (checked at the end).
    f.session.setQueryCondition(query);
    // Day text holding what looks like a variable reference.
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("[udName] 记事")}});
    for (Report* report : {f.reports.daySheetA4(), f.reports.daySheetA3(), f.reports.sectionListing()}) {
        const PreparedPage& page = f.prepare(report).pages[0];
        QVERIFY2(itemWithText(page, name), qPrintable(report->name()));
        // The listing prints the project alone; the sheets put 工程名称： before it.
        const QString projectText =
            report == f.reports.sectionListing() ? project : QStringLiteral("工程名称：") + project;
        QVERIFY2(itemWithText(page, projectText), qPrintable(report->name()));
        // Text from the diary is printed, never evaluated.
        QVERIFY2(itemWithText(page, QStringLiteral("[udName] 记事")), qPrintable(report->name()));
    }
    // The loop prepared the listing last, so its prepared pages are read without preparing again.
    const PreparedPage& listing = f.reports.sectionListing()->prepared().pages[0];
    QVERIFY(itemWithText(listing, u'(' + query + u')'));
}

void TestDiaryReports::creditLine_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRectF>("cell");
    QTest::newRow("A4 sheet") << "daySheetA4" << 0 << QRectF(144, 952, 156, 18);
    QTest::newRow("A3 sheet") << "daySheetA3" << 0 << QRectF(116, 981, 320, 18);
    QTest::newRow("listing") << "sectionListing" << 0 << QRectF(124, 963, 260, 18);
}

void TestDiaryReports::creditLine() {
    QFETCH(QString, report);
    QFETCH(int, page);
    QFETCH(QRectF, cell);
    ReportFixture f;
    f.addDay(day(2026, 12, 9));
    Report* r = f.reportNamed(report);
    // Kept as a copy, so the comparison below still sees the page from before the options change.
    const PreparedPage with = f.prepare(r).pages[size_t(page)];
    const PreparedItem* credit = itemAt(with, cell.x(), cell.y(), cell.width());
    QVERIFY(credit);
    QCOMPARE(credit->text, DiaryReports::creditLine());
    QCOMPARE(credit->font.colour, QColor(255, 0, 0));

    // With the second flag false the credit cell is still there but empty.
    f.session.setReportOptions({ReportOptions::Paper::A4, false, true});
    const PreparedPage without = f.prepare(r).pages[size_t(page)];
    credit = itemAt(without, cell.x(), cell.y(), cell.width());
    QVERIFY(credit);
    QVERIFY(credit->text.isEmpty());
    QVERIFY(credit->lines.empty());
    // Nothing else moves.
    QCOMPARE(without.items.size(), with.items.size());
    for (size_t i = 0; i < with.items.size(); ++i)
        QCOMPARE(without.items[i].rect, with.items[i].rect);
}

void TestDiaryReports::paperChoice_data() {
    QTest::addColumn<ReportOptions::Paper>("paper");
    QTest::addColumn<bool>("a4");
    QTest::newRow("A4") << ReportOptions::Paper::A4 << true;
    QTest::newRow("A3") << ReportOptions::Paper::A3 << false;
}

// currentDaySheet follows the paper chosen in the report options.
void TestDiaryReports::paperChoice() {
    QFETCH(ReportOptions::Paper, paper);
    QFETCH(bool, a4);
    ReportFixture f;
    f.session.setReportOptions({paper, true, true});
    QCOMPARE(f.reports.currentDaySheet(), a4 ? f.reports.daySheetA4() : f.reports.daySheetA3());
}

// Five days fit on a listing page: 6 days need 2 pages, 11 need 3.
void TestDiaryReports::listingPages_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("pages");
    QTest::newRow("five days") << 5 << 1;
    QTest::newRow("six days") << 6 << 2;
    QTest::newRow("eleven days") << 11 << 3;
}

void TestDiaryReports::listingPages() {
    QFETCH(int, days);
    QFETCH(int, pages);
    ReportFixture f;
    for (int d = 1; d <= days; ++d)
        f.addDay(day(2026, 12, d), {{"hd_notify", QStringLiteral("通知%1").arg(d)}});
    // Section 3 lists the days' hd_notify texts, 通知1 onwards.
    f.session.setQuerySection(3);
    f.session.setQueryCondition(QStringLiteral("全部日记"));
    f.reports.previewSectionListing([](Report& report) { report.prepare(); });
    const PreparedReport& prepared = f.reports.sectionListing()->prepared();
    QCOMPARE(prepared.pages.size(), size_t(pages));
    int shown = 0;
    for (int p = 0; p < pages; ++p) {
        const PreparedPage& page = prepared.pages[size_t(p)];
        QCOMPARE(itemWithText(page, QStringLiteral("施工日记查询结果"))->rect, QRectF(276, 90, 240, 22));
        QCOMPARE(itemWithText(page, f.session.user().project)->rect, QRectF(108, 114, 576, 18));
        QCOMPARE(itemWithText(page, QStringLiteral("监理通知部分："))->rect, QRectF(108, 156, 160, 22));
        QCOMPARE(itemWithText(page, QStringLiteral("(全部日记)"))->font.colour, QColor(0, 0, 255));
        // The page number is printed as a bare number, p + 1.
        QCOMPARE(itemWithText(page, QString::number(p + 1))->rect, QRectF(644, 963, 36, 18));
        int onPage = 0;
        for (const PreparedItem& item : page.items) {
            // Items named memBrowField are the listed section texts, one per day.
            if (item.name != u"memBrowField")
                continue;
            QCOMPARE(item.text, QStringLiteral("通知%1").arg(++shown));
            // Rows stack 154 apart from 178; the fifth row (onPage 4) lies at 178 + 4 × 154 = 794
            // and ends at 948.
            QCOMPARE(item.rect, QRectF(240, 178 + onPage * 154, 444, 154));
            ++onPage;
        }
        // The last page holds the rest: for 11 days, page 3 gives qMin(5, 11 − 10) = 1.
        QCOMPARE(onPage, qMin(5, days - p * 5));
    }
    QCOMPARE(shown, days);
    const PreparedPage& first = prepared.pages[0];
    QCOMPARE(itemWithText(first, QStringLiteral("2026/12/1"))->rect, QRectF(120, 186, 112, 20));
    // The weather text holds \r\n and spaces, so it lays out as two lines.
    const PreparedItem* weather = itemWithText(first, QStringLiteral("天气：上午(晴)\r\n     下午(晴)"));
    QVERIFY(weather);
    QCOMPARE(weather->lines.size(), size_t(2));
    // Boxes whose text all prints may reach past their edge (the 18 pt title
    // is 24 units high in 22, the two weather lines 28 in 26): none is cut.
    QCOMPARE(itemWithText(first, QStringLiteral("施工日记查询结果"))->lines.size(), size_t(1));
    QVERIFY(prepared.cuts.empty());
}

void TestDiaryReports::listingFollowsQueryAndOrder() {
    ReportFixture f;
    for (int d = 1; d <= 7; ++d)
        f.addDay(day(2026, 12, d), {{"hd_plan", d % 2 ? QStringLiteral("吊装 %1").arg(d) : QStringLiteral("休息")}});
    // The filter leaves the four odd days, as the expected texts show.
    f.module.setFilter(0, 0, {}, {}, 2, QStringLiteral("吊装"));
    // Newest first; the listing keeps this order.
    f.module.sortDays(QStringLiteral("hd_date DESC"));
    DataSet* days = f.module.days();
    // Record 2 is made current so the test can check that it is current again afterwards.
    days->setRecNo(2);
    const QDate current = f.docs("hd_date")->asDateTime().date();
    f.session.setQuerySection(2);
    bool detached = false;
    f.reports.previewSectionListing([&](Report& report) {
        // During the callback the days' controls are disabled and the day fields span first to
        // last; afterwards controls, range, record and date are restored.
        detached = days->controlsDisabled();
        QCOMPARE(f.reports.dayFields()->RangeBegin, ReportDataBinding::rbFirst);
        QCOMPARE(f.reports.dayFields()->RangeEnd, ReportDataBinding::reLast);
        report.prepare();
        // The full range leaves the days on the last one.
        QCOMPARE(days->recNo(), days->recordCount() - 1);
    });
    QVERIFY(detached);
    QStringList texts;
    for (const PreparedItem& item : f.reports.sectionListing()->prepared().pages[0].items)
        if (item.name == u"memBrowField")
            texts << item.text;
    // 7, 5, 3, 1: only the days kept by the filter, in descending date order.
    QCOMPARE(texts, (QStringList{QStringLiteral("吊装 7"), QStringLiteral("吊装 5"), QStringLiteral("吊装 3"),
                                 QStringLiteral("吊装 1")}));
    QVERIFY(itemWithText(f.reports.sectionListing()->prepared().pages[0], QStringLiteral("工作计划部分：")));
    QCOMPARE(days->recNo(), 2);
    QCOMPARE(f.docs("hd_date")->asDateTime().date(), current);
    QVERIFY(!days->controlsDisabled());
    QCOMPARE(f.reports.dayFields()->RangeBegin, ReportDataBinding::rbCurrent);
    QCOMPARE(f.reports.dayFields()->RangeEnd, ReportDataBinding::reCurrent);
}

void TestDiaryReports::listingRestoresAfterAnError() {
    ReportFixture f;
    for (int d = 1; d <= 3; ++d)
        f.addDay(day(2026, 12, d));
    DataSet* days = f.module.days();
    // Record 1 is the second day, 2026/12/2, the one the sheet prints at the end.
    days->setRecNo(1);
    // The DataError must come out of previewSectionListing, and the state must still be restored
    // as after a normal return.
    QVERIFY_THROWS_EXCEPTION(DataError, f.reports.previewSectionListing([&](Report& report) {
        report.prepare();
        throw DataError(QStringLiteral("预览失败"));
    }));
    QCOMPARE(days->recNo(), 1);
    QVERIFY(!days->controlsDisabled());
    QCOMPARE(f.reports.dayFields()->RangeBegin, ReportDataBinding::rbCurrent);
    QCOMPARE(f.reports.dayFields()->RangeEnd, ReportDataBinding::reCurrent);
    // The one-day sheet prints the current day only.
    const PreparedPage& page = f.prepare(f.reports.daySheetA4()).pages[0];
    QVERIFY(itemWithText(page, QStringLiteral("2026/12/2")));
    QVERIFY(!itemWithText(page, QStringLiteral("2026/12/1")));
}

void TestDiaryReports::noDayPrintsTheFixedParts() {
    ReportFixture f;
    const PreparedReport& a4 = f.prepare(f.reports.daySheetA4());
    QCOMPARE(a4.pages.size(), size_t(2));
    const PreparedPage& one = a4.pages[0];
    QVERIFY(itemWithText(one, QStringLiteral("施  工  日  记")));
    // With no day the page number stands high, at 122, since there is no body above it.
    QCOMPARE(itemWithText(one, QStringLiteral("(1)"))->rect.top(), 122.0);
    // Only the binding line's fixed segment prints; the part carried by the day is missing.
    QCOMPARE(lineRects(one), QList<QRectF>{QRectF(48, 0, 0, 612)});
    QVERIFY(!itemWithText(one, QStringLiteral("本日记事")));
    const PreparedPage& two = a4.pages[1];
    QVERIFY(itemWithText(two, QStringLiteral("(2)")));
    QVERIFY(!itemWithText(two, QStringLiteral("施工班组情况：")));
    QVERIFY(!pageText(two).contains(QStringLiteral("变更签证")));

    const PreparedReport& a3 = f.prepare(f.reports.daySheetA3());
    QCOMPARE(a3.pages.size(), size_t(1));
    QVERIFY(itemWithText(a3.pages[0], QStringLiteral("记录检查人：")));
    QCOMPARE(lineRects(a3.pages[0]), QList<QRectF>{QRectF(48, 0, 0, 560)});
    QVERIFY(!itemWithText(a3.pages[0], QStringLiteral("班组施工情况：")));

    f.reports.previewSectionListing([](Report& report) { report.prepare(); });
    const PreparedReport& listing = f.reports.sectionListing()->prepared();
    QCOMPARE(listing.pages.size(), size_t(1));
    QVERIFY(itemWithText(listing.pages[0], QStringLiteral("施工日记查询结果")));
    // The listing's page number "1" still prints.
    QVERIFY(itemWithText(listing.pages[0], QStringLiteral("1")));
    QVERIFY(!itemWithText(listing.pages[0], QStringLiteral("本日记事部分：")));
}

namespace {

// A JPEG of one colour.
QByteArray jpegOf(const QColor& colour, QSize size = QSize(400, 300)) {
    // The image is filled with one colour and encoded as JPEG into bytes through a QBuffer on
    // them.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Stores `count` photos with the current day, captioned 照片1...
void addPhotos(ReportFixture& f, int count) {
    QList<NewPhoto> photos;
    for (int i = 1; i <= count; ++i)
        photos.append({QStringLiteral("照片%1").arg(i), QDateTime(QDate(2026, 12, 9), QTime(8, i)),
                       jpegOf(QColor::fromHsv(i * 40, 200, 200), QSize(2560, 1707)), jpegOf(Qt::gray)});
    // The photos are filed under the current day's key.
    f.module.photos()->add(f.docs("hd_did")->asInteger(), photos);
}

// Counts the Image items on a page, one per printed photo.
int imageItems(const PreparedPage& page) {
    return int(std::count_if(page.items.begin(), page.items.end(),
                             [](const PreparedItem& item) { return item.kind == ReportObject::Kind::Image; }));
}

} // namespace

void TestDiaryReports::photosFollowTheSheets_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("print");
    QTest::addColumn<QList<int>>("perPage"); // photos on the pages after the sheets
    QTest::addColumn<int>("across");

    // Seven photos fill one page of six and a second page of one; A4 sets them two across, A3
    // three.
    QTest::newRow("A4, two across") << "daySheetA4" << true << QList<int>{6, 1} << 2;
    QTest::newRow("A3, three across") << "daySheetA3" << true << QList<int>{6, 1} << 3;
    // With printing of photos off, no page follows the sheets.
    QTest::newRow("A4, photos not printed") << "daySheetA4" << false << QList<int>{} << 0;
}

void TestDiaryReports::photosFollowTheSheets() {
    QFETCH(QString, report);
    QFETCH(bool, print);
    QFETCH(QList<int>, perPage);
    QFETCH(int, across);
    ReportFixture f;
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("浇筑")}});
    Report* r = f.reportNamed(report);
    // Prepared before the photos are added, to learn how many pages the sheets alone take.
    r->prepare();
    const size_t sheets = r->prepared().pages.size();
    addPhotos(f, 7);
    // The report is picked directly, so the A4 paper here does not change which sheet prints; the
    // third flag turns photo printing on or off.
    f.session.setReportOptions({ReportOptions::Paper::A4, true, print});
    const PreparedReport& prepared = f.prepare(r);
    QCOMPARE(prepared.pages.size(), sheets + size_t(perPage.size()));
    for (qsizetype p = 0; p < perPage.size(); ++p) {
        const PreparedPage& page = prepared.pages[sheets + size_t(p)];
        QCOMPARE(imageItems(page), perPage[p]);
        QCOMPARE(page.paperWidth, prepared.pages.front().paperWidth);
        const QString text = pageText(page);
        QVERIFY2(text.startsWith(QStringLiteral("施工照片　2026/12/9")), qPrintable(text));
        // Page p begins with photo p × 6 + 1: 照片1 at 08:01 on the first page, 照片7 at 08:07 on the
        // second.
        QVERIFY2(
            text.contains(
                QStringLiteral("照片%1\n拍摄：2026/12/9 08:%2").arg(p * 6 + 1).arg(p * 6 + 1, 2, 10, QLatin1Char('0'))),
            qPrintable(text));
        QSet<double> columns;
        for (const PreparedItem& item : page.items) {
            if (item.kind != ReportObject::Kind::Image)
                continue;
            columns.insert(item.rect.left());
            // Printed at the size they take, not the size they were stored.
            QCOMPARE(QImage::fromData(item.image).width(), 1200);
            QVERIFY(item.rect.right() <= page.width && item.rect.bottom() <= page.height);
        }
        // Columns are counted only on full pages, where every column is in use.
        if (perPage[p] == 6)
            QCOMPARE(int(columns.size()), across);
    }
}

void TestDiaryReports::photosAreInThePdf() {
    ReportFixture f;
    f.addDay(day(2026, 12, 9));
    addPhotos(f, 3);
    const PreparedReport& prepared = f.prepare(f.reports.daySheetA4());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photos.pdf"));
    QVERIFY(ReportRenderer::writePdf(prepared, path));
    QProcess pdfimages;
    // Runs pdfimages from the path, listing the PDF's images.
    pdfimages.start(QStandardPaths::findExecutable(QStringLiteral("pdfimages")), {QStringLiteral("-list"), path});
    QVERIFY(pdfimages.waitForFinished());
    // A header of two lines, then one line per picture.
    const QList<QByteArray> lines = pdfimages.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2 + 3);
    QVERIFY(pdfText(path).contains(QStringLiteral("照片3")));
}

void TestDiaryReports::photoSaysWhenItWasTaken_data() {
    QTest::addColumn<QDateTime>("taken");
    QTest::addColumn<QString>("under");
    QTest::newRow("taken on an earlier day")
        << QDateTime(QDate(2026, 12, 9), QTime(8, 15)) << QString(u"现场\n拍摄：2026/12/9 08:15"_s);
    QTest::newRow("taken on its day") << QDateTime(QDate(2026, 12, 11), QTime(16, 40))
                                      << QString(u"现场\n拍摄：2026/12/11 16:40"_s);
    // With no known time the line says 日期 and gives the day's date instead.
    QTest::newRow("not known") << QDateTime() << QString(u"现场\n日期：2026/12/11"_s);
}

// Under a photo its own date and time, when the picture told them; the page's
// heading names the day it is filed under.
void TestDiaryReports::photoSaysWhenItWasTaken() {
    QFETCH(QDateTime, taken);
    QFETCH(QString, under);
    ReportFixture f;
    f.addDay(day(2026, 12, 11));
    f.module.photos()->add(f.docs("hd_did")->asInteger(), {{u"现场"_s, taken, jpegOf(Qt::red), jpegOf(Qt::gray)}});
    const PreparedReport& prepared = f.prepare(f.reports.daySheetA4());
    // The photos are on the last page.
    const PreparedPage& page = prepared.pages.back();
    QStringList texts;
    for (const PreparedItem& item : page.items)
        texts << item.text;
    // The heading names the day the photo is filed under (12/11), even when it was taken on 12/9.
    QCOMPARE(texts.front(), QString(u"施工照片　2026/12/11"_s));
    QVERIFY2(texts.contains(under), qPrintable(texts.join(u" | "_s)));
}

namespace {

// Prefixes that pick out the signature line and the fingerprint.
const QString SignedBy = QStringLiteral("签认：");
const QString PrintLabel = QStringLiteral("指纹：");

// Signs the current day at 17:30 on the next day; "amended" amends it the day
// after with the plan changed. Gives the day's last record, or nothing when
// the state is "unsigned".
std::optional<SignatureRecord> putInState(ReportFixture& f, DaySigner& signer, const QString& state) {
    // Any state other than "unsigned" signs; only "amended" goes on to amend.
    if (state == u"unsigned")
        return std::nullopt;
    const qint64 day = f.docs("hd_did")->asInteger();
    SignatureRecord last = signer.sign(day, QDateTime(QDate(2026, 12, 10), QTime(17, 30)));
    if (state == u"amended") {
        f.module.days()->edit();
        f.docs("hd_plan")->setValue(QStringLiteral("明日验收"));
        f.module.saveRecords();
        // The plan is changed and saved before amending, so the amendment records a change; last
        // then becomes the amendment's record.
        last = signer.amend(day, QStringLiteral("补记"), QDateTime(QDate(2026, 12, 11), QTime(8, 5)));
    }
    return last;
}

} // namespace

void TestDiaryReports::sheetsTellWhoSignedTheDay_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("line");         // empty: none printed
    QTest::addColumn<QList<QRectF>>("places"); // of the line and the fingerprint, on each sheet
    QTest::addColumn<int>("extraPages");       // after the sheets

    // Line then fingerprint for each sheet: the first A4 sheet's at 976, the second's at 983.
    const QList<QRectF> a4{QRectF(144, 976, 352, 18), QRectF(504, 976, 180, 18), QRectF(136, 983, 360, 18),
                           QRectF(504, 983, 180, 18)};
    const QList<QRectF> a3{QRectF(560, 1001, 480, 18), QRectF(1080, 1001, 360, 18)};
    QTest::newRow("A4, unsigned") << "daySheetA4"
                                  << "unsigned" << QString() << QList<QRectF>{} << 0;
    QTest::newRow("A4, signed") << "daySheetA4"
                                << "signed" << QStringLiteral("签认：张工 2026/12/10 17:30") << a4 << 0;
    QTest::newRow("A4, amended") << "daySheetA4"
                                 << "amended" << QStringLiteral("签认：李工 2026/12/11 08:05") << a4 << 1;
    QTest::newRow("A3, unsigned") << "daySheetA3"
                                  << "unsigned" << QString() << QList<QRectF>{} << 0;
    QTest::newRow("A3, signed") << "daySheetA3"
                                << "signed" << QStringLiteral("签认：张工 2026/12/10 17:30") << a3 << 0;
    QTest::newRow("A3, amended") << "daySheetA3"
                                 << "amended" << QStringLiteral("签认：李工 2026/12/11 08:05") << a3 << 1;
}

// A signed day's sheets print who signed it last, when, and the fingerprint of
// that record, on a line under the form on every sheet; an unsigned day's
// print nothing of it.
void TestDiaryReports::sheetsTellWhoSignedTheDay() {
    QFETCH(QString, report);
    QFETCH(QString, state);
    QFETCH(QString, line);
    QFETCH(QList<QRectF>, places);
    QFETCH(int, extraPages);
    ReportFixture f;
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("浇筑混凝土")}});
    Report* r = f.reportNamed(report);
    // Counted before signing, so the rows' extraPages measure what the signature adds.
    const size_t sheets = f.prepare(r).pages.size();
    DaySigner signer(f.module);
    const std::optional<SignatureRecord> last = putInState(f, signer, state);
    // The fingerprint printed is that of the day's last record, the amendment when there is one.
    const QString print = last ? PrintLabel + DiarySignatures::fingerprint(*last) : QString();

    const PreparedReport& prepared = f.prepare(r);
    QCOMPARE(prepared.pages.size(), sheets + size_t(extraPages));
    QVERIFY(prepared.cuts.empty());
    QList<QRectF> found;
    for (size_t p = 0; p < sheets; ++p) {
        const PreparedPage& page = prepared.pages[p];
        const QList<const PreparedItem*> lines = itemsStartingWith(page, SignedBy);
        const QList<const PreparedItem*> prints = itemsStartingWith(page, PrintLabel);
        QCOMPARE(lines.size(), line.isEmpty() ? 0 : 1);
        QCOMPARE(prints.size(), line.isEmpty() ? 0 : 1);
        if (line.isEmpty())
            continue;
        QCOMPARE(lines.front()->text, line);
        QCOMPARE(prints.front()->text, print);
        found << lines.front()->rect << prints.front()->rect;
        // Below every box of the form (the binding line in the margin runs on), on the paper.
        for (const PreparedItem& item : page.items)
            if (item.kind == ReportObject::Kind::Text && &item != lines.front() && &item != prints.front())
                QVERIFY2(item.rect.bottom() <= lines.front()->rect.top(), qPrintable(item.text));
        QVERIFY(lines.front()->rect.bottom() <= page.height);
        // The whole text is laid out on one line inside its box.
        for (const PreparedItem* item : {lines.front(), prints.front()}) {
            QCOMPARE(item->lines.size(), size_t(1));
            const PreparedTextLine& laidOut = item->lines.front();
            // The laid-out line ends inside the box, so nothing of the text spills over.
            QVERIFY2(laidOut.pos.x() + laidOut.width <= item->rect.right(), qPrintable(item->text));
        }
        QCOMPARE(lines.front()->lines.front().text, line);
        QCOMPARE(prints.front()->lines.front().text, print);
    }
    // Rectangles collected sheet by sheet, in the order of places.
    QCOMPARE(found, places);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.pdf"));
    QVERIFY(ReportRenderer::writePdf(prepared, path));
    const QString text = pdfText(path);
    // The PDF must hold neither label for an unsigned day, and both texts for a signed one.
    if (line.isEmpty()) {
        QVERIFY2(!text.contains(SignedBy) && !text.contains(PrintLabel), qPrintable(text));
    } else {
        QVERIFY2(text.contains(line), qPrintable(text));
        QVERIFY2(text.contains(print), qPrintable(text));
    }
}

void TestDiaryReports::amendmentsFollowTheSheets_data() {
    QTest::addColumn<QString>("report");
    QTest::newRow("A4") << "daySheetA4";
    QTest::newRow("A3") << "daySheetA3";
}

// Every amendment of a day follows its sheets on a continuation page: when,
// by whom, why, and each change it made to the day as signed before it.
void TestDiaryReports::amendmentsFollowTheSheets() {
    QFETCH(QString, report);
    ReportFixture f;
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("浇筑混凝土")}});
    f.module.days()->edit();
    f.docs("hd_amw")->setValue(QStringLiteral("晴"));
    f.module.saveRecords();
    f.addCrewRows(1);
    Report* r = f.reportNamed(report);
    const size_t sheets = f.prepare(r).pages.size();
    const qint64 key = f.docs("hd_did")->asInteger();
    DaySigner signer(f.module);
    signer.sign(key, QDateTime(QDate(2026, 12, 10), QTime(17, 30)));
    // Signing alone adds no page.
    QCOMPARE(f.prepare(r).pages.size(), sheets);

    // Three changes go into the first amendment: the first section, the morning weather and the
    // first crew's item.
    f.module.days()->edit();
    f.docs("hd_fair")->setValue(QStringLiteral("浇筑C30混凝土"));
    f.docs("hd_amw")->setValue(QStringLiteral("雨"));
    f.module.saveRecords();
    f.module.crewRows()->edit();
    f.crew("hd_item")->setValue(QStringLiteral("钢筋"));
    f.module.saveRecords();
    // The first amendment uses the default signer 李工.
    signer.amend(key, QStringLiteral("笔误"), QDateTime(QDate(2026, 12, 11), QTime(8, 5)));
    // The plan is changed only after the first amendment, so it belongs to the second.
    f.module.days()->edit();
    f.docs("hd_plan")->setValue(QStringLiteral("明日验收"));
    f.module.saveRecords();
    signer.amend(key, QStringLiteral("补记"), QDateTime(QDate(2026, 12, 12), QTime(9, 40)), QStringLiteral("王工"));

    const PreparedReport& prepared = f.prepare(r);
    QCOMPARE(prepared.pages.size(), sheets + 1);
    const QString text = pageText(prepared.pages.back());
    // Each amendment with the changes it made, and only those, in order.
    const QStringList expected{
        QStringLiteral("更正记录"),
        QStringLiteral("日期：2026/12/9"),
        QStringLiteral("2026/12/11 08:05　更正人：李工"),
        QStringLiteral("更正原因：笔误"),
        QStringLiteral("上午天气：晴 → 雨"),
        QStringLiteral("本日记事：浇筑混凝土 → 浇筑C30混凝土"),
        QStringLiteral("第1个班组的施工项目：班组1 → 钢筋"),
        QStringLiteral("2026/12/12 09:40　更正人：王工"),
        QStringLiteral("更正原因：补记"),
        QStringLiteral("工作计划：（空） → 明日验收"),
    };
    QCOMPARE(text.split(u'|'), expected);
    // The sheets tell the last signature.
    QVERIFY(itemWithText(prepared.pages.front(), QStringLiteral("签认：王工 2026/12/12 09:40")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("amended.pdf"));
    QVERIFY(ReportRenderer::writePdf(prepared, path));
    const QString pdf = pdfText(path);
    for (const QString& typed : {QStringLiteral("更正原因：笔误"), QStringLiteral("浇筑混凝土 → 浇筑C30混凝土"),
                                 QStringLiteral("第1个班组的施工项目：班组1 → 钢筋")})
        QVERIFY2(pdf.contains(typed), qPrintable(typed + QStringLiteral(" not in:\n") + pdf));
}

void TestDiaryReports::amendmentsComeBeforeThePhotos() {
    ReportFixture f;
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("浇筑")}});
    addPhotos(f, 1);
    DaySigner signer(f.module);
    const qint64 key = f.docs("hd_did")->asInteger();
    signer.sign(key, QDateTime(QDate(2026, 12, 10), QTime(17, 30)));
    // The caption change is what the amendment records, as 第1张照片的说明.
    f.module.photos()->setCaption(f.module.photos()->photos(key).front().key, QStringLiteral("基坑"));
    signer.amend(key, QStringLiteral("照片说明"), QDateTime(QDate(2026, 12, 11), QTime(8, 5)));
    const PreparedReport& prepared = f.prepare(f.reports.daySheetA4());
    // Four pages: the two sheets, the amendment page, then the photo page.
    QCOMPARE(prepared.pages.size(), size_t(4));
    QVERIFY2(pageText(prepared.pages[2]).endsWith(QStringLiteral("第1张照片的说明：照片1 → 基坑")),
             qPrintable(pageText(prepared.pages[2])));
    QVERIFY(pageText(prepared.pages[3]).startsWith(QStringLiteral("施工照片")));
}

void TestDiaryReports::changedItemsHaveReadableNames_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::newRow("date") << "date" << QStringLiteral("日期");
    QTest::newRow("am weather") << "am-weather" << QStringLiteral("上午天气");
    QTest::newRow("pm weather") << "pm-weather" << QStringLiteral("下午天气");
    QTest::newRow("temperature at 8") << "temperature-8" << QStringLiteral("8时温度");
    QTest::newRow("temperature at 14") << "temperature-14" << QStringLiteral("14时温度");
    QTest::newRow("first section") << "section-1" << QStringLiteral("本日记事");
    QTest::newRow("last section") << "section-8" << QStringLiteral("施工机具");
    QTest::newRow("no such section") << "section-9" << QStringLiteral("section-9");
    QTest::newRow("crew") << "crew 1" << QStringLiteral("第1个班组的施工班组名称");
    // A crew key with a number gives that crew's field caption; a key without a number, an unknown
    // key or a section beyond 8 comes back unchanged.
    QTest::newRow("crew total") << "crew-total 2" << QStringLiteral("第2个班组的总共人数");
    QTest::newRow("crew attending") << "crew-attending 3" << QStringLiteral("第3个班组的出勤人数");
    QTest::newRow("crew item") << "crew-item 12" << QStringLiteral("第12个班组的施工项目");
    QTest::newRow("crew part") << "crew-part 1" << QStringLiteral("第1个班组的施工部位");
    QTest::newRow("crew description") << "crew-description 1" << QStringLiteral("第1个班组的施工情况");
    QTest::newRow("photo caption") << "photo-caption 2" << QStringLiteral("第2张照片的说明");
    QTest::newRow("photo") << "photo-sha256 3" << QStringLiteral("第3张照片");
    QTest::newRow("crew without number") << "crew-item" << QStringLiteral("crew-item");
    QTest::newRow("unknown") << "weather 1" << QStringLiteral("weather 1");
}

void TestDiaryReports::changedItemsHaveReadableNames() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    // itemCaption is called on its own, with no diary.
    QCOMPARE(DiarySignatures::itemCaption(item), caption);
}

// QTEST_MAIN supplies main and runs the private slots; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestDiaryReports)
#include "tst_diaryreports.moc"
