#pragma once

#include <QString>

// Diary files on disk: copies that never leave a half-written file under the
// final name and never replace a file that is there.
namespace DiaryFiles {

// Copies source to target through a temporary file in target's folder, renamed
// at the end. Raises DataError with the reason when the copy cannot be made.
void CopyNew(const QString& source, const QString& target);

// Makes a user's diary, UsersData/<fileName>, as a copy of the diary template,
// creating UsersData (one level) when it is missing. Raises DataError naming the
// diary and the reason.
void CreateUserDiary(const QString& fileName);

} // namespace DiaryFiles
