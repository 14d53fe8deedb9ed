#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The folder of the executable, ending in a path separator. Tests point it at a
// temporary folder of their own with SetProgramFolder().
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// Waits strictly longer than the given milliseconds while window messages keep
// being processed. Between messages the thread sleeps rather than spinning.
void Delay(quint32 milliseconds);

// The system folder for temporary files, ending in a path separator.
QString GetTempFolder();

// The locale whose date formats the program shows: the system's.
QLocale DateLocale();
// The date as the program shows it: the system's short date format.
QString ShortDateText(const QDate& date);

// How many entries and how many dates some days of a diary hold, worded alike
// wherever they are counted: "6 篇日记，5 天" when one date has two entries.
QString DiaryCountText(qsizetype entries, qsizetype dates);
