/*
 * Drives the new-user, modify-user and user-list dialogs with Qt Test against a throwaway program
 * folder and its SQLCipher user registry. Each test builds a Registry, which holds the temporary
 * world, a UserRegistry over its data folder and a Session. It then opens a dialog through
 * UserDialog, fills fields and presses keys or buttons, and checks four things: the message boxes
 * captured by BoxRecorder, the session, the raw registry bytes and the diary files in UsersData.
 * Data-driven slots pair a _data function with the test of the same name. The two hashing tests go
 * through pressWhileWatched, which uses a WaitProbe to act on the dialog while its click is still
 * being handled.
 */
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "core/Session.h"
#include "gui/users/EditUserDialog.h"
#include "gui/users/NewUserDialog.h"
#include "gui/users/UserListDialog.h"
#include "gui/widgets/MessageBox.h"
#include "store/DataSet.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/TestWorld.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>

namespace {

// Expected dialog texts, compared in full; the new-user and modify dialogs word their empty-field
// and mismatch warnings differently, so each set is checked against its own dialog.
const QString EmptyMessage = QStringLiteral("用户名和密码不能为空值，重新输入！");
const QString DifferMessage = QStringLiteral("密码和确认密码不相同，重新输入！");
const QString TakenMessage = QStringLiteral("该用户已经存在，请重新取名！");
const QString ModifyEmptyMessage = QStringLiteral("用户名和密码不能为空值！！");
const QString ModifyDifferMessage = QStringLiteral("密码不相同，重新输入！！");
// Only the start of the diary-failure text; the rest names the path that broke, so tests check it
// with startsWith and contains rather than equality.
const QString DiaryFailedMessage = QStringLiteral("无法创建用户的日记文件：");

// One row of user-list test data; pass is only used to register the user and to prove the grid
// never shows it.
struct Person {
    QString name;
    QString pass;
    QString position;
    QString project;
    // One entry per memo line, the form the registry stores notes in.
    QStringList notes;
};

// A program folder with its registry, the way the dialogs find it.
struct Registry {
    // Declared before users because members are built in declaration order and users is built from
    // world.dataFolder(); swapping them would read a world that does not exist yet.
    TestWorld world;
    UserRegistry users{world.dataFolder()};
    // Starts with nobody signed in; the user-list test relies on that when it checks isSignedIn is
    // still false at its end.
    Session session;

    // Signs the user in to the session when the password is his; the session
    // is left alone otherwise.
    bool signIn(const QString& name, const QString& pass) {
        // checkLogin gives an empty optional on a wrong name or password, and that is the only
        // case where the session is not touched.
        const std::optional<UserProfile> user = users.checkLogin(name, pass);
        if (user)
            session.signIn(*user);
        return user.has_value();
    }

    // Registers a user with his diary in place; returns his diary file name.
    QString add(const QString& name, const QString& pass, const QString& position = {}, const QString& project = {},
                const QStringList& notes = {}) {
        // Goes through the shared helper so the user and his diary file both exist before any
        // dialog opens; the returned file name is what tests compare with session.user().fileName.
        return registerWithDiary(world, users, name, pass, position, project, notes);
    }

    // Raw bytes of the registry file; tests take them before an action and compare afterwards to
    // prove a refused action wrote nothing at all.
    QByteArray bytes() const { return TestWorld::readBytes(world.registryPath()); }
    // Lists only files, so subfolders are not counted; when UsersData is missing or is itself a
    // file, QDir yields an empty list.
    QStringList diaries() const { return QDir(world.path(QStringLiteral("UsersData"))).entryList(QDir::Files); }
};

// The new-user or the modify dialog, shown and ready to be filled in.
template <typename Form> struct UserDialog {
    // Built on the registry's own UserRegistry and Session, so whatever the dialog writes is
    // exactly what the test then inspects.
    Form form;

    // Shown at once, because the visibility checks and QTest's mouse and key clicks only make
    // sense on a visible window.
    explicit UserDialog(Registry& registry) : form(registry.users, registry.session) { form.show(); }
    // The template keyword is needed because Form is a dependent type; without it findChild<...>
    // would parse as a comparison.
    QLineEdit* edit(const QString& name) { return form.template findChild<QLineEdit*>(name); }
    QPlainTextEdit* memo() { return form.template findChild<QPlainTextEdit*>(QStringLiteral("memNote")); }
    // Sets every field, optional ones to empty when omitted, so nothing the dialog filled in
    // itself survives; for the modify dialog this overwrites the signed-in user's prefilled
    // profile.
    void fill(const QString& name, const QString& pass, const QString& confirm, const QString& position = {},
              const QString& project = {}, const QString& notes = {}) {
        edit(QStringLiteral("edtName"))->setText(name);
        edit(QStringLiteral("edtPass"))->setText(pass);
        edit(QStringLiteral("edtConfirmPass"))->setText(confirm);
        edit(QStringLiteral("edtPosition"))->setText(position);
        edit(QStringLiteral("edtProject"))->setText(project);
        memo()->setPlainText(notes);
    }
    // A real mouse click rather than a direct call, so disabled buttons and the dialog's busy
    // state refuse it as they would for a user.
    void click(const QString& button) {
        QTest::mouseClick(form.template findChild<QPushButton*>(button), Qt::LeftButton);
    }
};
// What a dialog showed while its password was hashed, seen through a WaitProbe:
// the probe presses the dialog's own button a second time (after `change`
// has prepared what that second press would be told) and then Escape.
struct WaitSeen {
    // Each field keeps its default if the probe's callback never ran, so an unrun probe fails the
    // later comparisons; progressDelay stays -1 when no progress dialog was found.
    bool stayedOpen = false;
    QString progressText;
    int progressDelay = -1;

    template <typename Form>
    void watch(WaitProbe& probe, UserDialog<Form>& d, const QString& button, std::function<void()> change) {
        // Captures the dialog by reference, so the UserDialog must outlive the probe;
        // pressWhileWatched keeps both on its stack and stops the probe before returning.
        probe.meanwhile = [this, &d, button, change] {
            // The progress window is looked up as a child of the form, so one parented elsewhere
            // would leave progressText empty and progressDelay at -1.
            if (const auto* progress = d.form.template findChild<QProgressDialog*>()) {
                progressText = progress->labelText();
                progressDelay = progress->minimumDuration();
            }
            // Runs first so the second press sees the changed fields, for example another user's
            // name, and would show a message if it were not refused.
            change();
            d.click(button);
            // Escape would normally reject and hide the dialog; reading isVisible right after
            // records whether the busy dialog ignored it.
            QTest::keyClick(&d.form, Qt::Key_Escape);
            stayedOpen = d.form.isVisible();
        };
    }
};

// Every push button in the form, found by type; with no buttons at all std::all_of gives true.
template <typename Form> bool buttonsEnabled(const UserDialog<Form>& d) {
    const QList<QPushButton*> buttons = d.form.template findChildren<QPushButton*>();
    return std::all_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
}

using NewUserTest = UserDialog<NewUserDialog>;
using EditUserTest = UserDialog<EditUserDialog>;

// Runs the press of button while the probe watches, and checks that the window
// kept painting and refused a second press meanwhile, with step in its progress
// window, and that the dialog is usable again and silent afterwards.
template <typename Form>
void pressWhileWatched(UserDialog<Form>& d, const QString& button, const QString& step, std::function<void()> change) {
    // Parented to the form, so it watches that window's paints, cursor and buttons during the
    // click.
    WaitProbe probe(&d.form);
    WaitSeen seen;
    seen.watch(probe, d, button, std::move(change));
    probe.start();
    // Returns only once the press has been fully handled, so the probe's callback, if it ran, ran
    // while the press was still in progress.
    d.click(button);
    probe.stop();

    // A positive turn count proves the event loop ran during the press, which is what lets the
    // dialog paint and the callback fire.
    QVERIFY(probe.turns() > 0);
    QVERIFY(probe.paints() > 0);
    QVERIFY(probe.buttonsWereDisabled());
    QVERIFY(probe.cursorWasBusy());
    QVERIFY(seen.stayedOpen);
    // The label names the step, and 300 is the minimum duration in milliseconds before
    // QProgressDialog shows itself.
    QCOMPARE(seen.progressText, step);
    QCOMPARE(seen.progressDelay, 300);

    // After the press the busy cursor is gone, every button is usable again, and the second press
    // and the Escape left no message box.
    QVERIFY(!cursorIsBusy());
    QVERIFY(buttonsEnabled(d));
    QVERIFY(shownTexts().isEmpty());
}

// Same order as the tab chain and as the Label1 to Label5 buddies of the modify dialog, which both
// tests index by position.
QStringList singleLineFields() {
    return {QStringLiteral("edtName"), QStringLiteral("edtPass"), QStringLiteral("edtConfirmPass"),
            QStringLiteral("edtPosition"), QStringLiteral("edtProject")};
}

} // namespace

