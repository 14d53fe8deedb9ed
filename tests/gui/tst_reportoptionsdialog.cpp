/*
 * Drives ReportOptionsDialog the way a user does, with mouse clicks and keys, against a Session
 * that holds ReportOptions. The Dialog helper builds a session from given options, opens the form
 * on it and finds its controls by object name. reportInfo and sameInfo build and compare option
 * values by paper and credit line only. The tests check the fixed layout, the tab order, the arrow
 * keys, and that the session changes only through Apply (or Enter). Choosing, Escape, Close and
 * the close box leave the session as last applied.
 */
#include "core/Session.h"
#include "gui/reports/ReportOptionsDialog.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// "A4" or "A3".
ReportOptions reportInfo(const QString& paperType, bool printCredit) {
    ReportOptions info;
    // Any text other than "A4" gives A3, so "a4" or an empty string also picks A3.
    info.paper = paperType == u"A4" ? ReportOptions::Paper::A4 : ReportOptions::Paper::A3;
    info.printCredit = printCredit;
    return info;
}

bool sameInfo(const ReportOptions& a, const ReportOptions& b) {
    // printPhotos is not compared, so checks made with sameInfo say nothing about the photos
    // option; photosOptionShowsAndApplies checks that field directly.
    return a.paper == b.paper && a.printCredit == b.printCredit;
}

Session sessionWith(const ReportOptions& options) {
    Session session;
    // The options are set before the dialog is built, so the dialog opens on them.
    session.setReportOptions(options);
    return session;
}

// The dialog as the main window opens it: on a session with the options
// given, and shown.
struct Dialog {
    // Declared before form, so it is built first and outlives the form, which is constructed on
    // it.
    Session session;
    ReportOptionsDialog form;

    // Showing the form here gives every test a visible dialog, but not an active one; tests that
    // need keyboard focus activate it and wait.
    explicit Dialog(const ReportOptions& start) : session(sessionWith(start)), form(session) { form.show(); }
    // Searches the whole tree under the form, so the names used by the tests must match the
    // dialog's object names exactly.
    template <typename T> T* child(const QString& name) { return form.findChild<T*>(name); }
    QRadioButton* radio(int index) {
        // Index 0 is A4 and any other index is A3, matching the values paperIndex returns.
        return child<QRadioButton>(index == 0 ? QStringLiteral("rbA4") : QStringLiteral("rbA3"));
    }
    QCheckBox* check() { return child<QCheckBox>(QStringLiteral("cbPrintSoftware")); }
    void click(const QString& button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Picks a paper and the credit line the way the user does, with the mouse.
    void choose(int index, bool credit) {
        // A radio button takes clicks on its circle and caption only, not on the rest of its column.
        QTest::mouseClick(radio(index), Qt::LeftButton, {}, QPoint(6, radio(index)->height() / 2));
        // A click toggles the box, so it is clicked only when its state differs from the one
        // wanted; otherwise choose(…, true) on a checked box would uncheck it.
        if (check()->isChecked() != credit)
            QTest::mouseClick(check(), Qt::LeftButton);
    }
};

} // namespace

// Each slot is a test; a slot ending in _data supplies rows to the slot of the same name, which
// then runs once per row.
class TestReportOptionsDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layout();
    void tabOrder_data();
    void tabOrder();
    void arrowsMoveSelection();
    void opensOnTheReportOptions_data();
    void opensOnTheReportOptions();
    void applyWritesAndStaysOpen_data();
    void applyWritesAndStaysOpen();
    void photosOptionShowsAndApplies_data();
    void photosOptionShowsAndApplies();
    void secondApplyWritesLatestState();
    void closeWithoutApplyChangesNothing();
    void enterApplies_data();
    void enterApplies();
    void escapeKeepsDialogOpen_data();
    void escapeKeepsDialogOpen();
    void closeBoxCloses();
    void modalApplyThenClose();
};

