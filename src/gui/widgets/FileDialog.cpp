#include "gui/widgets/FileDialog.h"

#include <QFileDialog>
#include <QQueue>

namespace {

struct Answer {
    QString fileName;
    QString filter;
};

QQueue<Answer> answers;
int askedCount = 0;

// Takes a queued answer when there is one.
bool queued(QString& fileName, QString* selectedFilter) {
    ++askedCount;
    if (answers.isEmpty())
        return false;
    const Answer answer = answers.dequeue();
    fileName = answer.fileName;
    if (selectedFilter && !answer.filter.isEmpty())
        *selectedFilter = answer.filter;
    return true;
}

} // namespace

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                    QString* selectedFilter) {
    QString fileName;
    if (queued(fileName, selectedFilter))
        return fileName;
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter, selectedFilter);
}

QStringList FileDialog::getOpenFileNames(QWidget* parent, const QString& caption, const QString& filter) {
    QString fileNames;
    if (queued(fileNames, nullptr))
        return fileNames.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                    const QString& filter, QString* selectedFilter) {
    QString chosen;
    if (queued(chosen, selectedFilter))
        return chosen;
    return QFileDialog::getSaveFileName(parent, caption, fileName, filter, selectedFilter);
}

void FileDialog::setNextFileName(const QString& fileName, const QString& selectedFilter) {
    answers.enqueue({fileName, selectedFilter});
}

int FileDialog::asked() {
    return askedCount;
}

void FileDialog::clear() {
    answers.clear();
    askedCount = 0;
}