// Lets QList<Person> travel through a QTest data column; QFETCH and addColumn need the type known
// to the meta-type system.
Q_DECLARE_METATYPE(Person)

class TestUserDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Both clear the recorded boxes so every count a test makes covers only its own dialogs.
    void init();
    void cleanup();

    // New-user dialog.
    void newUserLayout();
    void newUserCountsUsersBefore_data();
    void newUserCountsUsersBefore();
    void newUserRefusesFields_data();
    void newUserRefusesFields();
    void newUserPasswordKeys_data();
    void newUserPasswordKeys();
    void newUserPasswordEditingKeys();
    void newUserPasswordPaste_data();
    void newUserPasswordPaste();
    void newUserTakenName();
    void newUserRegisters_data();
    void newUserRegisters();
    void newUserDiaryFailure_data();
    void newUserDiaryFailure();
    void enterPressesCancel_data();
    void enterPressesCancel();
    void enterInNotesStartsLine_data();
    void enterInNotesStartsLine();

    // User list.
    void userListShowsRegistry_data();
    void userListShowsRegistry();
    void userListIsReadOnly();
    void userListKeepsAFooterRow();

    // Modify dialog.
    void modifyShowsSignedInUser();
    void modifyPlainMessages_data();
    void modifyPlainMessages();
    void modifyPasswordTakesAnyKey();
    void modifyRenameKeepsDiary_data();
    void modifyRenameKeepsDiary();
    void modifyRefusesOtherUsersName_data();
    void modifyRefusesOtherUsersName();
    void modifyChangesPassword();
    void modifyPasswordNeedsTheCurrentOne_data();
    void modifyPasswordNeedsTheCurrentOne();
    void modifyWithoutPasswordKeepsIt();
    void modifyWriteFailureKeepsSignInState();

    // The slow hash runs on another thread while the dialog paints.
    void newUserHashRunsWhileDialogPaints();
    void modifyHashRunsWhileDialogPaints();
};

void TestUserDialogs::init() {
    BoxRecorder::clearShown();
}

void TestUserDialogs::cleanup() {
    BoxRecorder::clearShown();
}

// Checks fixed geometry, field limits, captions, buddies, colours, the default button and the tab
// order of the new-user dialog.
void TestUserDialogs::newUserLayout() {
    Registry registry;
    NewUserTest d(registry);
    QCOMPARE(d.form.windowTitle(), QStringLiteral("新用户注册"));
    QCOMPARE(d.form.size(), QSize(525, 288));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(d.form.minimumSize(), d.form.maximumSize());
    QVERIFY(!d.form.windowIcon().isNull());

    // Coordinates are relative to each widget's parent, which is the form for all of these.
    const QList<std::pair<const char*, QRect>> places{
        {"edtName", QRect(120, 16, 65, 21)},        {"edtPass", QRect(120, 48, 65, 21)},
        {"edtConfirmPass", QRect(120, 80, 65, 21)}, {"edtPosition", QRect(224, 80, 193, 21)},
        {"edtProject", QRect(120, 144, 297, 21)},   {"btnNew", QRect(440, 192, 75, 21)},
        {"btnCancel", QRect(440, 224, 75, 21)},     {"btnHelp", QRect(440, 256, 75, 21)},
        {"bvUsers", QRect(8, 8, 417, 105)},         {"gbNote", QRect(8, 176, 417, 105)},
    };
    for (const auto& [name, rect] : places) {
        auto* widget = d.form.findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(widget, name);
        QCOMPARE(widget->geometry(), rect);
    }
    QPlainTextEdit* memo = d.memo();
    // The memo lives inside gbNote, so its own geometry is in group-box coordinates; mapping its
    // corner to the form places it at (16,192), which is 8 right and 16 down from gbNote's corner
    // at (8,176).
    QCOMPARE(QRect(memo->mapTo(&d.form, QPoint(0, 0)), memo->size()), QRect(16, 192, 401, 81));
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Limits in characters; typing beyond them is dropped by QLineEdit itself.
    const QList<std::pair<const char*, int>> limits{
        {"edtName", 12}, {"edtPass", 8}, {"edtConfirmPass", 8}, {"edtPosition", 12}, {"edtProject", 40}};
    for (const auto& [name, limit] : limits)
        QCOMPARE(d.edit(QString::fromLatin1(name))->maxLength(), limit);
    for (const char* name : {"edtPass", "edtConfirmPass"}) {
        QLineEdit* pass = d.edit(QString::fromLatin1(name));
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        QCOMPARE(pass->toolTip(), QStringLiteral("说明：*为必须填写项目，密码为字母或数字的组合。"));
        // setText skips key filtering, so "abc" goes in whole and shows as three mask characters.
        pass->setText(QStringLiteral("abc"));
        QCOMPARE(pass->displayText(), QStringLiteral("***"));
    }

    // The last flag is true only for the two password labels, the ones expected in navy.
    const QList<std::tuple<const char*, const char16_t*, const char*, bool>> labels{
        {"lblName", u"用户名称(&U)*：", "edtName", false},
        {"lblPass", u"密　　码(&P)*：", "edtPass", true},
        {"lblcPass", u"确认密码(&S)*：", "edtConfirmPass", true},
        {"lblPosition", u"担任职务(&P)：", "edtPosition", false},
        {"lblProject", u"项目名称(&T)：", "edtProject", false},
    };
    for (const auto& [name, caption, buddy, navy] : labels) {
        auto* label = d.form.findChild<QLabel*>(QString::fromLatin1(name));
        QVERIFY2(label, name);
        QCOMPARE(label->text(), QString::fromUtf16(caption));
        QCOMPARE(label->buddy(), d.edit(QString::fromLatin1(buddy)));
        // Comparing the colour test with the flag checks both ways: password labels must be navy
        // and the others must not.
        QCOMPARE(label->palette().color(QPalette::WindowText) == QColor(0, 0, 0x80), navy);
    }
    auto* count = d.form.findChild<QLabel*>(QStringLiteral("lblUsersCount"));
    QCOMPARE(count->x(), 428);
    QCOMPARE(count->width(), 97);
    QVERIFY(count->alignment() & Qt::AlignHCenter);
    QCOMPARE(count->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    QCOMPARE(d.form.findChild<QGroupBox*>(QStringLiteral("gbNote"))->title(), QStringLiteral("备　　注(&M)："));
    // Cancel is the default button, which is why Enter in a single-line field cancels the dialog,
    // as enterPressesCancel checks.
    QVERIFY(d.form.findChild<QPushButton*>(QStringLiteral("btnCancel"))->isDefault());
    QVERIFY(!d.form.findChild<QPushButton*>(QStringLiteral("btnNew"))->isDefault());

    // tabChain starts from the name field; the memo comes after the single-line fields and before
    // the three buttons.
    QCOMPARE(tabChain(d.edit(QStringLiteral("edtName"))),
             (singleLineFields() + QStringList{QStringLiteral("memNote"), QStringLiteral("btnNew"),
                                               QStringLiteral("btnCancel"), QStringLiteral("btnHelp")}));
}

void TestUserDialogs::newUserCountsUsersBefore_data() {
    QTest::addColumn<int>("users");

    QTest::newRow("empty registry") << 0;
    QTest::newRow("two users") << 2;
}

// The count label shows how many users existed when the dialog opened and is not refreshed by a
// registration made from it.
void TestUserDialogs::newUserCountsUsersBefore() {
    QFETCH(int, users);

    Registry registry;
    for (int i = 0; i < users; ++i)
        registry.add(QStringLiteral("user%1").arg(i), QStringLiteral("pw"));
    // For two users the template gets 2 filled in; the reopened dialog below expects 3.
    const QString before = QStringLiteral("(共有%1个用户)").arg(users);
    {
        NewUserTest d(registry);
        auto* count = d.form.findChild<QLabel*>(QStringLiteral("lblUsersCount"));
        QCOMPARE(count->text(), before);
        d.fill(QStringLiteral("Newcomer"), QStringLiteral("pw"), QStringLiteral("pw"));
        d.click(QStringLiteral("btnNew"));
        QCOMPARE(d.form.result(), int(QDialog::Accepted));
        QCOMPARE(count->text(), before);
    }
    // After the dialog is gone the users dataset is no longer active.
    QVERIFY(!registry.users.users()->isActive());
    // A fresh dialog counts again and includes the user the first one registered.
    NewUserTest again(registry);
    QCOMPARE(again.form.findChild<QLabel*>(QStringLiteral("lblUsersCount"))->text(),
             QStringLiteral("(共有%1个用户)").arg(users + 1));
}

// The first row has an empty name and differing passwords yet expects the empty-field message, so
// the empty check must come before the mismatch check.
void TestUserDialogs::newUserRefusesFields_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty name, passwords differ")
        << QString() << QStringLiteral("a") << QStringLiteral("b") << EmptyMessage;
    QTest::newRow("empty password") << QStringLiteral("Bob") << QString() << QStringLiteral("a") << EmptyMessage;
    QTest::newRow("empty confirmation") << QStringLiteral("Bob") << QStringLiteral("a") << QString() << EmptyMessage;
    QTest::newRow("all empty") << QString() << QString() << QString() << EmptyMessage;
    // Passwords are compared case-sensitively: abc and ABC count as different.
    QTest::newRow("differ in case") << QStringLiteral("Bob") << QStringLiteral("abc") << QStringLiteral("ABC")
                                    << DifferMessage;
    QTest::newRow("differ in a letter") << QStringLiteral("Bob") << QStringLiteral("abc") << QStringLiteral("abd")
                                        << DifferMessage;
    QTest::newRow("confirmation longer") << QStringLiteral("Bob") << QStringLiteral("abc") << QStringLiteral("abc1")
                                         << DifferMessage;
}

