/*
 * Drives the main window end to end against a scratch program folder. MainFixture registers one
 * user with a diary, fixes the clock at Wednesday 9 December 2026, 9:30, builds the diary,
 * registry and report modules and shows the window signed out. Tests sign in through the registry
 * (signIn, or signInWithoutRefresh when the window must not be told yet), act through named
 * actions, keys, grids and dialogs, then check the data sets, status panels and the message boxes
 * the recorder captured. Many checks reopen the diary so they read what was stored rather than
 * what is held in memory. Modal dialogs and previews are handled from timers that fire inside
 * their event loops.
 */
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/Session.h"
#include "core/TextLines.h"
#include "gui/main/MainWindow.h"
#include "gui/reports/PreviewWindow.h"
#include "gui/reports/ReportOptionsDialog.h"
#include "gui/reports/ReportPrinting.h"
#include "gui/tools/SectionBrowser.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/FieldSpinBox.h"
#include "gui/widgets/MessageBox.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

QDateTime day(int y, int m, int d) {
    // Midnight UTC on the given day; every day the tests add is built this way, so dates compare
    // exactly.
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// The dates of days in December 2026, as the grid's dates are compared.
QStringList isoDates(const QList<int>& days) {
    // Example: {1, 2} gives "2026-12-01" and "2026-12-02", the same form dates() produces from the
    // grid.
    QStringList result;
    for (int d : days)
        result << QDate(2026, 12, d).toString(Qt::ISODate);
    return result;
}

// Runs a command that shows the report preview, and returns the pages the
// preview showed after closing it. The preview may come after a progress
// window, so the test looks for it until it is there.
PreparedReport previewOf(QAction* command) {
    PreparedReport shown;
    bool seen = false;
    // The timer fires every 5 ms inside the event loop the command opens; once the active modal
    // widget is a PreviewWindow it copies its report and closes it, which lets trigger() return.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        poll.stop();
        seen = true;
        shown = preview->report();
        preview->closePreview();
    });
    poll.start(5);
    command->trigger();
    // Without a preview the report comes back empty, and the caller's page checks fail.
    if (!seen)
        qWarning("no preview was shown");
    return shown;
}

QStringList pageTexts(const PreparedReport& report) {
    // Collects every non-empty item text, page by page and item by item in order.
    QStringList texts;
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& item : page.items)
            if (!item.text.isEmpty())
                texts << item.text;
    return texts;
}

// Notes the state each header section is drawn in.
class SectionRecorder : public QProxyStyle {
public:
    // Mutable because drawControl is const; keyed by section index, holding the state last drawn
    // for it.
    mutable QMap<int, QStyle::State> drawn;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Only header sections are noted; every element is still drawn by the base style.
        if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option); header && element == CE_Header)
            drawn[header->section] = header->state;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Types key by key into a widget and whatever takes the keys next: the grid
// hands its first key to the cell editor it opens.
void typeInto(DataGrid* grid, const QString& text) {
    for (const QChar c : text) {
        // Looked up again before each key: the first key typed into the grid opens an editor, and
        // the later keys must go to it.
        QWidget* editor = grid->indexWidget(grid->currentIndex());
        typeText(editor ? editor : grid, QString(c));
    }
}

void clickIndicator(DataGrid* grid, int row) {
    QHeaderView* indicator = grid->verticalHeader();
    // Clicks the middle of the row's section in the vertical header, the indicator to the left of
    // the cells.
    QTest::mouseClick(
        indicator->viewport(), Qt::LeftButton, {},
        QPoint(indicator->width() / 2, indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2));
}

} // namespace

// A program folder with one registered user (and his diary), the data modules
// and the main window, signed out.
struct MainFixture {
    TestWorld world;
    // temp is the scratch TMPDIR; oldTmp keeps the previous value for the destructor to restore.
    QTemporaryDir temp;
    QByteArray oldTmp = qgetenv("TMPDIR");
    Session session;
    Diary comm{world.dataFolder()};
    UserRegistry users{world.dataFolder()};
    // Bound to comm and session, so it is declared after both.
    DiaryReports reports{comm, session};
    // Held by pointer so the destructor can destroy the window before the clock and TMPDIR are
    // restored.
    std::unique_ptr<MainWindow> form;
    QString fileName;

    MainFixture() {
        qputenv("TMPDIR", temp.path().toUtf8());
        // A Wednesday.
        Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(9, 30)));
        fileName = registerWithDiary(world, users, QStringLiteral("张工"), QStringLiteral("pw1"),
                                     QStringLiteral("施工员"), QStringLiteral("一号楼"));
        comm.setFilter(0, 1, day(1899, 12, 31), day(1899, 12, 31), 1, QString());
        form = std::make_unique<MainWindow>(session, comm, users, reports);
        form->show();
        form->activateWindow();
        // The window must be active for Ctrl shortcuts sent to it; failure only warns, leaving
        // later checks to fail.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window did not become active");
        // Boxes raised while the window was built are dropped, so tests count only their own.
        BoxRecorder::clearShown();
    }
    ~MainFixture() {
        form.reset();
        Clock::resetNow();
        qputenv("TMPDIR", oldTmp);
    }

    void signIn() {
        signInWithoutRefresh();
        // refresh is what makes the window take up the new session; signInWithoutRefresh leaves
        // that step to the test.
        form->refresh();
    }
    // Where the signed-in user's keyword history is kept.
    QString keywordHistoryPath() const {
        // The first eight characters of the diary file name plus ".kwd" under UsersData;
        // keywordHistory checks this equals the user's stamp.
        return world.path(QStringLiteral("UsersData/")) + fileName.left(8) + QStringLiteral(".kwd");
    }
    // The session signed in, the window not told yet.
    void signInWithoutRefresh() {
        const std::optional<UserProfile> user = users.checkLogin(QStringLiteral("张工"), QStringLiteral("pw1"));
        // A wrong password gives no profile; QVERIFY then returns from this helper only, and the
        // calling test goes on.
        QVERIFY(user);
        session.signIn(*user);
    }

    template <typename T = QWidget> T* find(const char* name) const {
        T* child = form->findChild<T*>(QLatin1String(name));
        // A missing control only warns and returns null, so a renamed control shows up by name in
        // the log.
        if (!child)
            qWarning("no control %s", name);
        return child;
    }
    QAction* action(const char* name) const { return find<QAction>(name); }
    DataGrid* dateGrid() const { return find<DataGrid>("dateGrid"); }
    DataGrid* crewGrid() const { return find<DataGrid>("crewGrid"); }
    // A field of the current day, found by its column name.
    Field* docs(const char* name) const { return comm.days()->fieldByName(QString::fromLatin1(name)); }

    void addDay(const QDateTime& date, const QString& fair = QString(), const QString& meeting = QString()) {
        // The append goes through the window's command so its handling runs; the values are set on
        // the fields and saved through the command.
        action("actAppend")->trigger();
        docs("hd_date")->setValue(date);
        docs("hd_fair")->setValue(fair);
        docs("hd_meeting")->setValue(meeting);
        action("actSave")->trigger();
    }
    void addCrew(const QString& name, int total) {
        // Adds and posts a crew straight on the roster data set, without going through the window.
        DataSet* roster = comm.crewRoster();
        roster->append();
        roster->fieldByName(QStringLiteral("hd_name"))->setValue(name);
        roster->fieldByName(QStringLiteral("hd_total"))->setValue(total);
        roster->post();
    }
    QStringList dates() const {
        QStringList result;
        const QAbstractItemModel* model = dateGrid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->data(model->index(row, 0), Qt::EditRole).toDateTime().date().toString(Qt::ISODate);
        return result;
    }
    // Reads the stored diary again, as the next sign-in would.
    void reopen() {
        // Closing and opening drops what is held in memory, so values read afterwards come from
        // the stored file.
        comm.closeDiary();
        comm.openDiary(fileName);
    }
};

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandsFollowTheSignInState_data();
    void commandsFollowTheSignInState();
    void hiddenCommandsIgnoreTheirShortcuts_data();
    void hiddenCommandsIgnoreTheirShortcuts();
    void commandShortcutsWinInsideEditors();
    void gridsOfferTheirCommandsOnRightClick_data();
    void gridsOfferTheirCommandsOnRightClick();
    void signInAndOutTexts();
    void queryPanelFollowsItsCommand();
    void appendedDayIsEditedThroughTheControls();
    void moreAttendingThanTotalIsWarnedOf_data();
    void moreAttendingThanTotalIsWarnedOf();
    void secondEntryForTodayIsAskedFor_data();
    void secondEntryForTodayIsAskedFor();
    void unsavedChangesAreSettledOnSignOut_data();
    void unsavedChangesAreSettledOnSignOut();
    void closingAsksAboutUnsavedChanges();
    void deletingAsksFirst_data();
    void deletingAsksFirst();
    void crewRowsAndTheRosterLookup();
    void dateTitleCyclesTheSortOrder();
    void weekdayTitleIsNoButton();
    void dateGridKeepsAFooterRow();
    void typedCrewCellIsKeptByEveryCommand_data();
    void typedCrewCellIsKeptByEveryCommand();
    void indicatorClickMakesTheRowCurrent_data();
    void indicatorClickMakesTheRowCurrent();
    void temperatureShownAsStored();
    void typedTemperatureOutsideTheRangeIsRefused_data();
    void typedTemperatureOutsideTheRangeIsRefused();
    void weekendsAreRed_data();
    void weekendsAreRed();
    void editedDateUpdatesTheHeading();
    void queries_data();
    void queries();
    void showAllKeepsThePanelChoices();
    void keywordHistory();
    void historyIsOfferedAtSignIn();
    void typedKeywordIsSearchedAsTyped_data();
    void typedKeywordIsSearchedAsTyped();
    void pendingRosterEditIsSettledOnSignOut_data();
    void pendingRosterEditIsSettledOnSignOut();
    void registerAndSignInThroughTheDialogs();
    void previewSavesAndShowsTheCurrentDay_data();
    void previewSavesAndShowsTheCurrentDay();
    void printWithoutPrinterIsSilent();
    void browReportListsTheActiveSection();
    void reportOptionsLastUntilTheNextSignIn();
    void browserReturnsToTheRememberedDay();
    void failedDiaryOpenLeavesTextsAndAllowsSignOut();
    void unwritableHistoryStopsTheQuery();
    void restoreRequestBringsTheWindowBack();
    void openingTheDiaryShowsWhatGoesOn_data();
    void openingTheDiaryShowsWhatGoesOn();
    void windowPaintsWhileTheDiaryIsRead();
};

