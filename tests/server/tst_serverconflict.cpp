// Two computers signed in as the same user on one server diary, each with its
// own connection: a save or delete of a day the other one changed or deleted
// since it was read is refused and stays pending; reloading the day takes the
// other computer's version; new days from both are kept. A diary replaced by
// an import takes no write of what was read before it; a save whose COMMIT
// answer was lost finds its own commit when it is tried again.
#include "core/DataError.h"
#include "core/Session.h"
#include "store/Diary.h"
#include "store/DiaryCopies.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "users/UserRegistry.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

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

// One change by a computer, of the kinds the tests try; it stores what it
// changes, as the window's commands do.
void act(Diary& computer, const QString& what, const QString& text) {
    if (what == QLatin1String("day-edit")) {
        setFair(*computer.days(), text);
        computer.saveRecords();
    } else if (what == QLatin1String("day-new")) {
        computer.appendRecord(Diary::Day);
        computer.days()->fieldByName(QStringLiteral("hd_date"))->setValue(QDateTime(QDate(2026, 5, 2), QTime(0, 0)));
        computer.days()->fieldByName(QStringLiteral("hd_fair"))->setValue(text);
        computer.saveRecords();
    } else if (what == QLatin1String("day-delete")) {
        computer.deleteRecord(Diary::Day);
    } else if (what == QLatin1String("crew-edit")) {
        computer.crewRows()->edit();
        computer.crewRows()->fieldByName(QStringLiteral("hd_item"))->setValue(text);
        computer.saveRecords();
    } else if (what == QLatin1String("crew-add")) {
        computer.appendRecord(Diary::CrewRow);
        computer.crewRows()->fieldByName(QStringLiteral("hd_item"))->setValue(text);
        computer.saveRecords();
    } else if (what == QLatin1String("crew-delete")) {
        computer.deleteRecord(Diary::CrewRow);
    } else if (what == QLatin1String("roster-edit")) {
        computer.crewRoster()->edit();
        computer.crewRoster()->fieldByName(QStringLiteral("hd_charge"))->setValue(text);
        computer.savePendingEdits();
    } else if (what == QLatin1String("photo-add")) {
        const QByteArray jpeg("\xFF\xD8\xFF\xE0 JPEG");
        computer.photos()->add(computer.storeCurrentDay(), {NewPhoto{text, QDateTime(), jpeg, jpeg}});
    } else {
        QFAIL(qPrintable(QStringLiteral("no such change: ") + what));
    }
}

// Ends, from a session of its own, the session of the database whose commit
// waits for the synchronous standby that never comes (pg-cluster.sh): its
// transaction is committed, and its COMMIT goes unanswered, as when the
// network drops the answer.
class CommitAnswerLoss {
public:
    explicit CommitAnswerLoss(const QString& conninfo) : m_thread([this, conninfo] { run(conninfo); }) {}
    ~CommitAnswerLoss() {
        m_stop = true;
        m_thread.join();
    }
    CommitAnswerLoss(const CommitAnswerLoss&) = delete;
    CommitAnswerLoss& operator=(const CommitAnswerLoss&) = delete;

    bool ended() const { return m_ended; }

private:
    void run(const QString& conninfo) {
        try {
            const auto watcher = PgConnection::open(conninfo, QStringLiteral("public"));
            while (!m_stop && !m_ended) {
                m_ended = !watcher
                               ->select(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                       "WHERE wait_event = 'SyncRep' AND datname = current_database()"))
                               .rows.empty();
                if (!m_ended)
                    QThread::msleep(5);
            }
        } catch (const DataError&) {
            m_stop = true;
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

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
    void diaryReplacedElsewhere_data();
    void diaryReplacedElsewhere();
    void lostCommitAnswer_data();
    void lostCommitAnswer();
    void daysInKeyOrder();

private:
    // A second computer: its own module and connection on the same diary.
    std::unique_ptr<Diary> openComputer() const;
    QString storedFair() const;
    int count(const QString& table) const;

    QString m_conninfo;
    std::unique_ptr<PgConnection> m_admin;
    TestWorld m_world;
    QString m_fileName;
    QString m_schema;
    std::unique_ptr<Diary> m_a;
    std::unique_ptr<Diary> m_b;
    QTemporaryDir m_files;
};

void TestServerConflict::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::serveWorld(m_world, Database);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), ServerSchema::Version);
    UserRegistry users(m_world.dataFolder());
    const std::optional<UserProfile> user = signUp(users, QStringLiteral("shared"), QStringLiteral("secret"));
    QVERIFY(user);
    m_fileName = user->fileName;
    m_schema = ServerSchema::diarySchemaName(m_fileName);
}

