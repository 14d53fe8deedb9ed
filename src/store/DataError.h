#pragma once

#include <QString>
#include <exception>

// The one exception type of the database and file layers. Its message is meant
// for the user: the application's error box shows it as it stands.
class DataError : public std::exception {
public:
    explicit DataError(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};
