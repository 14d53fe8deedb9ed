/*
 * Tests the crew roster dialog: a fixed-size dialog with a grid over the diary's roster data set,
 * a navigator limited to insert, edit, post, cancel and refresh, a delete button and a close
 * button. Each test builds a Roster, which opens the diary, adds the given crews and shows the
 * dialog over a visible owner. Its helpers drive the grid as a user does (F2, typing, Tab, Enter,
 * clicks on the row indicator). They read stored rows back through a separate SQLCipher
 * connection, so checks see what reached the file and not the data set's buffer. BoxRecorder
 * records the message boxes shown and supplies their answers.
 */
#include "core/AppSettings.h"
#include "gui/tools/CrewRosterDialog.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/RecordNavigator.h"
#include "store/DataSetModel.h"
#include "store/Diary.h"
#include "store/SqlCipherConnection.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/DiaryFixture.h"
#include "util/GuiTestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// A stored roster row.
struct Crew {
    // The value of hd_sid. ThreeCrews leaves it 0 because addCrew is given only name, total and
    // charge; stored() fills it from the file.
    qlonglong sid;
    QString name;
    // Kept as the raw stored value so that a NULL stays distinguishable from 0, as sizeStored
    // checks.
    QVariant total;
    QString charge;
};

// Text columns come back from the SQL row as bytes and are decoded as UTF-8; a NULL column gives
// an empty string, so NULL and '' read the same.
QString text(const QVariant& stored) {
    return QString::fromUtf8(stored.toByteArray());
}

// The open diary of a signed-in user with the crew dialog shown on it.
struct Roster {
    DiaryFixture f;
    // A visible parent window; the dialog is expected to centre itself on it.
    QWidget owner;
    // Held by pointer so that the destructor can destroy the dialog explicitly, and so that tests
    // can check its visibility and result after it closes.
    std::unique_ptr<CrewRosterDialog> form;

    // The order matters: the diary is opened before crews are added, and the crews exist before
    // the dialog is created, so the grid shows them from the start.
    explicit Roster(const QList<Crew>& crews = {}) {
        f.module.openDiary(DiaryFile);
        for (const Crew& c : crews)
            f.addCrew(c.name, c.total, c.charge);
        // An 800×600 owner at (100, 80) has its centre at (500, 380), the point the layout test
        // expects the dialog to share.
        owner.setGeometry(100, 80, 800, 600);
        owner.show();
        form = std::make_unique<CrewRosterDialog>(f.module, &owner);
        form->show();
    }
    // The dialog goes first, while the owner it is parented to and the diary it shows still exist.
    ~Roster() { form.reset(); }

    DataSet* roster() const { return f.module.crewRoster(); }
    DataGrid* grid() const { return form->findChild<DataGrid*>(QStringLiteral("dbgdehClass")); }
    RecordNavigator* navigator() const { return form->findChild<RecordNavigator*>(QStringLiteral("dbnvClass")); }
    QPushButton* pushButton(const QString& name) const { return form->findChild<QPushButton*>(name); }
    void click(const QString& name) { QTest::mouseClick(pushButton(name), Qt::LeftButton); }
    // button() returns null for buttons the navigator does not show, so only the five shown
    // buttons can be pressed.
    void press(RecordNavigator::Button which) { QTest::mouseClick(navigator()->button(which), Qt::LeftButton); }

    // Types a cell's new text the way the user does: F2, the text, Enter.
    void type(int row, int column, const QString& value) {
        // Select-all and Backspace clear the old text, so the value replaces it instead of being
        // added to it. An empty value leaves the cell cleared.
        DataGrid* g = grid();
        const QModelIndex cell = g->model()->index(row, column);
        g->setCurrentIndex(cell);
        QTest::keyClick(g, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(cell));
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        typeText(editor, value);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits and closes its editor through a queued call.
        QCoreApplication::processEvents();
        QVERIFY(!g->indexWidget(cell));
    }

    // The cell editor open in the grid, if any.
    QWidget* editor() const { return grid()->indexWidget(grid()->currentIndex()); }
    // Types as the user does, key by key: into the open cell editor, or into the
    // grid, which opens one on the first character.
    void keys(const QString& text) {
        // One character at a time: the first one, typed into the grid, opens an editor, and the
        // rest go into that editor.
        for (const QChar c : text)
            typeText(editor() ? editor() : grid(), QString(c));
    }
    void key(Qt::Key which) { QTest::keyClick(editor() ? editor() : grid(), which); }
    // Clicks the indicator cell at the left end of a row.
    void clickIndicator(int row) {
        // Clicks the horizontal middle of the vertical header at the vertical middle of the row's
        // section, in viewport coordinates; for row 2 that is the section's top plus half its
        // height.
        QHeaderView* indicator = grid()->verticalHeader();
        QTest::mouseClick(
            indicator->viewport(), Qt::LeftButton, {},
            QPoint(indicator->width() / 2, indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2));
    }

    // Reads column 0 as the grid's model displays it, so edits still in the buffer show here while
    // stored() does not see them.
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            names << grid()->model()->index(row, 0).data().toString();
        return names;
    }

    // The roster as stored in the diary file, read on a connection of its own.
    QList<Crew> stored() const {
        // A second connection with the default password sees only what was written to the file.
        // ORDER BY hd_sid puts the list in key order, so the index of an entry matches the grid's
        // row.
        auto other = SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword());
        QList<Crew> crews;
        for (const SqlRow& row :
             other
                 ->select(
                     QStringLiteral("SELECT hd_sid, hd_name, hd_total, hd_charge FROM JrnlClassDocs ORDER BY hd_sid"))
                 .rows)
            crews.append({row.at(0).toLongLong(), text(row.at(1)), row.at(2), text(row.at(3))});
        return crews;
    }
    QStringList storedNames() const {
        QStringList names;
        for (const Crew& c : stored())
            names << c.name;
        return names;
    }
    // Changes the file behind the open data set, which sees them only after a reopen or a Refresh.
    void execute(const QString& sql) const {
        SqlCipherConnection::open(f.path, AppSettings::defaultDatabasePassword())->executeScript(sql);
    }
};

