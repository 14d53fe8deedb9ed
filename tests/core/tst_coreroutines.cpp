/*
 * Checks a set of core routines with Qt Test: session sign-in and report options, section numbers
 * mapped to captions and field names, key-character filtering, digits in Chinese, date text and
 * its locale, file stamps, and text-line files that are loaded, saved or kept as a recent list.
 * Most checks are split into a _data slot that lists rows and a slot that fetches one row with
 * QFETCH and checks it. File checks make a fresh QTemporaryDir, write bytes through TestWorld,
 * call the routine and read the bytes back. Stamp checks pin the clock with Clock::setFixedNow,
 * and cleanup puts the real clock back after every test function.
 */
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/DateText.h"
#include "core/FileStamp.h"
#include "core/KeyFilter.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "core/TextLines.h"
#include "util/TestWorld.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A path in dir that cannot be written as a file: a folder stands there, or
// its own folder is missing. Empty when the fixture could not be made.
QString unwritablePath(const QTemporaryDir& dir, const QString& relative, bool makeFolder) {
    // The path is built before the validity check. An empty result tells the caller the fixture
    // failed. With makeFolder false, the caller's relative path must itself name something absent,
    // such as a file in a subfolder that is never made.
    const QString path = dir.filePath(relative);
    if (!dir.isValid() || (makeFolder && !QDir().mkpath(path)))
        return QString();
    return path;
}

// Every line gets CR LF, including the last one, so an empty list gives empty bytes. These are the
// same bytes that saveTextLines is expected to write, which lets addRecentItem results be compared
// byte for byte.
QByteArray crlfText(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Builds prefix plus each number, inclusive at both ends: ("item", 1, 3) gives item1, item2,
// item3. A first value above last gives an empty list.
QStringList numbered(const QString& prefix, int first, int last) {
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
}

// The stamp worked out in whole numbers: the product in units of 1e-8 is day * ms * 1e8 / 86400000
// = day * ms * 125 / 108. Returns false for an exact tie, where the binary product may lie either side.
bool exactStamp(qint64 day, qint64 msecs, QString& stamp) {
    // Worked example: day 1 at noon is 1 * 43200000 * 125 = 5400000000. Divided by 108 this is
    // exactly 50000000 with remainder 0, so the stamp is "50000000". The largest inputs used,
    // 73000 days and under 86400000 ms, stay far below the qint64 limit.
    const qint64 scaled = day * msecs * 125;
    const qint64 remainder = scaled % 108;
    // A remainder of 54 is exactly half a unit. The expected digit cannot be known for certain
    // there, so the caller skips that case.
    if (remainder == 54)
        return false;
    // Rounds half up on the exact quotient: a remainder above 54 carries one into the last digit.
    const qint64 units = scaled / 108 + (remainder > 54 ? 1 : 0);
    // The modulo keeps only the eight fractional digits and drops the whole part of day times
    // fraction of day. Zero padding keeps leading zeros, so a stamp is always eight characters.
    stamp = QStringLiteral("%1").arg(units % 100000000, 8, 10, QLatin1Char('0'));
    return true;
}

} // namespace

// Each private slot is run by QTest in declaration order. A slot named x_data feeds rows to the
// slot x, which runs once per row.
class TestCoreRoutines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a fixed time set by a stamp test cannot leak into later
    // tests.
    void cleanup();

    void sessionResetsReportOptionsOnSignIn();

    void sections_data();
    void sections();

    void filterKeyChar_data();
    void filterKeyChar();

    void digitToChinese_data();
    void digitToChinese();

    void cLocaleShowsChineseDates();
    void shortDateText_data();
    void shortDateText();

    void makeFileStamp_data();
    void makeFileStamp();
    void makeFileStampMatchesExactArithmetic();

    void loadTextLines_data();
    void loadTextLines();
    void loadTextLinesFailure_data();
    void loadTextLinesFailure();

    void saveTextLines_data();
    void saveTextLines();
    void saveTextLinesReplacesLongerFile();
    void saveTextLinesFailure_data();
    void saveTextLinesFailure();

    void addRecentItem_data();
    void addRecentItem();
    void addRecentItemCreatesMissingFile();
    void addRecentItemFailure_data();
    void addRecentItemFailure();
};

