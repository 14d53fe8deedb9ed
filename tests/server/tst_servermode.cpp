// The program on a PostgreSQL server: a data folder whose settings name the
// private cluster of the test run, with registration, signing in, a diary's
// days, crew rows and photos, the keyword filter, a connection lost while
// saving, and quillon-cli, all as they run on the diary files.
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/FileStamp.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "store/Diary.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "users/UserRegistry.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>

namespace {

// The database served for this test run; each test's registry and diaries live in it.
const QString Database = QStringLiteral("tst_servermode");
// The exact text a DataError must carry when the server connection drops during a save.
const QString LostConnection =
    QStringLiteral("与数据库服务器的连接已断开，未能保存。请检查网络和数据库服务器，然后再试。");

// Day values are stored as date and time, so days are compared at midnight.
QDateTime midnight(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Every data field of every row of a data set, as text, in the order shown.
QStringList rowsOf(DataSet& rows) {
    QStringList texts;
    // Moves the data set's cursor through every row and leaves it past the last; callers that read
    // a field afterward must call first() again.
    for (rows.first(); !rows.eof(); rows.next()) {
        QStringList row;
        for (int i = 0; i < rows.fieldCount(); ++i) {
            const Field* field = rows.field(i);
            // Fields of other kinds are left out, so only stored values are compared before and
            // after reopening.
            if (field->kind() == FieldKind::Data)
                row << field->name() + QLatin1Char('=') + field->asString();
        }
        texts << row.join(QLatin1Char('|'));
    }
    return texts;
}

// code stays -1, with empty output, when the program did not start or did not exit normally.
struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program at the path the QUILLON_CLI macro gives, writes input to its standard input
// and closes it, so a program reading a password from stdin sees the end of its input.
CliRun runCli(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(QUILLON_CLI), args);
    if (!process.waitForStarted(-1))
        return {};
    process.write(input);
    process.closeWriteChannel();
    // Waits up to 60 seconds; an abnormal exit returns the default CliRun with code -1.
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

class TestServerMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void registrationAndSignIn();
    void racingRegistration_data();
    void racingRegistration();
    void dayRoundTrip();
    void keywordFilterAndSort();
    void connectionLostWhileSaving_data();
    void connectionLostWhileSaving();
    void commandLine();

private:
    // Registers name and leaves him signed in, with his diary open in m_diary.
    QString signUpAndOpen(const QString& name);
    qlonglong storedCount(const QString& fileName, const QString& table) const;
    void terminateOtherBackends() const;

    // The connection string serveWorld returned; racingRegistration opens a second connection with
    // it to stand for another computer.
    QString m_conninfo;
    std::unique_ptr<PgConnection> m_admin;
    TestWorld m_world;
    // Made afresh in init() for every test function and data row, and reset in cleanup(), the
    // diary before the registry.
    std::unique_ptr<UserRegistry> m_users;
    std::unique_ptr<Diary> m_diary;
    // The diary file of the user signUpAndOpen registered.
    QString m_fileName;
};

// Also checks that the server records the schema version this build expects, before any test
// relies on the schema.
void TestServerMode::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::serveWorld(m_world, Database);
    m_admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    QCOMPARE(ServerSchema::recordedVersion(*m_admin), ServerSchema::Version);
}

// Clears the file name too, so a test that signs no one up cannot see the previous test's diary.
void TestServerMode::init() {
    m_fileName.clear();
    m_users = std::make_unique<UserRegistry>(m_world.dataFolder());
    m_diary = std::make_unique<Diary>(m_world.dataFolder());
}

void TestServerMode::cleanup() {
    m_diary.reset();
    m_users.reset();
    Clock::resetNow();
}

// Returns an empty string if registration fails; callers check isEmpty() before going on.
QString TestServerMode::signUpAndOpen(const QString& name) {
    const std::optional<UserProfile> user = signUp(*m_users, name, QStringLiteral("secret"));
    if (!user)
        return {};
    m_fileName = user->fileName;
    m_diary->openDiary(m_fileName);
    return m_fileName;
}

