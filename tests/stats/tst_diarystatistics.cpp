/*
 * Checks the diary statistics end to end. Facts are built by hand or read from a diary file, then
 * passed to DiaryStatistics with a date range, a grouping and the cold and hot marks. The
 * resulting periods, per-crew man-days, weather counts, temperatures, completeness and their
 * StatsTable forms are compared with figures worked out by hand. The helpers d, sunny, weather and
 * crewFacts build DiaryFacts directly, while readsStoredDiary and readsEmptyValues write rows with
 * raw SQL through an encrypted connection, drop that connection, and only then let the fixture's
 * module open the file for DiaryFacts::read. Each slot builds its own facts or fixture, so nothing
 * carries over from one slot to the next, and the last slots read and write the marks through the
 * application settings.
 */
#include "stats/DiaryStatistics.h"
#include "store/SqlCipherConnection.h"
#include "util/DiaryFixture.h"

#include <QtTest>

namespace {

using Day = DiaryFacts::Day;

// Short form of the QDate constructor, used for every date below.
QDate d(int y, int m, int dd) {
    return QDate(y, m, dd);
}

// Builds an entry with 晴 in both halves of the day; temp8 and temp14 default to 10 and 20, and
// passing std::nullopt gives an entry without that reading. The braces fill Day in the order date,
// morning text, afternoon text, temp8, temp14.
Day sunny(QDate date, std::optional<int> temp8 = 10, std::optional<int> temp14 = 20) {
    return Day{date, QStringLiteral("晴"), QStringLiteral("晴"), temp8, temp14};
}

// Only the two weather texts vary; temp8 and temp14 stay at 10 and 20, inside the default marks 5
// and 35, so weather cases never add cold or hot days.
Day weather(QDate date, const QString& am, const QString& pm) {
    return Day{date, am, pm, 10, 20};
}

// Three crews on the roster (keys 1..3); crew rows name them, and 7 and 8,
// crews since deleted.
DiaryFacts crewFacts() {
    DiaryFacts facts;
    facts.roster = {{1, QStringLiteral("钢筋班")}, {2, QStringLiteral("木工班")}, {3, QStringLiteral("泥工班")}};
    // Two entries at the end of one month and two in the next, so month grouping gives two
    // periods; crew rows refer to these entries by position 0 to 3.
    facts.days = {sunny(d(2026, 1, 30)), sunny(d(2026, 1, 31)), sunny(d(2026, 2, 2)), sunny(d(2026, 2, 3))};
    // Each row is {entry position, crew key, attendance}; the figures expected in manpower come
    // out only if the first value picks an entry of days by position, e.g. rows on positions 0 and
    // 1 land in the first month.
    facts.crewRows = {
        {0, 2, 5}, {0, 1, 10}, {0, 1, 2}, // two rows of 钢筋班 on one day: one day present
        {1, 1, 0},                        // a row with nobody present
        {1, 7, 4}, {2, 8, 6},             // deleted crews, counted under one name
        {2, 2, 3}, {3, 2, 4},
    };
    return facts;
}

// Linear search of crews() by name; qFatal stops the whole run when nothing matches, so a check
// never reads through a reference to no crew.
const DiaryStatistics::Crew& crewNamed(const DiaryStatistics& statistics, const QString& name) {
    for (const DiaryStatistics::Crew& crew : statistics.crews())
        if (crew.name == name)
            return crew;
    qFatal("no crew %s", qPrintable(name));
}

// Writes rows straight into a diary file, values as given, so that the file
// may hold what no window would store.
void insert(Connection& diary, const QString& sql, const QVariantList& values) {
    // The ? placeholders in sql line up one by one with values, and a default QVariant among them
    // stands for NULL.
    diary.execute(sql, values);
}

} // namespace

// Qt Test runs each private slot as one case; a slot ending in _data fills the rows its namesake
// reads with QFETCH or QTEST, and the namesake runs once per row.
class TestDiaryStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void periods_data();
    void periods();
    void manpower();
    void manpowerTable();
    void weatherCounts_data();
    void weatherCounts();
    void temperatures();
    void thresholds_data();
    void thresholds();
    void weatherTableColumns();
    void completeness();
    void wetColdAndHotDaysAreDates();
    void emptyRange();
    void readsStoredDiary();
    void readsEmptyValues();
    void settingsThresholds_data();
    void settingsThresholds();
};

