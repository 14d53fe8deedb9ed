/*
 * Drives the folder picker used by the import and export commands, first on its own and then
 * through the signed-in main window's menu. Each standalone test shows the picker with exec while
 * a zero-delay timer queued by answerPicker notes what was shown, selects a folder and closes the
 * picker; hint() then gives the folder that showing handed back. The window tests use Fixture to
 * export or import the signed-in user's own file in a temporary folder. BoxRecorder lists every
 * message box shown and answers with the button queued by setNextAnswer. The tests then read back
 * the live diary, the copy and the backup to see which of them changed.
 */
#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/Session.h"
#include "gui/main/MainWindow.h"
#include "gui/tools/DiaryFolderPicker.h"
#include "gui/widgets/MessageBox.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "store/DiaryFiles.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/DiaryFixture.h"
#include "util/FileSizeLimit.h"
#include "util/GuiTestMain.h"
#include "util/SignedInWindow.h"
#include "util/TestWorld.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

namespace {

// The warning shown when the chosen folder holds no copy under the signed-in user's file name,
// compared whole by two tests.
const QString MissingMessage = QStringLiteral("日记数据不存在，请重新选择目录。");
// The question asked before an export replaces an earlier copy in the same folder.
const QString OverwriteQuestion = QStringLiteral("该目录已经有保存的日记数据，是否覆盖(Y/N)?");

// The names shown below a folder of the tree.
QStringList childNames(const QTreeView* tree, const QModelIndex& folder) {
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(folder); ++row)
        names << tree->model()->index(row, 0, folder).data().toString();
    return names;
}

// What the picker looked like while it was shown.
struct Seen {
    // shown is true only if the picker was already visible when the timer fired, which means exec
    // or the menu command had shown it. caption and start keep the window title and the Start
    // button's text from that moment, so a test can check what a command set.
    bool shown = false;
    QString caption;
    QString start;
};

// Queues the answer of the next picker showing: the folder to choose and how
// to close it ("start", "cancel" or "close"). The picker is closed in any case.
Seen* answerPicker(DiaryFolderPicker* picker, const QString& folder, const QString& how = QStringLiteral("start")) {
    // Allocated on the heap because the lambda runs after this function returns. The caller owns
    // it and must keep it alive until the picker has been shown, as the unique_ptr holders in the
    // tests do.
    auto* seen = new Seen;
    // A zero-delay timer fires once an event loop runs, which is inside the exec or the command
    // the caller starts next, so the answer must be queued before either. With the picker as the
    // context object, the call is dropped if the picker is deleted first.
    QTimer::singleShot(0, picker, [picker, folder, how, seen] {
        seen->shown = picker->isVisible();
        seen->caption = picker->windowTitle();
        seen->start = picker->findChild<QPushButton*>(QStringLiteral("btnStart"))->text();
        // An empty folder leaves the selection as it is. A folder not found is only warned about,
        // and the chosen button is still pressed, so the test's own checks are the ones that fail.
        if (!folder.isEmpty() && !picker->selectFolder(folder))
            qWarning("folder %s not found in the tree", qPrintable(folder));
        if (how == QLatin1String("start"))
            picker->findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
        else if (how == QLatin1String("cancel"))
            picker->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        else
            picker->close();
        // If the picker is still showing after the chosen way out, reject closes it so that exec
        // can return.
        if (picker->isVisible())
            picker->reject();
    });
    return seen;
}

// The main window signed in, with the import and export picker.
struct Fixture : SignedInWindow {
    QTemporaryDir out;
    // Found once, at construction, among the main window's children. Both the import and the
    // export command show this same picker, as run uses it for each.
    DiaryFolderPicker* picker = form->findChild<DiaryFolderPicker*>();

    // The path the signed-in user's copy takes in the temporary folder; import looks for exactly
    // this name there.
    QString copy() const { return out.filePath(fileName); }