// The schema name comes from the diary file name, as the program derives it; both names are quoted
// so they are used exactly as given.
qlonglong TestServerMode::storedCount(const QString& fileName, const QString& table) const {
    return m_admin
        ->select(
            QStringLiteral("SELECT count(*) FROM \"%1\".\"%2\"").arg(ServerSchema::diarySchemaName(fileName), table))
        .rows.at(0)
        .at(0)
        .toLongLong();
}

// Every connection of the program to the test database goes, as when the
// server restarts or the network drops.
void TestServerMode::terminateOtherBackends() const {
    // Ends every other backend on this database, waiting up to 10 000 ms for each, but never the
    // admin connection's own backend, so the checks that follow still have a connection.
    m_admin->select(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
}

void TestServerMode::registrationAndSignIn() {
    const std::optional<UserProfile> wang =
        signUp(*m_users, QStringLiteral("Wang"), QStringLiteral("right-pass"), QStringLiteral("施工员"),
               QStringLiteral("一号楼"), {QStringLiteral("第一行"), QStringLiteral("第二行")});
    QVERIFY(wang);
    const QString fileName = wang->fileName;
    // A file name is eight digits and .mdb.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{8}\\.mdb$")).match(fileName).hasMatch(), qPrintable(fileName));

    // The registry row on the server, the password as its argon2id hash; the diary's schema beside it.
    const QueryResult row = m_admin->select(
        QStringLiteral("SELECT hd_name, hd_pass FROM quillon.\"JrnlUsers\" WHERE hd_filename = ?1"), {fileName});
    QCOMPARE(row.rows.size(), size_t(1));
    QCOMPARE(row.rows.at(0).at(0).toByteArray(), QByteArray("Wang"));
    QVERIFY(row.rows.at(0).at(1).toByteArray().startsWith("$argon2id$"));
    // Registration also creates the diary's schema, with no days in it yet.
    QCOMPARE(storedCount(fileName, QStringLiteral("JrnlDocs")), 0);

    // Signing in from another program.
    UserRegistry other(m_world.dataFolder());
    QVERIFY(!other.checkLogin(QStringLiteral("Wang"), QStringLiteral("wrong-pass")));
    // Names match without regard to case: "wANG" signs in as the user registered as "Wang".
    const std::optional<UserProfile> signedIn = other.checkLogin(QStringLiteral("wANG"), QStringLiteral("right-pass"));
    QVERIFY(signedIn);
    QCOMPARE(signedIn->fileName, fileName);
    QCOMPARE(signedIn->position, QStringLiteral("施工员"));
    QCOMPARE(signedIn->project, QStringLiteral("一号楼"));
    QCOMPARE(signedIn->notes, (QStringList{QStringLiteral("第一行"), QStringLiteral("第二行")}));
    // The name is taken when checked for "Li", but not when the holder is "wang" in other letters.
    QVERIFY(other.nameTakenByOther(QStringLiteral("WANG"), QStringLiteral("Li")));
    QVERIFY(!other.nameTakenByOther(QStringLiteral("WANG"), QStringLiteral("wang")));

    // The same name in other letters is refused, and nothing is added.
    const int users = other.userCount();
    // Registering the name again in upper case fails and leaves the user count as it was.
    QVERIFY(!signUp(other, QStringLiteral("WANG"), QStringLiteral("another")));
    QCOMPARE(other.userCount(), users);
}

// Another computer registers at the same moment: its row is written but not
// committed yet when this program stores its own, which waits for it.
void TestServerMode::racingRegistration_data() {
    QTest::addColumn<QString>("otherName");
    QTest::addColumn<bool>("sameStamp");
    QTest::addColumn<bool>("registered");
    // Both rows claim the same file stamp under different names: the registration still succeeds,
    // on the next number.
    QTest::newRow("same stamp, other name: both kept") << QStringLiteral("racer-b") << true << true;
    // Another stamp, but the same name in other letters: the registration is refused.
    QTest::newRow("same name in other letters: refused") << QStringLiteral("RACER-A") << false << false;
}

void TestServerMode::racingRegistration() {
    QFETCH(QString, otherName);
    QFETCH(bool, sameStamp);
    QFETCH(bool, registered);
    // Removes racer rows left by the previous data row, so each row starts with none.
    m_admin->executeScript(QStringLiteral("DELETE FROM quillon.\"JrnlUsers\" WHERE lower(hd_name) LIKE 'racer-%'"));
    // Fixes the clock so makeFileStamp here gives the stamp the registration itself will try
    // first.
    Clock::setFixedNow(QDateTime(QDate(2026, 5, 4), QTime(10, 30)));
    const QString stamp = makeFileStamp() + QStringLiteral(".mdb");
    const QString otherStamp = sameStamp ? stamp : QStringLiteral("00000001.mdb");

    const auto other = PgConnection::open(m_conninfo, ServerSchema::registrySchema());
    // The open transaction keeps the other row uncommitted, and its lock held, until the COMMIT
    // below.
    other->executeScript(QStringLiteral("BEGIN"));
    other->execute(QStringLiteral("INSERT INTO \"JrnlUsers\" (hd_filename, hd_name, hd_pass) VALUES (?1, ?2, 'x')"),
                   {otherStamp, otherName});

    UserProfile racer;
    racer.name = QStringLiteral("racer-a");
    std::optional<UserProfile> added;
    // Runs on its own thread, because the registration blocks on that lock until the other
    // transaction ends.
    std::thread registration([this, &added, &racer] {
        added = m_users->addHashedUser(racer, {QStringLiteral("$argon2id$stand-in"), {}});
    });
    // The other computer commits once this program waits for its row.
    bool waiting = false;
    // Polls every 20 ms, for up to 20 s, for a backend of this database waiting on a lock, which
    // shows the registration is blocked behind the other insert.
    for (QDeadlineTimer deadline(20000); !waiting && !deadline.hasExpired(); QTest::qWait(20))
        waiting = !m_admin
                       ->select(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() "
                                               "AND wait_event_type = 'Lock'"))
                       .rows.empty();
    // The commit is sent and the thread joined before any check, so no QVERIFY can return while
    // the std::thread is still joinable, which would call std::terminate.
    other->executeScript(QStringLiteral("COMMIT"));
    registration.join();
    QVERIFY(waiting);

    QCOMPARE(added.has_value(), registered);
    const QueryResult rows = m_admin->select(
        QStringLiteral("SELECT hd_name, hd_filename FROM quillon.\"JrnlUsers\" WHERE lower(hd_name) LIKE 'racer-%' "
                       "ORDER BY hd_name"));
    if (registered) {
        QCOMPARE(rows.rows.size(), size_t(2));
        // The taken stamp plus one, padded to eight digits: a stamp 00000042.mdb would give
        // 00000043.mdb.
        QCOMPARE(added->fileName,
                 QStringLiteral("%1.mdb").arg(stamp.left(8).toLongLong() + 1, 8, 10, QLatin1Char('0')));
        QCOMPARE(storedCount(added->fileName, QStringLiteral("JrnlDocs")), 0);
    } else {
        QCOMPARE(rows.rows.size(), size_t(1));
        // Only the other computer's row remains, with its name as it was written.
        QCOMPARE(rows.rows.at(0).at(0).toByteArray(), otherName.toUtf8());
        // No diary was left behind for the refused registration.
        QVERIFY(m_admin
                    ->select(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?1"),
                             {ServerSchema::diarySchemaName(stamp)})
                    .rows.empty());
    }
}