void TestReportOptionsDialog::layout() {
    Dialog d(reportInfo(QStringLiteral("A4"), true));
    QCOMPARE(d.form.windowTitle(), QStringLiteral("报表选项"));
    // The size is fixed: minimum and maximum must match, so the dialog cannot be resized.
    QCOMPARE(d.form.size(), QSize(410, 189));
    QCOMPARE(d.form.minimumSize(), d.form.maximumSize());
    QCOMPARE(d.form.pos(), QPoint(305, 220));
    QCOMPARE(d.form.font().pixelSize(), 12);

    auto* btnApply = d.child<QPushButton>(QStringLiteral("btnApply"));
    auto* btnClose = d.child<QPushButton>(QStringLiteral("btnClose"));
    auto* group = d.child<QGroupBox>(QStringLiteral("rgReportType"));
    QCOMPARE(btnApply->geometry(), QRect(328, 136, 75, 21));
    QCOMPARE(btnApply->text(), QStringLiteral("应用(&A)"));
    QCOMPARE(btnClose->geometry(), QRect(328, 160, 75, 21));
    QCOMPARE(btnClose->text(), QStringLiteral("关闭(&C)"));
    QCOMPARE(group->geometry(), QRect(8, 8, 305, 49));
    QCOMPARE(group->title(), QStringLiteral("输出类型："));
    QCOMPARE(d.check()->geometry(), QRect(16, 72, 97, 17));
    QCOMPARE(d.check()->text(), QStringLiteral("打印软件名称"));
    // Apply is the default button, so Enter anywhere in the dialog applies rather than closes.
    QVERIFY(btnApply->isDefault());
    QVERIFY(!btnClose->isDefault());
    // Only Apply and Close exist as push buttons.
    QCOMPARE(d.form.findChildren<QPushButton*>().size(), 2); // no cancel button

    // Two items side by side in the group, A4 on the left, each in its own half.
    QRadioButton* a4 = d.radio(0);
    QRadioButton* a3 = d.radio(1);
    QCOMPARE(a4->parentWidget(), group);
    QCOMPARE(a3->parentWidget(), group);
    QCOMPARE(a4->text(), QStringLiteral("A4页面"));
    QCOMPARE(a3->text(), QStringLiteral("A3页面"));
    QCOMPARE(a4->y(), a3->y());
    // The right edge of A4 lies left of A3's x, so the two do not overlap.
    QVERIFY(a4->geometry().right() < a3->x());
    // A difference of one pixel is allowed for a width that does not split evenly.
    QVERIFY(qAbs(a4->width() - a3->width()) <= 1);
    // With the group 305 wide, group->width() / 2 is 152, so A3 must start between x 144 and 160.
    QVERIFY(qAbs(a3->x() - group->width() / 2) <= 8);
    QVERIFY(group->rect().contains(a4->geometry()));
    QVERIFY(group->rect().contains(a3->geometry()));
    // With a title font 16 pixels high, the A4 button must start below y 8.
    QVERIFY(a4->geometry().top() > group->fontMetrics().height() / 2); // below the title

    // The grab must succeed on every run; the image is saved only when QUILLON_SHOTS names a
    // folder, which mkpath creates if needed.
    const QImage shot = d.form.grab().toImage();
    QVERIFY(!shot.isNull());
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS");
    if (!shots.isEmpty())
        QVERIFY(QDir().mkpath(shots) && shot.save(shots + QStringLiteral("/reportoption.png")));
}

void TestReportOptionsDialog::tabOrder_data() {
    // item is the object name of the radio button expected in the tab chain, the checked one.
    QTest::addColumn<QString>("paperType");
    QTest::addColumn<QString>("item");

    QTest::newRow("A4 selected") << QStringLiteral("A4") << QStringLiteral("rbA4");
    QTest::newRow("A3 selected") << QStringLiteral("A3") << QStringLiteral("rbA3");
}

