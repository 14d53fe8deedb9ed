/*
 * Reads and changes the photos of a diary's days through the connection. Each public method runs
 * inside attempt, so a DataError's message gains what could not be done, while a ConflictError
 * passes through as is. Every change goes through changeDay, one transaction that first finds the
 * day, then calls onBeforeChange, then runs the work. Photos of a day are kept numbered 1, 2, 3...
 * in hd_order: add appends after the largest number, and move and remove read the keys in order
 * and renumber them. Lists sort by hd_order and then by hd_pid, so equal numbers still come out in
 * a fixed order.
 */
#include "store/PhotoStore.h"

#include "core/DataError.h"
#include "store/Connection.h"
#include "store/DataSet.h"
#include "store/Schema.h"

namespace {

const QString Gone = QStringLiteral("这张照片已经不在日记中了。");

// Runs work; a refusal says what could not be done, then why. A conflict
// stays one, for the question whether to read the day anew.
template <typename Work> auto attempt(const QString& action, Work work) {
    try {
        return work();
    } catch (const ConflictError&) {
        throw;
    } catch (const DataError& e) {
        // For example "无法添加照片：" followed by the reason; the details are kept as they were.
        throw DataError(QStringLiteral("无法%1：%2").arg(action, e.message()), e.details());
    }
}

// The size limit comes from the schema's blob definition for the column. It is 0 when JrnlPhotos
// has no such blob, so every picture that passes the JPEG check is then refused.
qint64 blobLimit(const QString& column) {
    for (const BlobDef& blob : Schema::JrnlPhotos().blobs)
        if (blob.name == column)
            return blob.maxBytes;
    return 0;
}

// A JPEG opens with the start-of-image marker FF D8, then the FF of its next marker. Any array
// shorter than three bytes, the empty one included, fails.
bool isJpeg(const QByteArray& bytes) {
    return bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"));
}

// Refuses pictures that the diary would not keep: not JPEG, or too large.
void checkPicture(const QByteArray& bytes, const QString& column, const QString& what) {
    // The type check comes before the size check, so an empty or non-JPEG picture is refused
    // whatever its size.
    if (!isJpeg(bytes))
        throw DataError(QStringLiteral("照片的%1不是 JPEG 图片。").arg(what));
    const qint64 limit = blobLimit(column);
    if (bytes.size() > limit)
        throw DataError(
            QStringLiteral("照片的%1有 %2 字节，最多只能保存 %3 字节。").arg(what).arg(bytes.size()).arg(limit));
}

// A NULL column comes back as a null QVariant, whose type is not QDateTime, so it gives a null
// QDateTime.
QDateTime takenOf(const QVariant& stored) {
    // Anything but a date read back from the file counts as not recorded.
    return stored.metaType().id() == QMetaType::QDateTime ? stored.toDateTime() : QDateTime();
}

} // namespace

QList<PhotoInfo> PhotoStore::photos(qint64 dayKey) const {
    return attempt(QStringLiteral("读取照片"), [&] {
        QList<PhotoInfo> found;
        const QueryResult result =
            m_connection->select(QStringLiteral("SELECT hd_pid, hd_order, hd_caption, hd_taken FROM \"JrnlPhotos\" "
                                                "WHERE hd_did = ?1 ORDER BY hd_order, hd_pid"),
                                 {dayKey});
        // hd_order is read as qint64 and narrowed to int; the caption comes back as UTF-8 bytes.
        for (const SqlRow& row : result.rows)
            found.append({row.at(0).toLongLong(), static_cast<int>(row.at(1).toLongLong()),
                          QString::fromUtf8(row.at(2).toByteArray()), takenOf(row.at(3))});
        return found;
    });
}

QList<PhotoThumbnail> PhotoStore::thumbnails(qint64 dayKey) const {
    return attempt(QStringLiteral("读取照片"), [&] {
        QList<PhotoThumbnail> found;
        const QueryResult result = m_connection->select(
            QStringLiteral("SELECT hd_pid, hd_thumb FROM \"JrnlPhotos\" WHERE hd_did = ?1 ORDER BY hd_order, hd_pid"),
            {dayKey});
        for (const SqlRow& row : result.rows)
            found.append({row.at(0).toLongLong(), row.at(1).toByteArray()});
        return found;
    });
}

QByteArray PhotoStore::image(qint64 photoKey) const {
    return attempt(QStringLiteral("读取照片"), [&] {
        const QueryResult result =
            m_connection->select(QStringLiteral("SELECT hd_image FROM \"JrnlPhotos\" WHERE hd_pid = ?1"), {photoKey});
        // A key with no row, such as a photo deleted elsewhere, raises the Gone message.
        if (result.rows.empty())
            throw DataError(Gone);
        return result.rows.front().at(0).toByteArray();
    });
}

