/*
 * Exercises the file operations on encrypted diary databases: copying a template to a new file,
 * exporting an open diary, importing a copy over the live diary with timestamped backups and
 * pruning, re-keying, listing backups, and the check that refuses any file the program could not
 * have written itself. Each test builds a throwaway world with TestWorld or DiaryFixture, lays out
 * files on disk, calls one DiaryFiles function, and then compares bytes and folder listings taken
 * before and after. This is how a refused or failed operation is shown to leave the diary and its
 * folder as they were. The helpers in the anonymous namespace list folders, run imports with the
 * default password, read permission bits and produce bad source files. Clock::setFixedNow pins the
 * moment that backup names are built from, so those names can be asserted exactly.
 */
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DataError.h"
#include "store/DiaryFiles.h"
#include "store/PhotoStore.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "util/DiaryFixture.h"
#include "util/FileSizeLimit.h"
#include "util/HostileJpeg.h"
#include "util/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each kind of source file that makeSource writes and the import check must refuse;
// importRefused_data pairs each kind with the text expected in the refusal.
enum class Source { Missing, Empty, Text, Registry, OtherKey, Truncated, Damaged, MissingColumn };

// Lists every entry of the folder, including hidden files and subfolders, sorted by name.
// Comparing these lists before and after an operation is how the tests catch a leftover temporary
// or backup file, and the sorting is why expected lists are sorted before they are compared.
QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Imports with the shared default password and returns the path of the backup made of the replaced
// diary; keep defaults to 10, the same as the backupKeep setting's default that
// keepLimitPrunesOldestOnly checks.
QString importInto(const QString& source, const QString& live, int keep = 10) {
    return DiaryFiles::importDiary(source, live, AppSettings::defaultDatabasePassword(), keep);
}

// The permission bits of a file, as chmod takes them.
mode_t modeOf(const QString& path) {
    // Zero-initialised so that a failed stat leaves st_mode at 0, which then matches no expected
    // mode.
    struct stat info {};
    stat(QFile::encodeName(path).constData(), &info);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so the result compares directly with a value such as mode_t(0600).
    return info.st_mode & 07777;
}

// A diary of many pages, so that cutting or spoiling a stretch of it hits data.
void fillDiary(DiaryFixture& f, int days) {
    // Day d gets a fair text carrying its number and a 600-character meeting text, so each added
    // day makes the file noticeably bigger; the dates lie in November, so days may run up to 30.
    for (int d = 1; d <= days; ++d)
        f.addDay(day(2026, 11, d), {{"hd_fair", QStringLiteral("晴%1").arg(d)}, {"hd_meeting", QString(600, u'会')}});
}

// Leaves at path a file that must not be taken for a diary.
void makeSource(Source kind, const QString& path, const QString& goodDiary, const TestWorld& world) {
    switch (kind) {
    // Writes nothing, so the source path does not exist.
    case Source::Missing:
        break;
    case Source::Empty:
        // A zero-byte file.
        TestWorld::writeBytes(path, QByteArray());
        break;
    case Source::Text:
        // Plain text cannot be opened with the key, so importRefused_data expects the same reason
        // here as for a diary made with another password.
        TestWorld::writeBytes(path, QByteArrayLiteral("2026-11-01 晴\r\n浇筑二层楼板。\r\n"));
        break;
    case Source::Registry:
        // A real database under the default key, but one that holds no JrnlDocs table, which is
        // the reason the refusal must name.
        QFile::copy(world.registryPath(), path);
        break;
    case Source::OtherKey:
        // A correct diary layout, encrypted with a key other than the default, so only the key is
        // wrong.
        Schema::createDiary(*SqlCipherConnection::create(path, QStringLiteral("another password")));
        break;
    case Source::Truncated: {
        // Keeps the first half of a filled diary's bytes; with twelve long days the cut falls
        // inside stored data rather than in empty space.
        const QByteArray whole = TestWorld::readBytes(goodDiary);
        TestWorld::writeBytes(path, whole.left(whole.size() / 2));
        break;
    }
    case Source::Damaged: {
        // Inverts 64 bytes starting at the middle of the file, which spoils pages without changing
        // the file's length.
        QByteArray bytes = TestWorld::readBytes(goodDiary);
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
        TestWorld::writeBytes(path, bytes);
        break;
    }
    case Source::MissingColumn: {
        // Drops the last column of the JrnlDocs definition; the expected reason names
        // hd_equipment, the column this removes.
        TableDef docs = Schema::JrnlDocs();
        docs.columns.removeLast();
        const auto db = SqlCipherConnection::create(path, AppSettings::defaultDatabasePassword());
        // Creates only these three tables with the default key, so the file opens and has the
        // right tables, but JrnlDocs lacks one column.
        db->executeScript(Schema::createTableSql(docs) + QLatin1Char(';') +
                          Schema::createTableSql(Schema::JrnlClassStatus()) + QLatin1Char(';') +
                          Schema::createTableSql(Schema::JrnlClassDocs()));
        break;
    }
    }
}

} // namespace

// Registers Source with Qt's type system so that it can serve as a QTest data column type.
Q_DECLARE_METATYPE(Source)

class TestDiaryFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A slot ending in _data fills the row table that QTest then runs the slot of the same name
    // against, once per row.
    void rekeyKeepsTheDiary();
    void rekeyRefusedLeavesTheFile_data();
    void rekeyRefusedLeavesTheFile();
    void copiesWhole();
    void refusesAndLeavesNothing_data();
    void refusesAndLeavesNothing();
    void exportThenImport();
    void exportWritesOneFileOnly();
    void exportFailureLeavesTarget_data();
    void exportFailureLeavesTarget();
    void exportIntoReadOnlyFolder();
    void twoUsersExportIntoOneFolder();
    void importRefused_data();
    void importRefused();
    void hostileFileRefused_data();
    void hostileFileRefused();
    void otherTextEncodingRefused();
    void versionsChecked_data();
    void versionsChecked();
    void ownDiaryPasses();
    void storedPicturesChecked_data();
    void storedPicturesChecked();
    void lastKeyIsGivenAndNoneBeyond_data();
    void lastKeyIsGivenAndNoneBeyond();
    void importFailureKeepsOldDiary_data();
    void importFailureKeepsOldDiary();
    void keepLimitPrunesOldestOnly_data();
    void keepLimitPrunesOldestOnly();
    void listsBackupsNewestFirst();
    void staleTemporariesRemovedAtOpen();
};

// copyNew must give a byte-for-byte copy of the template and add no other file to the target
// folder.
void TestDiaryFiles::copiesWhole() {
    TestWorld world;
    const QString target = world.path(QStringLiteral("UsersData/copy.mdb"));
    DiaryFiles::copyNew(world.templatePath(), target);
    // Equal bytes show that the copy is whole, not just the start of the file.
    QCOMPARE(TestWorld::readBytes(target), TestWorld::readBytes(world.templatePath()));
    QCOMPARE(QDir(world.path(QStringLiteral("UsersData"))).entryList(QDir::Files),
             QStringList{QStringLiteral("copy.mdb")});
}

