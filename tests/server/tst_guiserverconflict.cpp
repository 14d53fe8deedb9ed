// The main window on a server diary that another computer changed: saving the
// day asks whether to read it anew; 是 takes the other computer's day, 否 keeps
// the edit pending.
#include "reports/DMJrnlReprot.h"
#include "shell/FormJrnlMain.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DMJrnlComm.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "users/DMJrnlUsers.h"
#include "util/BoxRecorder.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QAction>
#include <QTest>
#include <memory>

// Needs the test PostgreSQL cluster; initTestCase stops the whole case when no cluster is
// configured.
class TestGuiServerConflict : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveAsksToReload_data();
    void saveAsksToReload();

private:
    // An administrator's session on the served database; it reads what the server actually stored,
    // apart from the form's data modules.
    std::unique_ptr<PgConnection> m_admin;
    TestWorld m_world;
};

void TestGuiServerConflict::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    // Serves the test world from the cluster under this test's own database, then checks the
    // schema is at the current version.
    const QString conninfo = PgTestServer::serveWorld(m_world, QStringLiteral("tst_guiserverconflict"));
    m_admin = PgConnection::open(conninfo, QStringLiteral("public"));
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), ServerSchema::Version);
}

void TestGuiServerConflict::saveAsksToReload_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shownFair");
    QTest::addColumn<bool>("pending");
    // Each row signs up its own user, so each row works on its own diary.
    QTest::newRow("是: the day read anew") << "reload-yes" << int(MessageBox::Yes) << "另一台电脑" << false;
    QTest::newRow("否: the edit kept") << "reload-no" << int(MessageBox::No) << "这台电脑" << true;
}

void TestGuiServerConflict::saveAsksToReload() {
    QFETCH(QString, user);
    QFETCH(int, answer);
    QFETCH(QString, shownFair);
    QFETCH(bool, pending);
    TJrnlReportDataModule reports;
    TJrnlCommDataModule comm(m_world.dataFolder());
    TJrnlUsersDataModule users(m_world.dataFolder());
    // The form reaches the data modules through these globals; they are set to nullptr again at
    // the end, before the locals they point to are destroyed.
    JrnlCommDataModule = &comm;
    JrnlUsersDataModule = &users;
    CurUser = TJrnlUser{};
    signUp(users, user, QStringLiteral("pw1"));
    QVERIFY(CurUser.Logined);
    auto form = std::make_unique<TJrnlMainForm>();
    form->show();
    QVERIFY(users.CheckLogin(user, QStringLiteral("pw1")));
    form->RefreshMainWindow();
    QVERIFY(comm.adodsDocs->isActive());
    DataSet& days = *comm.adodsDocs;
    // This computer first saves a day reading 原文.
    comm.AppendRecord(TJrnlCommDataModule::Day);
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("原文"));
    comm.SaveRecords();

    // A second module stands for the other computer: it opens the same diary and saves its own
    // text, so this computer's copy is stale.
    TJrnlCommDataModule other(m_world.dataFolder());
    other.OpenDiary();
    other.adodsDocs->edit();
    other.adodsDocs->fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("另一台电脑"));
    other.SaveRecords();

    // This computer then edits the stale day and saves through the form's actSave action, with the
    // answer to the question scripted beforehand.
    days.edit();
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("这台电脑"));
    BoxRecorder::clearShown();
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    auto* save = form->findChild<QAction*>(QStringLiteral("actSave"));
    QVERIFY(save);
    save->trigger();

    // Exactly one question box, with this text, icon and buttons.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown box = BoxRecorder::shown().at(0);
    QCOMPARE(box.text,
             QStringLiteral("这一天的日记已在另一台电脑上修改。是否重新读入？（重新读入将放弃这里未保存的修改）"));
    QCOMPARE(box.icon, MessageBox::Question);
    QCOMPARE(box.buttons, MessageBox::Yes | MessageBox::No);
    // 是 leaves no pending edit and shows the other computer's text. 否 keeps the edit pending and
    // the local text on screen.
    QCOMPARE(comm.HasPendingEdits(), pending);
    QCOMPARE(days.fieldByName(QStringLiteral("hd_fair"))->asString(), shownFair);
    QCOMPARE(days.recordCount(), 1);
    // The server keeps the other computer's day either way.
    const QueryResult stored = m_admin->select(
        QStringLiteral("SELECT hd_fair FROM \"%1\".\"JrnlDocs\"").arg(ServerSchema::diarySchemaName(CurUser.FileName)));
    // The stored text is read as UTF-8 bytes.
    QCOMPARE(QString::fromUtf8(stored.rows.at(0).at(0).toByteArray()), QStringLiteral("另一台电脑"));

    // After 是 the day saves again as this computer's.
    if (!pending) {
        days.edit();
        days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("读入后"));
        save->trigger();
        // The shown list was not cleared, so a count of one means this save asked nothing more.
        QCOMPARE(BoxRecorder::shown().size(), 1);
        QVERIFY(!comm.HasPendingEdits());
    }
    // Pending edits are dropped before the form and modules are torn down.
    comm.CancelPendingEdits();
    form.reset();
    JrnlCommDataModule = nullptr;
    JrnlUsersDataModule = nullptr;
    CurUser = TJrnlUser{};
}

QTEST_MAIN(TestGuiServerConflict)
#include "tst_guiserverconflict.moc"