// Crew sizes 12, 8 and 15; several tests rely on row 1 being 木工班 with 8 and row 2 being 混凝土班 with
// 15.
const QList<Crew> ThreeCrews = {{0, QStringLiteral("钢筋班"), 12, QStringLiteral("王强")},
                                {0, QStringLiteral("木工班"), 8, QStringLiteral("李明")},
                                {0, QStringLiteral("混凝土班"), 15, QStringLiteral("张建国")}};

// The dialog's own delete question, as distinct from the navigator's generic 删除记录吗？.
const QString DeleteQuestion = QStringLiteral("删除班组记录将会影响您所记录的日记内容，是否继续？");

} // namespace

class TestCrewRosterDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clearing before and after each test keeps one test's boxes and queued answers out of the
    // next.
    void init() { BoxRecorder::clearShown(); }
    void cleanup() { BoxRecorder::clearShown(); }

    void layout();
    void navigatorButtons_data();
    void navigatorButtons();
    void rosterInOrderOfKey();
    void opensOnCurrentCrew();
    void addCrewThroughNavigator();
    void newCrewStartsInTheNameColumn();
    void crewWithoutNameIsRefused();
    void refusedNumberNamesItsColumn();
    void editCrewThroughNavigator();
    void cancelDropsChanges();
    void sizeStored_data();
    void sizeStored();
    void deleteAsks_data();
    void deleteAsks();
    void deleteOnEmptyRoster();
    void gridDeleteAsksItsQuestion();
    void gridKeysAppend_data();
    void gridKeysAppend();
    void deletedCrewLeavesDayRows();
    void closingKeepsPendingEdit();
    void lastTypedCellIsKept_data();
    void lastTypedCellIsKept();
    void typingStartsAnEdit();
    void escapeCancelsBeforeItCloses_data();
    void escapeCancelsBeforeItCloses();
    void indicatorClickMakesRowCurrent_data();
    void indicatorClickMakesRowCurrent();
    void leavesRosterOnLastSelectedCrew();
    void storeErrorShown();
    void refreshReadsAgain();
    void navigatorMovesAndConfirmsDelete();
    void screenshot();
};

void TestCrewRosterDialog::layout() {
    Roster r(ThreeCrews);
    CrewRosterDialog& form = *r.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("修改班组信息"));
    // Minimum equal to maximum makes the 410×276 size fixed.
    QCOMPARE(form.size(), QSize(410, 276));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form.windowFlags() & Qt::WindowSystemMenuHint);
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.geometry().center(), r.owner.geometry().center());

    auto* label = form.findChild<QLabel*>(QStringLiteral("lblClass"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("修改参加本项目的施工班组信息："));
    QVERIFY(label->geometry().bottom() < r.grid()->geometry().top());

    DataGrid* grid = r.grid();
    QVERIFY(grid);
    QCOMPARE(grid->dataSet(), r.roster());
    QCOMPARE(grid->model()->columnCount(), 3);
    const QStringList fields{QStringLiteral("hd_name"), QStringLiteral("hd_total"), QStringLiteral("hd_charge")};
    const QStringList titles{QStringLiteral("班组名称"), QStringLiteral("总人数"), QStringLiteral("负责人")};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(grid->column(column).field, fields.at(column));
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), titles.at(column));
    }
    // Only the horizontal bits are compared, so any vertical alignment flag is ignored.
    QVERIFY((grid->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter);
    QCOMPARE(grid->frameShadow(), QFrame::Plain);
    QCOMPARE(r.shownNames(),
             QStringList({QStringLiteral("钢筋班"), QStringLiteral("木工班"), QStringLiteral("混凝土班")}));

    // Below the grid, left to right: delete, the navigator, close.
    QPushButton* remove = r.pushButton(QStringLiteral("btnDelete"));
    QPushButton* close = r.pushButton(QStringLiteral("btnClose"));
    RecordNavigator* navigator = r.navigator();
    QVERIFY(remove && close && navigator);
    QCOMPARE(remove->text(), QStringLiteral("删除(&D)"));
    QCOMPARE(close->text(), QStringLiteral("关闭(&C)"));
    QVERIFY(close->isDefault());
    QVERIFY(!remove->isDefault());
    // Every control in the bottom row must start below the grid's bottom edge.
    for (const QWidget* w :
         {static_cast<QWidget*>(remove), static_cast<QWidget*>(navigator), static_cast<QWidget*>(close)})
        QVERIFY(w->geometry().top() > grid->geometry().bottom());
    QVERIFY(remove->geometry().right() < navigator->geometry().left());
    QVERIFY(navigator->geometry().right() < close->geometry().left());
    QVERIFY(form.rect().contains(close->geometry()));

    // Only insert, edit, post, cancel and refresh, flat, with their hints.
    QCOMPARE(navigator->dataSet(), r.roster());
    // The navigator's own confirmation is off; deletion goes through the dialog's button and its
    // own question.
    QVERIFY(!navigator->confirmDelete());
    const QList<std::pair<RecordNavigator::Button, QString>> shown = {
        {RecordNavigator::Insert, QStringLiteral("插入")},
        {RecordNavigator::Edit, QStringLiteral("编辑")},
        {RecordNavigator::Post, QStringLiteral("保存")},
        {RecordNavigator::Cancel, QStringLiteral("取消")},
        {RecordNavigator::Refresh, QStringLiteral("刷新")}};
    const QList<QToolButton*> buttons = navigator->findChildren<QToolButton*>();
    // Exactly five tool buttons exist, so no hidden extra buttons are present.
    QCOMPARE(buttons.size(), shown.size());
    // Starting at -1 lets a first button at x = 0 pass; each later button must lie further right,
    // in the order of the list.
    int left = -1;
    for (const auto& [which, hint] : shown) {
        QToolButton* button = navigator->button(which);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), hint);
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
        QVERIFY(button->isVisible());
        QVERIFY(button->geometry().left() > left);
        left = button->geometry().left();
    }
    // These buttons are not created at all, so button() returns null for each.
    for (const auto which : {RecordNavigator::First, RecordNavigator::Prior, RecordNavigator::Next,
                             RecordNavigator::Last, RecordNavigator::Delete})
        QVERIFY(!navigator->button(which));

    // The navigator is not in the tab chain: Tab goes from the grid to delete and then to close.
    QCOMPARE(tabChain(grid),
             QStringList({QStringLiteral("dbgdehClass"), QStringLiteral("btnDelete"), QStringLiteral("btnClose")}));
}

