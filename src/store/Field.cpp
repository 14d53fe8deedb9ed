/*
 * Converts values between the form callers give and the form a data set's records keep, and reads
 * and writes them in the data set's active record. setValue passes a value through toStored (text
 * to UTF-8 bytes, integers range-checked, dates made UTC), stores it at the field's index and
 * tells the data set; value passes the stored entry back through fromStored. Lookup fields keep no
 * entry: they ask the lookup data set on each read.
 */
#include "store/Field.h"

#include "core/DataError.h"
#include "store/DataSet.h"

#include <limits>

namespace {

// Example: "aé" measures 1 + 2 = 3.
int widthOf(char32_t c) {
    return c < 0x80 ? 1 : 2;
}

// Strings are trimmed and parsed; doubles pass only when whole (2.0 yes, 2.5 no). SmallInt then
// allows −32768 to 32767 and every other type the 32-bit range, so 40000 fails for SmallInt but
// passes for Integer.
qint64 toInteger(const Field& field, const QVariant& value) {
    bool ok = false;
    qint64 number = 0;
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = value.toString().trimmed().toLongLong(&ok);
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        ok = d == static_cast<double>(static_cast<qint64>(d));
        number = static_cast<qint64>(d);
        break;
    }
    default:
        number = value.toLongLong(&ok);
        break;
    }
    if (!ok)
        throw DataError(QStringLiteral("“%1”不是%2可以接受的整数。").arg(value.toString(), field.quotedLabel()));
    qint64 low = std::numeric_limits<qint32>::min();
    qint64 high = std::numeric_limits<qint32>::max();
    if (field.type() == FieldType::SmallInt) {
        low = std::numeric_limits<qint16>::min();
        high = std::numeric_limits<qint16>::max();
    }
    if (number < low || number > high)
        throw DataError(
            QStringLiteral("%1 超出了%2的范围（%3 到 %4）。").arg(number).arg(field.quotedLabel()).arg(low).arg(high));
    return number;
}

} // namespace

// Walks code points, joining a high and low surrogate into one character so that a cut never
// splits a pair. It stops before the first character that would pass the width: "ab中c" cut to 3
// counts a=1, b=2, 中=4, and gives "ab". A lone surrogate counts as one non-ASCII character of
// width two.
QString cutToWidth(const QString& text, int width) {
    int used = 0;
    qsizetype end = 0;
    for (auto it = text.cbegin(); it != text.cend();) {
        const qsizetype at = it - text.cbegin();
        char32_t c = it->unicode();
        qsizetype units = 1;
        if (it->isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, text.at(at + 1));
            units = 2;
        }
        used += widthOf(c);
        if (used > width)
            break;
        end = at + units;
        it += units;
    }
    return text.left(end);
}

Field::Field(DataSet* dataSet, int index, QString name, FieldType type, int size, FieldKind kind)
    : m_dataSet(dataSet), m_index(index), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind) {}

QString Field::quotedLabel() const {
    return m_label.isEmpty() ? QStringLiteral("字段“%1”").arg(m_name) : QStringLiteral("“%1”").arg(m_label);
}