    // Runs a menu command while the picker answers as queued.
    Seen run(const char* command, const QString& folder, const QString& how = QStringLiteral("start")) {
        // The answer is queued before the trigger because the picker shows and closes inside the
        // trigger call. The Seen is copied out and its heap copy freed when run returns.
        std::unique_ptr<Seen> seen(answerPicker(picker, folder, how));
        form->findChild<QAction*>(QLatin1String(command))->trigger();
        return *seen;
    }
};

// What the window says once an import has replaced the diary.
QString importedMessage(const QString& backup) {
    // Builds the expected text with the backup path in native separators.
    return QStringLiteral("日记已由导入的数据替换。\n原来的日记已保存为备份：") + QDir::toNativeSeparators(backup) +
           QStringLiteral("\n需要时可以用“用户 → 恢复以前的日记”把它恢复。");
}

} // namespace

class TestDiaryFolderPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layout();
    void showsFoldersOnly();
    void startGivesSelectedFolder();
    void noChoiceGivesEmpty_data();
    void noChoiceGivesEmpty();
    void keepsBranchAndSelection();
    void rightClickSelects();
    void foldersMadeSinceShow_data();
    void foldersMadeSinceShow();
    void screenshot();

    void importReplacesDiary();
    void importWithoutChoiceDoesNothing();
    void importFindsOnlyOwnFile_data();
    void importFindsOnlyOwnFile();
    void importRefusesBadFile_data();
    void importRefusesBadFile();
    void importFailureKeepsOldDiary();
    void exportCopiesAtOnce();
    void exportSettlesPendingEditsOnceAFolderIsChosen_data();
    void exportSettlesPendingEditsOnceAFolderIsChosen();
    void importKeepsTheReportOptions();
    void importSettlesPendingEditsOfEveryDataSet_data();
    void importSettlesPendingEditsOfEveryDataSet();
    void exportAsksBeforeReplacing_data();
    void exportAsksBeforeReplacing();
    void exportFailureIsReported();
    void twoUsersExportIntoOneFolder();
};

// The geometry is fixed: the picker is 417 by 374, with the tree on the left and both buttons
// stacked at x 336, Cancel 32 pixels below Start (344 minus 312).
void TestDiaryFolderPicker::layout() {
    DiaryFolderPicker picker(nullptr);
    QCOMPARE(picker.size(), QSize(417, 374));
    QCOMPARE(picker.windowTitle(), QStringLiteral("导入和导出数据"));
    QCOMPARE(picker.findChild<QLabel*>(QStringLiteral("lblEINote"))->text(), QStringLiteral("选择导入导出目录："));
    QCOMPARE(picker.findChild<QLabel*>(QStringLiteral("lblEINote"))->pos(), QPoint(6, 8));
    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("stvDict"));
    QCOMPARE(tree->geometry(), QRect(4, 24, 313, 345));
    QCOMPARE(tree->indentation(), 19);
    QVERIFY(!tree->rootIsDecorated());
    auto* start = picker.findChild<QPushButton*>(QStringLiteral("btnStart"));
    QCOMPARE(start->geometry(), QRect(336, 312, 75, 21));
    QCOMPARE(start->text(), QStringLiteral("开始(&S)"));
    auto* cancel = picker.findChild<QPushButton*>(QStringLiteral("btnCancel"));
    QCOMPARE(cancel->geometry(), QRect(336, 344, 75, 21));
    QCOMPARE(cancel->text(), QStringLiteral("取消(&C)"));
    // The root of the file system and the home folder are the two tops.
    QCOMPARE(childNames(tree, {}),
             (QStringList{QStringLiteral("/"), QDir::toNativeSeparators(QDir::cleanPath(QDir::homePath()))}));
}

