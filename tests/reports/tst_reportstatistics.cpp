/*
 * Checks that statisticsPages lays out a DiaryStatistics as landscape A4 report pages, using
 * statistics built from invented diary facts over a range of dates. The helpers build those facts
 * (factsOver), sort prepared items into header cells (framed and filled), body cells (framed, no
 * fill) and everything else, and find items by their exact text. Each test builds statistics,
 * prepares pages from them with the shared Heading and, for some tests, chart pictures. It then
 * checks the items' rectangles, text lines, fonts and page footers. The last test writes a PDF
 * through ReportRenderer and looks for key texts in it.
 */
#include "reports/ReportRenderer.h"
#include "reports/StatisticsPages.h"
#include "util/ReportFixtures.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The three crews that factsOver puts in the roster under keys 1, 2 and 3 by default; several
// tests look for these names in body cells.
const QStringList Crews{u"钢筋班"_s, u"木工班"_s, u"混凝土班"_s};

// Every day from `from` to `to` with weather, both readings and a row of each
// crew; the readings and attendances vary from day to day.
DiaryFacts factsOver(QDate from, QDate to, const QStringList& crews = Crews) {
    // A cycle of five weather texts; a day's two weather entries sit two apart in it, so index 0
    // gives 晴 and 小雨, and index 3 gives 晴 and 晴.
    static const QStringList weather{u"晴"_s, u"阴"_s, u"小雨"_s, u"晴"_s, u"大雨"_s};
    DiaryFacts facts;
    // Roster keys are the 1-based positions of the crews, and the crew rows below refer to them by
    // the same c + 1.
    for (qsizetype c = 0; c < crews.size(); ++c)
        facts.roster.insert(c + 1, crews.at(c));
    // The 0-based day number. Each crew row carries it as the position of its day in facts.days.
    int index = 0;
    for (QDate date = from; date <= to; date = date.addDays(1), ++index) {
        // The two readings cycle through -3..19 and 18..34. For example, index 5 gives 2 and 23,
        // and index 25 gives -1 and 26.
        facts.days.push_back(
            {date, weather.at(index % 5), weather.at((index + 2) % 5), index % 23 - 3, index % 17 + 18});
        // Each crew is present every day, with 3..11 people from (index + c) % 9 + 3. On day 0
        // that is 3, 4 and 5 for the three crews.
        for (qsizetype c = 0; c < crews.size(); ++c)
            facts.crewRows.push_back({index, c + 1, 3 + int((index + c) % 9)});
    }
    return facts;
}

// Statistics over exactly the dates of the facts, with default thresholds, so every period in the
// range has data.
DiaryStatistics statisticsOver(QDate from, QDate to, StatsGrouping grouping, const QStringList& crews = Crews) {
    return DiaryStatistics(factsOver(from, to, crews), from, to, grouping, StatsThresholds{});
}

// The project, recorder and print date that headingNamesTheStatistics expects in the first page's
// fields.
const StatisticsHeading Heading{u"滨江花园二期3#楼"_s, u"张工"_s, QDate(2026, 12, 13)};

// Landscape A4 and its margins in report units.
const ReportPageSetup Paper = [] {
    // 2970 by 2100 is A4's 297 by 210 mm at ten units per millimetre. The left margin is wider
    // than the other three.
    ReportPageSetup setup;
    setup.paperWidth = 2970;
    setup.paperHeight = 2100;
    setup.marginLeft = 108;
    setup.marginTop = 72;
    setup.marginRight = 72;
    setup.marginBottom = 72;
    return setup;
}();

// The area inside the four margins, starting at (108, 72). Every item but the footer must fit
// inside it.
QRectF printableArea() {
    return QRectF(Paper.marginLeft, Paper.marginTop, Paper.pageWidth() - Paper.marginLeft - Paper.marginRight,
                  Paper.pageHeight() - Paper.marginTop - Paper.marginBottom);
}

// True when inner lies inside outer or on its edges. The 1e-6 slack absorbs rounding in laid-out
// coordinates, so an item ending exactly at a margin still counts.
bool within(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() - 1e-6 && inner.right() <= outer.right() + 1e-6 &&
           inner.top() >= outer.top() - 1e-6 && inner.bottom() <= outer.bottom() + 1e-6;
}

