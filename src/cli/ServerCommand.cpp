/*
 * Carries out quillon-cli server. run checks ACTION and which options fit it, then hands off to
 * init, push or pull. Each of these opens the server through connect. connect takes the connection
 * string from --server or from the settings in the data folder, and refuses a password written in
 * --server. init creates or upgrades the layout and can grant a role its rights. push and pull
 * require the current layout version, check the user's password against the hash stored on the
 * side being copied from, and leave the copying and its counts to ServerTransfer.
 */
#include "cli/ServerCommand.h"

#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "store/Storage.h"

QString ServerCommand::name() const {
    return QStringLiteral("server");
}

QString ServerCommand::description() const {
    return QStringLiteral("管理 PostgreSQL 数据库服务器上的数据：init 建立本程序的数据库结构，"
                          "push、pull 在本地文件和服务器之间搬移用户和他的日记。");
}

QList<CommandArgument> ServerCommand::arguments() const {
    return {{QStringLiteral("ACTION"),
             QStringLiteral("init：建立数据库结构，把以前版本的结构升级，已是最新时什么也不改；"
                            "需要在数据库中建模式的权限，升级时还要能代替各本日记模式的所有者。"
                            "push：把 --user 的登记和日记从数据文件夹复制到服务器。"
                            "pull：把 --user 在服务器上的登记和日记写到数据文件夹。"
                            "push 和 pull 要输入这位用户的密码，复制后逐行逐字段核对，有一处不同就什么也不改。")}};
}

QList<QCommandLineOption> ServerCommand::options() const {
    // Help lists these in this order: --server, --app-role, --user, --password-stdin, --replace.
    return QList<QCommandLineOption>{m_server, m_appRole} + m_signIn.options() + QList<QCommandLineOption>{m_replace};
}

void ServerCommand::run(const Invocation& invocation) const {
    const QCommandLineParser& parser = invocation.parser();
    // runCommand has already required exactly the one declared argument, so the list is never
    // empty here.
    const QString action = parser.positionalArguments().constFirst();
    if (action != u"init" && action != u"push" && action != u"pull")
        throw UsageError(QStringLiteral("未知的服务器操作：%1（可用的是 init、push、pull）").arg(action));
    // A value of only spaces is refused; without --server the connection string comes from the
    // settings instead.
    if (parser.isSet(m_server) && parser.value(m_server).trimmed().isEmpty())
        throw UsageError(QStringLiteral("--server 需要一个连接字符串。"));
    if (action == u"init") {
        // --user, --password-stdin and --replace are refused with init; the message names the
        // option by its first name.
        for (const QCommandLineOption& option : m_signIn.options() + QList<QCommandLineOption>{m_replace})
            if (parser.isSet(option))
                throw UsageError(QStringLiteral("--%1 只用于 push 和 pull。").arg(option.names().constFirst()));
        init(invocation);
        return;
    }
    if (parser.isSet(m_appRole))
        throw UsageError(QStringLiteral("--app-role 只用于 init。"));
    if (action == u"push")
        push(invocation);
    else
        pull(invocation);
}

std::unique_ptr<PgConnection> ServerCommand::connect(const Invocation& invocation) const {
    const QCommandLineParser& parser = invocation.parser();
    // The password check runs only on the value given on the command line, whose text the message
    // describes as visible in the process list.
    if (parser.isSet(m_server))
        PgConnection::refusePassword(
            parser.value(m_server),
            QStringLiteral("--server 的连接字符串中不能有密码：命令行对这台计算机上的每个用户都可见（ps）。"
                           "请把密码写进 ~/.pgpass 或服务文件，或者用环境变量 PGPASSWORD。"));
    const QString conninfo =
        parser.isSet(m_server) ? parser.value(m_server) : Storage::serverSetting(invocation.dataFolder());
    // Empty when --server is not given and the setting is empty or missing.
    if (conninfo.isEmpty())
        throw CommandFailure(
            QStringLiteral("没有给出数据库服务器：请用 --server 给出连接字符串，或在设置中填写 Database/Server。"));
    return PgConnection::open(conninfo, ServerSchema::registrySchema());
}

namespace {

void requireLayout(PgConnection& server) {
    // The recorded version must match exactly, so a layout that is older or newer than Version is
    // refused alike.
    if (ServerSchema::recordedVersion(server) != ServerSchema::Version)
        throw CommandFailure(
            QStringLiteral("数据库服务器上没有本程序这一版本的数据库结构，请先运行 quillon-cli server init。"));
}

} // namespace