// Only folders are listed, so neither the file beside them nor .hidden appears, and they sort by
// name although b was made first. a reports children because of a/inner, while b has none.
// Selecting the file fails and keeps the earlier selection.
void TestDiaryFolderPicker::showsFoldersOnly() {
    QTemporaryDir dir;
    for (const char* folder : {"b", "a", ".hidden", "a/inner"})
        QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
    QVERIFY(TestWorld::writeBytes(dir.filePath(QStringLiteral("12345678.mdb")), "diary"));
    DiaryFolderPicker picker(nullptr);
    QVERIFY(picker.selectFolder(dir.path()));
    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("stvDict"));
    const QModelIndex at = tree->currentIndex();
    QCOMPARE(at.data().toString(), QFileInfo(dir.path()).fileName());
    tree->expand(at);
    QCOMPARE(childNames(tree, at), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(tree->model()->hasChildren(tree->model()->index(0, 0, at)));
    QVERIFY(!tree->model()->hasChildren(tree->model()->index(1, 0, at)));
    QVERIFY(!picker.selectFolder(dir.filePath(QStringLiteral("12345678.mdb"))));
    QCOMPARE(picker.selectedFolder(), dir.path());
}

// Start accepts the dialog, and hint() then gives the folder that was selected.
void TestDiaryFolderPicker::startGivesSelectedFolder() {
    QTemporaryDir dir;
    DiaryFolderPicker picker(nullptr);
    std::unique_ptr<Seen> seen(answerPicker(&picker, dir.path()));
    QCOMPARE(picker.exec(), int(QDialog::Accepted));
    QVERIFY(seen->shown);
    QCOMPARE(picker.hint(), dir.path());
}

void TestDiaryFolderPicker::noChoiceGivesEmpty_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("select");
    QTest::newRow("cancel") << QStringLiteral("cancel") << true;
    QTest::newRow("close box") << QStringLiteral("close") << true;
    QTest::newRow("start with nothing selected") << QStringLiteral("start") << false;
}

// Each showing starts empty: a folder chosen before is not handed back again.
void TestDiaryFolderPicker::noChoiceGivesEmpty() {
    QFETCH(QString, how);
    QFETCH(bool, select);
    QTemporaryDir dir;
    DiaryFolderPicker picker(nullptr);
    std::unique_ptr<Seen> first(answerPicker(&picker, dir.path()));
    picker.exec();
    QCOMPARE(picker.hint(), dir.path());
    // Clearing the selection before the second showing makes the Start row press Start with no
    // folder selected.
    if (!select)
        picker.findChild<QTreeView*>(QStringLiteral("stvDict"))->clearSelection();
    std::unique_ptr<Seen> second(answerPicker(&picker, QString(), how));
    picker.exec();
    QVERIFY(second->shown);
    // Whatever the way out, the second showing hands back an empty hint and not the first folder.
    QCOMPARE(picker.hint(), QString());
    QVERIFY(!picker.isVisible());
}

// On a second showing the tree still selects the folder chosen before and keeps its parent branch
// open, yet hint() is empty because that showing was closed rather than started.
void TestDiaryFolderPicker::keepsBranchAndSelection() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("one/two")));
    const QString folder = dir.filePath(QStringLiteral("one/two"));
    DiaryFolderPicker picker(nullptr);
    std::unique_ptr<Seen> first(answerPicker(&picker, folder));
    picker.exec();
    QString selected;
    bool branchOpen = false;
    // The state is read from inside the second exec, because the selection and the open branch are
    // checked while the picker is showing.
    QTimer::singleShot(0, &picker, [&] {
        auto* tree = picker.findChild<QTreeView*>(QStringLiteral("stvDict"));
        selected = picker.selectedFolder();
        branchOpen = tree->isExpanded(tree->currentIndex().parent());
        picker.close();
    });
    picker.exec();
    QCOMPARE(selected, folder);
    QVERIFY(branchOpen);
    QCOMPARE(picker.hint(), QString());
}

void TestDiaryFolderPicker::rightClickSelects() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
    DiaryFolderPicker picker(nullptr);
    picker.show();
    QVERIFY(picker.selectFolder(dir.filePath(QStringLiteral("a"))));
    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("stvDict"));
    // b is the row after a under the same parent, since folders sort by name.
    const QModelIndex b = tree->model()->index(1, 0, tree->currentIndex().parent());
    // Scrolling first makes sure the row has a visible rect to click in.
    tree->scrollTo(b);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(b).center());
    // A right click makes the row under it the selected folder, as a left click does.
    QCOMPARE(picker.selectedFolder(), dir.filePath(QStringLiteral("b")));
}