// ---------------------------------------------------------------------------

void TestMainWindow::commandsFollowTheSignInState_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<bool>("signedIn");
    // Each row names an object and whether it is visible signed out and signed in.
    const auto row = [](const char* name, bool out, bool in) {
        QTest::newRow(name) << QString::fromLatin1(name) << out << in;
    };
    row("actNewUser", true, false);
    row("actShowUsers", true, true);
    row("actLogin", true, false);
    for (const char* name : {"actModify", "actLogOut", "actSave", "actDelete", "actAppend", "actAll", "actShowQuery",
                             "actBrowse", "actPreview", "actPrint"})
        row(name, false, true);
    row("actReportOption", true, true);
    // Items bound to the commands follow them.
    row("mnuNewUser", true, false);
    row("mnuLogin", true, false);
    row("mnuLogout", false, true);
    row("mnuShowAllUsers", true, true);
    row("btnNew", false, true);
    row("btnSave", false, true);
    row("btnLogin", true, false);
    row("btnNewUser", true, false);
    row("btnShowAllUsers", true, true);
    row("mnuPopSave", false, true);
    // Menus and items shown only to a user signed in.
    row("mnuOperation", false, true);
    row("mnuDisp", false, true);
    row("mnuReport", false, true);
    row("mnuOption", false, true);
    row("mnuImport", false, true);
    row("mnuExport", false, true);
    row("mnuRestore", false, true);
    row("mnuUsers", true, true);
    row("mnuHelp", true, true);
}

void TestMainWindow::commandsFollowTheSignInState() {
    QFETCH(QString, name);
    QFETCH(bool, signedOut);
    QFETCH(bool, signedIn);
    MainFixture f;
    const auto visible = [&] {
        // Menus are found through their menu action; buttons through their widget.
        if (auto* menu = f.form->findChild<QMenu*>(name))
            return menu->menuAction()->isVisible();
        if (auto* button = f.form->findChild<QToolButton*>(name)) {
            // The command bar lays its buttons out when it next gets to it.
            QCoreApplication::sendPostedEvents();
            return button->isVisible();
        }
        auto* action = f.form->findChild<QAction*>(name);
        // A name matching no menu, tool button or action stops the whole run.
        if (!action)
            qFatal("no command %s", qPrintable(name));
        return action->isVisible();
    };
    QCOMPARE(visible(), signedOut);
    f.signIn();
    QCOMPARE(visible(), signedIn);
    // Signing out through the command must bring back the signed-out state.
    f.action("actLogOut")->trigger();
    QCOMPARE(visible(), signedOut);
}

void TestMainWindow::hiddenCommandsIgnoreTheirShortcuts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("signIn");
    // Each command with its Ctrl key, tried in the state where the command is hidden.
    QTest::newRow("save while signed out") << QStringLiteral("actSave") << int(Qt::Key_S) << false;
    QTest::newRow("delete while signed out") << QStringLiteral("actDelete") << int(Qt::Key_D) << false;
    QTest::newRow("append while signed out") << QStringLiteral("actAppend") << int(Qt::Key_A) << false;
    QTest::newRow("show all while signed out") << QStringLiteral("actAll") << int(Qt::Key_L) << false;
    QTest::newRow("query while signed out") << QStringLiteral("actShowQuery") << int(Qt::Key_Q) << false;
    QTest::newRow("print while signed out") << QStringLiteral("actPrint") << int(Qt::Key_P) << false;
    QTest::newRow("new user while signed in") << QStringLiteral("actNewUser") << int(Qt::Key_N) << true;
}

void TestMainWindow::hiddenCommandsIgnoreTheirShortcuts() {
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(bool, signIn);
    MainFixture f;
    if (signIn)
        f.signIn();
    auto* action = f.form->findChild<QAction*>(name);
    QVERIFY(action);
    // The command owns Ctrl plus this key, so a zero count below means the hidden command ignored
    // it, not that the key went elsewhere.
    QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(key)));
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keyClick(f.form.get(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(triggered.count(), 0);
    // The same key works once the command is offered.
    if (!signIn) {
        f.signIn();
        QTest::keyClick(f.form.get(), Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
    }
}

void TestMainWindow::commandShortcutsWinInsideEditors() {
    MainFixture f;
    f.signIn();
    // The only day is 1 December, not today, so the Ctrl+A below asks no question.
    f.addDay(day(2026, 12, 1), QStringLiteral("记事"));
    auto* memo = f.find<QPlainTextEdit>("fairMemo");
    memo->setFocus();
    // In a text editor Ctrl+A would select all; here the append command takes it: two records, the
    // new one inserting and dated today, the fixed 9 December.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.comm.days()->recordCount(), 2);
    QCOMPARE(f.comm.days()->state(), DataSet::State::Insert);
    QCOMPARE(f.docs("hd_date")->asDateTime(), day(2026, 12, 9));
    // Ctrl+S from inside the memo saves; after reopening both days are stored.
    QTest::keyClick(memo, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.comm.days()->state(), DataSet::State::Browse);
    f.reopen();
    QCOMPARE(f.comm.days()->recordCount(), 2);
}

void TestMainWindow::gridsOfferTheirCommandsOnRightClick_data() {
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("days") << "dateGrid"
                          << "popmnuModify"
                          << QStringList{QStringLiteral("添加日记(&A)\tCtrl+A"), QStringLiteral("保存(&S)\tCtrl+S"),
                                         QString(), QStringLiteral("删除当前日记(&D)\tCtrl+D")};
    QTest::newRow("crew rows") << "crewGrid"
                               << "popmnuModifyClass"
                               << QStringList{QStringLiteral("添加班组(&C)"), QStringLiteral("保存(&S)\tCtrl+S"),
                                              QString(), QStringLiteral("删除班组记录(&D)")};
}

void TestMainWindow::gridsOfferTheirCommandsOnRightClick() {
    QFETCH(QString, grid);
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    MainFixture f;
    f.signIn();
    auto* view = f.find<DataGrid>(grid.toLatin1().constData());
    auto* popup = view->findChild<QMenu*>(menu);
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
    const QPoint at(20, 10);
    // A context menu event at (20, 10) in the viewport; the popup checked is the one already made
    // as the grid's child.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
    QTRY_VERIFY(popup->isVisible());
    QStringList shown;
    for (const QAction* action : popup->actions())
        shown << (action->isSeparator() ? QString() : action->text());
    QCOMPARE(shown, items);
    popup->hide();
}

void TestMainWindow::signInAndOutTexts() {
    MainFixture f;
    // Signed out: plain caption, both panels hidden, query condition for all diaries.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon"));
    QVERIFY(!f.find("pnlJrnl")->isVisible());
    QVERIFY(!f.find("pnlCommand")->isVisible());
    QCOMPARE(f.session.query().condition, QStringLiteral("全部日记"));

    f.signIn();
    // Signed in: the title adds the project after two dashes; panel 0 holds the user and role,
    // panel 1 the count, panel 2 the query.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon--一号楼"));
    QCOMPARE(f.form->statusText(0), QStringLiteral("用户：张工 <施工员>"));
    QCOMPARE(f.form->statusText(1), QStringLiteral("共0条"));
    QCOMPARE(f.form->statusText(2), QStringLiteral("查询条件：全部日记"));
    QCOMPARE(f.session.reportOptions().paper, ReportOptions::Paper::A4);
    QVERIFY(f.session.reportOptions().printCredit);
    QVERIFY(f.find("pnlJrnl")->isVisible());
    QVERIFY(f.comm.days()->isActive());
    QCOMPARE(QApplication::focusWidget(), f.dateGrid());

    // Appending does not touch the count; the next sign-in does.
    f.addDay(day(2026, 12, 1));
    QCOMPARE(f.form->statusText(1), QStringLiteral("共0条"));

    f.action("actLogOut")->trigger();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon"));
    QCOMPARE(f.form->statusText(0), QString());
    // Signing out empties only the user panel; count and query stay as they were.
    QCOMPARE(f.form->statusText(1), QStringLiteral("共0条"));
    QCOMPARE(f.form->statusText(2), QStringLiteral("查询条件：全部日记"));
    QVERIFY(!f.comm.days()->isActive());
    QVERIFY(!f.session.isSignedIn());

    f.signIn();
    // The day added before counts now, after the refresh on the next sign-in.
    QCOMPARE(f.form->statusText(1), QStringLiteral("共1条"));
}

void TestMainWindow::queryPanelFollowsItsCommand() {
    MainFixture f;
    f.signIn();
    QWidget* panel = f.find("pnlCommand");
    QVERIFY(!panel->isVisible());
    // Ctrl+Q shows the query panel and checks its menu item.
    QTest::keyClick(f.form.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(panel->isVisible());
    QVERIFY(f.action("mnuShowQuery")->isChecked());
    // The check mark outlives a sign-out.
    f.action("actLogOut")->trigger();
    QVERIFY(!panel->isVisible());
    f.signIn();
    // After signing in again the panel comes back because the check mark stayed.
    QVERIFY(panel->isVisible());
    f.action("mnuShowQuery")->trigger();
    QVERIFY(!panel->isVisible());
    // Unchecking the menu item unchecks actShowQuery too, so both items share one state.
    QVERIFY(!f.action("actShowQuery")->isChecked());

    QWidget* toolbar = f.find("tbtbCommand");
    QVERIFY(toolbar->isVisible());
    // The toolbar's menu item hides and shows it in turn.
    f.action("mnuDispToolBar")->trigger();
    QVERIFY(!toolbar->isVisible());
    f.action("mnuDispToolBar")->trigger();
    QVERIFY(toolbar->isVisible());
}

void TestMainWindow::appendedDayIsEditedThroughTheControls() {
    MainFixture f;
    f.signIn();
    f.action("actAppend")->trigger();
    QCOMPARE(f.dateGrid()->model()->rowCount(), 1);
    // The weekday column reads Wednesday because the new day takes today's fixed date, shown as
    // 2026/12/9.
    QCOMPARE(f.dateGrid()->model()->index(0, 1).data().toString(), QStringLiteral("三"));
    QCOMPARE(f.find<QLabel>("shownDate")->text(), QStringLiteral("2026/12/9"));
    auto* morning = f.find<QComboBox>("amWeather");
    QCOMPARE(morning->currentText(), QStringLiteral("晴"));
    // A new day starts with clear morning weather and 10 at 8 o'clock.
    QCOMPARE(f.find<QSpinBox>("temperature8")->value(), 10);

    morning->setCurrentIndex(morning->findText(QStringLiteral("小雨")));
    auto* afternoon = f.find<QComboBox>("pmWeather");
    // Select all then insert replaces the editable combo text, as typing over it would.
    afternoon->lineEdit()->selectAll();
    afternoon->lineEdit()->insert(QStringLiteral("雾"));
    auto* low = f.find<QSpinBox>("temperature8");
    low->setValue(-5);
    // The range allowed; typing outside it is refused (typedTemperatureOutsideTheRangeIsRefused).
    QCOMPARE(f.find<FieldSpinBox>("temperature14")->allowedMinimum(), -30);
    QCOMPARE(f.find<FieldSpinBox>("temperature14")->allowedMaximum(), 45);
    auto* memo = f.find<QPlainTextEdit>("meetingMemo");
    memo->setFocus();
    // Chinese text arrives through the input method, as insertions.
    memo->insertPlainText(QStringLiteral("开会"));
    // Return adds a line; the day stores the memo with \r\n line ends while the control shows \n,
    // as the checks below compare.
    QTest::keyClick(memo, Qt::Key_Return);
    memo->insertPlainText(QStringLiteral("散会"));
    f.action("actSave")->trigger();

    f.reopen();
    QCOMPARE(f.docs("hd_amw")->asString(), QStringLiteral("小雨"));
    QCOMPARE(f.docs("hd_pmw")->asString(), QStringLiteral("雾"));
    QCOMPARE(f.docs("hd_ltemp")->asInteger(), -5);
    QCOMPARE(f.docs("hd_meeting")->asString(), QStringLiteral("开会\r\n散会"));
    // The controls show the stored day again.
    QCOMPARE(memo->toPlainText(), QStringLiteral("开会\n散会"));
    QCOMPARE(f.find<QComboBox>("pmWeather")->currentText(), QStringLiteral("雾"));

    // Each tab edits its own section.
    auto* tabs = f.find<QTabWidget>("pgJrnl");
    // The eight sections, then the day's photos.
    QCOMPARE(tabs->count(), 9);
    QCOMPARE(tabs->tabText(5), QStringLiteral("变更签证"));
    QCOMPARE(tabs->tabText(8), QStringLiteral("照片"));
    QCOMPARE(tabs->widget(5)->findChild<QPlainTextEdit*>()->objectName(), QStringLiteral("changeMemo"));
}

void TestMainWindow::unsavedChangesAreSettledOnSignOut_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("stored");
    // Yes saves the new text and signs out, No discards it and signs out, Cancel stays signed in
    // with the edit pending.
    QTest::newRow("yes saves") << int(MessageBox::Yes) << false << QStringLiteral("新的");
    QTest::newRow("no discards") << int(MessageBox::No) << false << QStringLiteral("旧的");
    QTest::newRow("cancel stays") << int(MessageBox::Cancel) << true << QStringLiteral("旧的");
}

void TestMainWindow::unsavedChangesAreSettledOnSignOut() {
    QFETCH(int, answer);
    QFETCH(bool, signedIn);
    QFETCH(QString, stored);
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 1), QStringLiteral("旧的"));
    // Signing out without changes asks nothing.
    f.action("actLogOut")->trigger();
    QVERIFY(BoxRecorder::shown().isEmpty());
    f.signIn();

    auto* memo = f.find<QPlainTextEdit>("fairMemo");
    memo->selectAll();
    // Replacing the memo text marks the day modified, which makes the sign-out ask.
    memo->insertPlainText(QStringLiteral("新的"));
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    f.action("actLogOut")->trigger();
    QCOMPARE(BoxRecorder::shown().size(), 1);
    // The question offers Yes, No and Cancel.
    QCOMPARE(BoxRecorder::shown().first().buttons, MessageBox::Yes | MessageBox::No | MessageBox::Cancel);
    QCOMPARE(f.session.isSignedIn(), signedIn);
    if (signedIn) {
        // After Cancel the edit is still in the memo and can still be saved.
        QCOMPARE(memo->toPlainText(), QStringLiteral("新的"));
        f.action("actSave")->trigger();
        f.reopen();
        QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("新的"));
        return;
    }
    // Signing in again reads what was stored: the new text only after Yes.
    f.signIn();
    QCOMPARE(f.docs("hd_fair")->asString(), stored);
}

