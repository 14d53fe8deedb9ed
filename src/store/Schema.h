#pragma once

#include <QList>
#include <QString>

class Connection;

enum class FieldType { AutoInc, Integer, SmallInt, DateTime, Text, Memo };

struct ColumnDef {
    QString name;
    FieldType type;
    int size = 0; // characters, for Text
};

// A column of bytes, such as a picture, of at most maxBytes. No data set reads
// or writes one; the code that stores the bytes does.
struct BlobDef {
    QString name;
    qint64 maxBytes = 0;
    QString contents = QStringLiteral("图片数据"); // what the bytes are, for messages
};

struct TableDef {
    QString name;
    QString keyField; // identifies a row for updates and deletes
    QList<ColumnDef> columns;
    QList<BlobDef> blobs = {}; // after the columns

    const ColumnDef* column(const QString& columnName) const;
};

// The tables of the registry and of a diary, and the files and folders that
// hold them; the one place that knows their layout.
namespace Schema {

const TableDef& JrnlDocs();
const TableDef& JrnlClassStatus();
const TableDef& JrnlClassDocs();
// The photos of the days: hd_did is the day's key, hd_order the place of the
// photo in its day (1, 2, 3... without gaps), hd_taken the moment the camera
// recorded. hd_image holds the picture as JPEG, at most 2560 pixels on its
// long edge, hd_thumb the same at most 256 pixels.
const TableDef& JrnlPhotos();
// The public keys that signed days of the diary: hd_name the signer's name
// when the key was added, hd_key the Ed25519 public key as lowercase hex.
const TableDef& JrnlSignKeys();
// The chain of signature records, in the order of hd_gid: hd_kind 0 for a day
// signed, 1 for a signed day amended; hd_kid the key that signed; hd_diary the
// diary's own random identity; hd_did and hd_day the day's key and date;
// hd_content the SHA-256 of the day's signed form, which hd_dayform holds;
// hd_signer, hd_moment (UTC, yyyy-MM-ddTHH:mm:ss.zzzZ), hd_previous (the
// previous record's hash), hd_reason (of an amendment) and hd_signature
// (Ed25519), hashes and signature as lowercase hex.
const TableDef& JrnlSignatures();
const TableDef& JrnlUsers();
// Each user's signing key: hd_signkey the public key (hex), hd_sealkey the
// private key sealed with his password (base64). Keyed by hd_filename, which
// stays when he changes his name.
const TableDef& JrnlUserKeys();

// The layout of a diary, kept in the file as PRAGMA user_version: 0 for the
// three tables of the first version, 1 with the photos, 2 with the signatures.
constexpr int DiaryVersion = 2;

inline QString CommDataFolder() {
    return QStringLiteral("CommData/");
}
inline QString UsersDataFolder() {
    return QStringLiteral("UsersData/");
}
inline QString RegistryFile() {
    return QStringLiteral("JrnlUsers.mdb");
}
inline QString DiaryTemplateFile() {
    return QStringLiteral("JrnlComm.mdb");
}

QString createTableSql(const TableDef& table);

// Creates the tables of an empty registry or diary on a new connection.
void createRegistry(Connection& connection);
// Adds the table of signing keys to a registry made before there was one.
void upgradeRegistry(Connection& connection);
void createDiary(Connection& connection);
// The same for a diary of an earlier layout version, as the program made it then.
void createDiary(Connection& connection, int version);

// The layout version recorded in the diary, as it stands there.
int diaryVersion(Connection& connection);
// Brings a diary of an older layout to DiaryVersion, in one transaction: all
// of it or, when it fails, nothing. A diary of this version is left alone.
// Raises DataError for a diary of a newer or unknown version, and when the
// upgrade fails.
void upgradeDiary(Connection& connection);

} // namespace Schema