void ServerCommand::init(const Invocation& invocation) const {
    const QCommandLineParser& parser = invocation.parser();
    // "--app-role=" with no value is refused; without the option the role is empty and no grant is
    // made.
    if (parser.isSet(m_appRole) && parser.value(m_appRole).isEmpty())
        throw UsageError(QStringLiteral("--app-role 需要一个数据库角色名。"));
    const auto connection = connect(invocation);
    const QString role = parser.value(m_appRole);
    // A role that cannot be granted to is refused before anything changes.
    if (!role.isEmpty())
        ServerSchema::checkRole(*connection, role);
    // The result only chooses which line is printed; any failure comes as an exception and skips
    // the grant below.
    switch (ServerSchema::initServer(*connection)) {
    case ServerSchema::InitResult::Created:
        printOut(QStringLiteral("已建立服务器数据库结构（版本 %1）。").arg(ServerSchema::Version));
        break;
    case ServerSchema::InitResult::Upgraded:
        printOut(QStringLiteral(
                     "已把服务器数据库结构升级到版本 %1：登记表和每本日记（连同它的备份）都添加了签认用的数据表。")
                     .arg(ServerSchema::Version));
        break;
    case ServerSchema::InitResult::UpToDate:
        printOut(QStringLiteral("服务器数据库结构已是最新（版本 %1）。").arg(ServerSchema::Version));
        break;
    }
    // The grant runs only after the layout step has returned.
    if (!role.isEmpty()) {
        ServerSchema::grantApplicationRole(*connection, role);
        printOut(QStringLiteral("已授予数据库角色“%1”程序所需的权限。").arg(role));
    }
}

namespace {

QString summary(const QString& done, const QString& name, const ServerTransfer::DiaryCounts& counts) {
    // Example: done "已推送" with counts of 3, 5, 2 and 3 gives one line naming the user, followed by
    // those four numbers in the order days, crew rows, photos and signatures.
    return QStringLiteral("%1 %2：%3 篇日记，%4 条班组记录，%5 张照片，%6 条签认记录。")
        .arg(done, name)
        .arg(counts.days)
        .arg(counts.crewRows)
        .arg(counts.photos)
        .arg(counts.signatures);
}

} // namespace

// The user signs in with his password, as for his diary in the program: the
// copy carries his diary, and the registry's hash of his password.
void ServerCommand::push(const Invocation& invocation) const {
    // The local user is looked up before connecting, so a wrong name fails without touching the
    // server.
    const QString name = m_signIn.userName(invocation);
    const DataFolder folder = invocation.preparedDataFolder();
    const std::optional<ServerTransfer::RegistryEntry> user = ServerTransfer::findLocalUser(folder, name);
    if (!user)
        throw CommandFailure(QStringLiteral("数据文件夹中没有登记名为“%1”的用户。").arg(name));
    const auto server = connect(invocation);
    // The layout is checked before the password prompt, so the user is not asked for a password
    // that could not be used.
    requireLayout(*server);
    // The password is checked against the hash in the local registry, the side the copy comes
    // from.
    m_signIn.checkPassword(invocation, user->name(), user->passwordHash());
    const ServerTransfer::DiaryCounts counts =
        ServerTransfer::push(folder, *user, *server, invocation.parser().isSet(m_replace));
    printOut(summary(QStringLiteral("已推送"), user->name(), counts));
}

void ServerCommand::pull(const Invocation& invocation) const {
    const QString name = m_signIn.userName(invocation);
    const auto server = connect(invocation);
    requireLayout(*server);
    // For pull the user is looked up on the server, and his password is checked against the
    // server's hash.
    const std::optional<ServerTransfer::RegistryEntry> user = ServerTransfer::findServerUser(*server, name);
    if (!user)
        throw CommandFailure(QStringLiteral("数据库服务器上没有登记名为“%1”的用户。").arg(name));
    m_signIn.checkPassword(invocation, user->name(), user->passwordHash());
    // The data folder is prepared only after the password has been accepted, so a refused pull
    // leaves the folder as it was.
    const DataFolder folder = invocation.preparedDataFolder();
    const ServerTransfer::DiaryCounts counts =
        ServerTransfer::pull(*server, *user, folder, invocation.parser().isSet(m_replace));
    printOut(summary(QStringLiteral("已拉取"), user->name(), counts));
}
