/*
 * Tests signing diary days through the main window: each case builds a signed-in window over a
 * diary holding the given days. It then drives the window with menu actions, key clicks and
 * prompts answered in advance. Finally it checks the shown messages, the day's state, which fields
 * are read-only, the date grid's colours, and the signature records read back from the diary file
 * over a separate connection. Window adds the days, makes the first one current and activates the
 * form so shortcuts reach it. whenShown runs a trigger and then handles the dialog that trigger
 * opens.
 */
#include "core/Clock.h"
#include "gui/main/SignatureFindingsDialog.h"
#include "gui/main/SignatureRecordsDialog.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/FieldComboBox.h"
#include "gui/widgets/FieldMemo.h"
#include "gui/widgets/MessageBox.h"
#include "store/DayContent.h"
#include "store/SqlCipherConnection.h"
#include "users/DiarySignatures.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/SignedInWindow.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Midnight of the given date, the form in which the days are added to the diary.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// The main window with the user's diary holding the days given (本日记事 as
// "day <n>"), the first day current.
struct Window : SignedInWindow {
    explicit Window(const QList<QDateTime>& dates = {day(2026, 12, 8)}) {
        // Texts are numbered by position: the first date gets "day 1", the second "day 2", so
        // later checks can name a day by its text.
        for (qsizetype i = 0; i < dates.size(); ++i)
            addDay(dates.at(i), QStringLiteral("day %1").arg(i + 1));
        // Moves the day set to its first record, so the tests that look at row 0 or the current
        // day start from the first day added.
        comm.days()->first();
        activate();
        // Drops any messages recorded while the window was being built, so shownTexts in each case
        // holds only what that case caused.
        BoxRecorder::clearShown();
    }
    // Shortcuts reach an active window only; a prompt closed may leave none active.
    void activate() const {
        form->activateWindow();
        // A window that fails to activate only gives a warning; the case goes on, and later key
        // clicks may then fail to reach it.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window did not become active");
    }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }
    FieldMemo* fair() const { return form->findChild<FieldMemo*>(QStringLiteral("fairMemo")); }
    DataGrid* crewGrid() const { return form->findChild<DataGrid*>(QStringLiteral("crewGrid")); }
    DataGrid* dateGrid() const { return form->findChild<DataGrid*>(QStringLiteral("dateGrid")); }
    QString currentFair() const { return comm.days()->fieldByName(QStringLiteral("hd_fair"))->asString(); }
    qint64 currentKey() const { return comm.days()->fieldByName(QStringLiteral("hd_did"))->asInteger(); }
    // A new connection to the live file with the world's password, apart from the window's own, so
    // checks read what was actually written.
    std::unique_ptr<SqlCipherConnection> openDiary() const {
        return SqlCipherConnection::open(live(), world.password());
    }
    qint64 records() const {
        // Counts rows over all days, so one signing adds one and an amendment adds another.
        return openDiary()->select(QStringLiteral("SELECT count(*) FROM JrnlSignatures")).rows.at(0).at(0).toLongLong();
    }
    // Signs the current day through its menu item, the password typed into the prompt.
    void signCurrentDay(const QString& password = QStringLiteral("pw1")) {
        // The answer is queued before the trigger, because the prompt appears while the trigger is
        // still running.
        answerPasswordPrompt(password);
        action("mnuSignDay")->trigger();
        activate();
    }
    // The colour the date grid writes a row's date in.
    QColor dateColour(int row) const {
        QStyleOptionViewItem option;
        // Asks the grid for the cell parameters of column 0 as painting would, and returns the
        // Text colour the grid put into the palette.
        dateGrid()->onGetCellParams(row, 0, QString(), option);
        return option.palette.color(QPalette::Text);
    }
};

} // namespace

class TestSignedDays : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signedDayRefusesInput();
    void wrongPasswordSignsNothing();
    void signEarlierDays();
    void amendmentIsStoredWithItsReason();
    void amendmentCancelledPutsTheDayBack();
    void changedDayIsFoundAtOpening();
    void newDayFromSignedDayIsUnsigned();
};

