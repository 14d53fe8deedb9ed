/*
 * Tests SectionBrowser, a window showing the diary's days four at a time in a PanelGrid. Each
 * panel holds a day's date, weekday, temperatures, weather, and one chosen section in a memo.
 * Browser fills a fresh diary with given days of December 2026, then open() builds the window on
 * the diary module and a DiaryQuery and waits until it is active so keys reach it. Expected panel
 * contents come from the data set (shownTexts, shownDates), while stored() reads the file over a
 * second connection to tell saved text from pending edits.
 */
#include "core/AppSettings.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "gui/tools/SectionBrowser.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/PanelGrid.h"
#include "store/Diary.h"
#include "store/SqlCipherConnection.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/DiaryFixture.h"
#include "util/GuiTestMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// What a day holds in the tests: its date, the texts of three sections, and
// temperatures and weather that differ from day to day.
struct Day {
    // Sets the date in December 2026 and, in Browser, the temperatures (day - 3 and day + 5) and
    // the weather (odd days 晴/小雨, even days 多云/阴).
    int dayOfMonth;
    QString fair;
    QString notify;
    QString equipment;
};

// The second day's text has a CRLF line break, which the memos show as a single newline.
const QList<Day> FourDays = {
    {1, QStringLiteral("基础开挖，土方外运二十车。"), QStringLiteral("监理要求补测标高。"),
     QStringLiteral("挖掘机两台")},
    {2, QStringLiteral("垫层浇筑完成。\r\n下午养护。"), QStringLiteral("垫层验收合格。"), QStringLiteral("振动棒四根")},
    {3, QStringLiteral("绑扎底板钢筋。"), QStringLiteral("钢筋间距需复查。"), QStringLiteral("钢筋切断机一台")},
    {4, QStringLiteral("底板混凝土浇筑。"), QStringLiteral("旁站监理全过程。"), QStringLiteral("泵车一台")},
};

// The dates of the days of December 2026 as the program shows them, the 1st
// first, and the weekdays of the first four: a Tuesday to a Friday.
const QStringList DecemberDates{
    QStringLiteral("2026/12/1"),  QStringLiteral("2026/12/2"),  QStringLiteral("2026/12/3"),
    QStringLiteral("2026/12/4"),  QStringLiteral("2026/12/5"),  QStringLiteral("2026/12/6"),
    QStringLiteral("2026/12/7"),  QStringLiteral("2026/12/8"),  QStringLiteral("2026/12/9"),
    QStringLiteral("2026/12/10"), QStringLiteral("2026/12/11"), QStringLiteral("2026/12/12"),
    QStringLiteral("2026/12/13"), QStringLiteral("2026/12/14"), QStringLiteral("2026/12/15"),
    QStringLiteral("2026/12/16"), QStringLiteral("2026/12/17"), QStringLiteral("2026/12/18"),
    QStringLiteral("2026/12/19"), QStringLiteral("2026/12/20")};
