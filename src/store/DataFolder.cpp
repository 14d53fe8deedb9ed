#include "store/DataFolder.h"

#include "core/DataError.h"
#include "core/ProgramFolder.h"
#include "store/DiaryFiles.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "store/VanishingFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString withSlash(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Creates folder when missing and leaves it to its owner alone. False when the
// folder is on a medium that cannot be written (its access cannot change then,
// and nobody can change the data in it either).
bool makeOwnerOnlyFolder(const QString& folder) {
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw DataError(QStringLiteral("无法创建数据文件夹 %1。").arg(native(folder)));
    if (::chmod(QFile::encodeName(folder).constData(), S_IRWXU) == 0)
        return true;
    if (errno == EROFS)
        return false;
    throw DataError(QStringLiteral("无法设置数据文件夹 %1 的访问权限：%2").arg(native(folder), qt_error_string(errno)));
}

// Takes group and other access away from the plain files directly in folder;
// links are never followed.
void tightenFiles(const QString& folder) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        const QByteArray name = QFile::encodeName(file.absoluteFilePath());
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(name.constData(), info.st_mode & S_IRWXU);
    }
}

// Earlier versions left the last section a keyword query examined in a plain
// text file in the shared temporary folder. Nothing reads it; it only leaks.
void removeLegacyScratchFile() {
    const QByteArray name = QFile::encodeName(tempFolder() + QStringLiteral("JrnlMemoString.tmp"));
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::unlink(name.constData());
}

bool hasUsers(const QString& registry, const QString& password) {
    try {
        const auto db = SqlCipherConnection::openReadOnly(registry, password);
        return !db->select(QStringLiteral("SELECT 1 FROM JrnlUsers LIMIT 1")).rows.empty();
    } catch (const DataError&) {
        // A registry that cannot be read is still somebody's data: treat it as live.
        return true;
    }
}

QStringList diaryFiles(const QString& usersData) {
    return QDir(usersData).entryList({QStringLiteral("*.mdb")}, QDir::Files);
}

// The tables of the database at path, by name, with the number of rows of each.
QList<std::pair<QString, qint64>> tableRows(const QString& path, const QString& password) {
    const auto db = SqlCipherConnection::openReadOnly(path, password);
    QList<std::pair<QString, qint64>> rows;
    const QueryResult tables = db->select(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (const SqlRow& row : tables.rows) {
        const QString table = QString::fromUtf8(row.at(0).toByteArray());
        const QString quoted =
            QLatin1Char('"') + QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        const QueryResult count = db->select(QStringLiteral("SELECT count(*) FROM ") + quoted);
        rows.append({table, count.rows.at(0).at(0).toLongLong()});
    }
    return rows;
}

// The number of rows of every table, as one text, to compare a copy with its source.
QString rowCounts(const QString& path, const QString& password) {
    QStringList counts;
    for (const auto& [table, count] : tableRows(path, password))
        counts << table + QLatin1Char('=') + QString::number(count);
    return counts.join(QLatin1Char(','));
}

// Whether the diary at path holds anything at all: a day, a crew or crew row,
// a photo. A file that cannot be read may hold data.
bool holdsData(const QString& path, const QString& password) {
    try {
        const QList<std::pair<QString, qint64>> rows = tableRows(path, password);
        return std::any_of(rows.cbegin(), rows.cend(), [](const auto& table) { return table.second > 0; });
    } catch (const DataError&) {
        return true;
    }
}

// The names registration gives diaries: the eight digits of a stamp.
bool isStampedDiaryName(const QString& fileName) {
    static const QRegularExpression stamped(QStringLiteral("^[0-9]{8}\\.mdb$"));
    return stamped.match(fileName).hasMatch();
}

} // namespace

DataFolder::DataFolder(const QString& root, const QString& templates)
    : m_root(withSlash(root)), m_templates(withSlash(templates)) {}

QString DataFolder::registryPath() const {
    return m_root + Schema::CommDataFolder() + Schema::RegistryFile();
}

QString DataFolder::usersDataPath() const {
    return m_root + Schema::UsersDataFolder();
}

QString DataFolder::diaryPath(const QString& fileName) const {
    return usersDataPath() + fileName;
}

QString DataFolder::settingsPath() const {
    return m_root + QStringLiteral("quillon.ini");
}