void TestMainWindow::moreAttendingThanTotalIsWarnedOf_data() {
    QTest::addColumn<int>("column"); // 1 总共人数, 2 出勤人数
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("warnings");
    // A new crew row here starts at 12 in both counts, as the texts show: 15 attending exceeds the
    // total 12, and lowering the total to 9 falls below the 12 attending.
    QTest::newRow("more attending") << 2 << u"15"_s << QStringList{u"出勤人数（15）多于总共人数（12），请核对。"_s};
    QTest::newRow("fewer attending") << 2 << u"10"_s << QStringList{};
    QTest::newRow("total lowered below") << 1 << u"9"_s << QStringList{u"出勤人数（12）多于总共人数（9），请核对。"_s};
}

// The numbers are kept as typed; more attending than the crew counts is
// pointed out.
void TestMainWindow::moreAttendingThanTotalIsWarnedOf() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, warnings);
    MainFixture f;
    f.signIn();
    f.addCrew(u"钢筋班"_s, 12);
    // The current roster crew is the one a new crew row takes.
    f.comm.crewRoster()->first();
    f.addDay(day(2026, 12, 1));
    f.action("actAppendClass")->trigger();
    DataGrid* grid = f.crewGrid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, column));
    BoxRecorder::clearShown();
    typeInto(grid, typed);
    // Return closes the cell editor; processEvents lets a queued warning appear before the boxes
    // are read.
    QTest::keyClick(grid->indexWidget(grid->currentIndex()), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(shownTexts(), warnings);
    if (!warnings.isEmpty())
        QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Warning);
    // The typed number stays, warned about or not.
    QCOMPARE(grid->model()->index(0, column).data().toString(), typed);
}

void TestMainWindow::secondEntryForTodayIsAskedFor_data() {
    QTest::addColumn<QDate>("stored"); // the date of the one day stored
    QTest::addColumn<bool>("saved");   // whether that day was saved before Ctrl+A
    QTest::addColumn<int>("answer");   // the answer to the question, when it is asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("days");
    // Saved today then Yes gives 2 days and No keeps 1; an unsaved new day for today is asked
    // about too and stays 1; a day only for yesterday asks nothing and adds a second.
    QTest::newRow("today has a day, answered yes") << QDate(2026, 12, 9) << true << int(MessageBox::Yes) << true << 2;
    QTest::newRow("today has a day, answered no") << QDate(2026, 12, 9) << true << int(MessageBox::No) << true << 1;
    QTest::newRow("today's new day not saved yet") << QDate(2026, 12, 9) << false << int(MessageBox::No) << true << 1;
    QTest::newRow("only yesterday has a day") << QDate(2026, 12, 8) << true << int(MessageBox::NoButton) << false << 2;
}

// Ctrl+A, pressed out of the habit of selecting all, adds a second entry for
// today only when the user says so.
void TestMainWindow::secondEntryForTodayIsAskedFor() {
    QFETCH(QDate, stored);
    QFETCH(bool, saved);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(int, days);
    MainFixture f;
    f.signIn();
    f.action("actAppend")->trigger();
    // Whether this date reaches the store before Ctrl+A depends on saved.
    f.docs("hd_date")->setValue(stored);
    if (saved)
        f.action("actSave")->trigger();
    BoxRecorder::clearShown();
    if (asked)
        BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    auto* memo = f.find<QPlainTextEdit>("fairMemo");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(BoxRecorder::shown().size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(BoxRecorder::shown().first().text,
                 QStringLiteral("今天（2026/12/9）已有日记。是否再添加一篇同一日期的日记？"));
        QCOMPARE(BoxRecorder::shown().first().buttons, MessageBox::Yes | MessageBox::No);
    } else {
        BoxRecorder::clearShown();
    }
    QCOMPARE(f.comm.days()->recordCount(), days);
}

void TestMainWindow::closingAsksAboutUnsavedChanges() {
    MainFixture f;
    f.signIn();
    f.action("actAppend")->trigger();
    // Cancel keeps the window: close() reports false and it stays visible.
    BoxRecorder::setNextAnswer(MessageBox::Cancel);
    QVERIFY(!f.form->close());
    QVERIFY(f.form->isVisible());
    // Yes saves the appended day and lets the exit command close the window; signing in again
    // finds one day.
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    f.action("mnuExit")->trigger();
    QVERIFY(!f.form->isVisible());
    f.signIn();
    QCOMPARE(f.comm.days()->recordCount(), 1);
}

void TestMainWindow::deletingAsksFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("days");
    // Yes removes one of the two days; No keeps both.
    QTest::newRow("yes") << int(MessageBox::Yes) << 1;
    QTest::newRow("no") << int(MessageBox::No) << 2;
}

void TestMainWindow::deletingAsksFirst() {
    QFETCH(int, answer);
    QFETCH(int, days);
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 1));
    f.addDay(day(2026, 12, 2));
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    f.action("actDelete")->trigger();
    // The last box is the delete question, with its caption and warning icon.
    QCOMPARE(BoxRecorder::shown().last().text, QStringLiteral("您即将删除当前日记，删除后无法恢复，是否继续？"));
    QCOMPARE(BoxRecorder::shown().last().caption, QStringLiteral("删除日记"));
    QCOMPARE(BoxRecorder::shown().last().icon, MessageBox::Warning);
    f.reopen();
    QCOMPARE(f.comm.days()->recordCount(), days);
}