const QStringList FirstWeekdays{QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五")};

// The shown date of a day of December 2026, from the 1st to the 20th; any
// other date gives its ISO text, which no panel shows.
QString decemberDate(const QDate& date) {
    // day() - 1 indexes the list: 5 December gives index 4, "2026/12/5". A December day after the
    // 20th gives an empty string, since value() returns a default QString past the end of the
    // list.
    return date.year() == 2026 && date.month() == 12 ? DecemberDates.value(date.day() - 1) : date.toString(Qt::ISODate);
}

// Days 1 to count, with texts numbered by day: day 3 gives 第3天记事, 第3天通知 and 第3天机具.
QList<Day> manyDays(int count) {
    QList<Day> days;
    for (int d = 1; d <= count; ++d)
        days.append({d, QStringLiteral("第%1天记事").arg(d), QStringLiteral("第%1天通知").arg(d),
                     QStringLiteral("第%1天机具").arg(d)});
    return days;
}

// An open diary with the given days of December 2026 and a browser on it.
struct Browser {
    DiaryFixture diary;
    // The condition text is 全部日记 and the section is 1; the tests change both before open() where
    // needed.
    DiaryQuery query{QStringLiteral("全部日记"), 1};
    // Built only by open(), so tests can set the query and the diary's filter and sort before the
    // window exists.
    std::unique_ptr<SectionBrowser> form;

    explicit Browser(const QList<Day>& days) {
        diary.module.openDiary(DiaryFile);
        for (const Day& d : days) {
            // Each day is appended and saved on its own, so the rows go to the file in list order.
            // For day 1 the temperatures are -2 and 6.
            diary.module.appendRecord(Diary::Day);
            diary.docs("hd_date")->setValue(day(2026, 12, d.dayOfMonth));
            diary.docs("hd_fair")->setValue(d.fair);
            diary.docs("hd_notify")->setValue(d.notify);
            diary.docs("hd_equipment")->setValue(d.equipment);
            diary.docs("hd_ltemp")->setValue(d.dayOfMonth - 3);
            diary.docs("hd_htemp")->setValue(d.dayOfMonth + 5);
            diary.docs("hd_amw")->setValue(d.dayOfMonth % 2 ? QStringLiteral("晴") : QStringLiteral("多云"));
            diary.docs("hd_pmw")->setValue(d.dayOfMonth % 2 ? QStringLiteral("小雨") : QStringLiteral("阴"));
            diary.module.saveRecords();
        }
        // Appending leaves the last day current; moving to the first row makes the browser open at
        // the top. An empty diary skips this.
        if (!days.isEmpty())
            docs()->first();
        // Boxes from filling the diary are cleared, so the tests see only their own.
        BoxRecorder::clearShown();
    }
    ~Browser() { form.reset(); }

    void open() {
        form = std::make_unique<SectionBrowser>(diary.module, query);
        form->show();
        form->activateWindow();
        // A window that fails to activate only gives a warning; the checks that follow then fail
        // on focus.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the browser did not become active");
    }

    DataSet* docs() const { return diary.module.days(); }
    PanelGrid* grid() const { return form->findChild<PanelGrid*>(QStringLiteral("dbcgBrow")); }
    QComboBox* sections() const { return form->findChild<QComboBox*>(QStringLiteral("cbQueryField")); }
    PanelGridMemo* memo(int panel) const {
        return grid()->panel(panel)->findChild<PanelGridMemo*>(QStringLiteral("fieldMemo"));
    }
    QString text(int panel, const char* name) const {
        return grid()->panel(panel)->findChild<PanelGridText*>(QLatin1String(name))->text();
    }
    QStringList panelDates() const {
        QStringList dates;
        // rowCount is the number of panels, four even when the data set has fewer days, as the
        // empty-diary test shows.
        for (int i = 0; i < grid()->rowCount(); ++i)
            dates << text(i, "dateText");
        return dates;
    }
    QStringList memoTexts() const {
        QStringList texts;
        for (int i = 0; i < grid()->rowCount(); ++i)
            texts << memo(i)->toPlainText();
        return texts;
    }
    // The section texts of the rows shown from row top on, as a memo shows them.
    QStringList shownTexts(const char* field, int top) const {
        QStringList texts;
        // Reads rows top to top + rowCount - 1 from the data set and turns CRLF into a newline.
        // The second FourDays entry becomes "垫层浇筑完成。\n下午养护。".
        for (int row = top; row < top + grid()->rowCount(); ++row)
            texts << docs()
                         ->valueAt(row, diary.docs(field))
                         .toString()
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return texts;
    }
    QStringList shownDates(int top) const {
        QStringList dates;
        const QList<QDate> all = diary.shownDates();
        for (int row = top; row < top + grid()->rowCount(); ++row)
            dates << (row < all.size() ? decemberDate(all.at(row)) : QString());
        return dates;
    }
    // The section as stored in the file, day by day in the order they were added.
    QStringList stored(const QString& field) const {
        // A second connection sees only what has been saved to the file, not edits pending in the
        // data set.
        auto other = SqlCipherConnection::open(diary.path, AppSettings::defaultDatabasePassword());
        QStringList texts;
        for (const auto& row : other->select(QStringLiteral("SELECT %1 FROM JrnlDocs ORDER BY hd_did").arg(field)).rows)
            texts << row.at(0).toString();
        return texts;
    }
    // Clicks into a panel's memo and replaces its text by typing.
    void retype(int panel, const QString& first, const QString& second) const {
        PanelGridMemo* m = memo(panel);
        // The click at (20, 10) lands inside the memo and starts editing its day; Ctrl+A selects
        // all, so the typing replaces the old text.
        QTest::mouseClick(m->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::keyClick(m, Qt::Key_A, Qt::ControlModifier);
        typeText(m, first);
        // Return puts a line break between the two lines, which the field stores as CRLF.
        QTest::keyClick(m, Qt::Key_Return);
        typeText(m, second);
    }
};

} // namespace

// Each slot is a test; a slot ending in _data supplies rows to the slot of the same name.
class TestSectionBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheActiveSection_data();
    void opensOnTheActiveSection();
    void choosingASectionSwitchesEveryPanel();
    void queryLabelAndRowsFollowTheQuery();
    void panelsShowFourConsecutiveDays();
    void sortedFilteredDiaryShowsTheRowsOfTheDataSet();
    void typedTextIsStoredWithTheDay();
    void movingToAnotherDayStoresTheEdit();
    void escapeCancelsAndF2LeavesTheEditor();
    void clickingBesideTheMemoSelectsTheDay();
    void aDayThatCannotBeStoredKeepsItsPanel();
    void recordKeys_data();
    void recordKeys();
    void emptyDiaryShowsEmptyPanels();
    void closeButtonClosesTheWindow();
    void screenshot();
};

