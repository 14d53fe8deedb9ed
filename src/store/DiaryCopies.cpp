/*
 * Copies the diary out, replaces it from an imported file or a backup, and lists or checks its
 * backups. Each operation works either on a local file through DiaryFiles or on the database
 * server through ServerTransfer, depending on where the storage keeps the diary. The password and
 * the number of backups to keep are read once from the settings, so every operation uses the same
 * values. Server work first opens a connection through openServer, which puts the operation's own
 * failure message in front of any error from connecting or from the layout check.
 */
#include "store/DiaryCopies.h"

#include "core/DataError.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "store/Storage.h"

#include <QDir>
#include <memory>

DiaryCopies::DiaryCopies(const DataFolder& folder, const QString& fileName)
    : m_folder(folder), m_storage(folder), m_fileName(fileName) {
    // A bad name throws here, before any settings are read or any operation can use the name.
    Storage::checkDiaryName(fileName);
    const AppSettings settings = folder.settings();
    m_password = settings.databasePassword();
    m_keep = settings.backupKeep();
}

// A failure to connect, or a server of another layout version, says what was
// not done, as the failures of the work itself do.
std::unique_ptr<PgConnection> DiaryCopies::openServer(const QString& notDone) const {
    try {
        std::unique_ptr<PgConnection> server = m_storage.openServer();
        // An open server of an older or newer layout throws here, so no transfer ever runs against
        // it.
        ServerSchema::requireCurrent(*server);
        return server;
    } catch (const DataError& e) {
        // The operation's own message comes first and the original message follows on the next
        // line, with the details kept.
        throw DataError(notDone + QLatin1Char('\n') + e.message(), e.details());
    }
}

void DiaryCopies::checkImport(const QString& path) const {
    DiaryFiles::checkDiaryFile(path, m_password);
}

void DiaryCopies::exportTo(const QString& targetPath) const {
    if (!m_storage.onServer()) {
        DiaryFiles::exportDiary(m_folder.diaryPath(m_fileName), targetPath, m_password);
        return;
    }
    const auto server =
        openServer(QStringLiteral("无法把日记数据导出到 %1。").arg(QDir::toNativeSeparators(targetPath)));
    ServerTransfer::exportDiary(*server, m_fileName, m_folder, targetPath);
}

QString DiaryCopies::importFrom(const QString& sourcePath) const {
    if (!m_storage.onServer())
        return QDir::toNativeSeparators(
            DiaryFiles::importDiary(sourcePath, m_folder.diaryPath(m_fileName), m_password, m_keep));
    const auto server = openServer(QStringLiteral("导入日记数据失败，原来的日记没有改变。"));
    return serverBackupPlace(ServerTransfer::importDiary(*server, m_fileName, sourcePath, m_password, m_keep));
}

QList<DiaryFiles::Backup> DiaryCopies::backups() const {
    if (!m_storage.onServer())
        return DiaryFiles::listBackups(m_folder.diaryPath(m_fileName), m_password);
    const auto server = openServer(QStringLiteral("无法列出以前的日记。"));
    return ServerTransfer::listBackups(*server, m_fileName);
}

void DiaryCopies::checkBackup(const QString& backup) const {
    if (!m_storage.onServer()) {
        DiaryFiles::checkDiaryFile(backup, m_password);
        return;
    }
    // On the server a backup is a schema name, and the only check is that the name parses as a
    // backup of this diary.
    if (!ServerSchema::parseBackupName(m_fileName, backup))
        throw DataError(QStringLiteral("“%1”不是日记 %2 的备份。").arg(backup, m_fileName));
}

QString DiaryCopies::restore(const QString& backup) const {
    if (!m_storage.onServer())
        return QDir::toNativeSeparators(
            DiaryFiles::restoreDiary(backup, m_folder.diaryPath(m_fileName), m_password, m_keep));
    const auto server = openServer(QStringLiteral("恢复以前的日记失败，原来的日记没有改变。"));
    return serverBackupPlace(ServerTransfer::restoreDiary(*server, m_fileName, backup, m_keep));
}

QString DiaryCopies::serverBackupPlace(const QString& schema) const {
    // A name that does not parse still gets a general description instead of an error.
    const std::optional<ServerSchema::BackupName> name = ServerSchema::parseBackupName(m_fileName, schema);
    if (!name)
        return QStringLiteral("数据库服务器上的备份");
    return QStringLiteral("数据库服务器上 %1 的备份").arg(name->made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}
