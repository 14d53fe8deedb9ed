#pragma once

#include <QString>
#include <QStringList>

// Sign-in state shared by every window and data module. Nothing is notified
// when a value changes; the main window reads it again when it refreshes.
struct UserProfile {
    QString Name;
    QString Pass;
    QString Position;
    bool Logined = false;
    QString FileName;
    QString Project;
    QStringList UserNotes;
};

struct ReportOptions {
    QString PaperType;
    bool PrintCredit = false;
    bool PrintPhotos = true; // the day's photos after its one-day sheets
};

extern UserProfile CurUser;
extern int CurFieldIndex;
extern QString QueryText;
extern ReportOptions ReportInfo;
