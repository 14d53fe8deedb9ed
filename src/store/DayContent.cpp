#include "store/DayContent.h"

#include "core/DataError.h"
#include "core/Sections.h"
#include "store/Connection.h"
#include "store/Field.h"
#include "store/Schema.h"

#include <QCryptographicHash>
#include <QLocale>

namespace {

const QByteArray Header = QByteArrayLiteral("quillon-day 1\n");

// A stored value as the content writes it: text as stored, numbers in decimal,
// nothing for NULL.
QByteArray valueText(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toUtf8();
    default:
        return value.toString().toUtf8();
    }
}

QByteArray dateText(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    return valueText(value);
}

// The crew's name as the crew grid's name column shows it, which is as wide as
// the roster's name.
QByteArray crewName(const QVariant& stored) {
    if (stored.isNull())
        return {};
    const int width = Schema::JrnlClassDocs().column(QStringLiteral("hd_name"))->size;
    return cutToWidth(QString::fromUtf8(stored.toByteArray()), width).toUtf8();
}

} // namespace

QByteArray DayContent::read(Connection& connection, qint64 dayKey) {
    QStringList sections;
    for (int section = 1; section <= SectionCount; ++section)
        sections << sectionField(section);
    const QueryResult day = connection.select(
        QStringLiteral("SELECT hd_date, hd_amw, hd_pmw, hd_ltemp, hd_htemp, %1 FROM \"JrnlDocs\" WHERE hd_did = ?1")
            .arg(sections.join(QStringLiteral(", "))),
        {dayKey});
    if (day.rows.empty())
        throw DataError(QStringLiteral("这一天的日记不在日记中，可能已经被删除了。"));
    const SqlRow& values = day.rows.front();

    QByteArray content = Header;
    appendItem(content, "date", dateText(values.at(0)));
    appendItem(content, "am-weather", valueText(values.at(1)));
    appendItem(content, "pm-weather", valueText(values.at(2)));
    appendItem(content, "temperature-8", valueText(values.at(3)));
    appendItem(content, "temperature-14", valueText(values.at(4)));
    for (int section = 1; section <= SectionCount; ++section)
        appendItem(content, "section-" + QByteArray::number(section), valueText(values.at(size_t(4 + section))));

    const QueryResult crewRows = connection.select(
        QStringLiteral("SELECT r.hd_name, s.hd_total, s.hd_actual, s.hd_item, s.hd_part, s.hd_problem "
                       "FROM \"JrnlClassStatus\" s LEFT JOIN \"JrnlClassDocs\" r ON r.hd_sid = s.hd_sid "
                       "WHERE s.hd_did = ?1 ORDER BY s.hd_cid"),
        {dayKey});
    for (const SqlRow& row : crewRows.rows) {
        appendItem(content, "crew", crewName(row.at(0)));
        appendItem(content, "crew-total", valueText(row.at(1)));
        appendItem(content, "crew-attending", valueText(row.at(2)));
        appendItem(content, "crew-item", valueText(row.at(3)));
        appendItem(content, "crew-part", valueText(row.at(4)));
        appendItem(content, "crew-description", valueText(row.at(5)));
    }

    // The pictures are read one at a time: a day's photos together may be
    // larger than is wise to hold at once.
    const QueryResult photos = connection.select(
        QStringLiteral("SELECT hd_pid, hd_caption FROM \"JrnlPhotos\" WHERE hd_did = ?1 ORDER BY hd_order, hd_pid"),
        {dayKey});
    for (const SqlRow& photo : photos.rows) {
        const QueryResult picture =
            connection.select(QStringLiteral("SELECT hd_image FROM \"JrnlPhotos\" WHERE hd_pid = ?1"), {photo.at(0)});
        if (picture.rows.empty())
            throw DataError(QStringLiteral("这一天的照片在读取时被删除了，请再读一次。"));
        const QByteArray digest =
            QCryptographicHash::hash(picture.rows.front().at(0).toByteArray(), QCryptographicHash::Sha256);
        appendItem(content, "photo-sha256", digest.toHex());
        appendItem(content, "photo-caption", valueText(photo.at(1)));
    }
    return content;
}

QByteArray DayContent::hash(const QByteArray& canonical) {
    return QCryptographicHash::hash(canonical, QCryptographicHash::Sha256);
}

void DayContent::appendItem(QByteArray& content, const QByteArray& name, const QByteArray& value) {
    content += name;
    content += ' ';
    content += QByteArray::number(value.size());
    content += ':';
    content += value;
    content += '\n';
}