// Expected enabled states per situation. An empty roster behaves like browsing, with Edit still
// enabled; with the diary closed every button is disabled.
void TestCrewRosterDialog::navigatorButtons_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("refresh");
    QTest::newRow("browsing") << "browse" << true << true << false << false << true;
    QTest::newRow("editing") << "edit" << true << false << true << true << true;
    QTest::newRow("new row") << "insert" << true << false << true << true << true;
    QTest::newRow("empty roster") << "empty" << true << true << false << false << true;
    QTest::newRow("diary closed") << "closed" << false << false << false << false << false;
}

void TestCrewRosterDialog::navigatorButtons() {
    QFETCH(QString, situation);
    QFETCH(bool, insert);
    QFETCH(bool, edit);
    QFETCH(bool, post);
    QFETCH(bool, cancel);
    QFETCH(bool, refresh);
    // Only the empty case starts without crews; every other case starts with the three crews.
    Roster r(situation == QLatin1String("empty") ? QList<Crew>() : ThreeCrews);
    if (situation == QLatin1String("edit"))
        r.press(RecordNavigator::Edit);
    else if (situation == QLatin1String("insert"))
        r.press(RecordNavigator::Insert);
    else if (situation == QLatin1String("closed"))
        r.f.module.closeDiary();

    RecordNavigator* n = r.navigator();
    QCOMPARE(n->button(RecordNavigator::Insert)->isEnabled(), insert);
    QCOMPARE(n->button(RecordNavigator::Edit)->isEnabled(), edit);
    QCOMPARE(n->button(RecordNavigator::Post)->isEnabled(), post);
    QCOMPARE(n->button(RecordNavigator::Cancel)->isEnabled(), cancel);
    QCOMPARE(n->button(RecordNavigator::Refresh)->isEnabled(), refresh);
}

void TestCrewRosterDialog::rosterInOrderOfKey() {
    Roster r;
    // Keys given out of order: the roster follows the key, not the order of storing.
    r.execute(QStringLiteral("INSERT INTO JrnlClassDocs (hd_sid, hd_name, hd_total) VALUES (7, '丙班', 3);"
                             "INSERT INTO JrnlClassDocs (hd_sid, hd_name, hd_total) VALUES (2, '甲班', 1);"
                             "INSERT INTO JrnlClassDocs (hd_sid, hd_name, hd_total) VALUES (5, '乙班', 2);"));
    // Reopened because rows written directly to the file reach the data set only on reading again.
    r.f.module.openDiary(DiaryFile);
    QCOMPARE(r.shownNames(), QStringList({QStringLiteral("甲班"), QStringLiteral("乙班"), QStringLiteral("丙班")}));
}

void TestCrewRosterDialog::opensOnCurrentCrew() {
    Roster r(ThreeCrews);
    // The roster is moved to row 1 before a second dialog opens; that dialog's grid must start on
    // row 1 without moving the roster.
    r.roster()->setRecNo(1);
    CrewRosterDialog again(r.f.module, &r.owner);
    again.show();
    auto* grid = again.findChild<DataGrid*>(QStringLiteral("dbgdehClass"));
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(r.roster()->recNo(), 1);
}

void TestCrewRosterDialog::addCrewThroughNavigator() {
    Roster r(ThreeCrews);
    // Insert appends after the last crew, at row 3, whatever row was current.
    r.press(RecordNavigator::Insert);
    QCOMPARE(r.roster()->state(), DataSet::State::Insert);
    QCOMPARE(r.grid()->currentIndex().row(), 3);
    r.type(3, 0, QStringLiteral("瓦工班"));
    r.type(3, 1, QStringLiteral("6"));
    r.type(3, 2, QStringLiteral("赵六"));
    // Typed cells live only in the buffer until Post, so the file still holds three crews.
    QCOMPARE(r.stored().size(), 3);
    r.press(RecordNavigator::Post);
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    QVERIFY(BoxRecorder::shown().isEmpty());

    // Opened again, the diary holds the new crew after the others.
    r.f.module.openDiary(DiaryFile);
    DataSet* roster = r.roster();
    QCOMPARE(roster->recordCount(), 4);
    roster->last();
    QCOMPARE(roster->fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("瓦工班"));
    QCOMPARE(roster->fieldByName(QStringLiteral("hd_total"))->asInteger(), 6);
    QCOMPARE(roster->fieldByName(QStringLiteral("hd_charge"))->asString(), QStringLiteral("赵六"));
    QCOMPARE(r.shownNames().last(), QStringLiteral("瓦工班"));
}

// After "+", what is typed is the new crew's name, whichever column was used last.
void TestCrewRosterDialog::newCrewStartsInTheNameColumn() {
    Roster r(ThreeCrews);
    // The charge column is made current first, so the test shows that Insert returns the grid to
    // the name column.
    const QModelIndex charge = r.grid()->model()->index(1, 2);
    QTest::mouseClick(r.grid()->viewport(), Qt::LeftButton, {}, r.grid()->visualRect(charge).center());
    QCOMPARE(r.grid()->currentIndex().column(), 2);
    r.press(RecordNavigator::Insert);
    QCOMPARE(r.grid()->currentIndex().column(), 0);
    // Focus on the grid, so the first typed character opens an editor on the name cell.
    r.grid()->setFocus();
    r.keys(QStringLiteral("瓦工班"));
    r.key(Qt::Key_Return);
    r.press(RecordNavigator::Post);
    QVERIFY(BoxRecorder::shown().isEmpty());
    QCOMPARE(r.stored().size(), 4);
    QCOMPARE(r.stored().last().name, QStringLiteral("瓦工班"));
    // The charge was never typed; text() reads NULL or empty as the same empty string.
    QCOMPARE(r.stored().last().charge, QString());
}

void TestCrewRosterDialog::crewWithoutNameIsRefused() {
    Roster r(ThreeCrews);
    r.press(RecordNavigator::Insert);
    // Only size and person in charge are typed, so the name stays empty.
    r.type(3, 1, QStringLiteral("6"));
    r.type(3, 2, QStringLiteral("赵六"));
    r.press(RecordNavigator::Post);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("班组名称不能为空，请输入班组名称。")});
    // The row stays pending for its name.
    QCOMPARE(r.roster()->state(), DataSet::State::Insert);
    QCOMPARE(r.stored().size(), 3);
    r.type(3, 0, QStringLiteral("瓦工班"));
    r.press(RecordNavigator::Post);
    QCOMPARE(r.storedNames().last(), QStringLiteral("瓦工班"));
}

