/*
 * Builds the canonical bytes of one diary day: the day row's items, then each crew row's items,
 * then each photo's items. Every item goes through appendItem() as name, byte length and value. A
 * photo adds only the SHA-256 of its picture, and each picture is fetched by its own query. read()
 * builds one day with statements filtered by its key. readDays() selects whole tables once, keeps
 * only the requested days' rows, and sorts them the same way, so both give the same bytes for a
 * day.
 */
#include "store/DayContent.h"

#include "core/DataError.h"
#include "core/Sections.h"
#include "store/Connection.h"
#include "store/Field.h"
#include "store/Schema.h"

#include <QCryptographicHash>
#include <QLocale>

namespace {

// appendDay() writes this line first, so it opens every day's content, including each buffer that
// readDays() creates empty.
const QByteArray Header = QByteArrayLiteral("quillon-day 1\n");

// A stored value as the content writes it: text as stored, numbers in decimal,
// nothing for NULL.
QByteArray valueText(const QVariant& value) {
    // A null QVariant has no type and gives an empty value. A double uses the shortest text that
    // reads back to it, so 12.5 gives "12.5".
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
    // Only the date part of a date-time is kept. Any other type, such as a date stored as text,
    // goes through valueText() unchanged.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    return valueText(value);
}

// The crew's name as the crew grid's name column shows it, which is as wide as
// the roster's name.
QByteArray crewName(const QVariant& stored) {
    // A NULL name, as the LEFT JOIN gives for a crew row missing from the roster, yields an empty
    // item.
    if (stored.isNull())
        return {};
    const int width = Schema::JrnlClassDocs().column(QStringLiteral("hd_name"))->size;
    return cutToWidth(QString::fromUtf8(stored.toByteArray()), width).toUtf8();
}

} // namespace

namespace {

// Column 0 is the day key, 1 is the date, 2 to 5 are weather and temperatures, and section s sits
// at index 5 + s.
QString daySelect() {
    QStringList sections;
    for (int section = 1; section <= SectionCount; ++section)
        sections << sectionField(section);
    return QStringLiteral("SELECT hd_did, hd_date, hd_amw, hd_pmw, hd_ltemp, hd_htemp, %1 FROM \"JrnlDocs\"")
        .arg(sections.join(QStringLiteral(", ")));
}

// Column 0 is the day key, which readDays() uses to find the day's buffer. The LEFT JOIN keeps
// crew rows that have no roster entry.
const QString CrewRowSelect =
    QStringLiteral("SELECT s.hd_did, r.hd_name, s.hd_total, s.hd_actual, s.hd_item, s.hd_part, s.hd_problem "
                   "FROM \"JrnlClassStatus\" s LEFT JOIN \"JrnlClassDocs\" r ON r.hd_sid = s.hd_sid");
const QString PhotoSelect = QStringLiteral("SELECT hd_did, hd_pid, hd_caption FROM \"JrnlPhotos\"");

// The items of a day's row (from daySelect()), of one crew row (CrewRowSelect)
// and of one photo (PhotoSelect, its picture read on its own).
void appendDay(QByteArray& content, const SqlRow& values) {
    content += Header;
    DayContent::appendItem(content, "date", dateText(values.at(1)));
    DayContent::appendItem(content, "am-weather", valueText(values.at(2)));
    DayContent::appendItem(content, "pm-weather", valueText(values.at(3)));
    DayContent::appendItem(content, "temperature-8", valueText(values.at(4)));
    DayContent::appendItem(content, "temperature-14", valueText(values.at(5)));
    for (int section = 1; section <= SectionCount; ++section)
        DayContent::appendItem(content, "section-" + QByteArray::number(section),
                               valueText(values.at(size_t(5 + section))));
}

void appendCrewRow(QByteArray& content, const SqlRow& row) {
    DayContent::appendItem(content, "crew", crewName(row.at(1)));
    DayContent::appendItem(content, "crew-total", valueText(row.at(2)));
    DayContent::appendItem(content, "crew-attending", valueText(row.at(3)));
    DayContent::appendItem(content, "crew-item", valueText(row.at(4)));
    DayContent::appendItem(content, "crew-part", valueText(row.at(5)));
    DayContent::appendItem(content, "crew-description", valueText(row.at(6)));
}

// The pictures are read one at a time: a day's photos together may be larger
// than is wise to hold at once.
void appendPhoto(QByteArray& content, Connection& connection, const SqlRow& photo) {
    const QueryResult picture =
        connection.select(QStringLiteral("SELECT hd_image FROM \"JrnlPhotos\" WHERE hd_pid = ?1"), {photo.at(1)});
    if (picture.rows.empty())
        throw DataError(QStringLiteral("这一天的照片在读取时被删除了，请再读一次。"));
    const QByteArray digest =
        QCryptographicHash::hash(picture.rows.front().at(0).toByteArray(), QCryptographicHash::Sha256);
    // toHex() gives lowercase hex of the 32-byte digest.
    DayContent::appendItem(content, "photo-sha256", digest.toHex());
    DayContent::appendItem(content, "photo-caption", valueText(photo.at(2)));
}

} // namespace

