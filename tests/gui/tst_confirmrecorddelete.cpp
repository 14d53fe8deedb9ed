/*
 * Checks confirmRecordDelete against each answer its box can get. It shows one question box with
 * OK and Cancel and returns true only for OK, so Cancel and a box closed with no button both
 * refuse.
 */
#include "gui/widgets/ConfirmRecordDelete.h"
#include "gui/widgets/MessageBox.h"
#include "util/GuiTestMain.h"

class TestConfirmRecordDelete : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Forgetting earlier boxes before each row lets the later size check count this row's box
    // alone.
    void init() { BoxRecorder::clearShown(); }
    void asksOnceAndTakesOnlyOk_data();
    void asksOnceAndTakesOnlyOk();
};

void TestConfirmRecordDelete::asksOnceAndTakesOnlyOk_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("ok") << int(MessageBox::Ok) << true;
    QTest::newRow("cancel") << int(MessageBox::Cancel) << false;
    QTest::newRow("closed") << int(MessageBox::NoButton) << false;
}

// The grid and the record navigator ask with this one box.
void TestConfirmRecordDelete::asksOnceAndTakesOnlyOk() {
    QFETCH(int, answer);
    QFETCH(bool, confirmed);
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    QCOMPARE(confirmRecordDelete(), confirmed);
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().first();
    QCOMPARE(box.text, QStringLiteral("删除记录吗？"));
    QCOMPARE(box.caption, QStringLiteral("确认"));
    QCOMPARE(box.icon, MessageBox::Question);
    QCOMPARE(box.buttons, MessageBox::Ok | MessageBox::Cancel);
}

GUI_TEST_MAIN(TestConfirmRecordDelete)
#include "tst_confirmrecorddelete.moc"
