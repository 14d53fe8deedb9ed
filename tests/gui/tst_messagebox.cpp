/*
 * Checks MessageBox's presenter hook. An installed presenter receives each box with its text,
 * caption, icon and buttons, and its answer is what show() returns. With no presenter, a release
 * build answers with the most cautious button offered.
 */
#include "gui/widgets/MessageBox.h"

#include <QTest>

class TestMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presenterAnswers();
    void withoutPresenterTheCautiousButton_data();
    void withoutPresenterTheCautiousButton();
};

void TestMessageBox::presenterAnswers() {
    QList<MessageBox::Shown> seen;
    // The presenter records each box and answers No, so show() must return the presenter's answer
    // and not a default.
    MessageBox::setPresenter([&seen](const MessageBox::Shown& box) {
        seen.append(box);
        return MessageBox::No;
    });
    QCOMPARE(MessageBox::show(QStringLiteral("是否保存？"), QStringLiteral("Quillon"), MessageBox::Question,
                              MessageBox::Yes | MessageBox::No),
             MessageBox::No);
    // error() gets only the text; the presenter must still see a Critical icon and the same
    // caption string the first box was given.
    MessageBox::error(QStringLiteral("出错了"));
    // Reset before the checks, so a failing comparison cannot leave the lambda, which holds a
    // reference to the local list, installed for later tests.
    MessageBox::setPresenter(nullptr);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).buttons, MessageBox::Yes | MessageBox::No);
    QCOMPARE(seen.at(1).text, QStringLiteral("出错了"));
    QCOMPARE(seen.at(1).caption, QStringLiteral("Quillon"));
    QCOMPARE(seen.at(1).icon, MessageBox::Critical);
}

void TestMessageBox::withoutPresenterTheCautiousButton_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    // Cancel is preferred over No, and No over Yes; a lone Ok is answered Ok.
    QTest::newRow("yes, no, cancel") << (MessageBox::Yes | MessageBox::No | MessageBox::Cancel)
                                     << int(MessageBox::Cancel);
    QTest::newRow("yes, no") << (MessageBox::Yes | MessageBox::No) << int(MessageBox::No);
    QTest::newRow("ok") << int(MessageBox::Ok) << int(MessageBox::Ok);
}

// A missing presenter is a programming error: a release build must not agree to
// anything on the user's behalf.
void TestMessageBox::withoutPresenterTheCautiousButton() {
#ifndef QT_NO_DEBUG
    QSKIP("a debug build stops at the missing presenter");
#endif
    QFETCH(int, buttons);
    QFETCH(int, answer);
    MessageBox::setPresenter(nullptr);
    QCOMPARE(int(MessageBox::show(QStringLiteral("删除？"), QStringLiteral("删除"), MessageBox::Question, buttons)),
             answer);
}

QTEST_GUILESS_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