void TestUserDialogs::newUserRefusesFields() {
    QFETCH(QString, name);
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, message);

    Registry registry;
    const QByteArray before = registry.bytes();
    NewUserTest d(registry);
    // Optional fields are filled too, to show that they do not change which message appears.
    d.fill(name, pass, confirm, QStringLiteral("职务"), QStringLiteral("项目"), QStringLiteral("note"));
    d.click(QStringLiteral("btnNew"));

    // Exactly one box: a refused press shows its warning once and does nothing else.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().front();
    QCOMPARE(box.text, message);
    QCOMPARE(box.caption, QStringLiteral("Quillon"));
    QCOMPARE(box.icon, MessageBox::Warning);
    QVERIFY(d.form.isVisible());
    QVERIFY(!registry.session.isSignedIn());
    // Identical bytes prove the refusal left the registry file untouched, and the empty diary list
    // proves no diary was made.
    QCOMPARE(registry.bytes(), before);
    QVERIFY(registry.diaries().isEmpty());
}

// Password fields keep letters, digits and the dot and drop every other typed key without a
// message.
void TestUserDialogs::newUserPasswordKeys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("letters, digits and dot") << QStringLiteral("Ab9.z") << QStringLiteral("Ab9.z");
    QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("ab");
    QTest::newRow("punctuation") << QStringLiteral("a_b-c!\"") << QStringLiteral("abc");
    QTest::newRow("chinese") << QStringLiteral("中a文") << QStringLiteral("a");
    // Every key refused, so the field stays empty.
    QTest::newRow("only refused") << QStringLiteral("#$% ") << QString();
}

void TestUserDialogs::newUserPasswordKeys() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    Registry registry;
    NewUserTest d(registry);
    for (const QString& name : {QStringLiteral("edtPass"), QStringLiteral("edtConfirmPass")}) {
        QLineEdit* pass = d.edit(name);
        typeText(pass, typed);
        QCOMPARE(pass->text(), kept);
    }
    // The other fields take any key.
    typeText(d.edit(QStringLiteral("edtName")), typed);
    QCOMPARE(d.edit(QStringLiteral("edtName"))->text(), typed);
}

// Editing keys must still work in the filtered password fields. Trace: "abcd", Backspace gives
// "abc", Home then Delete gives "bc", Right moves after b, and 9 gives "b9c".
void TestUserDialogs::newUserPasswordEditingKeys() {
    Registry registry;
    NewUserTest d(registry);
    for (const QString& name : {QStringLiteral("edtPass"), QStringLiteral("edtConfirmPass")}) {
        QLineEdit* pass = d.edit(name);
        typeText(pass, QStringLiteral("abcd"));
        QTest::keyClick(pass, Qt::Key_Backspace);
        QCOMPARE(pass->text(), QStringLiteral("abc"));
        QTest::keyClick(pass, Qt::Key_Home);
        QTest::keyClick(pass, Qt::Key_Delete);
        QTest::keyClick(pass, Qt::Key_Right);
        typeText(pass, QStringLiteral("9"));
        QCOMPARE(pass->text(), QStringLiteral("b9c"));

        // A refused key leaves a selection as it was instead of replacing it.
        pass->selectAll();
        typeText(pass, QStringLiteral(" "));
        QCOMPARE(pass->text(), QStringLiteral("b9c"));
        QCOMPARE(pass->selectedText(), QStringLiteral("b9c"));
    }
}

// Pasting goes through the same filter as typing, so "x y_z.9中" keeps "xyz.9" and a line break is
// dropped.
void TestUserDialogs::newUserPasswordPaste_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");

    QTest::newRow("clean") << QStringLiteral("abc.123") << QStringLiteral("abc.123");
    QTest::newRow("mixed") << QStringLiteral("x y_z.9中") << QStringLiteral("xyz.9");
    QTest::newRow("line break") << QStringLiteral("ab\ncd") << QStringLiteral("abcd");
}