void TestCrewRosterDialog::refusedNumberNamesItsColumn() {
    Roster r(ThreeCrews);
    const QModelIndex total = r.grid()->model()->index(0, 1);
    r.grid()->setCurrentIndex(total);
    QTest::keyClick(r.grid(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(r.grid()->indexWidget(total));
    QVERIFY(editor);
    editor->selectAll();
    // Non-numeric text in the size column. The message names both the typed text and the column
    // title.
    typeText(editor, QStringLiteral("十二"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("“十二”不是“总人数”可以接受的整数。")});
}

void TestCrewRosterDialog::editCrewThroughNavigator() {
    Roster r(ThreeCrews);
    // The row is made current before Edit, so the edit applies to 木工班.
    r.grid()->setCurrentIndex(r.grid()->model()->index(1, 0));
    r.press(RecordNavigator::Edit);
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);
    r.type(1, 0, QStringLiteral("木工二班"));
    r.type(1, 2, QStringLiteral("孙七"));
    r.press(RecordNavigator::Post);

    r.f.module.openDiary(DiaryFile);
    const QList<Crew> crews = r.stored();
    QCOMPARE(crews.size(), 3);
    QCOMPARE(crews.at(1).name, QStringLiteral("木工二班"));
    // Size was not typed, so 木工班 keeps its 8.
    QCOMPARE(crews.at(1).total.toLongLong(), 8);
    QCOMPARE(crews.at(1).charge, QStringLiteral("孙七"));
    QCOMPARE(crews.at(0).name, QStringLiteral("钢筋班"));
    QCOMPARE(r.shownNames().at(1), QStringLiteral("木工二班"));
}

void TestCrewRosterDialog::cancelDropsChanges() {
    Roster r(ThreeCrews);
    // Typing into a browsing row starts an edit by itself, without pressing Edit.
    r.type(0, 0, QStringLiteral("改名班"));
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);
    r.press(RecordNavigator::Cancel);
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    QCOMPARE(r.shownNames().at(0), QStringLiteral("钢筋班"));

    // A cancelled insert removes the appended row, so the count goes back to three and nothing is
    // stored.
    r.press(RecordNavigator::Insert);
    r.type(3, 0, QStringLiteral("新班"));
    r.press(RecordNavigator::Cancel);
    QCOMPARE(r.roster()->recordCount(), 3);
    QCOMPARE(r.storedNames(),
             QStringList({QStringLiteral("钢筋班"), QStringLiteral("木工班"), QStringLiteral("混凝土班")}));
}

// The size is never stored as NULL. A new crew without a size, or a cleared size, is stored as 0;
// in the "size cleared" row, 钢筋班's 12 becomes 0.
void TestCrewRosterDialog::sizeStored_data() {
    QTest::addColumn<bool>("newCrew");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qlonglong>("expected");
    QTest::newRow("new crew without size") << true << QString() << 0LL;
    QTest::newRow("new crew with size") << true << QStringLiteral("25") << 25LL;
    QTest::newRow("size cleared") << false << QString() << 0LL;
    QTest::newRow("size changed") << false << QStringLiteral("30") << 30LL;
}

void TestCrewRosterDialog::sizeStored() {
    QFETCH(bool, newCrew);
    QFETCH(QString, typed);
    QFETCH(qlonglong, expected);
    Roster r({{0, QStringLiteral("钢筋班"), 12, QStringLiteral("王强")}});
    int row = 0;
    if (newCrew) {
        r.press(RecordNavigator::Insert);
        row = 1;
        r.type(row, 0, QStringLiteral("油漆班"));
        // With no size to type, the new row's size cell is never touched at all.
        if (!typed.isEmpty())
            r.type(row, 1, typed);
    } else {
        // For existing crews even an empty value is typed, which clears the cell and then commits.
        r.type(row, 1, typed);
    }
    r.press(RecordNavigator::Post);
    QVERIFY(BoxRecorder::shown().isEmpty());

    const QList<Crew> crews = r.stored();
    // One crew at the start, or two after an insert, so the checked row is the last one stored.
    QCOMPARE(crews.size(), row + 1);
    const QVariant total = crews.at(row).total;
    QVERIFY(!total.isNull());
    QCOMPARE(total.toLongLong(), expected);
}

// Row 1 (木工班) is the one deleted; Yes removes it from the grid and the file, and No keeps all
// three.
void TestCrewRosterDialog::deleteAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << int(MessageBox::Yes) << QStringList({QStringLiteral("钢筋班"), QStringLiteral("混凝土班")});
    QTest::newRow("no") << int(MessageBox::No)
                        << QStringList(
                               {QStringLiteral("钢筋班"), QStringLiteral("木工班"), QStringLiteral("混凝土班")});
}

void TestCrewRosterDialog::deleteAsks() {
    QFETCH(int, answer);
    QFETCH(QStringList, left);
    Roster r(ThreeCrews);
    r.grid()->setCurrentIndex(r.grid()->model()->index(1, 0));
    // The answer is queued before the click, because the question box blocks until the recorder
    // answers it.
    BoxRecorder::setNextAnswer(MessageBox::Button(answer));
    r.click(QStringLiteral("btnDelete"));

    // One question and no other: the navigator's own is off.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().first();
    QCOMPARE(box.text, DeleteQuestion);
    QCOMPARE(box.caption, QStringLiteral("删除"));
    QCOMPARE(box.buttons, MessageBox::Yes | MessageBox::No);
    QCOMPARE(box.icon, MessageBox::NoIcon);
    QCOMPARE(r.shownNames(), left);
    QCOMPARE(r.storedNames(), left);
    // The dialog stays open after deleting, or after declining to delete.
    QVERIFY(r.form->isVisible());
}

// With no rows the delete button asks nothing and starts no edit.
void TestCrewRosterDialog::deleteOnEmptyRoster() {
    Roster r;
    r.click(QStringLiteral("btnDelete"));
    QVERIFY(BoxRecorder::shown().isEmpty());
    QVERIFY(r.roster()->isEmpty());
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
}

