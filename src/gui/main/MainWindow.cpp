/*
 * Builds and runs the diary program's main window. Each command is made once as a QAction in
 * createActions, and bindItem mirrors it into menu items, context-menu items and command-bar
 * buttons, so that hiding or checking the command reaches every copy. refresh() switches the whole
 * window between the signed-out and signed-in states; when signed in, it opens the user's diary
 * off the UI thread and fills the status panels. The diary, day and report commands act on Diary,
 * Session and DiaryReports, while whole-diary copies and signatures are handed to
 * DiaryCopyCommands and SignatureCommands, and settlePendingChanges runs before anything that
 * would lose edits. The application-wide event filter lets a visible command's shortcut win over
 * the same key in this window's widgets.
 */
#include "gui/main/MainWindow.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "gui/main/AboutDialog.h"
#include "gui/main/CarryForwardDialog.h"
#include "gui/main/DateListPanel.h"
#include "gui/main/DayEditor.h"
#include "gui/main/DiaryCopyCommands.h"
#include "gui/main/QueryPanel.h"
#include "gui/main/SignatureCommands.h"
#include "gui/reports/PreviewWindow.h"
#include "gui/reports/ReportOptionsDialog.h"
#include "gui/reports/ReportPrinting.h"
#include "gui/reports/StatisticsWindow.h"
#include "gui/reports/VolumeDialog.h"
#include "gui/tools/CrewRosterDialog.h"
#include "gui/tools/DiaryFolderPicker.h"
#include "gui/tools/SectionBrowser.h"
#include "gui/users/EditUserDialog.h"
#include "gui/users/LoginDialog.h"
#include "gui/users/NewUserDialog.h"
#include "gui/users/UserListDialog.h"
#include "gui/widgets/Artwork.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/OffThread.h"
#include "reports/DiaryReports.h"
#include "reports/Fonts.h"
#include "store/Diary.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

// The order of construction matters: the actions are made before the menus, the command bar and
// the diary panel, because those bind items to the action pointers; the query panel, the copy
// commands and the signature commands are all made before showInitialState, because refresh
// reaches every one of them.
MainWindow::MainWindow(Session& session, Diary& diary, UserRegistry& registry, DiaryReports& reports, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_diary(diary), m_registry(registry), m_reports(reports) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quillon"));
    setWindowIcon(Artwork::applicationIcon());
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // The outer size is 658 x 560 with a frame of 4 and a caption of 19 pixels.
    resize(650, 533);
    // Centers the window on the primary screen's usable area, using the client rect from the
    // resize above; when there is no primary screen, the window keeps its default place.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // createActions must run first, because bindItem reads the action pointers and would
    // dereference null members otherwise.
    createActions();
    createMenus();
    createCommandBar();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A stretch of 1 gives the diary panel all spare height; the query panel below keeps only its
    // own size.
    layout->addWidget(createDiaryPanel(), 1);
    m_query = new QueryPanel(m_diary, this);
    // The tab of the section asked for is shown, and the status bar tells what was asked.
    connect(m_query, &QueryPanel::queried, this, [this](int section, const QString& condition) {
        // A section of 0 or less means the query named none, so the tab shown and the session's
        // query section stay as they were; the condition is stored and shown in either case.
        if (section > 0) {
            m_dayEditor->showSection(section);
            m_session.setQuerySection(section);
        }
        m_session.setQueryCondition(condition);
        showCount();
    });
    layout->addWidget(m_query);
    setCentralWidget(central);
    createStatusBar();
    // Installed on the application rather than on this window, so that eventFilter sees
    // ShortcutOverride events for every widget; it keeps only those of this window. The destructor
    // removes it.
    QApplication::instance()->installEventFilter(this);
    // The import and export picker keeps its folder tree from one use to the next.
    m_copies = std::make_unique<DiaryCopyCommands>(
        m_diary, *new DiaryFolderPicker(this),
        DiaryCopyCommands::Window{this, [this] { return settlePendingChanges(); }, [this] { reopenDiary(); }});
    // Must exist before showInitialState, because refresh calls checkOpenedDiary on it after
    // opening a diary.
    m_signatures = new SignatureCommands(m_diary, m_registry, m_session, this);
    // The reader given re-reads the current day from the diary; the destructor replaces it with an
    // empty function, so that nothing is left holding a lambda that captures this window.
    setConflictReader([this] { m_diary.reloadCurrentDay(); });
    showInitialState();
}

MainWindow::~MainWindow() {
    // The filter is removed first, so that no event reaches a window whose members are being
    // destroyed.
    QApplication::instance()->removeEventFilter(this);
    setConflictReader({});
}

void MainWindow::showInitialState() {
    // refresh runs first, and only then is the query panel reset and the session's condition set
    // to all diaries; this happens whether or not a user is signed in.
    guarded([this] { refresh(); });
    m_query->reset();
    m_session.setQueryCondition(QueryPanel::AllDiaries);
}

