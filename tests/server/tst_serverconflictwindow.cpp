// The windows on a server diary that another computer changed: saving the day
// from the main window, or a crew from the roster dialog's grid, asks whether
// to read the day anew; 是 takes the other computer's rows, 否 keeps the edit
// pending. A save the server's going away cut off says so and keeps the edit,
// which the next save stores. A save after another computer replaced the
// diary asks to read the diary anew; 是 shows the diary that replaced it.
#include "core/Session.h"
#include "gui/main/MainWindow.h"
#include "gui/tools/CrewRosterDialog.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/RecordNavigator.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "store/DiaryCopies.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// A user signed up on the server, with the program's modules as after start.
struct SignedIn {
    Session session;
    Diary comm;
    UserRegistry users;
    // reports is built from comm and session, which are declared above it and so are constructed
    // first; moving this member above them would hand it members not yet built.
    DiaryReports reports{comm, session};
    QString user;
    // Stays empty when signUp gives no profile, so each test checks it before using the diary.
    QString fileName;
    std::unique_ptr<MainWindow> form;

    // Signs the user up with the password pw1, which is the same password showMainWindow later
    // logs in with.
    SignedIn(const TestWorld& world, const QString& name)
        : comm(world.dataFolder()), users(world.dataFolder()), user(name) {
        const std::optional<UserProfile> registered = signUp(users, user, QStringLiteral("pw1"));
        if (registered)
            fileName = registered->fileName;
    }
    // Edits that a test leaves pending, after answering 否 or losing the connection, are cancelled
    // first; only then is the window destroyed.
    ~SignedIn() {
        comm.cancelPendingEdits();
        form.reset();
    }

    // The main window on the user's diary, as after the login dialog.
    bool showMainWindow() {
        // The window is built and shown before anyone signs in, as after the login dialog; refresh
        // then opens the signed-in user's diary.
        form = std::make_unique<MainWindow>(session, comm, users, reports);
        form->show();
        const std::optional<UserProfile> signedIn = users.checkLogin(user, QStringLiteral("pw1"));
        if (!signedIn)
            return false;
        session.signIn(*signedIn);
        form->refresh();
        // True only if the refresh left the days data set active, meaning the diary was opened. A
        // failed login returns false before that.
        return comm.days()->isActive();
    }
};

} // namespace

class TestServerConflictWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveAsksToReload_data();
    void saveAsksToReload();
    void rosterDialogAsksToReload_data();
    void rosterDialogAsksToReload();
    void lostConnectionKeepsEdit();
    void replacedDiaryReadAnew();

private:
    // What the server holds of the diary file fileName.
    QString storedFair(const QString& fileName) const;
    QStringList storedCrews(const QString& fileName) const;

    // A separate connection in the public schema that reads what the server really holds, apart
    // from the Diary under test.
    std::unique_ptr<PgConnection> m_admin;
    // Made once for all test functions, so each test signs up a user name of its own and gets a
    // diary no other test touches.
    TestWorld m_world;
};

// Stops the whole run early when no test cluster is given. serveWorld points the world at a
// database and returns its connection string, and the recorded schema version must match the
// program's.
void TestServerConflictWindow::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    const QString conninfo = PgTestServer::serveWorld(m_world, QStringLiteral("tst_guiserverconflict"));
    m_admin = PgConnection::open(conninfo, QStringLiteral("public"));
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), ServerSchema::Version);
}

// Reads the first row of the diary's JrnlDocs. These tests save exactly one day before calling it,
// so the diary must hold at least one day.
QString TestServerConflictWindow::storedFair(const QString& fileName) const {
    const QueryResult stored = m_admin->select(
        QStringLiteral("SELECT hd_fair FROM \"%1\".\"JrnlDocs\"").arg(ServerSchema::diarySchemaName(fileName)));
    return QString::fromUtf8(stored.rows.at(0).at(0).toByteArray());
}

