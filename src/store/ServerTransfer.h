#pragma once

#include "store/Connection.h"
#include "store/DiaryFiles.h"

#include <QString>
#include <optional>

class DataFolder;
class PgConnection;

// Moves a user, his registry row and his whole diary, between the files of a
// data folder and the database server (ServerSchema), in either direction.
// Rows keep their keys. Every copy is compared with its source, table by
// table and field by field, before it is kept; what it replaces is replaced
// only then.
namespace ServerTransfer {

// A user's row of a registry, its values in the order of the columns of
// Schema::JrnlUsers(); and his row of signing keys in the order of the columns
// of Schema::JrnlUserKeys(), empty when he has none (or the registry keeps
// none).
struct RegistryEntry {
    SqlRow values;
    SqlRow signingKey = {};

    QString fileName() const;
    QString name() const;
    QString passwordHash() const;
};

// The rows of a diary, table by table.
struct DiaryCounts {
    qint64 days = 0;       // JrnlDocs
    qint64 crewRows = 0;   // JrnlClassStatus
    qint64 crews = 0;      // JrnlClassDocs
    qint64 photos = 0;     // JrnlPhotos
    qint64 signKeys = 0;   // JrnlSignKeys
    qint64 signatures = 0; // JrnlSignatures
};

// The tables of one diary: those of a diary file (schema empty), or those of
// the server's schema diary_<stamp>.
struct DiaryTables {
    Connection& connection;
    QString schema;
};

// The registry row of the user called name, letter case ignored as at sign-in;
// none when he is not registered there.
std::optional<RegistryEntry> findLocalUser(const DataFolder& folder, const QString& name);
std::optional<RegistryEntry> findServerUser(PgConnection& server, const QString& name);

// Compares target with source: the same rows in every table, equal field by
// field, the pictures byte by byte. Returns the counts; raises DataError
// naming the table, the row's key and the field where they differ.
DiaryCounts compareDiaries(const DiaryTables& source, const DiaryTables& target);

// Copies user, registered in folder, with his diary file to the server, in
// one server transaction: his registry rows (his signing key with him, or none
// when he has none) and the diary's schema, signatures and all. A diary
// file that fails DiaryFiles::CheckDiaryFile is refused, as are a server that
// has the user or his diary already (unless replace, which drops both in the
// same transaction), and a server where another user holds his name or his
// diary's stamp. The local files are only read. Raises DataError; the server
// is then as it was.
DiaryCounts push(const DataFolder& folder, const RegistryEntry& user, PgConnection& server, bool replace);

// Writes user's server diary to his diary file in folder, and his registry
// rows to the local registry (given room for signing keys first). The diary is made from the template under a
// temporary name beside the file, filled in one transaction, compared with
// the server's, and put in place by DiaryFiles::ImportDiary, which checks it
// and keeps the diary it replaces as a backup. A diary file or registry row
// that is there is refused unless replace, and so is a local user of another
// stamp or name. Raises DataError; the local files are then as they were.
DiaryCounts pull(PgConnection& server, const RegistryEntry& user, const DataFolder& folder, bool replace);

// The window's 导出, 导入 and 恢复 on a diary kept on the server (see
// DiaryCopies), with the server diary of the file name fileName.

// Writes the server diary to targetPath as a diary file, as
// DiaryFiles::ExportDiary writes one: made from the template keyed with the
// data folder's password under a temporary name beside targetPath, filled from
// one consistent read of the server, compared with it, checked as an import
// checks a file, and renamed over targetPath at the end. Raises DataError;
// targetPath is then as it was.
DiaryCounts exportDiary(PgConnection& server, const QString& fileName, const DataFolder& folder,
                        const QString& targetPath);

// Replaces the server diary with the diary file at sourcePath, which must
// pass DiaryFiles::CheckDiaryFile with password first, in one server
// transaction: the diary becomes a backup (ServerSchema::keepAsBackup at
// Clock::now()), a new one is made and filled with the file's rows, keys and
// all, compared with the file, and the oldest backups beyond keep are
// dropped. Returns the new backup's name. Raises DataError; the server is
// then as it was.
QString importDiary(PgConnection& server, const QString& fileName, const QString& sourcePath, const QString& password,
                    int keep);

// The backups of the server diary, newest first: path holds the backup's
// schema, size the bytes of its tables on the server (indexes and pictures
// with them), days -1 when its days cannot be counted.
QList<DiaryFiles::Backup> listBackups(PgConnection& server, const QString& fileName);

// Puts the backup named backup back, as importDiary puts a file: the diary
// becomes a backup first; the backup put back stays one (unless it is among
// the oldest beyond keep). A name that is not one of this diary's backups is
// refused before any statement. Raises DataError; the server is then as it
// was.
QString restoreDiary(PgConnection& server, const QString& fileName, const QString& backup, int keep);

} // namespace ServerTransfer