void TestMainWindow::crewRowsAndTheRosterLookup() {
    MainFixture f;
    f.signIn();
    f.addCrew(QStringLiteral("钢筋班"), 12);
    f.addCrew(QStringLiteral("木工班"), 8);
    // The first crew becomes current, so the new crew row takes its name and its count of 12.
    f.comm.crewRoster()->first();
    f.addDay(day(2026, 12, 1));
    f.action("actAppendClass")->trigger();
    DataGrid* grid = f.crewGrid();
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("钢筋班"));
    QCOMPARE(grid->model()->index(0, 2).data().toInt(), 12);
    QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("施工项目"));

    // Choosing another crew in the name cell stores its key.
    const QModelIndex nameCell = grid->model()->index(0, 0);
    grid->setCurrentIndex(nameCell);
    grid->edit(nameCell);
    // The combo editor opened in the viewport lists both roster crews.
    auto* chooser = grid->viewport()->findChild<QComboBox*>();
    QVERIFY(chooser);
    QCOMPARE(chooser->count(), 2);
    chooser->setCurrentIndex(1);
    // Emitting commitData and closeEditor stands for leaving the editor; delivering the deferred
    // delete removes it, so the next findChild finds only the trade editor.
    Q_EMIT grid->itemDelegate()->commitData(chooser);
    Q_EMIT grid->itemDelegate()->closeEditor(chooser);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(nameCell.data().toString(), QStringLiteral("木工班"));

    // The trade cell offers the pick list of trades.
    const QModelIndex tradeCell = grid->model()->index(0, 4);
    grid->edit(tradeCell);
    auto* trades = grid->viewport()->findChild<QComboBox*>();
    QVERIFY(trades);
    // Twelve trades, and editable, so text outside the list is kept as typed.
    QCOMPARE(trades->count(), 12);
    QVERIFY(trades->isEditable());
    trades->setEditText(QStringLiteral("钢筋"));
    Q_EMIT grid->itemDelegate()->commitData(trades);
    Q_EMIT grid->itemDelegate()->closeEditor(trades);
    f.action("actSave")->trigger();
    f.reopen();
    QCOMPARE(f.comm.crewRows()->fieldByName(QStringLiteral("hd_cname"))->asString(), QStringLiteral("木工班"));
    QCOMPARE(f.comm.crewRows()->fieldByName(QStringLiteral("hd_item"))->asString(), QStringLiteral("钢筋"));

    // The grid deletes a row itself with Ctrl+Delete, after its own question.
    grid->setFocus();
    BoxRecorder::setNextAnswer(MessageBox::Cancel);
    // Ctrl+Delete is the grid's own deletion with its own confirm caption; Cancel keeps the row.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(BoxRecorder::shown().last().caption, QStringLiteral("确认"));
    QCOMPARE(f.comm.crewRows()->recordCount(), 1);
    // The label's accelerator moves the focus to the crew grid.
    f.find("pgJrnl")->setFocus();
    // Alt+C, the label's accelerator, from another widget.
    QTest::keyClick(f.form.get(), Qt::Key_C, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), grid);

    // Deleting a crew row asks first.
    BoxRecorder::setNextAnswer(MessageBox::No);
    f.action("actDeleteClass")->trigger();
    QCOMPARE(f.comm.crewRows()->recordCount(), 1);
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    f.action("actDeleteClass")->trigger();
    QCOMPARE(BoxRecorder::shown().last().text,
             QStringLiteral("您即将删除当前日记记录的班组施工信息，删除后无法恢复，是否继续？"));
    QCOMPARE(f.comm.crewRows()->recordCount(), 0);
}

void TestMainWindow::dateTitleCyclesTheSortOrder() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 2));
    f.addDay(day(2026, 12, 3));
    f.addDay(day(2026, 12, 1));
    // The order before any sort, which the third click on the date title must bring back.
    const QStringList fileOrder = f.dates();
    QHeaderView* header = f.dateGrid()->horizontalHeader();
    const auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    // Clicking the date title goes ascending, descending, then unsorted; the weekday click in
    // between changes nothing.
    click(0);
    QCOMPARE(f.dates(), isoDates({1, 2, 3}));
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    click(0);
    QCOMPARE(f.dates(), isoDates({3, 2, 1}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The weekday title is no button.
    click(1);
    QCOMPARE(f.dates(), isoDates({3, 2, 1}));
    click(0);
    QCOMPARE(f.dates(), fileOrder);
    QVERIFY(!header->isSortIndicatorShown());
}

void TestMainWindow::weekdayTitleIsNoButton() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 2));
    f.addDay(day(2026, 12, 1));
    QHeaderView* header = f.dateGrid()->horizontalHeader();
    SectionRecorder recorder;
    // The recorder style replaces the header's own so each drawn section's state is noted; it is
    // taken off at the end.
    header->setStyle(&recorder);
    const auto centre = [&](int column) {
        return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    };
    const auto drawnPressed = [&](int column) {
        // Paints the viewport through grab and reports whether the column's section was drawn
        // sunken; a section not drawn counts as not pressed.
        recorder.drawn.clear();
        header->viewport()->grab();
        return recorder.drawn.value(column, QStyle::State_None).testFlag(QStyle::State_Sunken);
    };

    // The date title is a button: it goes down while pressed and sorts.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, centre(0));
    QVERIFY(drawnPressed(0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, centre(0));
    QVERIFY(!drawnPressed(0));
    QCOMPARE(f.dates(), isoDates({1, 2}));
    QCOMPARE(header->sortIndicatorSection(), 0);

    // The weekday title neither goes down nor takes the sort marker.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, centre(1));
    QVERIFY(!drawnPressed(1));
    // Pressing the weekday title does not sink the date title either.
    QVERIFY(!drawnPressed(0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, centre(1));
    // The weekday click leaves the sort marker on the date column, ascending.
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(f.dates(), isoDates({1, 2}));

    // And the date title goes on from where it was.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre(0));
    // The next date click goes on to descending.
    QCOMPARE(f.dates(), isoDates({2, 1}));
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    header->setStyle(nullptr);
}

void TestMainWindow::dateGridKeepsAFooterRow() {
    MainFixture f;
    f.signIn();
    DataGrid* grid = f.dateGrid();
    const auto footer = [grid] {
        // A direct child of the grid, found by object name.
        return grid->findChild<QWidget*>(QStringLiteral("footer"), Qt::FindDirectChildrenOnly);
    };
    const auto checkFooter = [&] {
        QVERIFY(footer());
        QVERIFY(footer()->isVisible());
        // One row tall, right below the rows, across the indicator and the cells,
        // at the bottom of the grid's frame or right on its scroll bar.
        const QRect strip = footer()->geometry();
        // Example: with rows 30 pixels high and a viewport ending at y 200, the strip must span y
        // 201 to 230.
        QCOMPARE(strip.height(), grid->verticalHeader()->defaultSectionSize());
        const QRect rows = grid->viewport()->geometry();
        QCOMPARE(strip.y(), rows.bottom() + 1);
        QCOMPARE(strip.x(), grid->verticalHeader()->x());
        QCOMPARE(strip.right(), rows.right());
        QVERIFY(grid->contentsRect().contains(strip));
        const QWidget* scrollBar = grid->horizontalScrollBar();
        if (scrollBar->isVisible())
            QCOMPARE(strip.bottom() + 1, scrollBar->mapTo(grid, QPoint(0, 0)).y());
        else
            QCOMPARE(strip.bottom(), grid->contentsRect().bottom());
        // Nothing is written in it.
        QVERIFY(footer()->findChildren<QWidget*>().isEmpty());
    };
    checkFooter();
    // The lambda's QVERIFYs return only from the lambda, so a failure is checked here to stop the
    // test.
    if (QTest::currentTestFailed())
        return;

    // More days than the grid shows: scrolled to the end, the last day shows
    // whole above the footer, which stays at the bottom.
    for (int d = 1; d <= 31; ++d) {
        // Thirty-one days added straight through the diary and saved at once, enough rows to need
        // scrolling.
        f.comm.appendRecord(Diary::Day);
        f.docs("hd_date")->setValue(day(2026, 12, d));
    }
    f.comm.saveRecords();
    f.comm.days()->first();
    // Events are processed so the grid lays itself out again after the new rows.
    QCoreApplication::processEvents();
    checkFooter();
    QVERIFY(grid->verticalScrollBar()->maximum() > 0);
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    checkFooter();
    const QRect last = grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 0));
    QVERIFY(last.isValid());
    // The last row ends inside the viewport, so the footer does not cover it.
    QVERIFY(last.bottom() < grid->viewport()->height());
    // When the environment variable names a folder, a picture of the window is saved there.
    if (const QString shots = qEnvironmentVariable("QUILLON_SHOTS"); !shots.isEmpty())
        QVERIFY(QDir().mkpath(shots) && f.form->grab().save(shots + QStringLiteral("/main-date-footer.png")));
}

void TestMainWindow::typedCrewCellIsKeptByEveryCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("save button") << QStringLiteral("save button");
    QTest::newRow("save shortcut") << QStringLiteral("save shortcut");
    QTest::newRow("add crew row") << QStringLiteral("add crew row");
    QTest::newRow("sign out, saving") << QStringLiteral("sign out");
    QTest::newRow("next day") << QStringLiteral("next day");
}

