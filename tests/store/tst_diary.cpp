/*
 * Qt Test suite that drives the diary module through DiaryFixture against an encrypted SQLite
 * diary file. It checks opening and refusing files, reading on a worker thread, defaults of new
 * days and crew rows, deleting, counting, sorting, filtering, failed saves, date limits, days with
 * unreadable dates, and copying the previous day. Each test builds its own fixture. Many tests
 * confirm results by opening a second SqlCipherConnection to the same file and reading JrnlDocs,
 * JrnlClassStatus or JrnlClassDocs directly. Clock::setFixedNow pins "today", so default dates are
 * known in advance, and CopyFixture prepares a shared starting diary for the copy tests.
 */
#include "core/AppSettings.h"
#include "core/Clock.h"

#include "core/DataError.h"
#include "core/Sections.h"
#include "store/Diary.h"
#include "store/SqlCipherConnection.h"
#include "util/DiaryFixture.h"
#include "util/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

// Registers CarryForward with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH, as copyCarriesWhatWasChosen_data does.
Q_DECLARE_METATYPE(CarryForward)

class TestDiary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs each private slot as a test; a slot ending in _data fills the rows for the slot
    // of the same name, which runs once per row.
    void openDiaryOpensTheFileGiven();
    void openDiaryRefusesBadFiles_data();
    void openDiaryRefusesBadFiles();
    void diaryIsReadOnAnotherThread();
    void appendedDayHasItsDefaults();
    void appendedCrewRowTakesTheRosterCrew();
    void crewRowOfANewDayStoresTheDayFirst();
    void crewRowWithoutAnyDayIsDiscarded();
    void rosterRowWithoutSizeStoresZero();
    void crewRowsKeepTheirCopiesWhenTheRosterChanges();
    void deletingADayLeavesItsCrewRowsToNoOtherDay();
    void countDocsCountsShownDaysAndEndsOnTheLast();
    void sortDocsCyclesBackToTheFileOrder();
    void emptyOperationsDoNothing();
    void aFailedSaveLeavesTheDayPending();
    void filterSelectsDays_data();
    void filterSelectsDays();
    void filterEndsAPendingEdit();
    void filterOutlivesSignOutAndSignIn();
    void queryLeavesNoTextOutsideTheDiary();
    void datesOutsideYearsOneTo9999AreRefused_data();
    void datesOutsideYearsOneTo9999AreRefused();
    void dayWithoutAReadableDateStillOpens_data();
    void dayWithoutAReadableDateStillOpens();
    void copyDateFollowsTheLatestDay_data();
    void copyDateFollowsTheLatestDay();
    void copyCarriesWhatWasChosen_data();
    void copyCarriesWhatWasChosen();
    void copiedDayIsPendingUntilSaved();
    void copiedCrewRowsAreStoredWithTheirDayOrNotAtAll();
    void carriedRowsGoOnlyWithTheirOwnDay();
};

// A freshly made diary file opens with all three data sets active and empty, and closing
// deactivates them again.
void TestDiary::openDiaryOpensTheFileGiven() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    // Checks the days, the crew rows of the current day and the crew roster in turn.
    for (DataSet* ds : {f.module.days(), f.module.crewRows(), f.module.crewRoster()}) {
        QVERIFY(ds->isActive());
        QVERIFY(ds->isEmpty());
    }
    QCOMPARE(f.module.fileName(), DiaryFile);
    // The full path is the world's UsersData/ folder joined with the bare file name given to
    // openDiary.
    QCOMPARE(f.module.diaryPath(), f.world.path(QStringLiteral("UsersData/")) + DiaryFile);
    f.module.closeDiary();
    QVERIFY(!f.module.days()->isActive());
    QVERIFY(!f.module.crewRoster()->isActive());
}

// Each row names one fault that the test plants in the file, the settings or the name before it
// opens the diary.
void TestDiary::openDiaryRefusesBadFiles_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("folder in its place") << QStringLiteral("folder");
    QTest::newRow("not a database") << QStringLiteral("text");
    QTest::newRow("other password") << QStringLiteral("password");
    QTest::newRow("missing table") << QStringLiteral("table");
    QTest::newRow("name with a path") << QStringLiteral("path");
    QTest::newRow("no name") << QStringLiteral("empty");
}

// Whatever the fault, opening must throw a DataError with a message, leave the roster inactive,
// leave the file's bytes as they were and leave no "-journal" file, which SQLite would create
// beside a database it had started writing.
void TestDiary::openDiaryRefusesBadFiles() {
    QFETCH(QString, fault);
    DiaryFixture f;
    if (fault == QLatin1String("missing")) {
        // For "missing", the file is removed; for "folder", a directory then takes its path.
        QFile::remove(f.path);
    } else if (fault == QLatin1String("folder")) {
        QFile::remove(f.path);
        QDir().mkpath(f.path);
    } else if (fault == QLatin1String("text")) {
        TestWorld::writeBytes(f.path, "just some text\r\n");
    } else if (fault == QLatin1String("password")) {
        // The file stays as the fixture made it, while the setting that supplies the password
        // changes, so the module opens it with another one.
        f.world.setSetting(QStringLiteral("Database/Password"), QStringLiteral("other"));
    } else if (fault == QLatin1String("table")) {
        // Drops the roster table through a separate connection that uses the default password, so
        // the file is a readable database that lacks a table.
        SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword())
            ->executeScript(QStringLiteral("DROP TABLE JrnlClassDocs"));
    }
    // "path" passes a name that climbs out of the users folder, and "empty" passes a null QString;
    // every other fault uses the normal name.
    const QString fileName = fault == u"path"    ? QStringLiteral("../CommData/JrnlUsers.mdb")
                             : fault == u"empty" ? QString()
                                                 : DiaryFile;
    // Snapshot taken before opening, so the comparison below proves the refused open wrote nothing
    // to the file.
    const QByteArray before = TestWorld::readBytes(f.path);
    try {
        f.module.openDiary(fileName);
        // Reached only when openDiary returns instead of throwing.
        QFAIL("the diary opened");
    } catch (const DataError& e) {
        QVERIFY(!e.message().isEmpty());
    }
    QVERIFY(!f.module.crewRoster()->isActive());
    QCOMPARE(TestWorld::readBytes(f.path), before);
    QVERIFY(!QFile::exists(f.path + QStringLiteral("-journal")));
}

