#pragma once

#include "core/Session.h"
#include "gui/main/MainWindow.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "users/UserRegistry.h"
#include "util/TestWorld.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A data folder with one registered user (张工, password pw1) signed in, the
// data modules and the main window, on a fixed Wednesday morning; a temporary
// folder of its own while it lives.
struct SignedInWindow {
    TestWorld world;
    QTemporaryDir temp;
    QByteArray oldTmp = qgetenv("TMPDIR");
    Session session;
    Diary comm{world.dataFolder()};
    UserRegistry users{world.dataFolder()};
    DiaryReports reports{comm, session};
    std::unique_ptr<MainWindow> form;
    QString fileName;

    SignedInWindow();
    ~SignedInWindow();

    // Signs the user in to the session and shows it in the window; a warning
    // when the password is not his.
    void signIn(const QString& name, const QString& password);
    // The signed-in user's diary file.
    QString live() const;
    void addDay(const QDateTime& date, const QString& fair);
    // The 本日记事 of the days listed, in their order.
    QStringList shownFairs() const;
};