AppSettings DataFolder::settings() const {
    return AppSettings(settingsPath());
}

QString DataFolder::registryTemplatePath() const {
    return m_templates + Schema::RegistryFile();
}

QString DataFolder::diaryTemplatePath() const {
    return m_templates + Schema::DiaryTemplateFile();
}

QString DataFolder::templateFolder(const QString& programFolder) {
    const QString beside = withSlash(programFolder) + Schema::CommDataFolder();
    if (QFileInfo::exists(beside + Schema::DiaryTemplateFile()))
        return beside;
    return withSlash(programFolder + QStringLiteral("/../share/quillon/") + Schema::CommDataFolder());
}

DataFolder DataFolder::choose(const QString& commandLineFolder, const QString& programFolder) {
    const QString templates = templateFolder(programFolder);
    if (!commandLineFolder.isEmpty())
        return DataFolder(commandLineFolder, templates);
    const QString fromEnvironment = qEnvironmentVariable("QUILLON_DATA_DIR");
    if (!fromEnvironment.isEmpty())
        return DataFolder(fromEnvironment, templates);
    const QFileInfo program(programFolder);
    if (program.isWritable() && QFileInfo(withSlash(programFolder) + QStringLiteral("portable")).isFile())
        return DataFolder(programFolder, templates);
    return DataFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), templates);
}

QString DataFolder::prepare(const QString& programFolder) const {
    removeLegacyScratchFile();
    if (!makeOwnerOnlyFolder(m_root)) {
        // Only what is there can be used: a missing registry cannot be made.
        if (!QFileInfo::exists(registryPath()))
            throw DataError(
                QStringLiteral("数据文件夹 %1 在只读的存储介质上，其中没有用户登记文件。").arg(native(m_root)));
        return readOnlyNotice();
    }
    QString notice;
    if (!QFileInfo::exists(registryPath()) && withSlash(programFolder) != m_root)
        notice = migrateFrom(withSlash(programFolder));
    makeOwnerOnlyFolder(m_root + Schema::CommDataFolder());
    makeOwnerOnlyFolder(usersDataPath());
    if (!QFileInfo::exists(registryPath())) {
        try {
            DiaryFiles::copyTemplate(registryTemplatePath(), registryPath(), settings().databasePassword());
        } catch (const DataError& e) {
            throw DataError(QStringLiteral("无法创建用户登记文件 %1：%2").arg(native(registryPath()), e.message()));
        }
    }
    for (const QString& folder : QStringList{m_root, m_root + Schema::CommDataFolder(), usersDataPath()})
        tightenFiles(folder);
    const QString strays = clearStrayDiaries();
    if (!strays.isEmpty())
        notice += (notice.isEmpty() ? QString() : QStringLiteral("\n\n")) + strays;
    return notice;
}

bool DataFolder::isReadOnly() const {
    if (::access(QFile::encodeName(m_root).constData(), W_OK) == 0)
        return false;
    return errno == EROFS;
}

QString DataFolder::readOnlyNotice() const {
    return QStringLiteral("数据文件夹 %1 在只读的存储介质上。日记只能查看、打印和导出，不能修改，也不能登记新用户。")
        .arg(native(m_root));
}

