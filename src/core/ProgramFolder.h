#pragma once

#include <QString>
#include <QtGlobal>

// The folder of the executable, ending in a path separator. Tests point it at a
// temporary folder of their own with setProgramFolder(), a test hook.
QString programFolder();
void setProgramFolder(const QString& folder);

// The system folder for temporary files, ending in a path separator.
QString tempFolder();

// Waits strictly longer than the given milliseconds while events keep being
// processed. Between events the thread sleeps rather than spinning.
void delayProcessingEvents(quint32 milliseconds);
