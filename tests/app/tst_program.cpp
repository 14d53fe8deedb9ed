// The program's objects as main() makes them, on a data folder of the test's
// own: signed out at first, a user signed in through the sign-in dialog with
// the keyboard, his diary shown and printed for him, and signed out again.
#include "app/Program.h"
#include "core/Clock.h"
#include "reports/PreparedReport.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

class TestProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void signInShowsAndPrintsTheUsersDiary();
};

void TestProgram::cleanup() {
    Clock::resetNow();
    BoxRecorder::clearShown();
}

void TestProgram::signInShowsAndPrintsTheUsersDiary() {
    TestWorld world;
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(9, 30)));
    Program program(world.dataFolder());
    MainWindow& window = program.mainWindow();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillon"));
    QVERIFY(!program.session().isSignedIn());
    QVERIFY(!program.diary().days()->isActive());

    const QString fileName = registerWithDiary(world, program.registry(), QStringLiteral("张工"), QStringLiteral("pw1"),
                                               QStringLiteral("施工员"), QStringLiteral("一号楼"));
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // A failed check leaves no dialog open to hold up the test.
        const auto leave = qScopeGuard([dialog] { dialog->reject(); });
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("leName"));
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("lePass"));
        QVERIFY(name && password);
        typeText(name, QStringLiteral("张工"));
        QTest::keyClicks(password, QStringLiteral("pw1"));
        QTest::keyClick(password, Qt::Key_Return);
        typed = !dialog->isVisible();
    });
    window.findChild<QAction*>(QStringLiteral("mnuLogin"))->trigger();
    QVERIFY(typed);
    QVERIFY(shownTexts().isEmpty());

    QVERIFY(program.session().isSignedIn());
    QCOMPARE(program.session().user().fileName, fileName);
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillon--一号楼"));
    QCOMPARE(window.statusText(0), QStringLiteral("用户：张工 <施工员>"));
    QVERIFY(program.diary().days()->isActive());
    QCOMPARE(program.diary().fileName(), fileName);

    // The reports print for the user of the session.
    program.diary().appendRecord(Diary::Day);
    program.diary().saveRecords();
    Report* sheet = program.reports().currentDaySheet();
    QCOMPARE(sheet, program.reports().daySheetA4());
    sheet->prepare();
    QString printed;
    for (const PreparedItem& item : sheet->prepared().pages.front().items)
        printed += item.text + QLatin1Char('\n');
    QVERIFY2(printed.contains(QStringLiteral("一号楼")), qPrintable(printed));

    window.findChild<QAction*>(QStringLiteral("actLogOut"))->trigger();
    QVERIFY(!program.session().isSignedIn());
    QVERIFY(!program.diary().days()->isActive());
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillon"));
}

GUI_TEST_MAIN(TestProgram)
#include "tst_program.moc"