// Header cells are shaded; body cells are framed and not.
bool isHeaderCell(const PreparedItem& item) {
    // Titles, heading fields and the footer are neither header nor body cells, because they are
    // not framed on all sides.
    return item.frame.sides == FrameAll && item.fill.isValid();
}

bool isBodyCell(const PreparedItem& item) {
    return item.frame.sides == FrameAll && !item.fill.isValid();
}

// A match found in a report: the page index and a pointer into that page's items. The pointer is
// only valid while the report it came from lives.
struct Found {
    int page;
    const PreparedItem* item;
};

// Every item whose text equals text exactly, in page order and then item order; empty when there
// is none.
std::vector<Found> itemsWithText(const PreparedReport& report, const QString& text) {
    std::vector<Found> found;
    for (size_t p = 0; p < report.pages.size(); ++p)
        for (const PreparedItem& item : report.pages[p].items)
            if (item.text == text)
                found.push_back({int(p), &item});
    return found;
}

// The first item on the page with exactly this text, or nullptr. Callers dereference the result
// only for texts they expect.
const PreparedItem* onPage(const PreparedPage& page, const QString& text) {
    for (const PreparedItem& item : page.items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// The text a body cell must show for a table value. A null value gives the empty string, and an
// Integer uses toLongLong. A Number gets one decimal, so 3.5 gives "3.5" and 10 gives "10.0". A
// Date uses yyyy-MM-dd, and Text falls through to toString.
QString expectedText(const QVariant& value, StatsTable::Type type) {
    if (value.isNull())
        return {};
    switch (type) {
    case StatsTable::Type::Integer:
        return QString::number(value.toLongLong());
    case StatsTable::Type::Number:
        return QString::number(value.toDouble(), 'f', 1);
    case StatsTable::Type::Date:
        return value.toDate().toString(u"yyyy-MM-dd"_s);
    case StatsTable::Type::Text:
        break;
    }
    return value.toString();
}

// A chart as a picture: a frame and a diagonal on a transparent ground.
QImage chartPicture(QSize size) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    // The ground is transparent, so the JPEG check can see what the renderer put behind it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::darkBlue, 3));
    // The frame is inset 20 pixels: pixel (5, 5) stays outside it, and (20, h/2) lies on its left
    // side, which chartsHaveAPageEachAtTheirProportions relies on.
    painter.drawRect(QRect(QPoint(20, 20), size - QSize(40, 40)));
    painter.drawLine(QPoint(20, size.height() - 20), QPoint(size.width() - 20, 20));
    return picture;
}

} // namespace

// QTest runs the slots in the order declared; each slot with a _data partner runs once per row
// that partner adds.
class TestReportStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pagesAreLandscapeA4NumberedAndWithinMargins_data();
    void pagesAreLandscapeA4NumberedAndWithinMargins();
    void headingNamesTheStatistics_data();
    void headingNamesTheStatistics();
    void longProjectNameWrapsUnderItself();
    void everyTableAndCellIsPrinted_data();
    void everyTableAndCellIsPrinted();
    void cellsAreFormattedAndAligned();
    void headerSpansCoverTheirColumns();
    void headerRepeatsOnEveryPageATableRunsOnto_data();
    void headerRepeatsOnEveryPageATableRunsOnto();
    void wideTableIsSplitIntoBandsWithTheKeyColumns_data();
    void wideTableIsSplitIntoBandsWithTheKeyColumns();
    void totalRowIsBold();
    void chartsHaveAPageEachAtTheirProportions_data();
    void chartsHaveAPageEachAtTheirProportions();
    void pdfShowsCrewsAndNumbers();
};

void TestReportStatistics::pagesAreLandscapeA4NumberedAndWithinMargins_data() {
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // Two four-month ranges and a whole year by day, so the tables run over several pages.
    QTest::newRow("four months by month") << int(StatsGrouping::Month) << QDate(2026, 3, 1) << QDate(2026, 6, 30);
    QTest::newRow("four months by week") << int(StatsGrouping::Week) << QDate(2026, 3, 1) << QDate(2026, 6, 30);
    QTest::newRow("a year by day") << int(StatsGrouping::Day) << QDate(2026, 1, 1) << QDate(2026, 12, 31);
}