// Splits opening into two halves: beginOpenDiary runs on this thread and returns a function, the
// function reads the file on a worker thread into a DiaryRead, and openDiary(DiaryRead) installs
// that result back on this thread.
void TestDiary::diaryIsReadOnAnotherThread() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("木工班"), 5);
    f.addDay(day(2026, 3, 2), {{"hd_fair", QStringLiteral("晴")}});
    f.addDay(day(2026, 3, 3));

    // Beginning closes the open diary; the reading touches nothing of the module.
    const std::function<DiaryRead()> reading = f.module.beginOpenDiary(DiaryFile);
    QVERIFY(!f.module.days()->isActive());
    DiaryRead read;
    // The lambda writes into read by reference; wait() joins the worker before read is touched
    // here, so the two threads never use it at the same time.
    std::unique_ptr<QThread> worker(QThread::create([&] { read = reading(); }));
    worker->start();
    QVERIFY(worker->wait());
    // Even after the read completes, the module stays closed until the result is handed to it.
    QVERIFY(!f.module.days()->isActive());
    // The result carries the two days added before the reopening.
    QCOMPARE(int(read.days.rows.size()), 2);

    // The DiaryRead is moved in, so read is not used afterwards.
    f.module.openDiary(std::move(read));
    QCOMPARE(f.shownDates(), (QList<QDate>{QDate(2026, 3, 2), QDate(2026, 3, 3)}));
    // valueAt reads row 0 of the days directly, which is the 2 March day holding the fair-weather
    // text.
    QCOMPARE(f.module.days()->valueAt(0, f.docs("hd_fair")).toString(), QStringLiteral("晴"));
    QCOMPARE(f.module.crewRoster()->recordCount(), 1);
    // The connection made on the other thread writes here.
    f.addDay(day(2026, 3, 4));
    // Two days from before plus the one just added: the write went through the connection that the
    // worker built.
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 3);

    // A reading that gave nothing opens nothing.
    f.module.openDiary(DiaryRead{});
    QVERIFY(!f.module.days()->isActive());
}

// Clock is pinned at 15:42:07 on 9 December 2026, yet the new day's hd_date equals day(2026, 12,
// 9), and hd_dayofweek holds the Chinese weekday name, recomputed each time hd_date changes.
void TestDiary::appendedDayHasItsDefaults() {
    DiaryFixture f;
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(15, 42, 7))); // a Wednesday
    f.module.openDiary(DiaryFile);
    f.module.appendRecord(Diary::Day);
    // appendRecord leaves the new day unposted, in Insert state.
    QCOMPARE(f.module.days()->state(), DataSet::State::Insert);
    QCOMPARE(f.docs("hd_date")->asDateTime(), day(2026, 12, 9));
    QCOMPARE(f.docs("hd_amw")->asString(), QStringLiteral("晴"));
    QCOMPARE(f.docs("hd_pmw")->asString(), QStringLiteral("晴"));
    QCOMPARE(f.docs("hd_ltemp")->asInteger(), 10);
    QCOMPARE(f.docs("hd_htemp")->asInteger(), 10);
    // Sections run from 1 to SectionCount, and each starts empty on a new day.
    for (int section = 1; section <= SectionCount; ++section)
        QVERIFY(f.module.days()->fieldByName(sectionField(section))->asString().isEmpty());
    QCOMPARE(f.docs("hd_dayofweek")->asString(), QStringLiteral("三"));
    // 10 December 2026 is a Thursday (四), 13 December a Sunday (日) and 12 December a Saturday (六).
    f.docs("hd_date")->setValue(QDate(2026, 12, 10));
    QCOMPARE(f.docs("hd_dayofweek")->asString(), QStringLiteral("四"));
    f.docs("hd_date")->setValue(QDate(2026, 12, 13));
    QCOMPARE(f.docs("hd_dayofweek")->asString(), QStringLiteral("日"));
    f.docs("hd_date")->setValue(QDate(2026, 12, 12));
    QCOMPARE(f.docs("hd_dayofweek")->asString(), QStringLiteral("六"));
    f.module.saveRecords();

    // Closing and reopening proves that the last date set and its weekday were the ones written to
    // the file.
    f.module.closeDiary();
    f.module.openDiary(DiaryFile);
    QCOMPARE(f.module.days()->recordCount(), 1);
    QCOMPARE(f.docs("hd_date")->asDateTime(), day(2026, 12, 12));
    QCOMPARE(f.docs("hd_dayofweek")->asString(), QStringLiteral("六"));
}

// With an empty roster, asking for a crew row adds nothing and leaves the crew rows in Browse.
void TestDiary::appendedCrewRowTakesTheRosterCrew() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 9));
    f.module.appendRecord(Diary::CrewRow);
    QVERIFY(f.module.crewRows()->isEmpty());
    QCOMPARE(f.module.crewRows()->state(), DataSet::State::Browse);

    f.addCrew(QStringLiteral("钢筋班"), 8, QStringLiteral("李"));
    f.addCrew(QStringLiteral("木工班"), 12, QStringLiteral("张"));
    // After two crews are added, the roster's current record is the second, so the new row takes
    // hd_sid 2, its size 12 as both hd_total and hd_actual, its name and its person in charge.
    f.module.appendRecord(Diary::CrewRow);
    QCOMPARE(f.crew("hd_sid")->asInteger(), 2);
    QCOMPARE(f.crew("hd_total")->asInteger(), 12);
    QCOMPARE(f.crew("hd_actual")->asInteger(), 12);
    QCOMPARE(f.crew("hd_cname")->asString(), QStringLiteral("木工班"));
    QCOMPARE(f.crew("hd_charge")->asString(), QStringLiteral("张"));
    f.module.saveRecords();

    // The roster's current crew decides, wherever it was moved to.
    f.module.crewRoster()->first();
    f.module.appendRecord(Diary::CrewRow);
    QCOMPARE(f.crew("hd_total")->asInteger(), 8);
    QCOMPARE(f.crew("hd_cname")->asString(), QStringLiteral("钢筋班"));
    f.module.saveRecords();
    // Both crew rows are stored, one per roster crew chosen.
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), 2);
}

