#pragma once

#include <QString>

// The file pickers' answers of the tests: each picker takes the next answer
// queued; with none queued it is cancelled. Installed with the message-box
// recorder by GUI_TEST_MAIN.
namespace FileAnswers {

void install();
// The answer of the next picker (empty: cancelled), optionally with the filter
// chosen in it. A picker of several files takes them as one answer, a line each.
void setNextFileName(const QString& fileName, const QString& selectedFilter = {});
// How many pickers have been asked since the last clear().
int asked();
// Forgets the answers not used yet and the pickers asked.
void clear();

} // namespace FileAnswers
