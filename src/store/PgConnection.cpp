#include "store/PgConnection.h"

#include "core/DataError.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <limits>

namespace {

// The built-in types the values are converted by; their numbers are the same
// in every PostgreSQL release.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid OidOid = 26;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid DateOid = 1082;
constexpr Oid TimestampOid = 1114;
constexpr Oid NumericOid = 1700;

using PgResult = std::unique_ptr<pg_result, void (*)(pg_result*)>;

// What a lost connection cost: a statement that only reads lost nothing, and
// a COMMIT may have been carried out before its answer was lost.
QString lostConnection(const QString& sql) {
    if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        return QStringLiteral("与数据库服务器的连接已断开。请检查网络和数据库服务器，然后再试。");
    if (sql == QLatin1String("COMMIT"))
        return QStringLiteral("与数据库服务器的连接在保存的最后一步断开，不能确定是否已经保存。"
                              "请检查网络和数据库服务器，然后再试。");
    return QStringLiteral("与数据库服务器的连接已断开，未能保存。请检查网络和数据库服务器，然后再试。");
}

QString oneLine(const char* text) {
    return QString::fromUtf8(text).simplified();
}

// The statement with the placeholders of the diary files, ? and ?N, written as
// PostgreSQL's $N. A bare ? takes the number after the largest one so far, as
// SQLite numbers it. String literals, quoted identifiers and comments are
// copied as they are.
QString translatePlaceholders(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    const qsizetype size = sql.size();
    const auto at = [&sql, size](qsizetype i) { return i < size ? sql.at(i) : QChar(); };
    int largest = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = sql.at(i);
        qsizetype end = i + 1;
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside reads as a literal that ends and one that starts.
            const qsizetype close = sql.indexOf(c, i + 1);
            end = close < 0 ? size : close + 1;
        } else if (c == u'-' && at(i + 1) == u'-') {
            const qsizetype lineEnd = sql.indexOf(u'\n', i);
            end = lineEnd < 0 ? size : lineEnd + 1;
        } else if (c == u'/' && at(i + 1) == u'*') {
            // Block comments nest.
            int depth = 0;
            end = i;
            while (end < size) {
                if (sql.at(end) == u'/' && at(end + 1) == u'*') {
                    ++depth;
                    end += 2;
                } else if (sql.at(end) == u'*' && at(end + 1) == u'/') {
                    end += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++end;
                }
            }
        } else if (c == u'?') {
            while (end < size && sql.at(end) >= u'0' && sql.at(end) <= u'9')
                ++end;
            const int number = end > i + 1 ? QStringView(sql).mid(i + 1, end - i - 1).toInt() : largest + 1;
            largest = std::max(largest, number);
            out += u'$';
            out += QString::number(number);
            i = end;
            continue;
        }
        out += QStringView(sql).mid(i, end - i);
        i = end;
    }
    return out;
}

