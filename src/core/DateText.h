#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The locale whose date formats the program shows: the system's.
QLocale dateLocale();
// The date as the program shows it: the system's short date format.
QString shortDateText(const QDate& date);

// How many entries and how many dates some days of a diary hold, worded alike
// wherever they are counted: "6 篇日记，5 天" when one date has two entries.
QString diaryCountText(qsizetype entries, qsizetype dates);

// 1..6 give the numerals, 7 gives the character for Sunday; 0, 8 and 9 give
// their numerals; any other value leaves target unchanged.
void digitToChinese(unsigned number, QString& target);
