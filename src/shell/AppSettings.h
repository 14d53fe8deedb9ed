#pragma once

#include <QString>

// Settings read from "quillon.ini" in the program folder. Every value has a
// default, so a missing file or key is no error.
namespace AppSettings {

QString settingsPath();

// Password that every database file of the program is keyed with.
QString databasePassword();

// The maker's web site, opened from the help menu.
QString homePage();

// Cost of hashing a user's password; libsodium's interactive limits by default.
unsigned long long passwordOpsLimit();
size_t passwordMemLimit();

// How many diaries replaced by an import or restore are kept as backups.
int backupKeep();

} // namespace AppSettings
