/*
 * Tests the dialog that lists a diary's backups and restores one. It is tested on its own with a
 * hand-made backup list, and through the main window's 恢复以前的日记 action on real backups. Fixture
 * makes backups by fixing the clock and importing an empty template diary over the live one, which
 * turns the current diary into a backup named after that moment. restore() queues test steps on a
 * zero timer, then triggers the menu action, and the steps run inside the modal dialog's event
 * loop. BoxRecorder answers and records the message boxes, so the tests check both the questions
 * asked and the files left behind.
 */
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "gui/main/MainWindow.h"
#include "gui/widgets/MessageBox.h"
#include "reports/DiaryReports.h"

#include "gui/tools/RestoreDialog.h"
#include "store/Diary.h"
#include "store/DiaryFiles.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/DiaryFixture.h"
#include "util/GuiTestMain.h"
#include "util/SignedInWindow.h"
#include "util/TestWorld.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace {

QTreeWidget* list(const RestoreDialog* dialog) {
    // The backup list is found by object name; helpers below take rows from it by index.
    return dialog->findChild<QTreeWidget*>(QStringLiteral("lvBackups"));
}

QPushButton* button(const RestoreDialog* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}

// The three columns are, as listsBackupsNewestFirst shows, the time, the day count or 已损坏, and the
// size.
QStringList rowTexts(const RestoreDialog* dialog, int row) {
    const QTreeWidgetItem* item = list(dialog)->topLevelItem(row);
    return {item->text(0), item->text(1), item->text(2)};
}

void doubleClickRow(const RestoreDialog* dialog, int row) {
    QTreeWidget* view = list(dialog);
    // visualItemRect is in viewport coordinates, so the clicks are sent to the viewport, not the
    // tree widget.
    const QPoint at = view->visualItemRect(view->topLevelItem(row)).center();
    // A double click starts with a press and release of its own.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The main window signed in, with its diary's backups.
struct Fixture : SignedInWindow {
    // Imports an empty diary at the given moment, so that the diary as it is
    // becomes a backup; returns the backup.
    QString backUpAt(const QDateTime& moment) {
        // Fixing the clock makes the backup's time, and so its name, follow from moment.
        Clock::setFixedNow(moment);
        comm.closeDiary();
        // The number of backups to keep comes from the data folder's settings, as it would for a
        // user's import.
        const QString backup =
            DiaryFiles::importDiary(world.templatePath(), live(), AppSettings::defaultDatabasePassword(),
                                    world.dataFolder().settings().backupKeep());
        // The window is refreshed so that it shows the diary left by the import.
        form->refresh();
        return backup;
    }
    QList<DiaryFiles::Backup> backups() const {
        // Lists the live diary's backups, opened with the default password, in the order
        // DiaryFiles gives them; the tests read entry 0 as the newest.
        return DiaryFiles::listBackups(live(), AppSettings::defaultDatabasePassword());
    }

    // Runs 恢复以前的日记 while steps drive the dialog; a dialog the steps leave
    // open is closed afterwards. Returns whether the dialog was shown.
    bool restore(const std::function<void(RestoreDialog*)>& steps) {
        bool shown = false;
        // The timer is queued before the action is triggered and fires only once a modal event
        // loop runs, so the steps see the dialog the action opened; steps is captured by value.
        QTimer::singleShot(0, form.get(), [&shown, steps] {
            auto* dialog = qobject_cast<RestoreDialog*>(QApplication::activeModalWidget());
            // shown stays false when no RestoreDialog is modal, for example when the action opened
            // nothing.
            if (!dialog)
                return;
            shown = true;
            steps(dialog);
            // A dialog the steps leave open is rejected so its exec() returns and the test goes
            // on.
            if (dialog->isVisible())
                dialog->reject();
        });
        // trigger() emits the action at once, so this call returns only after the dialog has
        // closed.
        form->findChild<QAction*>(QStringLiteral("mnuRestore"))->trigger();
        return shown;
    }
};

} // namespace

class TestRestoreDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsBackupsNewestFirst();
    void damagedBackupsCannotBeRestored();
    void restoreBringsBackTheOldDays_data();
    void restoreBringsBackTheOldDays();
    void answerNoThenEscapeChangesNothing();
    void refusedBackupKeepsTheDiary();
    void pendingEditIsKeptInTheBackup();
};