void TestServerMode::dayRoundTrip() {
    const QString fileName = signUpAndOpen(QStringLiteral("round-trip"));
    QVERIFY(!fileName.isEmpty());
    DataSet& days = *m_diary->days();
    DataSet& roster = *m_diary->crewRoster();
    DataSet& crewRows = *m_diary->crewRows();

    // The roster row is posted on its own, before any day exists.
    roster.append();
    roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("钢筋班"));
    roster.fieldByName(QStringLiteral("hd_total"))->setValue(12);
    roster.fieldByName(QStringLiteral("hd_charge"))->setValue(QStringLiteral("李四"));
    roster.post();

    m_diary->appendRecord(Diary::Day);
    days.fieldByName(QStringLiteral("hd_date"))->setValue(midnight(2026, 3, 1));
    // Every section holds quotes, ?1 and $1 markers and a line break, so the round trip shows such
    // text is stored as given.
    for (int section = 1; section <= SectionCount; ++section)
        days.fieldByName(sectionField(section))
            ->setValue(QStringLiteral("第%1栏：'引号' \"双引号\" ?1 $1\n第二行").arg(section));
    days.fieldByName(QStringLiteral("hd_amw"))->setValue(QStringLiteral("小雨"));
    days.fieldByName(QStringLiteral("hd_pmw"))->setValue(QStringLiteral("多云"));
    days.fieldByName(QStringLiteral("hd_htemp"))->setValue(18);
    days.fieldByName(QStringLiteral("hd_ltemp"))->setValue(-3);
    m_diary->saveRecords();

    m_diary->appendRecord(Diary::CrewRow);
    crewRows.fieldByName(QStringLiteral("hd_actual"))->setValue(9);
    crewRows.fieldByName(QStringLiteral("hd_item"))->setValue(QStringLiteral("绑扎"));
    crewRows.fieldByName(QStringLiteral("hd_part"))->setValue(QStringLiteral("二层楼板"));
    crewRows.fieldByName(QStringLiteral("hd_problem"))->setValue(QStringLiteral("无"));
    m_diary->saveRecords();

    // The key of the saved day, read after the saves; photos are attached to it.
    const qint64 dayKey = days.fieldByName(QStringLiteral("hd_did"))->asInteger();
    // Built with explicit lengths, so every byte of each literal, a zero byte included, is kept.
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray("\0\x01\x7F\x80\xFF\\x", 7).repeated(100);
    const QByteArray thumb = QByteArray("\xFF\xD8\xFF\xDB\0\0", 6);
    const QDateTime taken(QDate(2026, 3, 1), QTime(9, 15, 30));
    const QList<qint64> photoKeys = m_diary->photos()->add(dayKey, {{QStringLiteral("北立面"), taken, jpeg, thumb}});
    QCOMPARE(photoKeys.size(), 1);

    // Captured before the diary is closed, to compare with what a fresh Diary reads back from the
    // server.
    const QStringList storedDays = rowsOf(days);
    const QStringList storedRoster = rowsOf(roster);
    const QStringList storedCrewRows = rowsOf(crewRows);
    m_diary->closeDiary();

    Diary reopened(m_world.dataFolder());
    reopened.openDiary(fileName);
    QCOMPARE(rowsOf(*reopened.days()), storedDays);
    QCOMPARE(rowsOf(*reopened.crewRoster()), storedRoster);
    QCOMPARE(rowsOf(*reopened.crewRows()), storedCrewRows);
    // rowsOf left the cursor past the last row, so it is moved back before fields are read.
    reopened.days()->first();
    QCOMPARE(reopened.days()->fieldByName(QStringLiteral("hd_date"))->asDateTime(), midnight(2026, 3, 1));
    QCOMPARE(reopened.days()->fieldByName(sectionField(3))->asString(),
             QStringLiteral("第3栏：'引号' \"双引号\" ?1 $1\n第二行"));
    QCOMPARE(reopened.days()->fieldByName(QStringLiteral("hd_ltemp"))->asInteger(), -3);
    QCOMPARE(reopened.crewRows()->recordCount(), 1);
    // The crew row shows the roster's name though the test never set it on the row.
    QCOMPARE(reopened.crewRows()->fieldByName(QStringLiteral("hd_cname"))->asString(), QStringLiteral("钢筋班"));
    QCOMPARE(reopened.crewRows()->fieldByName(QStringLiteral("hd_actual"))->asInteger(), 9);

    const QList<PhotoInfo> photos = reopened.photos()->photos(dayKey);
    QCOMPARE(photos.size(), 1);
    QCOMPARE(photos.at(0).caption, QStringLiteral("北立面"));
    QCOMPARE(photos.at(0).taken, taken);
    QCOMPARE(reopened.photos()->image(photoKeys.at(0)), jpeg);
    const QList<PhotoThumbnail> thumbs = reopened.photos()->thumbnails(dayKey);
    QCOMPARE(thumbs.size(), 1);
    QCOMPARE(thumbs.at(0).jpeg, thumb);
}