void TestCoreRoutines::cleanup() {
    Clock::resetNow();
}

// Signing in starts the report options afresh; editing the user's details,
// a query or signing out leaves them as chosen.
void TestCoreRoutines::sessionResetsReportOptionsOnSignIn() {
    // A new session starts signed out; signing in is what makes user() hold the given profile.
    Session session;
    QVERIFY(!session.isSignedIn());
    UserProfile user;
    user.name = QStringLiteral("张工");
    user.fileName = QStringLiteral("20261209.mdb");
    session.signIn(user);
    QVERIFY(session.isSignedIn());
    QCOMPARE(session.user().name, QStringLiteral("张工"));
    // From the file name "20261209.mdb", stamp() gives "20261209".
    QCOMPARE(session.user().stamp(), QStringLiteral("20261209"));

    // The assertions below read the fields in order as paper, printCredit and printPhotos. Both
    // print flags are set false here so that a later reset to true can be seen.
    session.setReportOptions({ReportOptions::Paper::A3, false, false});
    session.setQueryCondition(QStringLiteral("全部日记"));
    session.setQuerySection(4);
    user.project = QStringLiteral("二号楼");
    // Replacing the user's details while signed in must not touch the report options chosen above.
    session.setUser(user);
    QCOMPARE(session.user().project, QStringLiteral("二号楼"));
    QCOMPARE(session.reportOptions().paper, ReportOptions::Paper::A3);
    QVERIFY(!session.reportOptions().printCredit);
    QVERIFY(!session.reportOptions().printPhotos);

    // Signing out clears the user, but the options keep the A3 choice until the next sign-in.
    session.signOut();
    QVERIFY(!session.isSignedIn());
    QVERIFY(session.user().name.isEmpty());
    QCOMPARE(session.reportOptions().paper, ReportOptions::Paper::A3);

    // A second sign-in brings back A4 with both print flags on, while the query condition and
    // section set earlier survive.
    session.signIn(user);
    QCOMPARE(session.reportOptions().paper, ReportOptions::Paper::A4);
    QVERIFY(session.reportOptions().printCredit);
    QVERIFY(session.reportOptions().printPhotos);
    QCOMPARE(session.query().condition, QStringLiteral("全部日记"));
    QCOMPARE(session.query().section, 4);
}

// Only sections 1 to 8 have a caption and a field name. Any other number, including 0 and
// negatives, must give empty strings for both.
void TestCoreRoutines::sections_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("field");

    QTest::newRow("1 daily notes") << 1 << QStringLiteral("本日记事") << QStringLiteral("hd_fair");
    QTest::newRow("2 work plan") << 2 << QStringLiteral("工作计划") << QStringLiteral("hd_plan");
    QTest::newRow("3 supervision notices") << 3 << QStringLiteral("监理通知") << QStringLiteral("hd_notify");
    QTest::newRow("4 correspondence") << 4 << QStringLiteral("来往文件") << QStringLiteral("hd_file");
    QTest::newRow("5 meetings") << 5 << QStringLiteral("会议记录") << QStringLiteral("hd_meeting");
    QTest::newRow("6 changes") << 6 << QStringLiteral("变更签证") << QStringLiteral("hd_change");
    QTest::newRow("7 materials") << 7 << QStringLiteral("材料设备") << QStringLiteral("hd_device");
    QTest::newRow("8 machinery") << 8 << QStringLiteral("施工机具") << QStringLiteral("hd_equipment");
    QTest::newRow("0 below range") << 0 << QString() << QString();
    QTest::newRow("9 above range") << 9 << QString() << QString();
    QTest::newRow("negative") << -1 << QString() << QString();
}