// A registration stopped between naming a new diary and storing the registry
// row that names it leaves a diary that nobody can open. Such a file is
// removed when it is as empty as the template makes it; one that holds data
// stays, and the text returned names it, the first time only. The registry is
// held meanwhile, so that no registration stands between its diary and its row.
QString DataFolder::clearStrayDiaries() const {
    const AppSettings appSettings = settings();
    if (!appSettings.serverConnection().isEmpty())
        return QString();
    const QString folder = usersDataPath();
    VanishingFile::sweepFolder(folder);
    const QString password = appSettings.databasePassword();
    QStringList kept;
    try {
        const auto registry = SqlCipherConnection::open(registryPath(), password);
        registry->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
        QSet<QString> named;
        for (const SqlRow& row : registry->select(QStringLiteral("SELECT hd_filename FROM JrnlUsers")).rows)
            named.insert(QString::fromUtf8(row.at(0).toByteArray()).toLower());
        for (const QString& file : QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files | QDir::NoSymLinks)) {
            if (!isStampedDiaryName(file) || named.contains(file.toLower()))
                continue;
            if (holdsData(diaryPath(file), password))
                kept << file;
            else
                QFile::remove(diaryPath(file));
        }
        registry->executeScript(QStringLiteral("ROLLBACK"));
    } catch (const DataError&) {
        // A registry in use or unreadable now is looked at again at the next start.
        return QString();
    }
    const QStringList reported = appSettings.reportedStrayDiaries();
    QStringList fresh;
    for (const QString& file : std::as_const(kept))
        if (!reported.contains(file))
            fresh << file;
    if (kept != reported) {
        try {
            appSettings.setReportedStrayDiaries(kept);
        } catch (const DataError&) {
            // Then it is told again at the next start.
        }
    }
    if (fresh.isEmpty())
        return QString();
    QStringList paths;
    for (const QString& file : std::as_const(fresh))
        paths << native(diaryPath(file));
    return QStringLiteral("以下日记文件没有登记在任何用户名下，但其中保存着数据，本程序没有删除它们：\n%1\n"
                          "如需要其中的数据，请保留这些文件，并把它们导入某个用户的日记。")
        .arg(paths.join(QLatin1Char('\n')));
}

// Copies the live data an earlier version kept in the program folder. Files are
// copied whole under temporary names and never replace one that is there, the
// registry last: a start that is cut short leaves no registry, so the next start
// carries on where this one stopped.
QString DataFolder::migrateFrom(const QString& programFolder) const {
    const QString oldRegistry = programFolder + Schema::CommDataFolder() + Schema::RegistryFile();
    const QString oldUsersData = programFolder + Schema::UsersDataFolder();
    const QString oldSettings = programFolder + QStringLiteral("quillon.ini");
    const QString oldPassword = AppSettings(oldSettings).databasePassword();
    const bool oldRegistryLive = QFileInfo::exists(oldRegistry) && hasUsers(oldRegistry, oldPassword);
    if (!oldRegistryLive && diaryFiles(oldUsersData).isEmpty())
        return QString();

    QStringList copied;
    const auto copy = [&copied](const QString& source, const QString& target) {
        if (QFileInfo::exists(target))
            return;
        DiaryFiles::copyNew(source, target);
        copied << target;
    };
    try {
        if (QFileInfo(oldSettings).isFile())
            copy(oldSettings, settingsPath());
        makeOwnerOnlyFolder(usersDataPath());
        const QFileInfoList files = QDir(oldUsersData).entryInfoList(QDir::Files);
        for (const QFileInfo& file : files)
            if (!file.isSymLink())
                copy(file.absoluteFilePath(), usersDataPath() + file.fileName());
        const QString password = settings().databasePassword();
        for (const QString& diary : diaryFiles(oldUsersData))
            if (rowCounts(oldUsersData + diary, oldPassword) != rowCounts(diaryPath(diary), password))
                throw DataError(QStringLiteral("复制的日记 %1 与原来的不一致。").arg(native(diaryPath(diary))));
        if (QFileInfo::exists(oldRegistry)) {
            makeOwnerOnlyFolder(m_root + Schema::CommDataFolder());
            // The registry goes in under a temporary name until its copy is checked.
            const QString staged = registryPath() + QStringLiteral(".migrating");
            QFile::remove(staged);
            DiaryFiles::copyNew(oldRegistry, staged);
            copied << staged;
            if (rowCounts(oldRegistry, oldPassword) != rowCounts(staged, password))
                throw DataError(QStringLiteral("复制的用户登记文件与原来的不一致。"));
            if (!QFile::rename(staged, registryPath()))
                throw DataError(QStringLiteral("无法写入文件 %1。").arg(native(registryPath())));
            copied.removeLast();
        }
    } catch (const DataError& e) {
        for (const QString& path : std::as_const(copied))
            QFile::remove(path);
        throw DataError(QStringLiteral("无法把以前版本的数据从 %1 复制到 %2，原来的文件没有改变。\n%3")
                            .arg(native(programFolder), native(m_root), e.message()));
    }
    return QStringLiteral("日记数据现在保存在 %1。\n以前版本保存在 %2 中的文件已经复制过来，原来的文件仍然保留。")
        .arg(native(m_root), native(programFolder));
}
