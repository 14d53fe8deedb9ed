// The main window on a server diary, its 用户 menu driven by the keyboard:
// 导出日记数据 writes a diary file, 导入日记数据 takes it back and shows its days,
// and 恢复以前的日记 puts the diary it replaced back in place.
#include "core/Clock.h"
#include "core/Session.h"
#include "gui/main/MainWindow.h"
#include "gui/tools/DiaryFolderPicker.h"
#include "gui/tools/RestoreDialog.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/DiaryFixture.h"
#include "util/GuiTestMain.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

// The main window with a user of the world signed in to his server diary,
// and the import and export picker.
struct ServerWindow {
    // The signed-in user of the window; reports below is built from it and from comm, so both must
    // be declared before reports, as members are initialised in declaration order.
    Session session;
    Diary comm;
    UserRegistry users;
    DiaryReports reports{comm, session};
    // Held by pointer so it can be built only after the user exists and the diary's filter is set;
    // the destructor resets it before any other member goes.
    std::unique_ptr<MainWindow> form;
    // The window's own import and export picker, looked up as a child of form once the window
    // exists; nullptr if the window has none.
    DiaryFolderPicker* picker = nullptr;

    // The user is registered before the window is built, but the session signs in only after the
    // window is shown, so refresh() is needed to bring the window onto that user's diary.
    // clearShown() drops any boxes recorded during this setup, so a test's later checks of
    // BoxRecorder::shown() see only what it caused.
    ServerWindow(const TestWorld& world, const QString& name) : comm(world.dataFolder()), users(world.dataFolder()) {
        signUp(users, name, QStringLiteral("pw1"));
        comm.setFilter(0, 1, day(1899, 12, 31), day(1899, 12, 31), 1, QString());
        form = std::make_unique<MainWindow>(session, comm, users, reports);
        picker = form->findChild<DiaryFolderPicker*>();
        form->show();
        QApplication::setActiveWindow(form.get());
        // Uses the same name and password that signUp registered; a failed sign-in only warns here
        // and surfaces in the test's own checks.
        const std::optional<UserProfile> user = users.checkLogin(name, QStringLiteral("pw1"));
        if (!user)
            qWarning("sign-in failed");
        else
            session.signIn(*user);
        form->refresh();
        BoxRecorder::clearShown();
    }
    ~ServerWindow() { form.reset(); }

    // Appends a day, sets its date and hd_fair, and saves at once, so each day is stored before
    // the next one is appended.
    void addDay(const QDateTime& date, const QString& fair) {
        comm.appendRecord(Diary::Day);
        comm.days()->fieldByName(QStringLiteral("hd_date"))->setValue(date);
        comm.days()->fieldByName(QStringLiteral("hd_fair"))->setValue(fair);
        comm.saveRecords();
    }

    // Reads hd_fair of every row by index with valueAt, in row order, so the result matches the
    // order the window's data set holds its days in.
    QStringList shownFairs() const {
        QStringList texts;
        Field* fair = comm.days()->fieldByName(QStringLiteral("hd_fair"));
        for (int row = 0; row < comm.days()->recordCount(); ++row)
            texts << comm.days()->valueAt(row, fair).toString();
        return texts;
    }

    // Opens the 用户 menu with Alt+U and presses keys in it.
    void chooseInUsersMenu(const QList<Qt::Key>& keys) {
        // The window comes back to the front after a dialog, as it would on a desktop.
        QApplication::setActiveWindow(form.get());
        // Alt+U opens the 用户 menu as the active popup; the keys then go to that popup, not to the
        // window.
        QTest::keyClick(form.get(), Qt::Key_U, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            qWarning("Alt+U opened no menu");
            return;
        }
        for (Qt::Key key : keys)
            QTest::keyClick(menu, key);
    }

    // Runs a command of the 用户 menu whose picker, once shown, chooses folder
    // and is started with a click. Returns whether the picker showed.
    bool runWithPicker(const QList<Qt::Key>& keys, const QString& folder) {
        // The first lambda opens the picker through the menu; the second runs while the picker is
        // shown, picks the folder and clicks btnStart.
        return whenShown<DiaryFolderPicker>(
            [&] { chooseInUsersMenu(keys); },
            [&](DiaryFolderPicker* shown) {
                // A missing folder only warns, so the command still runs and the test's later
                // checks report what went wrong.
                if (!shown->selectFolder(folder))
                    qWarning("folder %s not found in the tree", qPrintable(folder));
                QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("btnStart")), Qt::LeftButton);
                // A picker still open after Start is rejected, so its dialog closes and the test
                // goes on.
                if (shown->isVisible())
                    shown->reject();
            });
    }
};

} // namespace

// Drives export, import and restore of a server diary through the main window's menu, checking the
// diary schemas on the server after each step.
class TestServerCopiesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void exportImportAndRestoreThroughTheMenu();

private:
    // Counts the rows of JrnlDocs in the named schema over the admin connection; these rows are
    // the diary's days.
    qint64 daysIn(const QString& schema);

    TestWorld m_world;
    std::unique_ptr<PgConnection> m_admin;
};