void TestCrewRosterDialog::gridDeleteAsksItsQuestion() {
    Roster r(ThreeCrews);
    r.grid()->setCurrentIndex(r.grid()->model()->index(0, 0));
    BoxRecorder::setNextAnswer(MessageBox::Ok);
    // Ctrl+Delete goes through the grid's own delete, which asks the generic question and accepts
    // Ok, and removes row 0 (钢筋班).
    QTest::keyClick(r.grid(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(shownTexts(), QStringList({QStringLiteral("删除记录吗？")}));
    QCOMPARE(r.storedNames(), QStringList({QStringLiteral("木工班"), QStringLiteral("混凝土班")}));
}

// Insert appends from any row; Down appends only from the last row (row 2 of three).
void TestCrewRosterDialog::gridKeysAppend_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<bool>("appends");
    QTest::newRow("Insert") << int(Qt::Key_Insert) << 0 << true;
    QTest::newRow("Down on the last row") << int(Qt::Key_Down) << 2 << true;
    QTest::newRow("Down elsewhere") << int(Qt::Key_Down) << 0 << false;
}

void TestCrewRosterDialog::gridKeysAppend() {
    QFETCH(int, key);
    QFETCH(int, startRow);
    QFETCH(bool, appends);
    Roster r(ThreeCrews);
    r.grid()->setFocus();
    r.grid()->setCurrentIndex(r.grid()->model()->index(startRow, 0));
    QTest::keyClick(r.grid(), Qt::Key(key));
    QCOMPARE(r.roster()->state() == DataSet::State::Insert, appends);
    QCOMPARE(r.roster()->recordCount(), appends ? 4 : 3);
    if (!appends)
        return;
    QCOMPARE(r.grid()->currentIndex().row(), 3);
    // A second Down on the new, still empty row appends no other.
    QTest::keyClick(r.grid(), Qt::Key_Down);
    QCOMPARE(r.roster()->recordCount(), 4);
    // Naming the row directly and posting it shows that the appended row stores as a fourth crew.
    r.roster()->fieldByName(QStringLiteral("hd_name"))->setValue(QStringLiteral("架子班"));
    r.roster()->post();
    QCOMPARE(r.storedNames().size(), 4);
}

void TestCrewRosterDialog::deletedCrewLeavesDayRows() {
    Roster r(ThreeCrews);
    Diary& m = r.f.module;
    r.f.addDay(day(2026, 5, 4));
    // Two crew rows on the day: one of 木工班, one of 钢筋班.
    for (int crew : {1, 0}) {
        r.roster()->setRecNo(crew);
        m.appendRecord(Diary::CrewRow);
        r.f.crew("hd_actual")->setValue(5 + crew);
        r.f.crew("hd_item")->setValue(QStringLiteral("模板%1").arg(crew));
        r.f.crew("hd_part")->setValue(QStringLiteral("二层%1").arg(crew));
        r.f.crew("hd_problem")->setValue(QStringLiteral("无%1").arg(crew));
        m.saveRecords();
    }

    r.grid()->setCurrentIndex(r.grid()->model()->index(1, 0));
    BoxRecorder::setNextAnswer(MessageBox::Yes);
    r.click(QStringLiteral("btnDelete"));
    QCOMPARE(r.storedNames(), QStringList({QStringLiteral("钢筋班"), QStringLiteral("混凝土班")}));

    // Checked once on the rows in memory, then again after reopening, so the result holds both in
    // the buffer and in the file.
    for (const bool reopened : {false, true}) {
        if (reopened)
            m.openDiary(DiaryFile);
        DataSet* rows = m.crewRows();
        QCOMPARE(rows->recordCount(), 2);
        // Reads a field at a given row without moving the current record.
        const auto value = [&](int row, const char* name) { return rows->valueAt(row, r.f.crew(name)); };
        // With 木工班 gone from the roster, row 0 reads no crew name and no person in charge. Its
        // size of 8 and the day's own fields remain, and 钢筋班's row is untouched.
        QCOMPARE(value(0, "hd_cname").toString(), QString());
        QCOMPARE(value(0, "hd_charge").toString(), QString());
        QCOMPARE(value(0, "hd_total").toLongLong(), 8);
        QCOMPARE(value(0, "hd_actual").toLongLong(), 6);
        QCOMPARE(value(0, "hd_item").toString(), QStringLiteral("模板1"));
        QCOMPARE(value(0, "hd_part").toString(), QStringLiteral("二层1"));
        QCOMPARE(value(0, "hd_problem").toString(), QStringLiteral("无1"));
        QCOMPARE(value(1, "hd_cname").toString(), QStringLiteral("钢筋班"));
        QCOMPARE(value(1, "hd_charge").toString(), QStringLiteral("王强"));
    }
    // Both crew rows are still in the file's status table; the deletion removed none of them.
    QCOMPARE(r.f.storedCount(QStringLiteral("JrnlClassStatus")), 2);
}

void TestCrewRosterDialog::closingKeepsPendingEdit() {
    Roster r(ThreeCrews);
    r.type(2, 2, QStringLiteral("周八"));
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);
    // Close neither posts nor cancels: the dialog is rejected, the edit stays pending in the
    // buffer, and no question is asked.
    r.click(QStringLiteral("btnClose"));

    QVERIFY(!r.form->isVisible());
    QCOMPARE(r.form->result(), int(QDialog::Rejected));
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);
    QVERIFY(r.roster()->isModified());
    QCOMPARE(r.roster()->fieldByName(QStringLiteral("hd_charge"))->asString(), QStringLiteral("周八"));
    QCOMPARE(r.stored().at(2).charge, QStringLiteral("张建国"));
    QVERIFY(BoxRecorder::shown().isEmpty());
}

// Post and Refresh store the new row. Delete answered No, the Close button and closing the window
// all leave it pending. In every case the text in the still-open last editor must reach the
// buffer.
void TestCrewRosterDialog::lastTypedCellIsKept_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stored");
    QTest::newRow("post button") << QStringLiteral("post") << true;
    QTest::newRow("refresh button") << QStringLiteral("refresh") << true;
    QTest::newRow("delete button, answered no") << QStringLiteral("delete") << false;
    QTest::newRow("close button") << QStringLiteral("close") << false;
    QTest::newRow("window closed") << QStringLiteral("window") << false;
}

