#include "store/Schema.h"

#include "core/DataError.h"
#include "store/Connection.h"

// Case-insensitive match, first hit wins; nullptr when no column has that name. Only columns are
// searched, never blobs.
const ColumnDef* TableDef::column(const QString& columnName) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace Schema {

// Each definition is a function-local static built on first call and returned by reference, so its
// address stays the same. ServerTransfer's compareDiaries tells tables apart by comparing these
// addresses.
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

// Blob limits are shifts: 32 << 20 is 33,554,432 bytes (32 MiB) for the image, 2 << 20 is 2 MiB
// for the thumbnail.
const TableDef& JrnlPhotos() {
    static const TableDef table{QStringLiteral("JrnlPhotos"),
                                QStringLiteral("hd_pid"),
                                {
                                    {QStringLiteral("hd_pid"), FieldType::AutoInc},
                                    {QStringLiteral("hd_did"), FieldType::Integer},
                                    {QStringLiteral("hd_order"), FieldType::Integer},
                                    {QStringLiteral("hd_caption"), FieldType::Memo},
                                    {QStringLiteral("hd_taken"), FieldType::DateTime},
                                },
                                {
                                    {QStringLiteral("hd_image"), 32 << 20},
                                    {QStringLiteral("hd_thumb"), 2 << 20},
                                }};
    return table;
}

const TableDef& JrnlSignKeys() {
    static const TableDef table{QStringLiteral("JrnlSignKeys"),
                                QStringLiteral("hd_kid"),
                                {
                                    {QStringLiteral("hd_kid"), FieldType::AutoInc},
                                    {QStringLiteral("hd_name"), FieldType::Text, 12},
                                    {QStringLiteral("hd_key"), FieldType::Text, 64},
                                }};
    return table;
}

// The one blob allows 256 << 20 bytes (256 MiB) and sets its own contents word for messages in
// place of BlobDef's default.
const TableDef& JrnlSignatures() {
    static const TableDef table{QStringLiteral("JrnlSignatures"),
                                QStringLiteral("hd_gid"),
                                {
                                    {QStringLiteral("hd_gid"), FieldType::AutoInc},
                                    {QStringLiteral("hd_kid"), FieldType::Integer},
                                    {QStringLiteral("hd_kind"), FieldType::SmallInt},
                                    {QStringLiteral("hd_diary"), FieldType::Text, 32},
                                    {QStringLiteral("hd_did"), FieldType::Integer},
                                    {QStringLiteral("hd_day"), FieldType::Text, 10},
                                    {QStringLiteral("hd_content"), FieldType::Text, 64},
                                    {QStringLiteral("hd_signer"), FieldType::Text, 12},
                                    {QStringLiteral("hd_moment"), FieldType::Text, 24},
                                    {QStringLiteral("hd_previous"), FieldType::Text, 64},
                                    {QStringLiteral("hd_reason"), FieldType::Memo},
                                    {QStringLiteral("hd_signature"), FieldType::Text, 128},
                                },
                                {
                                    {QStringLiteral("hd_dayform"), 256 << 20, QStringLiteral("数据")},
                                }};
    return table;
}

// hd_name takes the 12 characters the dialogs accept; hd_pass holds a password
// hash, never the password itself.
const TableDef& JrnlUsers() {
    // Keyed by hd_filename, a Text column, so createTableSql makes it PRIMARY KEY without
    // AUTOINCREMENT.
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

const TableDef& JrnlUserKeys() {
    static const TableDef table{QStringLiteral("JrnlUserKeys"),
                                QStringLiteral("hd_filename"),
                                {
                                    {QStringLiteral("hd_filename"), FieldType::Text, 12},
                                    {QStringLiteral("hd_signkey"), FieldType::Text, 64},
                                    {QStringLiteral("hd_sealkey"), FieldType::Memo},
                                }};
    return table;
}

// Names are written unquoted. Example: JrnlClassDocs gives "CREATE TABLE JrnlClassDocs (hd_sid
// INTEGER PRIMARY KEY AUTOINCREMENT, hd_name VARCHAR(20), hd_total INTEGER, hd_charge
// VARCHAR(10))".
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
            // size is the ColumnDef's character count, so {hd_amw, Text, 4} becomes VARCHAR(4).
            type = QStringLiteral("VARCHAR(%1)").arg(c.size);
            break;
        case FieldType::Memo:
            type = QStringLiteral("TEXT");
            break;
        }
        // A key column that is not AutoInc gets PRIMARY KEY here, as with hd_filename in JrnlUsers
        // and JrnlUserKeys. AutoInc already carries it, so it is not added twice.
        if (c.type != FieldType::AutoInc && c.name == table.keyField)
            type += QStringLiteral(" PRIMARY KEY");
        columns << c.name + QLatin1Char(' ') + type;
    }
    // Blobs come after every column, the same order that ServerTransfer's fieldNames reads and
    // writes.
    for (const BlobDef& b : table.blobs)
        columns << b.name + QStringLiteral(" BLOB");
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", ")));
}

