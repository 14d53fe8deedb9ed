#pragma once

#include <QDialog>

class QLineEdit;
class Session;
class UserRegistry;

// Shows the text of a password edit as '*' in every style (the platform styles
// draw a bullet of their own).
void showPasswordAsStars(QLineEdit* edit);

// The sign-in dialog: checks that name and password are given and asks the user
// registry; a successful check signs the user in to the session and closes
// the dialog.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(UserRegistry& registry, Session& session, QWidget* parent = nullptr);

    void signIn();
    void cancel();

private:
    QLineEdit* addLabeledEdit(const QString& name, const QString& caption, int x, int y, int width);

    QLineEdit* m_name;
    QLineEdit* m_password;
    UserRegistry& m_registry;
    Session& m_session;
};
