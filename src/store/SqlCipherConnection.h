#pragma once

#include "store/Connection.h"

#include <memory>

struct sqlite3;

// A database file encrypted with SQLCipher. Files use the rollback journal with
// full synchronous writes, so a closed file is always one consistent file.
class SqlCipherConnection final : public Connection {
public:
    // The largest key a row gets: the program keeps keys as 32-bit integers,
    // and a diary with a larger one fails its own check.
    static constexpr qint64 MaxKey = 2147483647;

    ~SqlCipherConnection() override;

    // Opens an existing file; never creates one. Raises DataError when the file
    // is missing, locked, not a database or keyed with another password.
    static std::unique_ptr<SqlCipherConnection> open(const QString& path, const QString& password);
    // Creates a new, empty file. Raises DataError when the file already exists.
    static std::unique_ptr<SqlCipherConnection> create(const QString& path, const QString& password);
    // Opens an existing file for reading only, to look at a file that is not
    // ours yet without changing it. Raises DataError as open does.
    static std::unique_ptr<SqlCipherConnection> openReadOnly(const QString& path, const QString& password);

    // Writes a copy of the whole database with its version number
    // (user_version), as one read sees it, into the empty file at path, keyed
    // with password. Raises DataError; the file is then
    // left partly written for the caller to remove.
    void exportTo(const QString& path, const QString& password);
    // Keys the whole file with password from now on.
    void rekey(const QString& password);

    QueryResult select(const QString& sql, const QVariantList& params = {}) override;
    ExecResult execute(const QString& sql, const QVariantList& params = {}) override;
    void executeScript(const QString& sql) override;
    void transaction(const std::function<void()>& work) override;
    bool hasTable(const QString& table) override;
    QString path() const override { return m_path; }

private:
    SqlCipherConnection(sqlite3* db, QString path);
    // Raises DataError unless path is a file that is not empty.
    static void checkExisting(const QString& path);
    static std::unique_ptr<SqlCipherConnection> connect(const QString& path, const QString& password, int flags);
    [[noreturn]] void fail(int rc, const QString& sql) const;
    // Raises DataError when a statement since the last transaction gave a row
    // a key the program cannot keep (see KeyGuard in the source).
    void checkKeys() const;

    sqlite3* m_db;
    QString m_path;
    // The table of the first row given a key beyond MaxKey in the open
    // transaction; empty when there is none.
    QString m_keyBeyond;
};
