#pragma once

#include <QString>

class TestWorld;

// The private PostgreSQL cluster of the server tests, which the ctest fixture
// pgcluster starts and stops (tests/server/pg-cluster.sh). Its connection
// string, to the postgres database as the superuser, is in QUILLON_TEST_PG.
namespace PgTestServer {

// The cluster's connection string; empty when QUILLON_TEST_PG is not set, as
// when a test runs outside ctest.
QString adminConnection();

// The connection string of database name; all else as adminConnection().
QString connectionTo(const QString& name);

// Makes database name afresh, empty, dropping the one an earlier run left,
// and returns its connection string. name is a plain lower-case identifier.
// Raises DataError when the cluster cannot do it.
QString freshDatabase(const QString& name);

// Makes a role that may log in and has no other right, dropping the one an
// earlier run left (after every database that held its objects is gone).
void freshRole(const QString& name);

// Points the world's data folder at a fresh database of the given name, made
// ready with the server's layout (`Database/Server` in its quillon.ini), and
// prepares the folder as the application does at start. Returns the
// database's connection string. Raises DataError when the cluster or the
// settings file cannot do it.
QString serveWorld(const TestWorld& world, const QString& database);

} // namespace PgTestServer