// ---------------------------------------------------------------------------
// Commands, menus and the command bar

QAction* MainWindow::makeAction(const char* name, const QString& caption, int image, const QKeySequence& shortcut,
                                Handler handler) {
    // The action gets a parent and is added to the window, so its shortcut works even where no
    // menu item or button of it is shown; WindowShortcut limits the shortcut to this window.
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    // A negative image number means the command has no icon, as with 登出 and the crew-row commands.
    if (image >= 0)
        action->setIcon(Artwork::commandImage(image));
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    // A hidden command does nothing, whichever way it is reached.
    connect(action, &QAction::triggered, this, [this, action, handler] {
        if (action->isVisible())
            guarded([this, handler] { (this->*handler)(); });
    });
    // m_actions is the list that eventFilter walks; only commands made here take part in the
    // shortcut override.
    m_actions.append(action);
    return action;
}

// Makes a separate QAction for each place a command appears, so that each place can have its own
// caption and object name while its state follows the command. The caption is ownCaption, or else
// the command's text, followed by a tab and the shortcut; for example, 保存(&S) with Ctrl+S becomes
// "保存(&S)\tCtrl+S". The item itself gets no shortcut, so only the command's shortcut fires.
QAction* MainWindow::bindItem(QAction* action, const char* name, const QString& ownCaption) {
    auto* item = new QAction(this);
    item->setObjectName(QLatin1String(name));
    QString caption = ownCaption.isEmpty() ? action->text() : ownCaption;
    if (!action->shortcut().isEmpty())
        caption += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
    item->setText(caption);
    item->setCheckable(action->isCheckable());
    // Copies the command's icon, visibility, enabled state and check mark onto the item; connected
    // to changed, it carries refresh's setVisible calls to every bound item.
    const auto follow = [item, action] {
        item->setIcon(action->icon());
        item->setVisible(action->isVisible());
        item->setEnabled(action->isEnabled());
        item->setChecked(action->isChecked());
    };
    follow();
    connect(action, &QAction::changed, item, follow);
    // For a checkable item, Qt has already flipped the item's mark before this runs. With 显示查询
    // unchecked, a click flips the item to checked, the line below sets it back to unchecked,
    // trigger toggles the command to checked and runs toggleQueryPanel, and follow then copies the
    // command's checked state onto the item.
    connect(item, &QAction::triggered, action, [item, action, follow] {
        // The item's own check mark is the action's; the action toggles it.
        item->setChecked(action->isChecked());
        action->trigger();
        follow();
    });
    return item;
}