void TestReportStatistics::pagesAreLandscapeA4NumberedAndWithinMargins() {
    QFETCH(int, grouping);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const DiaryStatistics statistics = statisticsOver(from, to, StatsGrouping(grouping));
    // One chart is passed, so the report ends with a chart page after the table pages.
    const PreparedReport report = statisticsPages(statistics, {{u"人工"_s, chartPicture({900, 500})}}, Heading);
    QVERIFY(report.pages.size() >= 2);
    const QRectF page(0, 0, Paper.pageWidth(), Paper.pageHeight());
    // The strip of the page below the bottom margin, where the footer must lie.
    const QRectF bottomMargin(0, page.bottom() - Paper.marginBottom, page.width(), Paper.marginBottom);
    // The total page count that each footer must state.
    const int count = int(report.pages.size());
    for (int p = 0; p < count; ++p) {
        const PreparedPage& sheet = report.pages[size_t(p)];
        QCOMPARE(sheet.paperWidth, 2970);
        QCOMPARE(sheet.paperHeight, 2100);
        QVERIFY(sheet.landscape);
        QCOMPARE(sheet.width, Paper.pageWidth());
        QCOMPARE(sheet.height, Paper.pageHeight());
        QVERIFY(!sheet.items.empty());
        // The footer is the last item on every page and names its page and the total. For example,
        // the second of five pages reads 第 2 页 共 5 页.
        const PreparedItem& footer = sheet.items.back();
        QCOMPARE(footer.text, u"第 %1 页 共 %2 页"_s.arg(p + 1).arg(count));
        QVERIFY(!footer.lines.empty());
        QVERIFY(within(bottomMargin, footer.rect));
        // The bound i + 1 < size leaves out the footer, which sits in the margin, not in the
        // printable area.
        for (size_t i = 0; i + 1 < sheet.items.size(); ++i) {
            const PreparedItem& item = sheet.items[i];
            QVERIFY2(within(printableArea(), item.rect), qPrintable(u"page %1: %2 at %3,%4 %5x%6"_s.arg(p + 1)
                                                                        .arg(item.text)
                                                                        .arg(item.rect.x())
                                                                        .arg(item.rect.y())
                                                                        .arg(item.rect.width())
                                                                        .arg(item.rect.height())));
            // Each text line, shrunk by one unit at top and bottom, must stay inside its item's
            // rect. The rect is widened vertically by ReportTextOverhang, the allowance for glyphs
            // that reach past the box.
            for (const PreparedTextLine& line : item.lines)
                QVERIFY2(within(item.rect.adjusted(0, -ReportTextOverhang, 0, ReportTextOverhang),
                                preparedLineRect(item, line).adjusted(0, 1, 0, -1)),
                         qPrintable(line.text));
        }
    }
}

void TestReportStatistics::headingNamesTheStatistics_data() {
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QString>("groupingText");
    QTest::newRow("day") << int(StatsGrouping::Day) << u"按日"_s;
    QTest::newRow("week") << int(StatsGrouping::Week) << u"按周"_s;
    QTest::newRow("month") << int(StatsGrouping::Month) << u"按月"_s;
}

void TestReportStatistics::headingNamesTheStatistics() {
    QFETCH(int, grouping);
    QFETCH(QString, groupingText);
    // Two months; the grouping only changes the 分组方式 field.
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 4, 30), StatsGrouping(grouping));
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    const PreparedPage& first = report.pages.front();
    // Every heading text is looked for on the first page only.
    QVERIFY(onPage(first, u"施工日志统计"_s));
    for (const QString& line :
         {u"工程名称：滨江花园二期3#楼"_s, u"记录人：张工"_s, u"统计期间：2026-03-01 至 2026-04-30"_s,
          QString(u"分组方式："_s + groupingText), u"打印日期：2026-12-13"_s})
        QVERIFY2(onPage(first, line), qPrintable(line));
    // The title comes first, the fields below it, then the first table.
    QVERIFY(onPage(first, u"施工日志统计"_s)->rect.bottom() <= onPage(first, u"记录人：张工"_s)->rect.top());
    // The print date is the last heading field: nothing of the first table's title 人工统计 may start
    // above it.
    QVERIFY(onPage(first, u"打印日期：2026-12-13"_s)->rect.bottom() <= onPage(first, u"人工统计"_s)->rect.top());
}