void TestCoreRoutines::sections() {
    QFETCH(int, section);
    QFETCH(QString, caption);
    QFETCH(QString, field);

    // The leading :: picks the free functions of the core library, not members of this class.
    QCOMPARE(::sectionCaption(section), caption);
    QCOMPARE(::sectionField(section), field);
}

// The kept set is backspace (8), carriage return (13), the full stop, ASCII digits and ASCII
// letters. Every other code must be cleared to 0.
void TestCoreRoutines::filterKeyChar_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("kept");

    QTest::newRow("backspace") << 8 << true;
    QTest::newRow("carriage return") << 13 << true;
    QTest::newRow("full stop") << int('.') << true;
    QTest::newRow("digit 0") << int('0') << true;
    QTest::newRow("digit 9") << int('9') << true;
    QTest::newRow("letter A") << int('A') << true;
    QTest::newRow("letter Z") << int('Z') << true;
    QTest::newRow("letter a") << int('a') << true;
    QTest::newRow("letter z") << int('z') << true;
    QTest::newRow("letter m") << int('m') << true;

    QTest::newRow("null") << 0 << false;
    QTest::newRow("tab") << 9 << false;
    QTest::newRow("line feed") << 10 << false;
    QTest::newRow("escape") << 27 << false;
    QTest::newRow("space") << int(' ') << false;
    QTest::newRow("comma") << int(',') << false;
    QTest::newRow("minus") << int('-') << false;
    // These rows sit one code outside each kept range, so they check that each range ends exactly
    // where it should.
    QTest::newRow("slash, before digits") << int('/') << false;
    QTest::newRow("colon, after digits") << int(':') << false;
    QTest::newRow("at sign, before capitals") << int('@') << false;
    QTest::newRow("bracket, after capitals") << int('[') << false;
    QTest::newRow("backquote, before small letters") << int('`') << false;
    QTest::newRow("brace, after small letters") << int('{') << false;
    QTest::newRow("delete") << 127 << false;
    // Codes above ASCII are rejected even when they look like kept characters, as with the
    // full-width digit and capital.
    QTest::newRow("no-break space") << 0xA0 << false;
    QTest::newRow("e acute") << 0xE9 << false;
    QTest::newRow("Chinese character") << int(QStringLiteral("中").at(0).unicode()) << false;
    QTest::newRow("ideographic full stop") << 0x3002 << false;
    QTest::newRow("full-width digit") << 0xFF11 << false;
    QTest::newRow("full-width capital") << 0xFF21 << false;
}

void TestCoreRoutines::filterKeyChar() {
    QFETCH(int, code);
    QFETCH(bool, kept);

    // filterKeyChar changes the character in place. Building it from char16_t keeps codes above
    // 255, such as the Chinese character, intact.
    QChar key(static_cast<char16_t>(code));
    ::filterKeyChar(key);
    // A rejected key must come back as QChar(0), not stay unchanged.
    QCOMPARE(key, kept ? QChar(static_cast<char16_t>(code)) : QChar(0));
}

void TestCoreRoutines::digitToChinese_data() {
    QTest::addColumn<unsigned>("number");
    QTest::addColumn<QString>("expected");

    // This marker string shows whether digitToChinese wrote to the target at all. Out-of-range
    // numbers must leave it as it was.
    const QString unchanged = QStringLiteral("原值");
    QTest::newRow("0") << 0u << QStringLiteral("零");
    QTest::newRow("1") << 1u << QStringLiteral("一");
    QTest::newRow("2") << 2u << QStringLiteral("二");
    QTest::newRow("3") << 3u << QStringLiteral("三");
    QTest::newRow("4") << 4u << QStringLiteral("四");
    QTest::newRow("5") << 5u << QStringLiteral("五");
    QTest::newRow("6") << 6u << QStringLiteral("六");
    // The digit 7 is not written as the ordinary numeral; it maps to the character for Sunday.
    QTest::newRow("7 is Sunday") << 7u << QStringLiteral("日");
    QTest::newRow("8") << 8u << QStringLiteral("八");
    QTest::newRow("9") << 9u << QStringLiteral("九");
    QTest::newRow("10 leaves target") << 10u << unchanged;
    QTest::newRow("1000 leaves target") << 1000u << unchanged;
    // -1 converted to unsigned becomes the largest unsigned value, so this is simply a very large
    // number.
    QTest::newRow("negative as unsigned leaves target") << static_cast<unsigned>(-1) << unchanged;
}