// + , 电工班 Tab 6 Tab 孙七 and then a command, with the last cell's editor still open.
void TestCrewRosterDialog::lastTypedCellIsKept() {
    QFETCH(QString, command);
    QFETCH(bool, stored);
    Roster r(ThreeCrews);
    r.grid()->setFocus();
    r.press(RecordNavigator::Insert);
    r.keys(QStringLiteral("电工班"));
    // Tab commits the cell and moves to the next column; three cells are filled this way.
    r.key(Qt::Key_Tab);
    r.keys(QStringLiteral("6"));
    r.key(Qt::Key_Tab);
    r.keys(QStringLiteral("孙七"));
    // The charge editor is still open when the command runs, so the command itself must take that
    // text.
    QVERIFY(r.editor());

    if (command == QLatin1String("post")) {
        r.press(RecordNavigator::Post);
    } else if (command == QLatin1String("refresh")) {
        r.press(RecordNavigator::Refresh);
    } else if (command == QLatin1String("delete")) {
        BoxRecorder::setNextAnswer(MessageBox::No);
        r.click(QStringLiteral("btnDelete"));
    } else if (command == QLatin1String("close")) {
        r.click(QStringLiteral("btnClose"));
    } else {
        r.form->close();
    }
    // Only the delete case shows a box, the dialog's own question.
    QCOMPARE(shownTexts(), command == QLatin1String("delete") ? QStringList{DeleteQuestion} : QStringList());
    DataSet* roster = r.roster();
    QCOMPARE(roster->recordCount(), 4);
    // The new row stays current whatever the command did.
    QCOMPARE(roster->recNo(), 3);
    if (stored) {
        QCOMPARE(roster->state(), DataSet::State::Browse);
        QCOMPARE(r.stored().size(), 4);
        QCOMPARE(r.stored().at(3).name, QStringLiteral("电工班"));
        QCOMPARE(r.stored().at(3).total.toLongLong(), 6);
        QCOMPARE(r.stored().at(3).charge, QStringLiteral("孙七"));
    } else {
        // The row is still pending, with every cell typed.
        QCOMPARE(roster->state(), DataSet::State::Insert);
        QVERIFY(roster->isModified());
        QCOMPARE(r.stored().size(), 3);
        // Posting afterwards proves the pending buffer already held 孙七 from the open editor.
        roster->post();
        QCOMPARE(r.stored().at(3).charge, QStringLiteral("孙七"));
    }
    QCOMPARE(roster->fieldByName(QStringLiteral("hd_name"))->asString(), QStringLiteral("电工班"));
    QCOMPARE(roster->fieldByName(QStringLiteral("hd_total"))->asInteger(), 6);
    QCOMPARE(roster->fieldByName(QStringLiteral("hd_charge"))->asString(), QStringLiteral("孙七"));
}

void TestCrewRosterDialog::typingStartsAnEdit() {
    Roster r(ThreeCrews);
    r.grid()->setFocus();
    r.grid()->setCurrentIndex(r.grid()->model()->index(1, 2));
    RecordNavigator* n = r.navigator();
    QVERIFY(!n->button(RecordNavigator::Post)->isEnabled());
    // F2 only opens an editor; the row stays in Browse until its text changes.
    QTest::keyClick(r.grid(), Qt::Key_F2);
    QVERIFY(r.editor());
    // Opening the editor is no change yet.
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    // End moves the cursor past 李明, so the typed characters give 李明乙丙.
    QTest::keyClick(r.editor(), Qt::Key_End);
    r.keys(QStringLiteral("乙"));

    // The first change starts the edit: ✓ and ✗ apply at once, and the row counts
    // as changed for whoever asks before leaving.
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);
    QVERIFY(r.roster()->isModified());
    QVERIFY(n->button(RecordNavigator::Post)->isEnabled());
    QVERIFY(n->button(RecordNavigator::Cancel)->isEnabled());
    QVERIFY(!n->button(RecordNavigator::Edit)->isEnabled());
    QVERIFY(r.editor());
    r.keys(QStringLiteral("丙"));
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);

    r.press(RecordNavigator::Post);
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    QCOMPARE(r.stored().at(1).charge, QStringLiteral("李明乙丙"));
    QVERIFY(BoxRecorder::shown().isEmpty());

    // ✗ drops what was typed, in the editor too.
    r.grid()->setCurrentIndex(r.grid()->model()->index(0, 0));
    r.keys(QStringLiteral("新"));
    QCOMPARE(r.roster()->state(), DataSet::State::Edit);
    r.press(RecordNavigator::Cancel);
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    QVERIFY(!r.roster()->isModified());
    QCOMPARE(r.shownNames().at(0), QStringLiteral("钢筋班"));
    // Refresh re-reads the file and shows that the cancelled 新 was never stored.
    r.press(RecordNavigator::Refresh);
    QCOMPARE(r.storedNames().at(0), QStringLiteral("钢筋班"));
}

// After the first Esc every case is back to three rows, so an inserted row is dropped as well.
void TestCrewRosterDialog::escapeCancelsBeforeItCloses_data() {
    QTest::addColumn<QString>("pending");
    QTest::addColumn<int>("rowsAfterEscape");
    QTest::newRow("typed cell, editor closed") << QStringLiteral("committed") << 3;
    QTest::newRow("typed cell, editor open") << QStringLiteral("editor") << 3;
    QTest::newRow("new row, editor open") << QStringLiteral("new row") << 3;
    QTest::newRow("new row, focus on a button") << QStringLiteral("button") << 3;
    QTest::newRow("edit button") << QStringLiteral("edit") << 3;
}

