/*
 * Tests the sign-in dialog against a user registry built in a scratch folder, with message boxes
 * captured by a recorder instead of being shown. Each test builds a Registry, or a BrokenRegistry
 * whose file cannot be opened, wraps a Dialog around it, fills the edits and presses buttons or
 * keys, then checks the recorded boxes, the dialog's visibility and result, and the Session it
 * signs into. The recorder's list is cleared before and after every test, so box counts belong to
 * one test alone.
 */
#include "core/DataError.h"
#include "core/Session.h"
#include "gui/users/LoginDialog.h"
#include "gui/widgets/MessageBox.h"
#include "users/UserRegistry.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/GuiTestMain.h"
#include "util/TestWorld.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

// The two refusals the dialog can give: one for an empty name or password, one for a pair the
// registry rejects.
const QString EmptyMessage = QStringLiteral("用户名和密码不能为空！重新输入。");
const QString WrongMessage = QStringLiteral("用户名或密码错误！您无法登录。");

// A registry with one user whose diary is in place, for the dialog to sign in against.
struct Registry {
    TestWorld world;
    // Built from world's data folder, so world must be declared first: members are initialised in
    // declaration order.
    UserRegistry users{world.dataFolder()};
    QString aliceFile;

    // Costly hashing makes the password check slow enough for checkRunsWhileDialogPaints to act
    // while it runs.
    explicit Registry(bool costlyHashing = false) {
        if (costlyHashing)
            world.makeHashingCostly();
        // aliceFile keeps the diary file name registered for Alice, later compared with the
        // signed-in user's fileName.
        aliceFile = registerWithDiary(world, users, QStringLiteral("Alice"), QStringLiteral("Secret7"),
                                      QStringLiteral("施工员"), QStringLiteral("一号楼"),
                                      {QStringLiteral("first note"), QStringLiteral("第二行")});
    }
};

// A program folder whose registry cannot be opened: any access raises an error.
struct BrokenRegistry {
    TestWorld world;
    UserRegistry users{world.dataFolder()};

    // Overwrites the registry file with the given bytes; with "not a database" every later
    // registry call raises DataError.
    explicit BrokenRegistry(const QByteArray& contents) { TestWorld::writeBytes(world.registryPath(), contents); }
};

struct Dialog {
    // Declared before form because form is built with a reference to it; members are destroyed in
    // reverse order, so the form goes first.
    Session session;
    LoginDialog form;
    QLineEdit* leName;
    QLineEdit* lePass;

    explicit Dialog(UserRegistry& users)
        : form(users, session), leName(form.findChild<QLineEdit*>(QStringLiteral("leName"))),
          lePass(form.findChild<QLineEdit*>(QStringLiteral("lePass"))) {
        // Shown so that visibility checks, key clicks and mouse clicks reach a live window.
        form.show();
    }
    void click(const char* button) {
        // A real mouse click by object name, so the button's enabled state takes part as it would
        // for a user.
        QTest::mouseClick(form.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    // True only if every push button of the form is enabled; used after a long check to see the
    // buttons came back.
    bool buttonsEnabled() const {
        const QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
        return std::all_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
    }
};

} // namespace

class TestLoginDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layout();
    void emptyFieldIsRefusedWithoutRegistry_data();
    void emptyFieldIsRefusedWithoutRegistry();
    void nameOfSpacesGoesToRegistry();
    void wrongThenRightPassword();
    void leavingKeepsSignInState_data();
    void leavingKeepsSignInState();
    void enterSignsIn_data();
    void enterSignsIn();
    void lengthLimitsAndEcho();
    void registryErrorKeepsDialogOpen();
    void checkRunsWhileDialogPaints_data();
    void checkRunsWhileDialogPaints();
};

void TestLoginDialog::init() {
    // Cleared here and in cleanup so a box left by one test is never counted by the next.
    BoxRecorder::clearShown();
}

void TestLoginDialog::cleanup() {
    BoxRecorder::clearShown();
}

