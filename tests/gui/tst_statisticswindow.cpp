// The statistics window, driven as a user would: from the 报表 menu, with keys
// and clicks, over a diary of a few days with known crews and weather.
#include "core/Session.h"
#include "gui/reports/PreviewWindow.h"
#include "gui/reports/StatisticsWindow.h"
#include "gui/reports/VolumeDialog.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/FileAnswers.h"
#include "util/GuiTestMain.h"
#include "util/ReportFixtures.h"
#include "util/SignedInWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Looks a child up by object name at any depth; it returns null when nothing matches, and the
// helpers below use the result at once, so every name passed in must exist in the window.
template <typename T> T* child(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The statistics window and the volume dialog both show their summary in a label of this name, so
// one helper serves both.
QString summaryOf(QWidget* window) {
    return child<QLabel>(window, "lblSummary")->text();
}

// The tests read figures from the model behind a named table view, not from painted cells.
QAbstractItemModel* table(QWidget* window, const char* name) {
    return child<QTableView>(window, name)->model();
}

// A cell of a statistics table by the heading of its row and of its column;
// "<none>" when the table has no such row or column.
QString cell(QWidget* window, const char* name, const QString& rowHeading, const QString& columnHeading) {
    const QAbstractItemModel* model = table(window, name);
    // -1 marks a heading not yet found; the loops do not stop at a match, so with repeated
    // headings the last one wins.
    int row = -1;
    int column = -1;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->headerData(r, Qt::Vertical).toString() == rowHeading)
            row = r;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == columnHeading)
            column = c;
    // A missing row or column gives the marker text instead of failing here, so the caller's
    // QCOMPARE shows the mismatch against the expected value.
    if (row < 0 || column < 0)
        return QStringLiteral("<none>");
    // Cells are compared as display text, so formatting counts: the mean 8时 temperature is "5.0",
    // not "5".
    return model->index(row, column).data().toString();
}

QStringList columnHeadings(QWidget* window, const char* name) {
    // Headings in display order, each a period and a measure joined by a newline, e.g.
    // "2026-11\n人日", then the 合计 pair.
    const QAbstractItemModel* model = table(window, name);
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings << model->headerData(c, Qt::Horizontal).toString();
    return headings;
}

// The points of a reading (8时, 14时) of the temperature chart, piece by piece.
QList<QList<QPointF>> readingPieces(QWidget* window, const QString& name) {
    QList<QList<QPointF>> pieces;
    // A reading broken at gaps is drawn as several series with the same name; each one becomes a
    // piece here, in the chart's series order.
    for (QAbstractSeries* series : child<QChartView>(window, "chvTemperature")->chart()->series())
        if (series->name() == name)
            pieces << qobject_cast<QLineSeries*>(series)->points();
    return pieces;
}

qreal dayX(int y, int m, int d) {
    // A day's x value on the temperature chart: its local midnight in milliseconds since the
    // epoch, the form the chart's points are compared in.
    return static_cast<qreal>(QDateTime(QDate(y, m, d), QTime(0, 0)).toMSecsSinceEpoch());
}

// The texts a chart shows: titles, axis labels and the legend.
QStringList chartTexts(QChartView* view) {
    QStringList texts;
    // Walks every item of the view's scene and keeps the text of visible text items only.
    for (const QGraphicsItem* item : view->scene()->items())
        if (const auto* text = dynamic_cast<const QGraphicsTextItem*>(item); text && text->isVisible())
            texts << text->toPlainText();
    return texts;
}

QStringList rowHeadings(QWidget* window, const char* name) {
    // Row headings in display order, e.g. the crews, the deleted-crew row, then 合计.
    const QAbstractItemModel* model = table(window, name);
    QStringList headings;
    for (int r = 0; r < model->rowCount(); ++r)
        headings << model->headerData(r, Qt::Vertical).toString();
    return headings;
}

} // namespace

// The signed-in window (on 9 December 2026) with a diary of 30 November and
// 1, 2 and 4 December 2026, kept by 钢筋班 and 木工班; 木工班 has since been
// deleted from the roster.
//
//   day    上午/下午  8时 14时  钢筋班 木工班
//   11-30  晴/晴       3   12     10     6
//   12-01  小雨/阴     4    9      8     0
//   12-02  阴/大雨     6    8      9     -
//   12-04  晴/晴       7    -      -     5
struct StatisticsWindowFixture : SignedInWindow {
    // The export tests write into this folder, which is removed with the fixture.
    QTemporaryDir out;
    // Roster keys (hd_sid) returned by addCrew, used to attach attendance rows to each crew.
    QVariant steel;
    QVariant carpenters;

    StatisticsWindowFixture() {
        steel = addCrew(QStringLiteral("钢筋班"));
        carpenters = addCrew(QStringLiteral("木工班"));
        // Worked totals: 钢筋班 10 + 8 + 9 = 27 man-days, 木工班 6 + 0 + 5 = 11, 38 in all; 4 December
        // passes an empty QVariant for 14时, so that reading stays unread.
        addWeatherDay(QDate(2026, 11, 30), u"晴", u"晴", 3, 12, {{steel, 10}, {carpenters, 6}});
        addWeatherDay(QDate(2026, 12, 1), u"小雨", u"阴", 4, 9, {{steel, 8}, {carpenters, 0}});
        addWeatherDay(QDate(2026, 12, 2), u"阴", u"大雨", 6, 8, {{steel, 9}});
        addWeatherDay(QDate(2026, 12, 4), u"晴", u"晴", 7, QVariant(), {{carpenters, 5}});
        // 木工班 is deleted only after its attendance rows are written, so those rows remain and are
        // reported under the deleted-crew heading.
        DataSet* roster = comm.crewRoster();
        roster->first();
        // Walks from the first roster record until the key matches, relying on the crew being in
        // the roster.
        while (roster->fieldByName(QStringLiteral("hd_sid"))->value() != carpenters)
            roster->next();
        roster->deleteRecord();
        // Cleared last, after all setup, so that what the tests later check through
        // FileAnswers::asked and shownTexts concerns only their own steps.
        FileAnswers::clear();
        BoxRecorder::clearShown();
    }