// A menu entry with no command behind it: it has no shortcut and is not in m_actions, so
// eventFilter never considers it. refresh does not hide it; it disappears only with its menu, or
// directly as the import, export and restore items do.
QAction* MainWindow::plainItem(const char* name, const QString& caption, Handler handler) {
    auto* item = new QAction(caption, this);
    item->setObjectName(QLatin1String(name));
    connect(item, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return item;
}

// Commands made with an empty caption get their visible text from the ownCaption of each bound
// item and, on buttons, from their tooltip. The report-options and crew-row commands have no
// caption, icon or shortcut at all, and are reached only through the items bound to them.
void MainWindow::createActions() {
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    m_addUserAction =
        makeAction("actNewUser", QStringLiteral("新建用户(&N)..."), 0, ctrl(Qt::Key_N), &MainWindow::addUser);
    m_showUsersAction =
        makeAction("actShowUsers", QStringLiteral("显示所有用户(&S)..."), 2, {}, &MainWindow::showUsers);
    m_signInAction = makeAction("actLogin", QStringLiteral("登录(&L)"), 5, {}, &MainWindow::signIn);
    m_editUserAction = makeAction("actModify", QStringLiteral("修改用户信息(&M)..."), 10, {}, &MainWindow::editUser);
    m_signOutAction = makeAction("actLogOut", QStringLiteral("登出(&O)"), -1, {}, &MainWindow::signOut);
    m_saveAction = makeAction("actSave", QStringLiteral("保存(&S)"), 1, ctrl(Qt::Key_S), &MainWindow::saveRecords);
    m_deleteDayAction = makeAction("actDelete", QStringLiteral("删除(&D)"), 6, ctrl(Qt::Key_D), &MainWindow::deleteDay);
    m_appendDayAction = makeAction("actAppend", QStringLiteral("添加(&A)"), 7, ctrl(Qt::Key_A), &MainWindow::appendDay);
    m_showAllAction = makeAction("actAll", QString(), 9, ctrl(Qt::Key_L), &MainWindow::showAllDays);
    m_showAllAction->setToolTip(QStringLiteral("显示全部日记"));
    m_showQueryAction =
        makeAction("actShowQuery", QStringLiteral("显示查询(&Q)"), -1, ctrl(Qt::Key_Q), &MainWindow::toggleQueryPanel);
    // Starts unchecked, so after a sign-in the query panel stays hidden until the user checks the
    // command.
    m_showQueryAction->setCheckable(true);
    m_browseAction = makeAction("actBrowse", QString(), 12, {}, &MainWindow::browseSections);
    m_browseAction->setToolTip(QStringLiteral("按字段浏览"));
    m_previewAction = makeAction("actPreview", QString(), 4, {}, &MainWindow::previewDaySheet);
    m_previewAction->setToolTip(QStringLiteral("预览当前日记"));
    m_printAction = makeAction("actPrint", QString(), 13, ctrl(Qt::Key_P), &MainWindow::printDaySheet);
    m_printAction->setToolTip(QStringLiteral("打印当前日记"));
    m_reportOptionsAction = makeAction("actReportOption", QString(), -1, {}, &MainWindow::editReportOptions);
    m_appendCrewRowAction = makeAction("actAppendClass", QString(), -1, {}, &MainWindow::appendCrewRow);
    m_deleteCrewRowAction = makeAction("actDeleteClass", QString(), -1, {}, &MainWindow::deleteCrewRow);
}

void MainWindow::createMenus() {
    // The menu bar sits in a plain widget that becomes the window's menu widget, so that
    // createCommandBar can stack the command bar under it in the same vertical layout.
    // setNativeMenuBar(false) keeps the bar inside the window.
    auto* dock = new QWidget(this);
    dock->setObjectName(QStringLiteral("tbdkMenuToolbar"));
    auto* dockLayout = new QVBoxLayout(dock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dockLayout->setSpacing(0);
    m_menuBar = new QMenuBar(dock);
    m_menuBar->setObjectName(QStringLiteral("tbtbMenu"));
    m_menuBar->setNativeMenuBar(false);
    dockLayout->addWidget(m_menuBar);
    setMenuWidget(dock);

    // The menu and its menuAction are both named, because it is the menuAction that refresh hides
    // and shows.
    const auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = m_menuBar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };

    QMenu* usersMenu = menu("mnuUsers", QStringLiteral("用户(&U)"));
    usersMenu->addAction(bindItem(m_addUserAction, "mnuNewUser", QStringLiteral("新用户注册(&N)...")));
    usersMenu->addAction(bindItem(m_editUserAction, "mnuModify"));
    usersMenu->addAction(bindItem(m_signInAction, "mnuLogin"));
    usersMenu->addAction(bindItem(m_signOutAction, "mnuLogout"));
    usersMenu->addSeparator();
    // Kept in members because refresh hides these three items directly while no one is signed in.
    m_importItem = plainItem("mnuImport", QStringLiteral("导入日记数据(&I)..."), &MainWindow::importDiary);
    m_exportItem = plainItem("mnuExport", QStringLiteral("导出日记数据(&X)..."), &MainWindow::exportDiary);
    usersMenu->addAction(m_importItem);
    usersMenu->addAction(m_exportItem);
    m_restoreItem = plainItem("mnuRestore", QStringLiteral("恢复以前的日记(&R)..."), &MainWindow::restoreDiary);
    usersMenu->addAction(m_restoreItem);
    usersMenu->addSeparator();
    usersMenu->addAction(bindItem(m_showUsersAction, "mnuShowAllUsers"));
    // Goes through close(), so closeEvent settles pending edits before the program ends.
    usersMenu->addAction(plainItem("mnuExit", QStringLiteral("退出(&X)"), &MainWindow::exitProgram));

    // Kept in a member, like the other menus refresh hides, so its whole menu can be hidden when
    // signed out; plain items such as 复制前一天 have no command of their own and are hidden only with
    // this menu.
    m_operationMenu = menu("mnuOperation", QStringLiteral("操作(&O)"));
    m_operationMenu->addAction(bindItem(m_appendDayAction, "mnuAppend", QStringLiteral("添加日记(&A)")));
    m_operationMenu->addAction(
        plainItem("mnuCopyPrevious", QStringLiteral("复制前一天(&Y)"), &MainWindow::copyPreviousDay));
    m_operationMenu->addAction(
        plainItem("mnuCopyPreviousOptions", QStringLiteral("复制前一天设置(&F)..."), &MainWindow::editCarryForward));
    m_operationMenu->addAction(bindItem(m_deleteDayAction, "mnuDelete", QStringLiteral("删除当前日记(&D)")));
    m_operationMenu->addSeparator();
    m_operationMenu->addAction(
        plainItem("mnuSignDay", QStringLiteral("签认本日日记(&G)"), &MainWindow::signCurrentDay));
    m_operationMenu->addAction(
        plainItem("mnuSignEarlier", QStringLiteral("签认以前的日记(&E)..."), &MainWindow::signEarlierDays));
    m_operationMenu->addAction(
        plainItem("mnuAmendDay", QStringLiteral("更正本日日记(&M)..."), &MainWindow::amendCurrentDay));
    m_operationMenu->addSeparator();
    m_operationMenu->addAction(bindItem(m_saveAction, "mnuSave"));
    m_operationMenu->addSeparator();
    m_operationMenu->addAction(bindItem(m_appendCrewRowAction, "mnuAppendClass", QStringLiteral("添加班组(&C)")));
    m_operationMenu->addAction(bindItem(m_deleteCrewRowAction, "mnuDeleteClass", QStringLiteral("删除当前班组(&T)")));

    m_viewMenu = menu("mnuDisp", QStringLiteral("显示(&D)"));
    m_viewMenu->addAction(bindItem(m_showAllAction, "mnuAll", QStringLiteral("显示全部日记(&L)")));
    m_viewMenu->addAction(bindItem(m_browseAction, "mnuBrowse", QStringLiteral("按字段浏览(&B)")));
    m_viewMenu->addAction(
        plainItem("mnuSignatures", QStringLiteral("签认与更正记录(&R)"), &MainWindow::showSignatureRecords));
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(bindItem(m_showQueryAction, "mnuShowQuery", QStringLiteral("查询(&Q)")));
    // Checkable and checked from the start, to match the command bar, which begins visible;
    // toggleCommandBar reads the mark after Qt has flipped it.
    m_commandBarItem = plainItem("mnuDispToolBar", QStringLiteral("显示工具条(&T)"), &MainWindow::toggleCommandBar);
    m_commandBarItem->setCheckable(true);
    m_commandBarItem->setChecked(true);
    m_viewMenu->addAction(m_commandBarItem);

    m_reportMenu = menu("mnuReport", QStringLiteral("报表(&R)"));
    m_reportMenu->addAction(bindItem(m_previewAction, "mnuPreview", QStringLiteral("预览当前日记(&V)")));
    m_reportMenu->addAction(bindItem(m_printAction, "mnuPrint", QStringLiteral("打印当前日记(&P)")));
    m_reportMenu->addSeparator();
    m_reportMenu->addAction(
        plainItem("mnuBrowReport", QStringLiteral("预览字段报表(&U)"), &MainWindow::previewSectionListing));
    m_reportMenu->addSeparator();
    m_reportMenu->addAction(plainItem("mnuVolume", QStringLiteral("打印日记册(&B)..."), &MainWindow::makeVolume));
    m_reportMenu->addAction(plainItem("mnuStatistics", QStringLiteral("统计(&T)..."), &MainWindow::showStatistics));

    m_optionMenu = menu("mnuOption", QStringLiteral("选项(&O)"));
    m_optionMenu->addAction(
        plainItem("mnuClass", QStringLiteral("修改施工班组信息(&M)......"), &MainWindow::editCrewRoster));
    m_optionMenu->addAction(bindItem(m_reportOptionsAction, "mnuReportOption", QStringLiteral("报表选项(&O)")));

    QMenu* helpMenu = menu("mnuHelp", QStringLiteral("帮助(&H)"));
    helpMenu->addAction(plainItem("mnuToHomePage", QStringLiteral("访问主页(&H)..."), &MainWindow::openHomePage));
    helpMenu->addSeparator();
    helpMenu->addAction(plainItem("mnuAbout", QStringLiteral("关于(&A)..."), &MainWindow::showAbout));
}

void MainWindow::createCommandBar() {
    // Parented to the menu widget and added to its layout under the menu bar; this is why
    // createMenus must have run first.
    m_commandBar = new QToolBar(QStringLiteral("工具条"), menuWidget());
    m_commandBar->setObjectName(QStringLiteral("tbtbCommand"));
    m_commandBar->setIconSize(QSize(16, 16));
    m_commandBar->setMovable(false);
    menuWidget()->layout()->addWidget(m_commandBar);

    // Overrides bindItem's caption, so buttons show no shortcut text. For btnModify (text empty,
    // hint 修改用户信息), the button shows only its icon, with the hint as both item text and tooltip.
    // For btnPrint (both empty), the command's tooltip 打印当前日记 is used. For btnDelete, 删除当前日记 shows
    // beside the icon and 删除 is the tooltip. follow never resets the text.
    const auto button = [this](QAction* action, const char* name, const QString& text, const QString& hint) {
        QAction* item = bindItem(action, name, text);
        // Buttons show no shortcut text; a button without text names its command in the tooltip.
        item->setText(text.isEmpty() ? (hint.isEmpty() ? action->toolTip() : hint) : text);
        item->setToolTip(hint.isEmpty() ? item->text() : hint);
        m_commandBar->addAction(item);
        // widgetForAction returns the button the bar made for the item; the cast and the calls
        // below rely on it being a QToolButton.
        auto* widget = qobject_cast<QToolButton*>(m_commandBar->widgetForAction(item));
        widget->setObjectName(QLatin1String(name));
        widget->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
        return widget;
    };
    // The separators are kept so that refresh can hide them together with the commands between
    // them.
    const auto separator = [this] { m_commandSeparators.append(m_commandBar->addSeparator()); };

    button(m_addUserAction, "btnNewUser", QStringLiteral("新用户注册"), {});
    button(m_editUserAction, "btnModify", {}, QStringLiteral("修改用户信息"));
    button(m_signInAction, "btnLogin", QStringLiteral("登录"), {});
    button(m_showUsersAction, "btnShowAllUsers", {}, QStringLiteral("显示所有用户"));
    separator();
    button(m_appendDayAction, "btnNew", QStringLiteral("添加日记"), {});
    button(m_deleteDayAction, "btnDelete", QStringLiteral("删除当前日记"), QStringLiteral("删除"));
    button(m_saveAction, "btnSave", {}, QStringLiteral("保存"));
    separator();
    button(m_printAction, "btnPrint", {}, {});
    QToolButton* preview = button(m_previewAction, "btnPreview", {}, {});
    // Drawn with a drop-down arrow; there is nothing under it.
    preview->setMenu(new QMenu(preview));
    // Splits the button into two parts; a click on the main part still triggers the preview
    // command.
    preview->setPopupMode(QToolButton::MenuButtonPopup);
    button(m_browseAction, "btnBrowse", {}, {});
    separator();
    button(m_showAllAction, "btnAll", QStringLiteral("显示全部日记"), {});
}

// ---------------------------------------------------------------------------
// Diary panels

QWidget* MainWindow::createDiaryPanel() {
    // Kept in a member so refresh can hide the whole date list and day editor while no one is
    // signed in.
    m_diaryPanel = new QWidget(this);
    m_diaryPanel->setObjectName(QStringLiteral("pnlJrnl"));
    auto* layout = new QHBoxLayout(m_diaryPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The days listed, with the commands of a day on their context menu.
    m_dateList = new DateListPanel(m_diary,
                                   {bindItem(m_appendDayAction, "mnuPopAppend", QStringLiteral("添加日记(&A)")),
                                    bindItem(m_saveAction, "mnuPopSave"), nullptr,
                                    bindItem(m_deleteDayAction, "mnuPopDelete", QStringLiteral("删除当前日记(&D)"))},
                                   m_diaryPanel);
    layout->addWidget(m_dateList);
    // The nullptr among the crew-row items is a separator in DayEditor's context menu.
    m_dayEditor =
        new DayEditor(m_diary,
                      {bindItem(m_appendCrewRowAction, "mnuPopAppendClass", QStringLiteral("添加班组(&C)")),
                       bindItem(m_saveAction, "mnuPopSaveClass"), nullptr,
                       bindItem(m_deleteCrewRowAction, "mnuPopDeleteClass", QStringLiteral("删除班组记录(&D)"))},
                      m_diaryPanel);
    // Each user keeps the height he gave the sections.
    connect(m_dayEditor, &DayEditor::sectionsHeightChanged, this, [this](int height) {
        // Only a signed-in user has a stamp to file the height under; refresh reads it back at the
        // next sign-in.
        if (m_session.isSignedIn())
            m_diary.dataFolder().settings().setSectionsHeight(userStamp(), height);
    });
    // The days dataset's state changes are what let daysStateChanged remove the notice left by
    // copyPreviousDay.
    connect(m_diary.days(), &DataSet::stateChanged, this, &MainWindow::daysStateChanged);
    // A stretch of 1 gives the day editor all spare width, while the date list keeps its own.
    layout->addWidget(m_dayEditor, 1);
    return m_diaryPanel;
}

void MainWindow::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbJrnl"));
    bar->setSizeGripEnabled(true);
    // The first two panels are fixed at 220 and 80 pixels; the third has a minimum of 50 and, with
    // a stretch of 1, takes the rest of the bar. Panel 0 holds the user, panel 1 the count
    // (centered), and panel 2 the query condition or the notices that replace it.
    const int widths[3] = {220, 80, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("sbJrnlPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i < 2)
            panel->setFixedWidth(widths[i]);
        if (i == 1)
            panel->setAlignment(Qt::AlignCenter);
        bar->addWidget(panel, i == 2 ? 1 : 0);
        m_statusPanels[i] = panel;
    }
}

// panel must be 0, 1 or 2; it is used as an index without a check.
QString MainWindow::statusText(int panel) const {
    return m_statusPanels[panel]->text();
}

// ---------------------------------------------------------------------------
// Sign-in state

void MainWindow::refresh() {
    // All the visibility is set before the early return below, so the signed-out path hides
    // everything signed-in; 显示所有用户 is the one command shown in both states.
    const bool signedIn = m_session.isSignedIn();
    m_addUserAction->setVisible(!signedIn);
    m_signInAction->setVisible(!signedIn);
    m_showUsersAction->setVisible(true);
    for (QAction* action : {m_editUserAction, m_signOutAction, m_appendDayAction, m_saveAction, m_deleteDayAction,
                            m_showAllAction, m_showQueryAction, m_browseAction, m_previewAction, m_printAction})
        action->setVisible(signedIn);
    for (QAction* separator : std::as_const(m_commandSeparators))
        separator->setVisible(signedIn);
    m_diaryPanel->setVisible(signedIn);
    // The query panel shows only while signed in, and then only when its command is checked.
    m_query->setVisible(signedIn && m_showQueryAction->isChecked());
    for (QMenu* menu : {m_operationMenu, m_optionMenu, m_reportMenu, m_viewMenu})
        menu->menuAction()->setVisible(signedIn);
    m_importItem->setVisible(signedIn);
    m_exportItem->setVisible(signedIn);
    m_restoreItem->setVisible(signedIn);

    if (!signedIn) {
        // An empty history, so the next user to sign in never sees the previous one's searches.
        m_query->setKeywordHistory(KeywordHistory());
        m_statusPanels[0]->clear();
        setWindowTitle(QStringLiteral("Quillon"));
        return;
    }
    // The file is read on another thread while the window keeps painting; its
    // rows are shown here. The wide third panel says why the window waits
    // until the count and query replace the text (a temporary message would
    // hide all three panels); a failed opening gives the panel its text back.
    const QString opening = QStringLiteral("正在打开日记…");
    const QString shown = m_statusPanels[2]->text();
    m_statusPanels[2]->setText(opening);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool counted = false;
    // The guard runs on every way out, exceptions included: it always restores the cursor, and
    // unless showCount has already replaced panel 2's text, it puts back the text that was there
    // before.
    const auto settle = qScopeGuard([this, shown, &counted] {
        QApplication::restoreOverrideCursor();
        if (!counted)
            m_statusPanels[2]->setText(shown);
    });
    const UserProfile& user = m_session.user();
    // beginOpenDiary's work goes through runOffThread with the 正在打开日记… text, and openDiary takes
    // what that returns; the title, panels and settings below are set only once it has returned.
    m_diary.openDiary(runOffThread(this, opening, {}, m_diary.beginOpenDiary(user.fileName)));
    setWindowTitle(QStringLiteral("Quillon--") + user.project);
    m_statusPanels[0]->setText(QStringLiteral("用户：") + user.name + QStringLiteral(" <") + user.position +
                               QStringLiteral(">"));
    showCount();
    counted = true;
    // One user's searches are not another's to see.
    m_query->setKeywordHistory(KeywordHistory(m_diary.dataFolder(), userStamp()));
    // A height of 0, as when the user has never dragged the splitter, makes DayEditor use its
    // first height.
    m_dayEditor->showSectionsHeight(m_diary.dataFolder().settings().sectionsHeight(userStamp()));
    m_dateList->grid()->setFocus();
    // Runs last, once the diary and every panel are in place.
    m_signatures->checkOpenedDiary();
}

void MainWindow::showCount() {
    // For example, 12 days gives 共12条 in panel 1, while panel 2 shows the session's current
    // condition.
    m_statusPanels[1]->setText(QStringLiteral("共") + QString::number(m_diary.dayCount()) + QStringLiteral("条"));
    m_statusPanels[2]->setText(QStringLiteral("查询条件：") + m_session.query().condition);
}

// Returns true when the diary may be closed, replaced or left. When no one is signed in there is
// nothing to settle. An amendment in progress goes to SignatureCommands before ordinary edits are
// looked at. Yes returns the result of the guarded save, No drops the edits, and Cancel, or
// closing the box, returns false, which makes every caller stop.
bool MainWindow::settlePendingChanges() {
    if (!m_session.isSignedIn())
        return true;
    if (m_diary.amendedDay())
        return m_signatures->settleAmendment();
    if (!m_diary.hasPendingEdits())
        return true;
    switch (MessageBox::show(QStringLiteral("当前日记已修改，是否保存修改？"), QStringLiteral("Quillon"),
                             MessageBox::Question, MessageBox::Yes | MessageBox::No | MessageBox::Cancel)) {
    case MessageBox::Yes:
        return guarded([this] { m_diary.savePendingEdits(); });
    case MessageBox::No:
        m_diary.cancelPendingEdits();
        return true;
    default:
        return false;
    }
}

// Reopens the diary after its file was replaced; the session, and with it
// the report options chosen since sign-in, stays as it is.
void MainWindow::reopenDiary() {
    // The session is still signed in here, so refresh opens the diary file again.
    // DiaryCopyCommands calls this from its scope guard after closeDiary.
    guarded([this] { refresh(); });
}

// refresh runs whatever the dialog returned, so the window follows any sign-in the dialog made
// through the session.
void MainWindow::addUser() {
    NewUserDialog dialog(m_registry, m_session, this);
    dialog.exec();
    refresh();
}

void MainWindow::signIn() {
    LoginDialog dialog(m_registry, m_session, this);
    dialog.exec();
    refresh();
}

// No refresh follows, so the title and user panel keep showing the details read at sign-in.
void MainWindow::editUser() {
    EditUserDialog dialog(m_registry, m_session, this);
    dialog.exec();
}

void MainWindow::showUsers() {
    UserListDialog dialog(m_registry, this);
    dialog.exec();
}

// If the user cancels, he stays signed in. Signature checks stop before the session ends, refresh
// hides the diary while it is still open, and only then is the file closed.
void MainWindow::signOut() {
    if (!settlePendingChanges())
        return;
    m_signatures->stopChecking();
    m_session.signOut();
    refresh();
    m_diary.closeDiary();
}

void MainWindow::exitProgram() {
    close();
}

// Ignoring the event keeps the window open when the user cancels settling. The diary is closed
// only when signed in, because signOut has already closed it otherwise.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!settlePendingChanges()) {
        event->ignore();
        return;
    }
    m_signatures->stopChecking();
    if (m_session.isSignedIn())
        m_diary.closeDiary();
    event->accept();
}

