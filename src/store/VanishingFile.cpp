#include "store/VanishingFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QRegularExpression& hiddenName() {
    static const QRegularExpression name(QStringLiteral("^\\.quillon-[0-9a-f]{8}\\.part$"));
    return name;
}

// The database engine's journal of a hidden file that it was writing.
const QRegularExpression& hiddenJournal() {
    static const QRegularExpression name(QStringLiteral("^(\\.quillon-[0-9a-f]{8}\\.part)-journal$"));
    return name;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path names the file open as handle.
bool names(const QString& path, int handle) {
    struct stat open {};
    struct stat named {};
    return ::fstat(handle, &open) == 0 && open.st_nlink > 0 && ::lstat(encoded(path).constData(), &named) == 0 &&
           sameFile(open, named);
}

// Removes path when it is a plain file of this user that no live process
// holds: the lock taken here is granted only when the owner's went with it.
bool removeUnheld(const QString& path) {
    const int handle = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    struct stat info {};
    bool removed = false;
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(handle, LOCK_EX | LOCK_NB) == 0 && names(path, handle))
        removed = ::unlink(encoded(path).constData()) == 0;
    ::close(handle);
    return removed;
}

} // namespace

VanishingFile::VanishingFile(QString folder, Naming naming, int permissions)
    : m_folder(std::move(folder)), m_naming(naming), m_permissions(permissions) {}

VanishingFile::~VanishingFile() {
    QFile::close();
    if (m_handle < 0)
        return;
    if (!m_placed && hasName() && names(m_name, m_handle))
        ::unlink(encoded(m_name).constData());
    ::close(m_handle);
}

bool VanishingFile::fail(const QString& reason) {
    setErrorString(reason);
    return false;
}

bool VanishingFile::create() {
    sweepFolder(m_folder);
    if (m_naming == Naming::Unnamed) {
        m_handle = ::open(encoded(m_folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, m_permissions);
        // File systems without unnamed files say so in one of these ways.
        if (m_handle < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(qt_error_string(errno));
        // Held for the moment between linkHidden() and the rename.
        if (m_handle >= 0 && ::flock(m_handle, LOCK_EX) != 0)
            return fail(qt_error_string(errno));
    }
    if (m_handle < 0 && !createNamed())
        return false;
    if (!QFile::open(m_handle, QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        return false;
    return true;
}

bool VanishingFile::createNamed() {
    const QDir folder(m_folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder.filePath(
            QStringLiteral(".quillon-%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        const int handle =
            ::open(encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_permissions);
        if (handle < 0 && errno == EEXIST)
            continue;
        if (handle < 0)
            return fail(qt_error_string(errno));
        // A sweep in another process may have taken the new file for a left
        // one before the lock was held here; the file is then gone.
        if (::flock(handle, LOCK_EX) != 0 || !names(name, handle)) {
            ::close(handle);
            continue;
        }
        m_handle = handle;
        m_name = name;
        return true;
    }
    return fail(QStringLiteral("无法在文件夹中建立临时文件。"));
}

QString VanishingFile::path() const {
    return hasName() ? m_name : QStringLiteral("/proc/self/fd/%1").arg(m_handle);
}

bool VanishingFile::linkHidden() {
    const QDir folder(m_folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder.filePath(
            QStringLiteral(".quillon-%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (::linkat(AT_FDCWD, encoded(path()).constData(), AT_FDCWD, encoded(name).constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            m_name = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(qt_error_string(errno));
    }
    return fail(QStringLiteral("无法在文件夹中建立临时文件。"));
}

bool VanishingFile::syncFolder() {
    const int folder = ::open(encoded(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    const int reason = errno;
    if (folder >= 0)
        ::close(folder);
    return synced || fail(qt_error_string(reason));
}

bool VanishingFile::placeAt(const QString& target, bool replace) {
    if (!flush())
        return false;
    if (::fsync(m_handle) != 0)
        return fail(qt_error_string(errno));
    const QByteArray to = encoded(target);
    if (!hasName() && !replace) {
        // A link never replaces a file.
        if (::linkat(AT_FDCWD, encoded(path()).constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0)
            return fail(errno == EEXIST ? QStringLiteral("同名的文件已经存在。") : qt_error_string(errno));
    } else {
        if (!hasName() && !linkHidden())
            return false;
        const QByteArray from = encoded(m_name);
        int moved = replace ? std::rename(from.constData(), to.constData())
                            : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        // Where the file system cannot rename without replacing, a link cannot replace either.
        if (moved != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
            moved = ::link(from.constData(), to.constData());
            if (moved == 0)
                ::unlink(from.constData());
        }
        if (moved != 0)
            return fail(errno == EEXIST ? QStringLiteral("同名的文件已经存在。") : qt_error_string(errno));
    }
    m_placed = true;
    m_name.clear();
    return syncFolder();
}

void VanishingFile::sweepFolder(const QString& folder) {
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList({QStringLiteral(".quillon-*.part"), QStringLiteral(".quillon-*.part-journal")},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (hiddenName().match(entry).hasMatch())
            removeUnheld(dir.filePath(entry));
    // A journal outlives its file only when the engine was stopped while writing.
    for (const QString& entry : entries) {
        const QRegularExpressionMatch journal = hiddenJournal().match(entry);
        if (journal.hasMatch() && !QFileInfo::exists(dir.filePath(journal.captured(1))))
            removeUnheld(dir.filePath(entry));
    }
}