    // Every crew gets a total of 10; the key is read back by name, so crew names must differ for
    // it to return the new row.
    QVariant addCrew(const QString& name) {
        DataSet* roster = comm.crewRoster();
        roster->append();
        roster->fieldByName(QStringLiteral("hd_name"))->setValue(name);
        roster->fieldByName(QStringLiteral("hd_total"))->setValue(10);
        roster->post();
        return roster->lookup(QStringLiteral("hd_name"), name, QStringLiteral("hd_sid"));
    }

    void addWeatherDay(QDate date, QStringView am, QStringView pm, const QVariant& at8, const QVariant& at14,
                       const QList<QPair<QVariant, int>>& crews) {
        // Adds an entry for the date, then puts the current day record into edit mode and fills
        // its weather; an empty QVariant leaves a temperature unread.
        addDay(day(date.year(), date.month(), date.day()), QStringLiteral("日记"));
        comm.days()->edit();
        comm.days()->fieldByName(QStringLiteral("hd_amw"))->setValue(am.toString());
        comm.days()->fieldByName(QStringLiteral("hd_pmw"))->setValue(pm.toString());
        comm.days()->fieldByName(QStringLiteral("hd_ltemp"))->setValue(at8);
        comm.days()->fieldByName(QStringLiteral("hd_htemp"))->setValue(at14);
        comm.saveRecords();
        // One crew row per pair, each saved before the next is appended; an attendance of 0 is
        // still stored, and the statistics must not count it as a day present.
        for (const auto& [crew, attendance] : crews) {
            comm.appendRecord(Diary::CrewRow);
            comm.crewRows()->fieldByName(QStringLiteral("hd_sid"))->setValue(crew);
            comm.crewRows()->fieldByName(QStringLiteral("hd_actual"))->setValue(attendance);
            comm.saveRecords();
        }
    }

    std::unique_ptr<StatisticsWindow> window() {
        // A fresh window for the signed-in user's project and name; the caller owns it, and it is
        // destroyed when the pointer goes.
        auto window = std::make_unique<StatisticsWindow>(comm, session.user().project, session.user().name);
        window->show();
        // Mnemonics go to the active window; a window of its own becomes active
        // here where one in front of the main window does not.
        window->activateWindow();
        // Only a warning, so where focus is refused, tests that send no keys can still pass.
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the statistics window did not become active");
        return window;
    }
};

class TestStatisticsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuOpensItOnTheWholeDiaryByMonth();
    void tablesHoldTheDiarysFigures_data();
    void tablesHoldTheDiarysFigures();
    void groupingChosenByKeyboardChangesThePeriods();
    void thresholdsCountColdAndHotDaysAndAreStored();
    void aChoiceWithoutDaysSaysSoAndExportsNothing_data();
    void aChoiceWithoutDaysSaysSoAndExportsNothing();
    void listedDaysAreTheQuerysDays();
    void exportsUnderTheNameChosen_data();
    void exportsUnderTheNameChosen();
    void previewShowsTablesAndCharts_data();
    void previewShowsTablesAndCharts();
    void chartsFollowTheCrewsAndDays();
    void temperatureLinesBreakWhereADayHasNoReading();
    void chartLabelsAreWholeAndReadApart_data();
    void chartLabelsAreWholeAndReadApart();
    void aDateWrittenTwiceIsCountedAlikeEverywhere();
    void tooManyPeriodsGiveANoteInPlaceOfTheBars();
};