QList<qint64> PhotoStore::add(qint64 dayKey, const QList<NewPhoto>& photos) {
    return attempt(QStringLiteral("添加照片"), [&] {
        // Every picture is checked before the transaction starts, so one refused picture stores
        // none of them.
        for (const NewPhoto& photo : photos) {
            checkPicture(photo.jpeg, QStringLiteral("hd_image"), QStringLiteral("图片"));
            checkPicture(photo.thumb, QStringLiteral("hd_thumb"), QStringLiteral("缩略图"));
        }
        QList<qint64> keys;
        changeDay(
            [&] { return dayKey; },
            [&] {
                // The day's existence is checked inside the transaction, so a day deleted
                // meanwhile refuses the whole add.
                if (m_connection->select(QStringLiteral("SELECT 1 FROM \"JrnlDocs\" WHERE hd_did = ?1"), {dayKey})
                        .rows.empty())
                    throw DataError(QStringLiteral("这一天的日记还没有保存，或者已经删除了。"));
                // If the day already holds orders 1 to 3, two new photos get 4 and 5. With no
                // photos, coalesce gives 0, so the first new one gets 1.
                const qint64 last =
                    m_connection
                        ->select(
                            QStringLiteral("SELECT coalesce(max(hd_order), 0) FROM \"JrnlPhotos\" WHERE hd_did = ?1"),
                            {dayKey})
                        .rows.at(0)
                        .at(0)
                        .toLongLong();
                for (qsizetype i = 0; i < photos.size(); ++i) {
                    const NewPhoto& photo = photos.at(i);
                    const ExecResult result = m_connection->execute(
                        QStringLiteral("INSERT INTO \"JrnlPhotos\" (hd_did, hd_order, hd_caption, hd_taken, hd_image, "
                                       "hd_thumb) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                        {dayKey, last + 1 + i, photo.caption.toUtf8(), photo.taken.isValid() ? photo.taken : QVariant(),
                         sqlBlob(photo.jpeg), sqlBlob(photo.thumb)});
                    keys << result.lastInsertId;
                }
            });
        return keys;
    });
}

void PhotoStore::setCaption(qint64 photoKey, const QString& caption) {
    attempt(QStringLiteral("保存照片说明"), [&] {
        // dayOf runs inside the transaction, so a photo that is already gone raises Gone before
        // anything is written.
        changeDay([&] { return dayOf(photoKey); },
                  [&] {
                      m_connection->execute(
                          QStringLiteral("UPDATE \"JrnlPhotos\" SET hd_caption = ?1 WHERE hd_pid = ?2"),
                          {caption.toUtf8(), photoKey});
                  });
    });
}

void PhotoStore::move(qint64 photoKey, qint64 targetKey, Place place) {
    attempt(QStringLiteral("移动照片"), [&] {
        qint64 day = 0;
        changeDay([&] { return day = dayOf(photoKey); },
                  [&] {
                      // The target must be of the same day. A missing target makes dayOf raise
                      // Gone.
                      if (dayOf(targetKey) != day)
                          throw DataError(QStringLiteral("两张照片不是同一天的。"));
                      QList<qint64> keys = orderedKeys(day);
                      // Example: keys [a, b, c], moving a after c. Removing a leaves [b, c]; c is
                      // at 1, so a is inserted at 2, giving [b, c, a]. Moving a photo onto itself
                      // only renumbers.
                      if (photoKey != targetKey) {
                          keys.removeOne(photoKey);
                          const qsizetype at = keys.indexOf(targetKey);
                          keys.insert(place == Place::Before ? at : at + 1, photoKey);
                      }
                      renumber(keys);
                  });
    });
}

void PhotoStore::remove(qint64 photoKey) {
    attempt(QStringLiteral("删除照片"), [&] {
        qint64 day = 0;
        changeDay([&] { return day = dayOf(photoKey); },
                  [&] {
                      m_connection->execute(QStringLiteral("DELETE FROM \"JrnlPhotos\" WHERE hd_pid = ?1"), {photoKey});
                      // Renumbering closes the gap. Deleting the second of three photos leaves the
                      // other two numbered 1 and 2.
                      renumber(orderedKeys(day));
                  });
    });
}

void PhotoStore::changeDay(const std::function<qint64()>& day, const std::function<void()>& work) {
    // The day is found, and onBeforeChange called, inside the transaction, so a refusal there
    // happens before any write.
    const auto checkedDay = [&] {
        const qint64 key = day();
        if (onBeforeChange)
            onBeforeChange(key);
        return key;
    };
    if (m_days)
        m_days->changeWithRow([&] { return QVariant(checkedDay()); }, work);
    else
        m_connection->transaction([&] {
            checkedDay();
            work();
        });
}

qint64 PhotoStore::dayOf(qint64 photoKey) const {
    const QueryResult result =
        m_connection->select(QStringLiteral("SELECT hd_did FROM \"JrnlPhotos\" WHERE hd_pid = ?1"), {photoKey});
    if (result.rows.empty())
        throw DataError(Gone);
    return result.rows.front().at(0).toLongLong();
}

QList<qint64> PhotoStore::orderedKeys(qint64 dayKey) const {
    QList<qint64> keys;
    for (const SqlRow& row : m_connection
                                 ->select(QStringLiteral("SELECT hd_pid FROM \"JrnlPhotos\" WHERE hd_did = ?1 "
                                                         "ORDER BY hd_order, hd_pid"),
                                          {dayKey})
                                 .rows)
        keys << row.at(0).toLongLong();
    return keys;
}

// The condition skips rows that already hold their number, so they are not written again. IS NULL
// is needed because comparing NULL with <> is never true.
void PhotoStore::renumber(const QList<qint64>& keys) {
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_connection->execute(
            QStringLiteral(
                "UPDATE \"JrnlPhotos\" SET hd_order = ?1 WHERE hd_pid = ?2 AND (hd_order <> ?1 OR hd_order IS NULL)"),
            {qint64(i + 1), keys.at(i)});
}