// The AutoInc key of the table of Schema an INSERT statement adds rows to;
// empty for every other statement, and for one that returns rows already.
QString insertedKey(const QString& sql) {
    static const QRegularExpression insert(
        QStringLiteral(R"re(^\s*INSERT\s+INTO\s+(?:(?:"\w+"|\w+)\.)?(?:"(\w+)"|(\w+))[\s(])re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression returning(QStringLiteral(R"(\bRETURNING\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = insert.match(sql);
    if (!match.hasMatch() || returning.match(sql).hasMatch())
        return {};
    const QString table = match.hasCaptured(1) ? match.captured(1) : match.captured(2);
    for (const TableDef* def :
         {&Schema::JrnlDocs(), &Schema::JrnlClassStatus(), &Schema::JrnlClassDocs(), &Schema::JrnlPhotos(),
          &Schema::JrnlSignKeys(), &Schema::JrnlSignatures(), &Schema::JrnlUsers()}) {
        if (def->name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const ColumnDef* key = def->column(def->keyField);
        return key && key->type == FieldType::AutoInc ? key->name : QString();
    }
    return {};
}

QString withReturning(QString sql, const QString& key) {
    while (!sql.isEmpty() && (sql.back().isSpace() || sql.back() == u';'))
        sql.chop(1);
    // On a line of its own: a comment at the end of the statement ends before it.
    return sql + QStringLiteral("\nRETURNING \"%1\"").arg(key);
}

// The server writes timestamps as "yyyy-MM-dd HH:mm:ss" with up to six digits
// of a second after a point, and dates as "yyyy-MM-dd" (datestyle ISO). Both
// are read as UTC and never converted; the program keeps milliseconds. What
// does not fit (infinity, years before 1 or after 9999) stays text.
QVariant timestampValue(QByteArray&& text) {
    const QString s = QString::fromLatin1(text);
    const QDate date = QDate::fromString(s.left(10), Qt::ISODate);
    QTime time(0, 0);
    if (s.size() > 10) {
        time = s.at(10) == u' ' ? QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss")) : QTime();
        const QString fraction = s.mid(19);
        static const QRegularExpression digits(QStringLiteral(R"(\A\.[0-9]{1,6}\z)"));
        if (s.size() > 19 && !digits.match(fraction).hasMatch())
            time = QTime();
        else if (time.isValid() && !fraction.isEmpty())
            time = time.addMSecs(QString(fraction.mid(1) + QStringLiteral("00")).left(3).toInt());
    }
    if (!date.isValid() || !time.isValid())
        return std::move(text);
    return QDateTime(date, time, Qt::UTC);
}

QVariant doubleValue(QByteArray&& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        return value;
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity" || text == "-Infinity")
        return (text.startsWith('-') ? -1 : 1) * std::numeric_limits<double>::infinity();
    return std::move(text);
}

QVariant byteaValue(const char* text, int length) {
    size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    if (!bytes)
        throw DataError(QStringLiteral("内存不足，无法读取数据库服务器送来的数据。"),
                        QStringLiteral("PQunescapeBytea of %1 characters").arg(length));
    QByteArray value(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    PQfreemem(bytes);
    return value;
}

QVariant columnValue(const PGresult* result, int row, int column, Oid type) {
    if (PQgetisnull(result, row, column))
        return {};
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (type) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return QByteArray::fromRawData(text, length).toLongLong();
    case BoolOid:
        return static_cast<qint64>(text[0] == 't' ? 1 : 0);
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return doubleValue(QByteArray(text, length));
    case DateOid:
    case TimestampOid:
        return timestampValue(QByteArray(text, length));
    case ByteaOid:
        return byteaValue(text, length);
    default:
        return QByteArray(text, length);
    }
}

using ConninfoOptions = std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)>;

// The options of a connection string. libpq's report of a malformed string
// may quote a part of it, which may be a password: it is dropped.
ConninfoOptions parsedOptions(const QString& conninfo) {
    char* parseError = nullptr;
    ConninfoOptions parsed(PQconninfoParse(conninfo.toUtf8().constData(), &parseError), PQconninfoFree);
    PQfreemem(parseError);
    if (!parsed)
        throw DataError(QStringLiteral("无法连接数据库服务器：连接字符串的写法不对。"));
    return parsed;
}

} // namespace

void PgConnection::refusePassword(const QString& conninfo, const QString& refusal) {
    const ConninfoOptions options = parsedOptions(conninfo);
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (qstrcmp(option->keyword, "password") == 0 && option->val)
            throw DataError(refusal);
}

PgConnection::PgConnection(pg_conn* connection, QString schema)
    : m_connection(connection), m_schema(std::move(schema)),
      m_path(QStringLiteral("服务器 %1@%2/%3")
                 .arg(QString::fromUtf8(PQdb(connection)), QString::fromUtf8(PQhost(connection)), m_schema)) {
    // Notices, such as a table that is there already, are no failures and
    // must not reach the user's terminal.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
    PQfinish(m_connection);
}

std::unique_ptr<PgConnection> PgConnection::open(const QString& conninfo, const QString& schema,
                                                 const QString& password) {
    static const QRegularExpression identifier(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z_][a-z0-9_]{0,62}")));
    if (!identifier.match(schema).hasMatch())
        throw DataError(QStringLiteral("“%1”不能用作数据库服务器上的模式名。").arg(schema));

    // A malformed string is refused before libpq reports on it.
    parsedOptions(conninfo);
    const QByteArray info = conninfo.toUtf8();

    // The string goes in as dbname, which libpq expands; the keywords after it
    // override what it says, those before it are defaults it may override.
    // A server that does not answer is given up after 10 s, and one that went
    // away while the connection was idle is noticed within about a minute,
    // instead of the window waiting for the system's TCP timeouts.
    // A password typed in for this run goes last, over what the string and
    // libpq's files say.
    const QByteArray typedPassword = password.toUtf8();
    const char* const keywords[] = {"fallback_application_name",
                                    "connect_timeout",
                                    "keepalives_idle",
                                    "keepalives_interval",
                                    "keepalives_count",
                                    "dbname",
                                    "client_encoding",
                                    password.isEmpty() ? nullptr : "password",
                                    nullptr};
    const char* const values[] = {"quillon", "10", "30", "10", "3", info.constData(), "UTF8", typedPassword.constData(),
                                  nullptr};
    pg_conn* raw = PQconnectdbParams(keywords, values, 1);
    if (!raw)
        throw DataError(QStringLiteral("无法连接数据库服务器：内存不足。"));
    std::unique_ptr<PgConnection> connection(new PgConnection(raw, schema));
    if (PQstatus(raw) != CONNECTION_OK) {
        const QString reason = oneLine(PQerrorMessage(raw));
        if (PQconnectionNeedsPassword(raw))
            throw ServerPasswordError(
                QStringLiteral("无法连接数据库服务器：服务器要求密码，请把密码写进 ~/.pgpass 或服务文件。"), reason);
        if (!password.isEmpty() && PQconnectionUsedPassword(raw))
            throw ServerPasswordError(QStringLiteral("数据库服务器没有接受这个密码：%1").arg(reason), reason);
        throw DataError(QStringLiteral("无法连接数据库服务器：%1").arg(reason), reason);
    }
    connection->setUpSession();
    return connection;
}

// The placeholders are read with standard string literals; timestamps are read
// in the ISO form.
void PgConnection::setUpSession() {
    executeScript(
        QStringLiteral("SET search_path = \"%1\", \"%2\"; SET datestyle = ISO; SET standard_conforming_strings = on")
            .arg(m_schema, ServerSchema::registrySchema()));
}

// A session the server ended while nothing was open in it (restarted, or the
// backend stopped by an administrator) is seen here before anything is sent,
// and is made again with the same settings; so is one that a failed statement
// left broken. Nothing is resent: a statement that failed was reported, and
// the caller decides whether to run it again. Inside transaction() a lost
// session is never replaced, so its later statements cannot run outside it.
void PgConnection::reconnectIfDropped(const QString& sql) {
    if (m_working)
        return;
    // Reads only what the server has sent without being asked, such as its
    // report that it ended the session, until the socket has nothing more or
    // is seen closed. Nothing here waits.
    if (!inTransaction()) {
        pollfd socket{PQsocket(m_connection), POLLIN, 0};
        while (PQstatus(m_connection) == CONNECTION_OK && poll(&socket, 1, 0) > 0 && PQconsumeInput(m_connection)) {
        }
    }
    if (PQstatus(m_connection) != CONNECTION_BAD)
        return;
    PQreset(m_connection);
    if (PQstatus(m_connection) != CONNECTION_OK)
        throw DataError(lostConnection(sql), m_path + QLatin1Char('\n') + oneLine(PQerrorMessage(m_connection)));
    setUpSession();
}

bool PgConnection::inTransaction() const {
    // A dropped connection holds none: its next statement reports it lost.
    const PGTransactionStatusType status = PQtransactionStatus(m_connection);
    return status != PQTRANS_IDLE && status != PQTRANS_UNKNOWN;
}

// The message says what went wrong in words for the user; the server's report
// and the statement go to the details and the log only. The server's own
// reports of refused data name columns and values, never the statement; those
// of statements it cannot run may quote it, and stay out of the message.
void PgConnection::fail(const pg_result* result, const QString& sql) const {
    const QString state = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    QString reason = result ? oneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (reason.isEmpty())
        reason = oneLine(result ? PQresultErrorMessage(result) : PQerrorMessage(m_connection));
    QString details = reason;
    if (!state.isEmpty())
        details += QStringLiteral(" (%1)").arg(state);
    if (result && PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        details += QLatin1Char('\n') + oneLine(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
    if (!sql.isEmpty())
        details += QStringLiteral("\n语句：") + sql;
    qWarning().noquote() << QStringLiteral("数据库“%1”出错：%2").arg(m_path, details);

    if (connectionLost(result))
        throw DataError(lostConnection(sql), m_path + QLatin1Char('\n') + details);
    if (state == QLatin1String("23505"))
        throw DataError(QStringLiteral("数据库“%1”中已经有相同的记录，没有保存。").arg(m_path), details);
    if (state.startsWith(QLatin1String("23")))
        throw DataError(QStringLiteral("数据库“%1”拒绝了这些数据：%2").arg(m_path, reason), details);
    if (state.startsWith(QLatin1String("22")))
        throw DataError(QStringLiteral("数据库“%1”无法保存这个值：%2").arg(m_path, reason), details);
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        throw DataError(QStringLiteral("数据库“%1”正被别的计算机同时修改，操作没有完成，请稍后再试。").arg(m_path),
                        details);
    if (state == QLatin1String("42501"))
        throw DataError(QStringLiteral("数据库服务器拒绝了这个操作：数据库角色没有所需的权限（%1）。").arg(reason),
                        details);
    if (state.startsWith(QLatin1String("53")))
        throw DataError(QStringLiteral("数据库服务器的资源不足，操作没有完成：%1").arg(reason), details);
    throw DataError(QStringLiteral("数据库“%1”出错，操作没有完成。").arg(m_path), details);
}

bool PgConnection::connectionLost(const pg_result* result) const {
    const QString state = result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    return PQstatus(m_connection) == CONNECTION_BAD || state.startsWith(QLatin1String("08")) ||
           state == QLatin1String("57P01") || state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

void PgConnection::check(const pg_result* result, const QString& sql) const {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, sql);
}

PgResult PgConnection::run(const QString& sql, const QVariantList& params) {
    const auto count = static_cast<size_t>(params.size());
    std::vector<QByteArray> texts(count);
    std::vector<const char*> values(count, nullptr);
    std::vector<int> lengths(count, 0);
    std::vector<int> formats(count, 0);
    // 0 lets the server take the type from where the value goes, as the files
    // take text for a number column.
    std::vector<Oid> types(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const QVariant& p = params.at(static_cast<qsizetype>(i));
        QByteArray& text = texts[i];
        if (p.metaType() == QMetaType::fromType<SqlBlob>()) {
            text = p.value<SqlBlob>().bytes;
            types[i] = ByteaOid;
            formats[i] = 1;
            lengths[i] = static_cast<int>(text.size());
            // Not a null pointer, which would be NULL: an empty blob has no bytes.
            values[i] = text.constData();
            continue;
        }
        switch (p.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            continue;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            text = QByteArray::number(p.toLongLong());
            types[i] = Int8Oid;
            break;
        case QMetaType::Double:
            text = QByteArray::number(p.toDouble(), 'g', QLocale::FloatingPointShortest);
            types[i] = Float8Oid;
            break;
        case QMetaType::QByteArray:
            text = p.toByteArray();
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            const QDateTime dt = storableDate(p, m_path);
            text = dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
            types[i] = TimestampOid;
            break;
        }
        default:
            text = p.toString().toUtf8();
            break;
        }
        // Text goes to the server up to its first zero byte.
        if (text.contains('\0'))
            throw DataError(QStringLiteral("数据库“%1”无法保存含有空字符的文字。").arg(m_path));
        values[i] = text.constData();
    }
    const QByteArray statement = sql.toUtf8();
    reconnectIfDropped(sql);
    PgResult result(PQexecParams(m_connection, statement.constData(), static_cast<int>(count), types.data(),
                                 values.data(), lengths.data(), formats.data(), 0),
                    PQclear);
    check(result.get(), sql);
    return result;
}

QueryResult PgConnection::select(const QString& sql, const QVariantList& params) {
    const PgResult result = run(translatePlaceholders(sql), params);
    const pg_result* r = result.get();
    const int columnCount = PQnfields(r);
    const int rowCount = PQntuples(r);
    QueryResult rows;
    std::vector<Oid> types(static_cast<size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        rows.columns << QString::fromUtf8(PQfname(r, c));
        types[static_cast<size_t>(c)] = PQftype(r, c);
    }
    rows.rows.reserve(static_cast<size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row) {
        SqlRow values(static_cast<size_t>(columnCount));
        for (int c = 0; c < columnCount; ++c)
            values[static_cast<size_t>(c)] = columnValue(r, row, c, types[static_cast<size_t>(c)]);
        rows.rows.push_back(std::move(values));
    }
    return rows;
}

ExecResult PgConnection::execute(const QString& sql, const QVariantList& params) {
    const QString key = insertedKey(sql);
    const QString statement = translatePlaceholders(sql);
    const PgResult result = run(key.isEmpty() ? statement : withReturning(statement, key), params);
    ExecResult done;
    done.changes = QByteArray(PQcmdTuples(result.get())).toLongLong();
    const int rowCount = PQntuples(result.get());
    if (!key.isEmpty() && rowCount > 0)
        done.lastInsertId = columnValue(result.get(), rowCount - 1, 0, PQftype(result.get(), 0)).toLongLong();
    return done;
}

void PgConnection::executeScript(const QString& sql) {
    script(sql);
}

PgResult PgConnection::script(const QString& sql) {
    reconnectIfDropped(sql);
    PgResult result(PQexec(m_connection, sql.toUtf8().constData()), PQclear);
    check(result.get(), sql);
    return result;
}

void PgConnection::holdDiary() {
    const QueryResult diary =
        select(QStringLiteral("SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = ?1"), {m_schema});
    m_diary = diary.rows.empty() ? 0 : diary.rows.front().front().toLongLong();
}

bool PgConnection::diaryReplaced() {
    if (m_diary == 0)
        return false;
    const QueryResult diary =
        select(QStringLiteral("SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = ?1"), {m_schema});
    return diary.rows.empty() || diary.rows.front().front().toLongLong() != m_diary;
}

// For a held diary, in the same round trip, the diary's schema as it is once
// its days are locked. An import or a restore locks the days before it
// renames the schema, so a write either goes first, to the diary it was read
// from, or waits, and then finds the schema of another diary under the name.
// The LOCK and the SELECT are two statements, so that the SELECT reads the
// catalog as it is after the wait.
void PgConnection::beginTransaction() {
    if (m_diary == 0) {
        script(QStringLiteral("BEGIN"));
        return;
    }
    const PgResult result =
        script(QStringLiteral("BEGIN; LOCK TABLE \"JrnlDocs\" IN ACCESS SHARE MODE; "
                              "SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()"));
    if (QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong() != m_diary)
        throw ConflictError(ConflictError::Replaced,
                            QStringLiteral("这本日记已在另一台电脑上被导入或恢复的日记替换了，这里的修改没有保存。"
                                           "是否重新读入日记？（重新读入将放弃这里未保存的修改）"),
                            m_path + QStringLiteral("\nThe diary's schema is another one than when it was read."));
}

void PgConnection::transaction(const std::function<void()>& work) {
    if (inTransaction())
        throw DataError(QStringLiteral("数据库“%1”出错，操作没有完成。").arg(m_path),
                        QStringLiteral("A transaction was begun inside another one."));
    reconnectIfDropped(QStringLiteral("BEGIN"));
    m_working = true;
    const auto done = qScopeGuard([this] { m_working = false; });
    try {
        beginTransaction();
        work();
        // The server ends a transaction in which a statement failed with a
        // rollback, even when asked to commit.
        const PgResult result(PQexec(m_connection, "COMMIT"), PQclear);
        check(result.get(), QStringLiteral("COMMIT"));
        if (qstrcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
            throw DataError(QStringLiteral("数据库“%1”出错，操作没有完成，什么也没有保存。").arg(m_path),
                            QStringLiteral("A statement of the transaction had failed; the server rolled it back."));
    } catch (...) {
        if (PQstatus(m_connection) == CONNECTION_OK && inTransaction())
            PQclear(PQexec(m_connection, "ROLLBACK"));
        throw;
    }
}

bool PgConnection::hasTable(const QString& table) {
    return !select(QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = ?1 AND tablename = ?2"),
                   {m_schema, table})
                .rows.empty();
}