std::unique_ptr<Diary> TestServerConflict::openComputer() const {
    auto module = std::make_unique<Diary>(m_world.dataFolder());
    module->openDiary(m_fileName);
    return module;
}

// Every test starts from one day with one crew row, read by both computers.
void TestServerConflict::init() {
    m_admin->executeScript(QStringLiteral("DELETE FROM \"%1\".\"JrnlClassStatus\"; DELETE FROM \"%1\".\"JrnlDocs\"; "
                                          "DELETE FROM \"%1\".\"JrnlClassDocs\"")
                               .arg(m_schema));
    auto setup = openComputer();
    DataSet& roster = *setup->crewRoster();
    roster.append();
    roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("钢筋班"));
    roster.fieldByName(QStringLiteral("hd_total"))->setValue(8);
    roster.post();
    setup->appendRecord(Diary::Day);
    setup->days()->fieldByName(QStringLiteral("hd_date"))->setValue(QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
    setup->days()->fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("原文"));
    setup->saveRecords();
    setup->appendRecord(Diary::CrewRow);
    setup->saveRecords();
    setup.reset();
    m_a = openComputer();
    m_b = openComputer();
    QCOMPARE(m_a->days()->recordCount(), 1);
    QCOMPARE(m_b->crewRows()->recordCount(), 1);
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

int TestServerConflict::count(const QString& table) const {
    return m_admin->select(QStringLiteral("SELECT count(*) FROM \"%1\".\"%2\"").arg(m_schema, table))
        .rows.at(0)
        .at(0)
        .toInt();
}

void TestServerConflict::dayChangedElsewhere() {
    setFair(*m_b->days(), QStringLiteral("B 的修改"));
    m_b->saveRecords();

    setFair(*m_a->days(), QStringLiteral("A 的修改"));
    try {
        m_a->saveRecords();
        QFAIL("the other computer's change was overwritten");
    } catch (const ConflictError& e) {
        QCOMPARE(e.kind(), ConflictError::Changed);
        QCOMPARE(e.message(), Changed);
    }
    // A's edit stays pending; the server keeps B's.
    QCOMPARE(m_a->days()->state(), DataSet::State::Edit);
    QCOMPARE(fairOf(*m_a->days()), QStringLiteral("A 的修改"));
    QVERIFY(m_a->hasPendingEdits());
    QCOMPARE(storedFair(), QStringLiteral("B 的修改"));

    m_a->reloadCurrentDay();
    QVERIFY(!m_a->hasPendingEdits());
    QCOMPARE(m_a->days()->recordCount(), 1);
    QCOMPARE(fairOf(*m_a->days()), QStringLiteral("B 的修改"));
    setFair(*m_a->days(), QStringLiteral("A 读入后的修改"));
    m_a->saveRecords();
    QCOMPARE(storedFair(), QStringLiteral("A 读入后的修改"));

    // Now B's copy is the stale one.
    setFair(*m_b->days(), QStringLiteral("B 的第二次修改"));
    QVERIFY_THROWS_EXCEPTION(ConflictError, m_b->saveRecords());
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
    // A photo counts as a change of its day.
    QTest::newRow("B adds a photo, A edits the day") << "photo-add"
                                                     << "day-edit" << changed << 1 << 1;
    QTest::newRow("B edits the day, A adds a photo") << "day-edit"
                                                     << "photo-add" << changed << 1 << 1;
    QTest::newRow("B deletes the day, A adds a photo") << "day-delete"
                                                       << "photo-add" << deleted << 0 << 1;
    QTest::newRow("B edits the roster, A edits it") << "roster-edit"
                                                    << "roster-edit" << changed << 1 << 1;
}