void TestDiaryStatistics::periods_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QStringList>("expected"); // label first..last

    // Day grouping gives one period per day, labelled with its ISO date, here across a month end.
    QTest::newRow("days") << d(2026, 2, 27) << d(2026, 3, 1) << int(StatsGrouping::Day)
                          << QStringList{QStringLiteral("2026-02-27 2026-02-27..2026-02-27"),
                                         QStringLiteral("2026-02-28 2026-02-28..2026-02-28"),
                                         QStringLiteral("2026-03-01 2026-03-01..2026-03-01")};
    // 2025-12-29 is the Monday of the first ISO week of 2026.
    QTest::newRow("weeks over the new year") << d(2025, 12, 24) << d(2026, 1, 6) << int(StatsGrouping::Week)
                                             << QStringList{QStringLiteral("2025年第52周 2025-12-24..2025-12-28"),
                                                            QStringLiteral("2026年第1周 2025-12-29..2026-01-04"),
                                                            QStringLiteral("2026年第2周 2026-01-05..2026-01-06")};
    // A range of a single day still forms one week period, labelled by the ISO week it falls in
    // and cut to that day.
    QTest::newRow("one week, one day") << d(2026, 3, 4) << d(2026, 3, 4) << int(StatsGrouping::Week)
                                       << QStringList{QStringLiteral("2026年第10周 2026-03-04..2026-03-04")};
    // Months are cut to the range at both ends, while the whole leap-year February in the middle
    // runs to its 29th day.
    QTest::newRow("months cut to the range") << d(2024, 1, 31) << d(2024, 3, 1) << int(StatsGrouping::Month)
                                             << QStringList{QStringLiteral("2024-01 2024-01-31..2024-01-31"),
                                                            QStringLiteral("2024-02 2024-02-01..2024-02-29"),
                                                            QStringLiteral("2024-03 2024-03-01..2024-03-01")};
    // A range that ends before it starts gives no periods at all.
    QTest::newRow("from after to") << d(2026, 3, 2) << d(2026, 3, 1) << int(StatsGrouping::Month) << QStringList{};
    // At the far end of the calendar the week still gets its ISO week label and ends with the
    // range.
    QTest::newRow("last day of 9999") << d(9999, 12, 30) << d(9999, 12, 31) << int(StatsGrouping::Week)
                                      << QStringList{QStringLiteral("9999年第52周 9999-12-30..9999-12-31")};
}

// Formats each period the way the _data rows spell them, with ISO dates, and compares the whole
// list, so count, order, labels and bounds are checked in one comparison.
void TestDiaryStatistics::periods() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, grouping);
    QFETCH(QStringList, expected);
    QStringList made;
    for (const StatsPeriod& period : statsPeriods(from, to, StatsGrouping(grouping)))
        made << QStringLiteral("%1 %2..%3")
                    .arg(period.label, period.first.toString(Qt::ISODate), period.last.toString(Qt::ISODate));
    QCOMPARE(made, expected);
}

void TestDiaryStatistics::manpower() {
    // Month grouping over two months gives two periods, so every per-period vector has two
    // entries; {} leaves the marks at their defaults.
    const DiaryStatistics statistics(crewFacts(), d(2026, 1, 1), d(2026, 2, 28), StatsGrouping::Month, {});
    QStringList names;
    for (const DiaryStatistics::Crew& crew : statistics.crews())
        names << crew.name;
    // In the roster's order, 泥工班 (no rows) left out, the deleted crews last as one.
    QCOMPARE(names,
             (QStringList{QStringLiteral("钢筋班"), QStringLiteral("木工班"), QStringLiteral("（已删除班组）")}));

    const DiaryStatistics::Crew& steel = crewNamed(statistics, QStringLiteral("钢筋班"));
    // Two rows of key 1 on entry 0 add 10 + 2 = 12 man-days but only one day present; its row of 0
    // on entry 1 adds neither man-days nor a day.
    QCOMPARE(steel.manDays, (std::vector<qint64>{12, 0}));
    QCOMPARE(steel.daysPresent, (std::vector<int>{1, 0}));
    QCOMPARE(steel.totalManDays, 12);
    QCOMPARE(steel.totalDaysPresent, 1);
    QVERIFY(!steel.deleted);

    // Key 2 has 5 on one first-month entry and 3 + 4 on two second-month entries, so man-days 5
    // and 7 over 1 and 2 days.
    const DiaryStatistics::Crew& wood = crewNamed(statistics, QStringLiteral("木工班"));
    QCOMPARE(wood.manDays, (std::vector<qint64>{5, 7}));
    QCOMPARE(wood.daysPresent, (std::vector<int>{1, 2}));

    // Keys 7 and 8 are not on the roster and are merged under deletedCrewName(): 4 in the first
    // month, 6 in the second.
    const DiaryStatistics::Crew& gone = crewNamed(statistics, DiaryStatistics::deletedCrewName());
    QVERIFY(gone.deleted);
    QCOMPARE(gone.manDays, (std::vector<qint64>{4, 6}));
    QCOMPARE(gone.daysPresent, (std::vector<int>{1, 1}));

    // Period totals add up the crews, 12 + 5 + 4 = 21 and 7 + 6 = 13. Days present counts days
    // with anyone present, and entry 1 counts only through the merged row, since key 1 had nobody
    // there.
    QCOMPARE(statistics.periodManDays(), (std::vector<qint64>{21, 13}));
    QCOMPARE(statistics.periodDaysPresent(), (std::vector<int>{2, 2}));
    QCOMPARE(statistics.totalManDays(), 34);
    QCOMPARE(statistics.totalDaysPresent(), 4);
}