void TestReportStatistics::longProjectNameWrapsUnderItself() {
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 3, 31), StatsGrouping::Month);
    StatisticsHeading heading = Heading;
    // Three copies of a long name, too wide for one line, so the value must wrap at least twice.
    heading.project = u"滨江花园二期3#楼及地下车库、配套商业用房、幼儿园、社区服务中心"_s.repeated(3);
    const PreparedReport report = statisticsPages(statistics, {}, heading);
    const PreparedItem* project = onPage(report.pages.front(), u"工程名称："_s + heading.project);
    QVERIFY(project);
    QVERIFY(project->lines.size() >= 3);
    QVERIFY(within(printableArea(), project->rect));
    QString value;
    for (size_t i = 1; i < project->lines.size(); ++i) {
        const PreparedTextLine& line = project->lines[i];
        // Every line of the value starts at the same x as the first value line, and none runs past
        // the right margin.
        QCOMPARE(line.pos.x(), project->lines[1].pos.x());
        QVERIFY(line.pos.x() + line.width <= printableArea().right() + 1e-6);
        value += line.text;
    }
    QCOMPARE(value, heading.project);
    // The next field comes under the last line of the name.
    QVERIFY(onPage(report.pages.front(), u"记录人：张工"_s)->rect.top() >= project->rect.bottom());
}

void TestReportStatistics::everyTableAndCellIsPrinted_data() {
    QTest::addColumn<int>("grouping");
    QTest::newRow("week") << int(StatsGrouping::Week);
    QTest::newRow("month") << int(StatsGrouping::Month);
}

void TestReportStatistics::everyTableAndCellIsPrinted() {
    QFETCH(int, grouping);
    // Four months, so every table has several periods and may run onto more pages.
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 6, 30), StatsGrouping(grouping));
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    QSet<QString> headerTexts;
    QSet<QString> bodyTexts;
    QSet<QString> otherTexts;
    for (const PreparedPage& page : report.pages) {
        for (const PreparedItem& item : page.items)
            (isHeaderCell(item) ? headerTexts : isBodyCell(item) ? bodyTexts : otherTexts).insert(item.text);
    }
    for (const StatsTable& table : statistics.tables()) {
        // A table's title is neither a header cell nor a body cell.
        QVERIFY2(otherTexts.contains(table.title), qPrintable(table.title));
        for (const QStringList& row : table.header)
            for (const QString& label : row)
                QVERIFY2(label.isEmpty() || headerTexts.contains(label), qPrintable(table.title + u": "_s + label));
        for (const QVariantList& row : table.rows)
            for (int c = 0; c < table.columnCount(); ++c) {
                // Every value, formatted as expectedText gives it, must appear in some body cell.
                const QString text = expectedText(row.at(c), table.types[size_t(c)]);
                QVERIFY2(bodyTexts.contains(text), qPrintable(table.title + u": "_s + text));
            }
    }
    // The crew names are row keys, so they must be body cells too.
    for (const QString& crew : Crews)
        QVERIFY(bodyTexts.contains(crew));
}

