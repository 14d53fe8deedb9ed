/*
 * Runs the BoxRecorderRun program in a separate process for each data row, with the chosen test
 * functions as arguments and the offscreen platform, then compares its exit code and its PASS and
 * FAIL lines with the row. The rows show that a queued message-box answer left unused by one
 * function or data row fails that one, is named with the answer left, and is never handed to a
 * later box.
 */
#include "util/ProgramRun.h"

#include <QTest>

using namespace Qt::StringLiterals;

// BoxRecorder's answers are each test function's own: run some functions of
// the test program BoxRecorderRun and read how the run ended.
class TestBoxRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unusedAnswersFailTheRun_data();
    void unusedAnswersFailTheRun();
};

void TestBoxRecorder::unusedAnswersFailTheRun_data() {
    QTest::addColumn<QStringList>("functions");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("passed");
    QTest::addColumn<QStringList>("failed");

    QTest::newRow("every answer used") << QStringList{u"usesEveryAnswer"_s} << 0 << QStringList{u"usesEveryAnswer()"_s}
                                       << QStringList();
    // A function that leaves an answer still prints PASS for its own checks; the leftover is
    // reported as a further FAIL line naming it.
    QTest::newRow("an answer left") << QStringList{u"leavesAnAnswer"_s} << 1 << QStringList{u"leavesAnAnswer()"_s}
                                    << QStringList{u"leavesAnAnswer() left 1 message-box answer(s) unused: No"_s};
    QTest::newRow("one of two left") << QStringList{u"leavesOneOfTwo"_s} << 1 << QStringList{u"leavesOneOfTwo()"_s}
                                     << QStringList{u"leavesOneOfTwo() left 1 message-box answer(s) unused: Cancel"_s};
    QTest::newRow("left behind forgetting the boxes")
        << QStringList{u"leavesAnAnswerAfterClearing"_s} << 1 << QStringList{u"leavesAnAnswerAfterClearing()"_s}
        << QStringList{u"leavesAnAnswerAfterClearing() left 1 message-box answer(s) unused: No"_s};
    QTest::newRow("not given to the next function's box")
        << QStringList{u"leavesAnAnswer"_s, u"takesTheDefault"_s} << 1
        << QStringList{u"leavesAnAnswer()"_s, u"takesTheDefault()"_s}
        << QStringList{u"leavesAnAnswer() left 1 message-box answer(s) unused: No"_s};
    QTest::newRow("not taken before the next function's own")
        << QStringList{u"leavesOneOfTwo"_s, u"queuesItsOwn"_s} << 1
        << QStringList{u"leavesOneOfTwo()"_s, u"queuesItsOwn()"_s}
        << QStringList{u"leavesOneOfTwo() left 1 message-box answer(s) unused: Cancel"_s};
    // QTest's exit code counts failed functions: two functions left answers here, so the code is
    // 2.
    QTest::newRow("each function named")
        << QStringList{u"leavesAnAnswer"_s, u"leavesOneOfTwo"_s, u"usesEveryAnswer"_s} << 2
        << QStringList{u"leavesAnAnswer()"_s, u"leavesOneOfTwo()"_s, u"usesEveryAnswer()"_s}
        << QStringList{u"leavesAnAnswer() left 1 message-box answer(s) unused: No"_s,
                       u"leavesOneOfTwo() left 1 message-box answer(s) unused: Cancel"_s};
    // In a data-driven function the row, named in brackets, carries the failure rather than the
    // function as a whole.
    QTest::newRow("not given to the next row")
        << QStringList{u"rows"_s} << 1 << QStringList{u"rows(leaves)"_s, u"rows(shows)"_s}
        << QStringList{u"rows(leaves) left 1 message-box answer(s) unused: No"_s};
}

void TestBoxRecorder::unusedAnswersFailTheRun() {
    QFETCH(QStringList, functions);
    QFETCH(int, code);
    QFETCH(QStringList, passed);
    QFETCH(QStringList, failed);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun run = runProgram(QStringLiteral(QUILLON_BOXRECORDER_RUN), functions, env);
    // A run that did not finish fails here, showing the run's report, before any output is read.
    QVERIFY2(run.finished, run.report().constData());
    QCOMPARE(run.code, code);
    QStringList passes;
    QStringList failures;
    const QString passPrefix = QStringLiteral("PASS   : BoxRecorderRun::");
    const QString failPrefix = QStringLiteral("FAIL!  : BoxRecorderRun::");
    for (const QString& line : QString::fromUtf8(run.out).split(u'\n')) {
        // Lines for initTestCase and cleanupTestCase are skipped, so only the chosen functions are
        // counted.
        if (line.endsWith(u"TestCase()"_s))
            continue;
        // The prefix is cut off, leaving for example "leavesAnAnswer()" or "rows(leaves)" to
        // compare with the row.
        if (line.startsWith(passPrefix))
            passes << line.mid(passPrefix.size());
        else if (line.startsWith(failPrefix))
            failures << line.mid(failPrefix.size());
    }
    QCOMPARE(passes, passed);
    QCOMPARE(failures, failed);
}

QTEST_GUILESS_MAIN(TestBoxRecorder)
#include "tst_boxrecorder.moc"