void TestReportOptionsDialog::tabOrder() {
    QFETCH(QString, paperType);
    QFETCH(QString, item);

    Dialog d(reportInfo(paperType, true));
    // Keyboard focus needs an active window; without the wait, focusWidget could be null and the
    // Tab presses lost.
    d.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d.form));
    // Only the checked radio button appears in the chain; the unchecked one is skipped.
    const QStringList expected{QStringLiteral("btnApply"), item, QStringLiteral("cbPrintSoftware"),
                               QStringLiteral("cbPrintPhotos"), QStringLiteral("btnClose")};
    QCOMPARE(tabChain(d.child<QPushButton>(QStringLiteral("btnApply"))), expected);

    // Tab itself, from the first control round to it again; the group is entered at its selected item.
    QStringList visited;
    // The loop runs expected.size() + 1 times, 6 here, so the last Tab wraps round and Apply is
    // recorded again as the sixth entry.
    for (int i = 0; i <= expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected + QStringList{QStringLiteral("btnApply")});

    // After a change of item the group is entered at the new one.
    const int other = item == QStringLiteral("rbA4") ? 1 : 0;
    d.choose(other, true);
    // Entry 1 of the chain is the slot right after Apply, where the group is entered.
    QCOMPARE(tabChain(d.child<QPushButton>(QStringLiteral("btnApply"))).at(1), d.radio(other)->objectName());
}

void TestReportOptionsDialog::arrowsMoveSelection() {
    Dialog d(reportInfo(QStringLiteral("A4"), true));
    d.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d.form));
    // Focus is set directly, so the arrow keys act on the A4 button.
    d.radio(0)->setFocus();

    QTest::keyClick(d.radio(0), Qt::Key_Right);
    // An arrow key moves the check and the focus together.
    QCOMPARE(d.form.paperIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), d.radio(1));
    QTest::keyClick(d.radio(1), Qt::Key_Left);
    QCOMPARE(d.form.paperIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), d.radio(0));
    // Moving the selection with the arrows writes nothing to the session.
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A4"), true)));
}

void TestReportOptionsDialog::opensOnTheReportOptions_data() {
    QTest::addColumn<QString>("paperType");
    QTest::addColumn<bool>("printCredit");
    // index is the expected paperIndex: 0 for A4, 1 for A3.
    QTest::addColumn<int>("index");

    QTest::newRow("A4 with credit") << QStringLiteral("A4") << true << 0;
    QTest::newRow("A3 without credit") << QStringLiteral("A3") << false << 1;
    QTest::newRow("A4 without credit") << QStringLiteral("A4") << false << 0;
}

void TestReportOptionsDialog::opensOnTheReportOptions() {
    QFETCH(QString, paperType);
    QFETCH(bool, printCredit);
    QFETCH(int, index);

    Dialog d(reportInfo(paperType, printCredit));
    QCOMPARE(d.form.paperIndex(), index);
    QVERIFY(d.radio(index)->isChecked());
    // 1 - index is the other button: 0 for 1 and 1 for 0.
    QVERIFY(!d.radio(1 - index)->isChecked());
    QCOMPARE(d.check()->isChecked(), printCredit);
    // Showing the dialog writes nothing.
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(paperType, printCredit)));
}

void TestReportOptionsDialog::applyWritesAndStaysOpen_data() {
    // Each row gives the starting options, the paper index and credit line chosen, and the paper
    // text expected after Apply. For example, "A3 without credit" starts on A4 with credit, picks
    // index 1 without credit and expects A3.
    QTest::addColumn<QString>("startPaper");
    QTest::addColumn<bool>("startCredit");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("credit");
    QTest::addColumn<QString>("paperType");

    QTest::newRow("A3 without credit") << QStringLiteral("A4") << true << 1 << false << QStringLiteral("A3");
    QTest::newRow("A4 with credit") << QStringLiteral("A3") << false << 0 << true << QStringLiteral("A4");
    QTest::newRow("A3 with credit") << QStringLiteral("A4") << false << 1 << true << QStringLiteral("A3");
}

