#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// What 复制前一天 carries from the latest day to the new one: sections by
// number (1..8, in the tabs' order; 8 is 施工机具) and, besides the crew of
// every crew row, which of the row's fields.
struct CarryForward {
    QList<int> sections{8};
    bool attendance = true; // 出勤人数
    bool item = true;       // 施工项目
    bool part = true;       // 施工部位
    bool problem = true;    // 施工情况

    bool operator==(const CarryForward&) const = default;
};

// The temperatures at which a day counts as cold or hot in the statistics: at
// or below `cold`, at or above `hot`, degrees Celsius, either reading of the day.
struct StatsThresholds {
    int cold = 5;
    int hot = 35;

    bool operator==(const StatsThresholds&) const = default;
};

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

    // The libpq connection string of the database server (Database/Server);
    // empty when the data stay in local files.
    QString serverConnection() const;

    // The maker's web site, opened from the help menu.
    QString homePage() const;

    // Cost of hashing a user's password; libsodium's interactive limits by default.
    unsigned long long passwordOpsLimit() const;
    size_t passwordMemLimit() const;

    // How many diaries replaced by an import or restore are kept as backups.
    int backupKeep() const;

    // A user's choice of what 复制前一天 carries, by the stamp of his diary file;
    // the defaults until he chooses.
    CarryForward carryForward(const QString& userStamp) const;
    // Raises DataError when the settings file cannot be written.
    void setCarryForward(const QString& userStamp, const CarryForward& choice) const;

    // The height a user gave the main window's sections above the crew rows,
    // by the stamp of his diary file; 0 until he moves the splitter.
    int sectionsHeight(const QString& userStamp) const;
    // A settings file that cannot be written keeps the height for the session
    // only; nothing else depends on it.
    void setSectionsHeight(const QString& userStamp, int height) const;

    // The thresholds of cold and hot days (Statistics/ColdAt, Statistics/HotAt);
    // a value that is no whole number from -60 to 60 reads as its default.
    StatsThresholds statsThresholds() const;
    // Raises DataError when the settings file cannot be written.
    void setStatsThresholds(const StatsThresholds& thresholds) const;

    // The diary files in UsersData that no user's registry row names but that
    // hold data, as the user has been told of them already.
    QStringList reportedStrayDiaries() const;
    // Raises DataError when the settings file cannot be written.
    void setReportedStrayDiaries(const QStringList& fileNames) const;

private:
    QVariant value(const char* key, const QVariant& fallback) const;

    QString m_path;
};
