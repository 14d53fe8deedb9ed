#include "store/Storage.h"

#include "store/DataError.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "store/SqlCipherConnection.h"

Storage::Storage(const DataFolder& folder) : m_folder(folder) {
    const AppSettings settings = folder.settings();
    m_server = settings.serverConnection();
    if (!onServer())
        m_password = settings.databasePassword();
}

std::unique_ptr<Connection> Storage::openRegistry() const {
    if (onServer())
        return openServer();
    return SqlCipherConnection::open(m_folder.registryPath(), m_password);
}

std::unique_ptr<PgConnection> Storage::openServer() const {
    return PgConnection::open(m_server, ServerSchema::registrySchema(), m_folder.serverPassword());
}

std::unique_ptr<Connection> Storage::openDiary(const QString& fileName) const {
    checkDiaryName(fileName);
    // The server keeps every diary at its layout version already.
    if (onServer())
        return PgConnection::open(m_server, ServerSchema::diarySchemaName(fileName), m_folder.serverPassword());
    const QString path = m_folder.diaryPath(fileName);
    DiaryFiles::RemoveStaleParts(path);
    std::unique_ptr<Connection> connection = SqlCipherConnection::open(path, m_password);
    Schema::upgradeDiary(*connection);
    return connection;
}

void Storage::checkDiaryName(const QString& fileName) {
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        throw DataError(QStringLiteral("用户的日记文件名“%1”无效。").arg(fileName));
}
