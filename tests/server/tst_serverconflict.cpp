// Two computers signed in as the same user on one server diary, each with its
// own connection: a save or delete of a day the other one changed or deleted
// since it was read is refused and stays pending; reloading the day takes the
// other computer's version; new days from both are kept.
#include "shell/UnitJrnlGlobal.h"
#include "store/DMJrnlComm.h"
#include "store/DataError.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "users/DMJrnlUsers.h"
#include "util/BoxRecorder.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QTest>
#include <memory>

namespace {

const QString Database = QStringLiteral("tst_serverconflict");
const QString Changed =
    QStringLiteral("这一天的日记已在另一台电脑上修改。是否重新读入？（重新读入将放弃这里未保存的修改）");
const QString Deleted =
    QStringLiteral("这一天的日记已在另一台电脑上删除。是否重新读入？（重新读入将放弃这里未保存的修改）");

QString fairOf(DataSet& days) {
    return days.fieldByName(QStringLiteral("hd_fair"))->asString();
}

void setFair(DataSet& days, const QString& text) {
    days.edit();
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(text);
}

} // namespace

class TestServerConflict : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dayChangedElsewhere();
    void changeRefused_data();
    void changeRefused();
    void savingTwiceKeepsOwnVersion();
    void newDaysFromBothKept();

private:
    // A second computer: its own module and connection on the same diary.
    std::unique_ptr<TJrnlCommDataModule> openComputer() const;
    QString storedFair() const;

    QString m_conninfo;
    std::unique_ptr<PgConnection> m_admin;
    TestWorld m_world;
    QString m_schema;
    std::unique_ptr<TJrnlCommDataModule> m_a;
    std::unique_ptr<TJrnlCommDataModule> m_b;
};

void TestServerConflict::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::serveWorld(m_world, Database);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), ServerSchema::Version);
    CurUser = TJrnlUser{};
    TJrnlUsersDataModule users(m_world.dataFolder());
    signUp(users, QStringLiteral("shared"), QStringLiteral("secret"));
    QVERIFY(CurUser.Logined);
    m_schema = ServerSchema::diarySchemaName(CurUser.FileName);
}

std::unique_ptr<TJrnlCommDataModule> TestServerConflict::openComputer() const {
    auto module = std::make_unique<TJrnlCommDataModule>(m_world.dataFolder());
    module->OpenDiary();
    return module;
}

// Every test starts from one day with one crew row, read by both computers.
void TestServerConflict::init() {
    BoxRecorder::clearShown();
    m_admin->executeScript(QStringLiteral("DELETE FROM \"%1\".\"JrnlClassStatus\"; DELETE FROM \"%1\".\"JrnlDocs\"; "
                                          "DELETE FROM \"%1\".\"JrnlClassDocs\"")
                               .arg(m_schema));
    auto setup = openComputer();
    DataSet& roster = *setup->adodsClassDocs;
    roster.append();
    roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("钢筋班"));
    roster.fieldByName(QStringLiteral("hd_total"))->setValue(8);
    roster.post();
    setup->AppendRecord(TJrnlCommDataModule::Day);
    setup->adodsDocs->fieldByName(QStringLiteral("hd_date"))->setValue(QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
    setup->adodsDocs->fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("原文"));
    setup->SaveRecords();
    setup->AppendRecord(TJrnlCommDataModule::CrewRow);
    setup->SaveRecords();
    setup.reset();
    m_a = openComputer();
    m_b = openComputer();
    QCOMPARE(m_a->adodsDocs->recordCount(), 1);
    QCOMPARE(m_b->adodsClassStatus->recordCount(), 1);
}

void TestServerConflict::cleanup() {
    m_a.reset();
    m_b.reset();
}

QString TestServerConflict::storedFair() const {
    return QString::fromUtf8(m_admin->select(QStringLiteral("SELECT hd_fair FROM \"%1\".\"JrnlDocs\"").arg(m_schema))
                                 .rows.at(0)
                                 .at(0)
                                 .toByteArray());
}