void TestReportStatistics::cellsAreFormattedAndAligned() {
    // Two days: means of 3.5 at 8时 and 10.0 at 14时.
    DiaryFacts facts;
    facts.roster.insert(1, u"钢筋班"_s);
    facts.days.push_back({QDate(2026, 3, 2), u"晴"_s, u"阴"_s, 3, 10});
    facts.days.push_back({QDate(2026, 3, 3), u"晴"_s, u"晴"_s, 4, 10});
    // Crew 1 works 12 on day 0 and 7 on day 1, 19 man-days in all; both days fall in the one week.
    facts.crewRows.push_back({0, 1, 12});
    facts.crewRows.push_back({1, 1, 7});
    const DiaryStatistics statistics(facts, QDate(2026, 3, 2), QDate(2026, 3, 3), StatsGrouping::Week,
                                     StatsThresholds{});
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    const double inset = 2.25; // LayoutBoxText's inset inside a frame of 0.5
    // The numbers are the two means from the comment above and the total of 19 man-days.
    for (const QString& number : {u"3.5"_s, u"10.0"_s, u"19"_s}) {
        const std::vector<Found> found = itemsWithText(report, number);
        QVERIFY2(!found.empty(), qPrintable(number));
        for (const Found& cell : found) {
            // Every cell showing the number is checked, wherever it appears: each must be a
            // one-line body cell.
            QVERIFY(isBodyCell(*cell.item));
            QCOMPARE(cell.item->lines.size(), size_t(1));
            const PreparedTextLine& line = cell.item->lines.front();
            // The numbers are right-aligned: each line ends exactly the inset short of the cell's
            // right edge.
            QVERIFY2(qAbs(line.pos.x() + line.width - (cell.item->rect.right() - inset)) < 1e-6, qPrintable(number));
        }
    }
    for (const QString& date : {u"2026-03-02"_s, u"2026-03-03"_s})
        QVERIFY2(!itemsWithText(report, date).empty(), qPrintable(date));
    const std::vector<Found> crew = itemsWithText(report, u"钢筋班"_s);
    // The single crew appears once, and its name is left-aligned: it starts the inset in from the
    // cell's left edge.
    QCOMPARE(crew.size(), size_t(1));
    QVERIFY(qAbs(crew.front().item->lines.front().pos.x() - (crew.front().item->rect.left() + inset)) < 1e-6);
}

void TestReportStatistics::headerSpansCoverTheirColumns() {
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 4, 30), StatsGrouping::Month);
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    // All three tables are on the first page.
    const PreparedPage& page = report.pages.front();
    const PreparedItem* weather = onPage(page, u"天气统计"_s);
    const PreparedItem* completeness = onPage(page, u"完整性"_s);
    QVERIFY(weather && completeness);
    // The header cells of a text in 人工统计 or in 天气统计.
    const auto header = [&](const QString& text) {
        // Header cells are limited to those above the next table's title: 人日 and 天数 to above 天气统计,
        // the rest to above 完整性. This keeps labels from the other tables out of the search.
        const bool manpower = text == u"人日"_s || text == u"天数"_s;
        std::vector<const PreparedItem*> cells;
        for (const PreparedItem& item : page.items)
            if (isHeaderCell(item) && item.text == text &&
                item.rect.top() < (manpower ? weather->rect.top() : completeness->rect.top()))
                cells.push_back(&item);
        return cells;
    };
    // 人工统计: each month over its 人日 and 天数, 班组 over both rows.
    const std::vector<const PreparedItem*> manDays = header(u"人日"_s);
    const std::vector<const PreparedItem*> daysPresent = header(u"天数"_s);
    QCOMPARE(manDays.size(), size_t(3)); // March, April, 合计
    QCOMPARE(daysPresent.size(), size_t(3));
    // Each month's cell must span its own 人日 and 天数 exactly, from the left of the one to the right
    // of the other, and rest on top of them.
    for (const auto& [month, index] : {std::pair{u"2026-03"_s, 0}, std::pair{u"2026-04"_s, 1}}) {
        const std::vector<const PreparedItem*> span = header(month);
        QCOMPARE(span.size(), size_t(1));
        QCOMPARE(span.front()->rect.left(), manDays[size_t(index)]->rect.left());
        QCOMPARE(span.front()->rect.right(), daysPresent[size_t(index)]->rect.right());
        QCOMPARE(span.front()->rect.bottom(), manDays[size_t(index)]->rect.top());
    }
    const std::vector<const PreparedItem*> crew = header(u"班组"_s);
    QCOMPARE(crew.size(), size_t(1));
    // 班组 spans both header rows: its top matches the month row and its bottom matches the 人日 row.
    // Its right edge meets the first 人日 cell.
    QCOMPARE(crew.front()->rect.top(), header(u"2026-03"_s).front()->rect.top());
    QCOMPARE(crew.front()->rect.bottom(), manDays.front()->rect.bottom());
    QCOMPARE(crew.front()->rect.right(), manDays.front()->rect.left());
    // 天气统计: 8时温度 over 最低, 最高 and 平均; 雨雪天数 over both rows; no
    // empty header cell is left where a box took it in.
    const std::vector<const PreparedItem*> at8 = header(u"8时温度"_s);
    const std::vector<const PreparedItem*> lowest = header(u"最低"_s);
    const std::vector<const PreparedItem*> mean = header(u"平均"_s);
    QCOMPARE(at8.size(), size_t(1));
    // 最低 appears twice, under 8时温度 and under a second reading group; the first one starts the 8时
    // span.
    QCOMPARE(lowest.size(), size_t(2));
    QCOMPARE(at8.front()->rect.left(), lowest.front()->rect.left());
    QCOMPARE(at8.front()->rect.right(), mean.front()->rect.right());
    const std::vector<const PreparedItem*> wet = header(u"雨雪天数"_s);
    QCOMPARE(wet.size(), size_t(1));
    // 雨雪天数 also spans both header rows, like 班组 in the manpower table.
    QCOMPARE(wet.front()->rect.top(), at8.front()->rect.top());
    QCOMPARE(wet.front()->rect.bottom(), lowest.front()->rect.bottom());
    // No header cell with empty text is left above 完整性.
    QVERIFY(header(QString()).empty());
}