// Null or invalid input stays null. Calculated and lookup text is cut to width without complaint.
// Data Text with a positive size is refused when it is longer than m_size code points, counted
// with toUcs4 so that a surrogate pair counts as one. Memo, or a size of 0, has no limit.
QVariant Field::toStored(const QVariant& value) const {
    if (!value.isValid() || value.isNull())
        return {};
    switch (m_type) {
    case FieldType::Text:
    case FieldType::Memo: {
        QString text =
            value.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
        if (m_kind != FieldKind::Data) {
            text = cutToWidth(text, m_size);
        } else if (m_type == FieldType::Text && m_size > 0) {
            const qsizetype length = text.toUcs4().size();
            if (length > m_size)
                throw DataError(QStringLiteral("%1最多只能保存 %2 个字符，输入的内容有 %3 个字符。")
                                    .arg(quotedLabel())
                                    .arg(m_size)
                                    .arg(length));
        }
        return text.toUtf8();
    }
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::SmallInt:
        // A blank string clears a number field instead of failing to parse.
        if (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        return toInteger(*this, value);
    case FieldType::DateTime: {
        // A QDateTime keeps its wall-clock date and time relabelled UTC, with no conversion. A
        // string must be an ISO date, and takes midnight as its time.
        QDateTime moment;
        if (value.metaType().id() == QMetaType::QDate)
            moment = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        else if (value.metaType().id() == QMetaType::QDateTime)
            moment = QDateTime(value.toDateTime().date(), value.toDateTime().time(), Qt::UTC);
        else if (value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return {};
        else
            moment = QDateTime(QDate::fromString(value.toString().trimmed(), Qt::ISODate), QTime(0, 0), Qt::UTC);
        if (!moment.isValid())
            throw DataError(QStringLiteral("“%1”不是%2可以接受的日期。").arg(value.toString(), quotedLabel()));
        // The database keeps dates as text with four-digit years.
        if (moment.date().year() < 1 || moment.date().year() > 9999)
            throw DataError(QStringLiteral("%1的日期必须在公元1年到9999年之间。").arg(quotedLabel()));
        return moment;
    }
    }
    // Reached only for a FieldType not handled above.
    return {};
}

QVariant Field::fromStored(const QVariant& stored) const {
    if (stored.isNull())
        return {};
    // Text is stored as UTF-8 bytes by toStored, so it is decoded back here.
    if (isText())
        return QString::fromUtf8(stored.toByteArray());
    return stored;
}

QVariant Field::value() const {
    if (m_kind == FieldKind::Lookup)
        return lookupValue();
    const std::vector<QVariant>* values = m_dataSet->activeValues();
    // No active record: the field reads as null.
    if (!values)
        return {};
    return fromStored((*values)[static_cast<size_t>(m_index)]);
}

bool Field::isNull() const {
    if (m_kind == FieldKind::Lookup)
        return lookupValue().isNull();
    const std::vector<QVariant>* values = m_dataSet->activeValues();
    return !values || (*values)[static_cast<size_t>(m_index)].isNull();
}

void Field::setValue(const QVariant& value) {
    if (m_kind == FieldKind::Lookup)
        throw DataError(QStringLiteral("字段“%1”是查找字段，不能直接修改。").arg(m_name));
    std::vector<QVariant>* values = m_dataSet->writableValues();
    // Calculated fields take values only while the data set computes (m_calcValues set), data
    // fields only outside that, and both only when there is a writable record.
    if (!values || (m_kind == FieldKind::Calculated) != (m_dataSet->m_calcValues != nullptr))
        throw DataError(QStringLiteral("数据集“%1”不在编辑状态，不能修改字段“%2”。").arg(m_dataSet->m_name, m_name));
    (*values)[static_cast<size_t>(m_index)] = toStored(value);
    // Called after the entry is stored, so the data set sees the new value.
    m_dataSet->fieldChanged(this);
}

QString Field::asString() const {
    const QVariant v = value();
    if (m_type == FieldType::DateTime && !v.isNull()) {
        const QDateTime moment = v.toDateTime();
        // A value at midnight shows as the date alone; any other time shows as date and time to
        // the second.
        return moment.time() == QTime(0, 0) ? moment.date().toString(Qt::ISODate)
                                            : moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v.toString();
}

qint64 Field::asInteger() const {
    return value().toLongLong();
}

QDateTime Field::asDateTime() const {
    return value().toDateTime();
}

QByteArrayView Field::asUtf8() const {
    const std::vector<QVariant>* values = m_dataSet->activeValues();
    // An empty view for no record, a lookup field or a non-text field, and below for an entry that
    // is not bytes, such as null.
    if (!values || m_kind == FieldKind::Lookup || !isText())
        return {};
    const QVariant& stored = (*values)[static_cast<size_t>(m_index)];
    if (stored.metaType().id() != QMetaType::QByteArray)
        return {};
    // The view points into the record's own buffer: no copy is made.
    const QByteArray* bytes = static_cast<const QByteArray*>(stored.constData());
    return QByteArrayView(*bytes);
}

void Field::setLookup(const QString& keyField, DataSet* lookupDataSet, const QString& lookupKey,
                      const QString& resultField) {
    m_keyField = keyField;
    m_lookupDataSet = lookupDataSet;
    m_lookupKey = lookupKey;
    m_resultField = resultField;
}

QVariant Field::lookupValue() const {
    // Null when the lookup data set is missing or inactive, or when this set's key field is
    // missing or null; text results are cut to the field's width.
    if (!m_lookupDataSet || !m_lookupDataSet->isActive())
        return {};
    const Field* key = m_dataSet->findField(m_keyField);
    if (!key || key->isNull())
        return {};
    const QVariant found = m_lookupDataSet->lookup(m_lookupKey, key->value(), m_resultField);
    if (found.isNull() || !isText())
        return found;
    return cutToWidth(found.toString(), m_size);
}
