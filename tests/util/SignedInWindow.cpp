/*
 * Builds the main window on a freshly registered user. The constructor works in a set order: it
 * sets TMPDIR, fixes the clock, registers the user (which makes the diary), sets the filter, then
 * shows the window and signs in. Message boxes recorded during setup are cleared. The destructor
 * destroys the window before it resets the clock and restores TMPDIR.
 */
#include "util/SignedInWindow.h"
#include "util/BoxRecorder.h"

#include "core/Clock.h"
#include "gui/widgets/MessageBox.h"
#include "util/DiaryFixture.h"
#include "util/UserFixtures.h"

SignedInWindow::SignedInWindow() {
    qputenv("TMPDIR", temp.path().toUtf8());
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(9, 30)));
    fileName = registerWithDiary(world, users, QStringLiteral("张工"), QStringLiteral("pw1"));
    comm.setFilter(0, 1, day(1899, 12, 31), day(1899, 12, 31), 1, QString());
    form = std::make_unique<MainWindow>(session, comm, users, reports);
    form->show();
    signIn(QStringLiteral("张工"), QStringLiteral("pw1"));
    // Drops boxes shown during setup, so a test sees only its own.
    BoxRecorder::clearShown();
}

void SignedInWindow::signIn(const QString& name, const QString& password) {
    // On a failed check the session stays as it was, but the window is still refreshed.
    const std::optional<UserProfile> user = users.checkLogin(name, password);
    if (!user)
        qWarning("sign-in failed");
    else
        session.signIn(*user);
    form->refresh();
}

SignedInWindow::~SignedInWindow() {
    // The window goes first, while the clock and TMPDIR are still as the test had them.
    form.reset();
    Clock::resetNow();
    qputenv("TMPDIR", oldTmp);
}

QString SignedInWindow::live() const {
    return world.dataFolder().diaryPath(fileName);
}

void SignedInWindow::addDay(const QDateTime& date, const QString& fair) {
    comm.appendRecord(Diary::Day);
    comm.days()->fieldByName(QStringLiteral("hd_date"))->setValue(date);
    comm.days()->fieldByName(QStringLiteral("hd_fair"))->setValue(fair);
    comm.saveRecords();
}

// Reads each row by index from the days the module currently lists.
QStringList SignedInWindow::shownFairs() const {
    QStringList texts;
    Field* fair = comm.days()->fieldByName(QStringLiteral("hd_fair"));
    for (int row = 0; row < comm.days()->recordCount(); ++row)
        texts << comm.days()->valueAt(row, fair).toString();
    return texts;
}