// Opens the window through the menu command, so the command's own steps, such as posting an edit,
// are part of what is checked.
void TestStatisticsWindow::menuOpensItOnTheWholeDiaryByMonth() {
    StatisticsWindowFixture w;
    QMenu* menu = w.form->findChild<QMenu*>(QStringLiteral("mnuReport"));
    QAction* command = w.form->findChild<QAction*>(QStringLiteral("mnuStatistics"));
    QVERIFY(command);
    QVERIFY(command->isVisible());
    QCOMPARE(command->text(), QStringLiteral("统计(&T)..."));
    // Right after 打印日记册, with a mnemonic no other item of the menu has.
    const QList<QAction*> items = menu->actions();
    // The statistics item must sit at the index right after mnuVolume.
    QCOMPARE(items.indexOf(command), items.indexOf(w.form->findChild<QAction*>(QStringLiteral("mnuVolume"))) + 1);
    // Every other item of the menu is scanned so that (&T) stays unique and Alt+T cannot be
    // ambiguous.
    for (QAction* item : items)
        if (item != command)
            QVERIFY2(!item->text().contains(u"(&T)"), qPrintable(item->text()));

    // A day being typed is saved before the statistics are taken.
    w.comm.days()->edit();
    // The current day's 8时 reading becomes -1 without a save; a lowest 8时 value of -1 in the
    // statistics then shows the edit was posted first.
    w.comm.days()->fieldByName(QStringLiteral("hd_ltemp"))->setValue(-1);
    QString summary;
    QStringList tabs;
    QStringList chain;
    // whenShown runs the first lambda, then the second on the statistics window once it shows.
    QVERIFY(whenShown<StatisticsWindow>(
        [&] { command->trigger(); },
        [&](StatisticsWindow* window) {
            // The guard rejects the window even when a comparison in this lambda fails and returns
            // early, so it is never left open.
            const auto close = qScopeGuard([window] { window->reject(); });
            QCOMPARE(child<QDateEdit>(window, "deFrom")->date(), QDate(2026, 11, 30));
            QCOMPARE(child<QDateEdit>(window, "deTo")->date(), QDate(2026, 12, 4));
            QVERIFY(child<QRadioButton>(window, "rbRange")->isChecked());
            QVERIFY(child<QRadioButton>(window, "rbShown")->text().contains(u"（4 篇日记，4 天）"));
            // Opened on the whole diary, 30 November to 4 December, grouped by month, with
            // thresholds of 5 and 35.
            QCOMPARE(child<QComboBox>(window, "cbGrouping")->currentText(), QStringLiteral("按月"));
            QCOMPARE(child<QSpinBox>(window, "sbCold")->value(), 5);
            QCOMPARE(child<QSpinBox>(window, "sbHot")->value(), 35);
            QVERIFY(window->statistics());
            QCOMPARE(*window->statistics()->totalWeather().min8, -1);
            auto* tabWidget = child<QTabWidget>(window, "tabsStatistics");
            for (int t = 0; t < tabWidget->count(); ++t)
                tabs << tabWidget->tabText(t);
            // Kept here and compared after whenShown returns, so a mismatch ends the test function
            // itself and not only this lambda.
            chain = tabChain(child<QRadioButton>(window, "rbRange"));
            summary = summaryOf(window);
            QTest::keyClick(window, Qt::Key_Escape);
        }));
    // Two crews counts the deleted one too; 缺记 1 天 is 3 December, the one date in the range
    // without an entry.
    QCOMPARE(summary, QStringLiteral("共 4 篇日记，4 天（2026/11/30 至 2026/12/4），2 个班组，缺记 1 天。"));
    QCOMPARE(tabs,
             (QStringList{QStringLiteral("人工统计(&1)"), QStringLiteral("天气统计(&2)"), QStringLiteral("完整性(&3)"),
                          QStringLiteral("人日图(&4)"), QStringLiteral("气温图(&5)")}));
    // Tab runs through the choices, the tables and the buttons, in that order.
    const QStringList expected{
        QStringLiteral("rbRange"),       QStringLiteral("deFrom"),     QStringLiteral("deTo"),
        QStringLiteral("cbGrouping"),    QStringLiteral("sbCold"),     QStringLiteral("sbHot"),
        QStringLiteral("tvManpower"),    QStringLiteral("btnPreview"), QStringLiteral("btnExportCsv"),
        QStringLiteral("btnExportXlsx"), QStringLiteral("btnClose")};
    // The tab chain also passes widgets not listed; only the order of the listed names is
    // compared.
    QStringList named;
    for (const QString& name : chain)
        if (expected.contains(name))
            named << name;
    QCOMPARE(named, expected);
    // No modal window may remain once the statistics window has closed.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestStatisticsWindow::tablesHoldTheDiarysFigures_data() {
    // Row and column headings pick the cell through cell(); value is its display text, worked from
    // the fixture's table.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    // Man-days and days present; 木工班's 0 on 1 December is no day present.
    QTest::newRow("man-days of a crew") << "tvManpower"
                                        << "钢筋班"
                                        << "2026-12\n人日"
                                        << "17";
    // 钢筋班 was present on 1 and 2 December.
    QTest::newRow("days present of a crew") << "tvManpower"
                                            << "钢筋班"
                                            << "2026-12\n天数"
                                            << "2";
    // 木工班, though deleted, keeps its figures: 0 + 5 in December.
    QTest::newRow("a deleted crew") << "tvManpower"
                                    << "（已删除班组）"
                                    << "2026-12\n人日"
                                    << "5";
    QTest::newRow("a deleted crew's days") << "tvManpower"
                                           << "（已删除班组）"
                                           << "合计\n天数"
                                           << "2";
    // November holds only 30 November: 10 + 6 = 16.
    QTest::newRow("man-days of a month") << "tvManpower"
                                         << "合计"
                                         << "2026-11\n人日"
                                         << "16";
    // Someone was present on 1, 2 and 4 December; 3 December has no entry.
    QTest::newRow("days anyone was present") << "tvManpower"
                                             << "合计"
                                             << "2026-12\n天数"
                                             << "3";
    // 16 in November plus 17 + 5 in December.
    QTest::newRow("all man-days") << "tvManpower"
                                  << "合计"
                                  << "合计\n人日"
                                  << "38";
    // Only 1 December's morning has 小雨.
    QTest::newRow("mornings of rain") << "tvWeather"
                                      << "2026-12"
                                      << "上午\n小雨"
                                      << "1";
    QTest::newRow("fair afternoons") << "tvWeather"
                                     << "合计"
                                     << "下午\n晴"
                                     << "2";
    // 1 December (小雨) and 2 December (大雨); 阴 and 晴 do not count.
    QTest::newRow("wet days") << "tvWeather"
                              << "合计"
                              << "雨雪天数"
                              << "2";
    // December's 8时 readings are 4, 6 and 7.
    QTest::newRow("lowest 8 o'clock") << "tvWeather"
                                      << "2026-12"
                                      << "8时温度\n最低"
                                      << "4";
    QTest::newRow("highest 14 o'clock") << "tvWeather"
                                        << "合计"
                                        << "14时温度\n最高"
                                        << "12";
    // Only 1 and 2 December have a 14时 reading: (9 + 8) / 2 = 8.5; 4 December's empty reading is
    // left out, not counted as 0.
    QTest::newRow("mean 14 o'clock, over the days read") << "tvWeather"
                                                         << "2026-12"
                                                         << "14时温度\n平均"
                                                         << "8.5";
    // (3 + 4 + 6 + 7) / 4 = 5.0, shown with one decimal.
    QTest::newRow("mean 8 o'clock of all") << "tvWeather"
                                           << "合计"
                                           << "8时温度\n平均"
                                           << "5.0";
    // With the default 5 ℃: 30 November (3) and 1 December (4).
    QTest::newRow("cold days") << "tvWeather"
                               << "合计"
                               << "≤5℃天数"
                               << "2";
    // The December period starts on its first day, which lies inside the range.
    QTest::newRow("a period's first day") << "tvWeather"
                                          << "2026-12"
                                          << "起"
                                          << "2026-12-01";
    QTest::newRow("days recorded") << "tvCompleteness"
                                   << "2026-12"
                                   << "已记天数"
                                   << "3";
    // The range starts on 30 November, so November counts one day, not thirty.
    QTest::newRow("a month cut to the range") << "tvCompleteness"
                                              << "2026-11"
                                              << "天数"
                                              << "1";
    // 3 December, between entries, is the only missing day.
    QTest::newRow("missing days") << "tvCompleteness"
                                  << "合计"
                                  << "缺记天数"
                                  << "1";
}

