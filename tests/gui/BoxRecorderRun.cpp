// A test program of windows run by tst_boxrecorder, one or more of its
// functions at a time: some leave queued message-box answers unused, others
// show boxes after them and check what they are answered.
#include "util/GuiTestMain.h"

namespace {

MessageBox::Button ask(MessageBox::Buttons buttons) {
    return MessageBox::show(QStringLiteral("是否继续？"), QStringLiteral("Quillon"), MessageBox::Question, buttons);
}

} // namespace

class BoxRecorderRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usesEveryAnswer();
    void leavesAnAnswer();
    void leavesOneOfTwo();
    void leavesAnAnswerAfterClearing();
    void takesTheDefault();
    void queuesItsOwn();
    void rows_data();
    void rows();
};

void BoxRecorderRun::usesEveryAnswer() {
    BoxRecorder::setNextAnswer(MessageBox::No);
    BoxRecorder::setNextAnswer(MessageBox::Cancel);
    QCOMPARE(ask(MessageBox::Yes | MessageBox::No), MessageBox::No);
    QCOMPARE(ask(MessageBox::Ok | MessageBox::Cancel), MessageBox::Cancel);
}

void BoxRecorderRun::leavesAnAnswer() {
    BoxRecorder::setNextAnswer(MessageBox::No);
}

void BoxRecorderRun::leavesOneOfTwo() {
    BoxRecorder::setNextAnswer(MessageBox::No);
    BoxRecorder::setNextAnswer(MessageBox::Cancel);
    QCOMPARE(ask(MessageBox::Yes | MessageBox::No), MessageBox::No);
}

void BoxRecorderRun::leavesAnAnswerAfterClearing() {
    BoxRecorder::setNextAnswer(MessageBox::No);
    BoxRecorder::clearShown();
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void BoxRecorderRun::takesTheDefault() {
    QCOMPARE(ask(MessageBox::Yes | MessageBox::No), MessageBox::Yes);
}

void BoxRecorderRun::queuesItsOwn() {
    BoxRecorder::setNextAnswer(MessageBox::Cancel);
    QCOMPARE(ask(MessageBox::Ok | MessageBox::Cancel), MessageBox::Cancel);
    QCOMPARE(ask(MessageBox::Yes | MessageBox::No), MessageBox::Yes);
}

void BoxRecorderRun::rows_data() {
    QTest::addColumn<bool>("leaving");
    QTest::newRow("leaves") << true;
    QTest::newRow("shows") << false;
}

// The first row leaves its answer; the second is not given it.
void BoxRecorderRun::rows() {
    QFETCH(bool, leaving);
    if (leaving)
        BoxRecorder::setNextAnswer(MessageBox::No);
    else
        QCOMPARE(ask(MessageBox::Yes | MessageBox::No), MessageBox::Yes);
}

GUI_TEST_MAIN(BoxRecorderRun)
#include "BoxRecorderRun.moc"