// The crew grid's 施工部位 cell is typed into and left with its editor open.
void TestMainWindow::typedCrewCellIsKeptByEveryCommand() {
    QFETCH(QString, command);
    MainFixture f;
    f.signIn();
    f.addCrew(QStringLiteral("钢筋班"), 12);
    f.comm.crewRoster()->first();
    f.addDay(day(2026, 12, 1));
    f.addDay(day(2026, 12, 2));
    f.comm.days()->first();
    f.action("actAppendClass")->trigger();
    f.action("actSave")->trigger();
    // The crew row is stored and browsing before its cell is typed into.
    QCOMPARE(f.comm.crewRows()->state(), DataSet::State::Browse);

    DataGrid* grid = f.crewGrid();
    const QModelIndex part = grid->model()->index(0, 5);
    // Clicking the part cell (column 5) makes it current; typeInto then opens its editor with the
    // first key.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(part).center());
    QCOMPARE(grid->currentIndex(), part);
    typeInto(grid, QStringLiteral("二层"));
    // The editor is still open when the command runs.
    QVERIFY(grid->indexWidget(part));

    if (command == QLatin1String("save button")) {
        QTest::mouseClick(f.find<QToolButton>("btnSave"), Qt::LeftButton);
    } else if (command == QLatin1String("save shortcut")) {
        // Ctrl+S sent to the open cell editor itself.
        QTest::keyClick(grid->indexWidget(part), Qt::Key_S, Qt::ControlModifier);
    } else if (command == QLatin1String("add crew row")) {
        f.action("mnuAppendClass")->trigger();
        QCOMPARE(f.comm.crewRows()->recordCount(), 2);
        f.action("actSave")->trigger();
    } else if (command == QLatin1String("sign out")) {
        BoxRecorder::setNextAnswer(MessageBox::Yes);
        f.action("actLogOut")->trigger();
        // Signing out asks about the modified day, answered Yes.
        QCOMPARE(shownTexts(), QStringList({QStringLiteral("当前日记已修改，是否保存修改？")}));
        f.signIn();
    } else {
        // Down in the date grid moves to the second day, record 1.
        QTest::keyClick(f.dateGrid(), Qt::Key_Down);
        QCOMPARE(f.comm.days()->recNo(), 1);
    }
    // At most the sign-out question; no other command shows a box.
    QVERIFY(BoxRecorder::shown().size() <= 1);
    f.reopen();
    // Back to the first day to read its crew row.
    f.comm.days()->first();
    QCOMPARE(f.comm.crewRows()->fieldByName(QStringLiteral("hd_part"))->asString(), QStringLiteral("二层"));
}

void TestMainWindow::indicatorClickMakesTheRowCurrent_data() {
    QTest::addColumn<bool>("days");
    QTest::newRow("date grid") << true;
    QTest::newRow("crew grid") << false;
}

void TestMainWindow::indicatorClickMakesTheRowCurrent() {
    QFETCH(bool, days);
    MainFixture f;
    f.signIn();
    f.addCrew(QStringLiteral("钢筋班"), 12);
    f.addCrew(QStringLiteral("木工班"), 8);
    for (int d = 1; d <= 3; ++d)
        f.addDay(day(2026, 12, d));
    f.comm.days()->first();
    // Both roster crews get a crew row on 1 December, each saved.
    for (int crew = 0; crew < 2; ++crew) {
        f.comm.crewRoster()->setRecNo(crew);
        f.action("actAppendClass")->trigger();
        f.action("actSave")->trigger();
    }

    DataGrid* grid = days ? f.dateGrid() : f.crewGrid();
    DataSet* rows = grid->dataSet();
    rows->last();
    QCOMPARE(grid->currentIndex().row(), rows->recordCount() - 1);
    // Clicking row 0's indicator moves both the data set and the grid to row 0.
    clickIndicator(grid, 0);
    QCOMPARE(rows->recNo(), 0);
    QCOMPARE(grid->currentIndex().row(), 0);

    // The commands act on the row clicked.
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    // Deleting after the click removes row 0: 1 December in the date grid, the first crew's row in
    // the crew grid.
    f.action(days ? "actDelete" : "actDeleteClass")->trigger();
    f.reopen();
    if (days) {
        QCOMPARE(f.dates(), isoDates({2, 3}));
        return;
    }
    QCOMPARE(f.comm.crewRows()->recordCount(), 1);
    QCOMPARE(f.comm.crewRows()->fieldByName(QStringLiteral("hd_cname"))->asString(), QStringLiteral("木工班"));
}

void TestMainWindow::temperatureShownAsStored() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 1));
    f.addDay(day(2026, 12, 2));
    f.comm.days()->first();
    f.comm.days()->edit();
    // 50 and -40 lie outside the -30 to 45 range allowed for typing; they are set straight on the
    // fields.
    f.docs("hd_ltemp")->setValue(50);
    f.docs("hd_htemp")->setValue(-40);
    f.action("actSave")->trigger();
    f.reopen();
    // Moving away and back loads the controls from the stored record.
    f.comm.days()->last();
    f.comm.days()->first();

    auto* low = f.find<QSpinBox>("temperature8");
    auto* high = f.find<QSpinBox>("temperature14");
    // Shown as stored, not clamped to the range.
    QCOMPARE(low->text(), QStringLiteral("50"));
    QCOMPARE(high->text(), QStringLiteral("-40"));

    // Working on the day, through the temperatures too, writes them back as they were.
    low->setFocus();
    high->setFocus();
    auto* memo = f.find<QPlainTextEdit>("fairMemo");
    memo->setFocus();
    memo->insertPlainText(QStringLiteral("记事"));
    f.action("actSave")->trigger();
    f.comm.days()->last();
    f.comm.days()->first();
    QCOMPARE(low->text(), QStringLiteral("50"));
    f.reopen();
    QCOMPARE(f.docs("hd_fair")->asString(), QStringLiteral("记事"));
    QCOMPARE(f.docs("hd_ltemp")->asInteger(), 50);
    QCOMPARE(f.docs("hd_htemp")->asInteger(), -40);
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestMainWindow::typedTemperatureOutsideTheRangeIsRefused_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("refused");
    // stored is the value expected after saving: refused entries keep 10 or 20, while 45 and -30,
    // the range ends, are accepted.
    QTest::newRow("8时 46") << QStringLiteral("temperature8") << QStringLiteral("46") << 10 << true;
    QTest::newRow("8时 -31") << QStringLiteral("temperature8") << QStringLiteral("-31") << 10 << true;
    QTest::newRow("14时 100") << QStringLiteral("temperature14") << QStringLiteral("100") << 20 << true;
    QTest::newRow("14时 45") << QStringLiteral("temperature14") << QStringLiteral("45") << 45 << false;
    QTest::newRow("8时 -30") << QStringLiteral("temperature8") << QStringLiteral("-30") << -30 << false;
}

void TestMainWindow::typedTemperatureOutsideTheRangeIsRefused() {
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(bool, refused);
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 1));
    f.comm.days()->edit();
    f.docs("hd_ltemp")->setValue(10);
    f.docs("hd_htemp")->setValue(20);
    f.action("actSave")->trigger();

    auto* spin = f.form->findChild<QSpinBox*>(control);
    spin->setFocus();
    // Select all, type and Return replace the spin box text and commit it.
    spin->selectAll();
    QTest::keyClicks(spin, typed);
    QTest::keyClick(spin, Qt::Key_Return);
    if (refused) {
        QCOMPARE(shownTexts(), QStringList({QStringLiteral("温度必须在 -30 到 45 度之间。")}));
        // A refused value puts the stored one back in the control.
        QCOMPARE(spin->text(), QString::number(stored));
    } else {
        QVERIFY(BoxRecorder::shown().isEmpty());
    }
    f.action("actSave")->trigger();
    f.reopen();
    QCOMPARE(f.docs(control == QLatin1String("temperature8") ? "hd_ltemp" : "hd_htemp")->asInteger(), stored);
}

void TestMainWindow::weekendsAreRed_data() {
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QColor>("colour");
    // 12 and 13 December 2026 are a Saturday and a Sunday, red in the weekday column.
    QTest::newRow("saturday") << day(2026, 12, 12) << QColor(Qt::red);
    QTest::newRow("sunday") << day(2026, 12, 13) << QColor(Qt::red);
    QTest::newRow("monday") << day(2026, 12, 14) << QColor(Qt::black);
    QTest::newRow("friday") << day(2026, 12, 11) << QColor(Qt::black);
}

void TestMainWindow::weekendsAreRed() {
    QFETCH(QDateTime, date);
    QFETCH(QColor, colour);
    MainFixture f;
    f.signIn();
    f.addDay(date);
    DataGrid* grid = f.dateGrid();
    QStyleOptionViewItem option;
    option.text = grid->model()->index(0, 1).data().toString();
    // The cell colouring is called straight on a style option carrying the cell's text; column 1
    // is the weekday.
    grid->onGetCellParams(0, 1, option.text, option);
    QCOMPARE(option.palette.color(QPalette::Text), colour);
    // The date column keeps the ordinary colour.
    QStyleOptionViewItem dateOption;
    // Column 0 with a fresh option keeps the default text colour.
    grid->onGetCellParams(0, 0, option.text, dateOption);
    QCOMPARE(dateOption.palette.color(QPalette::Text), QStyleOptionViewItem().palette.color(QPalette::Text));
}

void TestMainWindow::editedDateUpdatesTheHeading() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 9));
    DataGrid* grid = f.dateGrid();
    const QModelIndex cell = grid->model()->index(0, 0);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = grid->viewport()->findChild<QDateEdit*>();
    QVERIFY(editor);
    editor->setDate(QDate(2026, 12, 10));
    // Writes the editor's date to the model as a committed edit would.
    grid->itemDelegate()->setModelData(editor, grid->model(), cell);
    // Caption, weekday cell and date label all follow; 10 December is a Thursday.
    QCOMPARE(f.find("pnlShowDate")->property("caption").toString(), QStringLiteral("2026/12/10"));
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("四"));
    QCOMPARE(f.find<QLabel>("shownDate")->text(), QStringLiteral("2026/12/10"));
}