void TestCrewRosterDialog::escapeCancelsBeforeItCloses() {
    QFETCH(QString, pending);
    QFETCH(int, rowsAfterEscape);
    Roster r(ThreeCrews);
    r.grid()->setFocus();
    // The widget that receives Esc: the grid, an open cell editor, or the delete button when focus
    // is moved there.
    QWidget* escapeTo = r.grid();
    if (pending == QLatin1String("committed")) {
        r.type(2, 2, QStringLiteral("周八"));
    } else if (pending == QLatin1String("editor")) {
        r.grid()->setCurrentIndex(r.grid()->model()->index(2, 2));
        r.keys(QStringLiteral("周八"));
        escapeTo = r.editor();
    } else if (pending == QLatin1String("new row")) {
        r.press(RecordNavigator::Insert);
        r.keys(QStringLiteral("电工班"));
        escapeTo = r.editor();
    } else if (pending == QLatin1String("button")) {
        r.press(RecordNavigator::Insert);
        r.type(3, 0, QStringLiteral("电工班"));
        escapeTo = r.pushButton(QStringLiteral("btnDelete"));
        // Focus on a push button, so Esc reaches the dialog without passing through the grid.
        escapeTo->setFocus();
    } else {
        r.grid()->setCurrentIndex(r.grid()->model()->index(2, 0));
        r.press(RecordNavigator::Edit);
    }
    // Every set-up must leave the roster editing before Esc is sent.
    QVERIFY(r.roster()->isEditing());
    QVERIFY(escapeTo);

    // The first Esc drops the pending edit and nothing else.
    QTest::keyClick(escapeTo, Qt::Key_Escape);
    QVERIFY(r.form->isVisible());
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    QVERIFY(!r.grid()->indexWidget(r.grid()->currentIndex()));
    QCOMPARE(r.roster()->recordCount(), rowsAfterEscape);
    QCOMPARE(r.shownNames(),
             QStringList({QStringLiteral("钢筋班"), QStringLiteral("木工班"), QStringLiteral("混凝土班")}));
    QCOMPARE(r.grid()->model()->index(2, 2).data().toString(), QStringLiteral("张建国"));

    // With nothing pending, Esc closes the dialog, and nothing is stored later.
    QTest::keyClick(pending == QLatin1String("button") ? escapeTo : r.grid(), Qt::Key_Escape);
    QVERIFY(!r.form->isVisible());
    QCOMPARE(r.form->result(), int(QDialog::Rejected));
    // The roster is asked to leave editing, as later use would; three crews and 张建国 in the file
    // show that no pending change survived the first Esc.
    r.roster()->checkBrowseMode();
    QCOMPARE(r.stored().size(), 3);
    QCOMPARE(r.stored().at(2).charge, QStringLiteral("张建国"));
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestCrewRosterDialog::indicatorClickMakesRowCurrent_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("delete") << QStringLiteral("delete");
    QTest::newRow("add a crew row to a day") << QStringLiteral("crew row");
}

void TestCrewRosterDialog::indicatorClickMakesRowCurrent() {
    QFETCH(QString, then);
    Roster r(ThreeCrews);
    r.f.addDay(day(2026, 5, 4));
    // Column 1 is made current first; indicator clicks change the row but keep that column.
    r.grid()->setCurrentIndex(r.grid()->model()->index(0, 1));
    r.clickIndicator(2);
    QCOMPARE(r.roster()->recNo(), 2);
    QCOMPARE(r.grid()->currentIndex().row(), 2);
    r.clickIndicator(1);
    QCOMPARE(r.roster()->recNo(), 1);
    QCOMPARE(r.grid()->currentIndex(), r.grid()->model()->index(1, 1));

    if (then == QLatin1String("delete")) {
        BoxRecorder::setNextAnswer(MessageBox::Yes);
        r.click(QStringLiteral("btnDelete"));
        QCOMPARE(r.storedNames(), QStringList({QStringLiteral("钢筋班"), QStringLiteral("混凝土班")}));
        return;
    }
    r.click(QStringLiteral("btnClose"));
    // After the dialog closes, a new crew row on the day defaults to the crew current in the
    // roster, 木工班 with 8.
    r.f.module.appendRecord(Diary::CrewRow);
    QCOMPARE(r.f.crew("hd_cname")->asString(), QStringLiteral("木工班"));
    QCOMPARE(r.f.crew("hd_total")->asInteger(), 8);
}

void TestCrewRosterDialog::leavesRosterOnLastSelectedCrew() {
    Roster r(ThreeCrews);
    r.f.addDay(day(2026, 5, 4));
    // A plain click on a cell of row 2 is enough to make 混凝土班 current.
    QTest::mouseClick(r.grid()->viewport(), Qt::LeftButton, {},
                      r.grid()->visualRect(r.grid()->model()->index(2, 0)).center());
    r.click(QStringLiteral("btnClose"));
    // Closing keeps the roster on the row selected last.
    QCOMPARE(r.roster()->recNo(), 2);

    // A crew row appended afterwards takes that crew as its default.
    r.f.module.appendRecord(Diary::CrewRow);
    QCOMPARE(r.f.crew("hd_cname")->asString(), QStringLiteral("混凝土班"));
    QCOMPARE(r.f.crew("hd_total")->asInteger(), 15);
}

void TestCrewRosterDialog::storeErrorShown() {
    Roster r(ThreeCrews);
    // The trigger, written into the file, aborts every insert into the roster table with the text
    // 'refused'.
    r.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON JrnlClassDocs BEGIN SELECT RAISE(ABORT, "
                             "'refused'); END;"));
    r.press(RecordNavigator::Insert);
    r.type(3, 0, QStringLiteral("瓦工班"));
    r.press(RecordNavigator::Post);

    QCOMPARE(BoxRecorder::shown().size(), 1);
    // The failure is shown once, as a critical box that includes the database's message.
    QCOMPARE(BoxRecorder::shown().first().icon, MessageBox::Critical);
    QVERIFY(BoxRecorder::shown().first().text.contains(QLatin1String("refused")));
    // The row stays pending, ready to be stored again or cancelled.
    QCOMPARE(r.roster()->state(), DataSet::State::Insert);
    QVERIFY(r.form->isVisible());
    QCOMPARE(r.stored().size(), 3);
}