void TestDiaryFolderPicker::foldersMadeSinceShow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("picker shown again") << QStringLiteral("show");
    QTest::newRow("F5") << QStringLiteral("F5");
    QTest::newRow("folder closed and opened with the keys") << QStringLiteral("keys");
}

// A folder made (or a stick mounted) after the picker first listed its parent
// shows, and one removed goes, while the branches stay as they were.
void TestDiaryFolderPicker::foldersMadeSinceShow() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    QVERIFY(QDir(media).mkpath(QStringLiteral("旧盘")));
    QVERIFY(QDir(media).mkpath(QStringLiteral("资料/一号楼")));
    DiaryFolderPicker picker(nullptr);
    picker.show();
    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("stvDict"));
    QVERIFY(picker.selectFolder(dir.filePath(QStringLiteral("media/资料/一号楼"))));
    // Two levels up from the selected folder is the media folder itself.
    const QModelIndex mediaIndex = tree->currentIndex().parent().parent();
    QCOMPARE(picker.selectedFolder(), dir.filePath(QStringLiteral("media/资料/一号楼")));
    // Re-reads the rows at each call, so it sees what the model holds after the refresh.
    const auto names = [&] {
        QStringList listed;
        for (int row = 0; row < tree->model()->rowCount(mediaIndex); ++row)
            listed << tree->model()->index(row, 0, mediaIndex).data().toString();
        return listed;
    };
    QCOMPARE(names(), (QStringList{QStringLiteral("旧盘"), QStringLiteral("资料")}));

    QVERIFY(QDir(media).mkpath(QStringLiteral("U盘")));
    QVERIFY(QDir(media).rmdir(QStringLiteral("旧盘")));
    if (how == QLatin1String("show")) {
        picker.hide();
        picker.show();
    } else if (how == QLatin1String("F5")) {
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F5);
    } else {
        tree->setFocus();
        tree->setCurrentIndex(mediaIndex);
        // Left closes the media branch and Right opens it again, and reopening must list its
        // folders anew.
        QTest::keyClick(tree, Qt::Key_Left);
        QVERIFY(!tree->isExpanded(mediaIndex));
        QTest::keyClick(tree, Qt::Key_Right);
        QVERIFY(tree->isExpanded(mediaIndex));
    }
    // The listing now has the new folder in place of the removed one.
    QCOMPARE(names(), (QStringList{QStringLiteral("U盘"), QStringLiteral("资料")}));
    // The open branch under 资料 is still open.
    QVERIFY(tree->isExpanded(tree->model()->index(1, 0, mediaIndex)));
    QVERIFY(picker.selectFolder(dir.filePath(QStringLiteral("media/U盘"))));
    QCOMPARE(picker.selectedFolder(), dir.filePath(QStringLiteral("media/U盘")));
}

// Saves an image of the picker as the export command would show it, over a tree of sample folders,
// into a fixed folder; the result of mkpath is not checked, but the result of save is.
void TestDiaryFolderPicker::screenshot() {
    QTemporaryDir dir;
    for (const char* folder : {"工程资料/二号楼", "工程资料/一号楼", "备份", "日记导出"})
        QVERIFY(QDir(dir.path()).mkpath(QString::fromUtf8(folder)));
    DiaryFolderPicker picker(nullptr);
    picker.setWindowTitle(QStringLiteral("导出日记"));
    // Gives the Start button the same text that the export command sets, as checked in
    // exportCopiesAtOnce.
    picker.setStartCaption(QStringLiteral("导出(&X)"));
    picker.show();
    QVERIFY(picker.selectFolder(dir.filePath(QStringLiteral("工程资料/一号楼"))));
    const QString shots = QStringLiteral("/tmp/shots-exim");
    QDir().mkpath(shots);
    QVERIFY(picker.grab().save(shots + QStringLiteral("/picker.png")));
}