void TestCoreRoutines::digitToChinese() {
    QFETCH(unsigned, number);
    QFETCH(QString, expected);

    QString target = QStringLiteral("原值");
    ::digitToChinese(number, target);
    QCOMPARE(target, expected);
}

// ctest runs every test in the C locale, in which the program takes the dates
// of Chinese, China.
void TestCoreRoutines::cLocaleShowsChineseDates() {
    // If the run is not in the C locale, this first compare fails. The next two checks then only
    // cover the fallback from C to Chinese, China.
    QCOMPARE(QLocale::system().language(), QLocale::C);
    QCOMPARE(dateLocale().language(), QLocale::Chinese);
    QCOMPARE(dateLocale().territory(), QLocale::China);
}

void TestCoreRoutines::shortDateText_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    // The date is written as year/month/day with slashes and no leading zeros on month or day.
    QTest::newRow("one-digit month and day") << QDate(2026, 3, 5) << QStringLiteral("2026/3/5");
    QTest::newRow("one-digit day") << QDate(2026, 12, 9) << QStringLiteral("2026/12/9");
    QTest::newRow("one-digit month") << QDate(2026, 2, 28) << QStringLiteral("2026/2/28");
    QTest::newRow("two-digit month and day") << QDate(2026, 12, 10) << QStringLiteral("2026/12/10");
    QTest::newRow("last day of a year") << QDate(2025, 12, 31) << QStringLiteral("2025/12/31");
    QTest::newRow("first day of a year") << QDate(2026, 1, 1) << QStringLiteral("2026/1/1");
    QTest::newRow("leap day") << QDate(2028, 2, 29) << QStringLiteral("2028/2/29");
    QTest::newRow("day 0 of the day numbers") << QDate(1899, 12, 30) << QStringLiteral("1899/12/30");
    // An invalid QDate must give an empty string, not some placeholder text.
    QTest::newRow("no date") << QDate() << QString();
}

void TestCoreRoutines::shortDateText() {
    QFETCH(QDate, date);
    QFETCH(QString, expected);

    // The :: picks the free function over this slot of the same name.
    QCOMPARE(::shortDateText(date), expected);
}

