/*
 * Checks that once the Qt translation is installed, Qt's own widget-based file dialog shows
 * Chinese button and label texts even though the locale passed in is US English. The test opens a
 * directory dialog modally. A zero-delay timer fires inside the dialog's event loop, records the
 * texts of every child button and label, and then presses Escape. The lists are checked only after
 * exec() returns.
 */
#include "gui/main/QtTranslation.h"
#include "util/GuiTestMain.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// Qt's own dialogs speak Chinese, as the program does, whatever the desktop's
// language.
class TestQtTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileDialogSpeaksChinese();
};

void TestQtTranslation::initTestCase() {
    // US English is passed so that a pass shows the Chinese texts do not follow the locale given
    // here.
    QVERIFY(installQtTranslation(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates)));
}

void TestQtTranslation::fileDialogSpeaksChinese() {
    QFileDialog dialog(nullptr, u"选择文件夹"_s);
    // Only Qt's widget dialog has child buttons and labels to inspect; a native dialog has none.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    QStringList buttons;
    QStringList labels;
    // exec() blocks in its own event loop, so the inspection is queued before it and runs once the
    // dialog is up.
    QTimer::singleShot(0, &dialog, [&] {
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            buttons << button->text();
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        // The key goes to the focused child when there is one, else to the dialog itself; either
        // way Escape rejects the dialog, which the next line checks.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY2(buttons.contains(u"取消"_s), qPrintable(buttons.join(u", "_s)));
    QVERIFY2(!buttons.contains(u"Cancel"_s) && !buttons.contains(u"&Cancel"_s), qPrintable(buttons.join(u", "_s)));
    // Either translated label is enough to pass, since the test does not fix which of them the
    // dialog shows.
    QVERIFY2(labels.contains(u"文件类型："_s) || labels.contains(u"查看："_s), qPrintable(labels.join(u", "_s)));
}

GUI_TEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
