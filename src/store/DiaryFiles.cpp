#include "store/DiaryFiles.h"

#include "core/AppSettings.h"
#include "core/Clock.h"

#include "core/DataError.h"
#include "store/DataFolder.h"
#include "store/JpegHeader.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "store/VanishingFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace {

const QString BackupStamp = QStringLiteral("yyyyMMdd-HHmmss");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString text(const QVariant& value) {
    return QString::fromUtf8(value.toByteArray());
}

// A new, empty file beside target, removed again unless it is put in place.
std::unique_ptr<QTemporaryFile> newPartBeside(const QString& target) {
    auto part = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
    if (!part->open())
        throw DataError(QStringLiteral("无法在 %1 中写入文件：%2")
                            .arg(native(QFileInfo(target).absolutePath()), part->errorString()));
    return part;
}

// Writes all of bytes to the file handle. A full disk first shows as a short
// write without a reason; writing the rest then fails with the system's reason.
void writeAll(int handle, const QByteArray& bytes) {
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(handle, at, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw DataError(QStringLiteral("无法写入文件：%1").arg(qt_error_string(errno)));
        at += written;
        left -= written;
    }
}

// Writes the whole of source into part and makes it reach the disk.
void copyInto(const QString& source, QTemporaryFile& part) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法读取文件 %1：%2").arg(native(source), in.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError)
            throw DataError(QStringLiteral("无法读取文件 %1：%2").arg(native(source), in.errorString()));
        writeAll(part.handle(), chunk);
    }
    if (fsync(part.handle()) != 0)
        throw DataError(QStringLiteral("无法写入文件：%1").arg(qt_error_string(errno)));
}

// Makes a rename or a new file in folder reach the disk.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = qt_error_string(errno);
        if (fd >= 0)
            ::close(fd);
        throw DataError(QStringLiteral("无法写入文件夹 %1：%2").arg(native(folder), reason));
    }
    ::close(fd);
}

// Renames part to target unless target is there.
void putNew(QTemporaryFile& part, const QString& target) {
    if (!part.rename(target)) {
        if (QFileInfo::exists(target))
            throw DataError(QStringLiteral("同名的文件已经存在。"));
        throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
    }
    part.setAutoRemove(false);
    syncFolder(QFileInfo(target).absolutePath());
}

} // namespace

void DiaryFiles::copyNew(const QString& source, const QString& target) {
    std::unique_ptr<QTemporaryFile> part = newPartBeside(target);
    copyInto(source, *part);
    putNew(*part, target);
}

std::unique_ptr<QTemporaryFile> DiaryFiles::newDiaryPart(const QString& templatePath, const QString& target,
                                                         const QString& password) {
    std::unique_ptr<QTemporaryFile> part = newPartBeside(target);
    copyInto(templatePath, *part);
    part->close();
    if (password != AppSettings::defaultDatabasePassword())
        SqlCipherConnection::open(part->fileName(), AppSettings::defaultDatabasePassword())->rekey(password);
    return part;
}

void DiaryFiles::putInPlace(QTemporaryFile& part, const QString& target) {
    part.close();
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw DataError(QStringLiteral("无法写入文件 %1：%2").arg(native(target), qt_error_string(errno)));
    part.setAutoRemove(false);
}

void DiaryFiles::copyTemplate(const QString& templatePath, const QString& target, const QString& password) {
    putNew(*newDiaryPart(templatePath, target, password), target);
}