void TestSectionBrowser::opensOnTheActiveSection_data() {
    // section numbers 1 to 8 are entries of the section list. Rows 0 and 9 lie outside it: they
    // expect an empty caption and memos on hd_fair.
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("field");
    QTest::newRow("first tab") << 1 << QStringLiteral("本日记事") << QStringLiteral("hd_fair");
    QTest::newRow("监理通知") << 3 << QStringLiteral("监理通知") << QStringLiteral("hd_notify");
    QTest::newRow("last tab") << 8 << QStringLiteral("施工机具") << QStringLiteral("hd_equipment");
    QTest::newRow("no section keeps hd_fair") << 0 << QString() << QStringLiteral("hd_fair");
    QTest::newRow("beyond the sections keeps hd_fair") << 9 << QString() << QStringLiteral("hd_fair");
}

void TestSectionBrowser::opensOnTheActiveSection() {
    QFETCH(int, section);
    QFETCH(QString, caption);
    QFETCH(QString, field);
    Browser b(FourDays);
    b.query.section = section;
    b.open();
    // section() returns the number given even when it is out of range: 9 stays 9.
    QCOMPARE(b.form->section(), section);
    QCOMPARE(b.sections()->currentText(), caption);
    QCOMPARE(b.sections()->count(), SectionCount);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(b.memo(i)->fieldName(), field);
    // field is turned into the char pointer that shownTexts takes.
    QCOMPARE(b.memoTexts(), b.shownTexts(field.toLatin1().constData(), 0));
    // Opening the browser leaves the query's section as it was.
    QCOMPARE(b.query.section, section);
    QCOMPARE(b.form->windowTitle(), QStringLiteral("浏览日记"));
    QCOMPARE(b.form->size(), QSize(710, 576));
}

void TestSectionBrowser::choosingASectionSwitchesEveryPanel() {
    Browser b(FourDays);
    b.open();
    QComboBox* list = b.sections();
    // Not editable, so Home, End and Down select entries instead of moving a text cursor.
    QVERIFY(!list->isEditable());
    list->setFocus();
    // End picks the last entry, section 8, and every memo switches to hd_equipment.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentText(), QStringLiteral("施工机具"));
    QCOMPARE(b.form->section(), 8);
    QCOMPARE(b.memoTexts(), b.shownTexts("hd_equipment", 0));
    QTest::keyClick(list, Qt::Key_Home);
    // Home then Down gives the second entry, section 2, whose field is hd_plan.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(b.form->section(), 2);
    QCOMPARE(b.memo(3)->fieldName(), QStringLiteral("hd_plan"));
    // Browsing sections changes nothing the main window reads.
    QCOMPARE(b.query.section, 1);
    QCOMPARE(b.query.condition, QStringLiteral("全部日记"));
}

