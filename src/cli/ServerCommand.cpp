#include "cli/ServerCommand.h"

#include "store/PgConnection.h"
#include "store/ServerSchema.h"

QString ServerCommand::name() const {
    return QStringLiteral("server");
}

QString ServerCommand::description() const {
    return QStringLiteral("管理 PostgreSQL 数据库服务器上的数据：init 建立本程序的数据库结构。");
}

QList<CommandArgument> ServerCommand::arguments() const {
    return {{QStringLiteral("ACTION"),
             QStringLiteral("init：建立数据库结构，已是最新时什么也不改；需要在数据库中建模式的权限。")}};
}

QList<QCommandLineOption> ServerCommand::options() const {
    return {m_server, m_appRole};
}

void ServerCommand::run(const Invocation& invocation) const {
    const QCommandLineParser& parser = invocation.parser();
    const QString action = parser.positionalArguments().constFirst();
    if (action != u"init")
        throw UsageError(QStringLiteral("未知的服务器操作：%1（可用的是 init）").arg(action));
    if (parser.isSet(m_server) && parser.value(m_server).trimmed().isEmpty())
        throw UsageError(QStringLiteral("--server 需要一个连接字符串。"));
    if (parser.isSet(m_appRole) && parser.value(m_appRole).isEmpty())
        throw UsageError(QStringLiteral("--app-role 需要一个数据库角色名。"));
    const QString conninfo =
        parser.isSet(m_server) ? parser.value(m_server) : invocation.dataFolder().settings().serverConnection();
    if (conninfo.isEmpty())
        throw CommandFailure(
            QStringLiteral("没有给出数据库服务器：请用 --server 给出连接字符串，或在设置中填写 Database/Server。"));

    const auto connection = PgConnection::open(conninfo, ServerSchema::registrySchema());
    const QString role = parser.value(m_appRole);
    // A role that cannot be granted to is refused before anything changes.
    if (!role.isEmpty())
        ServerSchema::checkRole(*connection, role);
    const ServerSchema::InitResult result = ServerSchema::initServer(*connection);
    printOut(result == ServerSchema::InitResult::Created
                 ? QStringLiteral("已建立服务器数据库结构（版本 %1）。").arg(ServerSchema::Version)
                 : QStringLiteral("服务器数据库结构已是最新（版本 %1）。").arg(ServerSchema::Version));
    if (!role.isEmpty()) {
        ServerSchema::grantApplicationRole(*connection, role);
        printOut(QStringLiteral("已授予数据库角色“%1”程序所需的权限。").arg(role));
    }
}