void TestMainWindow::queries_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    // Mode 0 is all days, 1 a weekday, 2 a date range; section 0 means all sections; expected is
    // the condition text and count the rows found.
    QTest::newRow("all") << 0 << 0 << QString() << QStringLiteral("全部日记") << 4;
    QTest::newRow("all, keyword") << 0 << 0 << QStringLiteral("混凝土")
                                  << QStringLiteral("全部日记，关键字：\"混凝土\"") << 2;
    QTest::newRow("all, keyword in section")
        << 0 << 5 << QStringLiteral("混凝土") << QStringLiteral("全部日记，<会议记录>字段包含关键字：\"混凝土\"") << 1;
    QTest::newRow("all, section without keyword") << 0 << 5 << QString() << QStringLiteral("全部日记") << 4;
    QTest::newRow("weekday") << 1 << 0 << QString() << QStringLiteral("\"星期三\"的日记") << 2;
    QTest::newRow("weekday, keyword") << 1 << 0 << QStringLiteral("混凝土")
                                      << QStringLiteral("\"星期三\"的日记，关键字：\"混凝土\"") << 2;
    QTest::newRow("weekday, keyword in section")
        << 1 << 5 << QStringLiteral("混凝土") << QStringLiteral("\"星期三\"的日记,<会议记录>字段包含关键字：\"混凝土\"")
        << 1;
    QTest::newRow("range") << 2 << 0 << QString() << QStringLiteral("从\"2026/12/1\"到\"2026/12/7\"的日记") << 3;
    QTest::newRow("range, keyword") << 2 << 0 << QStringLiteral("混凝土")
                                    << QStringLiteral("从\"2026/12/1\"到\"2026/12/7\"的日记，关键字：\"混凝土\"") << 1;
    // From 1 to 7 December the days are the 2nd, 3rd and 7th; only the 2nd's meeting holds the
    // keyword, and section 1 of those days holds it nowhere, giving 0.
    QTest::newRow("range, keyword in section")
        << 2 << 1 << QStringLiteral("混凝土")
        << QStringLiteral("从\"2026/12/1\"到\"2026/12/7\"的日记，<本日记事>字段包含关键字：\"混凝土\"") << 0;
}

void TestMainWindow::queries() {
    QFETCH(int, mode);
    QFETCH(int, section);
    QFETCH(QString, keyword);
    QFETCH(QString, expected);
    QFETCH(int, count);
    MainFixture f;
    f.signIn();
    // Wednesdays 2 and 9 December; Monday 7 December; Thursday 3 December.
    f.addDay(day(2026, 12, 2), QString(), QStringLiteral("浇筑混凝土"));
    f.addDay(day(2026, 12, 3));
    f.addDay(day(2026, 12, 7), QStringLiteral("钢筋"));
    f.addDay(day(2026, 12, 9), QStringLiteral("混凝土养护"));
    QTest::keyClick(f.form.get(), Qt::Key_Q, Qt::ControlModifier);

    auto* tabs = f.find<QTabWidget>("pgJrnl");
    // Tab 2 is made current so a query over all sections can be seen to leave it there.
    tabs->setCurrentIndex(2);
    const QList<const char*> radios = {"rbAll", "rbByDayofWeek", "rbByYear"};
    QTest::mouseClick(f.find<QRadioButton>(radios[mode]), Qt::LeftButton);
    QCOMPARE(f.find("pnlAll")->isVisible(), mode == 0);
    QCOMPARE(f.find("pnlDayofWeek")->isVisible(), mode == 1);
    QCOMPARE(f.find("pnlYear")->isVisible(), mode == 2);
    // Every panel's input is set whatever the mode, so the chosen mode alone decides which is
    // used.
    f.find<QComboBox>("cbDayofWeek")->setCurrentIndex(2);
    f.find<QDateEdit>("dtpSDate")->setDate(QDate(2026, 12, 1));
    f.find<QDateEdit>("dtpFDate")->setDate(QDate(2026, 12, 7));
    f.find<QComboBox>("cbQueryField")->setCurrentIndex(section);
    f.find<QComboBox>("cbKeyWord")->setEditText(keyword);
    // The session's section is reset to 0, so the section checked afterwards comes from the combo.
    f.session.setQuerySection(0);
    QTest::mouseClick(f.find<QPushButton>("btnQuery"), Qt::LeftButton);

    QCOMPARE(f.session.query().condition, expected);
    QCOMPARE(f.form->statusText(2), QStringLiteral("查询条件：") + expected);
    QCOMPARE(f.form->statusText(1), QStringLiteral("共%1条").arg(count));
    QCOMPARE(f.dateGrid()->model()->rowCount(), count);
    // A section searched becomes the tab shown; all sections leave the tab.
    QCOMPARE(tabs->currentIndex(), section > 0 ? section - 1 : 2);
    QCOMPARE(f.session.query().section, section);
    // A history file is written only when a keyword was given.
    QCOMPARE(QFile::exists(f.keywordHistoryPath()), !keyword.isEmpty());
}

void TestMainWindow::showAllKeepsThePanelChoices() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 2));
    f.addDay(day(2026, 12, 3));
    QTest::keyClick(f.form.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::mouseClick(f.find<QRadioButton>("rbByDayofWeek"), Qt::LeftButton);
    f.find<QComboBox>("cbDayofWeek")->setCurrentIndex(2);
    QTest::mouseClick(f.find<QPushButton>("btnQuery"), Qt::LeftButton);
    QCOMPARE(f.form->statusText(1), QStringLiteral("共1条"));
    // Ctrl+L shows all days and resets the condition, but leaves the panel's mode and weekday as
    // chosen.
    QTest::keyClick(f.form.get(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(f.form->statusText(1), QStringLiteral("共2条"));
    QCOMPARE(f.form->statusText(2), QStringLiteral("查询条件：全部日记"));
    QVERIFY(f.find<QRadioButton>("rbByDayofWeek")->isChecked());
    QCOMPARE(f.find<QComboBox>("cbDayofWeek")->currentIndex(), 2);
    // Opening the weekday list chooses the weekday mode.
    QTest::mouseClick(f.find<QRadioButton>("rbAll"), Qt::LeftButton);
    // Opening the weekday list is enough to switch to the weekday mode.
    f.find<QComboBox>("cbDayofWeek")->showPopup();
    f.find<QComboBox>("cbDayofWeek")->hidePopup();
    QVERIFY(f.find<QRadioButton>("rbByDayofWeek")->isChecked());
    QVERIFY(f.find("pnlDayofWeek")->isVisible());
}

void TestMainWindow::keywordHistory() {
    MainFixture f;
    f.signIn();
    const QString history = f.keywordHistoryPath();
    QCOMPARE(QFileInfo(history).fileName(), f.session.user().stamp() + QStringLiteral(".kwd"));
    auto* keywords = f.find<QComboBox>("cbKeyWord");
    auto* query = f.find<QPushButton>("btnQuery");
    QTest::mouseClick(query, Qt::LeftButton);
    // A query without a keyword writes no history.
    QVERIFY(!QFile::exists(history));
    QStringList typed;
    // Eleven keywords, newest first in typed; the history keeps ten, dropping the first one typed.
    for (int i = 1; i <= 11; ++i) {
        typed.prepend(QStringLiteral("词%1").arg(i));
        keywords->setEditText(typed.first());
        QTest::mouseClick(query, Qt::LeftButton);
        QCOMPARE(keywords->currentText(), typed.first());
    }
    QCOMPARE(loadTextLines(history), typed.mid(0, 10));
    QCOMPARE(keywords->count(), 10);
    QCOMPARE(keywords->itemText(0), QStringLiteral("词11"));
    // A keyword already there, in other letter case, keeps the order; the query
    // uses it as typed.
    keywords->setEditText(QStringLiteral("词5"));
    QTest::mouseClick(query, Qt::LeftButton);
    f.addDay(day(2026, 12, 1));
    keywords->setEditText(QStringLiteral("ABC"));
    QTest::mouseClick(query, Qt::LeftButton);
    const QStringList afterAbc = loadTextLines(history);
    // A new keyword goes to the top of the history.
    QCOMPARE(afterAbc.first(), QStringLiteral("ABC"));
    keywords->setEditText(QStringLiteral("abc"));
    QTest::mouseClick(query, Qt::LeftButton);
    // abc matches ABC regardless of case, so the history is unchanged, yet the condition quotes
    // abc as typed.
    QCOMPARE(loadTextLines(history), afterAbc);
    QCOMPARE(f.session.query().condition, QStringLiteral("全部日记，关键字：\"abc\""));
    // The file stores lines ending in \r\n.
    QCOMPARE(TestWorld::readBytes(history).left(5), QByteArray("ABC\r\n"));
}

void TestMainWindow::historyIsOfferedAtSignIn() {
    MainFixture f;
    f.signIn();
    // The history is written straight to the file, then a sign-out and sign-in make the window
    // load it.
    saveTextLines({QStringLiteral("模板"), QStringLiteral("钢筋")}, f.keywordHistoryPath());
    f.action("actLogOut")->trigger();
    f.signIn();
    auto* keywords = f.find<QComboBox>("cbKeyWord");
    QCOMPARE(keywords->count(), 2);
    QCOMPARE(keywords->itemText(1), QStringLiteral("钢筋"));
    QCOMPARE(keywords->currentText(), QString());

    // Signing out takes the list away, and a user without a history starts with none.
    f.action("actLogOut")->trigger();
    QCOMPARE(keywords->count(), 0);
    // After registering a second user and refreshing, the list stays empty.
    signUp(f.users, QStringLiteral("李工"), QStringLiteral("pw2"));
    f.form->refresh();
    QCOMPARE(keywords->count(), 0);
    QCOMPARE(keywords->currentText(), QString());
}

// The history is offered, but never replaces what was typed: the query runs on
// the keyword as typed, by the button and by Enter.
void TestMainWindow::typedKeywordIsSearchedAsTyped_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("query button") << false;
    QTest::newRow("enter") << true;
}

void TestMainWindow::typedKeywordIsSearchedAsTyped() {
    QFETCH(bool, byEnter);
    MainFixture f;
    f.signIn();
    // The history holds a longer entry starting with C30 and a lowercase c30; the C3 typed below
    // must not be completed to either.
    saveTextLines({QStringLiteral("C30-001。第二行"), QStringLiteral("c30")}, f.keywordHistoryPath());
    f.action("actLogOut")->trigger();
    f.signIn();
    f.addDay(day(2026, 12, 1), QStringLiteral("C30-001。第二行"));
    f.addDay(day(2026, 12, 2), QStringLiteral("浇筑c30"));
    f.action("actShowQuery")->setChecked(true);
    auto* keywords = f.find<QComboBox>("cbKeyWord");
    keywords->lineEdit()->setFocus();
    QTest::keyClicks(keywords->lineEdit(), QStringLiteral("C3"));
    QCOMPARE(keywords->currentText(), QStringLiteral("C3"));
    if (byEnter) {
        // Return first, then the button; both must search for C3 as typed.
        QTest::keyClick(keywords->lineEdit(), Qt::Key_Return);
        QTest::mouseClick(f.find<QPushButton>("btnQuery"), Qt::LeftButton);
    } else {
        QTest::mouseClick(f.find<QPushButton>("btnQuery"), Qt::LeftButton);
    }
    QCOMPARE(keywords->currentText(), QStringLiteral("C3"));
    QCOMPARE(f.session.query().condition, QStringLiteral("全部日记，关键字：\"C3\""));
    // Only 1 December matches; the second day holds only the lowercase c30.
    QCOMPARE(f.dates(), QStringList{QStringLiteral("2026-12-01")});
}

// A pending edit of the roster is settled at sign-out like one of the days: a
// dropped crew is gone, and never the default of new crew rows.
void TestMainWindow::pendingRosterEditIsSettledOnSignOut_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("crews");
    QTest::newRow("yes stores it") << int(MessageBox::Yes) << false << 2;
    QTest::newRow("no drops it") << int(MessageBox::No) << false << 1;
    QTest::newRow("cancel keeps it pending") << int(MessageBox::Cancel) << true << 1;
}