void MainWindow::bringToFront() {
    // A minimized window is restored and activated. Otherwise, an open modal dialog is raised in
    // place of this window, so the dialog does not stay hidden behind it.
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        return;
    }
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = this;
    front->raise();
    front->activateWindow();
}

// ---------------------------------------------------------------------------
// Diary commands

// A second entry for today is asked for first: Ctrl+A is pressed out of the
// habit of selecting all as often as to add a day.
void MainWindow::appendDay() {
    const QDate today = Clock::now().date();
    // Asks only when today already has at least one day; any answer but Yes adds nothing.
    if (m_diary.daysDated(today) > 0 &&
        MessageBox::show(QStringLiteral("今天（%1）已有日记。是否再添加一篇同一日期的日记？").arg(shortDateText(today)),
                         QStringLiteral("添加日记"), MessageBox::Question,
                         MessageBox::Yes | MessageBox::No) != MessageBox::Yes)
        return;
    m_diary.appendRecord(Diary::Day);
}

// The key under which per-user settings are filed: sections height, carry-forward choice and
// keyword history.
QString MainWindow::userStamp() const {
    return m_session.user().stamp();
}

void MainWindow::copyPreviousDay() {
    const CarryForward choice = m_diary.dataFolder().settings().carryForward(userStamp());
    const Diary::CopiedDay copied = m_diary.copyPreviousDay(choice);
    // An invalid date means no day was added, so the status panel is left alone.
    if (!copied.date.isValid())
        return;
    QString text =
        copied.from.isValid()
            ? QStringLiteral("已复制 %1 的日记到 %2").arg(shortDateText(copied.from), shortDateText(copied.date))
            : QStringLiteral("没有以前的日记可以复制，已添加 %1 的日记").arg(shortDateText(copied.date));
    // The crew rows belong to a day that is not stored yet: the grid lists a
    // stored day's rows only.
    if (copied.crewRows > 0)
        text += QStringLiteral("；%1 个班组的施工记录随本日记一起保存，保存后列出").arg(copied.crewRows);
    m_statusPanels[2]->setText(text);
    // Set so that daysStateChanged knows panel 2 holds this notice rather than the query
    // condition.
    m_copyNoticeShown = true;
}