void TestStatisticsWindow::tablesHoldTheDiarysFigures() {
    QFETCH(QString, table);
    QFETCH(QString, row);
    QFETCH(QString, column);
    QFETCH(QString, value);
    StatisticsWindowFixture w;
    const auto window = w.window();
    // qPrintable's buffer lives until the end of this full expression, long enough for child() to
    // copy the name.
    QCOMPARE(cell(window.get(), qPrintable(table), row, column), value);
}

void TestStatisticsWindow::groupingChosenByKeyboardChangesThePeriods() {
    StatisticsWindowFixture w;
    const auto window = w.window();
    QCOMPARE(rowHeadings(window.get(), "tvManpower"),
             (QStringList{QStringLiteral("钢筋班"), QStringLiteral("（已删除班组）"), QStringLiteral("合计")}));
    QCOMPARE(
        columnHeadings(window.get(), "tvManpower"),
        (QStringList{QStringLiteral("2026-11\n人日"), QStringLiteral("2026-11\n天数"), QStringLiteral("2026-12\n人日"),
                     QStringLiteral("2026-12\n天数"), QStringLiteral("合计\n人日"), QStringLiteral("合计\n天数")}));
    // The 合计 row stands out, the figures are right-aligned.
    const QAbstractItemModel* manpower = table(window.get(), "tvManpower");
    // Row 2 is 合计, the only bold row.
    QVERIFY(manpower->index(2, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!manpower->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(manpower->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);

    // Alt+G goes to the grouping; Up chooses 按周: all four days in one week.
    QTest::keyClick(window.get(), Qt::Key_G, Qt::AltModifier);
    auto* grouping = child<QComboBox>(window.get(), "cbGrouping");
    QVERIFY(grouping->hasFocus());
    // The combo's order is 按日, 按周, 按月, so Up from 按月 gives 按周 and a second Up 按日; the indexes 0
    // and 2 used in later tests rely on this order.
    QTest::keyClick(grouping, Qt::Key_Up);
    QCOMPARE(grouping->currentText(), QStringLiteral("按周"));
    QCOMPARE(columnHeadings(window.get(), "tvManpower"),
             (QStringList{QStringLiteral("2026年第49周\n人日"), QStringLiteral("2026年第49周\n天数"),
                          QStringLiteral("合计\n人日"), QStringLiteral("合计\n天数")}));
    // All four dates fall in one week: 10 + 8 + 9 = 27 for 钢筋班.
    QCOMPARE(cell(window.get(), "tvManpower", QStringLiteral("钢筋班"), QStringLiteral("2026年第49周\n人日")),
             QStringLiteral("27"));

    // 按日: a period for every day of the range, the missing one too.
    QTest::keyClick(grouping, Qt::Key_Up);
    QCOMPARE(grouping->currentText(), QStringLiteral("按日"));
    // 按日 gives one row for each of five dates, 3 December included, then 合计.
    QCOMPARE(rowHeadings(window.get(), "tvCompleteness"),
             (QStringList{QStringLiteral("2026-11-30"), QStringLiteral("2026-12-01"), QStringLiteral("2026-12-02"),
                          QStringLiteral("2026-12-03"), QStringLiteral("2026-12-04"), QStringLiteral("合计")}));
    QCOMPARE(cell(window.get(), "tvCompleteness", QStringLiteral("2026-12-03"), QStringLiteral("缺记天数")),
             QStringLiteral("1"));
    // Five days plus 合计, with two measures each: (5 + 1) x 2 = 12 columns.
    QCOMPARE(table(window.get(), "tvManpower")->columnCount(), 12);
}

void TestStatisticsWindow::thresholdsCountColdAndHotDaysAndAreStored() {
    StatisticsWindowFixture w;
    auto window = w.window();
    auto* cold = child<QSpinBox>(window.get(), "sbCold");
    auto* hot = child<QSpinBox>(window.get(), "sbHot");
    // At the default 35 ℃ no day is hot; the highest reading is 12.
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("合计"), QStringLiteral("≥35℃天数")), QStringLiteral("0"));

    // Typed over: 3 ℃ and below is cold, 12 ℃ and above hot; only 30 November is either.
    QTest::keyClick(window.get(), Qt::Key_D, Qt::AltModifier);
    QVERIFY(cold->hasFocus());
    // Selecting all first makes the typed digits replace the value instead of joining it.
    cold->selectAll();
    QTest::keyClicks(cold, QStringLiteral("3"));
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    QVERIFY(hot->hasFocus());
    hot->selectAll();
    QTest::keyClicks(hot, QStringLiteral("12"));
    // The column heading follows the threshold; 30 November's 3 at 8时 is the only reading of 3 or
    // below.
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("合计"), QStringLiteral("≤3℃天数")), QStringLiteral("1"));
    // 30 November's 14时 reading of 12 is the only one of 12 or above.
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("合计"), QStringLiteral("≥12℃天数")), QStringLiteral("1"));
    // No December reading is 3 or below.
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("2026-12"), QStringLiteral("≤3℃天数")),
             QStringLiteral("0"));
    // Up arrow: 13 ℃, and no day is hot.
    QTest::keyClick(hot, Qt::Key_Up);
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("合计"), QStringLiteral("≥13℃天数")), QStringLiteral("0"));

    // Kept for the next time once the window closes.
    QCOMPARE(w.world.dataFolder().settings().statsThresholds(), (StatsThresholds{5, 35}));
    // Before closing, the stored thresholds are still 5 and 35; they are written only when the
    // window closes.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QCOMPARE(w.world.dataFolder().settings().statsThresholds(), (StatsThresholds{3, 13}));
    // Reassigning destroys the first window; the new one must open with the stored 3 and 13.
    window = w.window();
    QCOMPARE(child<QSpinBox>(window.get(), "sbCold")->value(), 3);
    QCOMPARE(child<QSpinBox>(window.get(), "sbHot")->value(), 13);
    // No message box was shown in any of these steps.
    QCOMPARE(shownTexts(), QStringList());
}