// Appending a crew row while the day is still in Insert posts the day first, so it leaves Insert
// and gets a positive hd_did that the crew row takes as its own hd_did.
void TestDiary::crewRowOfANewDayStoresTheDayFirst() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), 8);
    f.module.appendRecord(Diary::Day);
    f.module.appendRecord(Diary::CrewRow);
    QCOMPARE(f.module.days()->state(), DataSet::State::Browse);
    // The key is read after the crew row is appended, because the day had no stored key before it
    // was posted.
    const qint64 key = f.docs("hd_did")->asInteger();
    QVERIFY(key > 0);
    QCOMPARE(f.crew("hd_did")->asInteger(), key);
    f.module.saveRecords();
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 1);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), 1);
}

// With no day in the diary, a crew row that was appended and edited is dropped on save: the crew
// rows return to Browse, empty, and nothing reaches JrnlClassStatus.
void TestDiary::crewRowWithoutAnyDayIsDiscarded() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), 8);
    f.module.appendRecord(Diary::CrewRow);
    f.crew("hd_part")->setValue(QStringLiteral("一层"));
    f.module.saveRecords();
    QCOMPARE(f.module.crewRows()->state(), DataSet::State::Browse);
    QVERIFY(f.module.crewRows()->isEmpty());
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), 0);
}

// A crew added with a null size is held as 0 (qlonglong) in the roster data set and is written as
// 0 to the file.
void TestDiary::rosterRowWithoutSizeStoresZero() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), QVariant());
    QCOMPARE(f.module.crewRoster()->fieldByName(QStringLiteral("hd_total"))->value(), QVariant(qlonglong(0)));
    // A second connection reads the table directly, so the zero is what was written rather than
    // only what the data set shows.
    auto other = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
    QCOMPARE(other->select(QStringLiteral("SELECT hd_total FROM JrnlClassDocs")).rows.at(0).at(0),
             QVariant(qlonglong(0)));
}

// A crew row keeps its own hd_total and texts when the roster crew is edited or deleted; only the
// name and person in charge, which it shows from the roster, go.
void TestDiary::crewRowsKeepTheirCopiesWhenTheRosterChanges() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 9));
    // Twenty characters of name: the crew rows show the first ten.
    f.addCrew(QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), 12, QStringLiteral("负责人甲乙丙丁"));
    f.module.appendRecord(Diary::CrewRow);
    f.crew("hd_item")->setValue(QStringLiteral("混凝土"));
    f.crew("hd_part")->setValue(QStringLiteral("三层"));
    f.crew("hd_problem")->setValue(QStringLiteral("完成"));
    f.module.saveRecords();
    // The person in charge has seven characters, and the row shows the first five.
    QCOMPARE(f.crew("hd_cname")->asString(), QStringLiteral("一二三四五六七八九十"));
    QCOMPARE(f.crew("hd_charge")->asString(), QStringLiteral("负责人甲乙"));

    DataSet* roster = f.module.crewRoster();
    roster->edit();
    // Raising the roster size from 12 to 20 after the crew row was saved leaves the row's hd_total
    // at 12.
    roster->fieldByName(QStringLiteral("hd_total"))->setValue(20);
    roster->post();
    QCOMPARE(f.crew("hd_total")->asInteger(), 12);

    // Deletes the roster's current record, the crew used above; afterwards the row's name is null
    // and its person in charge empty, while totals, item, part and problem stay.
    roster->deleteRecord();
    QVERIFY(f.crew("hd_cname")->isNull());
    QVERIFY(f.crew("hd_charge")->asString().isEmpty());
    QCOMPARE(f.crew("hd_total")->asInteger(), 12);
    QCOMPARE(f.crew("hd_actual")->asInteger(), 12);
    QCOMPARE(f.crew("hd_item")->asString(), QStringLiteral("混凝土"));
    QCOMPARE(f.crew("hd_part")->asString(), QStringLiteral("三层"));
    QCOMPARE(f.crew("hd_problem")->asString(), QStringLiteral("完成"));
}

// Deleting a day keeps its crew row in JrnlClassStatus, so the count stays 1, but later days get
// larger hd_did keys, so that row never attaches to a new day.
void TestDiary::deletingADayLeavesItsCrewRowsToNoOtherDay() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), 8);
    f.addDay(day(2026, 12, 8));
    f.addDay(day(2026, 12, 9));
    // The crew row goes to the 9 December day, the current one after the second addDay, and that
    // day is the one deleted below.
    f.module.appendRecord(Diary::CrewRow);
    f.module.saveRecords();
    const qint64 deleted = f.docs("hd_did")->asInteger();
    f.module.deleteRecord(Diary::Day);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), 1);

    f.module.closeDiary();
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 10));
    // The new day's key is above the deleted day's key even after reopening, and it shows no crew
    // rows.
    QVERIFY(f.docs("hd_did")->asInteger() > deleted);
    QVERIFY(f.module.crewRows()->isEmpty());
}

// dayCount walks the shown days, returns their number and leaves the cursor on the last one, so
// the crew rows shown are that day's.
void TestDiary::countDocsCountsShownDaysAndEndsOnTheLast() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    QCOMPARE(f.module.dayCount(), 0);
    f.addCrew(QStringLiteral("钢筋班"), 8);
    for (int d = 1; d <= 3; ++d) {
        f.addDay(day(2026, 12, d));
        // Each day gets one crew row whose part is the day number; none of these is saved
        // explicitly, yet the later count shows all three stored.
        f.module.appendRecord(Diary::CrewRow);
        f.crew("hd_part")->setValue(QString::number(d));
    }
    f.module.days()->first();
    QCOMPARE(f.module.dayCount(), 3);
    // recNo is zero-based, so 2 is the third and last of the three days.
    QCOMPARE(f.module.days()->recNo(), 2);
    // The crew rows follow the day the walk ended on.
    QCOMPARE(f.crew("hd_part")->asString(), QStringLiteral("3"));
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), 3);
}

