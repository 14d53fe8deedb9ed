// The archive volume dialog, driven as a user would: from the 报表 menu, with
// keys and clicks, through the preview, the save and a cancel.
#include "core/Session.h"
#include "gui/reports/PreviewWindow.h"
#include "gui/reports/VolumeDialog.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/FileAnswers.h"
#include "util/GuiTestMain.h"
#include "util/ReportFixtures.h"
#include "util/SignedInWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives the archive volume dialog through the main window it belongs to and checks what the user
// would see. VolumeWindow gives a signed-in window whose diary holds 1, 2 and 4 December 2026, and
// a temporary output folder. Each test opens the dialog, either from the mnuVolume action or
// directly through dialog(), and finds its widgets by object name with child(). It then checks the
// summary sentence, which buttons are enabled, the pages of the preview, and the file and message
// a save leaves behind. After a preview, save or cancel, the diary's current record, its date and
// its controls must be as they were before.
template <typename T> T* child(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

// Reads the summary label's text, which the tests compare as whole sentences, so any change in
// wording or number format shows up here.
QString summaryOf(QWidget* dialog) {
    return child<QLabel>(dialog, "lblSummary")->text();
}

} // namespace

// The signed-in window with a diary of 1, 2 and 4 December 2026.
struct VolumeWindow : SignedInWindow {
    // Folder that the save tests name as the target; QTemporaryDir removes it, with whatever was
    // written, when the window goes.
    QTemporaryDir out;

    // The days are added out of date order: 4, then 1, then 2. menuOpensItOnTheWholeDiary still
    // expects 1 to 4 December as the opening range.
    VolumeWindow() {
        addDay(day(2026, 12, 4), QStringLiteral("四日"));
        addDay(day(2026, 12, 1), QStringLiteral("一日"));
        addDay(day(2026, 12, 2), QStringLiteral("二日"));
        // Cleared for each window, so savesThePdfUnderTheNameChosen can expect exactly one file
        // question from its own save.
        FileAnswers::clear();
    }

    // Builds the dialog without the menu, over the diary's days, with the owner taken from the
    // signed-in user's project, name and position, and with the main form as parent. The caller
    // owns it through the unique_ptr.
    std::unique_ptr<VolumeDialog> dialog() {
        return std::make_unique<VolumeDialog>(
            *comm.days(), reports,
            ArchiveVolume::Owner{session.user().project, session.user().name, session.user().position},
            session.reportOptions(), form.get());
    }
};

class TestVolumeDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuOpensItOnTheWholeDiary();
    void summaryFollowsTheChoice();
    void previewShowsTheVolumeAndGivesTheDiaryBack();
    void savesThePdfUnderTheNameChosen_data();
    void savesThePdfUnderTheNameChosen();
    void cancelLeavesNoFile();
    void mainWindowGridStaysPaintedWhileWriting();
};

