#pragma once

#include "store/DataFolder.h"

#include <QString>
#include <QTemporaryDir>

// A data folder of its own for one test: CommData with the empty registry and
// diary template as the build made them (the templates and the live registry
// share the folder here), an empty UsersData, and settings that make password
// hashing cheap.
class TestWorld {
public:
    TestWorld();
    ~TestWorld();

    QString folder() const; // ends in a separator
    QString path(const QString& relative) const;
    QString templatePath() const; // CommData/JrnlComm.mdb
    QString registryPath() const; // CommData/JrnlUsers.mdb
    DataFolder dataFolder() const;
    // The database password of the world's settings.
    QString password() const;

    // Copies the diary template to UsersData/<fileName> and returns its path.
    QString makeDiary(const QString& fileName) const;
    // Appends a key and value to the settings file.
    void setSetting(const QString& key, const QString& value) const;
    // Makes every password hash, and the check of one, take a good tenth of a
    // second or more, for tests of what the windows do meanwhile.
    void makeHashingCostly() const;

    static QByteArray readBytes(const QString& path);
    // Unreadable files read as "<unreadable>"; writeBytes tells whether all was written.
    static bool writeBytes(const QString& path, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
};
