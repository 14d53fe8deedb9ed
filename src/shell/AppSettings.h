#pragma once

#include <QString>
#include <QVariant>

// Settings read from one "quillon.ini". Every value has a default, so a missing
// file or key is no error.
class AppSettings {
public:
    explicit AppSettings(QString path);

    const QString& path() const { return m_path; }

    // Password that every database file of the program is keyed with.
    QString databasePassword() const;
    // The password the shipped templates are keyed with, and the default of databasePassword().
    static QString defaultDatabasePassword();

    // The maker's web site, opened from the help menu.
    QString homePage() const;

    // Cost of hashing a user's password; libsodium's interactive limits by default.
    unsigned long long passwordOpsLimit() const;
    size_t passwordMemLimit() const;

    // How many diaries replaced by an import or restore are kept as backups.
    int backupKeep() const;

private:
    QVariant value(const char* key, const QVariant& fallback) const;

    QString m_path;
};
