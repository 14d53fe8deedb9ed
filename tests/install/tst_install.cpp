// Installs this build folder into a temporary prefix, as `cmake --install`
// does for a package, and checks what lands there: the layout, the desktop
// entry and the AppStream metadata as the desktop's own tools read them, and
// the installed programs running from there.
#include "util/ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString AppId = QStringLiteral(QUILLON_APP_ID);

QString tool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and folder under root with its size, time and permissions.
QStringList snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QStringLiteral("%1 %2 %3 %4")
                       .arg(QDir(root).relativeFilePath(info.filePath()))
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch())
                       .arg(static_cast<int>(info.permissions()), 0, 16);
    }
    entries.sort();
    return entries;
}

// The value of key in the [Desktop Entry] group.
QString desktopValue(const QByteArray& entry, const QString& key) {
    const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral("=(.*)$"),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry)).captured(1);
}

// The permission bits of the file; the *User flags say what the test's own
// user may do, which for the superuser is everything.
const QFile::Permissions AnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
const QFile::Permissions AnyExe = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void installedFiles_data();
    void installedFiles();
    void onlyTheProgramsGoToBin();
    void iconSizes_data();
    void iconSizes();

    void desktopEntry();
    void appStreamMetadata();
    void changelogNamesThisVersion();

    void installedProgramsAnswer_data();
    void installedProgramsAnswer();
    void installedCliTakesTheInstalledTemplates();

private:
    QString prefixed(const QString& path) const { return m_prefix.filePath(path); }
    // No display, no data folder from the developer's shell, a home of our own.
    QProcessEnvironment environment() const;

    QTemporaryDir m_prefix;
    QTemporaryDir m_home;
};

QProcessEnvironment TestInstall::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("QUILLON_DATA_DIR")})
        env.remove(name);
    env.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    return env;
}

void TestInstall::initTestCase() {
    // The checks need these tools; without them the test fails rather than
    // passing unchecked.
    QVERIFY2(!tool(QStringLiteral("desktop-file-validate")).isEmpty(),
             "desktop-file-validate is missing: apt-get install desktop-file-utils (scripts/install-deps.sh)");
    QVERIFY2(!tool(QStringLiteral("appstreamcli")).isEmpty(),
             "appstreamcli is missing: apt-get install appstream (scripts/install-deps.sh)");
    QVERIFY2(!tool(QStringLiteral("gzip")).isEmpty(), "gzip is missing");
    QVERIFY(m_prefix.isValid() && m_home.isValid());
    for (const QString& folder : {QStringLiteral("home"), QStringLiteral("runtime")})
        QVERIFY(QDir(m_home.path()).mkdir(folder));

    const ProgramRun install = runProgram(
        QStringLiteral(QUILLON_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QUILLON_BUILD_DIR), QStringLiteral("--prefix"), m_prefix.path()},
        QProcessEnvironment::systemEnvironment(), 300000);
    QVERIFY2(install.finished && install.code == 0, install.report().constData());
}

void TestInstall::installedFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("application") << QStringLiteral("bin/quillon") << true << false;
    QTest::newRow("command-line tool") << QStringLiteral("bin/quillon-cli") << true << false;
    // Nobody writes into the templates, not even the one who installed them.
    QTest::newRow("registry template") << QStringLiteral("share/quillon/CommData/JrnlUsers.mdb") << false << true;
    QTest::newRow("diary template") << QStringLiteral("share/quillon/CommData/JrnlComm.mdb") << false << true;
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(AppId) << false << false;
    QTest::newRow("AppStream metadata") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId) << false
                                        << false;
    QTest::newRow("manual page") << QStringLiteral("share/man/man1/quillon.1.gz") << false << false;
    QTest::newRow("manual page of the tool") << QStringLiteral("share/man/man1/quillon-cli.1.gz") << false << false;
    QTest::newRow("copyright") << QStringLiteral("share/doc/quillon/copyright") << false << false;
    QTest::newRow("changelog") << QStringLiteral("share/doc/quillon/changelog.gz") << false << false;
}

void TestInstall::installedFiles() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QFETCH(bool, readOnly);

    const QFileInfo file(prefixed(path));
    QVERIFY2(file.isFile() && file.size() > 0, qPrintable(path));
    QCOMPARE((file.permissions() & AnyExe) != QFile::Permissions(), executable);
    QCOMPARE((file.permissions() & AnyWrite) == QFile::Permissions(), readOnly);
}

void TestInstall::onlyTheProgramsGoToBin() {
    // Not the test or benchmark programs, not the build's template maker.
    QCOMPARE(QDir(prefixed(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("quillon"), QStringLiteral("quillon-cli")}));
}

void TestInstall::iconSizes_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("size");

    QTest::newRow("scalable") << QStringLiteral("scalable") << QStringLiteral("svg") << 0;
    for (const int size : {48, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size)))
            << QStringLiteral("%1x%1").arg(size) << QStringLiteral("png") << size;
}