// Each row is a source and target that copyNew must refuse; left is the UsersData listing expected
// afterwards, which in every row is just the old.mdb written before the call.
void TestDiaryFiles::refusesAndLeavesNothing_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("left");
    // The target is old.mdb itself, so this row checks that an existing file is not overwritten.
    QTest::newRow("target exists") << QStringLiteral("CommData/JrnlComm.mdb") << QStringLiteral("UsersData/old.mdb")
                                   << QStringList{QStringLiteral("old.mdb")};
    QTest::newRow("source missing") << QStringLiteral("CommData/none.mdb") << QStringLiteral("UsersData/new.mdb")
                                    << QStringList{QStringLiteral("old.mdb")};
    // A folder as the source must be refused rather than copied.
    QTest::newRow("source is a folder") << QStringLiteral("CommData") << QStringLiteral("UsersData/new.mdb")
                                        << QStringList{QStringLiteral("old.mdb")};
    // The target's parent folder does not exist, and copyNew must not create it.
    QTest::newRow("target folder missing")
        << QStringLiteral("CommData/JrnlComm.mdb") << QStringLiteral("UsersData/none/new.mdb")
        << QStringList{QStringLiteral("old.mdb")};
}

void TestDiaryFiles::refusesAndLeavesNothing() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QStringList, left);
    TestWorld world;
    const QString old = world.path(QStringLiteral("UsersData/old.mdb"));
    // Writing old.mdb first gives the "target exists" row a file to protect and lets the other
    // rows show that nothing was added beside it.
    QVERIFY(TestWorld::writeBytes(old, "old diary"));
    QVERIFY_THROWS_EXCEPTION(DataError, DiaryFiles::copyNew(world.path(source), world.path(target)));
    QCOMPARE(QDir(world.path(QStringLiteral("UsersData"))).entryList(QDir::Files), left);
    // The old file keeps its content even in the row where it is the target.
    QCOMPARE(TestWorld::readBytes(old), QByteArray("old diary"));
}

// The copy holds what was stored when it was made; importing it brings exactly
// that back and keeps the diary it replaced beside it, owner-only, named after
// the moment of the import. A second import keeps that backup too, also within
// the same second.
void TestDiaryFiles::exportThenImport() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴")}});
    f.addCrew(QStringLiteral("钢筋班"), 12);
    QTemporaryDir out;
    const QString copy = out.filePath(DiaryFile);
    // A file already sits at the target, so the export has to replace it; the listing that follows
    // shows no temporary file remains beside it.
    QVERIFY(TestWorld::writeBytes(copy, "earlier copy"));

    DiaryFiles::exportDiary(f.path, copy, AppSettings::defaultDatabasePassword());
    QCOMPARE(files(out.path()), QStringList{DiaryFile});
    // checkDiaryFile throws DataError on refusal, so reaching the next line means the copy passed.
    DiaryFiles::checkDiaryFile(copy, AppSettings::defaultDatabasePassword());
    QCOMPARE(storedFairs(copy), QStringList{QStringLiteral("晴")});

    // This day is stored after the export, so the copy lacks it; once the copy is imported the
    // live diary loses it and only the backup keeps it.
    f.addDay(day(2026, 12, 2), {{"hd_fair", QStringLiteral("雨")}});
    f.module.closeDiary();
    // Making the live diary readable by group and others shows that the 0600 mode checked on the
    // backup is set by the import and not inherited from the file.
    QVERIFY(QFile::setPermissions(f.path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = TestWorld::readBytes(f.path);
    const QDateTime moment(QDate(2026, 12, 13), QTime(15, 30));
    Clock::setFixedNow(moment);
    const QString first = importInto(copy, f.path);

    // With the clock fixed at 2026-12-13 15:30, the backup name gets the suffix
    // .20261213-153000.bak.
    QCOMPARE(first, DiaryFiles::backupPath(f.path, moment));
    QCOMPARE(QFileInfo(first).fileName(), DiaryFile + QStringLiteral(".20261213-153000.bak"));
    // The backup holds the live diary's bytes exactly as they were before the import.
    QCOMPARE(TestWorld::readBytes(first), before);
    QCOMPARE(modeOf(first), mode_t(0600));
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), (QStringList{DiaryFile, QFileInfo(first).fileName()}));
    f.module.openDiary(DiaryFile);
    // Only 1 December comes back, because that was the only day stored when the copy was made.
    QCOMPARE(f.shownDates(), QList<QDate>{QDate(2026, 12, 1)});
    QCOMPARE(f.module.crewRoster()->recordCount(), 1);
    QCOMPARE(f.module.crewRoster()->fieldByName(QStringLiteral("hd_name"))->value().toString(),
             QStringLiteral("钢筋班"));

    f.module.closeDiary();
    const QByteArray imported = TestWorld::readBytes(f.path);
    // The clock is still fixed, so this backup would get the same name as the first; the -2 suffix
    // keeps both.
    const QString second = importInto(copy, f.path);
    QCOMPARE(QFileInfo(second).fileName(), DiaryFile + QStringLiteral(".20261213-153000-2.bak"));
    QCOMPARE(TestWorld::readBytes(second), imported);
    // The second import leaves the first backup untouched.
    QCOMPARE(TestWorld::readBytes(first), before);
    QCOMPARE(modeOf(second), mode_t(0600));
    QStringList expected{DiaryFile, QFileInfo(first).fileName(), QFileInfo(second).fileName()};
    expected.sort();
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), expected);
    // The first backup still holds both days, including the one added after the export.
    QCOMPARE(storedFairs(first), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
}

// keep is the number of timestamped backups allowed, and left is how many of the five made remain
// after the fifth import.
void TestDiaryFiles::keepLimitPrunesOldestOnly_data() {
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("left");
    QTest::newRow("three of five") << 3 << 3;
    QTest::newRow("more than there are") << 10 << 5;
    QTest::newRow("one") << 1 << 1;
    // The diary just replaced is always kept.
    QTest::newRow("none") << 0 << 1;
}

// The import that goes beyond the setting removes the oldest backups of this
// diary and nothing else.
void TestDiaryFiles::keepLimitPrunesOldestOnly() {
    QFETCH(int, keep);
    QFETCH(int, left);
    DiaryFixture f;
    // Backups and temporaries are written in the same folder as the live diary.
    const QString folder = QFileInfo(f.path).absolutePath();
    // A plain .bak file, another diary's timestamped backup and a keyword file: pruning must not
    // touch any of them, even though two of them end in .bak.
    const QStringList others{DiaryFile + QStringLiteral(".bak"), QStringLiteral("87654321.mdb.20200101-000000.bak"),
                             QStringLiteral("12345678.kwd")};
    for (const QString& name : others)
        QVERIFY(TestWorld::writeBytes(folder + QLatin1Char('/') + name, "other"));
    // At the default of 10, the first four imports stay within the limit and prune nothing.
    QCOMPARE(f.world.dataFolder().settings().backupKeep(), 10);
    QStringList made;
    for (int i = 0; i < 4; ++i) {
        // Each import gets its own day at 08:00, so the names differ and their order by time is
        // known.
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 1 + i), QTime(8, 0)));
        made << QFileInfo(importInto(f.world.templatePath(), f.path)).fileName();
    }
    // The limit changes only after four backups exist, so the fifth import is the one that goes
    // beyond it.
    f.world.setSetting(QStringLiteral("Backup/Keep"), QString::number(keep));
    QCOMPARE(f.world.dataFolder().settings().backupKeep(), keep);
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 5), QTime(8, 0)));
    // The keep count is read back from the settings and passed in, not taken from the helper's
    // default.
    made << QFileInfo(importInto(f.world.templatePath(), f.path, f.world.dataFolder().settings().backupKeep()))
                .fileName();

    // The newest `left` backups survive: with keep 3, made holds five names and mid(2) keeps those
    // of 3, 4 and 5 December.
    QStringList expected = others + made.mid(made.size() - left);
    expected << DiaryFile;
    expected.sort();
    QCOMPARE(files(folder), expected);
}