void TestLoginDialog::layout() {
    Registry registry;
    Dialog d(registry.users);
    QCOMPARE(d.form.windowTitle(), QStringLiteral("登录"));
    // 294 by 141 with minimum equal to maximum, so the dialog cannot be resized.
    QCOMPARE(d.form.size(), QSize(294, 141));
    QCOMPARE(d.form.minimumSize(), d.form.maximumSize());
    QCOMPARE(d.leName->geometry().topLeft(), QPoint(200, 24));
    QCOMPARE(d.leName->width(), 81);
    QCOMPARE(d.lePass->geometry().topLeft(), QPoint(200, 56));
    QCOMPARE(d.form.findChild<QPushButton*>(QStringLiteral("btnLogin"))->geometry(), QRect(120, 112, 75, 21));
    QCOMPARE(d.form.findChild<QPushButton*>(QStringLiteral("btnCancel"))->geometry(), QRect(213, 112, 75, 21));
    QCOMPARE(d.form.findChild<QFrame*>(QStringLiteral("bvUsers"))->geometry(), QRect(120, 8, 169, 89));
    auto* picture = d.form.findChild<QLabel*>(QStringLiteral("imgLogin"));
    QCOMPARE(picture->geometry(), QRect(32, 16, 32, 32));
    QVERIFY(!picture->pixmap().isNull());
    QVERIFY(d.form.findChild<QPushButton*>(QStringLiteral("btnLogin"))->isDefault());

    // Each caption ends 3 pixels before its edit, centred on it, and takes it as buddy.
    for (QLineEdit* edit : {d.leName, d.lePass}) {
        // The caption of an edit is the label that names it as buddy; if several do, the last one
        // found is used.
        QLabel* caption = nullptr;
        for (QLabel* label : d.form.findChildren<QLabel*>()) {
            if (label->buddy() == edit)
                caption = label;
        }
        QVERIFY2(caption, qPrintable(edit->objectName()));
        // Example: lePass sits at x 200, so its caption's right() must be 196, leaving pixels 197
        // to 199 empty.
        QCOMPARE(caption->geometry().right() + 1, edit->x() - 3);
        QCOMPARE(caption->geometry().center().y(), edit->geometry().center().y());
        QVERIFY(caption->alignment() & Qt::AlignRight);
        // 120 is the left edge of the bvUsers frame checked above.
        QVERIFY(caption->geometry().left() >= 120); // inside the frame
    }
    // The order the focus moves in, starting from the name edit.
    QCOMPARE(tabChain(d.leName), (QStringList{QStringLiteral("leName"), QStringLiteral("lePass"),
                                              QStringLiteral("btnLogin"), QStringLiteral("btnCancel")}));
}

void TestLoginDialog::emptyFieldIsRefusedWithoutRegistry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");

    // QString() leaves the edit empty, the case the dialog must refuse before looking anything up.
    QTest::newRow("empty name") << QString() << QStringLiteral("Secret7");
    QTest::newRow("empty password") << QStringLiteral("Alice") << QString();
    QTest::newRow("both empty") << QString() << QString();
}

void TestLoginDialog::emptyFieldIsRefusedWithoutRegistry() {
    QFETCH(QString, name);
    QFETCH(QString, pass);

    // Any access to the registry would raise an error and show the error box.
    BrokenRegistry registry(QByteArrayLiteral("not a database"));
    Dialog d(registry.users);
    d.leName->setText(name);
    d.lePass->setText(pass);
    d.click("btnLogin");

    // Exactly one box, and it is the warning: any registry call would have raised an error and
    // added a second box, so the empty check comes before the registry.
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().front();
    QCOMPARE(box.text, EmptyMessage);
    QCOMPARE(box.caption, QStringLiteral("Quillon"));
    QCOMPARE(box.icon, MessageBox::Warning);
    QCOMPARE(box.buttons, MessageBox::Buttons(MessageBox::Ok));
    QVERIFY(d.form.isVisible());
    QVERIFY(!d.session.isSignedIn());
    // The registry still throws afterwards, so nothing in the sign-in path opened or repaired it.
    QVERIFY_THROWS_EXCEPTION(DataError, registry.users.userCount());
}

void TestLoginDialog::nameOfSpacesGoesToRegistry() {
    Registry registry;
    Dialog d(registry.users);
    // Three spaces are not taken as empty: the name reaches the registry, which refuses it with
    // the wrong-credentials text rather than the empty-field one.
    d.leName->setText(QStringLiteral("   "));
    d.lePass->setText(QStringLiteral("Secret7"));
    d.click("btnLogin");

    QCOMPARE(shownTexts(), QStringList{WrongMessage});
    QVERIFY(d.form.isVisible());
    QVERIFY(!d.session.isSignedIn());
}