void TestRestoreDialog::listsBackupsNewestFirst() {
    // The list is given by hand: a count of -1 marks a damaged backup, and the sizes are in bytes.
    const QList<DiaryFiles::Backup> backups{
        {QStringLiteral("/d/12345678.mdb.20261213-153000-2.bak"), QDateTime(QDate(2026, 12, 13), QTime(15, 30)), 49152,
         12},
        {QStringLiteral("/d/12345678.mdb.20261213-153000.bak"), QDateTime(QDate(2026, 12, 13), QTime(15, 30)), 2000,
         -1},
        {QStringLiteral("/d/12345678.mdb.20261201-080005.bak"), QDateTime(QDate(2026, 12, 1), QTime(8, 0, 5)), 1024, 0},
    };
    RestoreDialog dialog(backups);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("恢复以前的日记"));
    QVERIFY(dialog.layout());
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblBackups"))->text(), QStringLiteral("选择要恢复的日记："));
    QTreeWidget* view = list(&dialog);
    QCOMPARE(view->topLevelItemCount(), 3);
    // 49152 bytes show as 48 KB (49152 / 1024); below, 2000 bytes show as 2 KB and 1024 bytes as 1
    // KB.
    QCOMPARE(rowTexts(&dialog, 0),
             (QStringList{QStringLiteral("2026-12-13 15:30:00"), QStringLiteral("12"), QStringLiteral("48 KB")}));
    QCOMPARE(rowTexts(&dialog, 1),
             (QStringList{QStringLiteral("2026-12-13 15:30:00"), QStringLiteral("已损坏"), QStringLiteral("2 KB")}));
    QCOMPARE(rowTexts(&dialog, 2),
             (QStringList{QStringLiteral("2026-12-01 08:00:05"), QStringLiteral("0"), QStringLiteral("1 KB")}));
    QVERIFY(view->topLevelItem(0)->flags() & Qt::ItemIsEnabled);
    // The damaged row is disabled, so it cannot become current.
    QVERIFY(!(view->topLevelItem(1)->flags() & Qt::ItemIsEnabled));
    // The first row, an undamaged one, starts as current, so Restore is enabled and is the default
    // button.
    QCOMPARE(view->currentItem(), view->topLevelItem(0));
    QVERIFY(button(&dialog, "btnRestore")->isEnabled());
    QVERIFY(button(&dialog, "btnRestore")->isDefault());
    QCOMPARE(button(&dialog, "btnClose")->text(), QStringLiteral("关闭(&C)"));
    dialog.show();
    QCOMPARE(tabChain(view),
             (QStringList{QStringLiteral("lvBackups"), QStringLiteral("btnRestore"), QStringLiteral("btnClose")}));
}

// Damaged backups show but cannot be picked: neither Enter, nor a double
// click, nor the button asks anything or closes the dialog.
void TestRestoreDialog::damagedBackupsCannotBeRestored() {
    // Every backup here is damaged, so nothing can be chosen by any route.
    const QList<DiaryFiles::Backup> backups{
        {QStringLiteral("/d/12345678.mdb.20261213-153000.bak"), QDateTime(QDate(2026, 12, 13), QTime(15, 30)), 2000,
         -1},
        {QStringLiteral("/d/12345678.mdb.20261201-080000.bak"), QDateTime(QDate(2026, 12, 1), QTime(8, 0)), 0, -1},
    };
    // Clearing the recorder means the empty check below covers only boxes from this test.
    BoxRecorder::clearShown();
    RestoreDialog dialog(backups);
    dialog.show();
    QVERIFY(!button(&dialog, "btnRestore")->isEnabled());
    QTest::keyClick(list(&dialog), Qt::Key_Return);
    doubleClickRow(&dialog, 0);
    button(&dialog, "btnRestore")->click();
    // restoreChosen is also called directly, and it must do nothing without a chosen backup.
    dialog.restoreChosen();
    QVERIFY(dialog.isVisible());
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(dialog.chosenPath(), QString());
}