void TestUserDialogs::newUserPasswordPaste() {
    QFETCH(QString, pasted);
    QFETCH(QString, kept);

    Registry registry;
    NewUserTest d(registry);
    QGuiApplication::clipboard()->setText(pasted);
    QLineEdit* pass = d.edit(QStringLiteral("edtPass"));
    // The shortcut route and the direct paste() call are both checked, once per password field.
    QTest::keySequence(pass, QKeySequence::Paste);
    QCOMPARE(pass->text(), kept);
    QLineEdit* confirm = d.edit(QStringLiteral("edtConfirmPass"));
    confirm->paste();
    QCOMPARE(confirm->text(), kept);
}

// Names are compared without regard to case: ALICE clashes with the registered Alice.
void TestUserDialogs::newUserTakenName() {
    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"));
    const QByteArray before = registry.bytes();
    const QStringList diaries = registry.diaries();
    NewUserTest d(registry);
    d.fill(QStringLiteral("ALICE"), QStringLiteral("other"), QStringLiteral("other"), QStringLiteral("职务"),
           QStringLiteral("项目"), QStringLiteral("line"));
    d.click(QStringLiteral("btnNew"));

    // The one warning shown is the taken-name message, and every field keeps what was typed so the
    // user can fix only the name.
    QCOMPARE(shownTexts(), QStringList{TakenMessage});
    QVERIFY(d.form.isVisible());
    QVERIFY(!registry.session.isSignedIn());
    QCOMPARE(d.edit(QStringLiteral("edtName"))->text(), QStringLiteral("ALICE"));
    QCOMPARE(d.edit(QStringLiteral("edtPass"))->text(), QStringLiteral("other"));
    QCOMPARE(d.edit(QStringLiteral("edtProject"))->text(), QStringLiteral("项目"));
    QCOMPARE(d.memo()->toPlainText(), QStringLiteral("line"));
    QCOMPARE(registry.bytes(), before);
    QCOMPARE(registry.diaries(), diaries);
}

// Notes are split into one list entry per memo line, keeping the empty middle line; the last row
// removes UsersData to show the dialog creates it.
void TestUserDialogs::newUserRegisters_data() {
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QStringList>("noteLines");

    QTest::newRow("all fields") << true << QStringLiteral("施工员") << QStringLiteral("滨江花园二期")
                                << QStringLiteral("第一行\n\nthird")
                                << QStringList{QStringLiteral("第一行"), {}, QStringLiteral("third")};
    QTest::newRow("only name and password") << true << QString() << QString() << QString() << QStringList();
    QTest::newRow("UsersData missing") << false << QStringLiteral("监理") << QString() << QStringLiteral("one")
                                       << QStringList{QStringLiteral("one")};
}

void TestUserDialogs::newUserRegisters() {
    QFETCH(bool, folderThere);
    QFETCH(QString, position);
    QFETCH(QString, project);
    QFETCH(QString, notes);
    QFETCH(QStringList, noteLines);

    Registry registry;
    const QString folder = registry.world.path(QStringLiteral("UsersData"));
    if (!folderThere)
        QVERIFY(QDir(folder).removeRecursively());
    NewUserTest d(registry);
    d.fill(QStringLiteral("张工"), QStringLiteral("Pw.123"), QStringLiteral("Pw.123"), position, project, notes);
    d.click(QStringLiteral("btnNew"));

    QVERIFY(shownTexts().isEmpty());
    // A successful press accepts and hides the dialog and signs the new user in with the fields as
    // typed.
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QVERIFY(!d.form.isVisible());
    QVERIFY(registry.session.isSignedIn());
    QCOMPARE(registry.session.user().name, QStringLiteral("张工"));
    QCOMPARE(registry.session.user().position, position);
    QCOMPARE(registry.session.user().project, project);
    QCOMPARE(registry.session.user().notes, noteLines);

    // The diary is a copy of the template, and nothing else is left in the folder.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(registry.diaries(), QStringList{registry.session.user().fileName});
    // The new diary's bytes equal the template's, so it was copied and not created empty.
    QCOMPARE(TestWorld::readBytes(folder + QLatin1Char('/') + registry.session.user().fileName),
             TestWorld::readBytes(registry.world.templatePath()));

    // Copied before signOut because the comparison after signing in again needs the registered
    // file name.
    const UserProfile registered = registry.session.user();
    registry.session.signOut();
    // Signing in again reads the user back from the registry, proving the profile and notes were
    // stored and not just kept in the session.
    QVERIFY(registry.signIn(QStringLiteral("张工"), QStringLiteral("Pw.123")));
    QCOMPARE(registry.session.user().fileName, registered.fileName);
    QCOMPARE(registry.session.user().notes, noteLines);
}

void TestUserDialogs::newUserDiaryFailure_data() {
    QTest::addColumn<QString>("breakage");

    QTest::newRow("UsersData is a file") << QStringLiteral("folder");
    QTest::newRow("template missing") << QStringLiteral("template");
    QTest::newRow("template is a folder") << QStringLiteral("template folder");
}

// Breaks diary creation in one of three ways, checks that the registration is rolled back, then
// repairs the cause and presses again in the same dialog.
void TestUserDialogs::newUserDiaryFailure() {
    QFETCH(QString, breakage);

    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"));
    const QString folder = registry.world.path(QStringLiteral("UsersData"));
    const QStringList diaries = registry.diaries();
    const QByteArray templateBytes = TestWorld::readBytes(registry.world.templatePath());
    QString reasonPath;
    // UsersData is replaced by a plain file, so no diary can be created inside it; the error text
    // is expected to name UsersData.
    if (breakage == QStringLiteral("folder")) {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(TestWorld::writeBytes(folder, QByteArrayLiteral("in the way")));
        reasonPath = QStringLiteral("UsersData");
    } else {
        // The template is deleted for both other rows, and for the folder row a directory takes
        // its place; the text is expected to name the template file.
        QVERIFY(QFile::remove(registry.world.templatePath()));
        if (breakage == QStringLiteral("template folder"))
            QVERIFY(QDir().mkdir(registry.world.templatePath()));
        reasonPath = QStringLiteral("JrnlComm.mdb");
    }

    NewUserTest d(registry);
    d.fill(QStringLiteral("Bob"), QStringLiteral("pw2"), QStringLiteral("pw2"), QStringLiteral("职务"),
           QStringLiteral("项目"), QStringLiteral("note"));
    d.click(QStringLiteral("btnNew"));

    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().front();
    // The message must start with the diary-failure prefix and name the broken path; qPrintable
    // puts the actual text into the failure report.
    QVERIFY2(box.text.startsWith(DiaryFailedMessage), qPrintable(box.text));
    QVERIFY2(box.text.contains(reasonPath), qPrintable(box.text));
    QCOMPARE(box.caption, QStringLiteral("Quillon"));
    // The registry raised it; the application's error box shows it.
    QCOMPARE(box.icon, MessageBox::Critical);

    // The dialog stays open with all fields intact, so the retry below can use the same inputs.
    QVERIFY(d.form.isVisible());
    QVERIFY(!registry.session.isSignedIn());
    QCOMPARE(d.edit(QStringLiteral("edtName"))->text(), QStringLiteral("Bob"));
    QCOMPARE(d.edit(QStringLiteral("edtConfirmPass"))->text(), QStringLiteral("pw2"));
    QCOMPARE(d.memo()->toPlainText(), QStringLiteral("note"));

    // The registration is taken back: Bob cannot sign in and his name is free again.
    QCOMPARE(registry.users.userCount(), 1);
    QVERIFY(!registry.signIn(QStringLiteral("Bob"), QStringLiteral("pw2")));
    // Skipped for the folder row, where removing UsersData also removed Alice's diary, so the
    // listing would differ for reasons unrelated to Bob.
    if (breakage != QStringLiteral("folder"))
        QCOMPARE(registry.diaries(), diaries);

    // Once the cause is gone the same dialog registers him.
    if (breakage == QStringLiteral("folder")) {
        // Deleting the blocking file leaves UsersData absent, which the dialog creates on the next
        // press.
        QVERIFY(QFile::remove(folder));
    } else {
        // The result is ignored: only the template-folder row has a directory to remove, and for
        // the missing-template row rmdir simply fails.
        QDir().rmdir(registry.world.templatePath());
        QVERIFY(TestWorld::writeBytes(registry.world.templatePath(), templateBytes));
    }
    // Cleared so the check after the retry sees only boxes from the second press.
    BoxRecorder::clearShown();
    d.click(QStringLiteral("btnNew"));
    QVERIFY(shownTexts().isEmpty());
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QVERIFY(registry.session.isSignedIn());
    // Two users now, and the new diary matches the saved template bytes.
    QCOMPARE(registry.users.userCount(), 2);
    QCOMPARE(TestWorld::readBytes(folder + QLatin1Char('/') + registry.session.user().fileName), templateBytes);
}

