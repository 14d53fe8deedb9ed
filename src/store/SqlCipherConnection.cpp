#include "store/SqlCipherConnection.h"

#include "core/DataError.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstring>

namespace {

constexpr int BusyTimeoutMs = 2000;

QString dateTimeToText(const QDateTime& value) {
    if (value.time() == QTime(0, 0))
        return value.date().toString(Qt::ISODate);
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Dates are kept as "yyyy-MM-dd", with " HH:mm:ss[.zzz]" when they carry a time
// of day. They hold no time zone, so they are read as UTC and never converted.
// Text that is no date stays text, for the caller to judge. Older versions
// stored '' for a date they could not keep: it reads as no date.
QVariant textToDateTime(QByteArray&& text) {
    if (text.isEmpty())
        return QVariant();
    const QString s = QString::fromLatin1(text);
    const QDate date = QDate::fromString(s.left(10), Qt::ISODate);
    QTime time(0, 0);
    if (s.size() > 10) {
        const QString clock = s.mid(11);
        time = QTime::fromString(clock, clock.size() > 8 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        if (s.at(10) != QLatin1Char(' '))
            time = QTime();
    }
    if (!date.isValid() || !time.isValid())
        return std::move(text);
    return QDateTime(date, time, Qt::UTC);
}

// A function that fails inside a statement, as sqlcipher_export does, passes
// the engine's error on only as text, under the generic SQLITE_ERROR. That text
// is the engine's own wording of the code it met, so the code is read back from it.
int errorCode(sqlite3* db, int rc) {
    if ((rc & 0xff) != SQLITE_ERROR)
        return rc;
    const char* reason = sqlite3_errmsg(db);
    for (const int code : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_NOTADB, SQLITE_CORRUPT, SQLITE_CANTOPEN, SQLITE_IOERR,
                           SQLITE_READONLY, SQLITE_FULL})
        if (std::strcmp(reason, sqlite3_errstr(code)) == 0)
            return code;
    return rc;
}

bool isDateColumn(const char* declType) {
    if (!declType)
        return false;
    const QByteArray t = QByteArray(declType).toUpper();
    return t.contains("DATE") || t.contains("TIME");
}

// Finalizes the statement whatever way the scope is left.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

} // namespace

// SQLite gives a new row of an AUTOINCREMENT table the key after the largest
// one it ever gave, and goes on past MaxKey without a word. A row that got
// such a key is noted, and its transaction then never commits: the statement
// or the transaction fails, and the diary stays as it was.
SqlCipherConnection::SqlCipherConnection(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {
    sqlite3_update_hook(
        m_db,
        [](void* self, int operation, const char*, const char* table, sqlite3_int64 key) {
            auto* connection = static_cast<SqlCipherConnection*>(self);
            if (operation != SQLITE_DELETE && key > MaxKey && connection->m_keyBeyond.isEmpty())
                connection->m_keyBeyond = QString::fromUtf8(table);
        },
        this);
    sqlite3_commit_hook(
        m_db, [](void* self) { return static_cast<SqlCipherConnection*>(self)->m_keyBeyond.isEmpty() ? 0 : 1; }, this);
}

void SqlCipherConnection::checkKeys() const {
    if (!m_keyBeyond.isEmpty())
        throw DataError(QStringLiteral("数据库“%1”中数据表 %2 的编号已经用到了本程序可以使用的最大值 %3，"
                                       "无法再添加新的记录。")
                            .arg(m_path, m_keyBeyond)
                            .arg(MaxKey));
}

SqlCipherConnection::~SqlCipherConnection() {
    sqlite3_close_v2(m_db);
}

std::unique_ptr<SqlCipherConnection> SqlCipherConnection::open(const QString& path, const QString& password) {
    checkExisting(path);
    return connect(path, password, SQLITE_OPEN_READWRITE);
}

std::unique_ptr<SqlCipherConnection> SqlCipherConnection::openReadOnly(const QString& path, const QString& password) {
    checkExisting(path);
    return connect(path, password, SQLITE_OPEN_READONLY);
}

void SqlCipherConnection::checkExisting(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw DataError(QStringLiteral("找不到数据库文件“%1”。").arg(path));
    if (!info.isFile())
        throw DataError(QStringLiteral("无法打开数据库文件“%1”：该位置不是一个文件。").arg(path));
    // SQLite takes an empty file for an empty database; none of ours is empty.
    if (info.size() == 0)
        throw DataError(QStringLiteral("无法打开数据库文件“%1”：文件是空的，不是本程序的数据库。").arg(path));
}

std::unique_ptr<SqlCipherConnection> SqlCipherConnection::create(const QString& path, const QString& password) {
    if (QFileInfo::exists(path))
        throw DataError(QStringLiteral("数据库文件“%1”已经存在。").arg(path));
    return connect(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

std::unique_ptr<SqlCipherConnection> SqlCipherConnection::connect(const QString& path, const QString& password,
                                                                  int flags) {
    if (password.isEmpty())
        throw DataError(QStringLiteral("无法打开数据库文件“%1”：设置中的数据库密码是空的。").arg(path));
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close_v2(db);
        throw DataError(QStringLiteral("无法打开数据库文件“%1”：%2").arg(path, reason));
    }
    std::unique_ptr<SqlCipherConnection> connection(new SqlCipherConnection(db, path));
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);

    const QByteArray key = password.toUtf8();
    rc = sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK)
        connection->fail(rc, QString());

    // The first read proves that the file is ours and the key fits; nothing is
    // written before it succeeds.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_NOTADB)
        throw DataError(QStringLiteral("无法打开数据库文件“%1”：它不是本程序的数据库，或者数据库密码不对。").arg(path));
    if (rc != SQLITE_OK)
        connection->fail(rc, QString());
    if (flags & SQLITE_OPEN_READWRITE)
        connection->executeScript(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"));
    return connection;
}

// The message names the file and what the user can do; the engine's report and
// the statement go to the details and the log only.
void SqlCipherConnection::fail(int rc, const QString& sql) const {
    checkKeys(); // the failure of a commit that a key beyond MaxKey stopped
    const QString reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    QString details = QStringLiteral("%1 (%2)").arg(reason).arg(rc);
    if (!sql.isEmpty())
        details += QStringLiteral("\n语句：") + sql;
    qWarning().noquote() << QStringLiteral("数据库“%1”出错：%2").arg(m_path, details);
    switch (errorCode(m_db, rc) & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DataError(QStringLiteral("数据库文件“%1”正被其他程序使用，请稍后再试。").arg(m_path), details);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DataError(QStringLiteral("数据库文件“%1”已损坏或不是本程序的数据库。(%2)").arg(m_path, reason), details);
    case SQLITE_READONLY:
        throw DataError(
            QStringLiteral("数据库文件“%1”只能读，不能修改（它可能在只读的存储介质上），修改没有保存。").arg(m_path),
            details);
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
        throw DataError(QStringLiteral("无法读写数据库文件“%1”：%2").arg(m_path, reason), details);
    case SQLITE_ERROR:
        // The engine's report of a statement it cannot run quotes the statement.
        throw DataError(QStringLiteral("数据库“%1”出错，操作没有完成。").arg(m_path), details);
    default:
        // Reports about the data, such as a refused row, say why in words of their own.
        throw DataError(QStringLiteral("数据库“%1”出错：%2").arg(m_path, reason), details);
    }
}

QueryResult SqlCipherConnection::select(const QString& sql, const QVariantList& params) {
    // Outside a transaction a key noted earlier went with the transaction that ended.
    if (sqlite3_get_autocommit(m_db))
        m_keyBeyond.clear();
    Statement stmt;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &stmt.handle, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params.at(i);
        const int n = i + 1;
        if (p.metaType() == QMetaType::fromType<SqlBlob>()) {
            const QByteArray& bytes = p.value<SqlBlob>().bytes;
            // A null pointer would bind NULL: an empty BLOB is bound as one of no bytes.
            rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(stmt.handle, n, 0)
                                 : sqlite3_bind_blob(stmt.handle, n, bytes.constData(), static_cast<int>(bytes.size()),
                                                     SQLITE_TRANSIENT);
            if (rc != SQLITE_OK)
                fail(rc, sql);
            continue;
        }
        switch (p.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt.handle, n);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(stmt.handle, n, p.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt.handle, n, p.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = p.toByteArray();
            rc = sqlite3_bind_text(stmt.handle, n, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            const QDateTime dt = storableDate(p, m_path);
            const QByteArray bytes = dateTimeToText(dt).toUtf8();
            rc = sqlite3_bind_text(stmt.handle, n, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray bytes = p.toString().toUtf8();
            rc = sqlite3_bind_text(stmt.handle, n, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail(rc, sql);
    }

    QueryResult result;
    const int columnCount = sqlite3_column_count(stmt.handle);
    std::vector<bool> dateColumn(static_cast<size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        result.columns << QString::fromUtf8(sqlite3_column_name(stmt.handle, c));
        dateColumn[static_cast<size_t>(c)] = isDateColumn(sqlite3_column_decltype(stmt.handle, c));
    }
    while ((rc = sqlite3_step(stmt.handle)) == SQLITE_ROW) {
        SqlRow row(static_cast<size_t>(columnCount));
        for (int c = 0; c < columnCount; ++c) {
            QVariant& v = row[static_cast<size_t>(c)];
            switch (sqlite3_column_type(stmt.handle, c)) {
            case SQLITE_INTEGER:
                v = static_cast<qint64>(sqlite3_column_int64(stmt.handle, c));
                break;
            case SQLITE_FLOAT:
                v = sqlite3_column_double(stmt.handle, c);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt.handle, c));
                QByteArray bytes(data, sqlite3_column_bytes(stmt.handle, c));
                v = dateColumn[static_cast<size_t>(c)] ? textToDateTime(std::move(bytes)) : QVariant(std::move(bytes));
                break;
            }
            default:
                break;
            }
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(rc, sql);
    // Inside a transaction: the caller's rollback takes the row back.
    checkKeys();
    return result;
}

ExecResult SqlCipherConnection::execute(const QString& sql, const QVariantList& params) {
    select(sql, params);
    return {sqlite3_changes(m_db), sqlite3_last_insert_rowid(m_db)};
}

void SqlCipherConnection::executeScript(const QString& sql) {
    if (sqlite3_get_autocommit(m_db))
        m_keyBeyond.clear();
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, sql);
    checkKeys();
}

void SqlCipherConnection::transaction(const std::function<void()>& work) {
    // IMMEDIATE: the write lock is taken at the start, so that what work reads
    // stays true until it writes.
    executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        work();
        executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        // Some failures end the transaction by themselves.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqlCipherConnection::exportTo(const QString& path, const QString& password) {
    execute(QStringLiteral("ATTACH DATABASE ?1 AS exported KEY ?2"), {path, password});
    const auto detach = qScopeGuard([this] {
        // A failed export leaves its transaction open; nothing of it is kept.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "DETACH DATABASE exported", nullptr, nullptr, nullptr);
    });
    // One transaction: every table is read as of the same moment. The export
    // copies the tables, not the version number the file keeps beside them.
    executeScript(QStringLiteral("BEGIN; SELECT sqlcipher_export('exported');"));
    const qint64 version = select(QStringLiteral("PRAGMA main.user_version")).rows.at(0).at(0).toLongLong();
    executeScript(QStringLiteral("PRAGMA exported.user_version = %1; COMMIT;").arg(version));
}

void SqlCipherConnection::rekey(const QString& password) {
    if (password.isEmpty())
        throw DataError(QStringLiteral("无法更改数据库文件“%1”的密码：新密码是空的。").arg(m_path));
    const QByteArray key = password.toUtf8();
    const int rc = sqlite3_rekey(m_db, key.constData(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK)
        fail(rc, QString());
}

bool SqlCipherConnection::hasTable(const QString& table) {
    const QueryResult r =
        select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1"), {table.toUtf8()});
    return !r.rows.empty();
}