void TestStatisticsWindow::aChoiceWithoutDaysSaysSoAndExportsNothing_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("told");
    // 5 to 31 December lies wholly after the last entry on 4 December.
    QTest::newRow("no day in the range") << QDate(2026, 12, 5) << QDate(2026, 12, 31)
                                         << QStringLiteral("所选日期范围内没有日记。");
    // The start, 5 December, lies after the end, 4 December.
    QTest::newRow("from after to") << QDate(2026, 12, 5) << QDate(2026, 12, 4)
                                   << QStringLiteral("起始日期晚于结束日期。");
}

void TestStatisticsWindow::aChoiceWithoutDaysSaysSoAndExportsNothing() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, told);
    StatisticsWindowFixture w;
    const auto window = w.window();
    auto* toEdit = child<QDateEdit>(window.get(), "deTo");
    // The end is set first, so the start typed next is judged against it.
    toEdit->setDate(to);
    // The first day typed over, key by key.
    auto* fromEdit = child<QDateEdit>(window.get(), "deFrom");
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    QVERIFY(fromEdit->hasFocus());
    // Only month and day are typed; the year stays 2026 from the opening date, so every row must
    // lie in 2026.
    fromEdit->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(fromEdit, QString::number(from.month()));
    fromEdit->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(fromEdit, QString::number(from.day()));
    QCOMPARE(fromEdit->date(), from);

    QCOMPARE(summaryOf(window.get()), told);
    // The warning colours the summary through its style sheet, which must be empty again once days
    // return.
    QVERIFY(child<QLabel>(window.get(), "lblSummary")->styleSheet().contains(u"color"));
    // With no days, statistics() is null, and the window shows empty tables, disabled buttons and
    // charts without series.
    QVERIFY(!window->statistics());
    for (const char* name : {"tvManpower", "tvWeather", "tvCompleteness"}) {
        QCOMPARE(table(window.get(), name)->rowCount(), 0);
        QCOMPARE(table(window.get(), name)->columnCount(), 0);
    }
    for (const char* name : {"btnPreview", "btnExportCsv", "btnExportXlsx"})
        QVERIFY2(!child<QPushButton>(window.get(), name)->isEnabled(), name);
    QVERIFY(child<QChartView>(window.get(), "chvManDays")->chart()->series().isEmpty());
    QVERIFY(child<QChartView>(window.get(), "chvTemperature")->chart()->series().isEmpty());
    // A click does nothing either.
    QTest::mouseClick(child<QPushButton>(window.get(), "btnExportXlsx"), Qt::LeftButton);
    QCOMPARE(FileAnswers::asked(), 0);

    // Back to a range with days, all is there again.
    toEdit->setDate(QDate(2026, 12, 31));
    fromEdit->setDate(QDate(2026, 12, 1));
    QVERIFY(window->statistics());
    QVERIFY(child<QPushButton>(window.get(), "btnExportXlsx")->isEnabled());
    QCOMPARE(child<QLabel>(window.get(), "lblSummary")->styleSheet(), QString());
}

void TestStatisticsWindow::listedDaysAreTheQuerysDays() {
    StatisticsWindowFixture w;
    // A query lists 2 and 4 December.
    w.comm.setFilter(2, 0, day(2026, 12, 2), day(2026, 12, 4), 0, QString());
    const auto window = w.window();
    auto* listed = child<QRadioButton>(window.get(), "rbShown");
    // The listed choice counts only what the query lists: 2 entries on 2 dates.
    QVERIFY(listed->text().contains(u"（2 篇日记，2 天）"));
    // A button's mnemonic clicks it a moment later, as it shows pressed meanwhile.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::AltModifier);
    QTRY_VERIFY(listed->isChecked());
    // With the listed days chosen, the date range is disabled.
    QVERIFY(!child<QDateEdit>(window.get(), "deFrom")->isEnabled());
    // From 2 to 4 December, 3 December is not listed, hence 其间未列出 1 天 in place of 缺记.
    QCOMPARE(summaryOf(window.get()),
             QStringLiteral("共 2 篇日记，2 天（2026/12/2 至 2026/12/4），2 个班组，其间未列出 1 天。"));
    // 钢筋班 has only 2 December's 9; the total is 9 + 5 = 14.
    QCOMPARE(cell(window.get(), "tvManpower", QStringLiteral("钢筋班"), QStringLiteral("合计\n人日")),
             QStringLiteral("9"));
    QCOMPARE(cell(window.get(), "tvManpower", QStringLiteral("合计"), QStringLiteral("合计\n人日")),
             QStringLiteral("14"));
    // 2, 3 and 4 December: three days in the span, though only two are listed.
    QCOMPARE(cell(window.get(), "tvCompleteness", QStringLiteral("合计"), QStringLiteral("天数")), QStringLiteral("3"));

    // And back to the dates.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    // Back on the date range, the whole diary's 38 returns once the mnemonic's delayed click has
    // landed.
    QTRY_COMPARE(cell(window.get(), "tvManpower", QStringLiteral("合计"), QStringLiteral("合计\n人日")),
                 QStringLiteral("38"));
}