// Fails at once without an admin connection to the cluster; serveWorld points the world's data
// folder at the named database and gives the connection string for m_admin.
void TestServerCopiesWindow::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    const QString conninfo = PgTestServer::serveWorld(m_world, QStringLiteral("tst_guiservercopies"));
    m_admin = PgConnection::open(conninfo, QStringLiteral("public"));
}

// Undoes any fixed time a test set, so it does not carry into the next one.
void TestServerCopiesWindow::cleanup() {
    Clock::resetNow();
}

qint64 TestServerCopiesWindow::daysIn(const QString& schema) {
    return m_admin->select(QStringLiteral("SELECT count(*) FROM \"%1\".\"JrnlDocs\"").arg(schema))
        .rows.at(0)
        .at(0)
        .toLongLong();
}

void TestServerCopiesWindow::exportImportAndRestoreThroughTheMenu() {
    // A fixed clock, so backup names and times in messages are known in advance.
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(9, 30)));
    ServerWindow w(m_world, QStringLiteral("王工"));
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QVERIFY(w.comm.days()->isActive());
    // The diary's schema on the server, derived from the signed-in user's file name; backups are
    // named from it.
    const QString schema = ServerSchema::diarySchemaName(w.session.user().fileName);
    w.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    w.addDay(day(2026, 12, 2), QStringLiteral("雨"));

    // 导出 shares its X with 退出: X picks it, Enter runs it.
    QTemporaryDir out;
    // Only two days exist at export time, so the file must hold just those two.
    QVERIFY(w.runWithPicker({Qt::Key_X, Qt::Key_Return}, out.path()));
    // A successful export shows no message box.
    QCOMPARE(shownTexts(), QStringList());
    // The exported file takes the name of the user's diary file inside the chosen folder.
    const QString copy = QDir(out.path()).filePath(w.session.user().fileName);
    DiaryFiles::checkDiaryFile(copy, m_world.password());
    QCOMPARE(storedFairs(copy), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
    QVERIFY(w.form->isVisible());

    // A third day added after the export, so the import visibly replaces three days with two.
    w.addDay(day(2026, 12, 3), QStringLiteral("雪"));
    QCOMPARE(w.shownFairs().size(), 3);
    // The import backs up the diary it replaces under this time: 2026-12-09 10:00:00 gives the
    // suffix _20261209_100000 below.
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(10, 0)));
    QVERIFY(w.runWithPicker({Qt::Key_I}, out.path()));
    QCOMPARE(shownTexts(),
             QStringList{QStringLiteral("日记已由导入的数据替换。\n原来的日记已保存为备份：数据库服务器上 "
                                        "2026-12-09 10:00:00 的备份\n需要时可以用“用户 → "
                                        "恢复以前的日记”把它恢复。")});
    QVERIFY(w.comm.days()->isActive());
    QCOMPARE(w.shownFairs(), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
    const QString firstBackup = schema + QStringLiteral("_20261209_100000");
    // The live schema holds the two imported days; the backup holds the three days it replaced.
    QCOMPARE(daysIn(schema), qint64(2));
    QCOMPARE(daysIn(firstBackup), qint64(3));

    // Cleared so the count of two boxes below covers the restore alone.
    BoxRecorder::clearShown();

    // 恢复 lists the backup on the server; Enter and 是 put it back.
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(10, 30)));
    QStringList listed;
    // Collects each backup row as column 0 and column 1 joined by '|', then presses Enter on the
    // list to restore the selected one.
    QVERIFY(whenShown<RestoreDialog>([&] { w.chooseInUsersMenu({Qt::Key_R}); },
                                     [&](RestoreDialog* dialog) {
                                         auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lvBackups"));
                                         for (int row = 0; row < list->topLevelItemCount(); ++row)
                                             listed << list->topLevelItem(row)->text(0) + QLatin1Char('|') +
                                                           list->topLevelItem(row)->text(1);
                                         QTest::keyClick(list, Qt::Key_Return);
                                         if (dialog->isVisible())
                                             dialog->reject();
                                     }));
    // One backup is listed: its time and its three days.
    QCOMPARE(listed, QStringList{QStringLiteral("2026-12-09 10:00:00|3")});
    // The first box is the question that confirms the restore; the second names the backup made of
    // the replaced diary.
    QCOMPARE(BoxRecorder::shown().size(), 2);
    QCOMPARE(BoxRecorder::shown().at(0).icon, MessageBox::Question);
    QVERIFY2(BoxRecorder::shown().at(1).text.contains(QStringLiteral("数据库服务器上 2026-12-09 10:30:00 的备份")),
             qPrintable(BoxRecorder::shown().at(1).text));
    QVERIFY(w.comm.days()->isActive());
    QCOMPARE(w.shownFairs(), (QStringList{QStringLiteral("晴"), QStringLiteral("雨"), QStringLiteral("雪")}));
    // The live diary has its three days back, the first backup is kept, and the new backup holds
    // the two imported days.
    QCOMPARE(daysIn(schema), qint64(3));
    QCOMPARE(daysIn(firstBackup), qint64(3));
    QCOMPARE(daysIn(schema + QStringLiteral("_20261209_103000")), qint64(2));
}

GUI_TEST_MAIN(TestServerCopiesWindow)
#include "tst_servercopieswindow.moc"