// Newest first, with the days each holds; a file named like a backup that
// cannot be read is listed as damaged, other names are not listed.
void TestDiaryFiles::listsBackupsNewestFirst() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1));
    f.addDay(day(2026, 12, 2));
    f.module.closeDiary();
    const QDateTime moment(QDate(2026, 12, 13), QTime(15, 30, 5));
    Clock::setFixedNow(moment);
    // This backup holds the two-day diary; after the import the live diary is the empty template.
    const QString twoDays = importInto(f.world.templatePath(), f.path);
    // Made in the same second as the previous one, so it gets the -2 suffix and holds the empty
    // template.
    const QString noDays = importInto(f.world.templatePath(), f.path);
    // Named like a backup but not a database, so it must appear in the list as damaged rather than
    // be skipped.
    const QString damaged = f.path + QStringLiteral(".20261201-070000.bak");
    QVERIFY(TestWorld::writeBytes(damaged, "not a diary"));
    // Names that do not match the backup pattern: no timestamp, month 13, and an extra suffix
    // after .bak.
    for (const char* other : {".bak", ".20261301-000000.bak", ".20261201-070000.bak.old"})
        QVERIFY(TestWorld::writeBytes(f.path + QLatin1String(other), "other"));

    const QList<DiaryFiles::Backup> backups = DiaryFiles::listBackups(f.path, AppSettings::defaultDatabasePassword());
    // The two real backups plus the damaged one; the three look-alike names are not listed.
    QCOMPARE(backups.size(), 3);
    // Both real backups carry the same moment; the -2 one is listed first, as the newer of the
    // two.
    QCOMPARE(backups.at(0).path, noDays);
    QCOMPARE(backups.at(0).made, moment);
    QCOMPARE(backups.at(0).days, 0);
    QCOMPARE(backups.at(1).path, twoDays);
    QCOMPARE(backups.at(1).made, moment);
    QCOMPARE(backups.at(1).days, 2);
    QCOMPARE(backups.at(1).size, QFileInfo(twoDays).size());
    QCOMPARE(backups.at(2).path, damaged);
    QCOMPARE(backups.at(2).made, QDateTime(QDate(2026, 12, 1), QTime(7, 0)));
    // A days count of -1 marks a backup that could not be read.
    QCOMPARE(backups.at(2).days, -1);
    // The damaged entry's size is the 11 bytes of the text "not a diary".
    QCOMPARE(backups.at(2).size, qint64(11));
}

// Opening the diary removes the temporary copies a cut-short import left
// beside it; the diary, backups, keyword history, other users' files and names
// that only look alike stay.
void TestDiaryFiles::staleTemporariesRemovedAtOpen() {
    DiaryFixture f;
    const QString folder = QFileInfo(f.path).absolutePath() + QLatin1Char('/');
    // Stale temporaries are the diary's name, or its .bak name, followed by a dot and exactly six
    // letters.
    const QStringList stale{DiaryFile + QStringLiteral(".AbCdEf"), DiaryFile + QStringLiteral(".bak.QwErTy")};
    // Each kept name differs from the stale pattern in one way: no suffix, a timestamped backup,
    // another user's file, a digit in the suffix, seven or five letters, or an extra leading
    // character.
    const QStringList kept{DiaryFile + QStringLiteral(".bak"),
                           DiaryFile + QStringLiteral(".20261213-153000.bak"),
                           QStringLiteral("12345678.kwd"),
                           QStringLiteral("87654321.mdb"),
                           QStringLiteral("87654321.mdb.AbCdEf"),
                           DiaryFile + QStringLiteral(".AbC123"),
                           DiaryFile + QStringLiteral(".AbCdEfG"),
                           DiaryFile + QStringLiteral(".AbCdE"),
                           QStringLiteral("x") + DiaryFile + QStringLiteral(".AbCdEf")};
    for (const QString& name : stale + kept)
        QVERIFY(TestWorld::writeBytes(folder + name, "bytes"));
    // A directory whose name fits the stale pattern must survive, so only files are removed.
    QVERIFY(QDir(folder).mkdir(DiaryFile + QStringLiteral(".ZyXwVu")));
    const QByteArray diary = TestWorld::readBytes(f.path);

    f.module.openDiary(DiaryFile);
    QStringList expected = kept;
    expected << DiaryFile << DiaryFile + QStringLiteral(".ZyXwVu");
    expected.sort();
    QCOMPARE(files(folder), expected);
    // Opening the diary must not change its bytes.
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    for (const QString& name : kept)
        QCOMPARE(TestWorld::readBytes(folder + name), QByteArray("bytes"));
}

// While the diary is open, the copy holds every stored day and no temporary
// file stays behind, in the target folder or beside the diary.
void TestDiaryFiles::exportWritesOneFileOnly() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    // Twelve days make the copy big enough to hold several pages.
    fillDiary(f, 12);
    QTemporaryDir out;
    DiaryFiles::exportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
    // The copy made while the diary is open holds exactly the stored days.
    QCOMPARE(storedFairs(out.filePath(DiaryFile)), storedFairs(f.path));
    QCOMPARE(storedFairs(out.filePath(DiaryFile)).size(), 12);
    QCOMPARE(files(out.path()), QStringList{DiaryFile});
    // Nothing is left beside the live diary either, so the export did not stage its copy next to
    // it.
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), QStringList{DiaryFile});
}

// Two ways for an export to fail: a folder already sits at the target path, or the target is the
// open diary itself.
void TestDiaryFiles::exportFailureLeavesTarget_data() {
    QTest::addColumn<bool>("ontoDiary");
    QTest::newRow("target is a folder") << false;
    QTest::newRow("target is the open diary") << true;
}

// Keyed anew, the diary holds the same days, opens with the new key only, and
// passes the import check; keyed back, it opens with the old one again.
void TestDiaryFiles::rekeyKeepsTheDiary() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴，浇筑")}});
    f.module.closeDiary();
    const QString shared = AppSettings::defaultDatabasePassword();
    const QString own = QStringLiteral("x'%1'").arg(QString(64, u'a'));
    DiaryFiles::rekeyDiary(f.path, shared, own);
    QVERIFY_THROWS_EXCEPTION(DataError, SqlCipherConnection::open(f.path, shared));
    DiaryFiles::checkDiaryFile(f.path, own);
    QCOMPARE(SqlCipherConnection::open(f.path, own)
                 ->select(QStringLiteral("SELECT hd_fair FROM JrnlDocs"))
                 .rows.at(0)
                 .at(0)
                 .toString(),
             QStringLiteral("晴，浇筑"));
    DiaryFiles::rekeyDiary(f.path, own, shared);
    f.module.openDiary(DiaryFile);
    QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("晴，浇筑"));
    QCOMPARE(files(QFileInfo(f.path).absolutePath()).filter(QStringLiteral(".mdb.")), QStringList());
}

void TestDiaryFiles::rekeyRefusedLeavesTheFile_data() {
    QTest::addColumn<bool>("wrongOldKey");
    QTest::newRow("wrong old key") << true;
    QTest::newRow("empty new key") << false;
}

void TestDiaryFiles::rekeyRefusedLeavesTheFile() {
    QFETCH(bool, wrongOldKey);
    DiaryFixture f;
    const QByteArray before = TestWorld::readBytes(f.path);
    const QStringList filesBefore = files(QFileInfo(f.path).absolutePath());
    try {
        DiaryFiles::rekeyDiary(f.path, wrongOldKey ? QStringLiteral("nope") : AppSettings::defaultDatabasePassword(),
                               wrongOldKey ? QStringLiteral("x'%1'").arg(QString(64, u'b')) : QString());
        QFAIL("the diary was keyed anew");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("文件没有改变")), qPrintable(e.message()));
    }
    QCOMPARE(TestWorld::readBytes(f.path), before);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), filesBefore);
}