void TestStatisticsWindow::exportsUnderTheNameChosen_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QString>("told");
    // Each row: button, name given to the file dialog, name expected on disk, expected first
    // bytes, and message with %1 for the native path. The CSV gets .csv added and begins with the
    // UTF-8 byte-order mark.
    QTest::newRow("CSV, a name without its ending") << "btnExportCsv"
                                                    << "统计"
                                                    << "统计.csv" << QByteArray("\xEF\xBB\xBF") << "统计已导出到“%1”。";
    // An xlsx file is a zip archive, so it begins with the zip signature.
    QTest::newRow("xlsx") << "btnExportXlsx"
                          << "统计.xlsx"
                          << "统计.xlsx" << QByteArray("PK\x03\x04") << "统计已导出到“%1”。";
    // A folder that does not exist: nothing is written, and the message names the chosen path.
    QTest::newRow("xlsx into a missing folder") << "btnExportXlsx"
                                                << "nowhere/统计.xlsx"
                                                << "" << QByteArray() << "无法写入文件“%1”：";
}

void TestStatisticsWindow::exportsUnderTheNameChosen() {
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QByteArray, start);
    QFETCH(QString, told);
    StatisticsWindowFixture w;
    const auto window = w.window();
    // The next file dialog is answered with this path inside the temporary folder.
    FileAnswers::setNextFileName(w.out.filePath(chosen));
    QTest::mouseClick(child<QPushButton>(window.get(), qPrintable(button)), Qt::LeftButton);
    QCOMPARE(FileAnswers::asked(), 1);
    // The folder must hold exactly the expected file, or nothing at all.
    QCOMPARE(filesIn(w.out.path()), written.isEmpty() ? QStringList() : QStringList(written));
    if (!written.isEmpty())
        QVERIFY(TestWorld::readBytes(w.out.filePath(written)).startsWith(start));
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    // Messages show native separators, so the expected path is converted the same way; with
    // nothing written it is the chosen name.
    const QString target = QDir::toNativeSeparators(w.out.filePath(written.isEmpty() ? chosen : written));
    QVERIFY2(texts.front().startsWith(told.arg(target)), qPrintable(texts.front()));
    // Exporting, even when it fails, leaves the window open.
    QVERIFY(window->isVisible());
}

void TestStatisticsWindow::previewShowsTablesAndCharts_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<int>("grouping");
    QTest::addColumn<int>("charts");
    // Grouping 2 is 按月 and 0 is 按日; charts is how many chart pictures the preview must hold.
    QTest::newRow("by month: bars and temperatures") << QDate(2026, 11, 30) << 2 << 2;
    // 1 January to 4 December is 338 days, too many periods for bars, as
    // tooManyPeriodsGiveANoteInPlaceOfTheBars shows, so only the temperatures are drawn.
    QTest::newRow("338 days by day: temperatures only") << QDate(2026, 1, 1) << 0 << 1;
}

void TestStatisticsWindow::previewShowsTablesAndCharts() {
    QFETCH(QDate, from);
    QFETCH(int, grouping);
    QFETCH(int, charts);
    StatisticsWindowFixture w;
    const auto window = w.window();
    child<QDateEdit>(window.get(), "deFrom")->setDate(from);
    child<QComboBox>(window.get(), "cbGrouping")->setCurrentIndex(grouping);
    PreparedReport shown;
    bool closed = false;
    // The trigger waits until the handler has run, so the preview is captured and closed before
    // whenShown returns.
    QVERIFY(whenShown<PreviewWindow>(
        [&] {
            QTest::keyClick(window.get(), Qt::Key_V, Qt::AltModifier);
            QVERIFY(QTest::qWaitFor([&] { return closed; }));
        },
        [&](PreviewWindow* preview) {
            shown = preview->report();
            closed = true;
            preview->closePreview();
        }));
    QVERIFY(window->isVisible());

    // Landscape pages headed with the recorder, the crews' names in the
    // tables, and a page with a drawn picture for every chart.
    QVERIFY(!shown.pages.empty());
    QString text;
    int pictures = 0;
    for (const PreparedPage& page : shown.pages) {
        QVERIFY(page.landscape);
        for (const PreparedItem& item : page.items) {
            text += item.text + u'\n';
            // Every item's text is gathered for the checks below; only image items count as
            // pictures.
            if (item.kind != ReportObject::Kind::Image)
                continue;
            ++pictures;
            const QImage picture = QImage::fromData(item.image);
            QVERIFY(!picture.isNull());
            QSet<QRgb> colours;
            // Every eighth pixel is sampled; more than 8 colours tells a drawn chart from a blank
            // or plain picture.
            for (int y = 0; y < picture.height(); y += 8)
                for (int x = 0; x < picture.width(); x += 8)
                    colours.insert(picture.pixel(x, y));
            QVERIFY2(colours.size() > 8, "a chart's picture is blank");
        }
    }
    QCOMPARE(pictures, charts);
    // Each under its title, the bars only when they are drawn.
    QVERIFY(text.contains(u"每日气温（2026年）"));
    // The man-days title appears only when its chart is drawn.
    QCOMPARE(text.contains(u"各班组人日"), charts == 2);
    QVERIFY(text.contains(u"张工"));
    QVERIFY(text.contains(u"钢筋班"));
    // The deleted crew appears under the name DiaryStatistics gives it.
    QVERIFY(text.contains(DiaryStatistics::deletedCrewName()));
}