void TestLoginDialog::wrongThenRightPassword() {
    Registry registry;
    Dialog d(registry.users);
    typeText(d.leName, QStringLiteral("Alice"));
    // Differs from the registered password only in the case of its first letter, so the comparison
    // is case-sensitive.
    typeText(d.lePass, QStringLiteral("secret7"));
    d.click("btnLogin");

    QCOMPARE(shownTexts(), QStringList{WrongMessage});
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Warning);
    QCOMPARE(BoxRecorder::shown().front().caption, QStringLiteral("Quillon"));
    QVERIFY(d.form.isVisible());
    // After a refusal both fields keep what was typed, so only the password needs correcting.
    QCOMPARE(d.leName->text(), QStringLiteral("Alice"));
    QCOMPARE(d.lePass->text(), QStringLiteral("secret7"));
    QVERIFY(!d.session.isSignedIn());

    // Cleared so the second attempt can be checked for having shown no box at all.
    BoxRecorder::clearShown();
    d.lePass->setText(QStringLiteral("Secret7"));
    d.click("btnLogin");
    QVERIFY(BoxRecorder::shown().isEmpty());
    QVERIFY(!d.form.isVisible());
    // Accepted is what a caller reads to know the sign-in succeeded.
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QVERIFY(d.session.isSignedIn());
    QCOMPARE(d.session.user().name, QStringLiteral("Alice"));
    // The dialog does not keep the password.
    QVERIFY(d.lePass->text().isEmpty());
    // The session's user carries the diary data registered with the profile: file name, project
    // and both note lines.
    QCOMPARE(d.session.user().fileName, registry.aliceFile);
    QCOMPARE(d.session.user().project, QStringLiteral("一号楼"));
    QCOMPARE(d.session.user().notes, (QStringList{QStringLiteral("first note"), QStringLiteral("第二行")}));
}

void TestLoginDialog::leavingKeepsSignInState_data() {
    QTest::addColumn<bool>("byCloseBox");

    QTest::newRow("cancel button") << false;
    QTest::newRow("close box") << true;
}

void TestLoginDialog::leavingKeepsSignInState() {
    QFETCH(bool, byCloseBox);

    Registry registry;
    Dialog d(registry.users);
    d.leName->setText(QStringLiteral("Alice"));
    // Two wrong passwords in a row, each refused with its own box.
    for (const QString& wrong : {QStringLiteral("one"), QStringLiteral("two")}) {
        d.lePass->setText(wrong);
        d.click("btnLogin");
    }
    QCOMPARE(shownTexts(), (QStringList{WrongMessage, WrongMessage}));
    // The right password is typed but never submitted, so leaving must not sign in with it.
    d.lePass->setText(QStringLiteral("Secret7"));

    // close() takes the close-box path; both ways must end with Rejected.
    if (byCloseBox)
        d.form.close();
    else
        d.click("btnCancel");
    QVERIFY(!d.form.isVisible());
    QCOMPARE(d.form.result(), int(QDialog::Rejected));
    QVERIFY(!d.session.isSignedIn());
    // Still two: leaving the dialog adds no box of its own.
    QCOMPARE(BoxRecorder::shown().size(), 2);
}

void TestLoginDialog::enterSignsIn_data() {
    QTest::addColumn<QString>("edit");

    QTest::newRow("in the name") << QStringLiteral("leName");
    QTest::newRow("in the password") << QStringLiteral("lePass");
}

void TestLoginDialog::enterSignsIn() {
    QFETCH(QString, edit);

    Registry registry;
    Dialog d(registry.users);
    d.leName->setText(QStringLiteral("Alice"));
    // The edit Enter is pressed in, named by the data row.
    auto* target = d.form.findChild<QLineEdit*>(edit);

    // First with an empty password: the refusal shows that Enter tried to sign in.
    d.lePass->clear();
    // Return from the main keyboard here and Enter from the keypad below, so both keys are
    // covered.
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(shownTexts(), QStringList{EmptyMessage});
    QVERIFY(d.form.isVisible());

    BoxRecorder::clearShown();
    d.lePass->setText(QStringLiteral("Secret7"));
    QTest::keyClick(target, Qt::Key_Enter);
    QVERIFY(BoxRecorder::shown().isEmpty());
    QCOMPARE(d.form.result(), int(QDialog::Accepted));
    QVERIFY(!d.form.isVisible());
    QVERIFY(d.session.isSignedIn());
}

void TestLoginDialog::lengthLimitsAndEcho() {
    Registry registry;
    Dialog d(registry.users);
    typeText(d.leName, QStringLiteral("张三abcdefghijklmn"));
    // Sixteen characters typed, ten kept: the two Chinese characters count one each, then
    // abcdefghij, and klmn are dropped.
    QCOMPARE(d.leName->text(), QStringLiteral("张三abcdefghij"));
    QCOMPARE(d.leName->echoMode(), QLineEdit::Normal);

    // The password takes any key, within 8 characters, and shows a star for each.
    typeText(d.lePass, QStringLiteral("a b_中-\"x9Z"));
    // Eleven keys typed, eight kept: a, space, b, underscore, the Chinese character, minus, double
    // quote and x; 9 and Z are dropped.
    QCOMPARE(d.lePass->text(), QStringLiteral("a b_中-\"x"));
    QCOMPARE(d.lePass->echoMode(), QLineEdit::Password);
    QCOMPARE(d.lePass->displayText(), QString(8, QLatin1Char('*')));
}

