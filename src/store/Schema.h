#pragma once

#include <QList>
#include <QString>

class Connection;

enum class FieldType { AutoInc, Integer, SmallInt, DateTime, Text, Memo };

struct ColumnDef {
    QString name;
    FieldType type;
    int size = 0; // characters, for Text
};

struct TableDef {
    QString name;
    QString keyField; // identifies a row for updates and deletes
    QList<ColumnDef> columns;

    const ColumnDef* column(const QString& columnName) const;
};

// The tables of the registry and of a diary, and the files and folders that
// hold them; the one place that knows their layout.
namespace Schema {

const TableDef& JrnlDocs();
const TableDef& JrnlClassStatus();
const TableDef& JrnlClassDocs();
const TableDef& JrnlUsers();

inline QString CommDataFolder() {
    return QStringLiteral("CommData/");
}
inline QString UsersDataFolder() {
    return QStringLiteral("UsersData/");
}
inline QString RegistryFile() {
    return QStringLiteral("JrnlUsers.mdb");
}
inline QString DiaryTemplateFile() {
    return QStringLiteral("JrnlComm.mdb");
}

QString createTableSql(const TableDef& table);

// Creates the tables of an empty registry or diary on a new connection.
void createRegistry(Connection& connection);
void createDiary(Connection& connection);

} // namespace Schema