// Ordered by hd_sid so the list compares in key order.
QStringList TestServerConflictWindow::storedCrews(const QString& fileName) const {
    QStringList names;
    for (const SqlRow& row : m_admin
                                 ->select(QStringLiteral("SELECT hd_name FROM \"%1\".\"JrnlClassDocs\" ORDER BY hd_sid")
                                              .arg(ServerSchema::diarySchemaName(fileName)))
                                 .rows)
        names << QString::fromUtf8(row.at(0).toByteArray());
    return names;
}

// Each row signs up its own user, so the two runs never share a diary. 是 should show the other
// computer's text and leave nothing pending; 否 should keep this computer's text pending.
void TestServerConflictWindow::saveAsksToReload_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shownFair");
    QTest::addColumn<bool>("pending");
    QTest::newRow("是: the day read anew") << "reload-yes" << int(MessageBox::Yes) << "另一台电脑" << false;
    QTest::newRow("否: the edit kept") << "reload-no" << int(MessageBox::No) << "这台电脑" << true;
}

void TestServerConflictWindow::saveAsksToReload() {
    QFETCH(QString, user);
    QFETCH(int, answer);
    QFETCH(QString, shownFair);
    QFETCH(bool, pending);
    SignedIn session(m_world, user);
    QVERIFY(!session.fileName.isEmpty());
    QVERIFY(session.showMainWindow());
    Diary& comm = session.comm;
    DataSet& days = *comm.days();
    // The first save stores the day, so this window and the other computer start from the same
    // row.
    comm.appendRecord(Diary::Day);
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("原文"));
    comm.saveRecords();

    // A second Diary on the same data folder stands in for the other computer. It opens the same
    // file and saves a new hd_fair before this window does.
    Diary other(m_world.dataFolder());
    other.openDiary(session.fileName);
    other.days()->edit();
    other.days()->fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("另一台电脑"));
    other.saveRecords();

    // This window now edits its stale copy of the day, so its save meets the other computer's
    // change.
    days.edit();
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("这台电脑"));
    BoxRecorder::clearShown();
    // The next box returns this answer without waiting for a user; clearing first makes the count
    // below hold only boxes from this save.
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    auto* save = session.form->findChild<QAction*>(QStringLiteral("actSave"));
    QVERIFY(save);
    save->trigger();

    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown box = BoxRecorder::shown().at(0);
    QCOMPARE(box.text,
             QStringLiteral("这一天的日记已在另一台电脑上修改。是否重新读入？（重新读入将放弃这里未保存的修改）"));
    QCOMPARE(box.icon, MessageBox::Question);
    QCOMPARE(box.buttons, MessageBox::Yes | MessageBox::No);
    // The day is read once the command has finished.
    QTRY_COMPARE(comm.hasPendingEdits(), pending);
    QTRY_COMPARE(days.fieldByName(QStringLiteral("hd_fair"))->asString(), shownFair);
    // Reading anew replaces the row rather than adding one, so the count stays 1.
    QCOMPARE(days.recordCount(), 1);
    // The server keeps the other computer's day either way.
    QCOMPARE(storedFair(session.fileName), QStringLiteral("另一台电脑"));

    // After 是 the day saves again as this computer's.
    if (!pending) {
        days.edit();
        days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("读入后"));
        // The reloaded row matches the server, so this save goes through without a question: the
        // box count is still 1, from the earlier box, which was not cleared.
        save->trigger();
        QCOMPARE(BoxRecorder::shown().size(), 1);
        QVERIFY(!comm.hasPendingEdits());
    }
}

void TestServerConflictWindow::rosterDialogAsksToReload_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<bool>("pending");
    QTest::newRow("是: the roster read anew") << "roster-yes" << int(MessageBox::Yes) << "另一台电脑的班组" << false;
    QTest::newRow("否: the edit kept") << "roster-no" << int(MessageBox::No) << "这台电脑的班组" << true;
}