void TestServerConflict::changeRefused() {
    QFETCH(QString, byB);
    QFETCH(QString, byA);
    QFETCH(int, kind);
    QFETCH(int, storedDays);
    QFETCH(int, storedCrewRows);
    act(*m_b, byB, QStringLiteral("B"));
    try {
        act(*m_a, byA, QStringLiteral("A"));
        QFAIL("A's stale change went through");
    } catch (const ConflictError& e) {
        QCOMPARE(int(e.kind()), kind);
        if (byA.startsWith(QLatin1String("day")) || byB.startsWith(QLatin1String("day")))
            QCOMPARE(e.message(), kind == ConflictError::Changed ? Changed : Deleted);
    }
    QCOMPARE(count(QStringLiteral("JrnlDocs")), storedDays);
    QCOMPARE(count(QStringLiteral("JrnlClassStatus")), storedCrewRows);
    QVERIFY(
        m_admin->select(QStringLiteral("SELECT 1 FROM \"%1\".\"JrnlClassDocs\" WHERE hd_charge = 'A'").arg(m_schema))
            .rows.empty());
    // A photo is stored at once; a refused one is not kept pending.
    if (byA.endsWith(QLatin1String("edit")) || byA == QLatin1String("crew-add"))
        QVERIFY(m_a->hasPendingEdits());
    QVERIFY(m_admin->select(QStringLiteral("SELECT 1 FROM \"%1\".\"JrnlPhotos\" WHERE hd_caption = 'A'").arg(m_schema))
                .rows.empty());
    // A stored crew row never carries A's text.
    QVERIFY(
        m_admin->select(QStringLiteral("SELECT 1 FROM \"%1\".\"JrnlClassStatus\" WHERE hd_item = 'A'").arg(m_schema))
            .rows.empty());

    // Reading the day anew brings A to what B left, and A's next change goes through.
    m_a->reloadCurrentDay();
    QVERIFY(!m_a->hasPendingEdits());
    QCOMPARE(m_a->days()->recordCount(), storedDays);
    if (storedDays == 0)
        return;
    QCOMPARE(m_a->crewRows()->recordCount(), storedCrewRows);
    QCOMPARE(m_a->crewRoster()->fieldByName(QStringLiteral("hd_charge"))->asString(),
             byB == QLatin1String("roster-edit") ? QStringLiteral("B") : QString());
    setFair(*m_a->days(), QStringLiteral("A 读入后"));
    m_a->saveRecords();
    QCOMPARE(storedFair(), QStringLiteral("A 读入后"));
}

// A's own saves renew the versions it holds: the day twice, a crew row then
// the day, a crew row deleted then the day.
void TestServerConflict::savingTwiceKeepsOwnVersion() {
    DataSet& days = *m_a->days();
    DataSet& crewRows = *m_a->crewRows();
    setFair(days, QStringLiteral("第一次"));
    m_a->saveRecords();
    setFair(days, QStringLiteral("第二次"));
    m_a->saveRecords();
    crewRows.edit();
    crewRows.fieldByName(QStringLiteral("hd_item"))->setValue(QStringLiteral("绑扎"));
    m_a->saveRecords();
    setFair(days, QStringLiteral("第三次"));
    m_a->saveRecords();
    m_a->appendRecord(Diary::CrewRow);
    m_a->saveRecords();
    m_a->deleteRecord(Diary::CrewRow);
    setFair(days, QStringLiteral("第四次"));
    m_a->saveRecords();
    QCOMPARE(storedFair(), QStringLiteral("第四次"));
    // B's copy of that day is stale now.
    setFair(*m_b->days(), QStringLiteral("B"));
    QVERIFY_THROWS_EXCEPTION(ConflictError, m_b->saveRecords());
}