void TestReportStatistics::headerRepeatsOnEveryPageATableRunsOnto_data() {
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("crews");
    QTest::addColumn<QString>("continued");
    QTest::addColumn<QStringList>("header");
    // About a hundred days by day with two crews makes the weather table run over pages. Eighty
    // crews by month makes the manpower table do so.
    QTest::newRow("weather, many days") << int(StatsGrouping::Day) << QDate(2026, 6, 8) << 2 << u"天气统计（续）"_s
                                        << QStringList{u"期间"_s, u"上午"_s, u"8时温度"_s, u"最低"_s, u"雨雪天数"_s};
    QTest::newRow("manpower, many crews") << int(StatsGrouping::Month) << QDate(2026, 4, 30) << 80
                                          << u"人工统计（续）"_s << QStringList{u"班组"_s, u"人日"_s, u"天数"_s};
}

void TestReportStatistics::headerRepeatsOnEveryPageATableRunsOnto() {
    QFETCH(int, grouping);
    QFETCH(QDate, to);
    QFETCH(int, crews);
    QFETCH(QString, continued);
    QFETCH(QStringList, header);
    QStringList names;
    // Crews named 第1班组, 第2班组 and so on, as many as the row asks for.
    for (int c = 0; c < crews; ++c)
        names << u"第%1班组"_s.arg(c + 1);
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), to, StatsGrouping(grouping), names);
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    const std::vector<Found> continuations = itemsWithText(report, continued);
    // The continued title must appear on at least two pages, so the table runs onto three or more.
    QVERIFY(continuations.size() >= 2);
    for (const Found& found : continuations) {
        const PreparedPage& page = report.pages[size_t(found.page)];
        // The running head first, the header under it, then the table's rows.
        QCOMPARE(&page.items.front(), found.item);
        double headerBottom = 0;
        for (const QString& label : header) {
            const PreparedItem* cell = onPage(page, label);
            QVERIFY2(cell && isHeaderCell(*cell), qPrintable(label));
            // The repeated header cells are bold and lie below the continued title.
            QVERIFY(cell->font.bold);
            QVERIFY(cell->rect.top() >= found.item->rect.bottom());
            headerBottom = std::max(headerBottom, cell->rect.bottom());
        }
        int rows = 0;
        for (const PreparedItem& item : page.items) {
            if (!isBodyCell(item))
                continue;
            // Every body cell on the page lies below the bottom of the repeated header.
            QVERIFY(item.rect.top() >= headerBottom - 1e-6);
            ++rows;
        }
        QVERIFY(rows > 0);
    }
    // No row is lost or printed twice over the pages.
    const StatsTable table = continued.startsWith(u"人工"_s) ? statistics.manpowerTable() : statistics.weatherTable();
    // Every row but the last is checked; a body cell with the row's key at the left margin counts
    // as that row printed.
    for (size_t r = 0; r + 1 < table.rows.size(); ++r) {
        const QString key = table.rows[r].front().toString();
        int count = 0;
        for (const Found& found : itemsWithText(report, key))
            count += isBodyCell(*found.item) && found.item->rect.left() == Paper.marginLeft ? 1 : 0;
        // The weather's periods head the rows of the completeness table too.
        QCOMPARE(count, continued.startsWith(u"人工"_s) ? 1 : 2);
    }
}

