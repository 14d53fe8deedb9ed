#pragma once

#include "store/Diary.h"
#include "util/TestWorld.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

inline const QString DiaryFile = QStringLiteral("12345678.mdb");

// Midnight (or the given hour) of a day, as the diary stores dates.
QDateTime day(int y, int m, int d, int hour = 0);

// The 本日记事 texts of the days stored in a diary file, in the order of their keys.
QStringList storedFairs(const QString& path);

// Replaces the file at path with a diary as the first version of the program
// made it (layout version 0: its template's statements), holding one day
// (key 1, 2026-11-02), one crew and one crew row.
void makeFirstVersionDiary(const QString& path);

// A diary file (DiaryFile) in a data folder of its own, the diary module on
// it, and a temporary folder of its own for the keyword test's scratch file.
struct DiaryFixture {
    TestWorld world;
    QTemporaryDir temp;
    QByteArray oldTmp = qgetenv("TMPDIR");
    QString path = world.makeDiary(DiaryFile);
    Diary module{world.dataFolder()};

    DiaryFixture();
    ~DiaryFixture();

    Field* docs(const char* name) const;
    Field* crew(const char* name) const;

    void addDay(const QDateTime& date, const QList<QPair<const char*, QString>>& sections = {});
    void addCrew(const QString& name, const QVariant& total, const QString& charge = QString());
    QList<QDate> shownDates() const;
    qlonglong storedCount(const QString& table) const;
};