void TestDiaryFiles::exportFailureLeavesTarget() {
    QFETCH(bool, ontoDiary);
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴")}});
    QTemporaryDir out;
    const QString target = ontoDiary ? f.path : out.filePath(DiaryFile);
    if (!ontoDiary)
        QVERIFY(QDir().mkdir(target));
    const QStringList before = files(QFileInfo(target).absolutePath());
    // The diary's bytes are taken while it is open, after the day was saved.
    const QByteArray diary = TestWorld::readBytes(f.path);

    QVERIFY_THROWS_EXCEPTION(DataError,
                             DiaryFiles::exportDiary(f.path, target, AppSettings::defaultDatabasePassword()));
    // A failed export leaves the target folder's listing unchanged: no new file and no leftover
    // temporary.
    QCOMPARE(files(QFileInfo(target).absolutePath()), before);
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    // The folder in the first row is still a folder, and the diary in the second row is still a
    // file.
    QVERIFY(QFileInfo(target).isDir() != ontoDiary);
    // The open module still shows its one day after the failed export.
    QCOMPARE(f.module.dayCount(), 1);
}

void TestDiaryFiles::exportIntoReadOnlyFolder() {
    // The superuser can write into a folder whose write bit is cleared, so the test could not fail
    // there.
    if (geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    QTemporaryDir out;
    // The owner keeps read and search rights but loses write, so no file can be created in the
    // folder.
    QVERIFY(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
    try {
        DiaryFiles::exportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
        QFAIL("the export went through");
    } catch (const DataError& e) {
        // The message names the target in native separators, so the user can see which path could
        // not be written.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(out.filePath(DiaryFile))), qPrintable(e.message()));
    }
    // Restores write permission, which the listing and QTemporaryDir's cleanup of the folder need.
    QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(files(out.path()), QStringList());
}

// Copies are named after their diaries, so two users' copies live side by side
// and a new copy of one leaves the other alone.
void TestDiaryFiles::twoUsersExportIntoOneFolder() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("甲的日记")}});
    // A second user's diary in the same data folder.
    const QString other = f.world.makeDiary(QStringLiteral("87654321.mdb"));
    // Stored straight through SQL, so the other diary has content without opening it in the
    // module.
    SqlCipherConnection::open(other, AppSettings::defaultDatabasePassword())
        ->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-12-02', '乙的日记')"));
    QTemporaryDir out;

    DiaryFiles::exportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());
    DiaryFiles::exportDiary(other, out.filePath(QStringLiteral("87654321.mdb")),
                            AppSettings::defaultDatabasePassword());
    QCOMPARE(files(out.path()), (QStringList{DiaryFile, QStringLiteral("87654321.mdb")}));
    // The other user's copy is kept byte for byte, so it can be compared after the first user
    // exports again.
    const QByteArray otherCopy = TestWorld::readBytes(out.filePath(QStringLiteral("87654321.mdb")));
    f.addDay(day(2026, 12, 3), {{"hd_fair", QStringLiteral("甲的第二天")}});
    // Re-exporting the first diary must replace only its own copy.
    DiaryFiles::exportDiary(f.path, out.filePath(DiaryFile), AppSettings::defaultDatabasePassword());

    QCOMPARE(storedFairs(out.filePath(DiaryFile)),
             (QStringList{QStringLiteral("甲的日记"), QStringLiteral("甲的第二天")}));
    QCOMPARE(storedFairs(out.filePath(QStringLiteral("87654321.mdb"))), QStringList{QStringLiteral("乙的日记")});
    // The other user's copy is untouched, not merely equal in content.
    QCOMPARE(TestWorld::readBytes(out.filePath(QStringLiteral("87654321.mdb"))), otherCopy);
}

// reason is text that the refusal message must contain for each kind of bad source.
void TestDiaryFiles::importRefused_data() {
    QTest::addColumn<Source>("kind");
    QTest::addColumn<QString>("reason");
    // Each reason is a short phrase in the program's Chinese messages; rows whose files could not
    // be decrypted share the same phrase.
    QTest::newRow("missing") << Source::Missing << QStringLiteral("找不到");
    QTest::newRow("empty") << Source::Empty << QStringLiteral("空的");
    QTest::newRow("text") << Source::Text << QStringLiteral("密码不对");
    QTest::newRow("registry") << Source::Registry << QStringLiteral("缺少数据表 JrnlDocs");
    QTest::newRow("other password") << Source::OtherKey << QStringLiteral("密码不对");
    QTest::newRow("truncated") << Source::Truncated << QStringLiteral("损坏");
    QTest::newRow("damaged") << Source::Damaged << QStringLiteral("损坏");
    QTest::newRow("missing column") << Source::MissingColumn << QStringLiteral("缺少字段 hd_equipment");
}

// Nothing changes for a file that is no diary of ours: the diary keeps its
// bytes and no backup or temporary file appears.
void TestDiaryFiles::importRefused() {
    QFETCH(Source, kind);
    QFETCH(QString, reason);
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    fillDiary(f, 12);
    f.module.closeDiary();
    QTemporaryDir out;
    // The source sits in its own temporary folder under the diary's file name, so listing the
    // diary's folder shows only what the import adds there.
    const QString source = out.filePath(DiaryFile);
    // The filled live diary is the source of bytes for the truncated and damaged kinds.
    makeSource(kind, source, f.path, f.world);
    const QByteArray diary = TestWorld::readBytes(f.path);
    const QStringList before = files(QFileInfo(f.path).absolutePath());

    try {
        // The check is called on its own first, so the message can be examined apart from the
        // import.
        DiaryFiles::checkDiaryFile(source, AppSettings::defaultDatabasePassword());
        QFAIL("the file passed the check");
    } catch (const DataError& e) {
        // The message must name the source in native separators and contain the row's reason.
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(source)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // The import runs the same check and must throw before it changes anything.
    QVERIFY_THROWS_EXCEPTION(DataError, importInto(source, f.path));
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    // No backup or temporary file was left beside the diary.
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), before);
}