void TestUserDialogs::enterPressesCancel_data() {
    QTest::addColumn<bool>("modify");
    QTest::addColumn<QString>("field");

    // Each single-line field in both dialogs, so ten rows in all.
    for (const QString& field : singleLineFields()) {
        QTest::addRow("new user, %s", qPrintable(field)) << false << field;
        QTest::addRow("modify, %s", qPrintable(field)) << true << field;
    }
}

// Enter in any single-line field presses the default Cancel button: the dialog is rejected,
// nothing is saved, and no message appears.
void TestUserDialogs::enterPressesCancel() {
    QFETCH(bool, modify);
    QFETCH(QString, field);

    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
    const UserProfile before = registry.session.user();
    const QByteArray bytes = registry.bytes();

    // A generic lambda so the same steps work on either dialog type.
    const auto pressEnter = [&](auto& d) {
        // Valid fields, so if Enter reached the save button instead of Cancel the change would go
        // through and the later checks would fail.
        d.fill(QStringLiteral("Carol"), QStringLiteral("cpw"), QStringLiteral("cpw"), QStringLiteral("职务"));
        QTest::keyClick(d.edit(field), Qt::Key_Return);
        QVERIFY(!d.form.isVisible());
        QCOMPARE(d.form.result(), int(QDialog::Rejected));
    };
    if (modify) {
        EditUserTest d(registry);
        pressEnter(d);
    } else {
        NewUserTest d(registry);
        pressEnter(d);
    }
    QVERIFY(shownTexts().isEmpty());
    // The session still holds Alice unchanged and the registry bytes are identical.
    QVERIFY(sameUser(registry.session.user(), before));
    QCOMPARE(registry.bytes(), bytes);
}

void TestUserDialogs::enterInNotesStartsLine_data() {
    QTest::addColumn<bool>("modify");

    QTest::newRow("new user") << false;
    QTest::newRow("modify") << true;
}

// Inside the memo, Enter starts a new line rather than pressing the default button, so the dialog
// stays open.
void TestUserDialogs::enterInNotesStartsLine() {
    QFETCH(bool, modify);

    Registry registry;
    const auto pressEnter = [](auto& d) {
        d.fill(QStringLiteral("Carol"), QStringLiteral("cpw"), QStringLiteral("cpw"));
        typeText(d.memo(), QStringLiteral("ab"));
        QTest::keyClick(d.memo(), Qt::Key_Return);
        typeText(d.memo(), QStringLiteral("cd"));
        QCOMPARE(d.memo()->toPlainText(), QStringLiteral("ab\ncd"));
        QVERIFY(d.form.isVisible());
    };
    if (modify) {
        EditUserTest d(registry);
        pressEnter(d);
    } else {
        NewUserTest d(registry);
        pressEnter(d);
    }
    QVERIFY(shownTexts().isEmpty());
    // No user was registered in either case.
    QCOMPARE(registry.users.userCount(), 0);
}

void TestUserDialogs::userListShowsRegistry_data() {
    QTest::addColumn<QList<Person>>("people");

    // An empty registry must give an empty grid with a zero count.
    QTest::newRow("empty registry") << QList<Person>();
    QTest::newRow("three users") << QList<Person>{
        {QStringLiteral("张工"),
         QStringLiteral("pw"),
         QStringLiteral("施工员"),
         QStringLiteral("一号楼主体结构"),
         {QStringLiteral("secret note")}},
        {QStringLiteral("Alice"),
         QStringLiteral("pw"),
         QStringLiteral("监理工程师"),
         QStringLiteral("滨江花园二期"),
         {}},
        {QStringLiteral("Bob"), QStringLiteral("pw"), {}, {}, {}},
    };
}