// The crew is edited in the roster dialog's grid and posted with the
// navigator, while another computer has renamed it.
void TestServerConflictWindow::rosterDialogAsksToReload() {
    QFETCH(QString, user);
    QFETCH(int, answer);
    QFETCH(QString, shownName);
    QFETCH(bool, pending);
    SignedIn session(m_world, user);
    QVERIFY(!session.fileName.isEmpty());
    Diary& comm = session.comm;
    // The main window is the one that reads the diary anew after 是.
    QVERIFY(session.showMainWindow());
    DataSet& roster = *comm.crewRoster();
    roster.append();
    roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("木工班"));
    // Posting stores the crew on the server; storedCrews later finds exactly one row.
    roster.post();

    Diary other(m_world.dataFolder());
    other.openDiary(session.fileName);
    other.crewRoster()->edit();
    other.crewRoster()->fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("另一台电脑的班组"));
    other.crewRoster()->post();

    QWidget owner;
    owner.show();
    auto form = std::make_unique<CrewRosterDialog>(comm, &owner);
    form->show();
    auto* grid = form->findChild<DataGrid*>(QStringLiteral("dbgdehClass"));
    auto* navigator = form->findChild<RecordNavigator*>(QStringLiteral("dbnvClass"));
    QVERIFY(grid && navigator);
    // The navigator's Edit button puts the roster in edit state. F2 then opens the cell's line
    // editor, select-all plus Backspace clears the old name, and Return commits the typed name to
    // the grid.
    QTest::mouseClick(navigator->button(RecordNavigator::Edit), Qt::LeftButton);
    const QModelIndex cell = grid->model()->index(0, 0);
    grid->setCurrentIndex(cell);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    typeText(editor, QStringLiteral("这台电脑的班组"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets queued events finish before Post, so the typed name has reached the roster.
    QCoreApplication::processEvents();

    BoxRecorder::clearShown();
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    // Posting through the navigator is what raises the conflict question.
    QTest::mouseClick(navigator->button(RecordNavigator::Post), Qt::LeftButton);

    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown box = BoxRecorder::shown().at(0);
    QCOMPARE(box.text,
             QStringLiteral("这个班组已在另一台电脑上修改。是否重新读入？（重新读入将放弃这里未保存的修改）"));
    QCOMPARE(box.icon, MessageBox::Question);
    QCOMPARE(box.buttons, MessageBox::Yes | MessageBox::No);
    QTRY_COMPARE(grid->model()->index(0, 0).data().toString(), shownName);
    // After 否 the roster stays out of Browse with the edit kept; after 是 it is back in Browse.
    QCOMPARE(roster.state() != DataSet::State::Browse, pending);
    QCOMPARE(storedCrews(session.fileName), QStringList{QStringLiteral("另一台电脑的班组")});

    // After 是 the crew saves again as this computer's.
    if (!pending) {
        // Posts again after reloading; the box count stays 1 and the server now holds the new
        // name.
        QTest::mouseClick(navigator->button(RecordNavigator::Edit), Qt::LeftButton);
        roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("读入后"));
        QTest::mouseClick(navigator->button(RecordNavigator::Post), Qt::LeftButton);
        QCOMPARE(BoxRecorder::shown().size(), 1);
        QCOMPARE(storedCrews(session.fileName), QStringList{QStringLiteral("读入后")});
    }
}