// The days are saved out of date order, so the sorts below show the server does the ordering.
void TestServerMode::keywordFilterAndSort() {
    QVERIFY(!signUpAndOpen(QStringLiteral("filter")).isEmpty());
    DataSet& days = *m_diary->days();
    const struct {
        QDateTime date;
        QString fair;
        QString plan;
    } stored[] = {{midnight(2026, 4, 2), QStringLiteral("绑扎钢筋"), QStringLiteral("浇筑")},
                  {midnight(2026, 4, 1), QStringLiteral("支模板"), QStringLiteral("钢筋进场")},
                  {midnight(2026, 4, 3), QStringLiteral("养护"), QStringLiteral("拆模")}};
    for (const auto& day : stored) {
        m_diary->appendRecord(Diary::Day);
        days.fieldByName(QStringLiteral("hd_date"))->setValue(day.date);
        days.fieldByName(QStringLiteral("hd_fair"))->setValue(day.fair);
        days.fieldByName(QStringLiteral("hd_plan"))->setValue(day.plan);
        m_diary->saveRecords();
    }
    // Opening the diary again makes the reads below come from the server.
    m_diary->openDiary(m_fileName);
    DataSet& read = *m_diary->days();
    const auto shownDates = [&read] {
        QList<QDate> dates;
        for (read.first(); !read.eof(); read.next())
            dates << read.fieldByName(QStringLiteral("hd_date"))->asDateTime().date();
        return dates;
    };
    m_diary->sortDays(QStringLiteral("hd_date ASC"));
    // The keyword matches 2026-04-02 by its hd_fair and 2026-04-01 by its hd_plan, but not
    // 2026-04-03.
    m_diary->setFilter(0, 0, {}, {}, 0, QStringLiteral("钢筋"));
    QCOMPARE(shownDates(), (QList<QDate>{QDate(2026, 4, 1), QDate(2026, 4, 2)}));
    // Changing the sort keeps the keyword filter.
    m_diary->sortDays(QStringLiteral("hd_date DESC"));
    QCOMPARE(shownDates(), (QList<QDate>{QDate(2026, 4, 2), QDate(2026, 4, 1)}));
    // This filter, with first argument 2, the dates 04-02 to 04-03 and no keyword, shows those two
    // days in the descending order still in force.
    m_diary->setFilter(2, 0, midnight(2026, 4, 2), midnight(2026, 4, 3), 0, QString());
    QCOMPARE(shownDates(), (QList<QDate>{QDate(2026, 4, 3), QDate(2026, 4, 2)}));
    // dayCount counts only the days the filter shows.
    QCOMPARE(m_diary->dayCount(), 2);
}