void TestSectionBrowser::queryLabelAndRowsFollowTheQuery() {
    Browser b(manyDays(9));
    // Only day 1 holds 第1 among nine days; 第10 would need a tenth day.
    b.diary.module.setFilter(0, 1, day(1899, 12, 31), day(1899, 12, 31), 0, QStringLiteral("第1"));
    // The label shows the query's condition text as given; the browser does not build it.
    b.query.condition = QStringLiteral("在所有内容中查找“第1”");
    b.open();
    auto* label = b.form->findChild<QLabel*>(QStringLiteral("lblQueryCondition"));
    QCOMPARE(label->text(), b.query.condition);
    QVERIFY(label->wordWrap());
    // Only the first day holds "第1"; the other panels are empty.
    QCOMPARE(b.docs()->recordCount(), 1);
    // One day fills the first panel and the other three stay empty.
    QCOMPARE(b.panelDates(), QStringList({QStringLiteral("2026/12/1"), QString(), QString(), QString()}));
    QCOMPARE(b.memo(0)->toPlainText(), QStringLiteral("第1天记事"));
    QCOMPARE(b.query.condition, QStringLiteral("在所有内容中查找“第1”"));
}

void TestSectionBrowser::panelsShowFourConsecutiveDays() {
    Browser b(manyDays(6));
    b.query.section = 3;
    b.open();
    QCOMPARE(b.grid()->rowCount(), 4);
    QCOMPARE(b.grid()->panel(0)->size(), QSize(694, 131));
    QCOMPARE(b.panelDates(), b.shownDates(0));
    // Panel i shows day i + 1. Panel 2, for example, is day 3: temperatures 0 and 8, weather 晴 and
    // 小雨.
    for (int i = 0; i < 4; ++i) {
        const int d = i + 1;
        QCOMPARE(b.text(i, "dateText"), DecemberDates.at(i));
        QCOMPARE(b.text(i, "dayOfWeekText"), FirstWeekdays.at(i));
        QCOMPARE(b.text(i, "temperature8Text"), QString::number(d - 3));
        QCOMPARE(b.text(i, "temperature14Text"), QString::number(d + 5));
        QCOMPARE(b.text(i, "amWeatherText"), d % 2 ? QStringLiteral("晴") : QStringLiteral("多云"));
        QCOMPARE(b.text(i, "pmWeatherText"), d % 2 ? QStringLiteral("小雨") : QStringLiteral("阴"));
        QCOMPARE(b.memo(i)->toPlainText(), QStringLiteral("第%1天通知").arg(d));
    }
    // The last page is a full one: days 3 to 6, with the sixth selected.
    b.docs()->last();
    // The sixth day is row 5, and top row 2 fills the page with rows 2 to 5, putting it in panel
    // 3.
    QCOMPARE(b.grid()->topRow(), 2);
    QCOMPARE(b.panelDates(), b.shownDates(2));
    QVERIFY(b.grid()->panel(3)->isCurrent());
    // The scroll bar value follows the current row, 5.
    QCOMPARE(b.grid()->scrollBar()->value(), 5);
    // Scrolling the grid moves the data set.
    b.grid()->scrollBar()->setValue(1);
    QCOMPARE(b.docs()->recNo(), 1);
    QCOMPARE(b.grid()->topRow(), 1);
}

void TestSectionBrowser::sortedFilteredDiaryShowsTheRowsOfTheDataSet() {
    // With dates descending and the filter on 本日记事, the rows run 19, 18, …, 10, 1: eleven days
    // with the 19th first.
    Browser b(manyDays(20));
    b.diary.module.sortDays(QStringLiteral("hd_date DESC"));
    // "第1" in the section "本日记事": days 1 and 10 to 19.
    b.diary.module.setFilter(0, 1, day(1899, 12, 31), day(1899, 12, 31), 1, QStringLiteral("第1"));
    b.open();
    const QList<QDate> rows = b.diary.shownDates();
    QCOMPARE(rows.size(), 11);
    QCOMPARE(rows.first(), QDate(2026, 12, 19));
    for (int row = 0; row < rows.size(); ++row) {
        // Whatever row is made current, the grid scrolls so that it is one of the four panels
        // shown.
        b.docs()->setRecNo(row);
        const int top = b.grid()->topRow();
        QVERIFY(top <= row && row < top + 4);
        QCOMPARE(b.panelDates(), b.shownDates(top));
        QCOMPARE(b.memoTexts(), b.shownTexts("hd_fair", top));
    }
}