// Checks the list dialog's texts, grid geometry, columns, rows, alignment and column widths, and
// that no password or diary file name shows.
void TestUserDialogs::userListShowsRegistry() {
    QFETCH(QList<Person>, people);

    Registry registry;
    QStringList files;
    // Diary file names are collected so the grid can be checked never to show one.
    for (const Person& person : people)
        files << registry.add(person.name, person.pass, person.position, person.project, person.notes);
    {
        UserListDialog form(registry.users);
        QCOMPARE(form.windowTitle(), QStringLiteral("显示所有用户"));
        QCOMPARE(form.size(), QSize(546, 307));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("lblUsersCount"))->text(),
                 QStringLiteral("(共有%1个用户)").arg(people.size()));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("lblUsersList"))->text(),
                 QStringLiteral("使用本软件的用户列表："));
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("btnClose"))->isDefault());
        form.show();

        auto* grid = form.findChild<QTableView*>(QStringLiteral("userGrid"));
        QCOMPARE(grid->x(), 8);
        QCOMPARE(grid->y(), 28);
        QCOMPARE(grid->width(), 433);
        const QAbstractItemModel* model = grid->model();
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("用户名称"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("担任职务"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("项目名称"));
        QCOMPARE(model->rowCount(), people.size());
        for (int row = 0; row < people.size(); ++row) {
            const Person& person = people.at(row);
            QCOMPARE(model->index(row, 0).data().toString(), person.name);
            QCOMPARE(model->index(row, 1).data().toString(), person.position);
            QCOMPARE(model->index(row, 2).data().toString(), person.project);
            // The name column is centred, while the project column is at least left-aligned.
            QCOMPARE(model->index(row, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
            QVERIFY(model->index(row, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
            for (int column = 0; column < 3; ++column) {
                const QString shown = model->index(row, column).data().toString();
                // A cell may equal the password only when it is empty; with "pw" as every
                // password, a non-empty cell holding it would mean the password leaked.
                QVERIFY(shown != person.pass || shown.isEmpty());
                QVERIFY(!files.contains(shown));
            }
        }
        // The columns share the grid's width in the given proportions.
        const QHeaderView* titles = grid->horizontalHeader();
        // The checks expect name narrower than position, and project more than three times
        // position's width.
        QVERIFY(titles->sectionSize(0) < titles->sectionSize(1));
        QVERIFY(titles->sectionSize(1) * 3 < titles->sectionSize(2));
        // The header's total length equals the viewport width, so the columns fill the grid
        // exactly with no gap or overflow.
        QCOMPARE(titles->length(), grid->viewport()->width());
        QVERIFY(registry.users.users()->isActive());

        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
    // Closing and destroying the dialog deactivates the dataset and signs nobody in.
    QVERIFY(!registry.users.users()->isActive());
    QVERIFY(!registry.session.isSignedIn());
}

// Clicks, double-clicks, F2 and typing must open no editor and change no data; a click selects the
// whole row.
void TestUserDialogs::userListIsReadOnly() {
    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"), QStringLiteral("施工员"), QStringLiteral("A"));
    registry.add(QStringLiteral("Bob"), QStringLiteral("pw"), QStringLiteral("监理"), QStringLiteral("B"));
    const QByteArray before = registry.bytes();
    UserListDialog form(registry.users);
    form.show();
    auto* grid = form.findChild<QTableView*>(QStringLiteral("userGrid"));
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);

    // Row 1, column 1 is Bob's position, the value checked after the edit attempts.
    const QModelIndex cell = grid->model()->index(1, 1);
    const QPoint at = grid->visualRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::keyClick(grid, Qt::Key_F2);
    typeText(grid, QStringLiteral("x"));
    QVERIFY(grid->findChildren<QLineEdit*>().isEmpty()); // no editor opened
    QCOMPARE(cell.data().toString(), QStringLiteral("监理"));
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(grid->selectionModel()->selectedRows().front().row(), 1);

    // A title click shows a sort marker and nothing else.
    QHeaderView* titles = grid->horizontalHeader();
    // Row order before any title click, to prove the clicks do not reorder the rows.
    const QStringList order{grid->model()->index(0, 0).data().toString(), grid->model()->index(1, 0).data().toString()};
    // Two clicks on the first title flip the sort marker from ascending to descending while the
    // rows stay where they were.
    for (Qt::SortOrder expected : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        QTest::mouseClick(
            titles->viewport(), Qt::LeftButton, {},
            QPoint(titles->sectionViewportPosition(0) + titles->sectionSize(0) / 2, titles->height() / 2));
        QCOMPARE(titles->sortIndicatorSection(), 0);
        QCOMPARE(titles->sortIndicatorOrder(), expected);
        const QStringList now{grid->model()->index(0, 0).data().toString(),
                              grid->model()->index(1, 0).data().toString()};
        QCOMPARE(now, order);
    }
    // Browse state means the dataset was never put into editing, and the unchanged bytes mean
    // nothing was written.
    QCOMPARE(registry.users.users()->state(), DataSet::State::Browse);
    QCOMPARE(registry.bytes(), before);
}

// Twenty users overflow the 273-pixel grid, so it scrolls; an empty footer row must stay fixed
// below the scrolling rows.
void TestUserDialogs::userListKeepsAFooterRow() {
    Registry registry;
    for (int i = 0; i < 20; ++i)
        registry.add(QStringLiteral("用户%1").arg(i), QStringLiteral("pw"));
    UserListDialog form(registry.users);
    form.show();
    // Lets the layout settle so the grid and footer have their final geometry before it is
    // measured.
    QCoreApplication::processEvents();
    auto* grid = form.findChild<QTableView*>(QStringLiteral("userGrid"));
    QCOMPARE(grid->height(), 273);
    // One empty row, a row tall, across the bottom of the grid, under the rows.
    auto* footer = grid->findChild<QWidget*>(QStringLiteral("footer"), Qt::FindDirectChildrenOnly);
    QVERIFY(footer);
    QVERIFY(footer->isVisible());
    QCOMPARE(footer->height(), grid->verticalHeader()->defaultSectionSize());
    const QRect rows = grid->viewport()->geometry();
    // The footer starts one pixel below the viewport's bottom edge, is exactly as wide as the
    // viewport, and ends at the bottom of the grid's contents.
    QCOMPARE(footer->y(), rows.bottom() + 1);
    QCOMPARE(footer->x(), rows.x());
    QCOMPARE(footer->width(), rows.width());
    QVERIFY(grid->contentsRect().contains(footer->geometry()));
    QCOMPARE(footer->geometry().bottom(), grid->contentsRect().bottom());
    // No child widgets: the footer only takes up space.
    QVERIFY(footer->findChildren<QWidget*>().isEmpty());

    // The rows scroll above it; the last shows whole at the end.
    const QRect before = footer->geometry();
    // A positive maximum proves the rows really overflow, so the scroll below moves them.
    QVERIFY(grid->verticalScrollBar()->maximum() > 0);
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    QCOMPARE(footer->geometry(), before);
    // After scrolling to the end the last row is valid and ends inside the viewport, so the footer
    // does not hide it.
    const QRect last = grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 0));
    QVERIFY(last.isValid());
    QVERIFY(last.bottom() < grid->viewport()->height());
    // Screenshots are taken only when the environment variable names a folder; otherwise this step
    // is skipped.
    if (const QString shots = qEnvironmentVariable("QUILLON_SHOTS"); !shots.isEmpty())
        QVERIFY(QDir().mkpath(shots) && form.grab().save(shots + QStringLiteral("/user-list-footer.png")));
}

// Opens the modify dialog on a signed-in profile and checks the prefilled fields, layout,
// captions, buddies and tab order.
void TestUserDialogs::modifyShowsSignedInUser() {
    Registry registry;
    UserProfile user = sentinelUser();
    // The empty middle entry must come out as a blank memo line.
    user.notes = {QStringLiteral("line one"), QString(), QStringLiteral("第三行")};
    registry.session.signIn(user);
    EditUserTest d(registry);
    QCOMPARE(d.form.windowTitle(), QStringLiteral("修改用户信息"));
    QCOMPARE(d.form.size(), QSize(520, 288));
    QCOMPARE(d.edit(QStringLiteral("edtName"))->text(), QStringLiteral("before"));
    // The password is not kept after sign-in, so the dialog cannot show it.
    QCOMPARE(d.edit(QStringLiteral("edtPass"))->text(), QString());
    QCOMPARE(d.edit(QStringLiteral("edtConfirmPass"))->text(), QString());
    QCOMPARE(d.edit(QStringLiteral("edtPosition"))->text(), QStringLiteral("旧职位"));
    QCOMPARE(d.edit(QStringLiteral("edtProject"))->text(), QStringLiteral("旧项目"));
    QCOMPARE(d.memo()->toPlainText(), QStringLiteral("line one\n\n第三行"));
    // Seven typed characters must show as seven mask characters.
    QTest::keyClicks(d.edit(QStringLiteral("edtPass")), QStringLiteral("Old.pw9"));
    QCOMPARE(d.edit(QStringLiteral("edtPass"))->displayText(), QString(7, QLatin1Char('*')));
    // The modify dialog has no user-count label, unlike the new-user dialog.
    QVERIFY(!d.form.findChild<QLabel*>(QStringLiteral("lblUsersCount")));
    QVERIFY(d.form.findChild<QPushButton*>(QStringLiteral("btnCancel"))->isDefault());
    QCOMPARE(d.form.findChild<QPushButton*>(QStringLiteral("btnModify"))->geometry(), QRect(440, 192, 75, 21));
    QCOMPARE(d.form.findChild<QFrame*>(QStringLiteral("Bevel3"))->geometry(), QRect(8, 8, 417, 105));
    QCOMPARE(d.form.findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->geometry(), QRect(8, 176, 417, 105));
    // Unlike the new-user captions these carry no asterisk.
    const QStringList captions{QStringLiteral("用户名称(&U)："), QStringLiteral("密　　码(&P)："),
                               QStringLiteral("确认密码(&S)："), QStringLiteral("担任职务(&P)："),
                               QStringLiteral("项目名称(&T)：")};
    for (int i = 0; i < captions.size(); ++i) {
        // The labels are named Label1 to Label5 in the order of singleLineFields, so label i's
        // buddy is field i.
        auto* label = d.form.findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1));
        QVERIFY(label);
        QCOMPARE(label->text(), captions.at(i));
        QCOMPARE(label->buddy(), d.edit(singleLineFields().at(i)));
    }
    QCOMPARE(tabChain(d.edit(QStringLiteral("edtName"))),
             (singleLineFields() + QStringList{QStringLiteral("memNote"), QStringLiteral("btnModify"),
                                               QStringLiteral("btnCancel"), QStringLiteral("btnHelp")}));
}

