#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every file picker of the program goes through here, so that a test can
// answer instead of a modal window.
class FileDialog {
public:
    // The chosen file, or an empty text when the picker was cancelled.
    // selectedFilter, when given, proposes a filter and returns the one chosen.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   QString* selectedFilter = nullptr);
    // Several files to open; none when the picker was cancelled.
    static QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& filter);
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                   const QString& filter, QString* selectedFilter = nullptr);

    // What a picker is asked for, and what it answered: no names when cancelled.
    enum class Kind { OpenFile, OpenFiles, SaveFile };
    struct Request {
        Kind kind;
        QString caption;
        QString fileName;
        QString filter;
        QString selectedFilter;
    };
    struct Answer {
        QStringList fileNames;
        QString selectedFilter;
    };
    // A test hook: a presenter answers every picker instead of the platform's
    // file dialogs while it is set; an empty one gives them back.
    using Presenter = std::function<Answer(const Request&)>;
    static void setPresenter(Presenter presenter);
};
