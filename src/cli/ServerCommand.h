#pragma once

#include "cli/Command.h"
#include "cli/SignIn.h"

class PgConnection;

// quillon-cli server: init creates the program's database layout on a
// PostgreSQL server, or finds it up to date, and grants the application's
// role its rights when asked to; push and pull move a user with his diary
// between the data folder and the server.
class ServerCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<CommandArgument> arguments() const override;
    QList<QCommandLineOption> options() const override;
    void run(const Invocation& invocation) const override;

private:
    std::unique_ptr<PgConnection> connect(const Invocation& invocation) const;
    void init(const Invocation& invocation) const;
    void push(const Invocation& invocation) const;
    void pull(const Invocation& invocation) const;

    QCommandLineOption m_server{QStringLiteral("server"),
                                QStringLiteral("数据库服务器的 libpq 连接字符串；不给出时用设置 Database/Server。"
                                               "密码由 libpq 自己取得（~/.pgpass、服务文件或 PGPASSWORD），"
                                               "写在连接字符串中的密码不予使用。"),
                                QStringLiteral("CONNINFO")};
    QCommandLineOption m_appRole{
        QStringLiteral("app-role"),
        QStringLiteral("init：授予程序使用的数据库角色所需的权限：登记表的读写、已有日记的读写，"
                       "以及为新用户建立日记所需的在数据库中建模式的权限。"),
        QStringLiteral("ROLE")};
    SignInOptions m_signIn;
    QCommandLineOption m_replace{QStringLiteral("replace"),
                                 QStringLiteral("push、pull：替换目标处已有的这位用户和他的日记；"
                                                "pull 把替换掉的日记文件留作备份。")};
};