// Once the copied day is stored, dropped or left, the panel shows the query
// condition again.
void MainWindow::daysStateChanged() {
    // While the days are in Insert state, the copied day is still unsaved and the notice stays;
    // any other state ends it.
    if (!m_copyNoticeShown || m_diary.days()->state() == DataSet::State::Insert)
        return;
    m_copyNoticeShown = false;
    m_statusPanels[2]->setText(QStringLiteral("查询条件：") + m_session.query().condition);
}

void MainWindow::editCarryForward() {
    // The dialog opens on the user's current choice, and the choice is written back only when the
    // dialog is accepted.
    const AppSettings settings = m_diary.dataFolder().settings();
    CarryForwardDialog dialog(settings.carryForward(userStamp()), this);
    if (dialog.exec() == QDialog::Accepted)
        settings.setCarryForward(userStamp(), dialog.choice());
}

void MainWindow::deleteDay() {
    // A signed day is refused before any confirmation is asked.
    if (m_diary.currentDayLocked()) {
        MessageBox::warning(QStringLiteral("这一天的日记已经签认，不能删除。"), QStringLiteral("删除日记"));
        return;
    }
    if (MessageBox::show(QStringLiteral("您即将删除当前日记，删除后无法恢复，是否继续？"), QStringLiteral("删除日记"),
                         MessageBox::Warning, MessageBox::Yes | MessageBox::No) == MessageBox::Yes)
        m_diary.deleteRecord(Diary::Day);
}

