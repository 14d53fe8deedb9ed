#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class Connection;
class DataSet;

// A photo of a day as listed, without its pictures.
struct PhotoInfo {
    qint64 key = 0;
    int order = 0; // 1 for the first photo of the day, then 2, 3...
    QString caption;
    QDateTime taken; // null when the camera recorded no moment
};

// The small picture of a photo, for the photos of one day.
struct PhotoThumbnail {
    qint64 key = 0;
    QByteArray jpeg;
};

// A photo ready to be stored: both pictures already JPEG of the stored sizes.
struct NewPhoto {
    QString caption;
    QDateTime taken;
    QByteArray jpeg;
    QByteArray thumb;
};

// The photos kept with the days of a diary (the table JrnlPhotos), read and
// changed one day at a time through the diary's connection; nothing is read
// before it is asked for. Every change is one transaction. Failures raise
// DataError with a message for the user; a change refused because another
// computer changed the day or replaced the diary raises ConflictError.
class PhotoStore {
public:
    enum class Place { Before, After };

    // With days, the diary's days as shown, a change to a photo counts as a
    // change to its day (DataSet::changeWithRow), as a change to a crew row
    // does: refused when the day was changed elsewhere since it was read, and
    // renewing the day's version.
    explicit PhotoStore(Connection& connection, DataSet* days = nullptr) : m_connection(&connection), m_days(days) {}

    // The day's photos in their order.
    QList<PhotoInfo> photos(qint64 dayKey) const;
    // The small pictures of the day's photos, in their order.
    QList<PhotoThumbnail> thumbnails(qint64 dayKey) const;
    // The whole picture of one photo, as JPEG.
    QByteArray image(qint64 photoKey) const;

    // Stores the photos after the day's last one, in the order given, and
    // returns their keys. The day must be stored; nothing is stored when one
    // of them is refused.
    QList<qint64> add(qint64 dayKey, const QList<NewPhoto>& photos);
    void setCaption(qint64 photoKey, const QString& caption);
    // Moves a photo to just before or after another photo of its day.
    void move(qint64 photoKey, qint64 targetKey, Place place);
    // Deletes one photo; the photos after it move up.
    void remove(qint64 photoKey);

    // Called with a day's key before its photos change; raising DataError
    // refuses the change, and nothing changes.
    std::function<void(qint64 dayKey)> onBeforeChange;

private:
    // Runs work as one transaction that changes the photos of the day day()
    // gives, read in the transaction.
    void changeDay(const std::function<qint64()>& day, const std::function<void()>& work);

    qint64 dayOf(qint64 photoKey) const;
    // Numbers the day's photos 1, 2, 3... in the order of keys.
    void renumber(const QList<qint64>& keys);
    // The keys of the day's photos in their order.
    QList<qint64> orderedKeys(qint64 dayKey) const;

    Connection* m_connection;
    DataSet* m_days;
};
