#pragma once

#include <QMainWindow>
#include <memory>

class DateListPanel;
class DayEditor;
class Diary;
class DiaryCopyCommands;
class DiaryReports;
class UserRegistry;
class QueryPanel;
class Session;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class SignatureCommands;
class QToolBar;

// The main window: every command starts here. Signed out it offers registration,
// sign-in, the user list, the web site, the about box and exit; signed in it
// shows the user's diary (days on the left, weather, sections and crews of the
// current day on the right) and the query panel at the bottom.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window signs users in to the session through the registry, shows
    // the diary and prints through the reports; each must outlive it.
    MainWindow(Session& session, Diary& diary, UserRegistry& registry, DiaryReports& reports,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the state of the sign-in: commands, panels, caption, status bar, and
    // opens the diary of a user who is signed in. Raises DataError.
    void refresh();
    // A second start of the program asks the running one to come forward.
    void bringToFront();

    // Command handlers.
    void addUser();
    void signIn();
    void editUser();
    void showUsers();
    void signOut();
    void exitProgram();
    void appendDay();
    void deleteDay();
    void saveRecords();
    void appendCrewRow();
    void deleteCrewRow();
    void toggleQueryPanel();
    void toggleCommandBar();
    void browseSections();
    void editCrewRoster();
    void editReportOptions();
    void showAbout();
    void openHomePage();
    void previewDaySheet();
    void printDaySheet();
    void previewSectionListing();
    void makeVolume();
    void showStatistics();
    void copyPreviousDay();
    void editCarryForward();
    void importDiary();
    void exportDiary();
    void restoreDiary();
    void signCurrentDay();
    void signEarlierDays();
    void amendCurrentDay();
    void showSignatureRecords();

    void showAllDays();

    QString statusText(int panel) const;
    // The stamp of the signed-in user's diary file, which keys his settings.
    QString userStamp() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showInitialState();
    void createActions();
    void createMenus();
    void createCommandBar();
    QWidget* createDiaryPanel();
    void createStatusBar();

    using Handler = void (MainWindow::*)();
    QAction* makeAction(const char* name, const QString& caption, int image, const QKeySequence& shortcut,
                        Handler handler);
    // A menu item or button bound to an action: it takes the action's caption
    // (unless it has one of its own), image, shortcut text, state and visibility.
    QAction* bindItem(QAction* action, const char* name, const QString& ownCaption = QString());
    QAction* plainItem(const char* name, const QString& caption, Handler handler);
    // Asks whether to keep unsaved changes of the diary before it is closed.
    // Returns false when the user chose to stay.
    bool settlePendingChanges();
    void reopenDiary();
    void daysStateChanged();
    void showCount();

    Session& m_session;
    Diary& m_diary;
    UserRegistry& m_registry;
    DiaryReports& m_reports;
    std::unique_ptr<DiaryCopyCommands> m_copies;
    SignatureCommands* m_signatures = nullptr;

    QList<QAction*> m_actions;
    QAction* m_addUserAction = nullptr;
    QAction* m_showUsersAction = nullptr;
    QAction* m_signInAction = nullptr;
    QAction* m_editUserAction = nullptr;
    QAction* m_signOutAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_deleteDayAction = nullptr;
    QAction* m_appendDayAction = nullptr;
    QAction* m_showAllAction = nullptr;
    QAction* m_showQueryAction = nullptr;
    QAction* m_browseAction = nullptr;
    QAction* m_previewAction = nullptr;
    QAction* m_printAction = nullptr;
    QAction* m_reportOptionsAction = nullptr;
    QAction* m_appendCrewRowAction = nullptr;
    QAction* m_deleteCrewRowAction = nullptr;

    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_commandBar = nullptr;
    QMenu* m_operationMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_reportMenu = nullptr;
    QMenu* m_optionMenu = nullptr;
    QAction* m_importItem = nullptr;
    QAction* m_exportItem = nullptr;
    QAction* m_restoreItem = nullptr;
    QAction* m_commandBarItem = nullptr;
    QList<QAction*> m_commandSeparators;

    QWidget* m_diaryPanel = nullptr;
    DateListPanel* m_dateList = nullptr;
    DayEditor* m_dayEditor = nullptr;

    QueryPanel* m_query = nullptr;

    QLabel* m_statusPanels[3] = {};
    // The status panel tells what 复制前一天 did until that day is settled.
    bool m_copyNoticeShown = false;
};
