#pragma once

#include "store/DataFolder.h"
#include "store/DiaryFiles.h"
#include "store/Storage.h"

#include <QList>
#include <QString>
#include <memory>

class PgConnection;

// The copies of one user's diary that the main window makes and takes back:
// diary files exported and imported, and the backups kept of a diary that an
// import or a restore replaces. They work where the data folder keeps the
// diary (Storage): on the file UsersData/<fileName>, with its backups as files
// beside it (DiaryFiles), or on the diary's schema on the server, with its
// backups as schemas beside it (ServerTransfer, ServerSchema). Either way an
// exported or imported copy is a diary file keyed with the data folder's
// database password, checked as DiaryFiles::CheckDiaryFile checks one.
class DiaryCopies {
public:
    // Reads the data folder's settings once. Raises DataError for a file name
    // that is no diary's.
    DiaryCopies(const DataFolder& folder, const QString& fileName);

    // Raises DataError saying why, unless the file at path is a diary that
    // importFrom takes. Reads the file only.
    void checkImport(const QString& path) const;
    // Writes the diary, as it is stored, to targetPath, replacing a copy that
    // is there; made and checked under a temporary name beside it first.
    // Raises DataError; targetPath is then as it was.
    void exportTo(const QString& targetPath) const;
    // Replaces the diary, which must be closed, with the diary file at
    // sourcePath. The diary replaced becomes a backup, and the oldest backups
    // beyond the data folder's Backup/Keep go. Returns where the backup is, as
    // a user would find it: the file, or the server and the backup's moment.
    // Raises DataError; the diary is then the one that was there.
    QString importFrom(const QString& sourcePath) const;

    // The diary's backups, newest first; path names each for restore().
    QList<DiaryFiles::Backup> backups() const;
    // Raises DataError saying why, unless backup is one of the diary's
    // backups that restore() takes. Reads only.
    void checkBackup(const QString& backup) const;
    // Puts the backup back in place of the diary, which must be closed, as
    // importFrom puts a file: the diary replaced becomes a backup first, and
    // where it is is returned as importFrom returns it.
    QString restore(const QString& backup) const;

private:
    std::unique_ptr<PgConnection> openServer(const QString& notDone) const;
    QString serverBackupPlace(const QString& schema) const;

    DataFolder m_folder;
    Storage m_storage;
    QString m_fileName;
    QString m_password;
    int m_keep = 0;
};