void TestReportStatistics::wideTableIsSplitIntoBandsWithTheKeyColumns_data() {
    QTest::addColumn<QDate>("to");
    QTest::newRow("three months") << QDate(2026, 5, 31);
    // Three months and about ten years of days, so the daily manpower table is far too wide for
    // one page.
    QTest::newRow("ten years") << QDate(2036, 2, 27);
}

void TestReportStatistics::wideTableIsSplitIntoBandsWithTheKeyColumns() {
    QFETCH(QDate, to);
    const QDate from(2026, 3, 1);
    const DiaryStatistics statistics = statisticsOver(from, to, StatsGrouping::Day);
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    // Every band of 人工统计 under its own title, numbered on.
    QCOMPARE(itemsWithText(report, u"人工统计"_s).size(), size_t(1));
    int bands = 1;
    // The later bands are titled 人工统计（续，第 n 部分）, with n counting up from 2; the loop stops at the
    // first number not found.
    while (!itemsWithText(report, u"人工统计（续，第 %1 部分）"_s.arg(bands + 1)).empty())
        ++bands;
    QVERIFY(bands >= 3);
    // Every band starts with the key column: 班组 and the crews at the left margin.
    for (const QString& key : Crews + QStringList{u"班组"_s}) {
        int count = 0;
        for (const Found& found : itemsWithText(report, key)) {
            QCOMPARE(found.item->rect.left(), double(Paper.marginLeft));
            ++count;
        }
        QVERIFY2(count == bands, qPrintable(key));
    }
    // Each day heads its two columns in one band only.
    QHash<QString, int> periodHeads;
    // Counts how often each text appears as a header cell over the whole report.
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& item : page.items)
            if (isHeaderCell(item))
                ++periodHeads[item.text];
    for (const StatsPeriod& period : statistics.periods())
        QVERIFY2(periodHeads.value(period.label) == 1, qPrintable(period.label));
    // There is one 人日 under each period and one more under the total column.
    QCOMPARE(periodHeads.value(u"人日"_s), int(statistics.periods().size()) + 1);
    // The last page's footer names itself as the last page, e.g. 第 9 页 共 9 页.
    QCOMPARE(report.pages.back().items.back().text, u"第 %1 页 共 %1 页"_s.arg(report.pages.size()));
}

void TestReportStatistics::totalRowIsBold() {
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 4, 30), StatsGrouping::Month);
    const PreparedReport report = statisticsPages(statistics, {}, Heading);
    int totals = 0;
    int plain = 0;
    for (const PreparedPage& page : report.pages) {
        for (const PreparedItem& total : page.items) {
            // A body cell reading 合计 marks a total row; cells with the same top on that page
            // belong to that row and must all be bold.
            if (!isBodyCell(total) || total.text != u"合计"_s)
                continue;
            ++totals;
            for (const PreparedItem& item : page.items) {
                if (isBodyCell(item) && item.rect.top() == total.rect.top())
                    QVERIFY2(item.font.bold, qPrintable(item.text));
            }
        }
        for (const PreparedItem& item : page.items)
            plain += isBodyCell(item) && !item.font.bold ? 1 : 0;
    }
    // Three 合计 rows over the whole report, and ordinary body cells stay plain.
    QCOMPARE(totals, 3);
    QVERIFY(plain > 0);
    // The total man-days number must appear, and every cell showing it must be bold.
    const QString manDays = QString::number(statistics.totalManDays());
    QVERIFY(!itemsWithText(report, manDays).empty());
    for (const Found& found : itemsWithText(report, manDays))
        QVERIFY(found.item->font.bold);
}