void TestServerConflict::dayChangedElsewhere() {
    setFair(*m_b->adodsDocs, QStringLiteral("B 的修改"));
    m_b->SaveRecords();

    setFair(*m_a->adodsDocs, QStringLiteral("A 的修改"));
    try {
        m_a->SaveRecords();
        QFAIL("the other computer's change was overwritten");
    } catch (const ConflictError& e) {
        QCOMPARE(e.kind(), ConflictError::Changed);
        QCOMPARE(e.message(), Changed);
    }
    // A's edit stays pending; the server keeps B's.
    QCOMPARE(m_a->adodsDocs->state(), DataSet::State::Edit);
    QCOMPARE(fairOf(*m_a->adodsDocs), QStringLiteral("A 的修改"));
    QVERIFY(m_a->HasPendingEdits());
    QCOMPARE(storedFair(), QStringLiteral("B 的修改"));

    m_a->ReloadCurrentDay();
    QVERIFY(!m_a->HasPendingEdits());
    QCOMPARE(m_a->adodsDocs->recordCount(), 1);
    QCOMPARE(fairOf(*m_a->adodsDocs), QStringLiteral("B 的修改"));
    setFair(*m_a->adodsDocs, QStringLiteral("A 读入后的修改"));
    m_a->SaveRecords();
    QCOMPARE(storedFair(), QStringLiteral("A 读入后的修改"));

    // Now B's copy is the stale one.
    setFair(*m_b->adodsDocs, QStringLiteral("B 的第二次修改"));
    QVERIFY_THROWS_EXCEPTION(ConflictError, m_b->SaveRecords());
    QCOMPARE(storedFair(), QStringLiteral("A 读入后的修改"));
}

// What B did first, then what A tries on its stale copy; A is refused, with
// its pending row kept, and the server holds what B left.
void TestServerConflict::changeRefused_data() {
    QTest::addColumn<QString>("byB");
    QTest::addColumn<QString>("byA");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("storedDays");
    QTest::addColumn<int>("storedCrewRows");
    const int changed = ConflictError::Changed;
    const int deleted = ConflictError::Deleted;
    QTest::newRow("B edits a crew row, A edits the day") << "crew-edit"
                                                         << "day-edit" << changed << 1 << 1;
    QTest::newRow("B adds a crew row, A edits the day") << "crew-add"
                                                        << "day-edit" << changed << 1 << 2;
    QTest::newRow("B edits the day, A edits a crew row") << "day-edit"
                                                         << "crew-edit" << changed << 1 << 1;
    QTest::newRow("B edits the day, A deletes a crew row") << "day-edit"
                                                           << "crew-delete" << changed << 1 << 1;
    QTest::newRow("B edits the day, A deletes it") << "day-edit"
                                                   << "day-delete" << changed << 1 << 1;
    QTest::newRow("B deletes the day, A edits it") << "day-delete"
                                                   << "day-edit" << deleted << 0 << 1;
    QTest::newRow("B deletes the day, A adds a crew row") << "day-delete"
                                                          << "crew-add" << deleted << 0 << 1;
    QTest::newRow("B deletes the crew row, A edits it") << "crew-delete"
                                                        << "crew-edit" << deleted << 1 << 0;
    QTest::newRow("B edits the roster, A edits it") << "roster-edit"
                                                    << "roster-edit" << changed << 1 << 1;
}

void TestServerConflict::changeRefused() {
    QFETCH(QString, byB);
    QFETCH(QString, byA);
    QFETCH(int, kind);
    QFETCH(int, storedDays);
    QFETCH(int, storedCrewRows);
    const auto act = [](TJrnlCommDataModule& computer, const QString& what, const QString& text) {
        if (what == QLatin1String("day-edit")) {
            setFair(*computer.adodsDocs, text);
            computer.SaveRecords();
        } else if (what == QLatin1String("day-delete")) {
            computer.DeleteRecord(TJrnlCommDataModule::Day);
        } else if (what == QLatin1String("crew-edit")) {
            computer.adodsClassStatus->edit();
            computer.adodsClassStatus->fieldByName(QStringLiteral("hd_item"))->setValue(text);
            computer.SaveRecords();
        } else if (what == QLatin1String("crew-add")) {
            computer.AppendRecord(TJrnlCommDataModule::CrewRow);
            computer.adodsClassStatus->fieldByName(QStringLiteral("hd_item"))->setValue(text);
            computer.SaveRecords();
        } else if (what == QLatin1String("crew-delete")) {
            computer.DeleteRecord(TJrnlCommDataModule::CrewRow);
        } else if (what == QLatin1String("roster-edit")) {
            computer.adodsClassDocs->edit();
            computer.adodsClassDocs->fieldByName(QStringLiteral("hd_charge"))->setValue(text);
            computer.SavePendingEdits();
        }
    };
    act(*m_b, byB, QStringLiteral("B"));
    try {
        act(*m_a, byA, QStringLiteral("A"));
        QFAIL("A's stale change went through");
    } catch (const ConflictError& e) {
        QCOMPARE(int(e.kind()), kind);
        if (byA.startsWith(QLatin1String("day")) || byB.startsWith(QLatin1String("day")))
            QCOMPARE(e.message(), kind == ConflictError::Changed ? Changed : Deleted);
    }
    const auto count = [this](const QString& table) {
        return m_admin->select(QStringLiteral("SELECT count(*) FROM \"%1\".\"%2\"").arg(m_schema, table))
            .rows.at(0)
            .at(0)
            .toInt();
    };
    QCOMPARE(count(QStringLiteral("JrnlDocs")), storedDays);
    QCOMPARE(count(QStringLiteral("JrnlClassStatus")), storedCrewRows);
    QVERIFY(
        m_admin->select(QStringLiteral("SELECT 1 FROM \"%1\".\"JrnlClassDocs\" WHERE hd_charge = 'A'").arg(m_schema))
            .rows.empty());
    if (byA.endsWith(QLatin1String("edit")) || byA.endsWith(QLatin1String("add")))
        QVERIFY(m_a->HasPendingEdits());
    // A stored crew row never carries A's text.
    QVERIFY(
        m_admin->select(QStringLiteral("SELECT 1 FROM \"%1\".\"JrnlClassStatus\" WHERE hd_item = 'A'").arg(m_schema))
            .rows.empty());

    // Reading the day anew brings A to what B left, and A's next change goes through.
    m_a->ReloadCurrentDay();
    QVERIFY(!m_a->HasPendingEdits());
    QCOMPARE(m_a->adodsDocs->recordCount(), storedDays);
    if (storedDays == 0)
        return;
    QCOMPARE(m_a->adodsClassStatus->recordCount(), storedCrewRows);
    QCOMPARE(m_a->adodsClassDocs->fieldByName(QStringLiteral("hd_charge"))->asString(),
             byB == QLatin1String("roster-edit") ? QStringLiteral("B") : QString());
    setFair(*m_a->adodsDocs, QStringLiteral("A 读入后"));
    m_a->SaveRecords();
    QCOMPARE(storedFair(), QStringLiteral("A 读入后"));
}

