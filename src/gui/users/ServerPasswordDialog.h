#pragma once

#include <QDialog>

class DataFolder;
class QLabel;
class QLineEdit;

// Asks for the database role's password when the server of the data folder
// wants one that libpq's own means (~/.pgpass, a service file, PGPASSWORD) did
// not give. The password serves this run only.
class ServerPasswordDialog : public QDialog {
    Q_OBJECT

public:
    // refusal is the server's answer to the password typed last; empty the
    // first time.
    explicit ServerPasswordDialog(const QString& refusal, QWidget* parent = nullptr);

    QString password() const;

    // Opens the server's registry once; while the server asks for a password,
    // asks the user and tries again with it, which the data folder then keeps
    // in memory for the run's connections. Returns false when the user gives
    // up. Does nothing on a data folder that keeps its data in files. Raises
    // DataError when the server cannot be reached for another reason.
    static bool unlock(DataFolder& folder, QWidget* parent = nullptr);

private:
    QLineEdit* m_password;
};