void TestCoreRoutines::makeFileStamp_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    // Day numbers: 1899-12-30 is 0, so 2024-01-01 is 45292 (divisible by 4) and each later day adds one.
    const QDate day0Mod4(2024, 1, 1);
    const QDate day1Mod4(2024, 1, 2);
    const QDate day2Mod4(2024, 1, 3);
    const QDate day3Mod4(2024, 1, 4);

    // Each expected value holds the eight digits after the point of day number times the fraction
    // of the day gone. Day 1 at noon is 0.5, giving "50000000". Day 2 at noon is 1.0, whose whole
    // part is dropped, giving "00000000".
    QTest::newRow("day 0 at noon") << QDate(1899, 12, 30) << QTime(12, 0) << QStringLiteral("00000000");
    QTest::newRow("day 1 at noon") << QDate(1899, 12, 31) << QTime(12, 0) << QStringLiteral("50000000");
    QTest::newRow("day 2 at noon") << QDate(1900, 1, 1) << QTime(12, 0) << QStringLiteral("00000000");
    QTest::newRow("midnight") << day1Mod4 << QTime(0, 0) << QStringLiteral("00000000");

    QTest::newRow("noon, even day") << day0Mod4 << QTime(12, 0) << QStringLiteral("00000000");
    QTest::newRow("noon, odd day") << day1Mod4 << QTime(12, 0) << QStringLiteral("50000000");
    QTest::newRow("06:00, day 0 mod 4") << day0Mod4 << QTime(6, 0) << QStringLiteral("00000000");
    // Quarter-day rows cover every fraction: 45293 * 0.25 = 11323.25 gives "25000000". At 18:00,
    // 45294 * 0.75 = 33970.5 gives "50000000".
    QTest::newRow("06:00, day 1 mod 4") << day1Mod4 << QTime(6, 0) << QStringLiteral("25000000");
    QTest::newRow("06:00, day 2 mod 4") << day2Mod4 << QTime(6, 0) << QStringLiteral("50000000");
    QTest::newRow("06:00, day 3 mod 4") << day3Mod4 << QTime(6, 0) << QStringLiteral("75000000");
    QTest::newRow("18:00, day 1 mod 4") << day1Mod4 << QTime(18, 0) << QStringLiteral("75000000");
    QTest::newRow("18:00, day 2 mod 4") << day2Mod4 << QTime(18, 0) << QStringLiteral("50000000");
    QTest::newRow("18:00, day 3 mod 4") << day3Mod4 << QTime(18, 0) << QStringLiteral("25000000");

    // 45292 / 86400000 = 0.000524212962..., leading zeros kept.
    QTest::newRow("first millisecond") << day0Mod4 << QTime(0, 0, 0, 1) << QStringLiteral("00052421");
    // 00:02:48.750 is exactly 1/512 of a day: 45293 / 512 = 88.462890625, a tie rounded away from zero.
    QTest::newRow("exact tie rounds up") << day1Mod4 << QTime(0, 2, 48, 750) << QStringLiteral("46289063");
    // 45293 * 1674 / 86400000 = 0.877551875 exactly; the binary product lies a hair below it, but rounding
    // to 18 significant digits first brings back the tie, which then rounds up.
    QTest::newRow("tie restored by 18 digits, below one")
        << day1Mod4 << QTime(0, 0, 1, 674) << QStringLiteral("87755188");
    // 45293 * 3822498 / 86400000 = 2003.847244375 exactly; same as above with four whole digits.
    QTest::newRow("tie restored by 18 digits, above one")
        << day1Mod4 << QTime(1, 3, 42, 498) << QStringLiteral("84724438");
}

void TestCoreRoutines::makeFileStamp() {
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, expected);

    // Pins the time that makeFileStamp reads, so the stamp depends only on the row's date and
    // time. cleanup undoes this after the test function.
    Clock::setFixedNow(QDateTime(date, time));
    // The :: picks the free function over this slot of the same name.
    QCOMPARE(::makeFileStamp(), expected);
    // The same millisecond gives the same stamp.
    QCOMPARE(::makeFileStamp(), expected);
}

// Compares makeFileStamp against the whole-number arithmetic of exactStamp over 3000 spread-out
// moments. Ties are skipped because the expected digit is uncertain there.
void TestCoreRoutines::makeFileStampMatchesExactArithmetic() {
    const QDate epoch(1899, 12, 30);
    const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    int compared = 0;
    // Spread over two centuries of days and over the whole day, down to odd milliseconds.
    for (qint64 i = 0; i < 3000; ++i) {
        // Stepping by 7919 modulo 73000 spreads days over 1 to 73000, roughly two hundred years
        // from the epoch. The +1 keeps day 0 out.
        const qint64 day = 1 + (i * 7919) % 73000;
        // Gives milliseconds from 0 to 86399999. The product i * 29347621 stays under 9e10, well
        // inside qint64.
        const qint64 msecs = (i * 29347621 + 977) % 86400000;
        QString expected;
        if (!exactStamp(day, msecs, expected))
            continue;

        const QDate date = epoch.addDays(day);
        // msecs is always below 86400000, so it fits in an int for QTime.
        Clock::setFixedNow(QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs))));
        const QString stamp = ::makeFileStamp();
        // Checks the shape of the stamp first, so that a wrong length or a non-digit is reported
        // on its own.
        QVERIFY2(eightDigits.match(stamp).hasMatch(), qPrintable(stamp));
        QVERIFY2(stamp == expected, qPrintable(QStringLiteral("%1 %2 ms: got %3, expected %4")
                                                   .arg(date.toString(Qt::ISODate))
                                                   .arg(msecs)
                                                   .arg(stamp, expected)));
        ++compared;
    }
    // Requiring more than 2900 compared rows means skipped ties can never leave the loop checking
    // almost nothing.
    QVERIFY(compared > 2900);
}