void TestDiaryStatistics::manpowerTable() {
    const DiaryStatistics statistics(crewFacts(), d(2026, 1, 1), d(2026, 2, 28), StatsGrouping::Month, {});
    // One key column, a pair of columns per period and a closing pair of totals give 1 + 2 × 2 + 2
    // = 7 columns.
    const StatsTable table = statistics.manpowerTable();
    QCOMPARE(table.title, QStringLiteral("人工统计"));
    QCOMPARE(table.header.size(), size_t(2));
    // The top header row puts each label over its pair, with an empty string in the second column
    // of the span.
    QCOMPARE(table.header[0], (QStringList{QStringLiteral("班组"), QStringLiteral("2026-01"), QString(),
                                           QStringLiteral("2026-02"), QString(), QStringLiteral("合计"), QString()}));
    // The second header row names the pair: man-days first, then days present.
    QCOMPARE(table.header[1].mid(1, 2), (QStringList{QStringLiteral("人日"), QStringLiteral("天数")}));
    QCOMPARE(table.columnCount(), 7);
    for (const QStringList& header : table.header)
        QCOMPARE(header.size(), 7);
    // Three crews plus the 合计 row; every number is a qint64 QVariant, the day counts included.
    QCOMPARE(table.rows.size(), size_t(4));
    for (const QVariantList& row : table.rows)
        QCOMPARE(row.size(), 7);
    QCOMPARE(table.rows[1], (QVariantList{QStringLiteral("木工班"), qint64(5), qint64(1), qint64(7), qint64(2),
                                          qint64(12), qint64(3)}));
    // The 合计 row repeats the period totals from manpower, then 34 man-days over 4 days.
    QCOMPARE(table.rows.back(), (QVariantList{QStringLiteral("合计"), qint64(21), qint64(2), qint64(13), qint64(2),
                                              qint64(34), qint64(4)}));
}

// An entry is wet when rain or snow appears in either half; 台风 alone is not, and an entry without
// weather text is neither wet nor counted under any kind.
void TestDiaryStatistics::weatherCounts_data() {
    QTest::addColumn<QString>("am");
    QTest::addColumn<QString>("pm");
    QTest::addColumn<bool>("wet");

    QTest::newRow("fine") << QStringLiteral("晴") << QStringLiteral("阴") << false;
    QTest::newRow("rain in the afternoon") << QStringLiteral("晴") << QStringLiteral("小雨") << true;
    QTest::newRow("heavy rain in the morning") << QStringLiteral("大雨") << QStringLiteral("阴") << true;
    QTest::newRow("snow") << QStringLiteral("小雪") << QStringLiteral("晴") << true;
    QTest::newRow("sleet") << QStringLiteral("雨夹雪") << QStringLiteral("雨夹雪") << true;
    QTest::newRow("typhoon named alone") << QStringLiteral("台风") << QStringLiteral("台风") << false;
    QTest::newRow("no weather written") << QString() << QString() << false;
}

void TestDiaryStatistics::weatherCounts() {
    QFETCH(QString, am);
    QFETCH(QString, pm);
    QFETCH(bool, wet);
    DiaryFacts facts;
    // A fixed 晴 entry on the first day plus the entry under test, over one whole month, so
    // weather() holds a single period at index 0.
    facts.days = {sunny(d(2026, 5, 1)), weather(d(2026, 5, 2), am, pm)};
    const DiaryStatistics statistics(facts, d(2026, 5, 1), d(2026, 5, 31), StatsGrouping::Month, {});
    const DiaryStatistics::Weather& w = statistics.weather().at(0);
    QCOMPARE(w.wetDays, wet ? 1 : 0);
    // The fixed entry always adds one 晴 morning, so the count is 2 when the row's morning is 晴 as
    // well and 1 otherwise.
    QCOMPARE(w.morning.value(QStringLiteral("晴")), am == u"晴" ? 2 : 1);
    // Any other text is counted under its own name, once.
    if (!am.isEmpty() && am != u"晴")
        QCOMPARE(w.morning.value(am), 1);
    if (!pm.isEmpty() && pm != u"晴")
        QCOMPARE(w.afternoon.value(pm), 1);
    // No count under an empty text.
    QVERIFY(!w.morning.contains(QString()));
    QVERIFY(!w.afternoon.contains(QString()));
    // With one period, the total's wet count equals the period's.
    QCOMPARE(statistics.totalWeather().wetDays, w.wetDays);
}

