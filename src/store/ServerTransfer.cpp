/*
 * Copies diaries and registry rows between a local data folder, whose files open through
 * SqlCipherConnection, and a PostgreSQL server, where each diary is its own schema and the
 * registry sits in a shared schema. Both sides are seen through DiaryTables, a connection plus a
 * schema (empty for a file), so copyDiary and compareDiaries serve push, pull, export, import and
 * restore alike. Every move copies rows with their keys, reads both sides back and compares every
 * field, raising DataError inside the transaction that did the writing. The public functions
 * rewrap that error with a message that nothing was changed. Each source is read as of one moment:
 * through a BEGIN on the file, or through REPEATABLE READ on the server.
 */
#include "store/ServerTransfer.h"

#include "core/Clock.h"
#include "core/DataError.h"
#include "store/DataFolder.h"
#include "store/DiaryFiles.h"
#include "store/PgConnection.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "store/SqlCipherConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace ServerTransfer {

namespace {

using ServerSchema::diaryTables;
using ServerSchema::quoted;

// Values are taken as bytes and decoded as UTF-8, so text from either connection comes back as the
// same QString.
QString text(const QVariant& value) {
    return QString::fromUtf8(value.toByteArray());
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// An empty schema means a diary file, whose tables are named alone; otherwise the name is
// qualified, e.g. "schema"."JrnlDocs".
QString tableName(const DiaryTables& diary, const TableDef& table) {
    return diary.schema.isEmpty() ? quoted(table.name) : quoted(diary.schema) + QLatin1Char('.') + quoted(table.name);
}

// Defaults to the users table; JrnlUserKeys is passed explicitly for signing keys.
QString registryTable(const TableDef& table = Schema::JrnlUsers()) {
    return quoted(ServerSchema::registrySchema()) + QLatin1Char('.') + quoted(table.name);
}

// The fields of a row as the statements here read and write it: the columns,
// then the pictures.
QStringList fieldNames(const TableDef& table) {
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name;
    for (const BlobDef& b : table.blobs)
        names << b.name;
    return names;
}

// The quoted form of fieldNames, for use in SQL text.
QStringList columnNames(const TableDef& table) {
    QStringList names;
    for (const QString& name : fieldNames(table))
        names << quoted(name);
    return names;
}

// Exact, case-sensitive match among columns only, not blobs; -1 when the name is not there.
int columnIndex(const TableDef& table, const QString& name) {
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        if (table.columns.at(i).name == name)
            return static_cast<int>(i);
    return -1;
}

// A diary file of the first layout has no photos.
bool hasTable(const DiaryTables& diary, const TableDef& table) {
    // A server diary (schema set) is not queried and counts as having every table; only a file is
    // checked.
    return !diary.schema.isEmpty() || diary.connection.hasTable(table.name);
}

QString selectSql(const DiaryTables& diary, const TableDef& table) {
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(columnNames(table).join(QStringLiteral(", ")), tableName(diary, table));
}

// Placeholders ?1 to ?n follow fieldNames, columns then blobs, the same order parameters()
// produces. Example: JrnlClassDocs gives four names and ?1, ?2, ?3, ?4.
QString insertSql(const QString& into, const TableDef& table) {
    const QStringList names = columnNames(table);
    QStringList marks;
    for (qsizetype i = 1; i <= names.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(into, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// The values of a row as parameters: pictures bound as bytes, not as text.
QVariantList parameters(const TableDef& table, const SqlRow& row) {
    QVariantList values;
    for (size_t i = 0; i < row.size(); ++i) {
        const QVariant& value = row.at(i);
        // Positions at or past the column count are blobs, because fieldNames puts them last. A
        // null blob stays null rather than becoming empty bytes.
        const bool blob = i >= static_cast<size_t>(table.columns.size());
        values << (blob && !value.isNull() ? sqlBlob(value.toByteArray()) : value);
    }
    return values;
}

// Dates hold no time zone in either place: they are compared as written.
bool sameValue(const QVariant& a, const QVariant& b) {
    // Null equals only null. Values of different QVariant types never match, so a value that comes
    // back under another type counts as a difference.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        // Date and time parts are compared and the time spec is ignored, so 08:00 read as local
        // time on one side and as UTC on the other still match.
        return x.date() == y.date() && x.time() == y.time();
    }
    return a == b;
}

QString keyText(const QVariant& key) {
    return key.isNull() ? QStringLiteral("（空）") : key.toString();
}

void compareRows(const TableDef& table, const SqlRow& source, const SqlRow& target) {
    const QStringList names = fieldNames(table);
    // The key is read from source only to name the row in the message.
    const QVariant& key = source.at(static_cast<size_t>(columnIndex(table, table.keyField)));
    // Walks source's fields; a shorter target is a mismatch, and extra target fields are not
    // looked at. The first differing field is named.
    for (size_t i = 0; i < source.size(); ++i)
        if (i >= target.size() || !sameValue(source.at(i), target.at(i)))
            throw DataError(
                QStringLiteral("核对复制的结果时发现不一致：数据表 %1 中编号 %2 的记录，字段 %3 与原来的不同。")
                    .arg(table.name, keyText(key), names.at(static_cast<qsizetype>(i))));
}

[[noreturn]] void countMismatch(const TableDef& table, qint64 source, qint64 target) {
    throw DataError(QStringLiteral("核对复制的结果时发现不一致：数据表 %1 原有 %2 行，复制后有 %3 行。")
                        .arg(table.name)
                        .arg(source)
                        .arg(target));
}

// The keys of a table with pictures, whose rows are read one at a time.
QVariantList keysOf(const DiaryTables& diary, const TableDef& table) {
    QVariantList keys;
    if (!hasTable(diary, table))
        return keys;
    // ORDER BY 1 sorts on the one selected column, the key, so both sides' key lists line up.
    const QueryResult rows = diary.connection.select(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(quoted(table.keyField), tableName(diary, table)));
    for (const SqlRow& row : rows.rows)
        keys << row.at(0);
    return keys;
}

SqlRow rowByKey(const DiaryTables& diary, const TableDef& table, const QVariant& key) {
    const QueryResult rows = diary.connection.select(
        selectSql(diary, table) + QStringLiteral(" WHERE %1 = ?1").arg(quoted(table.keyField)), {key});
    // Exactly one row must come back; none means the row vanished between listing keys and reading
    // it.
    if (rows.rows.size() != 1)
        throw DataError(QStringLiteral("核对复制的结果时发现不一致：数据表 %1 中编号 %2 的记录不见了。")
                            .arg(table.name, keyText(key)));
    return rows.rows.front();
}

std::vector<SqlRow> allRows(const DiaryTables& diary, const TableDef& table) {
    if (!hasTable(diary, table))
        return {};
    // Ordered by key so compareDiaries can pair the rows of the two sides by position.
    return diary.connection.select(selectSql(diary, table) + QStringLiteral(" ORDER BY %1").arg(quoted(table.keyField)))
        .rows;
}

// Copies every row of source into the empty tables of target, keys and all.
// Pictures go one row at a time, so that a diary of many photos never sits in
// memory whole.
void copyDiary(const DiaryTables& source, const DiaryTables& target) {
    // Tables go in diaryTables() order. Those without blobs are read whole; those with blobs are
    // listed by key and fetched one row per statement.
    for (const TableDef* table : diaryTables()) {
        const QString insert = insertSql(tableName(target, *table), *table);
        if (table->blobs.isEmpty()) {
            for (const SqlRow& row : allRows(source, *table))
                target.connection.execute(insert, parameters(*table, row));
            continue;
        }
        for (const QVariant& key : keysOf(source, *table))
            target.connection.execute(insert, parameters(*table, rowByKey(source, *table, key)));
    }
}

RegistryEntry entryOf(SqlRow row) {
    return RegistryEntry{std::move(row)};
}

QString registryColumns() {
    return columnNames(Schema::JrnlUsers()).join(QStringLiteral(", "));
}

std::optional<RegistryEntry> firstEntry(const QueryResult& result) {
    // An empty result gives nullopt; otherwise the first row becomes the entry.
    if (result.rows.empty())
        return std::nullopt;
    return entryOf(result.rows.front());
}

// The registry rows that the user's row would meet: the one of his stamp and
// the one of his name.
struct Neighbours {
    std::optional<RegistryEntry> byStamp;
    std::optional<RegistryEntry> byName;
};

// A row of his stamp under another name, or of his name under another stamp,
// belongs to somebody else: it is never replaced.
void refuseOthers(const Neighbours& found, const RegistryEntry& user, const QString& where) {
    // Example: user X with stamp A. A row with stamp A named Y is refused, and so is a row named x
    // with stamp B. A row with stamp A named x passes, since names compare without regard to case.
    if (found.byStamp && found.byStamp->name().compare(user.name(), Qt::CaseInsensitive) != 0)
        throw DataError(QStringLiteral("%1的日记 %2 属于另一位用户“%3”，不能用“%4”的日记替换。")
                            .arg(where, user.fileName(), found.byStamp->name(), user.name()));
    if (found.byName && found.byName->fileName() != user.fileName())
        throw DataError(QStringLiteral("%1已经有另一位名为“%2”的用户（日记 %3），不能替换。")
                            .arg(where, found.byName->name(), found.byName->fileName()));
}

void compareEntries(const RegistryEntry& source, const std::optional<RegistryEntry>& target) {
    // A missing row after the insert is itself a mismatch.
    if (!target)
        throw DataError(QStringLiteral("核对复制的结果时发现不一致：登记表中没有用户“%1”。").arg(source.name()));
    compareRows(Schema::JrnlUsers(), source.values, target->values);
}

QString keyColumns() {
    return columnNames(Schema::JrnlUserKeys()).join(QStringLiteral(", "));
}

// The user's row of signing keys in the registry table `table`; empty when
// there is none.
SqlRow keyRow(Connection& registry, const QString& table, const QString& fileName) {
    const QueryResult rows = registry.select(
        QStringLiteral("SELECT %1 FROM %2 WHERE hd_filename = ?1").arg(keyColumns(), table), {fileName});
    // More than one match would still give only the first row.
    return rows.rows.empty() ? SqlRow() : rows.rows.front();
}

// Replaces the user's signing key in the registry table `table` with his own,
// or removes it when he has none, and compares what is stored with it.
void writeKeyRow(Connection& registry, const QString& table, const RegistryEntry& user) {
    const QString fileName = user.fileName();
    // Delete first, so a user without a key leaves no stale row, and one with a key gets exactly
    // one.
    registry.execute(QStringLiteral("DELETE FROM %1 WHERE hd_filename = ?1").arg(table), {fileName});
    if (!user.signingKey.empty())
        registry.execute(insertSql(table, Schema::JrnlUserKeys()), parameters(Schema::JrnlUserKeys(), user.signingKey));
    const SqlRow stored = keyRow(registry, table, fileName);
    // Only after both sides agree on whether there is a key row are its fields compared.
    if (stored.empty() != user.signingKey.empty())
        throw DataError(
            QStringLiteral("核对复制的结果时发现不一致：登记表中用户“%1”的签认密钥与原来的不同。").arg(user.name()));
    if (!stored.empty())
        compareRows(Schema::JrnlUserKeys(), user.signingKey, stored);
}

// New rows made on the server take keys after the copied ones.
void advanceKeys(PgConnection& server, const DiaryTables& diary) {
    // For each table, sets the sequence behind its key column to the largest copied key. WHERE m
    // IS NOT NULL skips empty tables and leaves their sequence alone. Example: keys 1 to 40 copied
    // set the sequence to 40, so the next new row gets 41. The qualified table name and the bare
    // key column name are passed as text to pg_get_serial_sequence.
    for (const TableDef* table : diaryTables())
        server.select(QStringLiteral("SELECT setval(pg_get_serial_sequence(?1, ?2), m) FROM "
                                     "(SELECT max(%3) AS m FROM %4) AS k WHERE m IS NOT NULL")
                          .arg(quoted(table->keyField), tableName(diary, *table)),
                      {tableName(diary, *table), table->keyField});
}

// A copy of the server diary of fileName as a diary file keyed with the data
// folder's password, under a part name beside target (DiaryFiles::NewDiaryPart),
// filled from one consistent read of the server and compared with it.
struct DiaryPart {
    std::unique_ptr<QTemporaryFile> file;
    DiaryCounts counts;
};

// Creates the part file from the data folder's template, upgrades it to the current layout, then
// fills and compares it in one server transaction.
DiaryPart copyToPart(PgConnection& server, const QString& fileName, const DataFolder& folder, const QString& target) {
    const QString schema = ServerSchema::diarySchemaName(fileName);
    const QString password = folder.settings().databasePassword();
    DiaryPart part{DiaryFiles::newDiaryPart(folder.diaryTemplatePath(), target, password), {}};
    const auto file = SqlCipherConnection::open(part.file->fileName(), password);
    // A data folder of an older version may have a template of an older layout.
    Schema::upgradeDiary(*file);
    const DiaryTables source{server, schema};
    const DiaryTables copy{*file, QString()};
    // The server transaction only reads; its snapshot makes every table, and the comparison after
    // the copy, see the same moment.
    server.transaction([&] {
        // Every table as of one moment.
        server.executeScript(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        // Checked inside the transaction, so the schema cannot vanish between this test and the
        // copy.
        if (!ServerSchema::schemaExists(server, schema))
            throw DataError(QStringLiteral("数据库服务器上没有日记 %1。").arg(fileName));
        // All rows go into the file in one file transaction.
        file->transaction([&] { copyDiary(source, copy); });
        // Compared while the server snapshot is still open, so a change committed on the server
        // meanwhile cannot look like a copy error.
        part.counts = compareDiaries(source, copy);
    });
    return part;
}

// Replaces the server diary of fileName with a copy of source, in one server
// transaction: the diary becomes a backup, a new one is made, filled, and
// compared with source, and the oldest backups beyond keep go. Returns the
// new backup's name.
QString replaceOnServer(PgConnection& server, const QString& fileName, const DiaryTables& source, int keep) {
    const DiaryTables target{server, ServerSchema::diarySchemaName(fileName)};
    QString backup;
    server.transaction([&] {
        // The current diary is kept as a backup first, so the new schema can be created under the
        // diary's name.
        backup = ServerSchema::keepAsBackup(server, fileName, Clock::now());
        // Under the diary's lock now: no other replacement drops it meanwhile.
        if (!source.schema.isEmpty() && !ServerSchema::schemaExists(server, source.schema))
            throw DataError(QStringLiteral("数据库服务器上没有这份备份（%1）。").arg(source.schema));
        ServerSchema::createDiarySchema(server, fileName);
        copyDiary(source, target);
        // Sequences are moved past the copied keys before anything else writes to the new diary.
        advanceKeys(server, target);
        compareDiaries(source, target);
        // Old backups go last, only after the copy has been checked; a failed comparison above
        // keeps them.
        ServerSchema::dropOldBackups(server, fileName, backup, keep);
    });
    return backup;
}

} // namespace

QString RegistryEntry::fileName() const {
    // Each accessor finds its column's position in JrnlUsers and decodes that value as UTF-8 text.
    return text(values.at(static_cast<size_t>(columnIndex(Schema::JrnlUsers(), QStringLiteral("hd_filename")))));
}

QString RegistryEntry::name() const {
    return text(values.at(static_cast<size_t>(columnIndex(Schema::JrnlUsers(), QStringLiteral("hd_name")))));
}

QString RegistryEntry::passwordHash() const {
    return text(values.at(static_cast<size_t>(columnIndex(Schema::JrnlUsers(), QStringLiteral("hd_pass")))));
}

// A registry made before there were signing keys has no table for them.
std::optional<RegistryEntry> findLocalUser(const DataFolder& folder, const QString& name) {
    // Opened read-only: looking up a user never changes the local registry.
    const auto registry =
        SqlCipherConnection::openReadOnly(folder.registryPath(), folder.settings().databasePassword());
    // COLLATE NOCASE matches the name regardless of letter case, like the registry's unique name
    // index.
    std::optional<RegistryEntry> user = firstEntry(registry->select(
        QStringLiteral("SELECT %1 FROM JrnlUsers WHERE hd_name = ?1 COLLATE NOCASE").arg(registryColumns()), {name}));
    if (user && registry->hasTable(Schema::JrnlUserKeys().name))
        user->signingKey = keyRow(*registry, quoted(Schema::JrnlUserKeys().name), user->fileName());
    return user;
}

std::optional<RegistryEntry> findServerUser(PgConnection& server, const QString& name) {
    // lower() on both sides gives the case-insensitive match here; ?1::text fixes the parameter's
    // type for the server.
    std::optional<RegistryEntry> user =
        firstEntry(server.select(QStringLiteral("SELECT %1 FROM %2 WHERE lower(hd_name) = lower(?1::text)")
                                     .arg(registryColumns(), registryTable()),
                                 {name}));
    if (user)
        user->signingKey = keyRow(server, registryTable(Schema::JrnlUserKeys()), user->fileName());
    return user;
}

DiaryCounts compareDiaries(const DiaryTables& source, const DiaryTables& target) {
    DiaryCounts counts;
    for (const TableDef* table : diaryTables()) {
        qint64 count = 0;
        // Tables without blobs are compared whole and in key order; tables with blobs are compared
        // by key list, then row by row.
        if (table->blobs.isEmpty()) {
            const std::vector<SqlRow> from = allRows(source, *table);
            const std::vector<SqlRow> to = allRows(target, *table);
            if (from.size() != to.size())
                countMismatch(*table, static_cast<qint64>(from.size()), static_cast<qint64>(to.size()));
            for (size_t i = 0; i < from.size(); ++i)
                compareRows(*table, from.at(i), to.at(i));
            count = static_cast<qint64>(from.size());
        } else {
            const QVariantList from = keysOf(source, *table);
            const QVariantList to = keysOf(target, *table);
            if (from.size() != to.size())
                countMismatch(*table, from.size(), to.size());
            for (const QVariant& key : from)
                compareRows(*table, rowByKey(source, *table, key), rowByKey(target, *table, key));
            count = from.size();
        }
        // Counts are assigned by table address; any table not matched above is counted as
        // signatures.
        if (table == &Schema::JrnlDocs())
            counts.days = count;
        else if (table == &Schema::JrnlClassStatus())
            counts.crewRows = count;
        else if (table == &Schema::JrnlClassDocs())
            counts.crews = count;
        else if (table == &Schema::JrnlPhotos())
            counts.photos = count;
        else if (table == &Schema::JrnlSignKeys())
            counts.signKeys = count;
        else
            counts.signatures = count;
    }
    return counts;
}

DiaryCounts push(const DataFolder& folder, const RegistryEntry& user, PgConnection& server, bool replace) {
    const QString fileName = user.fileName();
    const QString schema = ServerSchema::diarySchemaName(fileName);
    const QString password = folder.settings().databasePassword();
    const QString path = folder.diaryPath(fileName);
    DiaryCounts counts;
    try {
        // The local file is checked before it is opened for reading.
        DiaryFiles::checkDiaryFile(path, password);
        const auto file = SqlCipherConnection::openReadOnly(path, password);
        // One read of the file: what another program saves meanwhile waits.
        file->executeScript(QStringLiteral("BEGIN"));
        const DiaryTables source{*file, QString()};
        const DiaryTables target{server, schema};
        server.transaction([&] {
            const QString rowOf =
                QStringLiteral("SELECT %1 FROM %2 WHERE hd_filename = ?1").arg(registryColumns(), registryTable());
            // Looks for the server rows this user would meet: the one with his stamp, and the one
            // with his name in any letter case.
            const Neighbours found{firstEntry(server.select(rowOf, {fileName})), findServerUser(server, user.name())};
            refuseOthers(found, user, QStringLiteral("服务器上"));
            // Backups count as the diary being there, since dropDiary below removes them too.
            const bool diaryThere =
                ServerSchema::schemaExists(server, schema) || !ServerSchema::backupSchemas(server, fileName).isEmpty();
            // Without replace, any earlier row of his stamp or diary on the server stops the push
            // before anything is written.
            if ((found.byStamp || diaryThere) && !replace)
                throw DataError(QStringLiteral("服务器上已经有用户“%1”或他的日记 %2；要替换它们，请加上 --replace。")
                                    .arg(user.name(), fileName));
            // The diary replaced goes with its backups: the server then holds
            // of this user exactly what the data folder holds.
            ServerSchema::dropDiary(server, fileName);
            ServerSchema::createDiarySchema(server, fileName);
            copyDiary(source, target);
            advanceKeys(server, target);
            // The registry row is deleted and inserted again, so its fields match the local ones
            // exactly.
            server.execute(QStringLiteral("DELETE FROM %1 WHERE hd_filename = ?1").arg(registryTable()), {fileName});
            server.execute(insertSql(registryTable(), Schema::JrnlUsers()),
                           parameters(Schema::JrnlUsers(), user.values));
            // Diary and registry rows are compared inside the same server transaction that wrote
            // them.
            counts = compareDiaries(source, target);
            compareEntries(user, firstEntry(server.select(rowOf, {fileName})));
            writeKeyRow(server, registryTable(Schema::JrnlUserKeys()), user);
        });
        // Ends the read transaction on the file once the server transaction has returned.
        file->executeScript(QStringLiteral("COMMIT"));
    } catch (const DataError& e) {
        throw DataError(
            QStringLiteral("没有把用户“%1”推送到服务器，服务器上的数据没有改变。\n%2").arg(user.name(), e.message()),
            e.details());
    }
    return counts;
}

DiaryCounts pull(PgConnection& server, const RegistryEntry& user, const DataFolder& folder, bool replace) {
    const QString fileName = user.fileName();
    const AppSettings settings = folder.settings();
    const QString password = settings.databasePassword();
    const QString target = folder.diaryPath(fileName);
    const auto fail = [&user](const DataError& e) {
        return DataError(
            QStringLiteral("没有从服务器拉取用户“%1”，本地的日记和登记表没有改变。\n%2").arg(user.name(), e.message()),
            e.details());
    };
    DiaryCounts counts;
    // Opened for writing and upgraded so JrnlUserKeys exists before writeKeyRow needs it.
    const auto registry = SqlCipherConnection::open(folder.registryPath(), password);
    Schema::upgradeRegistry(*registry);
    const QString rowOf = QStringLiteral("SELECT %1 FROM JrnlUsers WHERE hd_filename = ?1").arg(registryColumns());
    const QString rowNamed =
        QStringLiteral("SELECT %1 FROM JrnlUsers WHERE hd_name = ?1 COLLATE NOCASE").arg(registryColumns());
    QString backup;
    try {
        const Neighbours found{firstEntry(registry->select(rowOf, {fileName})),
                               firstEntry(registry->select(rowNamed, {user.name()}))};
        refuseOthers(found, user, QStringLiteral("本地"));
        // Without replace, a local row of his stamp or an existing diary file stops the pull
        // before anything is copied.
        if ((found.byStamp || QFileInfo::exists(target)) && !replace)
            throw DataError(QStringLiteral("本地已经有用户“%1”或他的日记 %2；要替换它们，请加上 --replace。")
                                .arg(user.name(), native(target)));

        // The diary is built and checked beside target first; importDiary then puts it in place.
        const DiaryPart part = copyToPart(server, fileName, folder, target);
        counts = part.counts;
        // backup holds the path the earlier diary was moved to, and is empty when there was none,
        // as the rollback below relies on.
        backup = DiaryFiles::importDiary(part.file->fileName(), target, password, settings.backupKeep());
    } catch (const DataError& e) {
        throw fail(e);
    }
    try {
        // The registry is written in its own transaction after the diary is in place, so a failure
        // here needs the diary step undone by hand.
        registry->transaction([&] {
            registry->execute(QStringLiteral("DELETE FROM JrnlUsers WHERE hd_filename = ?1"), {fileName});
            registry->execute(insertSql(QStringLiteral("JrnlUsers"), Schema::JrnlUsers()),
                              parameters(Schema::JrnlUsers(), user.values));
            compareEntries(user, firstEntry(registry->select(rowOf, {fileName})));
            writeKeyRow(*registry, quoted(Schema::JrnlUserKeys().name), user);
        });
    } catch (const DataError& e) {
        // The diary that was there goes back, or the new one goes.
        if (backup.isEmpty())
            QFile::remove(target);
        else
            std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(target).constData());
        throw fail(e);
    }
    return counts;
}

DiaryCounts exportDiary(PgConnection& server, const QString& fileName, const DataFolder& folder,
                        const QString& targetPath) {
    try {
        // Built as a part file, checked as a diary file, and only then moved onto targetPath, so a
        // failed export leaves targetPath as it was.
        const DiaryPart part = copyToPart(server, fileName, folder, targetPath);
        DiaryFiles::checkDiaryFile(part.file->fileName(), folder.settings().databasePassword());
        DiaryFiles::putInPlace(*part.file, targetPath);
        return part.counts;
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("无法把日记数据导出到 %1。\n%2").arg(native(targetPath), e.message()),
                        e.details());
    }
}

QString importDiary(PgConnection& server, const QString& fileName, const QString& sourcePath, const QString& password,
                    int keep) {
    try {
        DiaryFiles::checkDiaryFile(sourcePath, password);
        // Read-only: importing never changes the source file.
        const auto file = SqlCipherConnection::openReadOnly(sourcePath, password);
        // One read of the file: what another program saves meanwhile waits.
        file->executeScript(QStringLiteral("BEGIN"));
        // The file serves as the source with an empty schema; replaceOnServer runs every server
        // write in one transaction.
        const QString backup = replaceOnServer(server, fileName, {*file, QString()}, keep);
        file->executeScript(QStringLiteral("COMMIT"));
        return backup;
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("导入日记数据失败，原来的日记没有改变。\n%1").arg(e.message()), e.details());
    }
}

QList<DiaryFiles::Backup> listBackups(PgConnection& server, const QString& fileName) {
    QList<DiaryFiles::Backup> backups;
    for (const QString& schema : ServerSchema::backupSchemas(server, fileName)) {
        // The backup's date and time come from its schema name, not from the server's records.
        DiaryFiles::Backup backup{schema, ServerSchema::parseBackupName(fileName, schema)->made};
        // Tables with their indexes and the pictures kept out of line.
        backup.size = server
                          .select(QStringLiteral("SELECT coalesce(sum(pg_catalog.pg_total_relation_size(c.oid)), 0)"
                                                 "::bigint FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                                 "ON n.oid = c.relnamespace WHERE n.nspname = ?1 AND c.relkind = 'r'"),
                                  {schema})
                          .rows.at(0)
                          .at(0)
                          .toLongLong();
        try {
            // days stays at its default when the count fails.
            backup.days = server.select(QStringLiteral("SELECT count(*) FROM %1.\"JrnlDocs\"").arg(quoted(schema)))
                              .rows.at(0)
                              .at(0)
                              .toLongLong();
        } catch (const DataError&) {
            // Listed as damaged; restoring it is refused.
        }
        backups.append(backup);
    }
    return backups;
}

QString restoreDiary(PgConnection& server, const QString& fileName, const QString& backup, int keep) {
    try {
        // The name must parse as a backup of this very diary, so another user's schema cannot be
        // restored over it.
        if (!ServerSchema::parseBackupName(fileName, backup))
            throw DataError(QStringLiteral("“%1”不是日记 %2 的备份。").arg(backup, fileName));
        // The backup schema on the same server is the source; the diary now in use becomes a new
        // backup.
        return replaceOnServer(server, fileName, {server, backup}, keep);
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("恢复以前的日记失败，原来的日记没有改变。\n%1").arg(e.message()), e.details());
    }
}

} // namespace ServerTransfer