void TestServerConflict::newDaysFromBothKept() {
    for (Diary* computer : {m_a.get(), m_b.get()}) {
        computer->appendRecord(Diary::Day);
        computer->days()->fieldByName(QStringLiteral("hd_date"))->setValue(QDateTime(QDate(2026, 5, 2), QTime(0, 0)));
        computer->days()
            ->fieldByName(QStringLiteral("hd_fair"))
            ->setValue(computer == m_a.get() ? QStringLiteral("A 的新一天") : QStringLiteral("B 的新一天"));
    }
    m_a->saveRecords();
    m_b->saveRecords();
    const qint64 keyA = m_a->days()->fieldByName(QStringLiteral("hd_did"))->asInteger();
    const qint64 keyB = m_b->days()->fieldByName(QStringLiteral("hd_did"))->asInteger();
    QVERIFY(keyA != keyB);
    // Each one's new day takes further edits as its own.
    setFair(*m_a->days(), QStringLiteral("A 的新一天，改过"));
    m_a->saveRecords();
    const QueryResult rows = m_admin->select(
        QStringLiteral("SELECT hd_fair FROM \"%1\".\"JrnlDocs\" WHERE hd_did <> ALL (SELECT min(hd_did) FROM "
                       "\"%1\".\"JrnlDocs\") ORDER BY hd_did")
            .arg(m_schema));
    QCOMPARE(rows.rows.size(), size_t(2));
    QCOMPARE(QString::fromUtf8(rows.rows.at(0).at(0).toByteArray()), QStringLiteral("A 的新一天，改过"));
    QCOMPARE(QString::fromUtf8(rows.rows.at(1).at(0).toByteArray()), QStringLiteral("B 的新一天"));
    // Opened again, a computer shows all three days.
    QCOMPARE(openComputer()->days()->recordCount(), 3);
}

