/*
 * Opens the user registry and each user's diary either from the encrypted files of the data folder
 * or from the PostgreSQL server named in its settings, handing both back as one Connection type.
 * The constructor fixes the choice once: a server setting selects the server, otherwise the
 * folder's database password is read for the files. On a writable folder each opened database is
 * upgraded to this program's layout before it is returned; a read-only folder opens as it is.
 */
#include "store/Storage.h"

#include "core/DataError.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "store/SqlCipherConnection.h"

// m_server is set before the body runs, because m_folder and m_server are initialised in
// declaration order; onServer() then decides whether the file password is read at all.
Storage::Storage(const DataFolder& folder) : m_folder(folder), m_server(serverSetting(folder)) {
    if (!onServer())
        m_password = folder.settings().databasePassword();
}

QString Storage::serverSetting(const DataFolder& folder) {
    const QString server = folder.settings().serverConnection();
    if (!server.isEmpty())
        PgConnection::refusePassword(
            server, QStringLiteral("设置文件 quillon.ini 的 Database/Server 中写有密码，没有使用：设置文件是明文，"
                                   "谁能读数据文件夹谁就能看到它。请删去其中的 password，把数据库角色的密码写进 "
                                   "~/.pgpass 或服务文件，或者用环境变量 PGPASSWORD；都没有时程序启动时会询问。"));
    return server;
}

std::unique_ptr<Connection> Storage::openRegistry() const {
    if (onServer())
        return openServer();
    // A read-only folder skips the upgrade, since the upgrade would have to write.
    if (m_folder.isReadOnly())
        return SqlCipherConnection::openReadOnly(m_folder.registryPath(), m_password);
    std::unique_ptr<Connection> connection = SqlCipherConnection::open(m_folder.registryPath(), m_password);
    Schema::upgradeRegistry(*connection);
    return connection;
}

std::unique_ptr<PgConnection> Storage::openServer() const {
    return PgConnection::open(m_server, ServerSchema::registrySchema(), m_folder.serverPassword());
}

std::unique_ptr<Connection> Storage::openDiary(const QString& fileName) const {
    checkDiaryName(fileName);
    // The server keeps every diary at its layout version, which must be this program's.
    if (onServer()) {
        std::unique_ptr<PgConnection> connection =
            PgConnection::open(m_server, ServerSchema::diarySchemaName(fileName), m_folder.serverPassword());
        ServerSchema::requireCurrent(*connection);
        connection->holdDiary();
        return connection;
    }
    const QString path = m_folder.diaryPath(fileName);
    // A diary on a read-only medium is read as it is; an older layout cannot be brought up to date there.
    if (m_folder.isReadOnly()) {
        std::unique_ptr<Connection> connection = SqlCipherConnection::openReadOnly(path, m_password);
        if (Schema::diaryVersion(*connection) < Schema::DiaryVersion)
            throw DataError(
                QStringLiteral("日记文件“%1”是本程序以前的版本写的，在只读的存储介质上无法打开。").arg(path));
        return connection;
    }
    // Leftovers of an interrupted write are cleared before the engine opens the file, so they do
    // not get in its way.
    DiaryFiles::removeStaleParts(path);
    std::unique_ptr<Connection> connection = SqlCipherConnection::open(path, m_password);
    Schema::upgradeDiary(*connection);
    return connection;
}

void Storage::checkDiaryName(const QString& fileName) {
    // For example, "00012345.mdb" passes, while "", "..", "a/b.mdb" or "a\b.mdb" are rejected, so
    // a name always stays inside UsersData.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        throw DataError(QStringLiteral("用户的日记文件名“%1”无效。").arg(fileName));
}