// Days are added in the order 2, 3, 1 December; an ascending or descending sort orders them by
// hd_date, and an empty sort string returns to the order in which they were stored.
void TestDiary::sortDocsCyclesBackToTheFileOrder() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    const QList<QDate> fileOrder{QDate(2026, 12, 2), QDate(2026, 12, 3), QDate(2026, 12, 1)};
    for (const QDate& d : fileOrder)
        f.addDay(QDateTime(d, QTime(0, 0), Qt::UTC));
    f.module.sortDays(QStringLiteral("hd_date ASC"));
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 1), QDate(2026, 12, 2), QDate(2026, 12, 3)}));
    f.module.sortDays(QStringLiteral("hd_date DESC"));
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 3), QDate(2026, 12, 2), QDate(2026, 12, 1)}));
    f.module.sortDays(QString());
    QCOMPARE(f.shownDates(), fileOrder);
}

// On an empty diary, deleting either kind, saving, appending with 2 and deleting with -1 leave no
// day, keep Browse and store nothing.
void TestDiary::emptyOperationsDoNothing() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.module.deleteRecord(Diary::Day);
    f.module.deleteRecord(Diary::CrewRow);
    f.module.saveRecords();
    f.module.appendRecord(2);
    f.module.deleteRecord(-1);
    QVERIFY(f.module.days()->isEmpty());
    QCOMPARE(f.module.days()->state(), DataSet::State::Browse);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 0);
}

// A save that fails leaves the new day in Insert with its text, so the same save succeeds once the
// table is back.
void TestDiary::aFailedSaveLeavesTheDayPending() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.module.appendRecord(Diary::Day);
    f.docs("hd_fair")->setValue(QStringLiteral("今天浇筑二层楼板"));
    auto other = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
    // Renaming the table through another connection makes the module's write fail.
    other->executeScript(QStringLiteral("ALTER TABLE JrnlDocs RENAME TO Away"));
    QVERIFY_THROWS_EXCEPTION(DataError, f.module.saveRecords());
    QCOMPARE(f.module.days()->state(), DataSet::State::Insert);
    QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("今天浇筑二层楼板"));
    other->executeScript(QStringLiteral("ALTER TABLE Away RENAME TO JrnlDocs"));
    f.module.saveRecords();
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 1);
}

// Each row sets one filter and lists, as letters A to D, the days expected to be shown. Mode 0
// ignores dates, mode 1 keeps one weekday (Monday 1 to Sunday 7) and mode 2 keeps a date range;
// mode 5 filters nothing, keyword included. Field 0 searches every section and 1 to 8 search one,
// in the order of CopyFixture::fieldNames. For example, "keyword in section 7" finds 钢筋 only in
// D's hd_device.
void TestDiary::filterSelectsDays_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("days"); // letters of the days shown, in file order

    // Passed as both dates in rows whose mode does not use a range.
    const QDateTime none = day(1899, 12, 30);
    QTest::newRow("all days") << 0 << 1 << none << none << 0 << QString() << QStringLiteral("ABCD");
    QTest::newRow("Mondays") << 1 << 1 << none << none << 0 << QString() << QStringLiteral("A");
    QTest::newRow("Saturdays") << 1 << 6 << none << none << 0 << QString() << QStringLiteral("C");
    QTest::newRow("Sundays are day 7") << 1 << 7 << none << none << 0 << QString() << QStringLiteral("D");
    QTest::newRow("no such weekday") << 1 << 8 << none << none << 0 << QString() << QString();
    // Both ends count: 9 and 12 December keep B and C, while the range does not reach A on 7
    // December or D on 13 December.
    QTest::newRow("range, both ends in") << 2 << 1 << day(2026, 12, 9) << day(2026, 12, 12) << 0 << QString()
                                         << QStringLiteral("BC");
    QTest::newRow("range of one day") << 2 << 1 << day(2026, 12, 12) << day(2026, 12, 12) << 0 << QString()
                                      << QStringLiteral("C");
    QTest::newRow("range reversed") << 2 << 1 << day(2026, 12, 12) << day(2026, 12, 9) << 0 << QString() << QString();
    // Only the date part of the ends counts, so 18:00 on the 9th to 06:00 on the 12th still keeps
    // B and C.
    QTest::newRow("range ignores the time of day")
        << 2 << 1 << day(2026, 12, 9, 18) << day(2026, 12, 12, 6) << 0 << QString() << QStringLiteral("BC");
    QTest::newRow("keyword in any section")
        << 0 << 1 << none << none << 0 << QStringLiteral("钢筋") << QStringLiteral("AD");
    QTest::newRow("keyword in section 1")
        << 0 << 1 << none << none << 1 << QStringLiteral("钢筋") << QStringLiteral("A");
    QTest::newRow("keyword in section 7")
        << 0 << 1 << none << none << 7 << QStringLiteral("钢筋") << QStringLiteral("D");
    QTest::newRow("keyword only in section 8")
        << 0 << 1 << none << none << 0 << QStringLiteral("塔吊维修") << QStringLiteral("B");
    QTest::newRow("notices only") << 0 << 1 << none << none << 3 << QStringLiteral("塔吊") << QStringLiteral("D");
    // C splits 整 and 改 by \r\n, \n and \r in three sections, so only A, whose notice holds them
    // together, matches.
    QTest::newRow("never across a line break")
        << 0 << 1 << none << none << 0 << QStringLiteral("整改") << QStringLiteral("A");
    // A keyword that itself holds a line break matches nothing, even though A's text holds those
    // exact characters.
    QTest::newRow("keyword holding a line break")
        << 0 << 1 << none << none << 0 << QStringLiteral("混凝土\r\n绑扎") << QString();
    // Matching is case-sensitive: crane finds only C's plan and Crane only B's fair text.
    QTest::newRow("small letters") << 0 << 1 << none << none << 0 << QStringLiteral("crane") << QStringLiteral("C");
    QTest::newRow("capital letters") << 0 << 1 << none << none << 0 << QStringLiteral("Crane") << QStringLiteral("B");
    // B's hd_change holds a NUL between two halves; the half before it is found in section 6, the
    // half after it is not found in any section.
    QTest::newRow("text before NUL") << 0 << 1 << none << none << 6 << QStringLiteral("前半") << QStringLiteral("B");
    QTest::newRow("text after NUL") << 0 << 1 << none << none << 0 << QStringLiteral("后半") << QString();
    // A section number outside 0 to 8 shows nothing when a keyword is given, and everything when
    // there is none.
    QTest::newRow("section out of range") << 0 << 1 << none << none << 9 << QStringLiteral("钢筋") << QString();
    QTest::newRow("section out of range, no keyword")
        << 0 << 1 << none << none << -1 << QString() << QStringLiteral("ABCD");
    // Conditions combine: only D is both a Sunday and holds 钢筋, and only D holds 钢筋 between 8 and
    // 13 December, since A falls on 7 December.
    QTest::newRow("keyword and weekday") << 1 << 7 << none << none << 0 << QStringLiteral("钢筋")
                                         << QStringLiteral("D");
    QTest::newRow("keyword and range") << 2 << 1 << day(2026, 12, 8) << day(2026, 12, 13) << 0 << QStringLiteral("钢筋")
                                       << QStringLiteral("D");
    QTest::newRow("unknown mode lets all through")
        << 5 << 1 << none << none << 0 << QStringLiteral("钢筋") << QStringLiteral("ABCD");
}