// The copy holds one day and the live diary two. Importing replaces the live diary with the copy,
// keeps the old diary as a backup at backupPath, and reports that path in a single information
// box. Afterwards the days shown drop to the one in the copy, while the backup holds both.
void TestDiaryFolderPicker::importReplacesDiary() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    DiaryFiles::exportDiary(f.live(), f.copy(), AppSettings::defaultDatabasePassword());
    f.addDay(day(2026, 12, 2), QStringLiteral("雨"));
    QCOMPARE(f.shownFairs().size(), 2);

    const Seen seen = f.run("mnuImport", f.out.path());
    QCOMPARE(seen.caption, QStringLiteral("导入日记"));
    QCOMPARE(seen.start, QStringLiteral("导入(&I)"));
    QCOMPARE(shownTexts(), QStringList{importedMessage(DiaryFiles::backupPath(f.live(), Clock::now()))});
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Information);
    // The days data set is open again after the swap.
    QVERIFY(f.comm.days()->isActive());
    QCOMPARE(f.shownFairs(), QStringList{QStringLiteral("晴")});
    QCOMPARE(storedFairs(DiaryFiles::backupPath(f.live(), Clock::now())),
             (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
}

// Cancelling the picker shows no box and leaves the live file byte for byte as it was.
void TestDiaryFolderPicker::importWithoutChoiceDoesNothing() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    DiaryFiles::exportDiary(f.live(), f.copy(), AppSettings::defaultDatabasePassword());
    f.addDay(day(2026, 12, 2), QStringLiteral("雨"));
    const QByteArray diary = TestWorld::readBytes(f.live());
    f.run("mnuImport", f.out.path(), QStringLiteral("cancel"));
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(TestWorld::readBytes(f.live()), diary);
    QCOMPARE(f.shownFairs().size(), 2);
}

// An empty folder and a folder that holds only another user's file name both lead to the
// missing-data warning.
void TestDiaryFolderPicker::importFindsOnlyOwnFile_data() {
    QTest::addColumn<QString>("present");
    QTest::newRow("empty folder") << QString();
    QTest::newRow("another user's copy") << QStringLiteral("99999999.mdb");
}

void TestDiaryFolderPicker::importFindsOnlyOwnFile() {
    QFETCH(QString, present);
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    if (!present.isEmpty())
        DiaryFiles::exportDiary(f.live(), f.out.filePath(present), AppSettings::defaultDatabasePassword());
    const QByteArray diary = TestWorld::readBytes(f.live());
    f.run("mnuImport", f.out.path());
    // Exactly one box appears: a warning with only OK, and the live file is untouched.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().front().text, MissingMessage);
    QCOMPARE(BoxRecorder::shown().front().caption, QStringLiteral("导入"));
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Warning);
    QCOMPARE(BoxRecorder::shown().front().buttons, MessageBox::Buttons(MessageBox::Ok));
    QCOMPARE(TestWorld::readBytes(f.live()), diary);
}

// An empty file and a line of plain text both carry the right name, but neither is a diary.
void TestDiaryFolderPicker::importRefusesBadFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text file") << QByteArrayLiteral("2026-12-01 晴\r\n");
}

// A file of the right name that is no diary is refused with the reason, and the
// open diary stays open and unchanged.
void TestDiaryFolderPicker::importRefusesBadFile() {
    QFETCH(QByteArray, bytes);
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    QVERIFY(TestWorld::writeBytes(f.copy(), bytes));
    const QByteArray diary = TestWorld::readBytes(f.live());
    f.run("mnuImport", f.out.path());
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QVERIFY2(BoxRecorder::shown().front().text.contains(QStringLiteral("不是本程序可以使用的日记数据")),
             qPrintable(BoxRecorder::shown().front().text));
    QCOMPARE(TestWorld::readBytes(f.live()), diary);
    // No backup was made, and the diary is still open with its one day.
    QVERIFY(DiaryFiles::listBackups(f.live(), AppSettings::defaultDatabasePassword()).isEmpty());
    QVERIFY(f.comm.days()->isActive());
    QCOMPARE(f.shownFairs(), QStringList{QStringLiteral("晴")});
}

