/*
 * A throwaway data folder inside a QTemporaryDir. The constructor makes CommData and UsersData,
 * copies the registry and the template from QUILLON_COMMDATA_DIR, and writes low hashing costs to
 * quillon.ini. Paths are built by joining text onto folder(), which ends in '/'. Settings are
 * written through QSettings in INI format, one key per call.
 */
#include "util/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

TestWorld::TestWorld() {
    // If the check fails, the constructor returns at once and the folders are never made.
    QVERIFY2(m_dir.isValid(), "temporary folder");
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("CommData"));
    root.mkpath(QStringLiteral("UsersData"));
    for (const char* name : {"JrnlUsers.mdb", "JrnlComm.mdb"}) {
        const QString file = QString::fromLatin1(name);
        // QFile::copy keeps the source's permissions, so the owner is given read and write
        // afterwards.
        QVERIFY(QFile::copy(QStringLiteral(QUILLON_COMMDATA_DIR "/") + file, path(QStringLiteral("CommData/")) + file));
        QFile::setPermissions(path(QStringLiteral("CommData/")) + file, QFile::ReadOwner | QFile::WriteOwner);
    }
    // An ops limit of 1 and a memory limit of 8192 keep hashing quick in every test.
    setSetting(QStringLiteral("Security/PasswordOpsLimit"), QStringLiteral("1"));
    setSetting(QStringLiteral("Security/PasswordMemLimit"), QStringLiteral("8192"));
}

TestWorld::~TestWorld() = default;

QString TestWorld::folder() const {
    return m_dir.path() + QLatin1Char('/');
}

QString TestWorld::path(const QString& relative) const {
    return folder() + relative;
}

QString TestWorld::templatePath() const {
    return path(QStringLiteral("CommData/JrnlComm.mdb"));
}

QString TestWorld::registryPath() const {
    return path(QStringLiteral("CommData/JrnlUsers.mdb"));
}

DataFolder TestWorld::dataFolder() const {
    // The root and CommData are both passed ending in '/'.
    return DataFolder(folder(), path(QStringLiteral("CommData/")));
}

QString TestWorld::password() const {
    // Reads the settings file again on every call.
    return dataFolder().settings().databasePassword();
}

QString TestWorld::makeDiary(const QString& fileName) const {
    const QString target = path(QStringLiteral("UsersData/")) + fileName;
    // QFile::copy does not overwrite, so a second makeDiary with the same name keeps the first
    // copy.
    QFile::copy(templatePath(), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void TestWorld::makeHashingCostly() const {
    setSetting(QStringLiteral("Security/PasswordOpsLimit"), QStringLiteral("3"));
    // 32 * 1024 * 1024 is 33554432.
    setSetting(QStringLiteral("Security/PasswordMemLimit"), QString::number(32 * 1024 * 1024));
}

void TestWorld::setSetting(const QString& key, const QString& value) const {
    // QSettings writes on destruction, so the value is on disk by the time this returns.
    QSettings settings(path(QStringLiteral("quillon.ini")), QSettings::IniFormat);
    settings.setValue(key, value);
}

QByteArray TestWorld::readBytes(const QString& path) {
    QFile file(path);
    // The marker text makes an unreadable file show in a comparison instead of reading as empty.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool TestWorld::writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncates first; true only when the open worked and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