// Four days, A to D, are stored in date order, the filter is applied, and the dates shown are
// turned back into letters so they can be compared with the row.
void TestDiary::filterSelectsDays() {
    QFETCH(int, mode);
    QFETCH(int, weekday);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(QString, days);

    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 7),
             {{"hd_fair", QStringLiteral("浇筑混凝土\r\n绑扎钢筋")}, {"hd_notify", QStringLiteral("监理要求整改")}});
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("Crane检查")},
                                {"hd_equipment", QStringLiteral("塔吊维修")},
                                {"hd_change", QStringLiteral("前半") + QChar(0) + QStringLiteral("后半")}});
    f.addDay(day(2026, 12, 12), {{"hd_fair", QStringLiteral("整\r\n改")},
                                 {"hd_meeting", QStringLiteral("整\n改")},
                                 {"hd_file", QStringLiteral("整\r改")},
                                 {"hd_plan", QStringLiteral("crane")}});
    f.addDay(day(2026, 12, 13), {{"hd_notify", QStringLiteral("塔吊")}, {"hd_device", QStringLiteral("钢筋进场")}});
    const QMap<QDate, QChar> letters{{QDate(2026, 12, 7), QLatin1Char('A')},
                                     {QDate(2026, 12, 9), QLatin1Char('B')},
                                     {QDate(2026, 12, 12), QLatin1Char('C')},
                                     {QDate(2026, 12, 13), QLatin1Char('D')}};

    f.module.setFilter(mode, weekday, start, end, field, keyword);
    QString shown;
    for (const QDate& d : f.shownDates())
        shown += letters.value(d);
    QCOMPARE(shown, days);
    // dayCount agrees with the number of days shown.
    QCOMPARE(f.module.dayCount(), days.size());
    if (!days.isEmpty()) {
        // Moving to the first shown record lands on the first letter expected, so the cursor is
        // among the filtered days.
        f.module.days()->first();
        QCOMPARE(letters.value(f.docs("hd_date")->asDateTime().date()), days.front());
    }

    // Show-all brings every day back.
    f.module.setFilter(0, 1, day(1899, 12, 30), day(1899, 12, 30), 1, QString());
    QCOMPARE(f.module.dayCount(), 4);
}

// Setting a filter while a new day is in Insert posts it first, so two days are stored and the
// filter sees the unsaved text, showing only that day.
void TestDiary::filterEndsAPendingEdit() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 7));
    f.module.appendRecord(Diary::Day);
    f.docs("hd_fair")->setValue(QStringLiteral("未保存的记事"));
    // In mode 0 the two dates are ignored, and only the keyword selects.
    f.module.setFilter(0, 1, day(2026, 1, 1), day(2026, 1, 1), 0, QStringLiteral("未保存"));
    QCOMPARE(f.module.days()->state(), DataSet::State::Browse);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), 2);
    QCOMPARE(f.module.dayCount(), 1);
}

// A filter set while one diary is open stays in force after closing it and opening another, so the
// second diary reopens showing only its one day with 钢筋 in the plan.
void TestDiary::filterOutlivesSignOutAndSignIn() {
    DiaryFixture f;
    const QString second = QStringLiteral("87654321.mdb");
    f.world.makeDiary(second);
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 7), {{"hd_fair", QStringLiteral("甲的钢筋")}});
    f.addDay(day(2026, 12, 8));
    f.module.setFilter(0, 1, day(2026, 1, 1), day(2026, 1, 1), 0, QStringLiteral("钢筋"));
    QCOMPARE(f.module.dayCount(), 1);
    f.module.closeDiary();

    f.module.openDiary(second);
    // Of the three November days, only 2 November holds 钢筋 in hd_plan.
    for (int d = 1; d <= 3; ++d)
        f.addDay(day(2026, 11, d), {{"hd_plan", d == 2 ? QStringLiteral("乙的钢筋") : QStringLiteral("无")}});
    f.module.closeDiary();
    f.module.openDiary(second);
    QCOMPARE(f.module.dayCount(), 1);
    QCOMPARE(f.docs("hd_plan")->asString(), QStringLiteral("乙的钢筋"));
}

namespace {

// hd_date of every day as the file holds it, quoted by the engine, in the order of the keys.
QStringList storedDates(const QString& path) {
    // The connection uses the default password, as the fixture's file does in these tests.
    QStringList dates;
    const auto db = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
    // SQLite's quote() turns each stored value into an SQL literal, so text appears in single
    // quotes and a stored value's exact form can be compared; ORDER BY hd_did lists days in the
    // order they were stored.
    for (const SqlRow& row : db->select(QStringLiteral("SELECT quote(hd_date) FROM JrnlDocs ORDER BY hd_did")).rows)
        dates << QString::fromUtf8(row.at(0).toByteArray());
    return dates;
}

} // namespace

// Each row is a date whose year lies outside 1 to 9999, given as a QDate, a QDateTime or ISO text.
void TestDiary::datesOutsideYearsOneTo9999AreRefused_data() {
    QTest::addColumn<QVariant>("date");
    QTest::newRow("year 10000") << QVariant(QDate(10000, 1, 1));
    QTest::newRow("year 10000 with a time") << QVariant(QDateTime(QDate(10000, 3, 4), QTime(9, 0), Qt::UTC));
    QTest::newRow("year -1") << QVariant(QDate(-1, 12, 31));
    QTest::newRow("year 0") << QVariant(QDate(0, 6, 1));
    QTest::newRow("year 0 as text") << QVariant(QStringLiteral("0000-06-01"));
}