void TestStatisticsWindow::chartsFollowTheCrewsAndDays() {
    StatisticsWindowFixture w;
    const auto window = w.window();
    auto* tabs = child<QTabWidget>(window.get(), "tabsStatistics");
    // Alt+4 follows the tab's (&4) and shows the stack holding the bar chart.
    QTest::keyClick(window.get(), Qt::Key_4, Qt::AltModifier);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("stkManDays"));

    // One stacked series, one bar set per crew, one value per month; December's 17 is 钢筋班's 8 + 9.
    const QList<QAbstractSeries*> bars = child<QChartView>(window.get(), "chvManDays")->chart()->series();
    QCOMPARE(bars.size(), 1);
    auto* stacked = qobject_cast<QStackedBarSeries*>(bars.front());
    QVERIFY(stacked);
    QCOMPARE(stacked->count(), 2);
    QCOMPARE(stacked->barSets().at(0)->label(), QStringLiteral("钢筋班"));
    QCOMPARE(stacked->barSets().at(1)->label(), QStringLiteral("（已删除班组）"));
    QCOMPARE(stacked->barSets().at(0)->count(), 2);
    QCOMPARE(stacked->barSets().at(0)->at(1), 17.0);

    QTest::keyClick(window.get(), Qt::Key_5, Qt::AltModifier);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("chvTemperature"));
    // 4 December has no 14时 reading.
    const QList<QList<QPointF>> at14 = readingPieces(window.get(), QStringLiteral("14时"));
    QCOMPARE(at14.size(), 1);
    // Only 30 November, 1 and 2 December have a 14时 reading: 12, 9 and 8.
    QCOMPARE(at14.front().size(), 3);
    QCOMPARE(at14.front().front().y(), 12.0);

    // By day, a bar for each of the five days; a shorter range, fewer points.
    child<QComboBox>(window.get(), "cbGrouping")->setCurrentIndex(0);
    child<QDateEdit>(window.get(), "deFrom")->setDate(QDate(2026, 12, 1));
    auto* daily =
        qobject_cast<QStackedBarSeries*>(child<QChartView>(window.get(), "chvManDays")->chart()->series().front());
    QCOMPARE(daily->barSets().at(0)->count(), 4);
    QCOMPARE(readingPieces(window.get(), QStringLiteral("14时")).front().size(), 2);
}

// Adds an empty day and a full one after the fixture's days, so both kinds of gap occur in a
// single chart.
void TestStatisticsWindow::temperatureLinesBreakWhereADayHasNoReading() {
    StatisticsWindowFixture w;
    // 5 and 6 December: a day without readings, then one with both.
    w.addWeatherDay(QDate(2026, 12, 5), u"晴", u"晴", QVariant(), QVariant(), {});
    w.addWeatherDay(QDate(2026, 12, 6), u"晴", u"晴", 2, 6, {});
    const auto window = w.window();
    QTest::keyClick(window.get(), Qt::Key_5, Qt::AltModifier);
    auto* view = child<QChartView>(window.get(), "chvTemperature");
    QCOMPARE(child<QTabWidget>(window.get(), "tabsStatistics")->currentWidget(), view);

    // 8时: 30 November to 2 December, then 4 December alone (3 December has no
    // entry), then 6 December alone (5 December has no reading).
    const QList<QList<QPointF>> at8 = readingPieces(window.get(), QStringLiteral("8时"));
    // Three pieces for 8时 but two for 14时, as 4 December has no 14时 reading and joins nothing.
    QCOMPARE(at8.size(), 3);
    QCOMPARE(at8.at(0), (QList<QPointF>{{dayX(2026, 11, 30), 3}, {dayX(2026, 12, 1), 4}, {dayX(2026, 12, 2), 6}}));
    QCOMPARE(at8.at(1), (QList<QPointF>{{dayX(2026, 12, 4), 7}}));
    QCOMPARE(at8.at(2), (QList<QPointF>{{dayX(2026, 12, 6), 2}}));
    const QList<QList<QPointF>> at14 = readingPieces(window.get(), QStringLiteral("14时"));
    QCOMPARE(at14.size(), 2);
    QCOMPARE(at14.at(1), (QList<QPointF>{{dayX(2026, 12, 6), 6}}));

    // A day standing alone shows as a point; every piece of a reading has its
    // colour; the legend names each reading once.
    QChart* chart = view->chart();
    QStringList named;
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        // A line of one point draws nothing, so its point markers must be shown.
        if (line->count() == 1)
            QVERIFY(line->pointsVisible());
        const QList<QAbstractSeries*> all = chart->series();
        // The first series with the same name sets the reading's colour; every later piece must
        // match it.
        const auto first =
            std::find_if(all.begin(), all.end(), [&](QAbstractSeries* s) { return s->name() == line->name(); });
        QCOMPARE(line->color(), qobject_cast<QLineSeries*>(*first)->color());
        // Only visible legend markers are collected, so the pieces after the first must have
        // theirs hidden.
        for (QLegendMarker* marker : chart->legend()->markers(series))
            if (marker->isVisible())
                named << marker->label();
    }
    QCOMPARE(named, (QStringList{QStringLiteral("8时"), QStringLiteral("14时")}));
}

void TestStatisticsWindow::chartLabelsAreWholeAndReadApart_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("smallest");
    QTest::newRow("the whole diary, as opened") << QDate(2026, 11, 30) << QDate(2026, 12, 5) << false;
    QTest::newRow("the whole diary, smallest") << QDate(2026, 11, 30) << QDate(2026, 12, 5) << true;
    // No man-days at all, and one reading.
    QTest::newRow("a day without crews") << QDate(2026, 12, 5) << QDate(2026, 12, 5) << false;
}