void TestInstall::iconSizes() {
    QFETCH(QString, folder);
    QFETCH(QString, suffix);
    QFETCH(int, size);

    const QString path = prefixed(QStringLiteral("share/icons/hicolor/%1/apps/%2.%3").arg(folder, AppId, suffix));
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    if (size == 0) {
        QVERIFY(readAll(path).contains("<svg"));
        return;
    }
    // The theme finds an icon by its folder; a picture of another size there is scaled.
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(size, size));
    QVERIFY(!reader.read().isNull());
}

void TestInstall::desktopEntry() {
    const QString path = prefixed(QStringLiteral("share/applications/%1.desktop").arg(AppId));
    const ProgramRun validate =
        runProgram(tool(QStringLiteral("desktop-file-validate")), {path}, QProcessEnvironment::systemEnvironment());
    // Its warnings and hints leave the exit code alone; they count here as well.
    QVERIFY2(validate.finished && validate.code == 0 && validate.out.isEmpty() && validate.err.isEmpty(),
             validate.report().constData());

    const QByteArray entry = readAll(path);
    QCOMPARE(desktopValue(entry, QStringLiteral("Icon")), AppId);
    QCOMPARE(desktopValue(entry, QStringLiteral("Exec")), QStringLiteral("quillon"));
    QCOMPARE(desktopValue(entry, QStringLiteral("GenericName")), QStringLiteral("施工日志"));
    // Qt names the window's class after the application, which main() calls quillon.
    QCOMPARE(desktopValue(entry, QStringLiteral("StartupWMClass")), QStringLiteral("quillon"));
}

void TestInstall::appStreamMetadata() {
    const QString path = prefixed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId));
    const ProgramRun validate =
        runProgram(tool(QStringLiteral("appstreamcli")), {QStringLiteral("validate"), QStringLiteral("--no-net"), path},
                   QProcessEnvironment::systemEnvironment());
    QVERIFY2(validate.finished && validate.code == 0, validate.report().constData());
    // Errors, warnings and infos are lines of their own: "E: ", "W: ", "I: ".
    const QRegularExpression finding(QStringLiteral("^[EWI]: "), QRegularExpression::MultilineOption);
    QVERIFY2(!finding.match(QString::fromUtf8(validate.out + validate.err)).hasMatch(), validate.report().constData());

    const QString metadata = QString::fromUtf8(readAll(path));
    QVERIFY(metadata.contains(QStringLiteral("<id>%1</id>").arg(AppId)));
    QVERIFY(metadata.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(AppId)));
    // The newest release, listed first, is this version.
    const QRegularExpression release(QStringLiteral("<release version=\"([^\"]+)\" date=\"\\d{4}-\\d\\d-\\d\\d\""));
    QCOMPARE(release.match(metadata).captured(1), QStringLiteral(QUILLON_VERSION));
}

void TestInstall::changelogNamesThisVersion() {
    const ProgramRun unpack =
        runProgram(tool(QStringLiteral("gzip")),
                   {QStringLiteral("-dc"), prefixed(QStringLiteral("share/doc/quillon/changelog.gz"))},
                   QProcessEnvironment::systemEnvironment());
    QVERIFY2(unpack.finished && unpack.code == 0, unpack.report().constData());
    const QString firstLine = QString::fromUtf8(unpack.out).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(firstLine.startsWith(QStringLiteral("quillon (" QUILLON_VERSION ") ")), qPrintable(firstLine));
}

void TestInstall::installedProgramsAnswer_data() {
    QTest::addColumn<QString>("program");

    QTest::newRow("application") << QStringLiteral("quillon");
    QTest::newRow("command-line tool") << QStringLiteral("quillon-cli");
}

void TestInstall::installedProgramsAnswer() {
    QFETCH(QString, program);

    const ProgramRun run =
        runProgram(prefixed(QStringLiteral("bin/") + program), {QStringLiteral("--version")}, environment());
    QVERIFY2(run.finished && run.code == 0, run.report().constData());
    QCOMPARE(QString::fromUtf8(run.out), program + QStringLiteral(" " QUILLON_VERSION "\n"));
}

void TestInstall::installedCliTakesTheInstalledTemplates() {
    const QStringList before = snapshot(m_prefix.path());
    // `users` makes the default data folder ready as the application does at
    // start: the registry comes from the templates of the install.
    const ProgramRun run =
        runProgram(prefixed(QStringLiteral("bin/quillon-cli")), {QStringLiteral("users")}, environment());
    QVERIFY2(run.finished && run.code == 0 && run.out.isEmpty(), run.report().constData());

    const QString registry = m_home.filePath(QStringLiteral("data/quillon/CommData/JrnlUsers.mdb"));
    QVERIFY2(QFileInfo(registry).isFile(), qPrintable(registry));
    // Copied as it is, the default password being the template's key, but
    // writable: the registry is live data from now on.
    const QByteArray shipped = readAll(prefixed(QStringLiteral("share/quillon/CommData/JrnlUsers.mdb")));
    QVERIFY(!shipped.isEmpty());
    QVERIFY(readAll(registry) == shipped);
    QCOMPARE(QFileInfo(registry).permissions() & (AnyWrite | QFile::ReadOwner), QFile::WriteOwner | QFile::ReadOwner);
    QCOMPARE(snapshot(m_prefix.path()), before);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