// A refused date leaves the day as it was, on a stored day and on a new one.
void TestDiary::datesOutsideYearsOneTo9999AreRefused() {
    QFETCH(QVariant, date);
    DiaryFixture f;
    // Pins today at 10 December, so the day appended later has a known default date.
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 9));

    // The stored 9 December day is put in edit so its date can be set.
    f.module.days()->edit();
    // Setting the refused date throws a DataError and leaves hd_date and its weekday (三,
    // Wednesday) as they were; the same edit can still change another field and be saved.
    QVERIFY_THROWS_EXCEPTION(DataError, f.docs("hd_date")->setValue(date));
    QCOMPARE(f.docs("hd_date")->asDateTime(), day(2026, 12, 9));
    QCOMPARE(f.docs("hd_dayofweek")->asString(), QStringLiteral("三"));
    f.docs("hd_fair")->setValue(QStringLiteral("改过的记事"));
    f.module.saveRecords();

    f.module.appendRecord(Diary::Day);
    // A new day refuses the date too and keeps its default of today, 10 December.
    QVERIFY_THROWS_EXCEPTION(DataError, f.docs("hd_date")->setValue(date));
    QCOMPARE(f.docs("hd_date")->asDateTime(), day(2026, 12, 10));
    f.module.saveRecords();

    // Only the two valid dates reach the file, as quoted SQL literals in key order.
    QCOMPARE(storedDates(f.path), QStringList({QStringLiteral("'2026-12-09'"), QStringLiteral("'2026-12-10'")}));
    f.module.closeDiary();
    f.module.openDiary(DiaryFile);
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 9), QDate(2026, 12, 10)}));
}

void TestDiary::dayWithoutAReadableDateStillOpens_data() {
    // The literal is pasted unchanged into an INSERT, so a row can hold a date value the module
    // could never write.
    QTest::addColumn<QString>("stored"); // an SQL literal
    QTest::newRow("empty text") << QStringLiteral("''");
    QTest::newRow("not a date") << QStringLiteral("'not a date'");
    QTest::newRow("five-digit year") << QStringLiteral("'10000-01-01'");
    QTest::newRow("no such day") << QStringLiteral("'2026-02-30'");
}

// A diary holding a day whose date cannot be read opens, shows that day with
// an empty date, sorts and filters it, and saves its other fields.
void TestDiary::dayWithoutAReadableDateStillOpens() {
    QFETCH(QString, stored);
    DiaryFixture f;
    // Stores three days in this order: 9 December, the unreadable one, then 7 December.
    SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword())
        ->executeScript(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-12-09', '甲'), "
                                       "(%1, '无日期的钢筋'), ('2026-12-07', '乙')")
                            .arg(stored));

    f.module.openDiary(DiaryFile);
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 9), QDate(), QDate(2026, 12, 7)}));
    // recNo 1 is the middle row, the one with the unreadable date.
    f.module.days()->setRecNo(1);
    QVERIFY(f.docs("hd_date")->isNull());
    QCOMPARE(f.docs("hd_date")->asString(), QString());
    QVERIFY(f.docs("hd_dayofweek")->isNull());
    QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("无日期的钢筋"));

    // The empty date sorts before every real date ascending and after them descending.
    f.module.sortDays(QStringLiteral("hd_date ASC"));
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(), QDate(2026, 12, 7), QDate(2026, 12, 9)}));
    f.module.sortDays(QStringLiteral("hd_date DESC"));
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 9), QDate(2026, 12, 7), QDate()}));
    f.module.sortDays(QString());

    // A range over all of 2026 leaves the undated day out.
    f.module.setFilter(2, 1, day(2026, 1, 1), day(2026, 12, 31), 0, QString());
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 9), QDate(2026, 12, 7)}));
    // Weekday 3 keeps only 9 December, a Wednesday; 7 December is a Monday, and the undated day
    // has no weekday.
    f.module.setFilter(1, 3, day(1899, 12, 30), day(1899, 12, 30), 0, QString());
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 9)}));
    // A keyword search still finds the undated day by its text.
    f.module.setFilter(0, 1, day(1899, 12, 30), day(1899, 12, 30), 0, QStringLiteral("钢筋"));
    QCOMPARE(f.shownDates(), QList<QDate>({QDate()}));

    // Saving another field leaves the stored date as it was; setting a date replaces it.
    f.module.days()->edit();
    f.docs("hd_fair")->setValue(QStringLiteral("补记的钢筋"));
    f.module.saveRecords();
    QCOMPARE(storedFairs(f.path),
             QStringList({QStringLiteral("甲"), QStringLiteral("补记的钢筋"), QStringLiteral("乙")}));
    // Saving only hd_fair rewrites that field and leaves the stored date literal exactly as it was
    // inserted.
    QCOMPARE(storedDates(f.path).at(1), stored);
    f.module.days()->edit();
    // Setting a valid date replaces the unreadable value, written as a normal date literal.
    f.docs("hd_date")->setValue(QDate(2026, 12, 8));
    f.module.saveRecords();
    QCOMPARE(storedDates(f.path).at(1), QStringLiteral("'2026-12-08'"));

    // Filters outlive closing, so this clears the filter so that all three days are listed after
    // reopening.
    f.module.setFilter(0, 1, day(1899, 12, 30), day(1899, 12, 30), 0, QString());
    f.module.closeDiary();
    f.module.openDiary(DiaryFile);
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 12, 9), QDate(2026, 12, 8), QDate(2026, 12, 7)}));
}

