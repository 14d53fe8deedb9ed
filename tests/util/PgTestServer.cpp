/*
 * Helpers that work on the test cluster through its admin connection string. Databases and roles
 * are dropped and made again by name. serveWorld chains a fresh database, the server schema, a
 * Database/Server entry appended to the world's quillon.ini, and the data folder's preparation.
 */
#include "util/PgTestServer.h"

#include "core/DataError.h"
#include "store/PgConnection.h"
#include "store/ServerSchema.h"
#include "util/TestWorld.h"

#include <QFile>

#include <QtGlobal>

namespace PgTestServer {

namespace {

// Each helper opens its own admin connection, which is released when the helper returns.
std::unique_ptr<PgConnection> admin() {
    return PgConnection::open(adminConnection(), QStringLiteral("public"));
}

} // namespace

QString adminConnection() {
    return qEnvironmentVariable("QUILLON_TEST_PG");
}

// For example, "user=u dbname=postgres" becomes "user=u dbname=postgres dbname=t1", which connects
// to t1.
QString connectionTo(const QString& name) {
    // The last value of a keyword counts.
    return adminConnection() + QStringLiteral(" dbname=") + name;
}

QString freshDatabase(const QString& name) {
    const auto connection = admin();
    // WITH (FORCE) ends sessions still attached to the database, so the drop does not fail on a
    // connection an earlier run left open.
    connection->executeScript(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    connection->executeScript(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    return connectionTo(name);
}

void freshRole(const QString& name) {
    const auto connection = admin();
    connection->executeScript(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(name));
    connection->executeScript(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(name));
}

QString serveWorld(const TestWorld& world, const QString& database) {
    const QString conninfo = freshDatabase(database);
    // The schema goes in through a connection of its own, released at the end of this statement.
    ServerSchema::initServer(*PgConnection::open(conninfo, QStringLiteral("public")));
    QFile settings(world.path(QStringLiteral("quillon.ini")));
    // Append mode keeps the keys already in the file; a failed open or write raises DataError.
    if (!settings.open(QIODevice::Append) || settings.write("\n[Database]\nServer=" + conninfo.toUtf8() + "\n") < 0)
        throw DataError(QStringLiteral("无法写入测试的设置文件。"));
    settings.close();
    // Preparation runs last, after the Server entry is in the settings file.
    world.dataFolder().prepare(world.folder());
    return conninfo;
}

} // namespace PgTestServer
