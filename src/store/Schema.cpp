#include "store/Schema.h"

#include "store/Connection.h"

const ColumnDef* TableDef::column(const QString& columnName) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace Schema {

const TableDef& JrnlDocs() {
    static const TableDef table{QStringLiteral("JrnlDocs"),
                                QStringLiteral("hd_did"),
                                {
                                    {QStringLiteral("hd_did"), FieldType::AutoInc},
                                    {QStringLiteral("hd_date"), FieldType::DateTime},
                                    {QStringLiteral("hd_plan"), FieldType::Memo},
                                    {QStringLiteral("hd_fair"), FieldType::Memo},
                                    {QStringLiteral("hd_amw"), FieldType::Text, 4},
                                    {QStringLiteral("hd_pmw"), FieldType::Text, 4},
                                    {QStringLiteral("hd_htemp"), FieldType::SmallInt},
                                    {QStringLiteral("hd_ltemp"), FieldType::Integer},
                                    {QStringLiteral("hd_meeting"), FieldType::Memo},
                                    {QStringLiteral("hd_file"), FieldType::Memo},
                                    {QStringLiteral("hd_notify"), FieldType::Memo},
                                    {QStringLiteral("hd_change"), FieldType::Memo},
                                    {QStringLiteral("hd_device"), FieldType::Memo},
                                    {QStringLiteral("hd_equipment"), FieldType::Memo},
                                }};
    return table;
}

const TableDef& JrnlClassStatus() {
    static const TableDef table{QStringLiteral("JrnlClassStatus"),
                                QStringLiteral("hd_cid"),
                                {
                                    {QStringLiteral("hd_cid"), FieldType::AutoInc},
                                    {QStringLiteral("hd_did"), FieldType::Integer},
                                    {QStringLiteral("hd_sid"), FieldType::Integer},
                                    {QStringLiteral("hd_part"), FieldType::Text, 50},
                                    {QStringLiteral("hd_problem"), FieldType::Text, 60},
                                    {QStringLiteral("hd_actual"), FieldType::Integer},
                                    {QStringLiteral("hd_item"), FieldType::Text, 20},
                                    {QStringLiteral("hd_total"), FieldType::Integer},
                                }};
    return table;
}

const TableDef& JrnlClassDocs() {
    static const TableDef table{QStringLiteral("JrnlClassDocs"),
                                QStringLiteral("hd_sid"),
                                {
                                    {QStringLiteral("hd_sid"), FieldType::AutoInc},
                                    {QStringLiteral("hd_name"), FieldType::Text, 20},
                                    {QStringLiteral("hd_total"), FieldType::Integer},
                                    {QStringLiteral("hd_charge"), FieldType::Text, 10},
                                }};
    return table;
}

// hd_name takes the 12 characters the dialogs accept; hd_pass holds a password
// hash, never the password itself.
const TableDef& JrnlUsers() {
    static const TableDef table{QStringLiteral("JrnlUsers"),
                                QStringLiteral("hd_filename"),
                                {
                                    {QStringLiteral("hd_filename"), FieldType::Text, 12},
                                    {QStringLiteral("hd_name"), FieldType::Text, 12},
                                    {QStringLiteral("hd_note"), FieldType::Memo},
                                    {QStringLiteral("hd_pass"), FieldType::Text, 255},
                                    {QStringLiteral("hd_position"), FieldType::Text, 12},
                                    {QStringLiteral("hd_project"), FieldType::Text, 40},
                                }};
    return table;
}

QString createTableSql(const TableDef& table) {
    QStringList columns;
    for (const ColumnDef& c : table.columns) {
        QString type;
        switch (c.type) {
        case FieldType::AutoInc:
            // AUTOINCREMENT: a deleted row's key is never handed out again.
            type = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
            break;
        case FieldType::Integer:
            type = QStringLiteral("INTEGER");
            break;
        case FieldType::SmallInt:
            type = QStringLiteral("SMALLINT");
            break;
        case FieldType::DateTime:
            type = QStringLiteral("DATETIME");
            break;
        case FieldType::Text:
            type = QStringLiteral("VARCHAR(%1)").arg(c.size);
            break;
        case FieldType::Memo:
            type = QStringLiteral("TEXT");
            break;
        }
        if (c.type != FieldType::AutoInc && c.name == table.keyField)
            type += QStringLiteral(" PRIMARY KEY");
        columns << c.name + QLatin1Char(' ') + type;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", ")));
}

void createRegistry(Connection& connection) {
    connection.executeScript(
        QStringLiteral("BEGIN; %1; CREATE UNIQUE INDEX JrnlUsersName ON JrnlUsers(hd_name COLLATE NOCASE); COMMIT;")
            .arg(createTableSql(JrnlUsers())));
}

void createDiary(Connection& connection) {
    connection.executeScript(
        QStringLiteral("BEGIN; %1; %2; %3; CREATE INDEX JrnlClassStatusDay ON "
                       "JrnlClassStatus(hd_did); COMMIT;")
            .arg(createTableSql(JrnlDocs()), createTableSql(JrnlClassStatus()), createTableSql(JrnlClassDocs())));
}

} // namespace Schema
