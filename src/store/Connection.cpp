/*
 * Gives Connection its out-of-line destructor and checks date parameters before an engine stores
 * them.
 */
#include "store/Connection.h"

#include "core/DataError.h"

Connection::~Connection() = default;

QDateTime storableDate(const QVariant& value, const QString& database) {
    // A QDate becomes its midnight in UTC. Any other variant goes through toDateTime, so a value
    // that is not a date becomes invalid and is refused below.
    const QDateTime dt = value.metaType().id() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                                                   : value.toDateTime();
    if (!dt.isValid() || dt.date().year() < 1 || dt.date().year() > 9999)
        throw DataError(
            QStringLiteral("数据库“%1”只能保存公元1年到9999年之间的日期，这个日期无法保存。").arg(database));
    return dt;
}