void TestReportStatistics::chartsHaveAPageEachAtTheirProportions_data() {
    QTest::addColumn<QSize>("size");
    // Wide, tall and square pictures for the first chart; the second chart is always wide.
    QTest::newRow("wide") << QSize(1600, 700);
    QTest::newRow("tall") << QSize(600, 900);
    QTest::newRow("square") << QSize(500, 500);
}

void TestReportStatistics::chartsHaveAPageEachAtTheirProportions() {
    QFETCH(QSize, size);
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 4, 30), StatsGrouping::Week);
    const std::vector<PrintedChart> charts{{u"各班组人工"_s, chartPicture(size)},
                                           {u"8时与14时温度"_s, chartPicture({1200, 600})}};
    const PreparedReport report = statisticsPages(statistics, charts, Heading);
    // Chart pages come last, one for each chart, so the pages before them must hold no image.
    const size_t tables = report.pages.size() - charts.size();
    for (size_t p = 0; p < tables; ++p)
        for (const PreparedItem& item : report.pages[p].items)
            QVERIFY(item.kind != ReportObject::Kind::Image);
    for (size_t c = 0; c < charts.size(); ++c) {
        const PreparedPage& page = report.pages[tables + c];
        const PreparedItem* title = onPage(page, charts[c].title);
        QVERIFY(title);
        std::vector<const PreparedItem*> images;
        for (const PreparedItem& item : page.items)
            if (item.kind == ReportObject::Kind::Image)
                images.push_back(&item);
        QCOMPARE(images.size(), size_t(1));
        const PreparedItem& image = *images.front();
        // The picture sits below the chart's title and inside the margins.
        QVERIFY(image.rect.top() >= title->rect.bottom());
        QVERIFY(within(printableArea(), image.rect));
        const QSize picture = charts[c].picture.size();
        // Width over height matches the picture's, so the picture is scaled without distortion.
        QVERIFY(qAbs(image.rect.width() / image.rect.height() - double(picture.width()) / picture.height()) < 1e-6);
        // It takes the room: the whole width or the whole height down to the margin.
        QVERIFY(qAbs(image.rect.width() - printableArea().width()) < 1e-6 ||
                qAbs(image.rect.bottom() - printableArea().bottom()) < 1e-6);
        // As the renderer reads it: JPEG, at its own size, on white where it was transparent.
        QBuffer buffer;
        // The image item holds encoded bytes, which are read back as JPEG.
        buffer.setData(image.image);
        QImageReader reader(&buffer, "JPEG");
        const QImage decoded = reader.read();
        QCOMPARE(decoded.size(), picture);
        // Pixel (5, 5) lies outside the drawn frame and was transparent, so it must come out near
        // white. Pixel (20, h/2) lies on the frame's dark blue left side.
        QVERIFY(qGray(decoded.pixel(5, 5)) > 245);
        QVERIFY(qGray(decoded.pixel(20, picture.height() / 2)) < 160);
    }
}

void TestReportStatistics::pdfShowsCrewsAndNumbers() {
    const DiaryStatistics statistics = statisticsOver(QDate(2026, 3, 1), QDate(2026, 4, 30), StatsGrouping::Month);
    const PreparedReport report = statisticsPages(statistics, {{u"各班组人工"_s, chartPicture({900, 500})}}, Heading);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"统计.pdf"_s);
    // Writes the report as a PDF into a temporary directory, which is removed when dir goes out of
    // scope.
    QVERIFY(ReportRenderer::writePdf(report, path));
    // Spaces are removed from the text, so the footer is matched as 第1页共n页 whatever spacing the
    // text comes back with.
    const QString text = pdfText(path).remove(u' ');
    for (const QString& expected : {u"施工日志统计"_s, u"混凝土班"_s, QString::number(statistics.totalManDays()),
                                    u"第1页共%1页"_s.arg(report.pages.size())})
        QVERIFY2(text.contains(expected), qPrintable(expected + u" in "_s + text.left(400)));
}

QTEST_MAIN(TestReportStatistics)
#include "tst_reportstatistics.moc"
