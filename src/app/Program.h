#pragma once

#include "core/Session.h"
#include "gui/main/MainWindow.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "users/UserRegistry.h"

class DataFolder;

// The program's objects on one data folder, made in the order they need one
// another and destroyed in the reverse: the session, the diary, the user
// registry, the reports and the main window, which binds its controls to the
// diary as it is built. Raises DataError.
class Program {
public:
    explicit Program(const DataFolder& folder);

    Session& session() { return m_session; }
    Diary& diary() { return m_diary; }
    UserRegistry& registry() { return m_registry; }
    DiaryReports& reports() { return m_reports; }
    MainWindow& mainWindow() { return m_mainWindow; }

private:
    Session m_session;
    Diary m_diary;
    UserRegistry m_registry;
    DiaryReports m_reports;
    MainWindow m_mainWindow;
};