// One row per way the session can end: while idle or during the save, on an edited day or on a new
// day carrying crew rows.
void TestServerMode::connectionLostWhileSaving_data() {
    QTest::addColumn<bool>("newDayWithCrewRows");
    QTest::addColumn<bool>("cutDuringSave");
    QTest::newRow("edited day, session ended while idle") << false << false;
    QTest::newRow("edited day, backend killed by its update") << false << true;
    QTest::newRow("new day with carried crew rows, session ended while idle") << true << false;
    QTest::newRow("new day with carried crew rows, backend killed between its rows") << true << true;
}

// The server ends the diary's session. One that ended while the window was
// idle is made again before the save, which goes through. A save the cut
// interrupts says the connection is lost and stores nothing of the day; the
// edit stays pending, and saving it again stores all of it.
void TestServerMode::connectionLostWhileSaving() {
    QFETCH(bool, newDayWithCrewRows);
    QFETCH(bool, cutDuringSave);
    // Each data row registers its own user, named from both flags, such as "lost-1-0".
    const QString fileName = signUpAndOpen(QStringLiteral("lost-%1-%2").arg(newDayWithCrewRows).arg(cutDuringSave));
    QVERIFY(!fileName.isEmpty());
    DataSet& days = *m_diary->days();
    DataSet& roster = *m_diary->crewRoster();
    // One roster row, a saved day and one crew row on it give the single JrnlClassStatus row
    // checked below.
    roster.append();
    roster.fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("木工班"));
    roster.fieldByName(QStringLiteral("hd_total"))->setValue(6);
    roster.post();
    m_diary->appendRecord(Diary::Day);
    days.fieldByName(QStringLiteral("hd_date"))->setValue(midnight(2026, 6, 1));
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("已保存"));
    m_diary->saveRecords();
    m_diary->appendRecord(Diary::CrewRow);
    m_diary->saveRecords();
    QCOMPARE(storedCount(fileName, QStringLiteral("JrnlClassStatus")), 1);

    const QString schema = ServerSchema::diarySchemaName(fileName);
    // Reads hd_fair of the stored days, in key order, straight from the server over the admin
    // connection.
    const auto fairs = [&] {
        QStringList values;
        for (const SqlRow& row :
             m_admin->select(QStringLiteral("SELECT hd_fair FROM \"%1\".\"JrnlDocs\" ORDER BY hd_did").arg(schema))
                 .rows)
            values << QString::fromUtf8(row.at(0).toByteArray());
        return values;
    };
    if (newDayWithCrewRows) {
        // Copying the previous day starts a new day with its one crew row carried over.
        QCOMPARE(m_diary->copyPreviousDay(CarryForward{}).crewRows, 1);
    } else {
        days.edit();
    }
    days.fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("后保存"));
    // What the server must hold once the save has gone through.
    const QStringList saved = newDayWithCrewRows ? QStringList{QStringLiteral("已保存"), QStringLiteral("后保存")}
                                                 : QStringList{QStringLiteral("后保存")};

    if (!cutDuringSave) {
        // The session ends before the save, so saveRecords() has to connect again for the save to
        // succeed.
        terminateOtherBackends();
        m_diary->saveRecords();
        QVERIFY(!m_diary->hasPendingEdits());
        QCOMPARE(fairs(), saved);
        QCOMPARE(storedCount(fileName, QStringLiteral("JrnlClassStatus")), newDayWithCrewRows ? 2 : 1);
        return;
    }

    // The server goes away in the middle of the save: after the new day's row,
    // while its crew rows are written, or as the day's row is updated.
    m_admin->executeScript(
        QStringLiteral("CREATE FUNCTION \"%1\".die() RETURNS trigger LANGUAGE plpgsql AS "
                       "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END'; "
                       "CREATE TRIGGER die BEFORE %2 ON \"%1\".\"%3\" FOR EACH ROW EXECUTE FUNCTION \"%1\".die()")
            .arg(schema, newDayWithCrewRows ? QStringLiteral("INSERT") : QStringLiteral("UPDATE"),
                 newDayWithCrewRows ? QStringLiteral("JrnlClassStatus") : QStringLiteral("JrnlDocs")));
    // The trigger created above ends its own backend on the first inserted crew row or updated day
    // row, so the save has to fail with a DataError.
    try {
        m_diary->saveRecords();
        QFAIL("the save went through without a server");
    } catch (const DataError& e) {
        QCOMPARE(e.message(), LostConnection);
    }
    // CASCADE drops the trigger with its function, so the next save is not cut.
    m_admin->executeScript(QStringLiteral("DROP FUNCTION \"%1\".die() CASCADE").arg(schema));

    // The edit stays in the window, to be saved again or copied out.
    QVERIFY(m_diary->hasPendingEdits());
    // The data set stays in the state it had before the failed save, with the typed value.
    QCOMPARE(days.state(), newDayWithCrewRows ? DataSet::State::Insert : DataSet::State::Edit);
    QCOMPARE(days.fieldByName(QStringLiteral("hd_fair"))->asString(), QStringLiteral("后保存"));
    if (newDayWithCrewRows)
        QCOMPARE(m_diary->pendingCarriedCrewRows(), 1);
    // Nothing of it reached the server.
    QCOMPARE(fairs(), QStringList{QStringLiteral("已保存")});
    QCOMPARE(storedCount(fileName, QStringLiteral("JrnlClassStatus")), 1);

    // Saved again, on a new session, all of it is stored.
    m_diary->saveRecords();
    QVERIFY(!m_diary->hasPendingEdits());
    QCOMPARE(fairs(), saved);
    QCOMPARE(storedCount(fileName, QStringLiteral("JrnlClassStatus")), newDayWithCrewRows ? 2 : 1);
}