// A failure after the diary was closed (here the backup of a diary larger than
// the space left) brings the old diary back open.
void TestDiaryFolderPicker::importFailureKeepsOldDiary() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    DiaryFiles::exportDiary(f.live(), f.copy(), AppSettings::defaultDatabasePassword());
    f.addDay(day(2026, 12, 2), QStringLiteral("雨"));
    f.comm.days()->edit();
    // 20000 repeats of one character make the live diary more than twice the size of the copy,
    // which the next lines check.
    f.comm.days()->fieldByName(QStringLiteral("hd_meeting"))->setValue(QString(20000, u'会'));
    f.comm.saveRecords();
    const qint64 copySize = QFileInfo(f.copy()).size();
    QVERIFY(QFileInfo(f.live()).size() > 2 * copySize);
    {
        // The limit sits between the size of the copy and the size of the live diary. For example,
        // a copy of 100 KB gives a limit of 150 KB against a live file above 200 KB. The limit
        // object lives only in this block.
        const FileSizeLimit limit(copySize + copySize / 2);
        f.run("mnuImport", f.out.path());
    }
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QVERIFY2(BoxRecorder::shown().front().text.contains(QStringLiteral("原来的日记没有改变")),
             qPrintable(BoxRecorder::shown().front().text));
    // The old diary is open again with both of its days.
    QVERIFY(f.comm.days()->isActive());
    QCOMPARE(f.shownFairs(), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
}

// Export stores what is being typed first and copies without a question when
// the folder holds no earlier copy.
void TestDiaryFolderPicker::exportCopiesAtOnce() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    const Seen seen = f.run("mnuExport", f.out.path());
    QCOMPARE(seen.caption, QStringLiteral("导出日记"));
    QCOMPARE(seen.start, QStringLiteral("导出(&X)"));
    QCOMPARE(shownTexts(), QStringList());
    QCOMPARE(storedFairs(f.copy()), QStringList{QStringLiteral("晴")});
    // The user's own file is the only one that lands in the folder.
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files), QStringList{f.fileName});
}

// The columns give how the picker closes and the button given to the save question, NoButton when
// none is queued. asked says whether the question appears. copied lists the days in the exported
// copy, empty when none is made, and stored the days in the live diary afterwards. pending says
// whether the edit is still open.
void TestDiaryFolderPicker::exportSettlesPendingEditsOnceAFolderIsChosen_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("pending");

    const QString before = QStringLiteral("晴");
    const QString typed = QStringLiteral("晴转多云");
    // Cancelling the picker asks nothing and keeps the edit open, because the question comes only
    // after a folder is chosen.
    QTest::newRow("picker cancelled") << QStringLiteral("cancel") << int(MessageBox::NoButton) << false << QStringList()
                                      << before << true;
    QTest::newRow("yes stores, then copies")
        << QStringLiteral("start") << int(MessageBox::Yes) << true << QStringList{typed} << typed << false;
    QTest::newRow("no drops, then copies")
        << QStringLiteral("start") << int(MessageBox::No) << true << QStringList{before} << before << false;
    // Cancel at the question stops the export, and the edit stays open.
    QTest::newRow("cancel copies nothing")
        << QStringLiteral("start") << int(MessageBox::Cancel) << true << QStringList() << before << true;
}