// Both tables and the index go in one script between BEGIN and COMMIT. The NOCASE unique index
// makes two users whose names differ only in letter case collide.
void createRegistry(Connection& connection) {
    connection.executeScript(
        QStringLiteral("BEGIN; %1; CREATE UNIQUE INDEX JrnlUsersName ON JrnlUsers(hd_name COLLATE NOCASE); %2; COMMIT;")
            .arg(createTableSql(JrnlUsers()), createTableSql(JrnlUserKeys())));
}

void upgradeRegistry(Connection& connection) {
    // Fast path without a transaction; most registries already have the table.
    if (connection.hasTable(JrnlUserKeys().name))
        return;
    connection.transaction([&] {
        // Another program may have added it meanwhile.
        if (!connection.hasTable(JrnlUserKeys().name))
            connection.executeScript(createTableSql(JrnlUserKeys()));
    });
}

namespace {

// Step n turns a diary of layout version n into one of version n + 1.
QStringList upgradeSteps() {
    // Entry n is the step from layout n to n + 1, so the list's size must equal DiaryVersion, as
    // upgrade asserts. A new layout means appending a step and raising DiaryVersion.
    return {
        // A day's photos go with it, in the statement that deletes the day.
        QStringLiteral("%1; CREATE INDEX JrnlPhotosDay ON JrnlPhotos(hd_did, hd_order); "
                       "CREATE TRIGGER JrnlPhotosOfDeletedDay AFTER DELETE ON JrnlDocs "
                       "BEGIN DELETE FROM JrnlPhotos WHERE hd_did = old.hd_did; END")
            .arg(createTableSql(JrnlPhotos())),
        QStringLiteral("%1; %2; CREATE INDEX JrnlSignaturesDay ON JrnlSignatures(hd_did)")
            .arg(createTableSql(JrnlSignKeys()), createTableSql(JrnlSignatures())),
    };
}

// Runs steps[from] through steps[to - 1], then records to. Example: from 0 to 2 runs the photos
// step, then the signatures step, and sets user_version to 2. The caller supplies the transaction.
// Q_ASSERT checks the step count only in debug builds.
void upgrade(Connection& connection, int from, int to) {
    const QStringList steps = upgradeSteps();
    Q_ASSERT(steps.size() == DiaryVersion);
    for (int version = from; version < to; ++version)
        connection.executeScript(steps.at(version));
    connection.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(to));
}

} // namespace

void createDiary(Connection& connection, int version) {
    // The tables, the index and every step go in one transaction. With version 0 no step runs, but
    // user_version is still written as 0.
    connection.transaction([&] {
        connection.executeScript(
            QStringLiteral("%1; %2; %3; CREATE INDEX JrnlClassStatusDay ON JrnlClassStatus(hd_did)")
                .arg(createTableSql(JrnlDocs()), createTableSql(JrnlClassStatus()), createTableSql(JrnlClassDocs())));
        upgrade(connection, 0, version);
    });
}

void createDiary(Connection& connection) {
    createDiary(connection, DiaryVersion);
}

int diaryVersion(Connection& connection) {
    const QueryResult result = connection.select(QStringLiteral("PRAGMA user_version"));
    return static_cast<int>(result.rows.at(0).at(0).toLongLong());
}

void upgradeDiary(Connection& connection) {
    // Accepts only 0 through DiaryVersion: a larger number means a newer program wrote the file, a
    // negative one means no version this program knows.
    const auto check = [&connection](int version) {
        if (version > DiaryVersion)
            throw DataError(
                QStringLiteral("日记文件“%1”的版本（%2）比本程序新，请升级程序。").arg(connection.path()).arg(version));
        if (version < 0)
            throw DataError(
                QStringLiteral("日记文件“%1”的版本（%2）不是本程序的版本。").arg(connection.path()).arg(version));
    };
    const int version = diaryVersion(connection);
    check(version);
    // Already current: no transaction is opened and nothing is written.
    if (version == DiaryVersion)
        return;
    try {
        connection.transaction([&] {
            // Read again under the write lock: another program may have done it meanwhile.
            const int from = diaryVersion(connection);
            check(from);
            upgrade(connection, from, DiaryVersion);
        });
    } catch (const DataError& e) {
        // The message says the file is unchanged because the whole upgrade ran in one transaction;
        // the inner message and its details are kept.
        throw DataError(QStringLiteral("无法把日记文件“%1”升级到本程序的版本，文件没有改变。\n%2")
                            .arg(connection.path(), e.message()),
                        e.details());
    }
}

} // namespace Schema
