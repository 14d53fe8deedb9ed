// 操作 → 复制前一天 and its settings, driven from the main window's menu.
#include "gui/main/CarryForwardDialog.h"
#include "gui/main/MainWindow.h"

#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/SignedInWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Tests the menu command that copies the diary's latest day into a new, pending day, and the
// options dialog that chooses what is copied. All of it is driven through the signed-in main
// window. CopyWindow first stores a roster crew, a day on 8 December with equipment text, and a
// crew row on that day. The tests then trigger the two menu actions by object name and check the
// pending day, the status line, the saved rows and the per-diary settings. day() builds midnight
// UTC date-times, so the dates compare without any time-zone shift.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

} // namespace

// The signed-in window (on 9 December 2026) with a diary whose latest day, 8
// December, has a crew row and equipment on site.
struct CopyWindow : SignedInWindow {
    // The roster crew is posted before the crew row is appended, because a crew row takes its name
    // from the current roster crew; the copy test later expects hd_cname to read 钢筋班.
    CopyWindow() {
        DataSet* roster = comm.crewRoster();
        roster->append();
        roster->fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("钢筋班"));
        roster->fieldByName(QStringLiteral("hd_total"))->setValue(12);
        roster->post();
        addDay(day(2026, 12, 8), QStringLiteral("浇筑"));
        // The day just added is put into edit before its equipment is set, and saveRecords stores
        // it before the crew row is added.
        comm.days()->edit();
        comm.days()->fieldByName(QStringLiteral("hd_equipment"))->setValue(QStringLiteral("塔吊一台"));
        comm.saveRecords();
        // Appended after the day is saved, so the crew row belongs to 8 December, the day still
        // current.
        comm.appendRecord(Diary::CrewRow);
        comm.crewRows()->fieldByName(QStringLiteral("hd_part"))->setValue(QStringLiteral("三层"));
        comm.saveRecords();
    }

    // Returns null when the form has no action of that name, which copyStartsThePendingDay checks
    // before using it.
    QAction* command(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }
    // Reads from whichever day record comm.days() sits on; after a copy that is the new, pending
    // day.
    Field* docs(const char* name) const { return comm.days()->fieldByName(QLatin1String(name)); }
};

class TestCopyPrevious : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyStartsThePendingDay();
    void settingsAreTheUsersOwn();
    void noDayAfterTheLastDate();
};

void TestCopyPrevious::copyStartsThePendingDay() {
    CopyWindow w;
    QAction* copy = w.command("mnuCopyPrevious");
    QVERIFY(copy);
    QCOMPARE(copy->text(), QStringLiteral("复制前一天(&Y)"));
    copy->trigger();
    // With the default settings, section 8 (equipment) is carried and section 1 (hd_fair, 浇筑 on 8
    // December) is not.
    QCOMPARE(w.docs("hd_date")->asDateTime().date(), QDate(2026, 12, 9));
    QCOMPARE(w.docs("hd_equipment")->asString(), QStringLiteral("塔吊一台"));
    QCOMPARE(w.docs("hd_fair")->asString(), QString());
    // Which day was copied, and why its crew row is not listed yet.
    QCOMPARE(w.form->statusText(2),
             QStringLiteral("已复制 2026/12/8 的日记到 2026/12/9；1 个班组的施工记录随本日记一起保存，保存后列出"));
    // The copy is only a pending edit until the user saves.
    QVERIFY(w.comm.hasPendingEdits());

    // Ctrl+S stores the day and its crew row together; the panel shows the
    // query condition again.
    QTest::keyClick(w.form.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!w.comm.hasPendingEdits());
    QVERIFY2(w.form->statusText(2).startsWith(QStringLiteral("查询条件：")), qPrintable(w.form->statusText(2)));
    QCOMPARE(w.docs("hd_date")->asDateTime().date(), QDate(2026, 12, 9));
    // Every crew field is carried by default, so the saved crew row keeps both the crew name and
    // the part 三层.
    QCOMPARE(w.comm.crewRows()->recordCount(), 1);
    QCOMPARE(w.comm.crewRows()->fieldByName(QStringLiteral("hd_cname"))->asString(), QStringLiteral("钢筋班"));
    QCOMPARE(w.comm.crewRows()->fieldByName(QStringLiteral("hd_part"))->asString(), QStringLiteral("三层"));
}

void TestCopyPrevious::settingsAreTheUsersOwn() {
    CopyWindow w;
    bool chosen = false;
    // The options dialog is modal, so trigger() blocks in its event loop; a zero-delay timer runs
    // this lambda inside that loop, where the dialog is the active modal widget. A failed QVERIFY
    // here leaves only the lambda, so the chosen flag confirms that it ran to the end.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CarryForwardDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Defaults: 施工机具 and every crew field.
        QVERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("cbSection8"))->isChecked());
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("cbSection1"))->isChecked());
        // Each click toggles its box: section 1 goes on, section 8 goes off and the crew part goes
        // off, before Return accepts.
        QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("cbSection1")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("cbSection8")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QCheckBox*>(QStringLiteral("cbPart")), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Return);
        chosen = true;
    });
    w.command("mnuCopyPreviousOptions")->trigger();
    QVERIFY(chosen);
    // Only sections {1} and part = false differ from a default CarryForward.
    CarryForward expected;
    expected.sections = {1};
    expected.part = false;
    const AppSettings settings = w.world.dataFolder().settings();
    // The settings are keyed by the first eight characters of the diary's file name, so another
    // key still reads the defaults.
    QCOMPARE(settings.carryForward(w.fileName.left(8)), expected);
    QCOMPARE(settings.carryForward(QStringLiteral("99999999")), CarryForward());

    // The next copy follows the stored choice: hd_fair is carried and equipment is not.
    w.command("mnuCopyPrevious")->trigger();
    QCOMPARE(w.docs("hd_fair")->asString(), QStringLiteral("浇筑"));
    QCOMPARE(w.docs("hd_equipment")->asString(), QString());
    w.comm.saveRecords();
    // Once saved, the copied crew row has no part, because cbPart was cleared.
    QCOMPARE(w.comm.crewRows()->fieldByName(QStringLiteral("hd_part"))->asString(), QString());
}

// After the last date a diary can hold there is no day to add.
void TestCopyPrevious::noDayAfterTheLastDate() {
    CopyWindow w;
    // A second day at the last representable date becomes the latest day, so the copy would need
    // the day after it.
    w.addDay(day(9999, 12, 31), QStringLiteral("最后一天"));
    // Emptied so that shownTexts() holds only the refusal.
    BoxRecorder::clearShown();
    w.command("mnuCopyPrevious")->trigger();
    QCOMPARE(shownTexts(), QStringList(QStringLiteral("日记的最后一天已是 9999 年 12 月 31 日，无法再添加后一天。")));
    QVERIFY(!w.comm.hasPendingEdits());
    // One fixture day and the last-date day; the refused copy added none.
    QCOMPARE(w.comm.dayCount(), 2);
}

GUI_TEST_MAIN(TestCopyPrevious)
#include "tst_copyprevious.moc"