// Each of CR LF, a lone LF and a lone CR ends a line. A final line without an ending still counts,
// while a trailing ending adds no extra empty line. Empty lines between endings are kept.
void TestCoreRoutines::loadTextLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("one line without ending") << QByteArray("alpha") << QStringList{QStringLiteral("alpha")};
    QTest::newRow("one line with CR LF") << QByteArray("alpha\r\n") << QStringList{QStringLiteral("alpha")};
    QTest::newRow("CR LF") << QByteArray("alpha\r\nbeta\r\n")
                           << QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    QTest::newRow("lone LF") << QByteArray("alpha\nbeta\n")
                             << QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    QTest::newRow("lone CR") << QByteArray("alpha\rbeta\r")
                             << QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    QTest::newRow("mixed, last line unended")
        << QByteArray("a\r\nb\nc\rd")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\r\n\r\n")
                                      << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b"), QString()};
    // LF followed by CR is not read as one ending, so an empty line appears between a and b.
    QTest::newRow("LF then CR are two endings")
        << QByteArray("a\n\rb") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // A file holding only CR LF loads as one empty line, not as no lines.
    QTest::newRow("only a line ending") << QByteArray("\r\n") << QStringList{QString()};
    QTest::newRow("spaces kept") << QByteArray("  a b  \r\n") << QStringList{QStringLiteral("  a b  ")};
    QTest::newRow("Chinese UTF-8") << QStringLiteral("工程一\r\n工程二").toUtf8()
                                   << QStringList{QStringLiteral("工程一"), QStringLiteral("工程二")};
    QTest::newRow("UTF-8 byte order mark dropped")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("工程\r\n").toUtf8() << QStringList{QStringLiteral("工程")};
}

void TestCoreRoutines::loadTextLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    // writeBytes reports success, and the check stops here if the fixture file could not be
    // written.
    QVERIFY(TestWorld::writeBytes(path, bytes));

    QCOMPARE(::loadTextLines(path), expected);
}

void TestCoreRoutines::loadTextLinesFailure_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("makeFolder");

    QTest::newRow("missing file") << QStringLiteral("missing.txt") << false;
    QTest::newRow("path is a folder") << QStringLiteral("folder.txt") << true;
    QTest::newRow("missing folder") << QStringLiteral("nowhere/lines.txt") << false;
}

void TestCoreRoutines::loadTextLinesFailure() {
    QFETCH(QString, relative);
    QFETCH(bool, makeFolder);

    QTemporaryDir dir;
    // Used here for reading. With makeFolder false, the "missing file" row is never written, so
    // the path simply does not exist.
    const QString path = unwritablePath(dir, relative, makeFolder);
    // An empty path means the fixture failed, not the routine under test.
    QVERIFY(!path.isEmpty());

    try {
        ::loadTextLines(path);
        QFAIL("no DataError raised");
    } catch (const DataError& error) {
        // The error must name the file in native separators, such as backslashes on Windows, so
        // the check converts the path the same way.
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
}

// Saving writes each line followed by CR LF, in UTF-8 without a byte order mark. No lines gives an
// empty file.
void TestCoreRoutines::saveTextLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no lines") << QStringList() << QByteArray();
    QTest::newRow("one empty line") << QStringList{QString()} << QByteArray("\r\n");
    QTest::newRow("ASCII lines") << QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}
                                 << QByteArray("alpha\r\nbeta\r\n");
    QTest::newRow("Chinese, no byte order mark")
        << QStringList{QStringLiteral("东区"), QStringLiteral("西区")}
        << QByteArray("\xE4\xB8\x9C\xE5\x8C\xBA\r\n\xE8\xA5\xBF\xE5\x8C\xBA\r\n");
}