void TestVolumeDialog::menuOpensItOnTheWholeDiary() {
    VolumeWindow w;
    QAction* command = w.form->findChild<QAction*>(QStringLiteral("mnuVolume"));
    QVERIFY(command);
    QVERIFY(command->isVisible());
    QCOMPARE(command->text(), QStringLiteral("打印日记册(&B)..."));
    QString summary;
    QVERIFY(whenShown<VolumeDialog>(
        [&] { command->trigger(); },
        [&](VolumeDialog* dialog) {
            QCOMPARE(child<QDateEdit>(dialog, "deFrom")->date(), QDate(2026, 12, 1));
            QCOMPARE(child<QDateEdit>(dialog, "deTo")->date(), QDate(2026, 12, 4));
            QVERIFY(child<QRadioButton>(dialog, "rbRange")->isChecked());
            QVERIFY(child<QRadioButton>(dialog, "rbShown")->text().contains(u"（3 篇日记，3 天）"));
            QVERIFY(child<QRadioButton>(dialog, "rbA4")->isChecked());
            QCOMPARE(child<QCheckBox>(dialog, "cbCredit")->isChecked(), w.session.reportOptions().printCredit);
            // Copied out and compared only after the dialog is gone, so the Escape below still
            // runs when the text differs.
            summary = summaryOf(dialog);
            QTest::keyClick(dialog, Qt::Key_Escape);
        }));
    // 1 to 4 December spans four days and three of them have an entry, so exactly one day, the
    // 3rd, is missing.
    QCOMPARE(summary, QStringLiteral("日记册共 3 篇日记，3 天（2026/12/1 至 2026/12/4），其中缺记 1 天。"));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestVolumeDialog::summaryFollowsTheChoice() {
    VolumeWindow w;
    // A query lists two of the three days.
    w.comm.setFilter(2, 0, day(2026, 12, 2), day(2026, 12, 4), 0, QString());
    // Set only on the callback's last line; a failed check inside the lambda returns early and
    // leaves it false.
    bool checked = false;
    QVERIFY(whenShown<VolumeDialog>(
        [&] { w.form->findChild<QAction*>(QStringLiteral("mnuVolume"))->trigger(); },
        [&](VolumeDialog* dialog) {
            // Rejects the dialog on every way out of the lambda, including the early return of a
            // failed check, so no modal dialog outlives the test.
            const auto close = qScopeGuard([dialog] { dialog->reject(); });
            auto* from = child<QDateEdit>(dialog, "deFrom");
            auto* save = child<QPushButton>(dialog, "btnSave");
            auto* preview = child<QPushButton>(dialog, "btnPreview");

            // From after to, typed.
            from->setFocus();
            // With the day section selected, typing 5 replaces the day: 1 December becomes 5
            // December, one day after the end date of the 4th.
            from->setSelectedSection(QDateTimeEdit::DaySection);
            QTest::keyClicks(from, QStringLiteral("5"));
            QCOMPARE(from->date(), QDate(2026, 12, 5));
            QCOMPARE(summaryOf(dialog), QStringLiteral("起始日期晚于结束日期。"));
            QVERIFY(!save->isEnabled());
            QVERIFY(!preview->isEnabled());

            // A range with no day.
            child<QDateEdit>(dialog, "deTo")->setDate(QDate(2026, 12, 31));
            // From 5 to 31 December holds none of the diary's days (1, 2 and 4), so the summary
            // says the range is empty and saving stays off.
            QCOMPARE(summaryOf(dialog), QStringLiteral("所选日期范围内没有日记。"));
            QVERIFY(!save->isEnabled());

            // The days listed now: 2 and 4 December, with the 3rd missing.
            auto* shown = child<QRadioButton>(dialog, "rbShown");
            shown->setFocus();
            // Space checks the focused radio button. Choosing the listed days takes the range from
            // the filter, so the from-date is disabled.
            QTest::keyClick(shown, Qt::Key_Space);
            QVERIFY(shown->isChecked());
            QVERIFY(!from->isEnabled());
            QCOMPARE(summaryOf(dialog),
                     QStringLiteral("日记册共 2 篇日记，2 天（2026/12/2 至 2026/12/4），其中缺记 1 天。"));
            QVERIFY(save->isEnabled());
            QVERIFY(preview->isEnabled());
            checked = true;
        }));
    QVERIFY(checked);
}

void TestVolumeDialog::previewShowsTheVolumeAndGivesTheDiaryBack() {
    VolumeWindow w;
    // The record and its date are noted before the preview, so the checks after it prove the same
    // row is current again, not just the same row number.
    w.comm.days()->setRecNo(1);
    const QDate current = w.comm.days()->fieldByName(QStringLiteral("hd_date"))->asDateTime().date();
    const auto dialog = w.dialog();
    dialog->show();
    // Without the contents the preview has exactly the pages counted below, and its numbering
    // starts at 41.
    child<QCheckBox>(dialog.get(), "cbContents")->setChecked(false);
    child<QSpinBox>(dialog.get(), "sbFirstPage")->setValue(41);
    PreparedReport shown;
    QVERIFY(whenShown<PreviewWindow>(
        [&] { QTest::mouseClick(child<QPushButton>(dialog.get(), "btnPreview"), Qt::LeftButton); },
        [&](PreviewWindow* preview) {
            shown = preview->report();
            preview->closePreview();
        }));
    // Cover, missing days, two sheets a day.
    QCOMPARE(shown.pages.size(), size_t(8));
    // The footer counts from the first page number: 8 pages from 41 end at 41 + 8 - 1 = 48.
    QCOMPARE(shown.pages.front().items.back().text, QStringLiteral("第 41 页 共 48 页"));
    QCOMPARE(shown.pages.back().items.back().text, QStringLiteral("第 48 页 共 48 页"));
    QCOMPARE(w.comm.days()->recNo(), 1);
    QCOMPARE(w.comm.days()->fieldByName(QStringLiteral("hd_date"))->asDateTime().date(), current);
    QVERIFY(!w.comm.days()->controlsDisabled());
}

void TestVolumeDialog::savesThePdfUnderTheNameChosen_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("told");
    // The first row expects .pdf to be added to a bare name. It also expects 9 pages, against the
    // preview test's 8, where cbContents was cleared. The second row points into a folder that
    // does not exist: nothing is written and the message begins with the chosen path.
    QTest::newRow("a name without its ending") << "日记册"
                                               << "日记册.pdf"
                                               << "日记册已保存到“%1”，共 9 页。";
    QTest::newRow("a missing folder") << "nowhere/日记册.pdf"
                                      << ""
                                      << "无法写入文件“%1”：";
}

