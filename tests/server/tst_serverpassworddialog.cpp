// Starting on a server that wants the database role's password, found nowhere
// by libpq: the program asks for it, says when the server did not take it,
// asks again, and keeps the one taken for the run's connections; Esc gives up.
#include "core/DataError.h"
#include "gui/users/ServerPasswordDialog.h"
#include "store/DiaryCopies.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/Storage.h"
#include "util/GuiTestMain.h"
#include "util/PgTestServer.h"
#include "util/TestWorld.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// The password initTestCase gives pw_gui; it has to match the literal in the ALTER ROLE statement
// there, since only this answer lets the server sign in.
const QString Right = QStringLiteral("Right-Pass 1");
// A marker in an answer list that means press Esc instead of typing, so a password spelled exactly
// like it could not be typed by Typist.
const QString Escape = QStringLiteral("<Esc>");

// Answers each password dialog as it shows, in turn, and notes its refusal line.
struct Typist {
    QStringList answers;
    QStringList refusals; // one per dialog shown; empty when it had none
    // Polls every 5 ms because unlock runs the dialog in a modal loop that blocks the test; the
    // timer still fires inside that loop and answers from there.
    QTimer poll;

    explicit Typist(QStringList typed) : answers(std::move(typed)) {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<ServerPasswordDialog*>(QApplication::activeModalWidget());
            // The property stays on the dialog object, so a poll that sees the same dialog again,
            // before it has closed after Return or Esc, does not answer it twice.
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            const auto* refusal = dialog->findChild<QLabel*>(QStringLiteral("refusal"));
            // One entry per dialog answered, and an empty string when the dialog has no label
            // named refusal; asksUntilTaken counts only the non-empty ones.
            refusals << (refusal ? refusal->text() : QString());
            // When the answers run out every further dialog gets Esc, so a dialog shown more often
            // than the row expects ends the loop and fails the count check instead of hanging the
            // test.
            const QString answer = answers.isEmpty() ? Escape : answers.takeFirst();
            auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("password"));
            if (answer == Escape) {
                QTest::keyClick(password, Qt::Key_Escape);
                return;
            }
            // An empty answer types nothing and only presses Return.
            QTest::keyClicks(password, answer);
            QTest::keyClick(password, Qt::Key_Return);
        });
        poll.start(5);
    }
};

} // namespace

class TestServerPasswordDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void asksUntilTaken_data();
    void asksUntilTaken();
    void noPasswordWanted();

private:
    // The connection string serveWorld returns; each test adds its own user and passfile keywords
    // to it in the settings file.
    QString m_conninfo;
    TestWorld m_world;
};

void TestServerPasswordDialog::initTestCase() {
    QVERIFY2(!PgTestServer::adminConnection().isEmpty(),
             "QUILLON_TEST_PG is not set: run the server tests with ctest, which starts their PostgreSQL cluster");
    m_conninfo = PgTestServer::serveWorld(m_world, QStringLiteral("tst_guiserverpassword"));
    PgTestServer::freshRole(QStringLiteral("pw_gui"));
    const auto admin = PgConnection::open(m_conninfo, QStringLiteral("public"));
    // The DO block ignores duplicate_object, so the shared role may already exist on the cluster
    // and the script still goes on to the grant and the password.
    admin->executeScript(QStringLiteral(
        "DO 'BEGIN CREATE ROLE quillon_password_required NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END'; "
        "GRANT quillon_password_required TO pw_gui; ALTER ROLE pw_gui PASSWORD 'Right-Pass 1'"));
    // Without these rights the registry query after unlock would fail even with the right
    // password.
    ServerSchema::grantApplicationRole(*admin, QStringLiteral("pw_gui"));
}

void TestServerPasswordDialog::asksUntilTaken_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<int>("refused"); // dialogs that showed a refusal
    QTest::newRow("right at once") << QStringList{Right} << true << 0;
    QTest::newRow("wrong, then right") << QStringList{QStringLiteral("hunter2"), Right} << true << 1;
    // The empty answer shows no refusal text on the next dialog, so this row expects 0 refusals
    // even though two dialogs show.
    QTest::newRow("empty, then right") << QStringList{QString(), Right} << true << 0;
    QTest::newRow("Esc") << QStringList{Escape} << false << 0;
    QTest::newRow("wrong, then Esc") << QStringList{QStringLiteral("hunter2"), Escape} << false << 1;
}

void TestServerPasswordDialog::asksUntilTaken() {
    QFETCH(QStringList, typed);
    QFETCH(bool, unlocked);
    QFETCH(int, refused);
    QFile settings(m_world.path(QStringLiteral("quillon.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is rewritten for every row; the passfile points at a path that does not exist, so
    // libpq finds no stored password for pw_gui and unlock has to ask.
    settings.write("[Database]\nServer=" + m_conninfo.toUtf8() + " user=pw_gui passfile=/nonexistent-quillon\n");
    settings.close();
    DataFolder folder = m_world.dataFolder();

    Typist typist(typed);
    QCOMPARE(ServerPasswordDialog::unlock(folder), unlocked);
    // Exactly one dialog per typed answer: the right password and Esc each end the asking, so no
    // extra dialog may show.
    QCOMPARE(typist.refusals.size(), typed.size());
    int shownRefusals = 0;
    for (const QString& refusal : typist.refusals) {
        if (refusal.isEmpty())
            continue;
        ++shownRefusals;
        QVERIFY2(refusal.startsWith(QStringLiteral("数据库服务器没有接受这个密码")), qPrintable(refusal));
        // The refusal must not repeat the wrong password that was typed.
        QVERIFY(!refusal.contains(QStringLiteral("hunter2")));
    }
    QCOMPARE(shownRefusals, refused);
    if (!unlocked)
        return;
    // The run's connections sign in with it: the registry's, and those of the
    // diary's copies.
    QCOMPARE(folder.serverPassword(), Right);
    // Storage is built from the same folder, so this query only succeeds if the folder hands the
    // kept password to new connections.
    const QueryResult who = Storage(folder).openRegistry()->select(QStringLiteral("SELECT current_user"));
    QCOMPARE(who.rows.at(0).at(0).toByteArray(), QByteArray("pw_gui"));
    // Listing the copies opens its own server connection; with no copies made, an empty list
    // without an error shows that connection signed in as well.
    QVERIFY(DiaryCopies(folder, QStringLiteral("12345678.mdb")).backups().isEmpty());
    QFile written(m_world.path(QStringLiteral("quillon.ini")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The password stays in memory for the run and is never written back to the settings file.
    QVERIFY(!written.readAll().contains("Right-Pass"));
}

void TestServerPasswordDialog::noPasswordWanted() {
    QFile settings(m_world.path(QStringLiteral("quillon.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // No user keyword here, so the connection signs in as the role the string already names, and
    // the server asks for no password.
    settings.write("[Database]\nServer=" + m_conninfo.toUtf8() + "\n");
    settings.close();
    DataFolder folder = m_world.dataFolder();
    // With no answers, any dialog that showed would be answered with Esc and leave an entry in
    // refusals, which the check below would catch.
    Typist typist({});
    QVERIFY(ServerPasswordDialog::unlock(folder));
    QVERIFY(typist.refusals.isEmpty());
    QVERIFY(folder.serverPassword().isEmpty());
}

GUI_TEST_MAIN(TestServerPasswordDialog)
#include "tst_serverpassworddialog.moc"