void TestCoreRoutines::saveTextLines() {
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.txt"));

    ::saveTextLines(lines, path);
    QCOMPARE(TestWorld::readBytes(path), expected);
    // Reading back through loadTextLines must return the same list. This includes the single empty
    // line, since a lone CR LF loads as one empty string.
    QCOMPARE(::loadTextLines(path), lines);
}

void TestCoreRoutines::saveTextLinesReplacesLongerFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    // The old content is longer than the new, so leftover bytes would show if the file were not
    // truncated.
    QVERIFY(TestWorld::writeBytes(path, QByteArray("a much longer line that was there before\nand another\n")));

    ::saveTextLines({QStringLiteral("short")}, path);
    // Only the new line may remain, with LF endings replaced by CR LF.
    QCOMPARE(TestWorld::readBytes(path), QByteArray("short\r\n"));
}

void TestCoreRoutines::saveTextLinesFailure_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("makeFolder");

    QTest::newRow("path is a folder") << QStringLiteral("folder.txt") << true;
    QTest::newRow("missing folder") << QStringLiteral("nowhere/lines.txt") << false;
}

void TestCoreRoutines::saveTextLinesFailure() {
    QFETCH(QString, relative);
    QFETCH(bool, makeFolder);

    QTemporaryDir dir;
    const QString path = unwritablePath(dir, relative, makeFolder);
    QVERIFY(!path.isEmpty());

    try {
        ::saveTextLines({QStringLiteral("line")}, path);
        QFAIL("no DataError raised");
    } catch (const DataError& error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
    // Nothing half-written is left behind, neither in place of the target nor beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             makeFolder ? QStringList{relative} : QStringList());
    // When a folder stood at the path, it must still be a folder after the failed save.
    if (makeFolder)
        QVERIFY(QFileInfo(path).isDir());
}

// The new item goes first. An item already present, matched without regard to case, leaves the
// order and spelling unchanged. The result is always written back with CR LF.
void TestCoreRoutines::addRecentItem_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("after");

    const QStringList three{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    const QStringList nine = numbered(QStringLiteral("item"), 1, 9);
    const QStringList ten = numbered(QStringLiteral("item"), 1, 10);
    const QStringList twelve = numbered(QStringLiteral("item"), 1, 12);

    QTest::newRow("empty file") << QByteArray() << QStringLiteral("Alpha") << QStringList{QStringLiteral("Alpha")};
    QTest::newRow("new item goes first") << crlfText(three) << QStringLiteral("Delta")
                                         << QStringList{QStringLiteral("Delta")} + three;
    QTest::newRow("present, same case, stays in place") << crlfText(three) << QStringLiteral("Beta") << three;
    QTest::newRow("present, other case, stays in place") << crlfText(three) << QStringLiteral("bETA") << three;
    QTest::newRow("present, other case, LF file comes back CR LF")
        << QByteArray("Alpha\nBeta\nGamma\n") << QStringLiteral("GAMMA") << three;
    // Case-insensitive matching also covers non-ASCII letters, so "über" finds "Über".
    QTest::newRow("present, non-ASCII letters in other case")
        << QStringLiteral("École\r\nÜber\r\n").toUtf8() << QStringLiteral("über")
        << QStringList{QStringLiteral("École"), QStringLiteral("Über")};
    QTest::newRow("nine lines grow to ten")
        << crlfText(nine) << QStringLiteral("new") << QStringList{QStringLiteral("new")} + nine;
    // A full list of ten loses its tenth entry when a new item is put first, keeping ten lines.
    QTest::newRow("ten lines drop the tenth")
        << crlfText(ten) << QStringLiteral("new")
        << QStringList{QStringLiteral("new")} + numbered(QStringLiteral("item"), 1, 9);
    // ITEM10 matches item10 without regard to case, so nothing is added and nothing is dropped.
    QTest::newRow("ten lines, item present") << crlfText(ten) << QStringLiteral("ITEM10") << ten;
    // Lines beyond the tenth are kept: after the new item comes item1 to item9, then item11 and
    // item12. Only the old item10 is removed.
    QTest::newRow("twelve lines lose only the tenth")
        << crlfText(twelve) << QStringLiteral("new")
        << QStringList{QStringLiteral("new")} + numbered(QStringLiteral("item"), 1, 9) +
               numbered(QStringLiteral("item"), 11, 12);
    QTest::newRow("twelve lines, item present") << crlfText(twelve) << QStringLiteral("item12") << twelve;
    QTest::newRow("Chinese items") << crlfText({QStringLiteral("一号楼"), QStringLiteral("二号楼")})
                                   << QStringLiteral("三号楼")
                                   << QStringList{QStringLiteral("三号楼"), QStringLiteral("一号楼"),
                                                  QStringLiteral("二号楼")};
    QTest::newRow("Chinese item present")
        << crlfText({QStringLiteral("一号楼"), QStringLiteral("二号楼")}) << QStringLiteral("二号楼")
        << QStringList{QStringLiteral("一号楼"), QStringLiteral("二号楼")};
}

void TestCoreRoutines::addRecentItem() {
    QFETCH(QByteArray, before);
    QFETCH(QString, item);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("recent.txt"));
    QVERIFY(TestWorld::writeBytes(path, before));

    ::addRecentItem(item, path);
    // The file is compared as CR LF bytes, so even an unchanged list must have been rewritten with
    // CR LF endings.
    QCOMPARE(TestWorld::readBytes(path), crlfText(after));
}