void TestDiaryFolderPicker::exportSettlesPendingEditsOnceAFolderIsChosen() {
    QFETCH(QString, picker);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, copied);
    QFETCH(QString, stored);
    QFETCH(bool, pending);

    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    f.comm.days()->edit();
    // The new text is typed but not posted, so the live file still holds the earlier text until
    // the question is answered.
    f.comm.days()->fieldByName(QStringLiteral("hd_fair"))->setValue(QStringLiteral("晴转多云"));
    if (answer != MessageBox::NoButton)
        BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    f.run("mnuExport", f.out.path(), picker);

    QCOMPARE(shownTexts(), asked ? QStringList{QStringLiteral("当前日记已修改，是否保存修改？")} : QStringList());
    if (copied.isEmpty())
        QVERIFY(!QFileInfo::exists(f.copy()));
    else
        QCOMPARE(storedFairs(f.copy()), copied);
    QCOMPARE(storedFairs(f.live()), QStringList{stored});
    QCOMPARE(f.comm.days()->isEditing(), pending);
}

// The diary comes back from an import with the report options the user chose since signing in.
void TestDiaryFolderPicker::importKeepsTheReportOptions() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    DiaryFiles::exportDiary(f.live(), f.copy(), AppSettings::defaultDatabasePassword());
    // The options are set on the session after signing in, and they must read the same once the
    // import is done.
    f.session.setReportOptions({ReportOptions::Paper::A3, false, true});
    f.run("mnuImport", f.out.path());
    QCOMPARE(shownTexts(), QStringList{importedMessage(DiaryFiles::backupPath(f.live(), Clock::now()))});
    QCOMPARE(f.session.reportOptions().paper, ReportOptions::Paper::A3);
    QVERIFY(!f.session.reportOptions().printCredit);
}

// Import asks about a pending edit of the roster too, as about the days.
void TestDiaryFolderPicker::importSettlesPendingEditsOfEveryDataSet_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("crews");
    QTest::addColumn<bool>("imported");
    // Yes posts the second crew before the backup is made, No drops it, and Cancel stops the
    // import.
    QTest::newRow("yes") << int(MessageBox::Yes) << QStringList{QStringLiteral("钢筋班"), QStringLiteral("电工班")}
                         << true;
    QTest::newRow("no") << int(MessageBox::No) << QStringList{QStringLiteral("钢筋班")} << true;
    QTest::newRow("cancel") << int(MessageBox::Cancel) << QStringList{QStringLiteral("钢筋班")} << false;
}

void TestDiaryFolderPicker::importSettlesPendingEditsOfEveryDataSet() {
    QFETCH(int, answer);
    QFETCH(QStringList, crews);
    QFETCH(bool, imported);

    Fixture f;
    DataSet* roster = f.comm.crewRoster();
    roster->append();
    roster->fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("钢筋班"));
    roster->post();
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    // The copy to import is the diary as stored now.
    DiaryFiles::exportDiary(f.live(), f.copy(), AppSettings::defaultDatabasePassword());
    // The second crew is appended but not posted, which is the pending edit the question is about.
    roster->append();
    roster->fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("电工班"));

    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    f.run("mnuImport", f.out.path());
    QStringList told{QStringLiteral("当前日记已修改，是否保存修改？")};
    if (imported)
        told << importedMessage(DiaryFiles::backupPath(f.live(), Clock::now()));
    QCOMPARE(shownTexts(), told);
    // A backup exists exactly when the import went ahead.
    QCOMPARE(QFileInfo::exists(DiaryFiles::backupPath(f.live(), Clock::now())), imported);
    if (!imported) {
        // On Cancel the roster is still in the middle of its insert.
        QCOMPARE(roster->state(), DataSet::State::Insert);
        return;
    }
    // What was settled is in the backup; the imported copy holds the roster as exported.
    QStringList kept;
    // Reads the crew table straight from the backup, ordered by hd_sid, and decodes the names from
    // UTF-8 bytes.
    const auto backup = SqlCipherConnection::open(DiaryFiles::backupPath(f.live(), Clock::now()),
                                                  AppSettings::defaultDatabasePassword());
    for (const SqlRow& row : backup->select(QStringLiteral("SELECT hd_name FROM JrnlClassDocs ORDER BY hd_sid")).rows)
        kept << QString::fromUtf8(row.at(0).toByteArray());
    QCOMPARE(kept, crews);
}

