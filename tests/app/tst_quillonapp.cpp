// Runs the built application with command lines that never start it: help and
// the version with no display at all, and the refusals of a bad command line.
#include "util/ProgramRun.h"

#include <QTest>

#include <algorithm>

namespace {

// No display of any kind: a GUI application made here could not start.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

} // namespace

class TestQuillonApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpWithoutDisplay_data();
    void helpWithoutDisplay();
    void versionWithoutDisplay_data();
    void versionWithoutDisplay();
    void badCommandLineIsRefused_data();
    void badCommandLineIsRefused();
};

void TestQuillonApp::helpWithoutDisplay_data() {
    QTest::addColumn<QStringList>("args");

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
    QTest::newRow("beside a data folder")
        << QStringList{QStringLiteral("--data-dir"), QStringLiteral("/nowhere"), QStringLiteral("--help")};
    // Qt's options are still in the command line when help is answered; read
    // letter by letter, -stylesheet would hold -h.
    QTest::newRow("after Qt's options") << QStringList{QStringLiteral("-stylesheet"), QStringLiteral("x.qss"),
                                                       QStringLiteral("-reverse"), QStringLiteral("--help")};
}

void TestQuillonApp::helpWithoutDisplay() {
    QFETCH(QStringList, args);

    const ProgramRun run = runProgram(QStringLiteral(QUILLON_APP), args, withoutDisplay());
    QVERIFY2(run.finished && run.code == 0 && run.err.isEmpty(), run.report().constData());
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.startsWith(QStringLiteral("用法：quillon [选项]\n")), run.report().constData());
    for (const QString& part :
         {QStringLiteral("-h, --help"), QStringLiteral("-v, --version"), QStringLiteral("--data-dir DIR"),
          QStringLiteral("QUILLON_DATA_DIR"), QStringLiteral("~/.local/share/quillon")})
        QVERIFY2(out.contains(part), qPrintable(part + QStringLiteral(" is missing from:\n") + out));
}

void TestQuillonApp::versionWithoutDisplay_data() {
    QTest::addColumn<QStringList>("args");

    QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")};
    QTest::newRow("after Qt's options") << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                       QStringLiteral("--version")};
}

void TestQuillonApp::versionWithoutDisplay() {
    QFETCH(QStringList, args);

    const ProgramRun run = runProgram(QStringLiteral(QUILLON_APP), args, withoutDisplay());
    QVERIFY2(run.finished && run.code == 0 && run.err.isEmpty(), run.report().constData());
    QCOMPARE(QString::fromUtf8(run.out), QStringLiteral("quillon " QUILLON_VERSION "\n"));
}

void TestQuillonApp::badCommandLineIsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")}
                                    << QStringLiteral("quillon：未知的选项：--bogus");
    QTest::newRow("unknown short option")
        << QStringList{QStringLiteral("-x")} << QStringLiteral("quillon：未知的选项：-x");
    QTest::newRow("data folder without a value")
        << QStringList{QStringLiteral("--data-dir")} << QStringLiteral("quillon：命令行有误：");
    QTest::newRow("empty data folder") << QStringList{QStringLiteral("--data-dir=")}
                                       << QStringLiteral("quillon：--data-dir 需要一个文件夹。");
    QTest::newRow("extra argument") << QStringList{QStringLiteral("diary.mdb")}
                                    << QStringLiteral("quillon：多余的参数：diary.mdb");
}

void TestQuillonApp::badCommandLineIsRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    // These are read after the GUI application is made, which needs a platform;
    // the offscreen one shows nothing, and a refusal ends before any window.
    QProcessEnvironment env = withoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_APP), args, env);
    QVERIFY2(run.finished && run.code == 2, run.report().constData());
    QVERIFY2(run.out.isEmpty(), run.report().constData());
    // Qt may have a notice of its own on stderr before ours.
    const QStringList lines = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto at =
        std::find_if(lines.begin(), lines.end(), [&message](const QString& line) { return line.startsWith(message); });
    QVERIFY2(at != lines.end(), run.report().constData());
    QVERIFY2(at + 1 != lines.end() && (at + 1)->contains(QStringLiteral("quillon --help")), run.report().constData());
}

QTEST_GUILESS_MAIN(TestQuillonApp)
#include "tst_quillonapp.moc"