void TestServerConflict::diaryReplacedElsewhere_data() {
    QTest::addColumn<QString>("byA");
    for (const char* change :
         {"day-edit", "day-new", "day-delete", "crew-edit", "crew-add", "crew-delete", "roster-edit", "photo-add"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

// B imports the diary as exported, with the same days under the same keys,
// which makes a new diary on the server: A's change of what it read before is
// refused, whatever it changes, and A reads the diary anew.
void TestServerConflict::diaryReplacedElsewhere() {
    QFETCH(QString, byA);
    const QString file = m_files.filePath(QStringLiteral("exported.mdb"));
    const DiaryCopies copies(m_world.dataFolder(), m_fileName);
    copies.exportTo(file);
    copies.importFrom(file);
    try {
        act(*m_a, byA, QStringLiteral("A"));
        QFAIL("A wrote what it read before into the diary that replaced it");
    } catch (const ConflictError& e) {
        QCOMPARE(int(e.kind()), int(ConflictError::Replaced));
        QCOMPARE(e.message(), QStringLiteral("这本日记已在另一台电脑上被导入或恢复的日记替换了，这里的修改没有保存。"
                                             "是否重新读入日记？（重新读入将放弃这里未保存的修改）"));
    }
    QCOMPARE(count(QStringLiteral("JrnlDocs")), 1);
    QCOMPARE(count(QStringLiteral("JrnlClassStatus")), 1);
    QCOMPARE(count(QStringLiteral("JrnlPhotos")), 0);
    QCOMPARE(storedFair(), QStringLiteral("原文"));
    QVERIFY(m_admin
                ->select(QStringLiteral("SELECT 1 FROM \"%1\".\"JrnlClassDocs\" WHERE hd_charge IS NOT NULL "
                                        "UNION ALL SELECT 1 FROM \"%1\".\"JrnlClassStatus\" WHERE hd_item = 'A'")
                             .arg(m_schema))
                .rows.empty());

    m_a->reloadCurrentDay();
    QVERIFY(!m_a->hasPendingEdits());
    QCOMPARE(m_a->days()->recordCount(), 1);
    QCOMPARE(m_a->crewRows()->recordCount(), 1);
    act(*m_a, QStringLiteral("photo-add"), QStringLiteral("读入后的照片"));
    act(*m_a, QStringLiteral("day-edit"), QStringLiteral("A 读入后"));
    QCOMPARE(storedFair(), QStringLiteral("A 读入后"));
    QCOMPARE(count(QStringLiteral("JrnlPhotos")), 1);
}

void TestServerConflict::lostCommitAnswer_data() {
    QTest::addColumn<QString>("byA");
    QTest::addColumn<bool>("changedByB");
    QTest::addColumn<int>("storedDays");
    QTest::addColumn<int>("storedCrewRows");
    QTest::newRow("new day") << "day-new" << false << 2 << 1;
    QTest::newRow("day edited") << "day-edit" << false << 1 << 1;
    QTest::newRow("day deleted") << "day-delete" << false << 0 << 1;
    QTest::newRow("crew row edited") << "crew-edit" << false << 1 << 1;
    QTest::newRow("crew row added") << "crew-add" << false << 1 << 2;
    QTest::newRow("crew row deleted") << "crew-delete" << false << 1 << 0;
    QTest::newRow("day edited, then by B") << "day-edit" << true << 1 << 1;
}

// A's save is committed, and the answer to its COMMIT lost. Saving again
// finds that commit: no second new row, no false report of a change from
// elsewhere; B's change made after it is still one.
void TestServerConflict::lostCommitAnswer() {
    QFETCH(QString, byA);
    QFETCH(bool, changedByB);
    QFETCH(int, storedDays);
    QFETCH(int, storedCrewRows);
    // The commits of A's saves wait for the standby.
    m_admin->executeScript(
        QStringLiteral("CREATE OR REPLACE FUNCTION public.wait_for_standby() RETURNS trigger LANGUAGE plpgsql AS "
                       "'BEGIN PERFORM set_config(''synchronous_commit'', ''on'', true); RETURN NULL; END'; "
                       "CREATE TRIGGER wait_for_standby AFTER INSERT OR UPDATE OR DELETE ON \"%1\".\"JrnlDocs\" "
                       "FOR EACH STATEMENT EXECUTE FUNCTION public.wait_for_standby(); "
                       "CREATE TRIGGER wait_for_standby AFTER INSERT OR UPDATE OR DELETE ON \"%1\".\"JrnlClassStatus\" "
                       "FOR EACH STATEMENT EXECUTE FUNCTION public.wait_for_standby()")
            .arg(m_schema));
    const auto stopWaiting = [this] {
        m_admin->executeScript(QStringLiteral("DROP TRIGGER IF EXISTS wait_for_standby ON \"%1\".\"JrnlDocs\"; "
                                              "DROP TRIGGER IF EXISTS wait_for_standby ON \"%1\".\"JrnlClassStatus\"")
                                   .arg(m_schema));
    };
    const auto cleanUp = qScopeGuard(stopWaiting);
    {
        const CommitAnswerLoss loss(m_conninfo);
        try {
            act(*m_a, byA, QStringLiteral("A"));
            QFAIL("the save went through though its answer was lost");
        } catch (const ConflictError& e) {
            QFAIL(qPrintable(e.message()));
        } catch (const DataError& e) {
            QCOMPARE(e.message(), QStringLiteral("与数据库服务器的连接在保存的最后一步断开，不能确定是否已经保存。"
                                                 "请检查网络和数据库服务器，然后再试。"));
        }
        // The session may be gone before the watcher has read the answer that says it ended it.
        QTRY_VERIFY(loss.ended());
    }
    stopWaiting();
    // What A asked for is on the server already.
    QCOMPARE(count(QStringLiteral("JrnlDocs")), storedDays);
    QCOMPARE(count(QStringLiteral("JrnlClassStatus")), storedCrewRows);
    if (changedByB) {
        m_b->reloadCurrentDay();
        act(*m_b, QStringLiteral("day-edit"), QStringLiteral("B 之后的修改"));
    }

    // A tries again, as the message asks.
    const auto again = [&] {
        if (byA.endsWith(QLatin1String("-delete")))
            act(*m_a, byA, QStringLiteral("A"));
        else
            m_a->saveRecords();
    };
    if (changedByB) {
        QVERIFY_THROWS_EXCEPTION(ConflictError, again());
        QCOMPARE(storedFair(), QStringLiteral("B 之后的修改"));
        return;
    }
    again();
    QVERIFY(!m_a->hasPendingEdits());
    QCOMPARE(count(QStringLiteral("JrnlDocs")), storedDays);
    QCOMPARE(count(QStringLiteral("JrnlClassStatus")), storedCrewRows);
    QCOMPARE(m_a->days()->recordCount(), storedDays);
    if (storedDays == 0)
        return;
    if (byA == QLatin1String("day-new") || byA == QLatin1String("day-edit"))
        QCOMPARE(fairOf(*m_a->days()), QStringLiteral("A"));
    // The new day has no crew rows; the first day has them all.
    QCOMPARE(m_a->crewRows()->recordCount(), byA == QLatin1String("day-new") ? 0 : storedCrewRows);
    // A's versions are the server's: its next change goes through, and B's
    // copy of the day is stale.
    act(*m_a, QStringLiteral("day-edit"), QStringLiteral("A 再改"));
    QCOMPARE(
        m_admin
            ->select(QStringLiteral("SELECT count(*) FROM \"%1\".\"JrnlDocs\" WHERE hd_fair = 'A 再改'").arg(m_schema))
            .rows.at(0)
            .at(0)
            .toInt(),
        1);
    if (byA != QLatin1String("day-new"))
        QVERIFY_THROWS_EXCEPTION(ConflictError, act(*m_b, QStringLiteral("day-edit"), QStringLiteral("B")));
}

// A server gives a changed row where it found room for it, here after the
// others; the days come in the order of their keys, as from a file.
void TestServerConflict::daysInKeyOrder() {
    // Fresh pages, where each new row version goes after the others.
    m_admin->executeScript(
        QStringLiteral("TRUNCATE \"%1\".\"JrnlDocs\", \"%1\".\"JrnlClassStatus\", \"%1\".\"JrnlPhotos\"; "
                       "INSERT INTO \"%1\".\"JrnlDocs\" (hd_date, hd_fair) VALUES ('2026-05-01', '一'), "
                       "('2026-05-02', '二'), ('2026-05-03', '三'); "
                       "UPDATE \"%1\".\"JrnlDocs\" SET hd_fair = '一改' WHERE hd_did = (SELECT min(hd_did) FROM "
                       "\"%1\".\"JrnlDocs\")")
            .arg(m_schema));
    const QueryResult stored = m_admin->select(QStringLiteral("SELECT hd_did FROM \"%1\".\"JrnlDocs\"").arg(m_schema));
    QVERIFY2(stored.rows.front().front().toLongLong() > stored.rows.back().front().toLongLong(),
             "the server gave the changed day last");
    const auto computer = openComputer();
    DataSet& days = *computer->days();
    QStringList fairs;
    for (days.first(); !days.eof(); days.next())
        fairs << fairOf(days);
    QCOMPARE(fairs, (QStringList{QStringLiteral("一改"), QStringLiteral("二"), QStringLiteral("三")}));
}

QTEST_GUILESS_MAIN(TestServerConflict)
#include "tst_serverconflict.moc"
