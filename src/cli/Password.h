#pragma once

#include <QString>

// A user's password as read, wiped when it goes out of scope.
class Password {
public:
    explicit Password(QString text) : m_text(std::move(text)) {}
    ~Password();
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

enum class PasswordSource {
    // Standard input is the user's terminal: prompt on stderr, read without echo.
    Terminal,
    // Standard input is a pipe or file: one line, its line end dropped.
    StandardInput,
};

// Reads one line of password; never from the command line, so that it shows up
// in no process list or shell history. Throws CommandFailure when there is none
// to read, or when a terminal is asked for and standard input is not one.
Password promptForPassword(PasswordSource source, const QString& prompt);
