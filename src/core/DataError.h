#pragma once

#include <QString>
#include <exception>

// The one exception type of the database and file layers. Its message is meant
// for the user: the application's error box shows it as it stands. The details,
// when there are any, say what the engine reported and on which statement; they
// are for the log and are never shown.
class DataError : public std::exception {
public:
    explicit DataError(QString message, QString details = QString());

    const QString& message() const noexcept { return m_message; }
    const QString& details() const noexcept { return m_details; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QString m_details;
    QByteArray m_utf8;
};

// A write refused because another computer changed or deleted the row since it
// was read, or replaced the whole diary (Replaced: an import or a restore);
// the pending edit stays as it was. Its message asks whether to read the row,
// or for Replaced the diary, anew.
class ConflictError : public DataError {
public:
    enum Kind { Changed, Deleted, Replaced };
    ConflictError(Kind kind, QString message, QString details = QString());

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
