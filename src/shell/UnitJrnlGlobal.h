#pragma once

#include <QString>
#include <QStringList>

// Sign-in state shared by every window and data module. Nothing is notified
// when a value changes; the main window reads it again when it refreshes.
struct TJrnlUser {
    QString Name;
    QString Pass;
    QString Position;
    bool Logined = false;
    QString FileName;
    QString Project;
    QStringList UserNotes;
};

struct TReportInfo {
    QString PaperType;
    bool PrintCredit = false;
    bool PrintPhotos = true; // the day's photos after its one-day sheets
};

extern TJrnlUser CurUser;
extern int CurFieldIndex;
extern QString QueryText;
extern TReportInfo ReportInfo;

// Number of the memo sections 1..8 and their captions and diary fields.
constexpr int SectionCount = 8;
QString SectionCaption(int section);
QString SectionField(int section);

// Lets through backspace, carriage return, '.', digits and ASCII letters; turns
// every other character into the null character, which drops the key press.
void FilterKeyChar(QChar& key);

// Eight digits from today's day number times the time of day.
QString MakeFileStamp();

// 1..6 give the numerals, 7 gives the character for Sunday; 0, 8 and 9 give
// their numerals; any other value leaves target unchanged.
void DigitToChinese(unsigned number, QString& target);

// Puts item first in the list file at path (most recent first, case-insensitive
// duplicates kept where they are). Raises DataError when the file cannot be
// read or written.
void AddRecentItem(const QString& item, const QString& path);

// Lines of text: each ends at CR LF, a lone CR or a lone LF; a last line without
// an ending still counts, and a final line ending adds no empty line.
QStringList SplitTextLines(const QString& text);
// Every line followed by CR LF.
QString JoinTextLines(const QStringList& lines);

// Reads a text file of lines ended by CR LF, a lone CR or a lone LF; UTF-8.
// Raises DataError when the file cannot be read.
QStringList LoadTextLines(const QString& path);
// Writes the lines, each ended by CR LF, in UTF-8. Raises DataError on failure.
void SaveTextLines(const QStringList& lines, const QString& path);