void TestDiaryStatistics::temperatures() {
    DiaryFacts facts;
    // First-month readings: temp8 10, 11 and -3; temp14 30, none and 31. The one second-month
    // entry has neither.
    facts.days = {sunny(d(2026, 7, 1), 10, 30), sunny(d(2026, 7, 2), 11, std::nullopt), sunny(d(2026, 7, 3), -3, 31),
                  sunny(d(2026, 8, 1), std::nullopt, std::nullopt)};
    const DiaryStatistics statistics(facts, d(2026, 7, 1), d(2026, 8, 31), StatsGrouping::Month, {});
    const DiaryStatistics::Weather& july = statistics.weather().at(0);
    // temp8 gives min -3, max 11 and mean (10 + 11 - 3) / 3 = 6.0.
    QCOMPARE(july.min8, -3);
    QCOMPARE(july.max8, 11);
    QCOMPARE(july.mean8, 6.0);
    // The missing temp14 is skipped, not counted as 0, so the mean is (30 + 31) / 2 = 30.5.
    QCOMPARE(july.min14, 30);
    QCOMPARE(july.max14, 31);
    QCOMPARE(july.mean14, 30.5);
    // A month whose only day has no readings has no figures, rather than zeros.
    const DiaryStatistics::Weather& august = statistics.weather().at(1);
    // Each figure is tested for being unset, so these members hold optional values that stay empty
    // here rather than becoming zero.
    QVERIFY(!august.min8 && !august.max14 && !august.mean8 && !august.mean14);
    const StatsTable table = statistics.weatherTable();
    // 8时温度 heads three columns, lowest, highest and mean, so the mean sits two to the right of the
    // column found.
    const qsizetype min8 = table.header[0].indexOf(QStringLiteral("8时温度"));
    QVERIFY(min8 > 0);
    // The second month's row holds a null QVariant where it has no figure.
    QVERIFY(table.rows[1].at(min8).isNull());
    QCOMPARE(table.rows[0].at(min8 + 2), QVariant(6.0));
    // Means are kept to one decimal: 10, 11, -3, 4 over four days is 5.5; 1, 2, 2 is 1.7.
    facts.days = {sunny(d(2026, 7, 1), 1), sunny(d(2026, 7, 2), 2), sunny(d(2026, 7, 3), 2)};
    QCOMPARE(DiaryStatistics(facts, d(2026, 7, 1), d(2026, 7, 31), StatsGrouping::Month, {}).weather()[0].mean8, 1.7);
}

// The marks are inclusive: a reading equal to the cold mark counts as cold and one equal to the
// hot mark as hot, while one degree above the cold mark does not. Cold readings at both times
// still make one cold day, and a single day may be both cold and hot.
void TestDiaryStatistics::thresholds_data() {
    QTest::addColumn<int>("temp8");
    QTest::addColumn<int>("temp14");
    QTest::addColumn<int>("cold");
    QTest::addColumn<int>("hot");
    QTest::addColumn<int>("coldDays");
    QTest::addColumn<int>("hotDays");

    QTest::newRow("mild") << 10 << 20 << 5 << 35 << 0 << 0;
    QTest::newRow("at the cold mark") << 5 << 20 << 5 << 35 << 1 << 0;
    QTest::newRow("one above the cold mark") << 6 << 20 << 5 << 35 << 0 << 0;
    QTest::newRow("cold at both readings, one day") << -2 << 3 << 5 << 35 << 1 << 0;
    QTest::newRow("at the hot mark") << 25 << 35 << 5 << 35 << 0 << 1;
    QTest::newRow("cold morning, hot afternoon") << 4 << 36 << 5 << 35 << 1 << 1;
    // Marks other than the defaults are applied as given: 8 is cold at mark 8, and 30 is hot at
    // mark 30.
    QTest::newRow("marks from the settings") << 8 << 30 << 8 << 30 << 1 << 1;
}