void TestCrewRosterDialog::refreshReadsAgain() {
    Roster r(ThreeCrews);
    r.grid()->setCurrentIndex(r.grid()->model()->index(1, 0));
    // The key of row 1 (木工班), read before the file is changed behind the data set.
    const qlonglong current = r.stored().at(1).sid;
    // 木工班 is renamed and 钢筋班, which sits above it, is deleted, so after reading again the current
    // crew moves from row 1 to row 0.
    r.execute(QStringLiteral("UPDATE JrnlClassDocs SET hd_name = '模板班' WHERE hd_sid = %1;"
                             "DELETE FROM JrnlClassDocs WHERE hd_name = '钢筋班';")
                  .arg(current));
    r.press(RecordNavigator::Refresh);

    QCOMPARE(r.shownNames(), QStringList({QStringLiteral("模板班"), QStringLiteral("混凝土班")}));
    // Back on the crew that was current, although it moved up a row.
    QCOMPARE(r.roster()->recNo(), 0);
    QCOMPARE(r.grid()->currentIndex().row(), 0);
    QCOMPARE(r.roster()->fieldByName(QStringLiteral("hd_sid"))->asInteger(), current);

    // A pending change is stored before reading.
    r.type(1, 2, QStringLiteral("吴九"));
    r.press(RecordNavigator::Refresh);
    QCOMPARE(r.roster()->state(), DataSet::State::Browse);
    QCOMPARE(r.stored().at(1).charge, QStringLiteral("吴九"));
    QCOMPARE(r.roster()->recNo(), 1);
}

void TestCrewRosterDialog::navigatorMovesAndConfirmsDelete() {
    Roster r(ThreeCrews);
    // A second navigator on the same data set, with all ten buttons; unlike the dialog's
    // navigator, it asks before deleting.
    RecordNavigator all(r.roster(),
                        {RecordNavigator::First, RecordNavigator::Prior, RecordNavigator::Next, RecordNavigator::Last,
                         RecordNavigator::Insert, RecordNavigator::Delete, RecordNavigator::Edit, RecordNavigator::Post,
                         RecordNavigator::Cancel, RecordNavigator::Refresh});
    all.show();
    QVERIFY(all.confirmDelete());
    const auto enabled = [&all](RecordNavigator::Button which) { return all.button(which)->isEnabled(); };

    // On the last row Next and Last are disabled; on the first row First and Prior are disabled.
    QTest::mouseClick(all.button(RecordNavigator::Last), Qt::LeftButton);
    QCOMPARE(r.grid()->currentIndex().row(), 2);
    QVERIFY(!enabled(RecordNavigator::Next) && !enabled(RecordNavigator::Last));
    QVERIFY(enabled(RecordNavigator::First) && enabled(RecordNavigator::Prior));
    QTest::mouseClick(all.button(RecordNavigator::Prior), Qt::LeftButton);
    QCOMPARE(r.roster()->recNo(), 1);
    QVERIFY(enabled(RecordNavigator::Next) && enabled(RecordNavigator::Prior));
    QTest::mouseClick(all.button(RecordNavigator::First), Qt::LeftButton);
    QCOMPARE(r.roster()->recNo(), 0);
    QVERIFY(!enabled(RecordNavigator::First) && !enabled(RecordNavigator::Prior));
    QTest::mouseClick(all.button(RecordNavigator::Next), Qt::LeftButton);
    QCOMPARE(r.roster()->recNo(), 1);

    // Cancel declines the navigator's question and keeps all three crews; Ok then deletes row 1,
    // 木工班.
    BoxRecorder::setNextAnswer(MessageBox::Cancel);
    QTest::mouseClick(all.button(RecordNavigator::Delete), Qt::LeftButton);
    QCOMPARE(r.storedNames().size(), 3);
    BoxRecorder::setNextAnswer(MessageBox::Ok);
    QTest::mouseClick(all.button(RecordNavigator::Delete), Qt::LeftButton);
    QCOMPARE(r.storedNames(), QStringList({QStringLiteral("钢筋班"), QStringLiteral("混凝土班")}));
    // Exactly the two navigator questions were shown, both with the caption 确认 and Ok/Cancel
    // buttons.
    QCOMPARE(BoxRecorder::shown().size(), 2);
    for (const MessageBox::Shown& box : BoxRecorder::shown()) {
        QCOMPARE(box.text, QStringLiteral("删除记录吗？"));
        QCOMPARE(box.caption, QStringLiteral("确认"));
        QCOMPARE(box.buttons, MessageBox::Ok | MessageBox::Cancel);
    }

    // With every row deleted only insert, edit and refresh remain.
    BoxRecorder::setNextAnswer(MessageBox::Ok);
    // Two more confirmed deletions empty the roster.
    all.click(RecordNavigator::Delete);
    BoxRecorder::setNextAnswer(MessageBox::Ok);
    all.click(RecordNavigator::Delete);
    QVERIFY(r.roster()->isEmpty());
    for (const auto which :
         {RecordNavigator::First, RecordNavigator::Prior, RecordNavigator::Next, RecordNavigator::Last,
          RecordNavigator::Delete, RecordNavigator::Post, RecordNavigator::Cancel})
        QVERIFY(!enabled(which));
    // Edit stays enabled even on an empty roster, matching the empty case of navigatorButtons.
    QVERIFY(enabled(RecordNavigator::Insert) && enabled(RecordNavigator::Edit) && enabled(RecordNavigator::Refresh));
    BoxRecorder::clearShown();
    // Delete is disabled on an empty roster, so clicking it asks nothing.
    all.click(RecordNavigator::Delete);
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestCrewRosterDialog::screenshot() {
    Roster r(ThreeCrews);
    r.grid()->setCurrentIndex(r.grid()->model()->index(1, 0));
    const QImage shot = r.form->grab().toImage();
    // The grabbed image is the fixed 410×276 size multiplied by the device pixel ratio.
    QCOMPARE(shot.size(), QSize(410, 276) * shot.devicePixelRatio());
    QCOMPARE(r.grid()->model()->rowCount(), 3);
    // While a crew is edited, post and cancel are the buttons that draw enabled.
    r.press(RecordNavigator::Edit);
    const QImage editing = r.form->grab().toImage();
    // Entering edit changes which navigator buttons draw enabled, so the two images must differ.
    QVERIFY(editing != shot);
    // When QUILLON_SHOTS names a folder, the folder is created if needed and both images are saved
    // into it; otherwise nothing is written.
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS");
    if (!shots.isEmpty()) {
        QVERIFY(QDir().mkpath(shots) && shot.save(shots + QStringLiteral("/class-roster.png")));
        QVERIFY(editing.save(shots + QStringLiteral("/class-roster-editing.png")));
    }
}

GUI_TEST_MAIN(TestCrewRosterDialog)
#include "tst_crewrosterdialog.moc"
