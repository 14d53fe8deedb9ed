#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Session;
class UserRegistry;

// The edits, the note field and the Cancel and Help buttons that the new-user
// and the modify dialogs share, at the same places and with the same limits.
struct UserFields {
    QLineEdit* nameEdit;
    QLineEdit* passwordEdit;
    QLineEdit* confirmEdit;
    QLineEdit* positionEdit;
    QLineEdit* projectEdit;
    QPlainTextEdit* notesEdit;
    QPushButton* cancelButton;
};

// Builds the shared fields on the dialog: the frame around name, passwords and
// position (named bevelName), the note group (groupName, captioned with its
// mnemonic), the dialog's own button (action) above Cancel and Help, in tab order.
UserFields buildUserFields(QDialog* dialog, const QString& bevelName, const QString& groupName, QPushButton* action);
// A caption at x, y; buddy takes the focus by its mnemonic.
QLabel* addUserLabel(QDialog* dialog, const QString& name, const QString& caption, int x, int y, QWidget* buddy);
// Places a caption in its font at x, y.
void placeLabel(QLabel* label, int x, int y);
void setNavy(QWidget* widget);

// The note field holds one note per line.
QStringList memoLines(const QPlainTextEdit* memo);
void setMemoLines(QPlainTextEdit* memo, const QStringList& lines);

// Registers a user: checks the fields, adds him to the registry, makes his diary
// from the template and signs him in; the dialog closes only when all of that
// succeeded.
class NewUserDialog : public QDialog {
    Q_OBJECT
public:
    NewUserDialog(UserRegistry& registry, Session& session, QWidget* parent = nullptr);
    ~NewUserDialog() override;

    // Both password edits take only the keys FilterKeyChar lets through.
    void filterPasswordKey(QChar& key);
    void registerUser();
    void cancel();

private:
    void showUserCount();

    UserFields m_fields;
    QLabel* m_userCount;
    UserRegistry& m_registry;
    Session& m_session;
};