std::unique_ptr<VanishingFile> DiaryFiles::newUserDiary(const DataFolder& dataFolder) {
    const QString folder = dataFolder.usersDataPath();
    const auto fail = [&folder](const QString& reason) {
        return DataError(QStringLiteral("无法创建用户的日记文件：%1\n%2").arg(native(folder), reason));
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        throw fail(QStringLiteral("无法创建文件夹。"));
    const QString password = dataFolder.settings().databasePassword();
    // The database engine keys a copy through a name of its own, with its
    // journal beside it; a copy kept with the template's key needs no name.
    const bool keyed = password != AppSettings::defaultDatabasePassword();
    auto diary =
        std::make_unique<VanishingFile>(folder, keyed ? VanishingFile::Naming::Named : VanishingFile::Naming::Unnamed);
    if (!diary->create())
        throw fail(diary->errorString());
    try {
        QFile in(dataFolder.diaryTemplatePath());
        if (!in.open(QIODevice::ReadOnly))
            throw DataError(
                QStringLiteral("无法读取文件 %1：%2").arg(native(dataFolder.diaryTemplatePath()), in.errorString()));
        for (;;) {
            const QByteArray chunk = in.read(1 << 16);
            if (in.error() != QFileDevice::NoError)
                throw DataError(QStringLiteral("无法读取文件 %1：%2")
                                    .arg(native(dataFolder.diaryTemplatePath()), in.errorString()));
            if (chunk.isEmpty())
                break;
            if (diary->write(chunk) != chunk.size())
                throw DataError(diary->errorString());
        }
        if (!diary->flush())
            throw DataError(diary->errorString());
        if (keyed)
            SqlCipherConnection::open(diary->path(), AppSettings::defaultDatabasePassword())->rekey(password);
    } catch (const DataError& e) {
        throw fail(e.message());
    }
    return diary;
}

void DiaryFiles::placeUserDiary(VanishingFile& diary, const DataFolder& dataFolder, const QString& fileName) {
    const QString target = dataFolder.diaryPath(fileName);
    if (!diary.placeAt(target, false))
        throw DataError(QStringLiteral("无法创建用户的日记文件：%1\n%2").arg(native(target), diary.errorString()));
}

namespace {

// ---------------------------------------------------------------------------
// The import check

// The tables of a diary of the given layout version.
QList<const TableDef*> diaryTables(int version) {
    QList<const TableDef*> tables{&Schema::JrnlDocs(), &Schema::JrnlClassStatus(), &Schema::JrnlClassDocs()};
    if (version >= 1)
        tables << &Schema::JrnlPhotos();
    if (version >= 2)
        tables << &Schema::JrnlSignKeys() << &Schema::JrnlSignatures();
    return tables;
}

// Reads from the file being checked. A file that fails here is damaged; the
// reason never shows the statement.
QueryResult readChecked(SqlCipherConnection& db, const QString& sql, const QVariantList& params = {}) {
    try {
        return db.select(sql, params);
    } catch (const DataError&) {
        throw DataError(QStringLiteral("文件已损坏，无法读出其中的数据。"));
    }
}

// One row of sqlite_master: a table, index, view or trigger.
struct SchemaObject {
    QString type;
    QString name;
    QString table;
    QString sql; // as normalised: one space, none around brackets and commas, lower case
};

QString normalisedSql(const QString& sql) {
    static const QRegularExpression aroundPunctuation(QStringLiteral("\\s*([(),])\\s*"));
    return sql.simplified().replace(aroundPunctuation, QStringLiteral("\\1")).toLower();
}

QList<SchemaObject> schemaObjects(SqlCipherConnection& db) {
    QList<SchemaObject> objects;
    for (const SqlRow& row :
         readChecked(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")).rows)
        objects.append({text(row.at(0)), text(row.at(1)), text(row.at(2)), normalisedSql(text(row.at(3)))});
    return objects;
}

// What an empty diary of each layout version holds, as the program makes it.
const QList<SchemaObject>& emptyDiaryObjects(int version) {
    static const std::array<QList<SchemaObject>, Schema::DiaryVersion + 1> objects = [] {
        std::array<QList<SchemaObject>, Schema::DiaryVersion + 1> made;
        for (int v = 0; v <= Schema::DiaryVersion; ++v) {
            const std::unique_ptr<SqlCipherConnection> db =
                SqlCipherConnection::create(QStringLiteral(":memory:"), QStringLiteral("empty diary"));
            Schema::createDiary(*db, v);
            made[static_cast<size_t>(v)] = schemaObjects(*db);
        }
        return made;
    }();
    return objects.at(static_cast<size_t>(version));
}

const SchemaObject* findObject(const QList<SchemaObject>& objects, const QString& name) {
    for (const SchemaObject& object : objects)
        if (object.name.compare(name, Qt::CaseInsensitive) == 0)
            return &object;
    return nullptr;
}

QString kindName(const QString& type) {
    if (type == QLatin1String("table"))
        return QStringLiteral("数据表");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    return QStringLiteral("对象");
}

// Names the column that makes a table differ, when one does.
void checkColumns(SqlCipherConnection& db, const TableDef& table) {
    QStringList present;
    for (const SqlRow& row : readChecked(db, QStringLiteral("PRAGMA table_info(%1)").arg(table.name)).rows)
        present << text(row.at(1));
    QStringList expected;
    for (const ColumnDef& column : table.columns)
        expected << column.name;
    for (const BlobDef& blob : table.blobs)
        expected << blob.name;
    for (const QString& name : expected)
        if (!present.contains(name, Qt::CaseInsensitive))
            throw DataError(QStringLiteral("数据表 %1 缺少字段 %2。").arg(table.name, name));
    for (const QString& name : present)
        if (!expected.contains(name, Qt::CaseInsensitive))
            throw DataError(QStringLiteral("数据表 %1 中有本程序不使用的字段 %2。").arg(table.name, name));
}

// The file holds exactly the tables, keys, constraints, indexes and trigger of
// an empty diary of its version: anything more (a trigger, a view, a
// constraint) would act on every save of the diary.
void checkObjects(SqlCipherConnection& db, int version) {
    const QList<SchemaObject> present = schemaObjects(db);
    for (const SchemaObject& expected : emptyDiaryObjects(version)) {
        const SchemaObject* found = findObject(present, expected.name);
        if (!found)
            throw DataError(QStringLiteral("缺少%1 %2。").arg(kindName(expected.type), expected.name));
        if (found->type != expected.type)
            throw DataError(QStringLiteral("%1 应当是%2，文件中却是%3。")
                                .arg(expected.name, kindName(expected.type), kindName(found->type)));
        if (found->sql == expected.sql && found->table.compare(expected.table, Qt::CaseInsensitive) == 0)
            continue;
        for (const TableDef* table : diaryTables(version))
            if (table->name == expected.name)
                checkColumns(db, *table);
        if (expected.type == QLatin1String("table"))
            throw DataError(
                QStringLiteral("数据表 %1 的定义（字段类型、主键或约束）与本程序的不同。").arg(expected.name));
        throw DataError(QStringLiteral("%1 %2 的定义与本程序的不同。").arg(kindName(expected.type), expected.name));
    }
    for (const SchemaObject& object : present)
        if (!findObject(emptyDiaryObjects(version), object.name))
            throw DataError(QStringLiteral("文件中有本程序不使用的%1 %2。").arg(kindName(object.type), object.name));
}

// What a column may hold: a condition on its value, and the same in words.
struct ValueRule {
    QString condition;
    QString words;
};

ValueRule integerRule(const QString& column, qint64 low, qint64 high) {
    return {QStringLiteral("typeof(%1) = 'null' OR (typeof(%1) = 'integer' AND %1 BETWEEN %2 AND %3)")
                .arg(column, QString::number(low), QString::number(high)),
            QStringLiteral(" %1 到 %2 之间的整数").arg(low).arg(high)};
}

// A date as the diary reads it back: "yyyy-MM-dd", with " HH:mm:ss" or
// " HH:mm:ss.zzz" after it, a real day of the years 1 to 9999. Older versions
// wrote '' for a date they could not store; the diary shows it as no date.
ValueRule dateRule(const QString& column) {
    const QString date = QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]");
    const QString time = QStringLiteral(" [0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    const QString fraction = QStringLiteral(".[0-9][0-9][0-9]");
    const QString year = QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(column);
    const QString lastDay = QStringLiteral("CASE WHEN substr(%1, 6, 2) = '02' THEN "
                                           "CASE WHEN %2 % 4 = 0 AND (%2 % 100 <> 0 OR %2 % 400 = 0) THEN '29' "
                                           "ELSE '28' END "
                                           "WHEN substr(%1, 6, 2) IN ('04', '06', '09', '11') THEN '30' ELSE '31' END")
                                .arg(column, year);
    return {QStringLiteral("typeof(%1) = 'null' OR (typeof(%1) = 'text' AND (%1 = '' OR ("
                           "(%1 GLOB '%2' OR %1 GLOB '%2%3' OR %1 GLOB '%2%3%4') AND %5 >= 1 "
                           "AND substr(%1, 6, 2) BETWEEN '01' AND '12' AND substr(%1, 9, 2) BETWEEN '01' AND %6 "
                           "AND (length(%1) = 10 OR (substr(%1, 12, 2) < '24' AND substr(%1, 15, 2) < '60' "
                           "AND substr(%1, 18, 2) < '60')))))")
                .arg(column, date, time, fraction, year, lastDay),
            QStringLiteral("“年-月-日”形式的日期")};
}

// The values the program itself writes: it checks every value against its
// field (32-bit integers, 16-bit for SMALLINT, texts of at most the field's
// size) before it stores it.
ValueRule valueRule(const ColumnDef& column) {
    const QString& c = column.name;
    switch (column.type) {
    case FieldType::AutoInc:
        return {QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN 1 AND 2147483647").arg(c),
                QStringLiteral(" 1 到 2147483647 之间的整数编号")};
    case FieldType::Integer:
        return integerRule(c, -2147483648LL, 2147483647LL);
    case FieldType::SmallInt:
        return integerRule(c, -32768, 32767);
    case FieldType::DateTime:
        return dateRule(c);
    case FieldType::Text:
        return {QStringLiteral("typeof(%1) = 'null' OR (typeof(%1) = 'text' AND length(%1) <= %2)")
                    .arg(c, QString::number(column.size)),
                QStringLiteral("不超过 %1 个字符的文字").arg(column.size)};
    case FieldType::Memo:
        return {QStringLiteral("typeof(%1) IN ('null', 'text')").arg(c), QStringLiteral("文字")};
    }
    return {};
}

// Bytes that the program stored: a BLOB of at least one byte and at most the
// column's limit. length() of a BLOB reads the row's header only.
ValueRule blobRule(const BlobDef& blob) {
    return {QStringLiteral("typeof(%1) = 'blob' AND length(%1) BETWEEN 1 AND %2")
                .arg(blob.name, QString::number(blob.maxBytes)),
            QStringLiteral("不超过 %1 字节的%2").arg(blob.maxBytes).arg(blob.contents)};
}

// One pass over each table counts, column by column, the values the diary
// could not use. The rules test types with typeof() alone where they can: it
// reads the row's header only, where IS NULL or length() read the whole text.
void checkValues(SqlCipherConnection& db, int version) {
    QStringList tableNames;
    for (const TableDef* table : diaryTables(version)) {
        tableNames << QLatin1Char('\'') + table->name + QLatin1Char('\'');
        QStringList columns;
        QList<ValueRule> rules;
        for (const ColumnDef& column : table->columns) {
            columns << column.name;
            rules.append(valueRule(column));
        }
        for (const BlobDef& blob : table->blobs) {
            columns << blob.name;
            rules.append(blobRule(blob));
        }
        QStringList counts;
        for (const ValueRule& rule : rules)
            counts << QStringLiteral("count(CASE WHEN %1 THEN NULL ELSE 1 END)").arg(rule.condition);
        const SqlRow bad =
            readChecked(db, QStringLiteral("SELECT %1 FROM %2").arg(counts.join(QStringLiteral(", ")), table->name))
                .rows.at(0);
        for (qsizetype i = 0; i < rules.size(); ++i)
            if (const qint64 n = bad.at(static_cast<size_t>(i)).toLongLong(); n > 0)
                throw DataError(QStringLiteral("数据表 %1 的字段 %2 中有 %3 个值不合要求，应为%4。")
                                    .arg(table->name, columns.at(i))
                                    .arg(n)
                                    .arg(rules.at(i).words));
    }
    // The last key handed out per table: a wrong one makes every new row fail.
    const SqlRow sequence =
        readChecked(db, QStringLiteral("SELECT count(CASE WHEN name IN (%1) AND typeof(seq) = 'integer' "
                                       "AND seq BETWEEN 0 AND 2147483647 THEN NULL ELSE 1 END), "
                                       "count(*) - count(DISTINCT name) FROM sqlite_sequence")
                            .arg(tableNames.join(QStringLiteral(", "))))
            .rows.at(0);
    if (sequence.at(0).toLongLong() > 0 || sequence.at(1).toLongLong() > 0)
        throw DataError(QStringLiteral("数据表 sqlite_sequence 中记下的编号不是本程序可以使用的。"));
}

// Photos read at once: their heads only, so that a page of them stays small.
constexpr int PhotosPerRead = 64;

// Names what is wrong with a stored picture's header, if anything: the
// program stores JPEG of at most largestEdge pixels on the long side, and a
// picture that claims more would be decoded at its claim when it is printed
// or shown.
QString pictureFault(QByteArrayView head, int largestEdge) {
    const QSize size = JpegHeader::read(head).size;
    if (!size.isValid() || size.isEmpty())
        return QStringLiteral("不是可以读出尺寸的 JPEG 图片");
    if (std::max(size.width(), size.height()) > largestEdge)
        return QStringLiteral("有 %1×%2 像素，超过了本程序保存的大小（长边最多 %3 像素）")
            .arg(size.width())
            .arg(size.height())
            .arg(largestEdge);
    return {};
}

void checkPictures(SqlCipherConnection& db) {
    const QString sql = QStringLiteral("SELECT hd_pid, substr(hd_image, 1, %1), substr(hd_thumb, 1, %1) "
                                       "FROM JrnlPhotos WHERE hd_pid > ?1 ORDER BY hd_pid LIMIT %2")
                            .arg(JpegHeader::StoredHeadBytes)
                            .arg(PhotosPerRead);
    qint64 after = 0;
    while (true) {
        const QueryResult read = readChecked(db, sql, {after});
        for (const SqlRow& row : read.rows) {
            after = row.at(0).toLongLong();
            const QByteArray image = row.at(1).toByteArray();
            const QByteArray thumb = row.at(2).toByteArray();
            QString part = QStringLiteral("图片");
            QString fault = pictureFault(image, JpegHeader::StoredImageEdge);
            if (fault.isEmpty()) {
                part = QStringLiteral("缩略图");
                fault = pictureFault(thumb, JpegHeader::StoredThumbEdge);
            }
            if (!fault.isEmpty())
                throw DataError(
                    QStringLiteral("数据表 JrnlPhotos 中编号为 %1 的照片的%2%3。").arg(after).arg(part, fault));
        }
        if (read.rows.size() < PhotosPerRead)
            return;
    }
}

// Checks the diary at path; a failure names shownPath, the file the user chose.
void checkDiary(const QString& path, const QString& shownPath, const QString& password) {
    try {
        const std::unique_ptr<SqlCipherConnection> db = SqlCipherConnection::openReadOnly(path, password);
        // The program reads and writes text as UTF-8 only.
        if (readChecked(*db, QStringLiteral("PRAGMA encoding")).rows.at(0).at(0).toByteArray() != "UTF-8")
            throw DataError(QStringLiteral("文件中文字的编码不是本程序使用的 UTF-8。"));
        // Reads every page, so that a cut or damaged file is found here and not
        // halfway through the user's work. A page that fails its decryption
        // check makes the engine give up with an error instead of a report.
        const QueryResult check = readChecked(*db, QStringLiteral("PRAGMA integrity_check"));
        if (check.rows.empty() || check.rows.front().at(0).toByteArray() != "ok")
            throw DataError(QStringLiteral("文件已损坏。(%1)")
                                .arg(check.rows.empty() ? QString() : text(check.rows.front().at(0))));
        // Older layouts are taken as they are and brought up to date when opened.
        const int version = Schema::diaryVersion(*db);
        if (version > Schema::DiaryVersion)
            throw DataError(QStringLiteral("文件的版本（%1）比本程序新，请先升级程序。").arg(version));
        if (version < 0)
            throw DataError(QStringLiteral("文件的版本（%1）不是本程序的版本。").arg(version));
        checkObjects(*db, version);
        checkValues(*db, version);
        if (diaryTables(version).contains(&Schema::JrnlPhotos()))
            checkPictures(*db);
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("“%1”不是本程序可以使用的日记数据。\n%2").arg(native(shownPath), e.message()));
    }
}

// ---------------------------------------------------------------------------
// Backups

struct FoundBackup {
    QString path;
    QDateTime made;
    int number; // 1 for the first backup of its second, then 2, 3...
};

// The backups of the diary at livePath, newest first.
QList<FoundBackup> findBackups(const QString& livePath) {
    const QFileInfo live(livePath);
    const QRegularExpression backupName(QStringLiteral("^%1\\.([0-9]{8}-[0-9]{6})(?:-([0-9]+))?\\.bak$")
                                            .arg(QRegularExpression::escape(live.fileName())));
    QList<FoundBackup> found;
    for (const QFileInfo& info :
         QDir(live.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = backupName.match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QDateTime made = QDateTime::fromString(match.captured(1), BackupStamp);
        if (made.isValid())
            found.append({info.absoluteFilePath(), made, match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const FoundBackup& a, const FoundBackup& b) {
        return std::tie(b.made, b.number) < std::tie(a.made, a.number);
    });
    return found;
}

// Copies the diary at livePath to a new backup, owner-only, and returns its
// path. A backup that is there is never replaced.
QString keepBackup(const QString& livePath) {
    std::unique_ptr<QTemporaryFile> part = newPartBeside(livePath);
    copyInto(livePath, *part);
    if (!part->setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw DataError(QStringLiteral("无法写入文件：%1").arg(part->errorString()));
    const QString first = DiaryFiles::backupPath(livePath, Clock::now());
    QString target = first;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = first.chopped(4) + QStringLiteral("-%1.bak").arg(n);
    // The part is still open: the rename then never replaces a file.
    if (!part->rename(target))
        throw DataError(QStringLiteral("无法写入文件 %1：%2").arg(native(target), part->errorString()));
    part->setAutoRemove(false);
    return target;
}

// Removes the oldest backups so that keep of them stay, the one just made
// among them. A backup that cannot be removed stays: the diary is in place
// already, and the next import tries again.
void pruneBackups(const QString& livePath, const QString& fresh, int keep) {
    int kept = 1;
    for (const FoundBackup& backup : findBackups(livePath)) {
        if (backup.path == fresh)
            continue;
        if (kept < keep)
            ++kept;
        else
            QFile::remove(backup.path);
    }
}

QString replaceDiary(const QString& sourcePath, const QString& livePath, const QString& password, int keep) {
    // The copy is what gets checked: it is what will be put in place.
    std::unique_ptr<QTemporaryFile> part = newPartBeside(livePath);
    copyInto(sourcePath, *part);
    part->close();
    checkDiary(part->fileName(), sourcePath, password);
    if (!QFileInfo::exists(livePath)) {
        DiaryFiles::putInPlace(*part, livePath);
        return QString();
    }
    const QString backup = keepBackup(livePath);
    try {
        DiaryFiles::putInPlace(*part, livePath);
    } catch (const DataError&) {
        QFile::remove(backup);
        throw;
    }
    pruneBackups(livePath, QFileInfo(backup).absoluteFilePath(), keep);
    return backup;
}

} // namespace

void DiaryFiles::checkDiaryFile(const QString& path, const QString& password) {
    checkDiary(path, path, password);
}

void DiaryFiles::exportDiary(const QString& livePath, const QString& targetPath, const QString& password) {
    const auto fail = [&targetPath](const QString& reason) {
        return DataError(QStringLiteral("无法把日记数据导出到 %1。\n%2").arg(native(targetPath), reason));
    };
    // Replacing the open diary's own file would cut the diary off from its file.
    const QString live = QFileInfo(livePath).canonicalFilePath();
    if (!live.isEmpty() && QFileInfo(targetPath).canonicalFilePath() == live)
        throw fail(QStringLiteral("这是正在使用的日记文件本身，请选择其他目录。"));
    try {
        std::unique_ptr<QTemporaryFile> part = newPartBeside(targetPath);
        // The database engine writes the file through a handle of its own.
        part->close();
        SqlCipherConnection::open(livePath, password)->exportTo(part->fileName(), password);
        checkDiaryFile(part->fileName(), password);
        putInPlace(*part, targetPath);
    } catch (const DataError& e) {
        throw fail(e.message());
    }
}

void DiaryFiles::rekeyDiary(const QString& livePath, const QString& oldPassword, const QString& newPassword) {
    try {
        std::unique_ptr<QTemporaryFile> part = newPartBeside(livePath);
        part->close();
        SqlCipherConnection::open(livePath, oldPassword)->exportTo(part->fileName(), newPassword);
        checkDiary(part->fileName(), livePath, newPassword);
        putInPlace(*part, livePath);
    } catch (const DataError& e) {
        throw DataError(
            QStringLiteral("无法更改日记文件 %1 的密钥，文件没有改变。\n%2").arg(native(livePath), e.message()));
    }
}

QString DiaryFiles::backupPath(const QString& livePath, const QDateTime& moment) {
    return livePath + QLatin1Char('.') + moment.toString(BackupStamp) + QStringLiteral(".bak");
}

QList<DiaryFiles::Backup> DiaryFiles::listBackups(const QString& livePath, const QString& password) {
    QList<Backup> backups;
    for (const FoundBackup& found : findBackups(livePath)) {
        Backup backup{found.path, found.made, QFileInfo(found.path).size()};
        try {
            backup.days = SqlCipherConnection::openReadOnly(found.path, password)
                              ->select(QStringLiteral("SELECT count(*) FROM JrnlDocs"))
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

QString DiaryFiles::importDiary(const QString& sourcePath, const QString& livePath, const QString& password, int keep) {
    try {
        return replaceDiary(sourcePath, livePath, password, keep);
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("导入日记数据失败，原来的日记没有改变。\n%1").arg(e.message()));
    }
}

QString DiaryFiles::restoreDiary(const QString& backupPath, const QString& livePath, const QString& password,
                                 int keep) {
    try {
        return replaceDiary(backupPath, livePath, password, keep);
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("恢复以前的日记失败，原来的日记没有改变。\n%1").arg(e.message()));
    }
}

void DiaryFiles::removeStaleParts(const QString& livePath) {
    const QFileInfo live(livePath);
    // QTemporaryFile puts six letters in place of XXXXXX.
    const QRegularExpression partName(
        QStringLiteral("^%1(\\.bak)?\\.[A-Za-z]{6}$").arg(QRegularExpression::escape(live.fileName())));
    for (const QFileInfo& info : QDir(live.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (partName.match(info.fileName()).hasMatch())
            QFile::remove(info.absoluteFilePath());
}