void TestSectionBrowser::typedTextIsStoredWithTheDay() {
    Browser b(FourDays);
    b.query.section = 3;
    b.open();
    b.retype(2, QStringLiteral("钢筋复查完毕"), QStringLiteral("同意浇筑"));
    // Clicking into panel 2 made its day, row 2, current.
    QCOMPARE(b.docs()->recNo(), 2);
    QVERIFY(b.grid()->isEditing());
    QCOMPARE(b.docs()->state(), DataSet::State::Edit);
    // The data set holds the typed text with a CRLF break while the file still has the old text,
    // until saveRecords writes it.
    QCOMPARE(b.diary.docs("hd_notify")->asString(), QStringLiteral("钢筋复查完毕\r\n同意浇筑"));
    QCOMPARE(b.stored(QStringLiteral("hd_notify")).at(2), FourDays.at(2).notify);
    b.diary.module.saveRecords();
    const QStringList stored = b.stored(QStringLiteral("hd_notify"));
    QCOMPARE(stored.at(2), QStringLiteral("钢筋复查完毕\r\n同意浇筑"));
    // Saving writes only the edited day; its neighbour keeps its text.
    QCOMPARE(stored.at(1), FourDays.at(1).notify);
    QCOMPARE(b.memo(2)->toPlainText(), QStringLiteral("钢筋复查完毕\n同意浇筑"));
}

void TestSectionBrowser::movingToAnotherDayStoresTheEdit() {
    Browser b(FourDays);
    b.open();
    b.retype(0, QStringLiteral("改写"), QStringLiteral("两行"));
    QCOMPARE(b.docs()->recNo(), 0);
    // Clicking another day's memo posts the pending edit before moving.
    QTest::mouseClick(b.memo(3)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(b.docs()->recNo(), 3);
    QCOMPARE(b.docs()->state(), DataSet::State::Browse);
    // The posted edit is in the file without an explicit save.
    QCOMPARE(b.stored(QStringLiteral("hd_fair")).at(0), QStringLiteral("改写\r\n两行"));
    QCOMPARE(b.memo(0)->toPlainText(), QStringLiteral("改写\n两行"));
}

void TestSectionBrowser::escapeCancelsAndF2LeavesTheEditor() {
    Browser b(FourDays);
    b.open();
    PanelGrid* grid = b.grid();
    b.retype(1, QStringLiteral("不要"), QStringLiteral("这些"));
    QCOMPARE(b.docs()->state(), DataSet::State::Edit);
    // Escape in the memo cancels the edit, puts back the old text and gives the focus to the grid,
    // without closing the window.
    QTest::keyClick(b.memo(1), Qt::Key_Escape);
    QCOMPARE(b.docs()->state(), DataSet::State::Browse);
    QCOMPARE(b.memo(1)->toPlainText(), QStringLiteral("垫层浇筑完成。\n下午养护。"));
    QCOMPARE(QApplication::focusWidget(), grid);
    QVERIFY(b.form->isVisible());

    // Enter on the grid edits the selected day; F2 goes back and keeps what was typed.
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), b.memo(1));
    typeText(b.memo(1), QStringLiteral("补"));
    // F2 leaves the memo for the grid but keeps the typed text pending in the data set.
    QTest::keyClick(b.memo(1), Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), grid);
    QCOMPARE(b.docs()->state(), DataSet::State::Edit);
    QVERIFY(b.diary.docs("hd_fair")->asString().contains(QStringLiteral("补")));
    // Esc on the grid cancels the pending edit as well.
    QTest::keyClick(grid, Qt::Key_Escape);
    QCOMPARE(b.docs()->state(), DataSet::State::Browse);
    QCOMPARE(b.diary.docs("hd_fair")->asString(), FourDays.at(1).fair);
    // F2 on the grid enters the current day's memo again.
    QTest::keyClick(grid, Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), b.memo(1));
    QVERIFY(b.form->isVisible());
}

