#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every file picker of the program goes through here. Tests queue the answers
// instead, so that no test ever waits on a modal window.
class FileDialog {
public:
    // The chosen file, or an empty text when the picker was cancelled.
    // selectedFilter, when given, proposes a filter and returns the one chosen.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   QString* selectedFilter = nullptr);
    // Several files to open; none when the picker was cancelled. Tests queue
    // the names as one answer, a line each.
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& filter);
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                   const QString& filter, QString* selectedFilter = nullptr);

    // Tests: the answer of the next picker, one picker each (empty: cancelled),
    // optionally with the filter chosen in it.
    static void setNextFileName(const QString& fileName, const QString& selectedFilter = {});
    // How many pickers have been asked so far, and forgetting any unused answers.
    static int asked();
    static void clear();
};
