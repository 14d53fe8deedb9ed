// A data folder on a medium that cannot be written: the test runs in a mount
// namespace of its own (with a user namespace of its own when it is not run by
// the superuser) and mounts each test's data folder read-only over itself.
#include "core/DataError.h"
#include "core/Session.h"
#include "store/DataFolder.h"
#include "store/DiaryFiles.h"
#include "store/SqlCipherConnection.h"
#include "store/Storage.h"
#include "users/UserRegistry.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool writeProcFile(const char* path, const QByteArray& text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = ::write(file, text.constData(), static_cast<size_t>(text.size())) == text.size();
    ::close(file);
    return written;
}

// Mounts made here are seen by this process alone. Runs before any thread.
bool enterMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const QByteArray uid = QByteArray::number(::geteuid());
        const QByteArray gid = QByteArray::number(::getegid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        if (!writeProcFile("/proc/self/setgroups", "deny") || !writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// folder, mounted over itself read-only for the object's life.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const QString& folder) : m_folder(QFile::encodeName(QDir(folder).absolutePath())) {
        struct statvfs info {};
        if (::statvfs(m_folder.constData(), &info) != 0)
            return;
        // A remount keeps the flags the folder's medium was mounted with.
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        for (const auto& [has, flag] : {std::pair{ST_NOSUID, MS_NOSUID}, std::pair{ST_NODEV, MS_NODEV},
                                        std::pair{ST_NOEXEC, MS_NOEXEC}, std::pair{ST_NOATIME, MS_NOATIME},
                                        std::pair{ST_NODIRATIME, MS_NODIRATIME}, std::pair{ST_RELATIME, MS_RELATIME}})
            if (info.f_flag & has)
                flags |= flag;
        m_mounted = ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted && ::mount(nullptr, m_folder.constData(), nullptr, flags, nullptr) != 0)
            m_error = std::strerror(errno);
        else if (!m_mounted)
            m_error = std::strerror(errno);
    }
    ~ReadOnlyMount() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool isReadOnly() const { return m_mounted && m_error.isEmpty(); }
    const QByteArray& error() const { return m_error; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QByteArray m_error;
};

// A data folder with one user, Alice, whose diary holds one day.
struct Site {
    TestWorld world;
    QString diary;

    Site() {
        world.dataFolder().prepare(world.folder());
        UserRegistry users(world.dataFolder());
        diary = registerWithDiary(world, users, QStringLiteral("Alice"), QStringLiteral("pw"));
        SqlCipherConnection::open(world.dataFolder().diaryPath(diary), world.password())
            ->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES ('2026-12-01', '浇筑二层楼板')"));
    }
};

// A refusal tells the user in his words and never shows a statement.
void expectRefusal(const DataError& error, const QString& says) {
    QVERIFY2(error.message().contains(says), qPrintable(error.message()));
    for (const char* sql : {"INSERT", "UPDATE", "BEGIN", "SELECT", "attempt to write"})
        QVERIFY2(!error.message().contains(QLatin1String(sql)), qPrintable(error.message()));
}

} // namespace

class TestReadOnlyFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void folderIsUsedForReading();
    void changesAreRefused();
};

// Tightening the access of a folder that cannot change does not stop the
// program: the folder is taken as it is, with one notice, and its users sign
// in, read their diaries and export them.
void TestReadOnlyFolder::folderIsUsedForReading() {
    Site site;
    const DataFolder folder = site.world.dataFolder();
    const ReadOnlyMount mount(site.world.folder());
    QVERIFY2(mount.isReadOnly(), mount.error().constData());

    QString notice;
    try {
        notice = folder.prepare(site.world.folder());
    } catch (const DataError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(notice, folder.readOnlyNotice());
    QVERIFY(notice.contains(QStringLiteral("只读")));

    UserRegistry users(folder);
    QCOMPARE(users.userCount(), 1);
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
    const auto diary = Storage(folder).openDiary(site.diary);
    const QueryResult days = diary->select(QStringLiteral("SELECT hd_fair FROM JrnlDocs"));
    QCOMPARE(days.rows.size(), size_t(1));
    QCOMPARE(QString::fromUtf8(days.rows.at(0).at(0).toByteArray()), QStringLiteral("浇筑二层楼板"));

    QTemporaryDir out;
    const QString copy = out.filePath(QStringLiteral("导出.mdb"));
    DiaryFiles::exportDiary(folder.diaryPath(site.diary), copy, site.world.password());
    QCOMPARE(SqlCipherConnection::openReadOnly(copy, site.world.password())
                 ->select(QStringLiteral("SELECT count(*) FROM JrnlDocs"))
                 .rows.at(0)
                 .at(0)
                 .toLongLong(),
             1);
}

// Saving a day, registering and importing are refused with a message that
// says why; the files stay as they were.
void TestReadOnlyFolder::changesAreRefused() {
    Site site;
    const DataFolder folder = site.world.dataFolder();
    QTemporaryDir out;
    const QString source = out.filePath(QStringLiteral("来源.mdb"));
    DiaryFiles::copyTemplate(site.world.templatePath(), source, site.world.password());
    const QByteArray diaryBytes = TestWorld::readBytes(folder.diaryPath(site.diary));
    const ReadOnlyMount mount(site.world.folder());
    QVERIFY2(mount.isReadOnly(), mount.error().constData());
    folder.prepare(site.world.folder());

    try {
        Storage(folder).openDiary(site.diary)->execute(QStringLiteral("UPDATE JrnlDocs SET hd_fair = '改过'"));
        QFAIL("a day was saved on a read-only medium");
    } catch (const DataError& e) {
        expectRefusal(e, QStringLiteral("只能读，不能修改"));
    }

    UserRegistry users(folder);
    try {
        signUp(users, QStringLiteral("Bob"), QStringLiteral("pw"));
        QFAIL("a user was registered on a read-only medium");
    } catch (const DataError& e) {
        expectRefusal(e, QStringLiteral("不能登记新用户"));
    }

    try {
        DiaryFiles::importDiary(source, folder.diaryPath(site.diary), site.world.password(), 10);
        QFAIL("a diary was imported on a read-only medium");
    } catch (const DataError& e) {
        expectRefusal(e, QStringLiteral("导入日记数据失败，原来的日记没有改变。"));
    }
    QCOMPARE(TestWorld::readBytes(folder.diaryPath(site.diary)), diaryBytes);
    QCOMPARE(users.userCount(), 1);
}

int main(int argc, char** argv) {
    if (!enterMountNamespace()) {
        std::fprintf(stderr, "cannot make a mount namespace of its own: %s\n", std::strerror(errno));
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestReadOnlyFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readonlyfolder.moc"