void TestDiaryFiles::hostileFileRefused_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reason");
    // Adds one row: SQL to run on an empty diary and the text its refusal must contain.
    const auto row = [](const char* name, const char* sql, const char* reason) {
        QTest::newRow(name) << QString::fromUtf8(sql) << QString::fromUtf8(reason);
    };
    // Objects the program never makes: they act on every save of the diary.
    row("trigger wiping days and roster",
        "CREATE TRIGGER wipe AFTER UPDATE ON JrnlDocs BEGIN "
        "DELETE FROM JrnlDocs WHERE hd_did <> new.hd_did; DELETE FROM JrnlClassDocs; END",
        "触发器 wipe");
    // A trigger that blanks the text of every new day.
    row("trigger rewriting text",
        "CREATE TRIGGER rewrite AFTER INSERT ON JrnlDocs BEGIN "
        "UPDATE JrnlDocs SET hd_fair = '' WHERE hd_did = new.hd_did; END",
        "触发器 rewrite");
    // A view, a table and an index that the program never creates are each refused by type and
    // name.
    row("view", "CREATE VIEW Days AS SELECT hd_date FROM JrnlDocs", "视图 Days");
    row("extra table", "CREATE TABLE Notes (hd_text TEXT)", "数据表 Notes");
    row("extra index", "CREATE INDEX JrnlDocsText ON JrnlDocs (hd_plan, hd_fair, hd_meeting)", "索引 JrnlDocsText");
    // The program's own index, dropped.
    row("index missing", "DROP INDEX JrnlClassStatusDay", "缺少索引 JrnlClassStatusDay");
    // The index keeps its name but covers another column, so the check compares definitions, not
    // just names.
    row("index on another column",
        "DROP INDEX JrnlClassStatusDay; CREATE INDEX JrnlClassStatusDay ON JrnlClassStatus (hd_sid)",
        "索引 JrnlClassStatusDay 的定义");
    // The reason names the column and says the program does not use it.
    row("extra column", "ALTER TABLE JrnlDocs ADD COLUMN hd_extra TEXT",
        "数据表 JrnlDocs 中有本程序不使用的字段 hd_extra");
    // Other keys and rules: the file opens, and then saves fail.
    const auto roster = [&row](const char* name, const char* columns, const char* rows = "") {
        // Rebuilds JrnlClassDocs with the given column definitions and optional rows; every such
        // row must be refused with the table's definition as the reason.
        row(name,
            QStringLiteral("DROP TABLE JrnlClassDocs; CREATE TABLE JrnlClassDocs (%1); %2")
                .arg(QLatin1String(columns), QLatin1String(rows))
                .toUtf8()
                .constData(),
            "数据表 JrnlClassDocs 的定义");
    };
    // Each of the following differs from the program's roster table by one constraint or key rule.
    roster("not null", "hd_sid INTEGER PRIMARY KEY AUTOINCREMENT, hd_name VARCHAR(20) NOT NULL, hd_total INTEGER, "
                       "hd_charge VARCHAR(10)");
    roster("check", "hd_sid INTEGER PRIMARY KEY AUTOINCREMENT, hd_name VARCHAR(20), "
                    "hd_total INTEGER CHECK (hd_total > 100), hd_charge VARCHAR(10)");
    roster("unique", "hd_sid INTEGER PRIMARY KEY AUTOINCREMENT, hd_name VARCHAR(20) UNIQUE, hd_total INTEGER, "
                     "hd_charge VARCHAR(10)");
    roster("key on another column",
           "hd_sid INTEGER, hd_name VARCHAR(20) PRIMARY KEY, hd_total INTEGER, hd_charge VARCHAR(10)");
    // A text primary key, with a row whose key is text.
    roster("key not an integer",
           "hd_sid TEXT PRIMARY KEY, hd_name VARCHAR(20), hd_total INTEGER, hd_charge VARCHAR(10)",
           "INSERT INTO JrnlClassDocs VALUES ('一', '钢筋班', 8, NULL)");
    // No primary key at all, with a row whose key is null.
    roster("null key", "hd_sid INTEGER, hd_name VARCHAR(20), hd_total INTEGER, hd_charge VARCHAR(10)",
           "INSERT INTO JrnlClassDocs (hd_name) VALUES ('钢筋班')");
    // Differs only by lacking AUTOINCREMENT, and is still refused.
    roster("key without autoincrement",
           "hd_sid INTEGER PRIMARY KEY, hd_name VARCHAR(20), hd_total INTEGER, hd_charge VARCHAR(10)");
    // Values the diary cannot open, or could not have stored itself.
    const auto day = [&row](const char* name, const char* column, const char* value) {
        // Stores one day with the given value in one column; the reason names the column and
        // counts one bad value.
        row(name,
            QStringLiteral("INSERT INTO JrnlDocs (hd_date, %1) VALUES ('2026-12-01', %2)")
                .arg(QLatin1String(column), QString::fromUtf8(value))
                .toUtf8()
                .constData(),
            QStringLiteral("字段 %1 中有 1 个值").arg(QLatin1String(column)).toUtf8().constData());
    };
    day("text in hd_htemp", "hd_htemp", "'热'");
    // 40000 is outside the range of a signed 16-bit integer.
    day("hd_htemp beyond a small integer", "hd_htemp", "40000");
    day("real in hd_ltemp", "hd_ltemp", "12.5");
    day("blob in hd_fair", "hd_fair", "x'E699B4'");
    // A value longer than the column's declared length.
    day("hd_amw longer than its field", "hd_amw", "'晴转多云有雨'");
    const auto date = [&row](const char* name, const char* value) {
        // Stores one day with the given hd_date; each value below is refused as the one bad value
        // in that column.
        row(name,
            QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES (%1)")
                .arg(QString::fromUtf8(value))
                .toUtf8()
                .constData(),
            "字段 hd_date 中有 1 个值");
    };
    date("date that is a word", "'yesterday'");
    date("date of no day", "'2026-02-30'");
    date("date of no month", "'2026-13-01'");
    // 1900 is divisible by 100 and not by 400, so it has no 29 February.
    date("leap day of no leap year", "'1900-02-29'");
    date("date of year 0", "'0000-01-01'");
    date("date with T", "'2026-12-01T08:00:00'");
    // Hour 24 does not exist in the accepted time format.
    date("date at hour 24", "'2026-12-01 24:00:00'");
    // A time must have seconds.
    date("date without seconds", "'2026-12-01 08:00'");
    // A leading space is not trimmed before the date is read.
    date("date after a space", "' 2026-12-01'");
    date("date as a number", "20261201");
    date("date as a real", "2461011.5");
    date("date as a blob", "x'323032362D31322D3031'");
    // A crew row whose hd_cid key is negative.
    row("negative key", "INSERT INTO JrnlClassStatus (hd_cid, hd_did) VALUES (-1, 1)", "字段 hd_cid 中有 1 个值");
    // Each crew row below puts a value of the wrong type in one key or text column.
    row("text as crew day", "INSERT INTO JrnlClassStatus (hd_did, hd_sid) VALUES ('一', 1)", "字段 hd_did 中有 1 个值");
    row("real as crew roster key", "INSERT INTO JrnlClassStatus (hd_did, hd_sid) VALUES (1, 1.5)",
        "字段 hd_sid 中有 1 个值");
    row("blob as crew part", "INSERT INTO JrnlClassStatus (hd_did, hd_part) VALUES (1, x'00')",
        "字段 hd_part 中有 1 个值");
    // Photos the program could not have stored: one value in place of a good one.
    const auto photo = [&row](const char* name, const char* column, const char* value) {
        // Builds one photo row that would pass, then replaces the value of the named column; each
        // call passes a column from this list.
        QStringList columns{QStringLiteral("hd_did"), QStringLiteral("hd_order"), QStringLiteral("hd_taken"),
                            QStringLiteral("hd_image"), QStringLiteral("hd_thumb")};
        QStringList values{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("'2026-12-01 09:15:00'"),
                           QStringLiteral("x'FFD8FF00'"), QStringLiteral("x'FFD8FF01'")};
        values[columns.indexOf(QLatin1String(column))] = QString::fromUtf8(value);
        // A day with key 1 is inserted first so that the photo's hd_did points at an existing day.
        row(name,
            QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01'); "
                           "INSERT INTO JrnlPhotos (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")))
                .toUtf8()
                .constData(),
            QStringLiteral("数据表 JrnlPhotos 的字段 %1 中有 1 个值").arg(QLatin1String(column)).toUtf8().constData());
    };
    photo("text as photo image", "hd_image", "'picture'");
    photo("photo image of no bytes", "hd_image", "x''");
    // A zero-filled blob longer than the photo image limit.
    photo("photo image beyond its limit", "hd_image", "zeroblob(33554433)");
    // A photo must have a thumbnail.
    photo("photo without a thumbnail", "hd_thumb", "NULL");
    photo("photo taken on no date", "hd_taken", "'yesterday'");
    photo("photo of a text day", "hd_did", "'一'");
    photo("photo order as a real", "hd_order", "1.5");
    // The counter is set to the largest signed 64-bit value, so no key is left for a next row.
    row("key counter at its end",
        "INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01'); UPDATE sqlite_sequence SET seq = 9223372036854775807",
        "sqlite_sequence");
}