// During an amendment, saving stores it, with its reason and signature.
void MainWindow::saveRecords() {
    if (m_diary.amendedDay())
        m_signatures->finishAmendment();
    else
        m_diary.saveRecords();
}

void MainWindow::signCurrentDay() {
    m_signatures->signCurrentDay();
}

void MainWindow::signEarlierDays() {
    m_signatures->signEarlierDays();
}

void MainWindow::amendCurrentDay() {
    m_signatures->amendCurrentDay();
}

void MainWindow::showSignatureRecords() {
    m_signatures->showRecords();
}

// Unlike deleting a crew row, adding one needs no confirmation.
void MainWindow::appendCrewRow() {
    m_diary.appendRecord(Diary::CrewRow);
}

void MainWindow::deleteCrewRow() {
    if (MessageBox::show(QStringLiteral("您即将删除当前日记记录的班组施工信息，删除后无法恢复，是否继续？"),
                         QStringLiteral("删除日记"), MessageBox::Warning,
                         MessageBox::Yes | MessageBox::No) == MessageBox::Yes)
        m_diary.deleteRecord(Diary::CrewRow);
}

void MainWindow::toggleQueryPanel() {
    // The action has toggled its check mark already.
    m_query->setVisible(m_showQueryAction->isChecked());
}

void MainWindow::toggleCommandBar() {
    m_commandBar->setVisible(m_commandBarItem->isChecked());
}