void TestDiaryStatistics::thresholds() {
    QFETCH(int, temp8);
    QFETCH(int, temp14);
    QFETCH(int, cold);
    QFETCH(int, hot);
    DiaryFacts facts;
    facts.days = {sunny(d(2026, 7, 1), temp8, temp14)};
    // A one-day range under Day grouping gives one period, and {cold, hot} sets the marks.
    const DiaryStatistics statistics(facts, d(2026, 7, 1), d(2026, 7, 1), StatsGrouping::Day, {cold, hot});
    QTEST(statistics.weather().at(0).coldDays, "coldDays");
    QTEST(statistics.weather().at(0).hotDays, "hotDays");
    const StatsTable table = statistics.weatherTable();
    // The last two columns carry the marks in their header texts, so a changed mark shows in the
    // labels.
    QCOMPARE(table.header[0].at(table.columnCount() - 2), QStringLiteral("≤%1℃天数").arg(cold));
    QCOMPARE(table.header[0].at(table.columnCount() - 1), QStringLiteral("≥%1℃天数").arg(hot));
}

void TestDiaryStatistics::weatherTableColumns() {
    DiaryFacts facts;
    // Between them, the mornings and afternoons of these three entries use 晴, 阴, 大雨 and 雷阵雨.
    facts.days = {weather(d(2026, 6, 1), QStringLiteral("阴"), QStringLiteral("雷阵雨")),
                  weather(d(2026, 6, 2), QStringLiteral("晴"), QStringLiteral("阴")),
                  weather(d(2026, 6, 3), QStringLiteral("大雨"), QStringLiteral("晴"))};
    const DiaryStatistics statistics(facts, d(2026, 6, 1), d(2026, 6, 30), StatsGrouping::Month, {});
    // The usual kinds in their order, then the others; the same kinds under both halves.
    QCOMPARE(statistics.weatherKinds(), (QStringList{QStringLiteral("晴"), QStringLiteral("阴"), QStringLiteral("大雨"),
                                                     QStringLiteral("雷阵雨")}));
    const StatsTable table = statistics.weatherTable();
    // Three key columns: period label, first day and last day.
    QCOMPARE(table.keyColumns, 3);
    QCOMPARE(table.header[0].mid(0, 4),
             (QStringList{QStringLiteral("期间"), QStringLiteral("起"), QStringLiteral("止"), QStringLiteral("上午")}));
    // 上午 heads the four kind columns at indices 3 to 6, so 下午 starts at 7 and the wet-day count
    // follows at 11.
    QCOMPARE(table.header[0].at(7), QStringLiteral("下午"));
    QCOMPARE(
        table.header[1].mid(3, 8),
        (QStringList{QStringLiteral("晴"), QStringLiteral("阴"), QStringLiteral("大雨"), QStringLiteral("雷阵雨"),
                     QStringLiteral("晴"), QStringLiteral("阴"), QStringLiteral("大雨"), QStringLiteral("雷阵雨")}));
    for (const QVariantList& row : table.rows)
        QCOMPARE(row.size(), table.columnCount());
    QCOMPARE(table.rows[0].mid(0, 3), (QVariantList{QStringLiteral("2026-06"), d(2026, 6, 1), d(2026, 6, 30)}));
    // Mornings 阴, 晴, 大雨 give 1, 1, 1, 0, and afternoons 雷阵雨, 阴, 晴 give 1, 1, 0, 1, both in the
    // order 晴, 阴, 大雨, 雷阵雨.
    QCOMPARE(table.rows[0].mid(3, 8),
             (QVariantList{qint64(1), qint64(1), qint64(1), qint64(0), qint64(1), qint64(1), qint64(0), qint64(1)}));
    // Two wet entries: the one with 雷阵雨 in the afternoon and the one with 大雨 in the morning.
    QCOMPARE(table.rows[0].at(11), QVariant(qint64(2))); // 雨雪天数
    // A 合计 row closes the table after the period rows.
    QCOMPARE(table.rows.back().at(0), QStringLiteral("合计"));
}