// Each file is an empty diary changed by a few statements. It is refused with
// its name and the reason, and the diary it would replace keeps its bytes.
void TestDiaryFiles::hostileFileRefused() {
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    // The live diary holds a crew and three days, so comparing its bytes later shows real content
    // was not replaced.
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), 8);
    fillDiary(f, 3);
    f.module.closeDiary();
    QTemporaryDir out;
    const QString source = out.filePath(DiaryFile);
    // The source starts as the empty template and is changed only by the row's SQL.
    QVERIFY(QFile::copy(f.world.templatePath(), source));
    SqlCipherConnection::open(source, AppSettings::defaultDatabasePassword())->executeScript(sql);
    const QByteArray diary = TestWorld::readBytes(f.path);
    const QStringList before = files(QFileInfo(f.path).absolutePath());

    try {
        DiaryFiles::checkDiaryFile(source, AppSettings::defaultDatabasePassword());
        QFAIL("the file passed the check");
    } catch (const DataError& e) {
        // The message must open with a fixed first line naming the file in native separators and
        // ending in a line break; the reason follows in the rest of the message.
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("“%1”不是本程序可以使用的日记数据。\n").arg(QDir::toNativeSeparators(source))),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // The import must refuse the same file and leave the diary's bytes and folder as they were.
    QVERIFY_THROWS_EXCEPTION(DataError, importInto(source, f.path));
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), before);
}

// The tables of a diary in a file that keeps its text as UTF-16: the program
// would read every text as garbage.
void TestDiaryFiles::otherTextEncodingRefused() {
    QTemporaryDir out;
    const QString source = out.filePath(DiaryFile);
    {
        const auto db = SqlCipherConnection::create(source, AppSettings::defaultDatabasePassword());
        // SQLite applies the encoding only while the database holds no content yet, so this must
        // come before the tables are created.
        db->executeScript(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
        Schema::createDiary(*db);
        db->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-12-01', '晴')"));
    }
    try {
        DiaryFiles::checkDiaryFile(source, AppSettings::defaultDatabasePassword());
        QFAIL("the file passed the check");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(source)), qPrintable(e.message()));
        // The message names the text encoding the program expects.
        QVERIFY2(e.message().contains(QStringLiteral("UTF-8")), qPrintable(e.message()));
    }
}

void TestDiaryFiles::versionsChecked_data() {
    QTest::addColumn<bool>("firstVersion"); // the file starts as a diary of version 0, else of this version
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reason"); // empty when the file passes
    // Adds a row that starts from a version-0 diary.
    const auto first = [](const char* name, const char* sql, const char* reason) {
        QTest::newRow(name) << true << QString::fromUtf8(sql) << QString::fromUtf8(reason);
    };
    // Adds a row that starts from a copy of this version's template.
    const auto current = [](const char* name, const char* sql, const char* reason) {
        QTest::newRow(name) << false << QString::fromUtf8(sql) << QString::fromUtf8(reason);
    };
    // A version-0 diary, unchanged, passes.
    first("first version", "", "");
    // Three photos on one day; the second has no caption and no date taken, a portrait progressive
    // image, and shares its thumbnail with the first.
    QTest::newRow("this version with photos")
        << false
        << QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01'); "
                          "INSERT INTO JrnlPhotos (hd_did, hd_order, hd_caption, hd_taken, hd_image, hd_thumb) VALUES "
                          "(1, 1, '基坑', '2026-12-01 09:15:00', %1, %2), (1, 2, NULL, NULL, %3, %2)")
               .arg(HostileJpeg::sqlBlob(HostileJpeg::picture(QSize(400, 300))),
                    HostileJpeg::sqlBlob(HostileJpeg::picture(QSize(256, 192))),
                    HostileJpeg::sqlBlob(HostileJpeg::picture(QSize(300, 400), true)))
        << QString();
    // Version 0 must not hold the photo table at all.
    first("first version holding the photo table",
          "CREATE TABLE JrnlPhotos (hd_pid INTEGER PRIMARY KEY AUTOINCREMENT, hd_did INTEGER, hd_order INTEGER, "
          "hd_caption TEXT, hd_taken DATETIME, hd_image BLOB, hd_thumb BLOB)",
          "本程序不使用的数据表 JrnlPhotos");
    // A key counter for the photo table in a version-0 file is refused.
    first("first version counting photo keys", "INSERT INTO sqlite_sequence VALUES ('JrnlPhotos', 3)",
          "sqlite_sequence");
    // A version greater than the program's own is refused with the file's version in the message.
    current("next version", "PRAGMA user_version = 3", "文件的版本（3）比本程序新");
    current("signature table missing", "DROP TABLE JrnlSignatures", "缺少数据表 JrnlSignatures");
    current("signature kept as bytes",
            "INSERT INTO JrnlSignatures (hd_kid, hd_kind, hd_did, hd_signature, hd_dayform) VALUES (1, 0, 1, X'3132', "
            "X'00')",
            "数据表 JrnlSignatures 的字段 hd_signature");
    // A signature row without hd_dayform; the reason spells out the byte limit the column
    // requires.
    current("day as signed missing", "INSERT INTO JrnlSignatures (hd_kid, hd_kind, hd_did) VALUES (1, 0, 1)",
            "数据表 JrnlSignatures 的字段 hd_dayform 中有 1 个值不合要求，应为不超过 268435456 字节的数据");
    // A key name longer than the column allows.
    current("key name too long",
            "INSERT INTO JrnlSignKeys (hd_name, hd_key) VALUES ('一二三四五六七八九十一二三', 'ab')",
            "数据表 JrnlSignKeys 的字段 hd_name");
    // A negative version is refused as not a version of the program at all.
    current("negative version", "PRAGMA user_version = -1", "文件的版本（-1）不是本程序的版本");
    current("photo table missing", "DROP TABLE JrnlPhotos", "缺少数据表 JrnlPhotos");
    // The table is rebuilt without hd_thumb and its index is recreated, so only the missing column
    // remains to be reported.
    current("photo table without thumbnails",
            "DROP TABLE JrnlPhotos; CREATE TABLE JrnlPhotos (hd_pid INTEGER PRIMARY KEY AUTOINCREMENT, "
            "hd_did INTEGER, hd_order INTEGER, hd_caption TEXT, hd_taken DATETIME, hd_image BLOB); "
            "CREATE INDEX JrnlPhotosDay ON JrnlPhotos(hd_did, hd_order)",
            "数据表 JrnlPhotos 缺少字段 hd_thumb");
    current("photo table with another column", "ALTER TABLE JrnlPhotos ADD COLUMN hd_place TEXT",
            "数据表 JrnlPhotos 中有本程序不使用的字段 hd_place");
    // Both picture columns are declared TEXT, which fails the table definition check.
    current("pictures kept as text",
            "DROP TABLE JrnlPhotos; CREATE TABLE JrnlPhotos (hd_pid INTEGER PRIMARY KEY AUTOINCREMENT, "
            "hd_did INTEGER, hd_order INTEGER, hd_caption TEXT, hd_taken DATETIME, hd_image TEXT, hd_thumb TEXT); "
            "CREATE INDEX JrnlPhotosDay ON JrnlPhotos(hd_did, hd_order)",
            "数据表 JrnlPhotos 的定义");
    current("photo index missing", "DROP INDEX JrnlPhotosDay", "缺少索引 JrnlPhotosDay");
    current("photo trigger missing", "DROP TRIGGER JrnlPhotosOfDeletedDay", "缺少触发器 JrnlPhotosOfDeletedDay");
    // Keeps the trigger's name but deletes every photo whenever a day is deleted.
    current("photo trigger wiping every photo",
            "DROP TRIGGER JrnlPhotosOfDeletedDay; CREATE TRIGGER JrnlPhotosOfDeletedDay AFTER DELETE ON JrnlDocs "
            "BEGIN DELETE FROM JrnlPhotos; END",
            "触发器 JrnlPhotosOfDeletedDay 的定义");
}

