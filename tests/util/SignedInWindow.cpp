#include "util/SignedInWindow.h"
#include "util/BoxRecorder.h"

#include "shell/Clock.h"
#include "shell/MessageBox.h"
#include "util/DiaryFixture.h"
#include "util/UserFixtures.h"

SignedInWindow::SignedInWindow() {
    qputenv("TMPDIR", temp.path().toUtf8());
    Clock::setFixedNow(QDateTime(QDate(2026, 12, 9), QTime(9, 30)));
    JrnlCommDataModule = &comm;
    JrnlUsersDataModule = &users;
    fileName = registerWithDiary(world, users, QStringLiteral("张工"), QStringLiteral("pw1"));
    comm.SetFilter(0, 1, day(1899, 12, 31), day(1899, 12, 31), 1, QString());
    form = std::make_unique<TJrnlMainForm>();
    form->show();
    if (!users.CheckLogin(QStringLiteral("张工"), QStringLiteral("pw1")))
        qWarning("sign-in failed");
    form->RefreshMainWindow();
    BoxRecorder::clearShown();
}

SignedInWindow::~SignedInWindow() {
    form.reset();
    JrnlCommDataModule = nullptr;
    JrnlUsersDataModule = nullptr;
    Clock::resetNow();
    qputenv("TMPDIR", oldTmp);
}

QString SignedInWindow::live() const {
    return world.dataFolder().diaryPath(fileName);
}

void SignedInWindow::addDay(const QDateTime& date, const QString& fair) {
    comm.AppendRecord(TJrnlCommDataModule::Day);
    comm.adodsDocs->fieldByName(QStringLiteral("hd_date"))->setValue(date);
    comm.adodsDocs->fieldByName(QStringLiteral("hd_fair"))->setValue(fair);
    comm.SaveRecords();
}

QStringList SignedInWindow::shownFairs() const {
    QStringList texts;
    Field* fair = comm.adodsDocs->fieldByName(QStringLiteral("hd_fair"));
    for (int row = 0; row < comm.adodsDocs->recordCount(); ++row)
        texts << comm.adodsDocs->valueAt(row, fair).toString();
    return texts;
}
