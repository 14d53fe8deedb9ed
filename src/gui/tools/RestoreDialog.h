#pragma once

#include "store/DiaryFiles.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QModelIndex;
class QPushButton;
class QTreeWidget;

// Lists the backups of the user's diary, newest first, with the time each was
// made, its number of days and its size (of the file, or on the server), and
// picks the one to put back. A
// backup that cannot be read shows as damaged and cannot be picked. The
// restore itself is the caller's: the dialog ends accepted, after the user
// confirmed, with chosenPath() set.
class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    explicit RestoreDialog(const QList<DiaryFiles::Backup>& backups, QWidget* parent = nullptr);

    // The backup picked (its Backup::path), or empty.
    const QString& chosenPath() const { return m_chosen; }

    void restoreChosen();

private:
    // The row of the current backup when it can be restored, else -1.
    int restorableRow() const;
    void backupDoubleClicked(const QModelIndex& index);

    QList<DiaryFiles::Backup> m_backups;
    QString m_chosen;
    QLabel* m_caption;
    QTreeWidget* m_backupList;
    QPushButton* m_restore;
    QPushButton* m_close;
};
