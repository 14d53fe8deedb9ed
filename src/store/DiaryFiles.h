#pragma once

#include <QString>

class DataFolder;

// Diary files on disk: copies that never leave a half-written file under the
// final name and never replace a file that is there.
namespace DiaryFiles {

// Copies source to target through a temporary file in target's folder, renamed
// at the end. Raises DataError with the reason when the copy cannot be made.
void CopyNew(const QString& source, const QString& target);

// Copies a shipped template (keyed with the default database password) to
// target, keyed with password, the same way as CopyNew: never replacing a file,
// on disk under its final name before this returns.
void CopyTemplate(const QString& templatePath, const QString& target, const QString& password);

// Makes a user's diary, UsersData/<fileName> in the data folder, as a copy of
// the diary template that has reached the disk under its final name before this
// returns. Never replaces a file. Raises DataError naming the diary and the reason.
void CreateUserDiary(const DataFolder& folder, const QString& fileName);

// Raises DataError saying why, unless path is a diary this program can open:
// a whole database keyed with password that holds the diary tables with all
// their columns. Reads the file only.
void CheckDiaryFile(const QString& path, const QString& password);

// Writes a copy of the diary at livePath, as stored, to targetPath, replacing a
// copy that is there. The copy is made and checked under a temporary name in
// the target's folder and renamed into place at the end. Raises DataError with
// the reason; targetPath is then as it was.
void ExportDiary(const QString& livePath, const QString& targetPath, const QString& password);

// Where an import keeps the diary it replaced: one file beside the diary.
QString BackupPath(const QString& livePath);

// Replaces the closed diary at livePath with a copy of sourcePath, keeping the
// diary it replaces at BackupPath(livePath). The copy is made and checked (as
// CheckDiaryFile does) under a temporary name beside the diary and renamed over
// it at the end. Raises DataError with the reason; the diary at livePath
// is then the one that was there.
void ImportDiary(const QString& sourcePath, const QString& livePath, const QString& password);

} // namespace DiaryFiles
