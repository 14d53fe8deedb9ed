/*
 * Routes each file picker either to the presenter set by setPresenter or to the platform's static
 * QFileDialog calls. With a presenter set, each call packs its arguments into a Request, and the
 * Answer is unpacked as the platform call would return it. Single-file pickers get the first name
 * and have the chosen filter written back, while getOpenFileNames gets the whole list.
 */
#include "gui/widgets/FileDialog.h"

#include <QFileDialog>

namespace {

// Set by tests only.
FileDialog::Presenter presenter;

// The presenter's answer, as the platform's dialog would have returned it.
QString firstName(const FileDialog::Answer& answer, QString* selectedFilter) {
    // An empty answered filter leaves the caller's proposed filter as it was.
    if (selectedFilter && !answer.selectedFilter.isEmpty())
        *selectedFilter = answer.selectedFilter;
    // value(0) gives an empty string for an empty list, which is what a cancelled picker returns.
    return answer.fileNames.value(0);
}

} // namespace

QString FileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                    QString* selectedFilter) {
    if (presenter)
        return firstName(presenter({Kind::OpenFile, caption, {}, filter, selectedFilter ? *selectedFilter : QString()}),
                         selectedFilter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter, selectedFilter);
}

QStringList FileDialog::getOpenFileNames(QWidget* parent, const QString& caption, const QString& filter) {
    if (presenter)
        return presenter({Kind::OpenFiles, caption, {}, filter, {}}).fileNames;
    return QFileDialog::getOpenFileNames(parent, caption, QString(), filter);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                    const QString& filter, QString* selectedFilter) {
    if (presenter)
        return firstName(
            presenter({Kind::SaveFile, caption, fileName, filter, selectedFilter ? *selectedFilter : QString()}),
            selectedFilter);
    return QFileDialog::getSaveFileName(parent, caption, fileName, filter, selectedFilter);
}

void FileDialog::setPresenter(Presenter newPresenter) {
    // An empty std::function makes every call fall back to the platform dialogs again.
    presenter = std::move(newPresenter);
}