// The modify dialog's field checks show a plain box with no icon and only an Ok button.
void TestUserDialogs::modifyPlainMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");

    // Empty name with differing passwords still gives the empty-field text, so the name check runs
    // first.
    QTest::newRow("empty name") << QString() << QStringLiteral("a") << QStringLiteral("b") << ModifyEmptyMessage;
    // Both password edits empty keep the stored password; one of them empty is a mismatch.
    QTest::newRow("empty password") << QStringLiteral("Al") << QString() << QStringLiteral("a") << ModifyDifferMessage;
    QTest::newRow("empty confirmation") << QStringLiteral("Al") << QStringLiteral("a") << QString()
                                        << ModifyDifferMessage;
    QTest::newRow("differ in case") << QStringLiteral("Al") << QStringLiteral("pw") << QStringLiteral("PW")
                                    << ModifyDifferMessage;
}

void TestUserDialogs::modifyPlainMessages() {
    QFETCH(QString, name);
    QFETCH(QString, pass);
    QFETCH(QString, confirm);
    QFETCH(QString, message);

    // Alice is registered and signed in so the modify dialog opens on a real stored user.
    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
    const UserProfile before = registry.session.user();
    const QByteArray bytes = registry.bytes();
    EditUserTest d(registry);
    d.fill(name, pass, confirm, QStringLiteral("新职务"));
    d.click(QStringLiteral("btnModify"));

    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().front();
    QCOMPARE(box.text, message);
    QCOMPARE(box.caption, QStringLiteral("Quillon"));
    // NoIcon here, where the new-user dialog's checks use Warning.
    QCOMPARE(box.icon, MessageBox::NoIcon);
    QCOMPARE(box.buttons, MessageBox::Buttons(MessageBox::Ok));
    QVERIFY(d.form.isVisible());
    QVERIFY(sameUser(registry.session.user(), before));
    QCOMPARE(registry.bytes(), bytes);
}

// The modify dialog's password fields have no key filter: spaces, punctuation and Chinese all
// arrive.
void TestUserDialogs::modifyPasswordTakesAnyKey() {
    Registry registry;
    EditUserTest d(registry);
    for (const QString& name : {QStringLiteral("edtPass"), QStringLiteral("edtConfirmPass")}) {
        QLineEdit* pass = d.edit(name);
        // Cleared first so the comparison covers only what was typed.
        pass->clear();
        typeText(pass, QStringLiteral("a b_中-"));
        QCOMPARE(pass->text(), QStringLiteral("a b_中-"));
    }
}

// Renaming, including to one's own name in other capitals, keeps the user's diary file and his
// other fields.
void TestUserDialogs::modifyRenameKeepsDiary_data() {
    QTest::addColumn<QString>("newName");

    QTest::newRow("new name") << QStringLiteral("Alicia");
    QTest::newRow("own name in capitals") << QStringLiteral("ALICE");
    QTest::newRow("same name") << QStringLiteral("Alice");
}