void TestRestoreDialog::restoreBringsBackTheOldDays_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("enter") << QStringLiteral("enter");
    QTest::newRow("double click") << QStringLiteral("double click");
    QTest::newRow("button") << QStringLiteral("button");
}

// The chosen backup comes back open after a question; the diary it replaces
// becomes the newest backup and the one restored stays as it was.
void TestRestoreDialog::restoreBringsBackTheOldDays() {
    QFETCH(QString, how);
    Fixture f;
    // Each backUpAt leaves the live diary empty. So chosen holds the 1st and 2nd, newer holds the
    // 3rd only, and the live diary ends holding the 11th only.
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    f.addDay(day(2026, 12, 2), QStringLiteral("雨"));
    const QString chosen = f.backUpAt(QDateTime(QDate(2026, 12, 9), QTime(8, 0)));
    f.addDay(day(2026, 12, 3), QStringLiteral("雾"));
    const QString newer = f.backUpAt(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
    f.addDay(day(2026, 12, 11), QStringLiteral("雪"));
    // The chosen file's bytes are read now to show later that restoring leaves that backup as it
    // was.
    const QByteArray restored = TestWorld::readBytes(chosen);
    // The clock is fixed so that the backup of the replaced diary gets a known path,
    // backupPath(live, now).
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 13), QTime(15, 30)));

    BoxRecorder::setNextAnswer(MessageBox::Yes);
    QList<QStringList> rows;
    const bool shown = f.restore([&](RestoreDialog* dialog) {
        for (int row = 0; row < list(dialog)->topLevelItemCount(); ++row)
            rows << rowTexts(dialog, row).mid(0, 2);
        if (how == QLatin1String("enter")) {
            // The rows are newest first, so Down moves from the newer backup (row 0) to the chosen
            // one (row 1).
            QTest::keyClick(list(dialog), Qt::Key_Down);
            QTest::keyClick(list(dialog), Qt::Key_Return);
        } else if (how == QLatin1String("double click")) {
            doubleClickRow(dialog, 1);
        } else {
            // The click selects row 1 before the button is pressed.
            QTest::mouseClick(list(dialog)->viewport(), Qt::LeftButton, {},
                              list(dialog)->visualItemRect(list(dialog)->topLevelItem(1)).center());
            QTest::mouseClick(button(dialog, "btnRestore"), Qt::LeftButton);
        }
    });
    QVERIFY(shown);
    QCOMPARE(rows, (QList<QStringList>{{QStringLiteral("2026-12-10 08:00:00"), QStringLiteral("1")},
                                       {QStringLiteral("2026-12-09 08:00:00"), QStringLiteral("2")}}));
    // Two boxes appear: the Yes/No question, then the report of where the old diary went.
    QCOMPARE(BoxRecorder::shown().size(), 2);
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Question);
    QCOMPARE(BoxRecorder::shown().front().buttons, MessageBox::Buttons(MessageBox::Yes | MessageBox::No));
    QVERIFY2(BoxRecorder::shown().front().text.contains(QStringLiteral("2026-12-09 08:00:00")),
             qPrintable(BoxRecorder::shown().front().text));
    // Then where the diary it replaced went, and how to get it back.
    QCOMPARE(BoxRecorder::shown().at(1).icon, MessageBox::Information);
    QCOMPARE(BoxRecorder::shown().at(1).text,
             QStringLiteral("已恢复以前的日记。\n原来的日记已保存为备份：") +
                 QDir::toNativeSeparators(DiaryFiles::backupPath(f.live(), Clock::now())) +
                 QStringLiteral("\n需要时可以用“用户 → 恢复以前的日记”把它恢复。"));

    QVERIFY(f.comm.days()->isActive());
    // The restored diary holds the two days of the chosen backup.
    QCOMPARE(f.shownFairs(), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
    const QList<DiaryFiles::Backup> backups = f.backups();
    QCOMPARE(backups.size(), 3);
    // The newest backup is the replaced diary, holding only the 11th, followed by newer and then
    // chosen.
    QCOMPARE(backups.at(0).path, DiaryFiles::backupPath(f.live(), Clock::now()));
    QCOMPARE(storedFairs(backups.at(0).path), QStringList{QStringLiteral("雪")});
    QCOMPARE(backups.at(1).path, newer);
    QCOMPARE(backups.at(2).path, chosen);
    QCOMPARE(TestWorld::readBytes(chosen), restored);
}

