#pragma once

#include "core/AppSettings.h"

#include <QString>

// Where the program keeps its live data (the user registry, the users' diaries
// and keyword histories, the settings) and where it finds the empty templates it
// ships. The two never share a file: a build or an install only ever writes
// templates.
class DataFolder {
public:
    // Both folders end in a path separator once stored.
    DataFolder(const QString& root, const QString& templates);

    const QString& root() const { return m_root; }
    QString registryPath() const;
    QString usersDataPath() const;
    QString diaryPath(const QString& fileName) const;
    QString settingsPath() const;
    AppSettings settings() const;

    QString registryTemplatePath() const;
    QString diaryTemplatePath() const;

    // The templates beside the executable (a build tree), or in
    // <prefix>/share/quillon/CommData relative to it (an install).
    static QString templateFolder(const QString& programFolder);
    // The data folder, in this order: the one given on the command line, the one
    // in QUILLON_DATA_DIR, the program folder when it is writable and holds a
    // file named "portable", the user's application data folder.
    static DataFolder choose(const QString& commandLineFolder, const QString& programFolder);

    // Makes the folder ready for use, owner-only: creates what is missing,
    // copies the empty registry in when there is none, moves the data of an
    // earlier version from programFolder (by copy, checked, leaving the old files
    // alone), tightens the access of files already there and removes the empty
    // diaries that killed registrations left. Returns a notice for the user when
    // data was moved, when such a diary holds data (once for each), or when the
    // folder is on a read-only medium (then it is used as it is, for reading);
    // otherwise an empty text. Raises DataError when the folder cannot be used.
    QString prepare(const QString& programFolder) const;

    // Whether the folder is on a medium that cannot be written: its diaries can
    // be read, printed and exported, but nothing can be changed.
    bool isReadOnly() const;
    // What the user is told about such a folder.
    QString readOnlyNotice() const;

    // The database server's password typed in for this run, when the
    // server asked for one; kept in memory only, never written anywhere.
    const QString& serverPassword() const { return m_serverPassword; }
    void setServerPassword(const QString& password) { m_serverPassword = password; }

private:
    QString migrateFrom(const QString& programFolder) const;
    QString clearStrayDiaries() const;

    QString m_root;
    QString m_templates;
    QString m_serverPassword;
};