// Moving through the days in the browser leaves the window's own day alone:
// the same day is current again afterwards, unless it was deleted there.
void MainWindow::browseSections() {
    // The session's query section is set to the tab shown, so the browser works on that section.
    // Afterwards, the bookmark is used only if the days are still open and the remembered day
    // still exists.
    DataSet* days = m_diary.days();
    const DataSet::Bookmark remembered = days->bookmark();
    m_session.setQuerySection(m_dayEditor->currentSection());
    SectionBrowser dialog(m_diary, m_session.query(), this);
    dialog.exec();
    if (days->isActive() && days->bookmarkValid(remembered))
        days->gotoBookmark(remembered);
}

void MainWindow::editCrewRoster() {
    CrewRosterDialog dialog(m_diary, this);
    dialog.exec();
}

void MainWindow::editReportOptions() {
    ReportOptionsDialog dialog(m_session, this);
    dialog.exec();
}

// The report commands save the current day first, so that what is being typed
// is printed too.
void MainWindow::previewDaySheet() {
    // Dereferences whatever currentDaySheet returns, after the save.
    m_diary.saveRecords();
    previewReport(*m_reports.currentDaySheet(), this);
}

void MainWindow::printDaySheet() {
    m_diary.saveRecords();
    Report* report = m_reports.currentDaySheet();
    // Printing goes ahead only when prepareReport returns true.
    if (prepareReport(*report, this))
        printPreparedReport(report->prepared(), this);
}