void TestDiaryFolderPicker::exportAsksBeforeReplacing_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(MessageBox::Yes);
    QTest::newRow("no") << int(MessageBox::No);
}

// With a copy already in the folder, export asks a single Yes/No warning question. Yes replaces
// the copy with both days, and No leaves its bytes as they were.
void TestDiaryFolderPicker::exportAsksBeforeReplacing() {
    QFETCH(int, answer);
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("晴"));
    DiaryFiles::exportDiary(f.live(), f.copy(), AppSettings::defaultDatabasePassword());
    const QByteArray earlier = TestWorld::readBytes(f.copy());
    f.addDay(day(2026, 12, 2), QStringLiteral("雨"));
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    f.run("mnuExport", f.out.path());
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().front().text, OverwriteQuestion);
    QCOMPARE(BoxRecorder::shown().front().caption, QStringLiteral("保存数据"));
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Warning);
    QCOMPARE(BoxRecorder::shown().front().buttons, MessageBox::Buttons(MessageBox::Yes | MessageBox::No));
    if (answer == MessageBox::Yes)
        QCOMPARE(storedFairs(f.copy()), (QStringList{QStringLiteral("晴"), QStringLiteral("雨")}));
    else
        QCOMPARE(TestWorld::readBytes(f.copy()), earlier);
}

// A copy that could not be made is reported with its reason.
void TestDiaryFolderPicker::exportFailureIsReported() {
    Fixture f;
    // A folder under the copy's file name blocks the copy. The overwrite question is answered Yes,
    // so the second box is the failure, and its text must name the path.
    QVERIFY(QDir().mkdir(f.copy()));
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    f.run("mnuExport", f.out.path());
    QCOMPARE(BoxRecorder::shown().size(), 2);
    QCOMPARE(BoxRecorder::shown().at(1).icon, MessageBox::Warning);
    QVERIFY2(BoxRecorder::shown().at(1).text.contains(QDir::toNativeSeparators(f.copy())),
             qPrintable(BoxRecorder::shown().at(1).text));
    // The blocking folder is left in place, and no file is written.
    QVERIFY(QFileInfo(f.copy()).isDir());
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files), QStringList());
}

// A second user's export lands beside the first one's, and his import does not
// find the first user's copy.
void TestDiaryFolderPicker::twoUsersExportIntoOneFolder() {
    Fixture f;
    f.addDay(day(2026, 12, 1), QStringLiteral("张工的日记"));
    f.run("mnuExport", f.out.path());
    const QByteArray first = TestWorld::readBytes(f.copy());

    // Signs out through the window's action, then registers a second user, whose diary file name
    // comes back as second.
    f.form->findChild<QAction*>(QStringLiteral("actLogOut"))->trigger();
    const QString second = registerWithDiary(f.world, f.users, QStringLiteral("李工"), QStringLiteral("pw2"));
    f.signIn(QStringLiteral("李工"), QStringLiteral("pw2"));
    QVERIFY(f.session.isSignedIn());
    // The first user's copy sits in the folder, yet the second user's import reports the data as
    // missing.
    f.run("mnuImport", f.out.path());
    QCOMPARE(shownTexts(), QStringList{MissingMessage});
    f.addDay(day(2026, 12, 2), QStringLiteral("李工的日记"));
    f.run("mnuExport", f.out.path());

    // Both files sit side by side, sorted by name, and the first user's copy is byte for byte
    // unchanged.
    QStringList both{f.fileName, second};
    both.sort();
    QCOMPARE(QDir(f.out.path()).entryList(QDir::Files, QDir::Name), both);
    QCOMPARE(TestWorld::readBytes(f.copy()), first);
    QCOMPARE(storedFairs(f.out.filePath(second)), QStringList{QStringLiteral("李工的日记")});
}

GUI_TEST_MAIN(TestDiaryFolderPicker)
#include "tst_diaryfolderpicker.moc"
