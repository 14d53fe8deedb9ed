#pragma once

#include <QString>
#include <QStringList>

// Puts item first in the list file at path (most recent first, case-insensitive
// duplicates kept where they are) and returns the list as written. Raises
// DataError when the file cannot be read or written.
QStringList addRecentItem(const QString& item, const QString& path);

// Lines of text: each ends at CR LF, a lone CR or a lone LF; a last line without
// an ending still counts, and a final line ending adds no empty line.
QStringList splitTextLines(const QString& text);
// Every line followed by CR LF.
QString joinTextLines(const QStringList& lines);

// Reads a text file of lines ended by CR LF, a lone CR or a lone LF; UTF-8.
// Raises DataError when the file cannot be read.
QStringList loadTextLines(const QString& path);
// Writes the lines, each ended by CR LF, in UTF-8. Raises DataError on failure.
void saveTextLines(const QStringList& lines, const QString& path);
