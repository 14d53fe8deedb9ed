#pragma once

#include <QFile>
#include <QString>

// A new file in a folder that is gone when the process dies before it is put in
// place: a killed or crashed run leaves no part of a report or diary behind.
//
// On Linux it is made without a name (O_TMPFILE) and linked into place at the
// end. Where the file system cannot make such a file, or the caller needs a name
// that other code can open (the database engine, which writes a journal beside
// the file it opens), it gets a hidden name of its own (.quillon-XXXXXXXX.part)
// and holds a lock on it (flock) for as long as the object lives. A file of that
// name whose lock nobody holds was left by a process that is gone; making a
// VanishingFile removes such files from its folder (sweepFolder).
class VanishingFile : public QFile {
public:
    enum class Naming { Unnamed, Named };

    // Nothing is made before create(). permissions are those of a new file,
    // less the umask.
    explicit VanishingFile(QString folder, Naming naming = Naming::Unnamed, int permissions = 0600);
    ~VanishingFile() override;
    VanishingFile(const VanishingFile&) = delete;
    VanishingFile& operator=(const VanishingFile&) = delete;

    // Makes the file, open for reading and writing. False with errorString()
    // when it cannot be made.
    bool create();

    // A path by which other code may open the same file while this object has
    // it open: /proc/self/fd/N for a file without a name, else its hidden name.
    QString path() const;
    bool hasName() const { return !m_name.isEmpty(); }

    // Flushes the file to the disk and gives it the name target, in one step, in
    // the same folder: target is then either what it was or this whole file.
    // With replace false an existing target is kept and this fails. The file
    // stays open, and is no longer removed. False with errorString() otherwise.
    bool placeAt(const QString& target, bool replace);

    // Removes from folder the hidden files of VanishingFiles whose process is
    // gone: only our own names, only files of this user whose lock nobody
    // holds, never through a link.
    static void sweepFolder(const QString& folder);

private:
    bool createNamed();
    bool fail(const QString& reason);
    // Links the file without a name into folder under a hidden name of ours.
    bool linkHidden();
    bool syncFolder();

    QString m_folder;
    Naming m_naming;
    int m_permissions;
    int m_handle = -1;
    QString m_name; // the hidden name, when the file has one
    bool m_placed = false;
};