void TestServerConflictWindow::lostConnectionKeepsEdit() {
    SignedIn session(m_world, QStringLiteral("lost-gui"));
    QVERIFY(!session.fileName.isEmpty());
    QVERIFY(session.showMainWindow());
    Diary& comm = session.comm;
    QWidget* form = session.form.get();
    DataSet& days = *comm.days();
    comm.appendRecord(Diary::Day);
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("原文"));
    comm.saveRecords();

    // The server ends the session as the day's row is written.
    const QString schema = ServerSchema::diarySchemaName(session.fileName);
    // Before each update of a day row, the trigger ends its own server backend, so the save's
    // connection dies in the middle of writing and the update never lands.
    m_admin->executeScript(
        QStringLiteral(
            "CREATE FUNCTION \"%1\".die() RETURNS trigger LANGUAGE plpgsql AS "
            "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END'; "
            "CREATE TRIGGER die BEFORE UPDATE ON \"%1\".\"JrnlDocs\" FOR EACH ROW EXECUTE FUNCTION \"%1\".die()")
            .arg(schema));
    days.edit();
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("断线时写的"));
    BoxRecorder::clearShown();
    // Sends Ctrl+S to the main window; one box, the lost-connection message, must follow.
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().at(0).text,
             QStringLiteral("与数据库服务器的连接已断开，未能保存。请检查网络和数据库服务器，然后再试。"));
    QVERIFY(comm.hasPendingEdits());
    QCOMPARE(days.fieldByName(QStringLiteral("hd_fair"))->asString(), QStringLiteral("断线时写的"));
    // The server still holds the text saved before the trigger.
    QCOMPARE(storedFair(session.fileName), QStringLiteral("原文"));

    // The server is back: the same keys store the edit.
    m_admin->executeScript(QStringLiteral("DROP FUNCTION \"%1\".die() CASCADE").arg(schema));
    QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
    // Still one box: the second save shows nothing new and stores the kept edit.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QVERIFY(!comm.hasPendingEdits());
    QCOMPARE(storedFair(session.fileName), QStringLiteral("断线时写的"));
}

// Another computer imports the diary with a day this window has not read:
// the window's save of its day is refused, and 是 reads the whole diary anew.
void TestServerConflictWindow::replacedDiaryReadAnew() {
    SignedIn session(m_world, QStringLiteral("replaced"));
    QVERIFY(!session.fileName.isEmpty());
    QVERIFY(session.showMainWindow());
    Diary& comm = session.comm;
    DataSet& days = *comm.days();
    comm.appendRecord(Diary::Day);
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("原文"));
    comm.saveRecords();

    const QString schema = ServerSchema::diarySchemaName(session.fileName);
    // A second day is written straight into the server diary; the window has not read it.
    m_admin->executeScript(
        QStringLiteral("INSERT INTO \"%1\".\"JrnlDocs\" (hd_date, hd_fair) VALUES ('2026-06-01', '导入的一天')")
            .arg(schema));
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("diary.mdb"));
    const DiaryCopies copies(m_world.dataFolder(), session.fileName);
    // Exporting and importing the same diary through DiaryCopies replaces it on the server with a
    // copy holding both days. The window still shows only its one day.
    copies.exportTo(file);
    copies.importFrom(file);
    QCOMPARE(days.recordCount(), 1);

    days.edit();
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("这台电脑"));
    BoxRecorder::clearShown();
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    auto* save = session.form->findChild<QAction*>(QStringLiteral("actSave"));
    QVERIFY(save);
    save->trigger();
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().at(0).text,
             QStringLiteral("这本日记已在另一台电脑上被导入或恢复的日记替换了，这里的修改没有保存。"
                            "是否重新读入日记？（重新读入将放弃这里未保存的修改）"));
    // Reading anew brings in the imported day as well: 1 day before, 2 after.
    QTRY_COMPARE(days.recordCount(), 2);
    QVERIFY(!comm.hasPendingEdits());
    // Counts server rows whose hd_fair equals the given text, passed as the bound parameter ?1.
    const auto stored = [&](const QString& fair) {
        return m_admin
            ->select(QStringLiteral("SELECT count(*) FROM \"%1\".\"JrnlDocs\" WHERE hd_fair = ?1").arg(schema), {fair})
            .rows.at(0)
            .at(0)
            .toInt();
    };
    // The refused edit never reached the server.
    QCOMPARE(stored(QStringLiteral("这台电脑")), 0);

    // The diary read anew takes this computer's saves.
    days.first();
    days.edit();
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("读入后"));
    save->trigger();
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QVERIFY(!comm.hasPendingEdits());
    QCOMPARE(stored(QStringLiteral("读入后")), 1);
    QCOMPARE(stored(QStringLiteral("导入的一天")) + stored(QStringLiteral("原文")), 1);
}

GUI_TEST_MAIN(TestServerConflictWindow)
#include "tst_serverconflictwindow.moc"