void MainWindow::previewSectionListing() {
    // The listing covers the section whose tab is shown, set in the session before the report
    // reads it.
    m_session.setQuerySection(m_dayEditor->currentSection());
    m_diary.saveRecords();
    m_reports.previewSectionListing([this](Report& report) { previewReport(report, this); });
}

void MainWindow::makeVolume() {
    m_diary.saveRecords();
    const UserProfile& user = m_session.user();
    // The volume is made from the days dataset, with the project, name and position of the user
    // signed in and the report options held by the session.
    VolumeDialog dialog(*m_diary.days(), m_reports, {user.project, user.name, user.position}, m_session.reportOptions(),
                        this);
    dialog.exec();
}

void MainWindow::showStatistics() {
    m_diary.saveRecords();
    StatisticsWindow window(m_diary, m_session.user().project, m_session.user().name, this);
    window.exec();
}

void MainWindow::importDiary() {
    m_copies->importDiary();
}

void MainWindow::exportDiary() {
    m_copies->exportDiary();
}

void MainWindow::restoreDiary() {
    m_copies->restoreDiary();
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::openHomePage() {
    // The page opened is whatever address the data folder's settings hold.
    QDesktopServices::openUrl(QUrl(m_diary.dataFolder().settings().homePage()));
}

void MainWindow::showAllDays() {
    const QDateTime dayOne(QDate(1899, 12, 31), QTime(0, 0), Qt::UTC);
    // Resets the diary's filter with fixed arguments, then names the condition all diaries and
    // shows the new count and condition in the status panels.
    m_diary.setFilter(0, 1, dayOne, dayOne, 1, QString());
    m_session.setQueryCondition(QueryPanel::AllDiaries);
    showCount();
}

// ---------------------------------------------------------------------------
// Shortcuts

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A command's shortcut wins over the same key of an edit or grid in this
    // window (Ctrl+A in a memo appends a day rather than selecting its text).
    if (event->type() == QEvent::ShortcutOverride) {
        // Only widgets of this window are considered; dialogs and other windows keep their own
        // keys.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(key->keyCombination());
            for (const QAction* action : std::as_const(m_actions)) {
                // Only visible commands count, so while signed out the edits keep keys such as
                // Ctrl+A. The key is compared with each command's primary shortcut as a whole
                // sequence.
                if (action->isVisible() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                    // For ShortcutOverride, ignoring the event tells Qt that the widget does not
                    // claim the key, so the window's shortcut fires; returning true keeps the
                    // event from the widget.
                    event->ignore();
                    return true;
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