void TestSectionBrowser::clickingBesideTheMemoSelectsTheDay() {
    Browser b(FourDays);
    b.open();
    QTest::mouseClick(b.memo(0)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(QApplication::focusWidget(), b.memo(0));
    auto* date = b.grid()->panel(2)->findChild<PanelGridText*>(QStringLiteral("dateText"));
    // Clicking a panel's date, outside the memo, selects that day and leaves editing, with the
    // focus on the grid.
    QTest::mouseClick(date, Qt::LeftButton);
    QCOMPARE(b.docs()->recNo(), 2);
    QCOMPARE(QApplication::focusWidget(), b.grid());
    QVERIFY(!b.grid()->isEditing());
    // The grid has the focus, so Down moves to the next day.
    QTest::keyClick(b.grid(), Qt::Key_Down);
    QCOMPARE(b.docs()->recNo(), 3);
}

void TestSectionBrowser::aDayThatCannotBeStoredKeepsItsPanel() {
    Browser b(FourDays);
    b.open();
    b.retype(0, QStringLiteral("无处"), QStringLiteral("保存"));
    // The day goes from the file behind the browser's back.
    SqlCipherConnection::open(b.diary.path, AppSettings::defaultDatabasePassword())
        ->execute(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_did=(SELECT min(hd_did) FROM JrnlDocs)"));
    QTest::mouseClick(b.memo(1)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // The failure shows one box. The browser stays on row 0 in Edit, and panel 0 keeps the typed
    // text.
    QCOMPARE(shownTexts().size(), 1);
    QCOMPARE(QApplication::focusWidget(), b.grid());
    QCOMPARE(b.docs()->recNo(), 0);
    QCOMPARE(b.docs()->state(), DataSet::State::Edit);
    QCOMPARE(b.memo(1)->toPlainText(), QStringLiteral("垫层浇筑完成。\n下午养护。"));
    QCOMPARE(b.memo(0)->toPlainText(), QStringLiteral("无处\n保存"));
    // The file now starts with the second day, so entry 0 of stored() is the second day's text.
    QCOMPARE(b.stored(QStringLiteral("hd_fair")).at(0), FourDays.at(1).fair);
}

void TestSectionBrowser::recordKeys_data() {
    // Each row gives the start row, key and modifiers, and the expected current row, top row, day
    // count and whether a new day is being inserted.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("inserting");
    // Modifiers are kept as ints to fit the int column and turned back into KeyboardModifiers when
    // the key is sent.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    // Page Down moves four rows: 1 + 4 = 5, with the page starting at 4.
    QTest::newRow("Page Down") << 1 << int(Qt::Key_PageDown) << none << 5 << 4 << 10 << false;
    // 8 + 4 = 12 is past the last row, so the move stops at 9, with the last full page from 6.
    QTest::newRow("Page Down on the last page") << 8 << int(Qt::Key_PageDown) << none << 9 << 6 << 10 << false;
    // Page Up from 6 gives 2, on the first page.
    QTest::newRow("Page Up") << 6 << int(Qt::Key_PageUp) << none << 2 << 0 << 10 << false;
    QTest::newRow("Home") << 7 << int(Qt::Key_Home) << none << 0 << 0 << 10 << false;
    QTest::newRow("End") << 1 << int(Qt::Key_End) << none << 9 << 6 << 10 << false;
    // Down from 3 goes to 4, with the page from 1 so that row 4 is in the last panel.
    QTest::newRow("Down") << 3 << int(Qt::Key_Down) << none << 4 << 1 << 10 << false;
    QTest::newRow("Up") << 3 << int(Qt::Key_Up) << none << 2 << 0 << 10 << false;
    // With or without Ctrl, Insert adds a day at the end, row 10, so the count becomes 11 and the
    // page starts at 7.
    QTest::newRow("Insert") << 2 << int(Qt::Key_Insert) << none << 10 << 7 << 11 << true;
    QTest::newRow("Ctrl+Insert") << 2 << int(Qt::Key_Insert) << ctrl << 10 << 7 << 11 << true;
    // Ctrl+Delete removes the current day with no question, leaving 9 days and row 2 current.
    QTest::newRow("Ctrl+Delete") << 2 << int(Qt::Key_Delete) << ctrl << 2 << 0 << 9 << false;
    // Delete without Ctrl does nothing to the days.
    QTest::newRow("Delete alone") << 2 << int(Qt::Key_Delete) << none << 2 << 0 << 10 << false;
}

void TestSectionBrowser::recordKeys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, row);
    QFETCH(int, top);
    QFETCH(int, days);
    QFETCH(bool, inserting);
    Browser b(manyDays(10));
    b.open();
    b.docs()->setRecNo(start);
    b.grid()->setFocus();
    QTest::keyClick(b.grid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(b.docs()->recNo(), row);
    QCOMPARE(b.grid()->topRow(), top);
    QCOMPARE(b.docs()->recordCount(), days);
    QCOMPARE(b.docs()->state() == DataSet::State::Insert, inserting);
    // The current panel is row - top: for Page Down, 5 - 4 gives panel 1.
    QVERIFY(b.grid()->panel(row - top)->isCurrent());
    QCOMPARE(b.panelDates(), b.shownDates(top));
    QVERIFY(BoxRecorder::shown().isEmpty());
    QVERIFY(b.form->isVisible());
    if (inserting) {
        // The new day has the diary's defaults and is stored with the others.
        QCOMPARE(b.diary.docs("hd_amw")->asString(), QStringLiteral("晴"));
        QCOMPARE(b.diary.docs("hd_ltemp")->asInteger(), 10);
        // The new day is saved so that the file count below can include it.
        b.diary.module.saveRecords();
    }
    // For Ctrl+Delete the file already holds 9 days, so the delete is written at once.
    QCOMPARE(b.diary.storedCount(QStringLiteral("JrnlDocs")), days);
}

void TestSectionBrowser::emptyDiaryShowsEmptyPanels() {
    Browser b({});
    b.open();
    QCOMPARE(b.panelDates(), QStringList(4, QString()));
    QCOMPARE(b.memoTexts(), QStringList(4, QString()));
    for (int i = 0; i < 4; ++i) {
        // An empty panel has row -1 and a disabled memo.
        QCOMPARE(b.grid()->panel(i)->row(), -1);
        QVERIFY(!b.memo(i)->isEnabled());
        QCOMPARE(b.text(i, "dayOfWeekText"), QString());
    }
    b.grid()->setFocus();
    // Paging, End, Return and Ctrl+Delete on an empty diary do nothing, keep the focus on the grid
    // and show no box.
    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys = {{Qt::Key_PageDown, Qt::NoModifier},
                                                               {Qt::Key_End, Qt::NoModifier},
                                                               {Qt::Key_Return, Qt::NoModifier},
                                                               {Qt::Key_Delete, Qt::ControlModifier}};
    for (const auto& [key, modifiers] : keys)
        QTest::keyClick(b.grid(), key, modifiers);
    QVERIFY(b.docs()->isEmpty());
    QCOMPARE(QApplication::focusWidget(), b.grid());
    QVERIFY(BoxRecorder::shown().isEmpty());
    // Insert starts the first day.
    QTest::keyClick(b.grid(), Qt::Key_Insert);
    QCOMPARE(b.docs()->recordCount(), 1);
    QCOMPARE(b.text(0, "amWeatherText"), QStringLiteral("晴"));
    QVERIFY(b.memo(0)->isEnabled());
    QVERIFY(!b.memo(1)->isEnabled());
}

void TestSectionBrowser::closeButtonClosesTheWindow() {
    Browser b(FourDays);
    b.open();
    auto* button = b.form->findChild<QPushButton*>(QStringLiteral("btnClose"));
    QCOMPARE(button->text(), QStringLiteral("关闭(&C)"));
    // Close is the default button, so Enter closes the browser.
    QVERIFY(button->isDefault());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!b.form->isVisible());
}

void TestSectionBrowser::screenshot() {
    Browser b(FourDays);
    b.query.section = 1;
    b.query.condition = QStringLiteral("按日期范围查询：2026-12-01 至 2026-12-04，在“本日记事”中查找“浇筑”");
    b.open();
    // Row 1 is made current so that the second panel shows as selected in the image.
    b.docs()->setRecNo(1);
    const QImage shot = b.form->grab().toImage();
    // The grab is in device pixels: at a ratio of 2 it is 1420 by 1152.
    QCOMPARE(shot.size(), QSize(710, 576) * shot.devicePixelRatio());
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS");
    if (!shots.isEmpty())
        QVERIFY(QDir().mkpath(shots) && shot.save(shots + QStringLiteral("/browse.png")));
}

GUI_TEST_MAIN(TestSectionBrowser)
#include "tst_sectionbrowser.moc"