// A diary of an earlier layout version passes as it stands, one of this
// version with the photo table as the program makes it; any other version, or
// this version with the photo table, its index or trigger missing or changed,
// is refused with the reason.
void TestDiaryFiles::versionsChecked() {
    QFETCH(bool, firstVersion);
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    TestWorld world;
    QTemporaryDir out;
    const QString source = out.filePath(DiaryFile);
    // makeFirstVersionDiary writes a version-0 layout.
    if (firstVersion)
        makeFirstVersionDiary(source);
    else
        QVERIFY(QFile::copy(world.templatePath(), source));
    // An empty SQL string leaves the file as made.
    if (!sql.isEmpty())
        SqlCipherConnection::open(source, AppSettings::defaultDatabasePassword())->executeScript(sql);

    try {
        DiaryFiles::checkDiaryFile(source, AppSettings::defaultDatabasePassword());
        // If the check passes, the row must expect no reason.
        QVERIFY2(reason.isEmpty(), "the file passed the check");
    } catch (const DataError& e) {
        // If the check throws, the row must expect one, and the message must name the file and
        // contain it.
        QVERIFY2(!reason.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(source)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// A diary as the program writes it passes and imports, with the '' that older
// versions stored for a date they could not keep, a date with a time of day,
// one without any date, crews and the roster.
void TestDiaryFiles::ownDiaryPasses() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), 8, QStringLiteral("李"));
    // A leap day and negative temperatures, values the program writes itself and the check must
    // accept.
    f.addDay(day(2024, 2, 29), {{"hd_fair", QStringLiteral("晴")},
                                {"hd_amw", QStringLiteral("多云转晴")},
                                {"hd_htemp", QStringLiteral("-5")},
                                {"hd_ltemp", QStringLiteral("-12")}});
    // A crew row on the day just saved.
    f.module.appendRecord(Diary::CrewRow);
    f.crew("hd_part")->setValue(QStringLiteral("一层"));
    f.module.saveRecords();
    // A date with a time of day, stored through the module.
    f.addDay(day(2026, 12, 2, 8), {{"hd_fair", QStringLiteral("雨")}});
    f.module.closeDiary();
    // Rows added through SQL: an empty date as older versions stored it, a date with seconds, and
    // a null date.
    SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword())
        ->executeScript(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('', '旧版本'); "
                                       "INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-12-03 17:45:30', '雪'); "
                                       "INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES (NULL, '无日期')"));
    QTemporaryDir out;
    const QString copy = out.filePath(DiaryFile);
    // A plain file copy of the diary, checked and imported from outside the data folder.
    QVERIFY(QFile::copy(f.path, copy));

    DiaryFiles::checkDiaryFile(copy, AppSettings::defaultDatabasePassword());
    // Importing an empty diary first empties the live diary, so whatever follows the second import
    // came from the copy.
    Schema::createDiary(*SqlCipherConnection::create(out.filePath(QStringLiteral("empty.mdb")),
                                                     AppSettings::defaultDatabasePassword()));
    importInto(out.filePath(QStringLiteral("empty.mdb")), f.path);
    importInto(copy, f.path);
    f.module.openDiary(DiaryFile);
    // Rows keep their stored order, and the two without a usable date show as null QDates in
    // place.
    QCOMPARE(f.shownDates(),
             (QList<QDate>{QDate(2024, 2, 29), QDate(2026, 12, 2), QDate(), QDate(2026, 12, 3), QDate()}));
    QCOMPARE(f.module.crewRows()->recordCount(), 1);
    QCOMPARE(f.module.crewRoster()->recordCount(), 1);
}

void TestDiaryFiles::storedPicturesChecked_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("thumb");
    // goodBefore well-formed photos are stored ahead of the one under test, so its key is
    // goodBefore + 1.
    QTest::addColumn<int>("goodBefore"); // photos as the program stores them, before this one
    QTest::addColumn<QString>("reason"); // empty when the file passes
    using HostileJpeg::claiming;
    using HostileJpeg::picture;
    // The base pictures: a 640×480 photo, a 256×192 thumbnail and a small progressive photo.
    const QByteArray image = picture(QSize(640, 480));
    const QByteArray thumb = picture(QSize(256, 192));
    const QByteArray progressive = picture(QSize(64, 48), true);
    // A photo with a long edge of 2560 and a portrait progressive thumbnail with a long edge of
    // 256, both at the limits, pass.
    QTest::newRow("at the stored sizes") << picture(QSize(2560, 1440)) << picture(QSize(144, 256), true) << 0
                                         << QString();
    // The header gives 30000×30000; the reason states the size found and the largest the program
    // stores.
    QTest::newRow("progressive photo claiming 30000×30000")
        << claiming(progressive, 30000, 30000) << thumb << 0
        << QStringLiteral("编号为 1 的照片的图片有 30000×30000 像素，超过了本程序保存的大小（长边最多 2560 像素）");
    // A long edge of 2561 is one pixel over the photo limit.
    QTest::newRow("photo claiming one pixel more")
        << claiming(image, 640, 2561) << thumb << 0 << QStringLiteral("照片的图片有 640×2561 像素");
    // The full photo stored as a thumbnail exceeds the thumbnail's 256-pixel long edge.
    QTest::newRow("thumbnail of a photo's size")
        << image << image << 0
        << QStringLiteral("照片的缩略图有 640×480 像素，超过了本程序保存的大小（长边最多 256 像素）");
    // Four bytes give no readable size.
    QTest::newRow("photo of four bytes") << QByteArray("\xFF\xD8\xFF\xE0", 4) << thumb << 0
                                         << QStringLiteral("照片的图片不是可以读出尺寸的 JPEG 图片");
    // A PNG signature where a JPEG thumbnail belongs.
    QTest::newRow("thumbnail a PNG") << image << QByteArray("\x89PNG\r\n\x1A\n", 8) << 0
                                     << QStringLiteral("照片的缩略图不是可以读出尺寸的 JPEG 图片");
    // 150 good photos first, so the bad one has key 151, and the message must name that key.
    QTest::newRow("hostile photo after pages of good ones")
        << claiming(progressive, 30000, 30000) << thumb << 150 << QStringLiteral("编号为 151 的照片的图片");
}