void TestDiaryStatistics::completeness() {
    DiaryFacts facts;
    // Two entries of one date count as one day recorded.
    facts.days = {sunny(d(2026, 3, 2)), sunny(d(2026, 3, 2)), sunny(d(2026, 3, 4)), sunny(d(2026, 3, 10))};
    // Week grouping over ten days that start on a Sunday gives a one-day week, a full week and a
    // two-day week.
    const DiaryStatistics statistics(facts, d(2026, 3, 1), d(2026, 3, 10), StatsGrouping::Week, {});
    QCOMPARE(statistics.periods().size(), size_t(3));
    const std::vector<DiaryStatistics::Completeness>& weeks = statistics.completeness();
    QCOMPARE(weeks[0].days, 1); // Sunday 1 March alone
    QCOMPARE(weeks[0].recorded, 0);
    QCOMPARE(weeks[1].days, 7);
    // The second week holds three entries but only two dates, so 2 recorded and 7 - 2 = 5 missing.
    QCOMPARE(weeks[1].recorded, 2);
    QCOMPARE(weeks[1].missing(), 5);
    QCOMPARE(weeks[2].days, 2);
    QCOMPARE(weeks[2].recorded, 1);
    QCOMPARE(statistics.totalCompleteness().days, 10);
    QCOMPARE(statistics.totalCompleteness().recorded, 3);
    // The 合计 row lists recorded, days and missing in that order: 3, 10 and 10 - 3 = 7.
    QCOMPARE(statistics.completenessTable().rows.back(),
             (QVariantList{QStringLiteral("合计"), d(2026, 3, 1), d(2026, 3, 10), qint64(3), qint64(10), qint64(7)}));
    // The weather still counts every entry.
    QCOMPARE(statistics.weather()[1].morning.value(QStringLiteral("晴")), 3);
    // entryCount counts entries, 4, while completeness counts dates, 3.
    QCOMPARE(statistics.entryCount(), 4);
}

void TestDiaryStatistics::wetColdAndHotDaysAreDates() {
    DiaryFacts facts;
    // Three entries of 2 March, wet, cold and hot in two of them; 3 March once.
    facts.days = {Day{d(2026, 3, 2), QStringLiteral("小雨"), QStringLiteral("阴"), 2, 36},
                  Day{d(2026, 3, 2), QStringLiteral("晴"), QStringLiteral("晴"), 10, 20},
                  Day{d(2026, 3, 2), QStringLiteral("阴"), QStringLiteral("雪"), 1, 35},
                  Day{d(2026, 3, 3), QStringLiteral("大雨"), QStringLiteral("阴"), 4, 12}};
    // Marks 5 and 35; the first date has three entries and the second has one.
    const DiaryStatistics statistics(facts, d(2026, 3, 1), d(2026, 3, 31), StatsGrouping::Month, {5, 35});
    const DiaryStatistics::Weather& total = statistics.totalWeather();
    // Wet: the first date counts once through its 小雨 and 雪 entries, plus the 大雨 date, giving 2.
    // Cold: readings 2 and 1 on the first date and 4 on the second, giving 2. Hot: 36 and 35, both
    // on the first date, giving 1.
    QCOMPARE(total.wetDays, 2);
    QCOMPARE(total.coldDays, 2);
    QCOMPARE(total.hotDays, 1);
    // The same per-date counting holds inside the single month period.
    QCOMPARE(statistics.weather()[0].wetDays, 2);
    QCOMPARE(statistics.entryCount(), 4);
    QCOMPARE(statistics.totalCompleteness().recorded, 2);
}

void TestDiaryStatistics::emptyRange() {
    // A range holding none of crewFacts' entries or crew rows.
    const DiaryStatistics statistics(crewFacts(), d(2027, 1, 1), d(2027, 1, 31), StatsGrouping::Week, {});
    QVERIFY(statistics.isEmpty());
    QVERIFY(statistics.crews().empty());
    // Week grouping still covers the range, so all 31 days count as missing.
    QCOMPARE(statistics.totalCompleteness().missing(), 31);
    // Days outside the range given are left out even when the facts hold them.
    const DiaryStatistics february(crewFacts(), d(2026, 2, 1), d(2026, 2, 28), StatsGrouping::Month, {});
    // Only the two second-month entries of crewFacts fall in the range, along with only their crew
    // rows: 6 + 3 + 4 = 13.
    QCOMPARE(february.days().size(), size_t(2));
    QCOMPARE(february.totalManDays(), 13);
}