// A's own saves renew the versions it holds: the day twice, a crew row then
// the day, a crew row deleted then the day.
void TestServerConflict::savingTwiceKeepsOwnVersion() {
    DataSet& days = *m_a->adodsDocs;
    DataSet& crewRows = *m_a->adodsClassStatus;
    setFair(days, QStringLiteral("第一次"));
    m_a->SaveRecords();
    setFair(days, QStringLiteral("第二次"));
    m_a->SaveRecords();
    crewRows.edit();
    crewRows.fieldByName(QStringLiteral("hd_item"))->setValue(QStringLiteral("绑扎"));
    m_a->SaveRecords();
    setFair(days, QStringLiteral("第三次"));
    m_a->SaveRecords();
    m_a->AppendRecord(TJrnlCommDataModule::CrewRow);
    m_a->SaveRecords();
    m_a->DeleteRecord(TJrnlCommDataModule::CrewRow);
    setFair(days, QStringLiteral("第四次"));
    m_a->SaveRecords();
    QCOMPARE(storedFair(), QStringLiteral("第四次"));
    // B's copy of that day is stale now.
    setFair(*m_b->adodsDocs, QStringLiteral("B"));
    QVERIFY_THROWS_EXCEPTION(ConflictError, m_b->SaveRecords());
}

void TestServerConflict::newDaysFromBothKept() {
    for (TJrnlCommDataModule* computer : {m_a.get(), m_b.get()}) {
        computer->AppendRecord(TJrnlCommDataModule::Day);
        computer->adodsDocs->fieldByName(QStringLiteral("hd_date"))
            ->setValue(QDateTime(QDate(2026, 5, 2), QTime(0, 0)));
        computer->adodsDocs->fieldByName(QStringLiteral("hd_fair"))
            ->setValue(computer == m_a.get() ? QStringLiteral("A 的新一天") : QStringLiteral("B 的新一天"));
    }
    m_a->SaveRecords();
    m_b->SaveRecords();
    const qint64 keyA = m_a->adodsDocs->fieldByName(QStringLiteral("hd_did"))->asInteger();
    const qint64 keyB = m_b->adodsDocs->fieldByName(QStringLiteral("hd_did"))->asInteger();
    QVERIFY(keyA != keyB);
    // Each one's new day takes further edits as its own.
    setFair(*m_a->adodsDocs, QStringLiteral("A 的新一天，改过"));
    m_a->SaveRecords();
    const QueryResult rows = m_admin->select(
        QStringLiteral("SELECT hd_fair FROM \"%1\".\"JrnlDocs\" WHERE hd_did <> ALL (SELECT min(hd_did) FROM "
                       "\"%1\".\"JrnlDocs\") ORDER BY hd_did")
            .arg(m_schema));
    QCOMPARE(rows.rows.size(), size_t(2));
    QCOMPARE(QString::fromUtf8(rows.rows.at(0).at(0).toByteArray()), QStringLiteral("A 的新一天，改过"));
    QCOMPARE(QString::fromUtf8(rows.rows.at(1).at(0).toByteArray()), QStringLiteral("B 的新一天"));
    // Opened again, a computer shows all three days.
    QCOMPARE(openComputer()->adodsDocs->recordCount(), 3);
}

QTEST_GUILESS_MAIN(TestServerConflict)
#include "tst_serverconflict.moc"
