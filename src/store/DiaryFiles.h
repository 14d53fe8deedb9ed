#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

class DataFolder;
class QTemporaryFile;
class VanishingFile;

// Diary files on disk: copies that never leave a half-written file under the
// final name and never replace a file that is there.
namespace DiaryFiles {

// Copies source to target through a temporary file in target's folder, renamed
// at the end. Raises DataError with the reason when the copy cannot be made.
void copyNew(const QString& source, const QString& target);

// Copies a shipped template (keyed with the default database password) to
// target, keyed with password, the same way as CopyNew: never replacing a file,
// on disk under its final name before this returns.
void copyTemplate(const QString& templatePath, const QString& target, const QString& password);

// A diary made from the shipped template, keyed with password, under a part
// name beside target (<target>.XXXXXX, which RemoveStaleParts knows as a part
// left behind), on disk and closed. The file goes when the returned object
// does, unless PutInPlace took it. Raises DataError with the reason.
std::unique_ptr<QTemporaryFile> newDiaryPart(const QString& templatePath, const QString& target,
                                             const QString& password);

// Renames part over target in one step: target is then either the file that
// was there or part, never a mixture. Raises DataError with the reason.
void putInPlace(QTemporaryFile& part, const QString& target);

// A new user's diary in the data folder's UsersData, a copy of the diary
// template keyed with the folder's password, not yet under a name of its own:
// it is gone when the returned object is, or the process, unless
// PlaceUserDiary named it. Making it takes a while (keying); it needs no
// registry. Raises DataError naming the folder and the reason.
std::unique_ptr<VanishingFile> newUserDiary(const DataFolder& folder);

// Gives a diary from NewUserDiary its name, UsersData/<fileName>, on disk
// before this returns. Never replaces a file. Raises DataError naming the
// diary and the reason.
void placeUserDiary(VanishingFile& diary, const DataFolder& folder, const QString& fileName);

// Raises DataError naming path and saying why, unless path is a diary this
// program could have written itself: a whole database keyed with password, of
// this program's layout version or an older one, that holds exactly the
// tables, indexes and trigger of an empty diary of its version (no other
// trigger, view or object, no other key or constraint) and in them only values
// of the kinds the diary stores. Reads the file only.
void checkDiaryFile(const QString& path, const QString& password);

// Writes a copy of the diary at livePath, as stored, to targetPath, replacing a
// copy that is there. The copy is made and checked under a temporary name in
// the target's folder and renamed into place at the end. Raises DataError with
// the reason; targetPath is then as it was.
void exportDiary(const QString& livePath, const QString& targetPath, const QString& password);

// Keys the closed diary at livePath anew: newPassword opens it afterwards,
// oldPassword no longer. A copy keyed with newPassword is written and checked
// (as CheckDiaryFile does) under a temporary name beside the diary and renamed
// over it at the end, so that the diary opens with one of the two passwords
// whenever the work stops. Raises DataError with the reason; the diary is then
// as it was.
void rekeyDiary(const QString& livePath, const QString& oldPassword, const QString& newPassword);

// Where a backup of the diary at livePath made at moment is kept:
// <diary>.<yyyyMMdd-HHmmss>.bak beside it. A second backup within the same
// second takes the next free <diary>.<yyyyMMdd-HHmmss>-<n>.bak, n from 2.
QString backupPath(const QString& livePath, const QDateTime& moment);

struct Backup {
    QString path;     // the backup file; the backup's schema for a diary on the server
    QDateTime made;   // as its name gives it
    qint64 size = 0;  // bytes
    qint64 days = -1; // days stored in it; -1 when it cannot be read
};

// The backups of the diary at livePath, newest first, each opened with
// password to count its days.
QList<Backup> listBackups(const QString& livePath, const QString& password);

// Replaces the closed diary at livePath with a copy of sourcePath. The diary it
// replaces becomes a backup (BackupPath at Clock::now(), owner-only), and then
// the oldest backups beyond keep (at least the new one) are removed. The copy is
// made and checked (as CheckDiaryFile does) under a temporary name beside the
// diary and renamed over it at the end. Returns the new backup's path, empty
// when there was no diary at livePath. Raises DataError with the reason; the
// diary at livePath is then the one that was there.
QString importDiary(const QString& sourcePath, const QString& livePath, const QString& password, int keep);

// Puts one of the diary's backups back in place of the closed diary at
// livePath, the same way ImportDiary does: the diary it replaces becomes a
// backup first. Raises DataError with the reason; the diary is then unchanged.
QString restoreDiary(const QString& backupPath, const QString& livePath, const QString& password, int keep);

// Removes the temporary copies that an import, restore or backup of the diary
// at livePath left beside it when it was cut short: the files named
// <diary>.XXXXXX or <diary>.bak.XXXXXX (six letters or digits). The diary, its
// backups and every other file stay.
void removeStaleParts(const QString& livePath);

} // namespace DiaryFiles
