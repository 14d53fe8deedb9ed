#include "util/BoxRecorder.h"

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

QQueue<MessageBox::Button> answers;
// The test function, with its data row, that queued the answers.
QString answersOwner;
QList<MessageBox::Shown> history;
// "function(row) left ...", one for each test function that left answers.
QStringList unused;

QString currentTest() {
    const char* function = QTest::currentTestFunction();
    if (!function)
        return QString();
    const char* row = QTest::currentDataTag();
    return QStringLiteral("%1(%2)").arg(QString::fromUtf8(function), row ? QString::fromUtf8(row) : QString());
}

QString buttonName(MessageBox::Button button) {
    switch (button) {
    case MessageBox::Ok:
        return QStringLiteral("Ok");
    case MessageBox::Cancel:
        return QStringLiteral("Cancel");
    case MessageBox::Yes:
        return QStringLiteral("Yes");
    case MessageBox::No:
        return QStringLiteral("No");
    case MessageBox::NoButton:
        break;
    }
    return QStringLiteral("NoButton");
}

// Drops the answers that their test function left unused and notes it.
void dropUnused() {
    if (answers.isEmpty())
        return;
    QStringList names;
    for (MessageBox::Button answer : std::as_const(answers))
        names << buttonName(answer);
    unused << QStringLiteral("%1 left %2 message-box answer(s) unused: %3")
                  .arg(answersOwner.isEmpty() ? QStringLiteral("(outside a test function)") : answersOwner,
                       QString::number(answers.size()), names.join(QStringLiteral(", ")));
    answers.clear();
}

// Drops the answers queued under another test function than the one running.
void dropOthers() {
    if (answersOwner != currentTest())
        dropUnused();
}

MessageBox::Button record(const MessageBox::Shown& box) {
    history.append(box);
    dropOthers();
    if (!answers.isEmpty())
        return answers.dequeue();
    return (box.buttons & MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
}

} // namespace

namespace BoxRecorder {

void install() {
    MessageBox::setPresenter(record);
}

void setNextAnswer(MessageBox::Button answer) {
    dropOthers();
    answersOwner = currentTest();
    answers.enqueue(answer);
}

const QList<MessageBox::Shown>& shown() {
    return history;
}

void clearShown() {
    history.clear();
}

int finish(const QObject& test, int failedTests) {
    dropUnused();
    const QByteArray testName = test.metaObject()->className();
    for (const QString& report : std::as_const(unused))
        std::printf("FAIL!  : %s::%s\n", testName.constData(), report.toUtf8().constData());
    std::fflush(stdout);
    // Kept under 128 as qExec's own count, so that no exit status reads as a signal.
    return std::min(failedTests + int(unused.size()), 127);
}

} // namespace BoxRecorder