void TestReportOptionsDialog::applyWritesAndStaysOpen() {
    QFETCH(QString, startPaper);
    QFETCH(bool, startCredit);
    QFETCH(int, index);
    QFETCH(bool, credit);
    QFETCH(QString, paperType);

    Dialog d(reportInfo(startPaper, startCredit));
    d.choose(index, credit);
    QCOMPARE(d.form.paperIndex(), index);
    // Choosing alone writes nothing.
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(startPaper, startCredit)));

    d.click(QStringLiteral("btnApply"));
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(paperType, credit)));
    // Apply leaves the dialog open.
    QVERIFY(d.form.isVisible());
}

void TestReportOptionsDialog::photosOptionShowsAndApplies_data() {
    QTest::addColumn<bool>("start");
    QTest::newRow("on, turned off") << true;
    QTest::newRow("off, turned on") << false;
}

// 打印照片 sits under the credit line's box and is taken with the keyboard.
void TestReportOptionsDialog::photosOptionShowsAndApplies() {
    QFETCH(bool, start);
    ReportOptions options = reportInfo(QStringLiteral("A4"), true);
    // reportInfo sets only paper and credit, so the photos option is set here.
    options.printPhotos = start;
    Dialog d(options);
    d.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d.form));
    auto* photos = d.child<QCheckBox>(QStringLiteral("cbPrintPhotos"));
    QCOMPARE(photos->text(), QStringLiteral("打印照片"));
    // The photo box's top lies below the credit box's bottom, so it sits under it with no overlap.
    QVERIFY(photos->geometry().top() > d.check()->geometry().bottom());
    QVERIFY(d.form.rect().contains(photos->geometry()));
    QCOMPARE(photos->isChecked(), start);
    photos->setFocus();
    // Space toggles the focused check box, yet the session keeps the old value until Apply.
    QTest::keyClick(photos, Qt::Key_Space);
    QCOMPARE(d.session.reportOptions().printPhotos, start);
    d.click(QStringLiteral("btnApply"));
    QCOMPARE(d.session.reportOptions().printPhotos, !start);
}

void TestReportOptionsDialog::secondApplyWritesLatestState() {
    Dialog d(reportInfo(QStringLiteral("A4"), true));
    // Each Apply writes the state at that moment, replacing what an earlier Apply wrote.
    d.choose(1, false);
    d.click(QStringLiteral("btnApply"));
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A3"), false)));

    d.choose(0, true);
    d.click(QStringLiteral("btnApply"));
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A4"), true)));
    QVERIFY(d.form.isVisible());

    // Close after Apply keeps what was applied.
    d.choose(1, false);
    // The A3 choice made after the second Apply is dropped: Close does not apply it.
    d.click(QStringLiteral("btnClose"));
    QVERIFY(!d.form.isVisible());
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A4"), true)));
}

void TestReportOptionsDialog::closeWithoutApplyChangesNothing() {
    Dialog d(reportInfo(QStringLiteral("A4"), true));
    d.choose(1, false);
    d.click(QStringLiteral("btnClose"));
    QVERIFY(!d.form.isVisible());
    // Close ends the dialog as rejected.
    QCOMPARE(d.form.result(), int(QDialog::Rejected));
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A4"), true)));
}

void TestReportOptionsDialog::enterApplies_data() {
    QTest::addColumn<QString>("control");
    // The key is stored as an int in the column and turned back with Qt::Key(key) when it is sent.
    QTest::addColumn<int>("key");

    QTest::newRow("Return on the radio group") << QStringLiteral("rbA3") << int(Qt::Key_Return);
    QTest::newRow("Enter on the radio group") << QStringLiteral("rbA3") << int(Qt::Key_Enter);
    QTest::newRow("Return on the check box") << QStringLiteral("cbPrintSoftware") << int(Qt::Key_Return);
    QTest::newRow("Enter on the check box") << QStringLiteral("cbPrintSoftware") << int(Qt::Key_Enter);
}

