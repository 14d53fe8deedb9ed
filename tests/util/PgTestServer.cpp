#include "util/PgTestServer.h"

#include "store/PgConnection.h"

#include <QtGlobal>

namespace PgTestServer {

namespace {

std::unique_ptr<PgConnection> admin() {
    return PgConnection::open(adminConnection(), QStringLiteral("public"));
}

} // namespace

QString adminConnection() {
    return qEnvironmentVariable("QUILLON_TEST_PG");
}

QString connectionTo(const QString& name) {
    // The last value of a keyword counts.
    return adminConnection() + QStringLiteral(" dbname=") + name;
}

QString freshDatabase(const QString& name) {
    const auto connection = admin();
    connection->executeScript(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    connection->executeScript(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    return connectionTo(name);
}

void freshRole(const QString& name) {
    const auto connection = admin();
    connection->executeScript(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(name));
    connection->executeScript(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(name));
}

} // namespace PgTestServer