QByteArray DayContent::read(Connection& connection, qint64 dayKey) {
    const QueryResult day = connection.select(daySelect() + QStringLiteral(" WHERE hd_did = ?1"), {dayKey});
    // A missing day raises an error rather than returning empty content that could be signed.
    if (day.rows.empty())
        throw DataError(QStringLiteral("这一天的日记不在日记中，可能已经被删除了。"));
    QByteArray content;
    appendDay(content, day.rows.front());
    for (const SqlRow& row :
         connection.select(CrewRowSelect + QStringLiteral(" WHERE s.hd_did = ?1 ORDER BY s.hd_cid"), {dayKey}).rows)
        appendCrewRow(content, row);
    for (const SqlRow& photo :
         connection.select(PhotoSelect + QStringLiteral(" WHERE hd_did = ?1 ORDER BY hd_order, hd_pid"), {dayKey}).rows)
        appendPhoto(content, connection, photo);
    return content;
}

QHash<qint64, QByteArray> DayContent::readDays(Connection& connection, const QSet<qint64>& dayKeys) {
    QHash<qint64, QByteArray> contents;
    // An empty key set returns at once, without querying.
    if (dayKeys.isEmpty())
        return contents;
    contents.reserve(dayKeys.size());
    for (const SqlRow& row : connection.select(daySelect()).rows)
        if (const qint64 key = row.at(0).toLongLong(); dayKeys.contains(key) && !contents.contains(key))
            appendDay(contents[key], row);
    // The rows are ordered by day first, then by the same order read() uses, so each day's buffer
    // gets its items in the same order. Rows of days that were not requested or not found are
    // skipped.
    for (const SqlRow& row : connection.select(CrewRowSelect + QStringLiteral(" ORDER BY s.hd_did, s.hd_cid")).rows)
        if (const auto found = contents.find(row.at(0).toLongLong()); found != contents.end())
            appendCrewRow(*found, row);
    for (const SqlRow& photo :
         connection.select(PhotoSelect + QStringLiteral(" ORDER BY hd_did, hd_order, hd_pid")).rows)
        if (const auto found = contents.find(photo.at(0).toLongLong()); found != contents.end())
            appendPhoto(*found, connection, photo);
    return contents;
}

QByteArray DayContent::hash(const QByteArray& canonical) {
    // Returns the raw 32 bytes, not hex.
    return QCryptographicHash::hash(canonical, QCryptographicHash::Sha256);
}

void DayContent::appendItem(QByteArray& content, const QByteArray& name, const QByteArray& value) {
    // The length counts bytes, not characters. For example, name "date" with value "abc" gives
    // "date 3:abc\n", and an empty value gives "date 0:\n".
    content += name;
    content += ' ';
    content += QByteArray::number(value.size());
    content += ':';
    content += value;
    content += '\n';
}