void TestReportOptionsDialog::enterApplies() {
    QFETCH(QString, control);
    QFETCH(int, key);

    Dialog d(reportInfo(QStringLiteral("A4"), true));
    d.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d.form));
    // Changing to A3 without credit first means that only an Apply can make the session match the
    // check below.
    d.choose(1, false);
    // Close becomes the default button while it has the focus; it must not stay so when the focus leaves it.
    auto* btnClose = d.child<QPushButton>(QStringLiteral("btnClose"));
    btnClose->setFocus();
    QVERIFY(btnClose->isDefault());
    auto* target = d.child<QWidget>(control);
    // If Close stayed default once the focus left it, Enter would close the dialog with the
    // session still on A4 with credit, and the checks below would fail.
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));

    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A3"), false)));
    QVERIFY(d.form.isVisible());
    QCOMPARE(d.form.paperIndex(), 1);
    QVERIFY(!d.check()->isChecked());
}

void TestReportOptionsDialog::escapeKeepsDialogOpen_data() {
    QTest::addColumn<QString>("control");

    QTest::newRow("on Apply") << QStringLiteral("btnApply");
    QTest::newRow("on the radio group") << QStringLiteral("rbA4");
    QTest::newRow("on the check box") << QStringLiteral("cbPrintSoftware");
    QTest::newRow("on Close") << QStringLiteral("btnClose");
}

void TestReportOptionsDialog::escapeKeepsDialogOpen() {
    QFETCH(QString, control);

    Dialog d(reportInfo(QStringLiteral("A4"), true));
    d.choose(1, false);
    auto* target = d.child<QWidget>(control);
    target->setFocus();
    // Escape is pressed on each control in turn; none of them may close or reject the dialog.
    QTest::keyClick(target, Qt::Key_Escape);

    QVERIFY(d.form.isVisible());
    // The unapplied A3 choice is still shown after Escape.
    QCOMPARE(d.form.paperIndex(), 1);
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A4"), true)));
}

void TestReportOptionsDialog::closeBoxCloses() {
    Dialog d(reportInfo(QStringLiteral("A3"), false));
    d.choose(0, true);
    // close() returns true when the close was accepted; closing by the window's box writes
    // nothing, just like Close.
    QVERIFY(d.form.close());
    QVERIFY(!d.form.isVisible());
    QVERIFY(sameInfo(d.session.reportOptions(), reportInfo(QStringLiteral("A3"), false)));
}

void TestReportOptionsDialog::modalApplyThenClose() {
    // The dialog is run modally with exec(), as a window would, so the clicks are queued on a zero
    // timer that fires inside exec's event loop.
    Session session = sessionWith(reportInfo(QStringLiteral("A4"), true));
    ReportOptionsDialog form(session);
    bool found = false;
    bool stillOpenAfterApply = false;
    QTimer::singleShot(0, &form, [&] {
        auto* dialog = qobject_cast<ReportOptionsDialog*>(QApplication::activeModalWidget());
        found = dialog == &form;
        // If the active modal widget is not this form, the form is rejected so that exec() returns
        // instead of waiting forever.
        if (!found) {
            form.reject();
            return;
        }
        auto* rbA3 = dialog->findChild<QRadioButton*>(QStringLiteral("rbA3"));
        // Only the paper is changed; the credit line stays on, so the session must end as A3 with
        // credit.
        QTest::mouseClick(rbA3, Qt::LeftButton, {}, QPoint(6, rbA3->height() / 2));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnApply")), Qt::LeftButton);
        stillOpenAfterApply = dialog->isVisible();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    });
    // Close ends exec() as rejected even though Apply has already written the options.
    QCOMPARE(form.exec(), int(QDialog::Rejected));
    QVERIFY(found);
    QVERIFY(stillOpenAfterApply);
    QVERIFY(sameInfo(session.reportOptions(), reportInfo(QStringLiteral("A3"), true)));
}

GUI_TEST_MAIN(TestReportOptionsDialog)
#include "tst_reportoptionsdialog.moc"