void TestUserDialogs::modifyRenameKeepsDiary() {
    QFETCH(QString, newName);

    Registry registry;
    const QString file = registry.add(QStringLiteral("Alice"), QStringLiteral("pw"), QStringLiteral("施工员"));
    // Bob is registered to show that a rename leaves other users untouched.
    const QString bobFile = registry.add(QStringLiteral("Bob"), QStringLiteral("bobpw"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
    EditUserTest d(registry);
    // The password fields stay empty, so the stored password is kept and no prompt is needed.
    d.edit(QStringLiteral("edtName"))->setText(newName);
    d.edit(QStringLiteral("edtProject"))->setText(QStringLiteral("新项目"));
    d.memo()->setPlainText(QStringLiteral("n1\nn2"));
    d.click(QStringLiteral("btnModify"));

    QVERIFY(shownTexts().isEmpty());
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QVERIFY(!d.form.isVisible());
    QCOMPARE(registry.session.user().name, newName);
    QCOMPARE(registry.session.user().fileName, file);
    QCOMPARE(registry.session.user().notes, (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
    QVERIFY(registry.session.isSignedIn());

    registry.session.signOut();
    QVERIFY(registry.signIn(newName, QStringLiteral("pw")));
    QCOMPARE(registry.session.user().fileName, file);
    QCOMPARE(registry.session.user().position, QStringLiteral("施工员"));
    QCOMPARE(registry.session.user().project, QStringLiteral("新项目"));
    QCOMPARE(registry.session.user().notes, (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
    // Still two users: the rename updated Alice's row rather than adding one.
    QCOMPARE(registry.users.userCount(), 2);
    QVERIFY(registry.signIn(QStringLiteral("Bob"), QStringLiteral("bobpw")));
    QCOMPARE(registry.session.user().fileName, bobFile);
}

// Any other user's name is refused regardless of case, and the same holds for a non-Latin name.
void TestUserDialogs::modifyRefusesOtherUsersName_data() {
    QTest::addColumn<QString>("newName");

    QTest::newRow("same spelling") << QStringLiteral("Bob");
    QTest::newRow("capitals") << QStringLiteral("BOB");
    QTest::newRow("small letters") << QStringLiteral("bob");
    QTest::newRow("chinese name") << QStringLiteral("张工");
}

void TestUserDialogs::modifyRefusesOtherUsersName() {
    QFETCH(QString, newName);

    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"), QStringLiteral("施工员"));
    registry.add(QStringLiteral("Bob"), QStringLiteral("bobpw"));
    registry.add(QStringLiteral("张工"), QStringLiteral("zpw"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
    const UserProfile before = registry.session.user();
    const QByteArray bytes = registry.bytes();
    EditUserTest d(registry);
    d.fill(newName, QStringLiteral("newpw"), QStringLiteral("newpw"), QStringLiteral("经理"), QStringLiteral("P"),
           QStringLiteral("note"));
    d.click(QStringLiteral("btnModify"));

    // One Warning box with the same taken-name text as the new-user dialog; nothing is saved and
    // both users still sign in with their old passwords.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().front();
    QCOMPARE(box.text, TakenMessage);
    QCOMPARE(box.caption, QStringLiteral("Quillon"));
    QCOMPARE(box.icon, MessageBox::Warning);
    QVERIFY(d.form.isVisible());
    QVERIFY(sameUser(registry.session.user(), before));
    QCOMPARE(registry.bytes(), bytes);
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
    QVERIFY(registry.signIn(QStringLiteral("Bob"), QStringLiteral("bobpw")));
}

// A new password is saved only after the current one is given, and Alice's signing key is sealed
// again under it.
void TestUserDialogs::modifyChangesPassword() {
    Registry registry;
    const QString file = registry.add(QStringLiteral("Alice"), QStringLiteral("oldpw"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("oldpw")));
    // The signing key as first stored, to compare public keys after the change.
    const std::optional<SigningKey::KeyPair> before = registry.users.signingKey(file);
    QVERIFY(before);
    EditUserTest d(registry);
    d.edit(QStringLiteral("edtPass"))->setText(QStringLiteral("New pw!"));
    d.edit(QStringLiteral("edtConfirmPass"))->setText(QStringLiteral("New pw!"));
    // Queued before the click because the current-password prompt appears while the click is being
    // handled.
    answerPasswordPrompt(QStringLiteral("oldpw"));
    d.click(QStringLiteral("btnModify"));
    QVERIFY(shownTexts().isEmpty());
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    // Neither the sign-in state nor the dialog keeps the new password.
    QVERIFY(d.edit(QStringLiteral("edtPass"))->text().isEmpty());
    QVERIFY(d.edit(QStringLiteral("edtConfirmPass"))->text().isEmpty());

    registry.session.signOut();
    // The old password no longer works and the new one does, and the diary file stays the same.
    QVERIFY(!registry.signIn(QStringLiteral("Alice"), QStringLiteral("oldpw")));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("New pw!")));
    QCOMPARE(registry.session.user().fileName, file);
    // The same signing key, sealed now with the new password only.
    const std::optional<SigningKey::KeyPair> after = registry.users.signingKey(file);
    QVERIFY(after);
    // Same public key, so the key pair was sealed again rather than replaced.
    QCOMPARE(after->publicKey, before->publicKey);
    QCOMPARE(SigningKey::OpenedKey(after->sealedKey, QStringLiteral("New pw!")).publicKey(), before->publicKey);
    // Opening the sealed key with the old password throws DataError.
    QVERIFY_THROWS_EXCEPTION(DataError, SigningKey::OpenedKey(after->sealedKey, QStringLiteral("oldpw")));
}

void TestUserDialogs::modifyPasswordNeedsTheCurrentOne_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message");
    // A wrong current password gives a message; a cancelled prompt gives none.
    QTest::newRow("wrong") << QStringLiteral("nopw") << false << QStringLiteral("原密码错误，密码没有修改。");
    QTest::newRow("cancelled") << QString() << true << QString();
}

// A wrong current password, or none, changes nothing and leaves the dialog open.
void TestUserDialogs::modifyPasswordNeedsTheCurrentOne() {
    QFETCH(QString, current);
    QFETCH(bool, cancel);
    QFETCH(QString, message);
    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("oldpw"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("oldpw")));
    const QByteArray bytes = registry.bytes();
    EditUserTest d(registry);
    d.fill(QStringLiteral("Alicia"), QStringLiteral("New pw!"), QStringLiteral("New pw!"), QStringLiteral("经理"));
    // The third argument makes the prompt cancel instead of answering.
    answerPasswordPrompt(current, QString(), cancel);
    d.click(QStringLiteral("btnModify"));
    // Expects one box with the message, or none when the prompt was cancelled.
    QCOMPARE(shownTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(d.form.isVisible());
    // The name typed as Alicia was not applied either: the whole change is refused, not just the
    // password.
    QCOMPARE(registry.session.user().name, QStringLiteral("Alice"));
    QCOMPARE(registry.bytes(), bytes);
}

void TestUserDialogs::modifyWithoutPasswordKeepsIt() {
    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("oldpw"), QStringLiteral("施工员"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("oldpw")));
    EditUserTest d(registry);
    // keyClicks appends to the prefilled position, so "施工员" becomes "施工员 A".
    QTest::keyClicks(d.edit(QStringLiteral("edtPosition")), QStringLiteral(" A"));
    d.click(QStringLiteral("btnModify"));
    // With both password edits empty no box is shown and the stored password stays, as signing in
    // with oldpw afterwards proves.
    QVERIFY(BoxRecorder::shown().isEmpty());
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QCOMPARE(registry.session.user().position, QStringLiteral("施工员 A"));

    registry.session.signOut();
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("oldpw")));
    QCOMPARE(registry.session.user().position, QStringLiteral("施工员 A"));
}

// A save the registry cannot write shows an error and leaves both the session and the stored
// password as they were.
void TestUserDialogs::modifyWriteFailureKeepsSignInState() {
    Registry registry;
    registry.add(QStringLiteral("Alice"), QStringLiteral("pw"), QStringLiteral("施工员"));
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
    const UserProfile before = registry.session.user();
    // Another program holds the registry for writing: it can be read, not written.
    auto other = SqlCipherConnection::open(registry.world.registryPath(), registry.world.password());
    // BEGIN IMMEDIATE makes that connection hold SQLite's write lock, so the dialog's save cannot
    // write while reads still succeed.
    other->executeScript(QStringLiteral("BEGIN IMMEDIATE;"));

    EditUserTest d(registry);
    d.fill(QStringLiteral("Alicia"), QStringLiteral("newpw"), QStringLiteral("newpw"), QStringLiteral("经理"));
    answerPasswordPrompt(QStringLiteral("pw"));
    d.click(QStringLiteral("btnModify"));
    // Rolled back right after the click so the lock is gone before the checks sign in again.
    other->executeScript(QStringLiteral("ROLLBACK;"));

    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Critical);
    QVERIFY(d.form.isVisible());
    // The session still holds Alice's old profile, and her old password still works.
    QVERIFY(sameUser(registry.session.user(), before));
    registry.session.signOut();
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("pw")));
}

void TestUserDialogs::newUserHashRunsWhileDialogPaints() {
    Registry registry;
    // Costly hashing keeps the save running long enough for the probe to act during it.
    registry.world.makeHashingCostly();
    NewUserTest d(registry);
    d.fill(QStringLiteral("张工"), QStringLiteral("Pw.123"), QStringLiteral("Pw.123"), QStringLiteral("施工员"));
    // Pressed again, 创建 would find the name taken once the first press registered it.
    pressWhileWatched(d, QStringLiteral("btnNew"), QStringLiteral("正在注册新用户…"), [] {});
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QVERIFY(registry.session.isSignedIn());
    QCOMPARE(registry.diaries(), QStringList{registry.session.user().fileName});
    // One user and one diary: the second press during hashing was refused.
    QCOMPARE(registry.users.userCount(), 1);
    registry.session.signOut();
    QVERIFY(registry.signIn(QStringLiteral("张工"), QStringLiteral("Pw.123")));
    QCOMPARE(registry.session.user().position, QStringLiteral("施工员"));
}

void TestUserDialogs::modifyHashRunsWhileDialogPaints() {
    Registry registry;
    // Both users are registered before hashing is made costly, so only the dialog's own save pays
    // that cost.
    const QString file = registry.add(QStringLiteral("Alice"), QStringLiteral("oldpw"));
    registry.add(QStringLiteral("Bob"), QStringLiteral("bobpw"));
    registry.world.makeHashingCostly();
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("oldpw")));
    EditUserTest d(registry);
    d.edit(QStringLiteral("edtPass"))->setText(QStringLiteral("New pw!"));
    d.edit(QStringLiteral("edtConfirmPass"))->setText(QStringLiteral("New pw!"));
    // Pressed again under Bob's name, 修改 would say that the name is taken.
    answerPasswordPrompt(QStringLiteral("oldpw"));
    pressWhileWatched(d, QStringLiteral("btnModify"), QStringLiteral("正在保存用户信息…"),
                      [&d] { d.edit(QStringLiteral("edtName"))->setText(QStringLiteral("Bob")); });
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    // Alice keeps her name and the new password works, so the first press saved and the second
    // changed nothing; Bob still signs in with his own password.
    QCOMPARE(registry.session.user().name, QStringLiteral("Alice"));
    registry.session.signOut();
    QVERIFY(registry.signIn(QStringLiteral("Alice"), QStringLiteral("New pw!")));
    QCOMPARE(registry.session.user().fileName, file);
    QVERIFY(registry.signIn(QStringLiteral("Bob"), QStringLiteral("bobpw")));
}

GUI_TEST_MAIN(TestUserDialogs)
#include "tst_userdialogs.moc"