// Keyword filtering leaves no file in the fixture's temporary folder and changes no entry in the
// data folder.
void TestDiary::queryLeavesNoTextOutsideTheDiary() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 7), {{"hd_notify", QStringLiteral("第一天的通知")}});
    f.addDay(day(2026, 12, 8), {{"hd_notify", QStringLiteral("第二天\r\n的通知")}});
    // Lists the data folder with hidden entries included, so any file that filtering created would
    // show in the comparison.
    const QStringList before = QDir(f.world.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    // A notices-only search with no match, followed by a search of every section that matches both
    // days, including the second, whose notice holds 的通知 after a line break.
    f.module.setFilter(0, 1, day(2026, 1, 1), day(2026, 1, 1), 3, QStringLiteral("不存在"));
    f.module.setFilter(0, 1, day(2026, 1, 1), day(2026, 1, 1), 0, QStringLiteral("的通知"));
    QCOMPARE(f.module.dayCount(), 2);
    f.module.closeDiary();

    // The temporary folder of the fixture stays empty, and the data folder holds what it held.
    QCOMPARE(QDir(f.temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(f.world.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
}

// A diary whose latest day, 8 December, has texts in every section and two
// crew rows; a crew of a third row was taken off the roster since.
struct CopyFixture : DiaryFixture {
    // Today is pinned at 9 December; three crews are added, then days on 1 and 8 December, the
    // latter with 前一天N in section N. One crew row per roster record goes to 8 December with
    // attendance 3, 4 and 5 and numbered item, part and problem, each saved in turn. Deleting the
    // third crew, 已走班, leaves its row pointing to no roster crew. The ascending sort and the range
    // showing only 1 December mean the latest day is neither shown nor current when the copy
    // starts.
    CopyFixture() {
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(8, 0)));
        module.openDiary(DiaryFile);
        addCrew(QStringLiteral("钢筋班"), 12, QStringLiteral("李明"));
        addCrew(QStringLiteral("木工班"), 8, QStringLiteral("王强"));
        addCrew(QStringLiteral("已走班"), 5);
        addDay(day(2026, 12, 1), {{"hd_equipment", QStringLiteral("旧机具")}});
        QList<QPair<const char*, QString>> sections;
        for (int section = 1; section <= SectionCount; ++section)
            sections.append({fieldNames.at(section - 1), QStringLiteral("前一天%1").arg(section)});
        addDay(day(2026, 12, 8), sections);
        for (int crew = 0; crew < 3; ++crew) {
            // The roster's current record decides which crew the next row copies, so this walks
            // records 0, 1 and 2.
            module.crewRoster()->setRecNo(crew);
            module.appendRecord(Diary::CrewRow);
            this->crew("hd_actual")->setValue(crew + 3);
            this->crew("hd_item")->setValue(QStringLiteral("项目%1").arg(crew));
            this->crew("hd_part")->setValue(QStringLiteral("部位%1").arg(crew));
            this->crew("hd_problem")->setValue(QStringLiteral("情况%1").arg(crew));
            module.saveRecords();
        }
        // The last crew leaves the roster.
        module.crewRoster()->setRecNo(2);
        module.crewRoster()->deleteRecord();
        // Listed in another order, with the latest day not shown.
        module.sortDays(QStringLiteral("hd_date ASC"));
        // Weekday 0 is passed but unused, since mode 2 filters by the range.
        module.setFilter(2, 0, day(2026, 12, 1), day(2026, 12, 1), 0, QString());
    }
    // Resets the clock when the fixture is destroyed, so a pinned time does not reach the next
    // test.
    ~CopyFixture() { Clock::resetNow(); }

    // Section N is fieldNames[N-1], the same numbering the filter and CarryForward::sections use.
    const QList<const char*> fieldNames{"hd_fair",    "hd_plan",   "hd_notify", "hd_file",
                                        "hd_meeting", "hd_change", "hd_device", "hd_equipment"};

    // The crew rows stored for the day of that date: crew name, attendance,
    // item, part, description.
    QStringList storedCrewRows(const QDate& date) const {
        // Opens with the world's password rather than AppSettings' default.
        auto other = SqlCipherConnection::open(path, world.password());
        QStringList rows;
        // Joins each crew row to its day by hd_did and picks the day by the first ten characters
        // of the stored hd_date; the LEFT JOIN to the roster yields a null name for a crew since
        // deleted. Rows come in hd_cid order.
        for (const SqlRow& row :
             other
                 ->select(QStringLiteral("SELECT c.hd_name, s.hd_actual, s.hd_item, s.hd_part, s.hd_problem FROM "
                                         "JrnlClassStatus s JOIN JrnlDocs d ON d.hd_did = s.hd_did LEFT JOIN "
                                         "JrnlClassDocs c ON c.hd_sid = s.hd_sid WHERE substr(d.hd_date, 1, 10) = ?1 "
                                         "ORDER BY s.hd_cid"),
                          {date.toString(Qt::ISODate)})
                 .rows) {
            QStringList cells;
            for (const QVariant& cell : row)
                cells << (cell.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(cell.toByteArray())
                                                                        : cell.toString());
            rows << cells.join(u'/');
        }
        return rows;
    }
};

// The copy date is the day after the latest stored day or today, whichever is later. With the
// latest on 8 December: today 9 December gives 9 December, today 20 December gives 20 December,
// and today 3 December still gives 9 December.
void TestDiary::copyDateFollowsTheLatestDay_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("the day after the latest") << QDate(2026, 12, 9) << QDate(2026, 12, 9);
    QTest::newRow("the latest is long ago") << QDate(2026, 12, 20) << QDate(2026, 12, 20);
    QTest::newRow("the latest is ahead of today") << QDate(2026, 12, 3) << QDate(2026, 12, 9);
}

void TestDiary::copyDateFollowsTheLatestDay() {
    QFETCH(QDate, today);
    QFETCH(QDate, expected);
    CopyFixture f;
    // Overrides the 9 December pinned by CopyFixture, after the fixture has finished building the
    // diary.
    Clock::setFixedNow(today.startOfDay());
    QCOMPARE(f.module.copyDate(), expected);
    // The copied day takes the same date that copyDate reports.
    f.module.copyPreviousDay(CarryForward());
    QCOMPARE(f.docs("hd_date")->asDateTime().date(), expected);
}

