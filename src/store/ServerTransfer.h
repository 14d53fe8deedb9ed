#pragma once

#include "store/Connection.h"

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
// Schema::JrnlUsers().
struct RegistryEntry {
    SqlRow values;

    QString fileName() const;
    QString name() const;
    QString passwordHash() const;
};

// The rows of a diary, table by table.
struct DiaryCounts {
    qint64 days = 0;     // JrnlDocs
    qint64 crewRows = 0; // JrnlClassStatus
    qint64 crews = 0;    // JrnlClassDocs
    qint64 photos = 0;   // JrnlPhotos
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
// one server transaction: his registry row and the diary's schema. A diary
// file that fails DiaryFiles::CheckDiaryFile is refused, as are a server that
// has the user or his diary already (unless replace, which drops both in the
// same transaction), and a server where another user holds his name or his
// diary's stamp. The local files are only read. Raises DataError; the server
// is then as it was.
DiaryCounts push(const DataFolder& folder, const RegistryEntry& user, PgConnection& server, bool replace);

// Writes user's server diary to his diary file in folder, and his registry
// row to the local registry. The diary is made from the template under a
// temporary name beside the file, filled in one transaction, compared with
// the server's, and put in place by DiaryFiles::ImportDiary, which checks it
// and keeps the diary it replaces as a backup. A diary file or registry row
// that is there is refused unless replace, and so is a local user of another
// stamp or name. Raises DataError; the local files are then as they were.
DiaryCounts pull(PgConnection& server, const RegistryEntry& user, const DataFolder& folder, bool replace);

} // namespace ServerTransfer