// Opens the man-days and temperature tabs in turn and reads every visible text of each chart.
void TestStatisticsWindow::chartLabelsAreWholeAndReadApart() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, smallest);
    StatisticsWindowFixture w;
    // 5 December has 30 at 8时 and no 14时 reading or crews; only the rows ending on 5 December take
    // it in.
    w.addWeatherDay(QDate(2026, 12, 5), u"晴", u"晴", 30, QVariant(), {});
    // The window as it opens on the screen (the test platform's 800 x 600),
    // or as small as the user can make it, as on a small screen at a scale of 1.5.
    const auto window = w.window();
    // resize honours the minimum size, so (1, 1) gives the smallest size the layout allows.
    if (smallest)
        window->resize(1, 1);
    // Setting the end first keeps the start from lying after it between the two calls.
    child<QDateEdit>(window.get(), "deTo")->setDate(to);
    child<QDateEdit>(window.get(), "deFrom")->setDate(from);
    QVERIFY(window->statistics());
    // Alt+4 and Alt+5 switch to the man-days and temperature tabs.
    for (const auto& [key, viewName] : {std::pair{Qt::Key_4, "chvManDays"}, std::pair{Qt::Key_5, "chvTemperature"}}) {
        QTest::keyClick(window.get(), key, Qt::AltModifier);
        auto* view = child<QChartView>(window.get(), viewName);
        QTRY_VERIFY(view->isVisible());
        // Lets pending events run after the view shows, before its texts are read.
        QTest::qWait(50);
        const QStringList texts = chartTexts(view);
        QVERIFY2(!texts.isEmpty(), viewName);
        // Squeezed, a chart shortens its labels to "...".
        for (const QString& text : texts)
            QVERIFY2(!text.contains(QLatin1String("...")) && !text.contains(u'…'),
                     qPrintable(QStringLiteral("%1 at %2 x %3: %4")
                                    .arg(QLatin1String(viewName))
                                    .arg(view->width())
                                    .arg(view->height())
                                    .arg(texts.join(u'|'))));
        // The value axis: whole numbers, none twice, at most six.
        QList<int> values;
        // Every text that parses as a whole number is taken as a value-axis label.
        for (const QString& text : texts) {
            bool number = false;
            const int value = text.toInt(&number);
            if (number)
                values << value;
        }
        QVERIFY2(values.size() >= 2 && values.size() <= 6, qPrintable(texts.join(u'|')));
        // A set of the values is as large as the list only when none repeats; e.g. 0, 0, 1 gives 2
        // against 3.
        QCOMPARE(QSet<int>(values.begin(), values.end()).size(), values.size());
    }
}

// A second entry on an existing date, checked in the statistics window and then in the volume
// dialog.
void TestStatisticsWindow::aDateWrittenTwiceIsCountedAlikeEverywhere() {
    StatisticsWindowFixture w;
    // A second entry for 2 December, with rain in the morning and 钢筋班 again.
    w.addWeatherDay(QDate(2026, 12, 2), u"小雨", u"晴", 5, 10, {{w.steel, 7}});
    const auto window = w.window();
    // Five entries on four dates; days and missing days are counted by date.
    QCOMPARE(summaryOf(window.get()),
             QStringLiteral("共 5 篇日记，4 天（2026/11/30 至 2026/12/4），2 个班组，缺记 1 天。"));
    QVERIFY(child<QRadioButton>(window.get(), "rbShown")->text().contains(u"（5 篇日记，4 天）"));
    // The weather of each entry; 2 December is one wet day, one recorded date
    // and one day of 钢筋班's presence.
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("合计"), QStringLiteral("上午\n小雨")),
             QStringLiteral("2"));
    // 2 December is wet in both its entries yet counts as one wet day; with 1 December that makes
    // 2.
    QCOMPARE(cell(window.get(), "tvWeather", QStringLiteral("合计"), QStringLiteral("雨雪天数")), QStringLiteral("2"));
    QCOMPARE(cell(window.get(), "tvCompleteness", QStringLiteral("合计"), QStringLiteral("已记天数")),
             QStringLiteral("4"));
    // 钢筋班 on 30 November, 1 and 2 December: 3 days, though it has two rows on 2 December.
    QCOMPARE(cell(window.get(), "tvManpower", QStringLiteral("钢筋班"), QStringLiteral("合计\n天数")),
             QStringLiteral("3"));
    // Closes the statistics window before the volume dialog opens from the main window's menu.
    window->reject();

    // The volume of the same days says the same.
    QString summary;
    // The volume dialog is opened through mnuVolume, its summary read, and Escape closes it.
    QVERIFY(whenShown<VolumeDialog>([&] { w.form->findChild<QAction*>(QStringLiteral("mnuVolume"))->trigger(); },
                                    [&](VolumeDialog* dialog) {
                                        summary = summaryOf(dialog);
                                        QTest::keyClick(dialog, Qt::Key_Escape);
                                    }));
    QCOMPARE(summary, QStringLiteral("日记册共 5 篇日记，4 天（2026/11/30 至 2026/12/4），其中缺记 1 天。"));
}

void TestStatisticsWindow::tooManyPeriodsGiveANoteInPlaceOfTheBars() {
    StatisticsWindowFixture w;
    const auto window = w.window();
    auto* bars = child<QStackedWidget>(window.get(), "stkManDays");
    QVERIFY(bars);
    // 1 January to 4 December 2026 by day gives 338 periods.
    child<QDateEdit>(window.get(), "deFrom")->setDate(QDate(2026, 1, 1));
    auto* grouping = child<QComboBox>(window.get(), "cbGrouping");
    // Chosen by text, so this does not depend on the combo's order.
    grouping->setCurrentIndex(grouping->findText(QStringLiteral("按日")));
    // 338 days.
    QCOMPARE(bars->currentWidget()->objectName(), QStringLiteral("lblBarNote"));
    QVERIFY(child<QLabel>(window.get(), "lblBarNote")->text().contains(u"338"));
    QVERIFY(child<QChartView>(window.get(), "chvManDays")->chart()->series().isEmpty());
    // The temperatures still show.
    QCOMPARE(readingPieces(window.get(), QStringLiteral("8时")).size(), 2);
    // By week they fit again.
    grouping->setCurrentIndex(grouping->findText(QStringLiteral("按周")));
    // By week the same range fits, and the bar chart returns with its single stacked series.
    QCOMPARE(bars->currentWidget()->objectName(), QStringLiteral("chvManDays"));
    QCOMPARE(child<QChartView>(window.get(), "chvManDays")->chart()->series().size(), 1);
}

GUI_TEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
