#include "store/DiaryCopies.h"

#include "store/DataError.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "store/Storage.h"

#include <QDir>
#include <memory>

namespace {

// Connects to the data folder's server, with the password typed in for this
// run if any; a failure says what was not done, as the failures of the work
// itself do.
std::unique_ptr<PgConnection> openServer(const QString& conninfo, const DataFolder& folder, const QString& notDone) {
    try {
        return PgConnection::open(conninfo, ServerSchema::registrySchema(), folder.serverPassword());
    } catch (const DataError& e) {
        throw DataError(notDone + QLatin1Char('\n') + e.message(), e.details());
    }
}

} // namespace

DiaryCopies::DiaryCopies(const DataFolder& folder, const QString& fileName) : m_folder(folder), m_fileName(fileName) {
    Storage::checkDiaryName(fileName);
    const AppSettings settings = folder.settings();
    m_server = settings.serverConnection();
    m_password = settings.databasePassword();
    m_keep = settings.backupKeep();
}

void DiaryCopies::checkImport(const QString& path) const {
    DiaryFiles::CheckDiaryFile(path, m_password);
}

void DiaryCopies::exportTo(const QString& targetPath) const {
    if (m_server.isEmpty()) {
        DiaryFiles::ExportDiary(m_folder.diaryPath(m_fileName), targetPath, m_password);
        return;
    }
    const auto server = openServer(
        m_server, m_folder, QStringLiteral("无法把日记数据导出到 %1。").arg(QDir::toNativeSeparators(targetPath)));
    ServerTransfer::exportDiary(*server, m_fileName, m_folder, targetPath);
}

void DiaryCopies::importFrom(const QString& sourcePath) const {
    if (m_server.isEmpty()) {
        DiaryFiles::ImportDiary(sourcePath, m_folder.diaryPath(m_fileName), m_password, m_keep);
        return;
    }
    const auto server = openServer(m_server, m_folder, QStringLiteral("导入日记数据失败，原来的日记没有改变。"));
    ServerTransfer::importDiary(*server, m_fileName, sourcePath, m_password, m_keep);
}

QList<DiaryFiles::Backup> DiaryCopies::backups() const {
    if (m_server.isEmpty())
        return DiaryFiles::ListBackups(m_folder.diaryPath(m_fileName), m_password);
    const auto server = openServer(m_server, m_folder, QStringLiteral("无法列出以前的日记。"));
    return ServerTransfer::listBackups(*server, m_fileName);
}

void DiaryCopies::checkBackup(const QString& backup) const {
    if (m_server.isEmpty()) {
        DiaryFiles::CheckDiaryFile(backup, m_password);
        return;
    }
    if (!ServerSchema::parseBackupName(m_fileName, backup))
        throw DataError(QStringLiteral("“%1”不是日记 %2 的备份。").arg(backup, m_fileName));
}

void DiaryCopies::restore(const QString& backup) const {
    if (m_server.isEmpty()) {
        DiaryFiles::RestoreDiary(backup, m_folder.diaryPath(m_fileName), m_password, m_keep);
        return;
    }
    const auto server = openServer(m_server, m_folder, QStringLiteral("恢复以前的日记失败，原来的日记没有改变。"));
    ServerTransfer::restoreDiary(*server, m_fileName, backup, m_keep);
}
