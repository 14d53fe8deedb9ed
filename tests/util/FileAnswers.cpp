/*
 * Canned file-picker answers kept in a process-wide queue. install() routes every FileDialog
 * request to answer(), which counts the request and hands out the oldest queued answer, or an
 * empty one when the queue is empty.
 */
#include "util/FileAnswers.h"

#include "gui/widgets/FileDialog.h"

#include <QQueue>

namespace {

QQueue<FileDialog::Answer> answers;
int askedCount = 0;

FileDialog::Answer answer(const FileDialog::Request&) {
    ++askedCount;
    return answers.isEmpty() ? FileDialog::Answer{} : answers.dequeue();
}

} // namespace

namespace FileAnswers {

void install() {
    FileDialog::setPresenter(answer);
}

void setNextFileName(const QString& fileName, const QString& selectedFilter) {
    // "a\nb" becomes two names; an empty string becomes an empty list, which is a cancel.
    answers.enqueue({fileName.split(QLatin1Char('\n'), Qt::SkipEmptyParts), selectedFilter});
}

int asked() {
    return askedCount;
}

void clear() {
    answers.clear();
    askedCount = 0;
}

} // namespace FileAnswers