void TestMainWindow::pendingRosterEditIsSettledOnSignOut() {
    QFETCH(int, answer);
    QFETCH(bool, signedIn);
    QFETCH(int, crews);
    MainFixture f;
    f.signIn();
    f.addCrew(QStringLiteral("钢筋班"), 8);
    f.addDay(day(2026, 12, 1), QStringLiteral("当天"));
    DataSet* roster = f.comm.crewRoster();
    // A second crew is appended but not posted, leaving the roster edit pending.
    roster->append();
    roster->fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("电工班"));
    roster->fieldByName(QStringLiteral("hd_total"))->setValue(6);

    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    f.action("actLogOut")->trigger();
    // A pending roster edit raises the same question as a modified day.
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("当前日记已修改，是否保存修改？")});
    QCOMPARE(f.session.isSignedIn(), signedIn);
    if (signedIn) {
        QCOMPARE(roster->state(), DataSet::State::Insert);
        QCOMPARE(roster->fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("电工班"));
        return;
    }
    f.signIn();
    QCOMPARE(roster->recordCount(), crews);
    roster->first();
    f.comm.appendRecord(Diary::CrewRow);
    // The first roster crew is still the one added earlier, and a new crew row takes its name.
    QCOMPARE(f.comm.crewRows()->fieldByName(QStringLiteral("hd_cname"))->asString(), QStringLiteral("钢筋班"));
}

void TestMainWindow::registerAndSignInThroughTheDialogs() {
    MainFixture f;
    bool registered = false;
    // A zero-delay timer fires inside the registration dialog's modal loop, which the trigger
    // below opens.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("新用户注册"));
        dialog->findChild<QLineEdit*>(QStringLiteral("edtName"))->setText(QStringLiteral("王工"));
        dialog->findChild<QLineEdit*>(QStringLiteral("edtPass"))->setText(QStringLiteral("abc"));
        dialog->findChild<QLineEdit*>(QStringLiteral("edtConfirmPass"))->setText(QStringLiteral("abc"));
        dialog->findChild<QLineEdit*>(QStringLiteral("edtProject"))->setText(QStringLiteral("二号楼"));
        dialog->findChild<QPushButton*>(QStringLiteral("btnNew"))->click();
        registered = true;
    });
    f.action("btnNewUser")->trigger();
    QVERIFY(registered);
    QVERIFY(f.session.isSignedIn());
    // Registering signs the new user in and opens their diary.
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon--二号楼"));
    QVERIFY(f.comm.days()->isActive());
    f.action("actLogOut")->trigger();

    bool signedIn = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("登录"));
        dialog->findChild<QLineEdit*>(QStringLiteral("leName"))->setText(QStringLiteral("张工"));
        dialog->findChild<QLineEdit*>(QStringLiteral("lePass"))->setText(QStringLiteral("pw1"));
        dialog->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
        signedIn = true;
    });
    f.action("mnuLogin")->trigger();
    QVERIFY(signedIn);
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon--一号楼"));
    QCOMPARE(f.form->statusText(0), QStringLiteral("用户：张工 <施工员>"));
}

void TestMainWindow::previewSavesAndShowsTheCurrentDay_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("landscape");
    // A4 gives two portrait pages, A3 one landscape page.
    QTest::newRow("A4") << QStringLiteral("A4") << 2 << false;
    QTest::newRow("A3") << QStringLiteral("A3") << 1 << true;
}

void TestMainWindow::previewSavesAndShowsTheCurrentDay() {
    QFETCH(QString, paper);
    QFETCH(int, pages);
    QFETCH(bool, landscape);
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 8), QStringLiteral("前一天"));
    f.addDay(day(2026, 12, 9), QStringLiteral("当天"));
    f.session.setReportOptions({paper == u"A4" ? ReportOptions::Paper::A4 : ReportOptions::Paper::A3, true, true});
    // Typed but not saved: the command saves it and prints it.
    auto* memo = f.find<QPlainTextEdit>("fairMemo");
    memo->setFocus();
    // keyClicks leaves the day modified and unsaved before the preview.
    QTest::keyClicks(memo, QStringLiteral("XYZ"));
    QVERIFY(f.comm.days()->isModified());

    const PreparedReport shown = previewOf(f.action("actPreview"));
    QCOMPARE(int(shown.pages.size()), pages);
    QCOMPARE(shown.pages[0].landscape, landscape);
    const QStringList texts = pageTexts(shown);
    // The typed text may land before or after the stored memo, so both orders are accepted.
    QVERIFY(texts.contains(QStringLiteral("当天XYZ")) || texts.contains(QStringLiteral("XYZ当天")));
    QVERIFY(!texts.contains(QStringLiteral("前一天")));
    QVERIFY(texts.contains(QStringLiteral("工程名称：一号楼")));
    // The preview saved the day first: it is no longer editing, and reopening finds exactly one
    // stored memo holding XYZ.
    QVERIFY(!f.comm.days()->isEditing());
    f.reopen();
    QStringList stored;
    for (int row = 0; row < f.comm.days()->recordCount(); ++row)
        stored << f.comm.days()->valueAt(row, f.docs("hd_fair")).toString();
    QCOMPARE(stored.filter(QStringLiteral("XYZ")).size(), 1);
}

void TestMainWindow::printWithoutPrinterIsSilent() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 9), QStringLiteral("当天"));
    f.comm.days()->edit();
    f.docs("hd_meeting")->setValue(QStringLiteral("例会"));
    // No printers are reported; the scope guards remove both hooks even if a check fails.
    ReportPrinting::setPrinterNamesHook([] { return QStringList(); });
    const auto restore = qScopeGuard([] { ReportPrinting::setPrinterNamesHook({}); });
    bool dialogShown = false;
    // Notes whether the print dialog would have been shown.
    ReportPrinting::setPrintDialogHook([&dialogShown](QPrinter&, int, QWidget*) { return dialogShown = true; });
    const auto restoreDialog = qScopeGuard([] { ReportPrinting::setPrintDialogHook({}); });
    f.action("actPrint")->trigger();
    // Without a printer: no dialog, no box and no modal window.
    QVERIFY(!dialogShown);
    QVERIFY(BoxRecorder::shown().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    // The day was saved all the same, and the sheet prepared.
    QVERIFY(!f.comm.days()->isEditing());
    QVERIFY(pageTexts(f.reports.daySheetA4()->prepared()).contains(QStringLiteral("例会")));
}

void TestMainWindow::browReportListsTheActiveSection() {
    MainFixture f;
    f.signIn();
    // Seven days; odd days get a meeting numbered by the day.
    for (int d = 1; d <= 7; ++d)
        f.addDay(day(2026, 12, d), QStringLiteral("记事%1").arg(d),
                 d % 2 ? QStringLiteral("会议 %1").arg(d) : QString());
    // Days with a meeting, newest first, the third one current.
    f.comm.setFilter(0, 0, {}, {}, 5, QStringLiteral("会议"));
    f.comm.sortDays(QStringLiteral("hd_date DESC"));
    f.comm.days()->setRecNo(2);
    // The third of 7, 5, 3 and 1 December, so 3 December.
    const QDate current = f.docs("hd_date")->asDateTime().date();
    f.session.setQueryCondition(QStringLiteral("包含“会议”的日记"));
    f.find<QTabWidget>("pgJrnl")->setCurrentIndex(4);
    // Tab 4 is shown while the session holds section 1; the 5 checked after the report shows the
    // section was taken from the tab, index plus one.
    f.session.setQuerySection(1);

    const PreparedReport shown = previewOf(f.find<QAction>("mnuBrowReport"));
    QCOMPARE(f.session.query().section, 5);
    QStringList listed;
    for (const PreparedPage& page : shown.pages)
        for (const PreparedItem& item : page.items)
            if (item.name == u"memBrowField")
                listed << item.text;
    QCOMPARE(listed, (QStringList{QStringLiteral("会议 7"), QStringLiteral("会议 5"), QStringLiteral("会议 3"),
                                  QStringLiteral("会议 1")}));
    QVERIFY(pageTexts(shown).contains(QStringLiteral("会议记录部分：")));
    QVERIFY(pageTexts(shown).contains(QStringLiteral("(包含“会议”的日记)")));
    // The same day is current afterwards, and the grid shows it.
    QCOMPARE(f.comm.days()->recNo(), 2);
    QCOMPARE(f.docs("hd_date")->asDateTime().date(), current);
    QCOMPARE(f.dateGrid()->currentIndex().row(), 2);
    // The day fields are bound to the current record again afterwards.
    QCOMPARE(f.reports.dayFields()->RangeBegin, ReportDataBinding::rbCurrent);
}