// Each row pairs a carry-forward choice with the eight section texts of the new day and the stored
// crew rows. The default carries only section 8 and every crew field, so the rows keep attendance
// 3 and 4. Only two rows come across, because the third crew left the roster.
void TestDiary::copyCarriesWhatWasChosen_data() {
    QTest::addColumn<CarryForward>("choice");
    QTest::addColumn<QStringList>("sections"); // the eight sections of the new day
    QTest::addColumn<QStringList>("crewRows");

    const QString e;
    QTest::newRow("the defaults: equipment, every crew field")
        << CarryForward() << QStringList{e, e, e, e, e, e, e, QStringLiteral("前一天8")}
        << QStringList{QStringLiteral("钢筋班/3/项目0/部位0/情况0"), QStringLiteral("木工班/4/项目1/部位1/情况1")};
    CarryForward some;
    // Numbers that are no section, and one twice, are passed over.
    some.sections = {2, 0, 1, 9, 2};
    // Without attendance, each row takes its crew's roster size, 12 and 8, instead of the 3 and 4
    // recorded; without problem, that field is empty.
    some.attendance = false;
    some.problem = false;
    QTest::newRow("plan and notes, crews with item and part")
        << some << QStringList{QStringLiteral("前一天1"), QStringLiteral("前一天2"), e, e, e, e, e, e}
        << QStringList{QStringLiteral("钢筋班/12/项目0/部位0/"), QStringLiteral("木工班/8/项目1/部位1/")};
    CarryForward none;
    // Clears the sections so that no text at all is carried, not even the default equipment
    // section.
    none.sections.clear();
    none.attendance = none.item = none.part = none.problem = false;
    QTest::newRow("the crews alone") << none << QStringList{e, e, e, e, e, e, e, e}
                                     << QStringList{QStringLiteral("钢筋班/12///"), QStringLiteral("木工班/8///")};
}

// copyPreviousDay reports two crew rows carried, fills the new day's sections as chosen, and
// leaves weather and temperatures at a new day's defaults. Saving stores the rows on 9 December,
// the crew grid shows them, and 8 December keeps all three of its own.
void TestDiary::copyCarriesWhatWasChosen() {
    QFETCH(CarryForward, choice);
    QFETCH(QStringList, sections);
    QFETCH(QStringList, crewRows);
    CopyFixture f;
    QCOMPARE(f.module.copyPreviousDay(choice).crewRows, 2);
    QStringList texts;
    for (const char* field : f.fieldNames)
        texts << f.docs(field)->asString();
    QCOMPARE(texts, sections);
    // Weather and temperatures are a new day's.
    QCOMPARE(f.docs("hd_amw")->asString(), QStringLiteral("晴"));
    QCOMPARE(f.docs("hd_ltemp")->asInteger(), 10);
    f.module.saveRecords();
    // Rows are looked up by the new day's date, 9 December, which is today in the fixture.
    QCOMPARE(f.storedCrewRows(QDate(2026, 12, 9)), crewRows);
    // The crew grid shows them with their day.
    QCOMPARE(f.module.crewRows()->recordCount(), 2);
    QCOMPARE(f.crew("hd_cname")->asString(), QStringLiteral("钢筋班"));
    // The day copied from keeps its own.
    QCOMPARE(f.storedCrewRows(QDate(2026, 12, 8)).size(), 3);
}

// A copied day and its carried crew rows stay unsaved until saveRecords; cancelling clears both,
// so the next new day is stored with no crew rows.
void TestDiary::copiedDayIsPendingUntilSaved() {
    CopyFixture f;
    const qlonglong days = f.storedCount(QStringLiteral("JrnlDocs"));
    const qlonglong crewRows = f.storedCount(QStringLiteral("JrnlClassStatus"));
    f.module.copyPreviousDay(CarryForward());
    QVERIFY(f.module.hasPendingEdits());
    // Two carried rows wait in memory while neither table's count has changed.
    QCOMPARE(f.module.pendingCarriedCrewRows(), 2);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), days);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), crewRows);
    f.module.cancelPendingEdits();
    QVERIFY(!f.module.hasPendingEdits());
    QCOMPARE(f.module.pendingCarriedCrewRows(), 0);
    // Nothing of it comes back with the next new day.
    f.module.appendRecord(Diary::Day);
    f.docs("hd_fair")->setValue(QStringLiteral("新的一天"));
    f.module.saveRecords();
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), days + 1);
    QCOMPARE(f.storedCount(QStringLiteral("JrnlClassStatus")), crewRows);
}

// The copied day and its crew rows are saved together: if the crew rows cannot be written, the day
// is not stored either, and it stays in Insert with both rows still waiting, so the same save
// succeeds later.
void TestDiary::copiedCrewRowsAreStoredWithTheirDayOrNotAtAll() {
    CopyFixture f;
    const qlonglong days = f.storedCount(QStringLiteral("JrnlDocs"));
    f.module.copyPreviousDay(CarryForward());
    // The crew rows cannot be written: the day must not be stored either.
    auto other = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
    // Renames the crew row table through another connection so that only the crew rows' write
    // fails.
    other->executeScript(QStringLiteral("ALTER TABLE JrnlClassStatus RENAME TO Away"));
    QVERIFY_THROWS_EXCEPTION(DataError, f.module.saveRecords());
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), days);
    QCOMPARE(f.module.days()->state(), DataSet::State::Insert);
    QCOMPARE(f.module.pendingCarriedCrewRows(), 2);
    other->executeScript(QStringLiteral("ALTER TABLE Away RENAME TO JrnlClassStatus"));
    f.module.saveRecords();
    QCOMPARE(f.storedCount(QStringLiteral("JrnlDocs")), days + 1);
    QCOMPARE(f.storedCrewRows(QDate(2026, 12, 9)).size(), 2);
}

// Deleting the unsaved copied day drops its carried rows, so a fresh day for the same date is
// saved without them.
void TestDiary::carriedRowsGoOnlyWithTheirOwnDay() {
    CopyFixture f;
    f.module.copyPreviousDay(CarryForward());
    // The copied day is dropped as a new day is: by deleting it.
    f.module.deleteRecord(Diary::Day);
    QCOMPARE(f.module.pendingCarriedCrewRows(), 0);
    f.module.appendRecord(Diary::Day);
    f.docs("hd_fair")->setValue(QStringLiteral("新的一天"));
    f.module.saveRecords();
    QCOMPARE(f.storedCrewRows(QDate(2026, 12, 9)), QStringList());
}

// Builds a QCoreApplication without a GUI and runs every test slot of TestDiary.
QTEST_GUILESS_MAIN(TestDiary)
#include "tst_diary.moc"