void TestLoginDialog::registryErrorKeepsDialogOpen() {
    BrokenRegistry registry(QByteArrayLiteral("not a database"));
    Dialog d(registry.users);
    d.leName->setText(QStringLiteral("Alice"));
    // Both fields filled, so unlike the empty-field test the broken registry is reached.
    d.lePass->setText(QStringLiteral("Secret7"));
    d.click("btnLogin");

    QCOMPARE(BoxRecorder::shown().size(), 1);
    // A registry failure shows a critical box with its own text, not the wrong-password warning.
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Critical);
    QVERIFY(BoxRecorder::shown().front().text != WrongMessage);
    QVERIFY(d.form.isVisible());
    QVERIFY(!d.session.isSignedIn());
}

void TestLoginDialog::checkRunsWhileDialogPaints_data() {
    QTest::addColumn<QString>("pass");
    QTest::addColumn<bool>("right");

    QTest::newRow("right password") << QStringLiteral("Secret7") << true;
    QTest::newRow("wrong password") << QStringLiteral("secret7") << false;
}

void TestLoginDialog::checkRunsWhileDialogPaints() {
    QFETCH(QString, pass);
    QFETCH(bool, right);

    // Costly hashing keeps the check running long enough for the probe to act during it.
    Registry registry(true);
    Dialog d(registry.users);
    d.leName->setText(QStringLiteral("Alice"));
    d.lePass->setText(pass);

    bool stayedOpen = false;
    QString progressText;
    int progressDelay = -1;
    // The probe watches the form between start and stop; meanwhile holds what the test does while
    // the check is running.
    WaitProbe probe(&d.form);
    probe.meanwhile = [&] {
        // The progress window may not exist yet; its label and delay are only noted if it is
        // found.
        if (const auto* progress = d.form.findChild<QProgressDialog*>()) {
            progressText = progress->labelText();
            progressDelay = progress->minimumDuration();
        }
        // A second try under a name nobody has would be refused with a
        // message, and Escape would leave the dialog.
        d.leName->setText(QStringLiteral("Nobody"));
        // A second click under another name and an Escape, both during the check; later checks
        // show neither took effect: the wrong row records only one box, and stayedOpen is true.
        d.click("btnLogin");
        QTest::keyClick(d.lePass, Qt::Key_Escape);
        stayedOpen = d.form.isVisible();
    };
    probe.start();
    d.click("btnLogin");
    probe.stop();

    // Timers fired and the dialog was painted while the password was checked.
    QVERIFY(probe.turns() > 0);
    QVERIFY(probe.paints() > 0);
    QVERIFY(probe.buttonsWereDisabled());
    QVERIFY(probe.cursorWasBusy());
    QVERIFY(stayedOpen);
    // A check that lasts shows a progress window that says what is going on.
    QCOMPARE(progressText, QStringLiteral("正在验证密码…"));
    // The progress window's minimum duration in milliseconds, so checks shorter than 300 show no
    // window.
    QCOMPARE(progressDelay, 300);

    // In both rows the busy cursor is gone and every button is enabled again once the check ends.
    QVERIFY(!cursorIsBusy());
    QVERIFY(d.buttonsEnabled());
    if (right) {
        QVERIFY(BoxRecorder::shown().isEmpty());
        QCOMPARE(d.form.result(), int(QDialog::Accepted));
        QVERIFY(!d.form.isVisible());
        QVERIFY(d.session.isSignedIn());
        // The name edit was changed to Nobody during the check, yet Alice is signed in, so the
        // check uses the name read at the first click.
        QCOMPARE(d.session.user().name, QStringLiteral("Alice"));
        QCOMPARE(d.session.user().fileName, registry.aliceFile);
    } else {
        QCOMPARE(shownTexts(), QStringList{WrongMessage});
        QVERIFY(d.form.isVisible());
        QVERIFY(!d.session.isSignedIn());
        // The button clicked has the focus again, as it had before the check.
        QCOMPARE(d.form.focusWidget(), d.form.findChild<QPushButton*>(QStringLiteral("btnLogin")));
    }
}

GUI_TEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