// Signed, the day is shown as it was and takes no input from keys: not in
// its texts, weather, crew rows or date, and it cannot be deleted.
void TestSignedDays::signedDayRefusesInput() {
    Window w;
    w.signCurrentDay();
    QVERIFY(shownTexts().isEmpty());
    QCOMPARE(w.comm.currentDayState(), Diary::DayState::Signed);
    QCOMPARE(w.records(), 1);
    // Green (0, 0x70, 0) is the colour a signed day's date gets in these checks; other cases
    // compare against it.
    QCOMPARE(w.dateColour(0), QColor(0, 0x70, 0));

    QVERIFY(w.fair()->isReadOnly());
    // The memo stays enabled, so focus and the keys below really reach it, and the refusal must
    // come from read-only mode.
    QVERIFY(w.fair()->isEnabled());
    w.fair()->setFocus();
    QTest::keyClicks(w.fair(), QStringLiteral("xyz"));
    // Backspace is sent as well, so deleting existing text is checked and not only typing new
    // text.
    QTest::keyClick(w.fair(), Qt::Key_Backspace);
    QCOMPARE(w.fair()->toPlainText(), QStringLiteral("day 1"));
    auto* weather = w.form->findChild<FieldComboBox*>(QStringLiteral("amWeather"));
    QVERIFY(weather->isReadOnly());
    QTest::keyClick(weather, Qt::Key_Down);
    typeText(weather, QStringLiteral("雨"));
    // Neither the arrow key nor the typed text may start an edit of the day set.
    QVERIFY(!w.comm.days()->isEditing());

    w.crewGrid()->setFocus();
    // Insert is the key that would add a crew row, so the row count stays 0 on a signed day.
    QTest::keyClick(w.crewGrid(), Qt::Key_Insert);
    QCOMPARE(w.comm.crewRows()->recordCount(), 0);
    QVERIFY(!w.comm.crewRows()->isEditing());

    w.dateGrid()->setFocus();
    // Ctrl+D on the date grid asks to delete the day; the test expects one refusal message and
    // still one day with its text unchanged.
    QTest::keyClick(w.dateGrid(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("这一天的日记已经签认，不能删除。")});
    QCOMPARE(w.comm.dayCount(), 1);
    QVERIFY(!w.comm.days()->isEditing());
    QCOMPARE(w.currentFair(), QStringLiteral("day 1"));
    // Signing it again says so and stores nothing.
    BoxRecorder::clearShown();
    w.action("mnuSignDay")->trigger();
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("这一天的日记已经签认过了。")});
    QCOMPARE(w.records(), 1);
}

void TestSignedDays::wrongPasswordSignsNothing() {
    Window w;
    // A wrong password shows one error and leaves the day unsigned, with no record and the memo
    // still editable.
    w.signCurrentDay(QStringLiteral("nopw"));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("密码错误，无法签认。")});
    QCOMPARE(w.comm.currentDayState(), Diary::DayState::Unsigned);
    QCOMPARE(w.records(), 0);
    QVERIFY(!w.fair()->isReadOnly());
}

// Every unsigned day through the date chosen (yesterday unless changed) is signed.
void TestSignedDays::signEarlierDays() {
    // Three days: 1, 5 and 9 December, with the first one current.
    Window w({day(2026, 12, 1), day(2026, 12, 5), day(2026, 12, 9)});
    bool defaultShown = false;
    whenShown<QDialog>(
        [&] {
            answerPasswordPrompt(QStringLiteral("pw1"));
            w.action("mnuSignEarlier")->trigger();
        },
        [&](QDialog* dialog) {
            auto* through = dialog->findChild<QDateEdit*>(QStringLiteral("dtpThrough"));
            // The through date must come up as 8 December; Return then accepts it, so 1 and 5
            // December are signed and 9 December stays unsigned.
            defaultShown = through->date() == QDate(2026, 12, 8);
            QTest::keyClick(through, Qt::Key_Return);
        });
    QVERIFY(defaultShown);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("已签认 2 天日记。")});
    QCOMPARE(w.records(), 2);
    QCOMPARE(w.dateColour(0), QColor(0, 0x70, 0));
    QCOMPARE(w.dateColour(1), QColor(0, 0x70, 0));
    QVERIFY(w.dateColour(2) != QColor(0, 0x70, 0));
    // Counting unsigned days through 31 December finds only the one left, 9 December.
    QCOMPARE(DiarySignatures(*w.openDiary()).unsignedDays(QDate(2026, 12, 31)).size(), 1);
}

