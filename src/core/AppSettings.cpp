/*
 * Reads and writes one INI settings file. Each accessor opens a new QSettings on the stored path,
 * so nothing is cached and every read sees the file as it is now. Reads fall back to a default
 * when a key is missing or out of range. Per-user values live under groups or keys built from the
 * user's diary stamp. Most setters call sync and raise DataError when the file could not be
 * written; setSectionsHeight does not check.
 */
#include "core/AppSettings.h"

#include "core/DataError.h"

#include <QSettings>
#include <sodium.h>

AppSettings::AppSettings(QString path) : m_path(std::move(path)) {}

// Group and name are joined by a slash; for example, Database/Password reads Password in the
// [Database] section.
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

QString AppSettings::serverConnection() const {
    // An unquoted value with a comma, as a list of hosts has, reads as a list.
    const QVariant server = value("Database/Server", QString());
    // QSettings reads an unquoted server = a,b as a list of two strings; joining them with a comma
    // gives back a,b as written.
    if (server.typeId() == QMetaType::QStringList)
        return server.toStringList().join(QLatin1Char(',')).trimmed();
    return server.toString().trimmed();
}

QString AppSettings::homePage() const {
    return value("General/HomePage", QStringLiteral("https://quillon.example.org/")).toString();
}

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

namespace {

QString carryGroup(const QString& userStamp) {
    return QStringLiteral("CarryForward-") + userStamp;
}

} // namespace

CarryForward AppSettings::carryForward(const QString& userStamp) const {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(carryGroup(userStamp));
    CarryForward choice;
    // Only a missing key keeps the default of section 8. A key that is present but empty, which
    // setCarryForward writes for an empty choice, yields no sections.
    if (settings.contains(QStringLiteral("Sections"))) {
        choice.sections.clear();
        for (const QString& number : settings.value(QStringLiteral("Sections")).toStringList()) {
            bool ok = false;
            const int section = number.toInt(&ok);
            // Entries that are not numbers, fall outside 1..8 or repeat are dropped; for example,
            // 3,x,9,3,8 gives 3 and 8 in that order.
            if (ok && section >= 1 && section <= 8 && !choice.sections.contains(section))
                choice.sections.append(section);
        }
    }
    // Each flag keeps its default when its key is absent.
    choice.attendance = settings.value(QStringLiteral("Attendance"), choice.attendance).toBool();
    choice.item = settings.value(QStringLiteral("Item"), choice.item).toBool();
    choice.part = settings.value(QStringLiteral("Part"), choice.part).toBool();
    choice.problem = settings.value(QStringLiteral("Problem"), choice.problem).toBool();
    return choice;
}

void AppSettings::setCarryForward(const QString& userStamp, const CarryForward& choice) const {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(carryGroup(userStamp));
    QStringList sections;
    // Sections are stored as decimal strings; for example, {2,8} becomes the list 2,8, which
    // carryForward parses back.
    for (int section : choice.sections)
        sections << QString::number(section);
    // An empty list is kept as such, apart from a missing key.
    settings.setValue(QStringLiteral("Sections"), sections.isEmpty() ? QVariant(QString()) : QVariant(sections));
    settings.setValue(QStringLiteral("Attendance"), choice.attendance);
    settings.setValue(QStringLiteral("Item"), choice.item);
    settings.setValue(QStringLiteral("Part"), choice.part);
    settings.setValue(QStringLiteral("Problem"), choice.problem);
    settings.endGroup();
    // Calling sync now makes status report the outcome of this write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw DataError(QStringLiteral("无法保存设置文件“%1”。").arg(m_path));
}

namespace {

QString sectionsHeightKey(const QString& userStamp) {
    return QStringLiteral("MainWindow-%1/SectionsHeight").arg(userStamp);
}

} // namespace

int AppSettings::sectionsHeight(const QString& userStamp) const {
    const QSettings settings(m_path, QSettings::IniFormat);
    bool ok = false;
    const int height = settings.value(sectionsHeightKey(userStamp)).toInt(&ok);
    // A value that is unreadable, zero, negative or above 10000 reads as 0, the value for not yet
    // set.
    return ok && height > 0 && height <= 10000 ? height : 0;
}

void AppSettings::setSectionsHeight(const QString& userStamp, int height) const {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(sectionsHeightKey(userStamp), height);
}

namespace {

int degreesSetting(const QSettings& settings, const QString& key, int fallback) {
    bool ok = false;
    const int degrees = settings.value(key).toInt(&ok);
    // Each key falls back on its own, so a bad ColdAt leaves HotAt as read.
    return ok && degrees >= -60 && degrees <= 60 ? degrees : fallback;
}

} // namespace

StatsThresholds AppSettings::statsThresholds() const {
    const QSettings settings(m_path, QSettings::IniFormat);
    const StatsThresholds defaults;
    return {degreesSetting(settings, QStringLiteral("Statistics/ColdAt"), defaults.cold),
            degreesSetting(settings, QStringLiteral("Statistics/HotAt"), defaults.hot)};
}

void AppSettings::setStatsThresholds(const StatsThresholds& thresholds) const {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Statistics/ColdAt"), thresholds.cold);
    settings.setValue(QStringLiteral("Statistics/HotAt"), thresholds.hot);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw DataError(QStringLiteral("无法保存设置文件“%1”。").arg(m_path));
}

QStringList AppSettings::reportedStrayDiaries() const {
    return value("UsersData/ReportedStrays", QStringList()).toStringList();
}

void AppSettings::setReportedStrayDiaries(const QStringList& fileNames) const {
    QSettings settings(m_path, QSettings::IniFormat);
    // An empty list removes the key, and reportedStrayDiaries then returns its empty default.
    if (fileNames.isEmpty())
        settings.remove(QStringLiteral("UsersData/ReportedStrays"));
    else
        settings.setValue(QStringLiteral("UsersData/ReportedStrays"), fileNames);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw DataError(QStringLiteral("无法保存设置文件“%1”。").arg(m_path));
}
