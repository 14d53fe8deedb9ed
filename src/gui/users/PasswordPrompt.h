#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

// Asks for the signed-in user's password before work that needs it (signing
// days, changing the password), and with askReason for a reason as well. The
// password is cleared when the dialog goes; an empty password or reason is
// refused with a message and the dialog stays.
class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    PasswordPrompt(const QString& title, const QString& text, QWidget* parent = nullptr);
    ~PasswordPrompt() override;

    // Adds a required field for a reason, captioned caption, above the password.
    void askReason(const QString& caption);

    QString password() const;
    QString reason() const;

    void accept() override;

private:
    QLineEdit* m_password;
    QPlainTextEdit* m_reason = nullptr;
};