void TestVolumeDialog::savesThePdfUnderTheNameChosen() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, told);
    VolumeWindow w;
    const auto dialog = w.dialog();
    dialog->show();
    FileAnswers::setNextFileName(w.out.filePath(chosen));
    // Enter presses the default button, 保存为 PDF.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QCOMPARE(FileAnswers::asked(), 1);
    QCOMPARE(filesIn(w.out.path()), written.isEmpty() ? QStringList() : QStringList(written));
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 1);
    // Where nothing was written, the message names the chosen path. Either way the path uses
    // native separators, as the dialog shows it.
    const QString target = QDir::toNativeSeparators(w.out.filePath(written.isEmpty() ? chosen : written));
    QVERIFY2(texts.front().startsWith(told.arg(target)), qPrintable(texts.front() + told.arg(target)));
    // The dialog stays open both after a save and after a failed one.
    QVERIFY(dialog->isVisible());
}

void TestVolumeDialog::cancelLeavesNoFile() {
    VolumeWindow w;
    // 26 more days, 29 in all, make the writing last long enough for the 1 ms timer to catch the
    // progress dialog while it is shown.
    for (int d = 5; d <= 30; ++d)
        w.addDay(day(2026, 12, d), QStringLiteral("日记"));
    const auto dialog = w.dialog();
    dialog->show();
    FileAnswers::setNextFileName(w.out.filePath(QStringLiteral("日记册.pdf")));
    bool cancelled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = dialog->findChild<QProgressDialog*>(QStringLiteral("volumeProgress"));
        if (!progress || !progress->isVisible() || cancelled)
            return;
        // Set before the key click, so Escape is pressed only once even if the timer fires again
        // while the cancel is handled.
        cancelled = true;
        QTest::keyClick(progress, Qt::Key_Escape);
    });
    poll.start(1);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton);
    // Checked right after the click, so the Escape has to have landed while the save ran inside
    // that click.
    QVERIFY(cancelled);
    QCOMPARE(filesIn(w.out.path()), QStringList());
    QCOMPARE(shownTexts(), QStringList());
    QVERIFY(!w.comm.days()->controlsDisabled());
}

// The volume walks the diary's days while it is written; the main window's
// date grid behind the dialog keeps showing the days it showed.
void TestVolumeDialog::mainWindowGridStaysPaintedWhileWriting() {
    VolumeWindow w;
    for (int d = 5; d <= 30; ++d)
        w.addDay(day(2026, 12, d), QStringLiteral("日记"));
    const auto* grid = w.form->findChild<QAbstractItemView*>(QStringLiteral("dateGrid"));
    QVERIFY(grid);
    const auto shownDates = [grid] {
        QStringList dates;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            dates << grid->model()->index(row, 0).data().toString();
        return dates;
    };
    const QStringList before = shownDates();
    // 1, 2 and 4 December plus the 26 days from 5 to 30 give 29 rows.
    QCOMPARE(before.size(), 29);
    const auto dialog = w.dialog();
    dialog->show();
    FileAnswers::setNextFileName(w.out.filePath(QStringLiteral("日记册.pdf")));
    QList<QStringList> whileWriting;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = dialog->findChild<QProgressDialog*>(QStringLiteral("volumeProgress"));
        if (progress && progress->isVisible())
            whileWriting << shownDates();
    });
    poll.start(1);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton);
    // Stopped before the checks, so no snapshot is taken after the save has returned.
    poll.stop();
    // Without at least one snapshot taken while the progress was visible, the loop below would
    // check nothing.
    QVERIFY(!whileWriting.isEmpty());
    for (const QStringList& dates : std::as_const(whileWriting))
        QCOMPARE(dates, before);
    QCOMPARE(filesIn(w.out.path()), QStringList{QStringLiteral("日记册.pdf")});
    QCOMPARE(shownDates(), before);
}

GUI_TEST_MAIN(TestVolumeDialog)
#include "tst_volumedialog.moc"