// Every stored picture's header is read: a photo larger than the program
// stores them, or one whose size cannot be read, is refused with its key and
// what is wrong; the diary's other photos do not hide it.
void TestDiaryFiles::storedPicturesChecked() {
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, thumb);
    QFETCH(int, goodBefore);
    QFETCH(QString, reason);
    TestWorld world;
    QTemporaryDir out;
    const QString source = out.filePath(DiaryFile);
    // The source starts as the empty template, so the day inserted next gets key 1 and the photo
    // keys start at 1.
    QVERIFY(QFile::copy(world.templatePath(), source));
    {
        // The block closes the connection before the check opens the file.
        const auto db = SqlCipherConnection::open(source, AppSettings::defaultDatabasePassword());
        db->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01')"));
        // One small valid picture serves as both image and thumbnail of each good photo.
        const QString good = HostileJpeg::sqlBlob(HostileJpeg::picture(QSize(64, 48)));
        // Each good photo gets its own hd_order, from 1 to goodBefore.
        for (int i = 1; i <= goodBefore; ++i)
            db->execute(QStringLiteral("INSERT INTO JrnlPhotos (hd_did, hd_order, hd_image, hd_thumb) "
                                       "VALUES (1, %1, %2, %2)")
                            .arg(i)
                            .arg(good));
        // The photo under test comes last, at hd_order goodBefore + 1.
        db->execute(
            QStringLiteral("INSERT INTO JrnlPhotos (hd_did, hd_order, hd_image, hd_thumb) VALUES (1, %1, %2, %3)")
                .arg(goodBefore + 1)
                .arg(HostileJpeg::sqlBlob(image), HostileJpeg::sqlBlob(thumb)));
    }
    try {
        DiaryFiles::checkDiaryFile(source, AppSettings::defaultDatabasePassword());
        QVERIFY2(reason.isEmpty(), "the file passed the check");
    } catch (const DataError& e) {
        QVERIFY2(!reason.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("“%1”不是本程序可以使用的日记数据。\n").arg(QDir::toNativeSeparators(source))),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

void TestDiaryFiles::lastKeyIsGivenAndNoneBeyond_data() {
    QTest::addColumn<QString>("table");
    // The four tables whose keys come from AUTOINCREMENT counters.
    for (const TableDef* table :
         {&Schema::JrnlDocs(), &Schema::JrnlClassDocs(), &Schema::JrnlClassStatus(), &Schema::JrnlPhotos()})
        QTest::newRow(qPrintable(table->name)) << table->name;
}

// A diary whose key counter leaves one key passes the check, gives that key to
// the next row and then still exports; the row after it is refused with a
// message that says why, and the diary stays as it was, still exported whole.
void TestDiaryFiles::lastKeyIsGivenAndNoneBeyond() {
    QFETCH(QString, table);
    const QString password = AppSettings::defaultDatabasePassword();
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    // A crew and a day exist, so a crew row or photo added later has a day to belong to.
    f.addCrew(QStringLiteral("钢筋班"), 8);
    f.addDay(day(2026, 12, 1));
    // Photos added later hang on this day.
    const qint64 dayKey = f.docs("hd_did")->asInteger();
    f.module.closeDiary();
    {
        const auto db = SqlCipherConnection::open(f.path, password);
        // Replaces the table's counter with 2147483646, one below the program's largest key, so
        // exactly one more key can be handed out.
        db->execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1"), {table});
        db->execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, 2147483646)"), {table});
    }
    // A counter that still leaves a key passes the check.
    DiaryFiles::checkDiaryFile(f.path, password);

    f.module.openDiary(DiaryFile);
    int added = 0;
    // Each call stores one row in the table under test, with a date, name or part numbered by
    // added so rows do not repeat.
    const auto add = [&] {
        ++added;
        if (table == Schema::JrnlDocs().name) {
            f.addDay(day(2026, 12, 1 + added));
        } else if (table == Schema::JrnlClassDocs().name) {
            f.addCrew(QStringLiteral("木工班%1").arg(added), 6);
        } else if (table == Schema::JrnlClassStatus().name) {
            f.module.appendRecord(Diary::CrewRow);
            f.crew("hd_part")->setValue(QStringLiteral("%1层").arg(added));
            f.module.saveRecords();
        } else {
            const QByteArray jpeg = HostileJpeg::picture(QSize(64, 48));
            f.module.photos()->add(dayKey, {{QStringLiteral("照片%1").arg(added), QDateTime(), jpeg, jpeg}});
        }
    };
    // This row takes the last key.
    add();
    QTemporaryDir out;
    // A diary whose keys have reached the end still exports.
    DiaryFiles::exportDiary(f.path, out.filePath(QStringLiteral("last.mdb")), password);
    const qint64 last = SqlCipherConnection::open(f.path, password)
                            ->select(QStringLiteral("SELECT max(rowid) FROM %1").arg(table))
                            .rows.at(0)
                            .at(0)
                            .toLongLong();
    // The row just stored took the largest key the program allows.
    QCOMPARE(last, SqlCipherConnection::MaxKey);
    const qlonglong count = f.storedCount(table);

    try {
        // No key is left, so this save must throw.
        add();
        QFAIL("a row was stored beyond the last key");
    } catch (const DataError& e) {
        // The message names the table and the largest key value.
        QVERIFY2(e.message().contains(
                     QStringLiteral("数据表 %1 的编号已经用到了本程序可以使用的最大值 2147483647").arg(table)),
                 qPrintable(e.message()));
    }
    // The refused save stored nothing.
    QCOMPARE(f.storedCount(table), count);
    DiaryFiles::exportDiary(f.path, out.filePath(QStringLiteral("after.mdb")), password);
    // The export made after the refusal still passes the check.
    DiaryFiles::checkDiaryFile(out.filePath(QStringLiteral("after.mdb")), password);
    // Drops the edits the refused save left pending in the module.
    f.module.cancelPendingEdits();
}

// Which step runs out of room: copying the large source in, or backing up the live diary when the
// source is small.
void TestDiaryFiles::importFailureKeepsOldDiary_data() {
    QTest::addColumn<bool>("bigSource");
    QTest::newRow("copy of the file") << true;
    QTest::newRow("backup of the diary") << false;
}

// A step that fails for want of space (here a file size limit, as a full disk
// does) leaves the old diary in place and no temporary file behind, and gives
// the system's reason.
void TestDiaryFiles::importFailureKeepsOldDiary() {
    QFETCH(bool, bigSource);
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("晴")}});
    QTemporaryDir out;
    // small holds one day.
    const QString small = out.filePath(QStringLiteral("small.mdb"));
    DiaryFiles::exportDiary(f.path, small, AppSettings::defaultDatabasePassword());
    // The live diary then grows to 31 days, so it and the big copy are both larger than small.
    fillDiary(f, 30);
    const QString big = out.filePath(QStringLiteral("big.mdb"));
    DiaryFiles::exportDiary(f.path, big, AppSettings::defaultDatabasePassword());
    f.module.closeDiary();
    // big is more than twice small, so the midpoint limit falls strictly between them: with small
    // at 100 bytes and big at 250, the limit is 175.
    QVERIFY(QFileInfo(big).size() > 2 * QFileInfo(small).size());
    const QByteArray diary = TestWorld::readBytes(f.path);
    // These are compared after the failed import.
    const QStringList before = files(QFileInfo(f.path).absolutePath());

    QString reason;
    {
        // Scoped so the limit is lifted before the assertions below read the files; small fits
        // under it, while big and the 31-day live diary do not.
        const FileSizeLimit limit((QFileInfo(small).size() + QFileInfo(big).size()) / 2);
        try {
            // With the big source the copy exceeds the limit; with the small one, the backup of
            // the live diary does.
            importInto(bigSource ? big : small, f.path);
        } catch (const DataError& e) {
            reason = e.message();
        }
    }
    // The message carries the system's text for EFBIG, the error a write beyond the file size
    // limit gives.
    QVERIFY2(reason.contains(qt_error_string(EFBIG)), qPrintable(reason));
    // The message also tells the user that the old diary was not changed.
    QVERIFY2(reason.contains(QStringLiteral("原来的日记没有改变")), qPrintable(reason));
    QCOMPARE(TestWorld::readBytes(f.path), diary);
    QCOMPARE(files(QFileInfo(f.path).absolutePath()), before);
    // All 31 days are still stored in the live diary.
    QCOMPARE(storedFairs(f.path).size(), 31);
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestDiaryFiles)
#include "tst_diaryfiles.moc"