void TestDiaryStatistics::readsStoredDiary() {
    // DiaryFixture supplies a diary file path, a world that holds its password, and a module; the
    // rows are first written through a separate connection.
    DiaryFixture fixture;
    auto diary = SqlCipherConnection::open(fixture.path, fixture.world.password());
    // One roster crew, key 1.
    insert(*diary, QStringLiteral("INSERT INTO JrnlClassDocs (hd_sid, hd_name, hd_total) VALUES (?, ?, ?)"),
           {1, QStringLiteral("钢筋班"), 12});
    const QString day = QStringLiteral(
        "INSERT INTO JrnlDocs (hd_did, hd_date, hd_amw, hd_pmw, hd_ltemp, hd_htemp) VALUES (?, ?, ?, ?, ?, ?)");
    // Day ids 1 to 3: id 2 has a time of day and a NULL hd_ltemp, and id 3 lies in the following
    // month.
    insert(*diary, day,
           {1, QDateTime(d(2026, 4, 2), QTime(0, 0), Qt::UTC), QStringLiteral("小雨"), QStringLiteral("晴"), 8, 15});
    insert(*diary, day,
           {2, QDateTime(d(2026, 4, 1), QTime(9, 30), Qt::UTC), QStringLiteral("晴"), QStringLiteral("阴"), QVariant(),
            18});
    insert(*diary, day,
           {3, QDateTime(d(2026, 5, 1), QTime(0, 0), Qt::UTC), QStringLiteral("晴"), QStringLiteral("晴"), 20, 25});
    const QString crewRow = QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_actual) VALUES (?, ?, ?)");
    // Crew rows for ids 1 and 2 give 9 + 11 = 20 man-days inside the range.
    insert(*diary, crewRow, {1, 1, 9});
    insert(*diary, crewRow, {2, 1, 11});
    insert(*diary, crewRow, {3, 1, 50});  // a day outside the range
    insert(*diary, crewRow, {99, 1, 70}); // a row of no day
    // The raw connection is dropped before the module opens the same file.
    diary.reset();
    fixture.module.openDiary(DiaryFile);

    // Entries come back sorted by date, so id 2 is first although it was inserted second; hd_ltemp
    // becomes temp8 and hd_htemp becomes temp14.
    const DiaryFacts facts = DiaryFacts::read(fixture.module, d(2026, 4, 1), d(2026, 4, 30));
    QCOMPARE(facts.days.size(), size_t(2));
    QCOMPARE(facts.days[0].date, d(2026, 4, 1)); // by date, a time of day or not
    QCOMPARE(facts.days[0].amWeather, QStringLiteral("晴"));
    QCOMPARE(facts.days[0].temp8, std::nullopt);
    QCOMPARE(facts.days[0].temp14, 18);
    QCOMPARE(facts.days[1].amWeather, QStringLiteral("小雨"));
    // Only crew rows of the entries read come back: the row of id 3 and the row of the unknown id
    // 99 are left out.
    QCOMPARE(facts.crewRows.size(), size_t(2));
    QCOMPARE(facts.roster.value(1), QStringLiteral("钢筋班"));
    // 9 + 11 = 20.
    const DiaryStatistics statistics(facts, d(2026, 4, 1), d(2026, 4, 30), StatsGrouping::Month, {});
    QCOMPARE(statistics.totalManDays(), 20);

    // Only the days listed, when a list is given.
    const DiaryFacts listed = DiaryFacts::read(fixture.module, d(2026, 4, 1), d(2026, 5, 31), QSet<qint64>{1, 3});
    QCOMPARE(listed.days.size(), size_t(2));
    QCOMPARE(listed.days[0].date, d(2026, 4, 2));
    QCOMPARE(listed.crewRows.size(), size_t(2));

    // What the diary shows plays no part: the query, the sort, the current day.
    fixture.module.setFilter(2, 1, QDateTime(d(2026, 5, 1), QTime(0, 0)), QDateTime(d(2026, 5, 1), QTime(0, 0)), 0,
                             QString());
    QCOMPARE(fixture.module.dayCount(), 1);
    QCOMPARE(DiaryFacts::read(fixture.module, d(2026, 4, 1), d(2026, 4, 30)).crewRows.size(), size_t(2));

    // A change counts once stored, not before.
    DataSet& days = *fixture.module.days();
    // Puts the current day, the one the filter left shown, into edit mode and changes its morning
    // text without saving.
    days.edit();
    fixture.docs("hd_amw")->setValue(QStringLiteral("大雪"));
    QCOMPARE(DiaryFacts::read(fixture.module, d(2026, 5, 1), d(2026, 5, 1)).days.at(0).amWeather, QStringLiteral("晴"));
    // Once saved, the next read sees the change.
    fixture.module.saveRecords();
    QCOMPARE(DiaryFacts::read(fixture.module, d(2026, 5, 1), d(2026, 5, 1)).days.at(0).amWeather,
             QStringLiteral("大雪"));
    // A new day inside the range stays out of read's result until saveRecords stores it: 2 entries
    // before, 3 after.
    fixture.module.appendRecord(Diary::Day);
    fixture.docs("hd_date")->setValue(QDateTime(d(2026, 4, 20), QTime(0, 0)));
    QCOMPARE(DiaryFacts::read(fixture.module, d(2026, 4, 1), d(2026, 4, 30)).days.size(), size_t(2));
    fixture.module.saveRecords();
    QCOMPARE(DiaryFacts::read(fixture.module, d(2026, 4, 1), d(2026, 4, 30)).days.size(), size_t(3));
}