void TestMainWindow::reportOptionsLastUntilTheNextSignIn() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 9), QStringLiteral("当天"));
    QCOMPARE(f.session.reportOptions().paper, ReportOptions::Paper::A4);
    QVERIFY(f.session.reportOptions().printCredit);
    bool applied = false;
    // The timer fires inside the options dialog's modal loop; the dialog's parent must be the main
    // window.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ReportOptionsDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), f.form.get());
        dialog->findChild<QRadioButton*>(QStringLiteral("rbA3"))->setChecked(true);
        dialog->findChild<QCheckBox*>(QStringLiteral("cbPrintSoftware"))->setChecked(false);
        // Apply then Close; the options take effect though the dialog is closed.
        dialog->findChild<QPushButton*>(QStringLiteral("btnApply"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        applied = true;
    });
    f.action("actReportOption")->trigger();
    QVERIFY(applied);
    // Made for the one use.
    QVERIFY(!f.form->findChild<ReportOptionsDialog*>());
    QCOMPARE(f.session.reportOptions().paper, ReportOptions::Paper::A3);
    QVERIFY(!f.session.reportOptions().printCredit);
    const PreparedReport shown = previewOf(f.action("actPreview"));
    // A3 gives a single page, and the credit line is left out.
    QCOMPARE(int(shown.pages.size()), 1);
    QVERIFY(!pageTexts(shown).contains(DiaryReports::creditLine()));

    f.action("actLogOut")->trigger();
    f.signIn();
    // A new sign-in brings back A4 and the credit line.
    QCOMPARE(f.session.reportOptions().paper, ReportOptions::Paper::A4);
    QVERIFY(f.session.reportOptions().printCredit);
}

void TestMainWindow::browserReturnsToTheRememberedDay() {
    MainFixture f;
    f.signIn();
    for (int d = 1; d <= 6; ++d)
        f.addDay(day(2026, 12, d), QStringLiteral("记事%1").arg(d));
    f.comm.days()->setRecNo(1);
    // The second day is current and tab 2 shown; the browser opens on section 3, the tab index
    // plus one.
    f.find<QTabWidget>("pgJrnl")->setCurrentIndex(2);
    bool browsed = false;
    QTimer::singleShot(0, [&] {
        auto* browser = qobject_cast<SectionBrowser*>(QApplication::activeModalWidget());
        QVERIFY(browser);
        QCOMPARE(browser->section(), 3);
        // Moving to the last day in the browser and editing it there.
        f.comm.days()->last();
        f.comm.days()->edit();
        f.docs("hd_notify")->setValue(QStringLiteral("浏览时写的"));
        browser->closeBrowser();
        browsed = true;
    });
    f.action("actBrowse")->trigger();
    QVERIFY(browsed);
    QCOMPARE(f.session.query().section, 3);
    // Back on the remembered day, in data set and grid, with the sixth day's edit stored and no
    // edit left open.
    QCOMPARE(f.comm.days()->recNo(), 1);
    QCOMPARE(f.dateGrid()->currentIndex().row(), 1);
    QCOMPARE(f.comm.days()->valueAt(5, f.docs("hd_notify")).toString(), QStringLiteral("浏览时写的"));
    QVERIFY(!f.comm.days()->isEditing());
}

void TestMainWindow::failedDiaryOpenLeavesTextsAndAllowsSignOut() {
    MainFixture f;
    f.signIn();
    f.action("actLogOut")->trigger();
    // The user's diary file is deleted, so the next refresh cannot open it and throws DataError.
    QVERIFY(QFile::remove(f.world.path(QStringLiteral("UsersData/") + f.fileName)));
    BoxRecorder::clearShown();
    f.form->setWindowTitle(QStringLiteral("Quillon"));
    f.signInWithoutRefresh();
    const QString status = f.form->statusText(2);
    QVERIFY_THROWS_EXCEPTION(DataError, f.form->refresh());
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon"));
    // A failed open leaves the title and query panel as they were, the cursor normal and sign-out
    // available.
    QCOMPARE(f.form->statusText(2), status);
    QVERIFY(!cursorIsBusy());
    QVERIFY(f.action("actLogOut")->isVisible());
    f.action("actLogOut")->trigger();
    QVERIFY(!f.session.isSignedIn());
    QVERIFY(f.action("actLogin")->isVisible());
}

void TestMainWindow::unwritableHistoryStopsTheQuery() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 2));
    f.addDay(day(2026, 12, 3));
    // A folder where the history file belongs cannot be written as a file.
    QVERIFY(QDir().mkpath(f.keywordHistoryPath()));
    QTest::mouseClick(f.find<QRadioButton>("rbByDayofWeek"), Qt::LeftButton);
    f.find<QComboBox>("cbDayofWeek")->setCurrentIndex(2);
    f.find<QComboBox>("cbKeyWord")->setEditText(QStringLiteral("钢筋"));
    QTest::mouseClick(f.find<QPushButton>("btnQuery"), Qt::LeftButton);
    // One critical box, and the query is not applied: condition and count unchanged, grid still
    // showing both days.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().first().icon, MessageBox::Critical);
    QCOMPARE(f.session.query().condition, QStringLiteral("全部日记"));
    QCOMPARE(f.form->statusText(1), QStringLiteral("共0条"));
    QCOMPARE(f.dateGrid()->model()->rowCount(), 2);
}

void TestMainWindow::restoreRequestBringsTheWindowBack() {
    MainFixture f;
    f.form->showMinimized();
    QVERIFY(f.form->isMinimized());
    // bringToFront takes the window out of the minimised state.
    f.form->bringToFront();
    QVERIFY(!f.form->isMinimized());
    QVERIFY(f.form->isVisible());
}

void TestMainWindow::openingTheDiaryShowsWhatGoesOn_data() {
    QTest::addColumn<bool>("registering");
    QTest::newRow("after sign-in") << false;
    QTest::newRow("after registration") << true;
}

void TestMainWindow::openingTheDiaryShowsWhatGoesOn() {
    QFETCH(bool, registering);
    MainFixture f;
    // What the window says at the moment the diary's days are shown.
    QStringList statusWhileOpening;
    bool busyWhileOpening = false;
    // Each reset of the day set while it is open records panel 2 and whether the cursor was busy.
    QObject::connect(f.comm.days(), &DataSet::reset, f.form.get(), [&] {
        if (!f.comm.days()->isActive())
            return;
        statusWhileOpening << f.form->statusText(2);
        busyWhileOpening = cursorIsBusy();
    });
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        // Finds an edit of the modal dialog by object name.
        const auto edit = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(QLatin1String(name)); };
        if (registering) {
            edit("edtName")->setText(QStringLiteral("王工"));
            edit("edtPass")->setText(QStringLiteral("abc"));
            edit("edtConfirmPass")->setText(QStringLiteral("abc"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnNew")), Qt::LeftButton);
        } else {
            edit("leName")->setText(QStringLiteral("张工"));
            edit("lePass")->setText(QStringLiteral("pw1"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
        }
    });
    f.action(registering ? "btnNewUser" : "mnuLogin")->trigger();

    QVERIFY(f.session.isSignedIn());
    // Several resets may occur; each must have shown the opening message.
    statusWhileOpening.removeDuplicates();
    QCOMPARE(statusWhileOpening, QStringList{QStringLiteral("正在打开日记…")});
    QVERIFY(busyWhileOpening);
    // Once the diary is open, the count and the query take the panels.
    QCOMPARE(f.form->statusText(1), QStringLiteral("共0条"));
    QCOMPARE(f.form->statusText(2), QStringLiteral("查询条件：全部日记"));
    QVERIFY(!cursorIsBusy());
}

void TestMainWindow::windowPaintsWhileTheDiaryIsRead() {
    MainFixture f;
    f.signIn();
    f.addDay(day(2026, 12, 8), QStringLiteral("前一天"));
    f.action("actLogOut")->trigger();
    f.signInWithoutRefresh();
    // Another program holds the diary, so reading it waits until that one lets go.
    auto other = SqlCipherConnection::open(f.comm.dataFolder().diaryPath(f.fileName), f.world.password());
    other->executeScript(QStringLiteral("BEGIN EXCLUSIVE;"));

    QString status;
    bool progressShown = false;
    QString progressText;
    bool queryPanelToggled = true;
    bool stayedOpen = false;
    // meanwhile runs while refresh is waiting on the held diary.
    WaitProbe probe(f.form.get());
    probe.meanwhile = [&] {
        status = f.form->statusText(2);
        // The user's keys and clicks wait: a command's shortcut and closing the window do nothing.
        const bool queryShown = f.action("actShowQuery")->isChecked();
        // Ctrl+Q and closing are tried during the wait; both must be ignored.
        QTest::keyClick(f.form.get(), Qt::Key_Q, Qt::ControlModifier);
        queryPanelToggled = f.action("actShowQuery")->isChecked() != queryShown;
        f.form->close();
        stayedOpen = f.form->isVisible();
        // A wait of more than 300 ms brings the progress window.
        progressShown = QTest::qWaitFor([&] {
            const auto* progress = f.form->findChild<QProgressDialog*>();
            if (progress && progress->isVisible())
                progressText = progress->labelText();
            return !progressText.isEmpty();
        });
        // Rolling back releases the diary so refresh can finish.
        other->executeScript(QStringLiteral("ROLLBACK;"));
    };
    probe.start();
    f.form->refresh();
    probe.stop();

    QVERIFY(probe.turns() > 0);
    QVERIFY(probe.paints() > 0);
    QVERIFY(probe.cursorWasBusy());
    QCOMPARE(status, QStringLiteral("正在打开日记…"));
    QVERIFY(!queryPanelToggled);
    QVERIFY(stayedOpen);
    QVERIFY(progressShown);
    QCOMPARE(progressText, QStringLiteral("正在打开日记…"));

    QVERIFY(!cursorIsBusy());
    // The progress window is gone once the diary is open.
    QVERIFY(!f.form->findChild<QProgressDialog*>());
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Quillon--一号楼"));
    QCOMPARE(f.form->statusText(1), QStringLiteral("共1条"));
    QCOMPARE(f.form->statusText(2), QStringLiteral("查询条件：全部日记"));
    // The one day stored before the wait is read.
    QCOMPARE(f.dates(), QStringList{QStringLiteral("2026-12-08")});
}

GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