// An amendment opens the day for editing; saving asks for the reason and the
// password and stores the change with a signed record that tells old and new.
void TestSignedDays::amendmentIsStoredWithItsReason() {
    Window w;
    w.signCurrentDay();
    // Amending a signed day makes it editable again.
    w.action("mnuAmendDay")->trigger();
    QVERIFY(!w.fair()->isReadOnly());
    w.fair()->setFocus();
    // The cursor goes to the end so the typed text is appended, giving "day 1 fixed".
    w.fair()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.fair(), QStringLiteral(" fixed"));
    BoxRecorder::clearShown();
    // Two answers are queued, the password and the reason, for the prompts the save shows.
    answerPasswordPrompt(QStringLiteral("pw1"), QStringLiteral("笔误"));
    // Ctrl+S on the form saves the amendment, and the prompts above are answered during it.
    QTest::keyClick(w.form.get(), Qt::Key_S, Qt::ControlModifier);

    QVERIFY2(shownTexts().isEmpty(), qPrintable(shownTexts().join(u'|')));
    // amendedDay is back at 0 once the amendment is stored, and the day is read-only again in the
    // amended state.
    QCOMPARE(w.comm.amendedDay(), 0);
    QCOMPARE(w.comm.currentDayState(), Diary::DayState::Amended);
    QVERIFY(w.fair()->isReadOnly());
    QCOMPARE(w.currentFair(), QStringLiteral("day 1 fixed"));
    // Blue (0, 0, 0xC0) marks an amended day's date.
    QCOMPARE(w.dateColour(0), QColor(0, 0, 0xC0));
    const QList<SignatureRecord> records = DiarySignatures(*w.openDiary()).recordsOfDay(w.currentKey());
    // Two records: the first signing and the amendment, the last one carrying the reason typed in.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.last().reason, QStringLiteral("笔误"));
    // verify(true) finding nothing means the stored records still match the day after the
    // amendment.
    QVERIFY(DiarySignatures(*w.openDiary()).verify(true).isEmpty());

    QString shown;
    // Opens the records dialog, takes its text, and closes it with Escape so the trigger returns.
    whenShown<SignatureRecordsDialog>([&] { w.action("mnuSignatures")->trigger(); },
                                      [&](SignatureRecordsDialog* dialog) {
                                          shown = dialog->findChild<QPlainTextEdit*>()->toPlainText();
                                          QTest::keyClick(dialog, Qt::Key_Escape);
                                      });
    QVERIFY2(shown.contains(QStringLiteral("原因：笔误")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("day 1 → day 1 fixed")), qPrintable(shown));
}

// Dropped, an amendment leaves the day as signed, also what it had stored.
void TestSignedDays::amendmentCancelledPutsTheDayBack() {
    Window w;
    w.signCurrentDay();
    // The day's stored bytes as signed, to be compared after the amendment is dropped.
    const QByteArray before = DayContent::read(*w.openDiary(), w.currentKey());
    w.action("mnuAmendDay")->trigger();
    w.fair()->setFocus();
    QTest::keyClicks(w.fair(), QStringLiteral("changed "));
    // The edit is written to the file here, so dropping the amendment must undo a stored change
    // and not only an unsaved one.
    w.comm.saveRecords();
    // The memo's cursor starts at the beginning, so the typed text comes before the old text.
    QCOMPARE(w.currentFair(), QStringLiteral("changed day 1"));
    // Triggering amend again during an amendment asks whether to drop it; Yes is queued before the
    // question comes.
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    w.action("mnuAmendDay")->trigger();
    QCOMPARE(w.comm.amendedDay(), 0);
    QCOMPARE(w.currentFair(), QStringLiteral("day 1"));
    // Byte-for-byte the same stored content as before the amendment.
    QCOMPARE(DayContent::read(*w.openDiary(), w.currentKey()), before);
    QVERIFY(w.fair()->isReadOnly());
    QCOMPARE(w.records(), 1);
    QVERIFY(DiarySignatures(*w.openDiary()).verify(true).isEmpty());
}

