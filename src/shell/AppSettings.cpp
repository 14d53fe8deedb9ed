/*
 * Reads each setting on demand from the INI file at the stored path, opening a new QSettings for
 * every lookup so later edits to the file are seen on the next read. Each accessor passes its own
 * default, which comes back whenever the file or the key is absent.
 */
#include "shell/AppSettings.h"

#include <QSettings>
#include <sodium.h>

AppSettings::AppSettings(QString path) : m_path(std::move(path)) {}

QVariant AppSettings::value(const char* key, const QVariant& fallback) const {
    const QSettings settings(m_path, QSettings::IniFormat);
    return settings.value(QLatin1String(key), fallback);
}

QString AppSettings::databasePassword() const {
    return value("Database/Password", defaultDatabasePassword()).toString();
}

QString AppSettings::defaultDatabasePassword() {
    return QStringLiteral("839");
}

QString AppSettings::homePage() const {
    return value("General/HomePage", QStringLiteral("https://quillon.example.org/")).toString();
}

// The libsodium interactive constants are only defaults; a stored value is read back as an
// unsigned 64-bit number.
unsigned long long AppSettings::passwordOpsLimit() const {
    return value("Security/PasswordOpsLimit", static_cast<qulonglong>(crypto_pwhash_OPSLIMIT_INTERACTIVE))
        .toULongLong();
}

size_t AppSettings::passwordMemLimit() const {
    return value("Security/PasswordMemLimit", static_cast<qulonglong>(crypto_pwhash_MEMLIMIT_INTERACTIVE))
        .toULongLong();
}

int AppSettings::backupKeep() const {
    return value("Backup/Keep", 10).toInt();
}
