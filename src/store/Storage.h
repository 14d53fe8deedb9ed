#pragma once

#include "store/Connection.h"
#include "store/DataFolder.h"

#include <QString>
#include <memory>

class PgConnection;

// Where the registry and the diaries are kept: the encrypted files of the data
// folder, or the PostgreSQL server that its setting Database/Server names (a
// libpq connection string; empty means the files). The registry and the diary
// of a diary file name open the same way on both, as a Connection on which the
// data sets run unchanged.
class Storage {
public:
    // Reads the data folder's settings once; raises DataError as
    // serverSetting() does.
    explicit Storage(const DataFolder& folder);

    bool onServer() const { return !m_server.isEmpty(); }

    // The user registry: the registry file, or the server's quillon schema.
    std::unique_ptr<Connection> openRegistry() const;
    // The server, in its quillon schema, with the password typed in for this
    // run if any. Only when onServer().
    std::unique_ptr<PgConnection> openServer() const;
    // The diary of fileName, as the registry names it: UsersData/<fileName>,
    // brought up to this version's layout after a cut-short write is cleared
    // away, or the diary's schema on the server, held as the diary it is now
    // (PgConnection::holdDiary). Raises DataError for a name
    // that is no diary's, and when the diary cannot be opened.
    std::unique_ptr<Connection> openDiary(const QString& fileName) const;

    // The connection string of the data folder's setting Database/Server;
    // empty for the files. Raises DataError when it holds a password: the
    // settings file is plain text, and the role's password comes from
    // libpq's own means or is typed in.
    static QString serverSetting(const DataFolder& folder);

    // Raises DataError unless fileName, which comes from the registry, is a
    // plain file name that stays inside UsersData.
    static void checkDiaryName(const QString& fileName);

private:
    DataFolder m_folder;
    QString m_server;
    QString m_password;
};