// No keeps the dialog open; Escape closes it; the diary stays as it is.
void TestRestoreDialog::answerNoThenEscapeChangesNothing() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    // One backup exists, so Return on the list picks it without any other key.
    f.backUpAt(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
    f.addDay(day(2026, 12, 11), QStringLiteral("雪"));
    const QByteArray diary = TestWorld::readBytes(f.live());

    BoxRecorder::setNextAnswer(MessageBox::No);
    bool openAfterNo = false;
    // It starts true so that a pass proves Escape closed the dialog.
    bool openAfterEscape = true;
    f.restore([&](RestoreDialog* dialog) {
        QTest::keyClick(list(dialog), Qt::Key_Return);
        openAfterNo = dialog->isVisible();
        QTest::keyClick(list(dialog), Qt::Key_Escape);
        openAfterEscape = dialog->isVisible();
    });
    QVERIFY(openAfterNo);
    QVERIFY(!openAfterEscape);
    // Only the question was shown; answering No asked nothing more and restored nothing.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(TestWorld::readBytes(f.live()), diary);
    // Still one backup: No did not back up the live diary.
    QCOMPARE(f.backups().size(), 1);
    QCOMPARE(f.shownFairs(), QStringList{QStringLiteral("雪")});
}

// A backup that no longer passes the import check (here one that gained a
// trigger) is refused with the reason, and the diary stays open and unchanged.
void TestRestoreDialog::refusedBackupKeepsTheDiary() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    const QString backup = f.backUpAt(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
    // The trigger is added to the backup after it was made, so the import check must reject it on
    // restore.
    SqlCipherConnection::open(backup, AppSettings::defaultDatabasePassword())
        ->executeScript(QStringLiteral("CREATE TRIGGER wipe AFTER UPDATE ON JrnlDocs BEGIN DELETE FROM JrnlDocs; END"));
    f.addDay(day(2026, 12, 11), QStringLiteral("雪"));
    const QByteArray diary = TestWorld::readBytes(f.live());

    BoxRecorder::setNextAnswer(MessageBox::Yes);
    f.restore([](RestoreDialog* dialog) { QTest::keyClick(list(dialog), Qt::Key_Return); });
    // The second box is the refusal, not the report of a restore.
    QCOMPARE(BoxRecorder::shown().size(), 2);
    const QString error = BoxRecorder::shown().at(1).text;
    QVERIFY2(error.contains(QStringLiteral("不是本程序可以使用的日记数据")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("触发器 wipe")), qPrintable(error));
    QVERIFY(f.comm.days()->isActive());
    QCOMPARE(f.shownFairs(), QStringList{QStringLiteral("雪")});
    QCOMPARE(TestWorld::readBytes(f.live()), diary);
    // No new backup exists, so the refusal happens before the live diary is backed up.
    QCOMPARE(f.backups().size(), 1);
}

// What is being typed is stored before the diary is replaced, as an import
// does, so the backup of the replaced diary holds it.
void TestRestoreDialog::pendingEditIsKeptInTheBackup() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    f.backUpAt(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
    f.addDay(day(2026, 12, 11), QStringLiteral("雪"));
    // edit() and setValue leave a change in the data set that is not yet saved.
    f.comm.days()->edit();
    f.comm.days()->fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("雪转晴"));
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 13), QTime(15, 30)));

    BoxRecorder::setNextAnswer(MessageBox::Yes);
    f.restore([](RestoreDialog* dialog) { QTest::keyClick(list(dialog), Qt::Key_Return); });
    QCOMPARE(f.shownFairs(), QStringList{QStringLiteral("晴")});
    // The backup of the replaced diary holds 雪转晴, so the pending change was saved before the
    // replace.
    QCOMPARE(storedFairs(DiaryFiles::backupPath(f.live(), Clock::now())), QStringList{QStringLiteral("雪转晴")});
}

GUI_TEST_MAIN(TestRestoreDialog)
#include "tst_restoredialog.moc"
