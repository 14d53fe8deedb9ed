#include "shell/AppSettings.h"

#include "shell/UnitGlobal.h"

#include <QSettings>
#include <sodium.h>

namespace {

QVariant value(const char* key, const QVariant& fallback) {
    const QSettings settings(AppSettings::settingsPath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), fallback);
}

} // namespace

namespace AppSettings {

QString settingsPath() {
    return ProgramFolder() + QStringLiteral("quillon.ini");
}

QString databasePassword() {
    return value("Database/Password", QStringLiteral("839")).toString();
}

QString homePage() {
    return value("General/HomePage", QStringLiteral("https://quillon.example.org/")).toString();
}

unsigned long long passwordOpsLimit() {
    return value("Security/PasswordOpsLimit", static_cast<qulonglong>(crypto_pwhash_OPSLIMIT_INTERACTIVE))
        .toULongLong();
}

size_t passwordMemLimit() {
    return value("Security/PasswordMemLimit", static_cast<qulonglong>(crypto_pwhash_MEMLIMIT_INTERACTIVE))
        .toULongLong();
}

int backupKeep() {
    return value("Backup/Keep", 10).toInt();
}

} // namespace AppSettings