// Empty values a foreign or older file may hold give figures, not a crash:
// a day without a date is in no period, a crew row without a crew is no
// roster crew's, an empty attendance is nobody.
void TestDiaryStatistics::readsEmptyValues() {
    DiaryFixture fixture;
    auto diary = SqlCipherConnection::open(fixture.path, fixture.world.password());
    const QString day =
        QStringLiteral("INSERT INTO JrnlDocs (hd_did, hd_date, hd_amw, hd_ltemp, hd_htemp) VALUES (?, ?, ?, ?, ?)");
    // Id 1 has no date, so read drops both the entry and its crew row.
    insert(*diary, day, {1, QVariant(), QStringLiteral("晴"), 1, 2});
    // Id 2 has a date but no morning text and no hd_ltemp, which read turns into an empty text and
    // std::nullopt.
    insert(*diary, day, {2, QDateTime(d(2026, 4, 3), QTime(0, 0), Qt::UTC), QVariant(), QVariant(), 7});
    diary->execute(QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_actual) VALUES (1, 1, 5)"));
    // A crew row with neither crew nor attendance, which read keeps with attendance 0.
    diary->execute(QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_actual) VALUES (2, NULL, NULL)"));
    diary.reset();
    fixture.module.openDiary(DiaryFile);

    // Bounds from year 1 to 9999, so the range itself leaves nothing out.
    const DiaryFacts facts = DiaryFacts::read(fixture.module, d(1, 1, 1), d(9999, 12, 31));
    QCOMPARE(facts.days.size(), size_t(1));
    QVERIFY(facts.days[0].amWeather.isEmpty());
    QCOMPARE(facts.days[0].temp8, std::nullopt);
    QCOMPARE(facts.days[0].temp14, 7);
    QCOMPARE(facts.crewRows.size(), size_t(1));
    QCOMPARE(facts.crewRows[0].attendance, 0);
    const DiaryStatistics statistics(facts, d(2026, 4, 1), d(2026, 4, 30), StatsGrouping::Month, {});
    // The crew row without a crew goes under deletedCrewName(), with 0 days present since its
    // attendance is 0.
    QCOMPARE(statistics.crews().size(), size_t(1));
    QCOMPARE(statistics.crews()[0].name, DiaryStatistics::deletedCrewName());
    QCOMPARE(statistics.crews()[0].totalDaysPresent, 0);
}

void TestDiaryStatistics::settingsThresholds_data() {
    QTest::addColumn<QString>("cold");
    QTest::addColumn<QString>("hot");
    QTest::addColumn<int>("expectedCold");
    QTest::addColumn<int>("expectedHot");

    // Nothing stored gives the defaults, 5 and 35.
    QTest::newRow("unset") << QString() << QString() << 5 << 35;
    QTest::newRow("set") << QStringLiteral("0") << QStringLiteral("30") << 0 << 30;
    QTest::newRow("below freezing") << QStringLiteral("-10") << QStringLiteral("38") << -10 << 38;
    // A text that is not a whole number, such as cold or 3.5, gives the default.
    QTest::newRow("no numbers") << QStringLiteral("cold") << QStringLiteral("3.5") << 5 << 35;
    // -61 and 61 are refused, while -10 and 38 are accepted.
    QTest::newRow("out of range") << QStringLiteral("-61") << QStringLiteral("61") << 5 << 35;
}

void TestDiaryStatistics::settingsThresholds() {
    QFETCH(QString, cold);
    QFETCH(QString, hot);
    TestWorld world;
    // Both keys are written only when the row gives a cold text, so the unset row writes neither.
    if (!cold.isEmpty()) {
        world.setSetting(QStringLiteral("Statistics/ColdAt"), cold);
        world.setSetting(QStringLiteral("Statistics/HotAt"), hot);
    }
    // The settings are read through the data folder after the keys are written.
    const AppSettings settings = world.dataFolder().settings();
    const StatsThresholds read = settings.statsThresholds();
    QTEST(read.cold, "expectedCold");
    QTEST(read.hot, "expectedHot");
    // A fresh settings object from the same world reads {-4, 33}, so the values are stored and not
    // only held by this object.
    settings.setStatsThresholds({-4, 33});
    QCOMPARE(world.dataFolder().settings().statsThresholds(), (StatsThresholds{-4, 33}));
}

// Expands to a main that runs every slot without a GUI application; the .moc include supplies the
// meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestDiaryStatistics)
#include "tst_diarystatistics.moc"