void TestServerMode::commandLine() {
    const std::optional<UserProfile> user = signUp(*m_users, QStringLiteral("cli-user"), QStringLiteral("cli-pass"),
                                                   QStringLiteral("资料员"), QStringLiteral("二号楼"));
    QVERIFY(user);
    m_diary->openDiary(user->fileName);
    m_diary->appendRecord(Diary::Day);
    m_diary->days()->fieldByName(QStringLiteral("hd_date"))->setValue(midnight(2026, 7, 1));
    m_diary->saveRecords();
    m_diary->closeDiary();
    const QString folder = m_world.folder();

    // Lists users as name, position and project separated by tabs.
    const CliRun users = runCli({QStringLiteral("users"), QStringLiteral("--data-dir"), folder});
    QCOMPARE(users.code, 0);
    QVERIFY2(users.out.contains(QStringLiteral("cli-user\t资料员\t二号楼\n").toUtf8()), users.out.constData());

    // The user name in upper case and the password read from standard input.
    const QStringList verify{QStringLiteral("verify"),     QStringLiteral("--user"),
                             QStringLiteral("CLI-USER"),   QStringLiteral("--password-stdin"),
                             QStringLiteral("--data-dir"), folder};
    const CliRun right = runCli(verify, "cli-pass\n");
    QCOMPARE(right.code, 0);
    QCOMPARE(right.out, QByteArray("ok\n"));
    const CliRun wrong = runCli(verify, "other-pass\n");
    // A wrong password exits with code 1 and writes nothing to standard output.
    QCOMPARE(wrong.code, 1);
    QCOMPARE(wrong.out, QByteArray());

    QTemporaryDir output;
    const QString csv = output.filePath(QStringLiteral("stats.csv"));
    // Statistics for the single stored day, written as CSV to a temporary folder.
    const CliRun stats = runCli({QStringLiteral("stats"), QStringLiteral("--user"), QStringLiteral("cli-user"),
                                 QStringLiteral("--password-stdin"), QStringLiteral("--from"),
                                 QStringLiteral("2026-07-01"), QStringLiteral("--to"), QStringLiteral("2026-07-01"),
                                 QStringLiteral("--output"), csv, QStringLiteral("--data-dir"), folder},
                                "cli-pass\n");
    QVERIFY2(stats.code == 0, stats.err.constData());
    QVERIFY(TestWorld::readBytes(csv).contains("2026"));
}

QTEST_GUILESS_MAIN(TestServerMode)
#include "tst_servermode.moc"