void TestCoreRoutines::addRecentItemCreatesMissingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("recent.txt"));

    ::addRecentItem(QStringLiteral("工地日记.mdb"), path);
    QCOMPARE(TestWorld::readBytes(path), crlfText({QStringLiteral("工地日记.mdb")}));

    ::addRecentItem(QStringLiteral("second.mdb"), path);
    // The extra parentheses keep the commas in the braced list from being taken as separate macro
    // arguments.
    QCOMPARE(::loadTextLines(path), (QStringList{QStringLiteral("second.mdb"), QStringLiteral("工地日记.mdb")}));
}

void TestCoreRoutines::addRecentItemFailure_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("makeFolder");

    QTest::newRow("folder where the file should be") << QStringLiteral("recent.txt") << true;
    QTest::newRow("missing folder") << QStringLiteral("nowhere/recent.txt") << false;
}

void TestCoreRoutines::addRecentItemFailure() {
    QFETCH(QString, relative);
    QFETCH(bool, makeFolder);

    QTemporaryDir dir;
    const QString path = unwritablePath(dir, relative, makeFolder);
    QVERIFY(!path.isEmpty());

    // The call must throw DataError. Any other outcome, no exception or a different exception
    // type, fails the row.
    QVERIFY_THROWS_EXCEPTION(DataError, ::addRecentItem(QStringLiteral("item"), path));
    // A failed call leaves things as they were: a folder at the path stays a folder, and a missing
    // parent folder is not created.
    QVERIFY(makeFolder ? QFileInfo(path).isDir() : !QFileInfo::exists(QFileInfo(path).path()));
}

// This main uses a non-GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCoreRoutines)
#include "tst_coreroutines.moc"