// A signed day changed behind the program's back is listed after the diary
// opens and marked red; the list goes to the day. Nothing is changed.
void TestSignedDays::changedDayIsFoundAtOpening() {
    // Two days, 1 and 2 December; Return in the sign-earlier dialog signs both.
    Window w({day(2026, 12, 1), day(2026, 12, 2)});
    answerPasswordPrompt(QStringLiteral("pw1"));
    whenShown<QDialog>([&] { w.action("mnuSignEarlier")->trigger(); },
                       [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    // Logging out first means the file is changed while the window holds no diary open.
    w.action("actLogOut")->trigger();
    // Rewrites day 2's text straight in the file, outside the program, so its signature no longer
    // matches.
    w.openDiary()->executeScript(QStringLiteral("UPDATE JrnlDocs SET hd_fair = 'rewritten' WHERE hd_fair = 'day 2'"));
    // Snapshot of the whole file; the last check shows that opening, listing and viewing write
    // nothing.
    const QByteArray file = TestWorld::readBytes(w.live());
    BoxRecorder::clearShown();
    w.signIn(QStringLiteral("张工"), QStringLiteral("pw1"));

    SignatureFindingsDialog* found = nullptr;
    // The findings dialog comes up some time after sign-in, so the test polls until it is visible.
    QVERIFY(QTest::qWaitFor([&] {
        found = w.form->findChild<SignatureFindingsDialog*>();
        return found && found->isVisible();
    }));
    auto* list = found->findChild<QListWidget*>(QStringLiteral("lstFindings"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("2026-12-02  内容与签认时不符"));
    QVERIFY(found->findChild<QLabel*>(QStringLiteral("lblFindings"))
                ->text()
                .startsWith(QStringLiteral("有 1 天的内容与签认时不符")));
    // Back to the first day so rows are read by position: row 1 (2 December) red, row 0 still
    // green.
    w.comm.days()->first();
    QCOMPARE(w.dateColour(1), QColor(0xC0, 0, 0));
    QCOMPARE(w.dateColour(0), QColor(0, 0x70, 0));
    list->setCurrentRow(0);
    // Return on the selected finding moves the diary to that day, which currentFair then shows.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(w.currentFair(), QStringLiteral("rewritten"));
    // The day's records say what differs from what was signed.
    QString shown;
    whenShown<SignatureRecordsDialog>([&] { w.action("mnuSignatures")->trigger(); },
                                      [&](SignatureRecordsDialog* dialog) {
                                          shown = dialog->findChild<QPlainTextEdit*>()->toPlainText();
                                          QTest::keyClick(dialog, Qt::Key_Escape);
                                      });
    QVERIFY2(shown.contains(QStringLiteral("现在的内容与最后一次签认时不符")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("本日记事：day 2 → rewritten")), qPrintable(shown));
    QCOMPARE(TestWorld::readBytes(w.live()), file);
}

// Copying from a signed day makes a new day that is unsigned and editable; saving it gives two
// days and still only the first signature record.
void TestSignedDays::newDayFromSignedDayIsUnsigned() {
    Window w;
    w.signCurrentDay();
    w.action("mnuCopyPrevious")->trigger();
    QCOMPARE(w.comm.currentDayState(), Diary::DayState::Unsigned);
    QVERIFY(!w.fair()->isReadOnly());
    w.comm.saveRecords();
    QCOMPARE(w.comm.dayCount(), 2);
    QCOMPARE(w.records(), 1);
}

GUI_TEST_MAIN(TestSignedDays)
#include "tst_signeddays.moc"
