#include "store/DiaryFiles.h"

#include "shell/AppSettings.h"
#include "store/DataError.h"
#include "store/DataFolder.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A new, empty file beside target, removed again unless it is put in place.
std::unique_ptr<QTemporaryFile> newPartBeside(const QString& target) {
    auto part = std::make_unique<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
    if (!part->open())
        throw DataError(QStringLiteral("无法在 %1 中写入文件：%2")
                            .arg(native(QFileInfo(target).absolutePath()), part->errorString()));
    return part;
}

// Writes the whole of source into part and makes it reach the disk.
void copyInto(const QString& source, QTemporaryFile& part) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法读取文件 %1：%2").arg(native(source), in.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError)
            throw DataError(QStringLiteral("无法读取文件 %1：%2").arg(native(source), in.errorString()));
        if (part.write(chunk) != chunk.size())
            throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
    }
    if (!part.flush() || fsync(part.handle()) != 0)
        throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
}

// Makes a rename or a new file in folder reach the disk.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = qt_error_string(errno);
        if (fd >= 0)
            ::close(fd);
        throw DataError(QStringLiteral("无法写入文件夹 %1：%2").arg(native(folder), reason));
    }
    ::close(fd);
}

// Renames part over target in one step: target is either the old file or the
// new one, never a mixture.
void putInPlace(QTemporaryFile& part, const QString& target) {
    part.close();
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw DataError(QStringLiteral("无法写入文件 %1：%2").arg(native(target), qt_error_string(errno)));
    part.setAutoRemove(false);
}

// Renames part to target unless target is there.
void putNew(QTemporaryFile& part, const QString& target) {
    if (!part.rename(target)) {
        if (QFileInfo::exists(target))
            throw DataError(QStringLiteral("同名的文件已经存在。"));
        throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
    }
    part.setAutoRemove(false);
    syncFolder(QFileInfo(target).absolutePath());
}

void checkColumns(SqlCipherConnection& db, const TableDef& table) {
    if (!db.hasTable(table.name))
        throw DataError(QStringLiteral("缺少数据表 %1。").arg(table.name));
    QStringList present;
    for (const SqlRow& row : db.select(QStringLiteral("PRAGMA table_info(%1)").arg(table.name)).rows)
        present << QString::fromUtf8(row.at(1).toByteArray());
    for (const ColumnDef& column : table.columns)
        if (!present.contains(column.name, Qt::CaseInsensitive))
            throw DataError(QStringLiteral("数据表 %1 缺少字段 %2。").arg(table.name, column.name));
}

} // namespace

void DiaryFiles::CopyNew(const QString& source, const QString& target) {
    std::unique_ptr<QTemporaryFile> part = newPartBeside(target);
    copyInto(source, *part);
    putNew(*part, target);
}

void DiaryFiles::CopyTemplate(const QString& templatePath, const QString& target, const QString& password) {
    std::unique_ptr<QTemporaryFile> part = newPartBeside(target);
    copyInto(templatePath, *part);
    part->close();
    if (password != AppSettings::defaultDatabasePassword())
        SqlCipherConnection::open(part->fileName(), AppSettings::defaultDatabasePassword())->rekey(password);
    putNew(*part, target);
}

void DiaryFiles::CreateUserDiary(const DataFolder& dataFolder, const QString& fileName) {
    const QString folder = dataFolder.usersDataPath();
    const QString target = folder + fileName;
    const auto fail = [&target](const QString& reason) {
        return DataError(QStringLiteral("无法创建用户的日记文件：%1\n%2").arg(native(target), reason));
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        throw fail(QStringLiteral("无法创建文件夹 %1。").arg(native(folder)));
    try {
        CopyTemplate(dataFolder.diaryTemplatePath(), target, dataFolder.settings().databasePassword());
    } catch (const DataError& e) {
        throw fail(e.message());
    }
}

namespace {

// Checks the diary at path; a failure names shownPath, the file the user chose.
void checkDiary(const QString& path, const QString& shownPath, const QString& password) {
    try {
        const std::unique_ptr<SqlCipherConnection> db = SqlCipherConnection::openReadOnly(path, password);
        // Reads every page, so that a cut or damaged file is found here and not
        // halfway through the user's work. A page that fails its decryption
        // check makes the engine give up with an error instead of a report.
        QueryResult check;
        try {
            check = db->select(QStringLiteral("PRAGMA integrity_check"));
        } catch (const DataError&) {
            throw DataError(QStringLiteral("文件已损坏，无法读出其中的数据。"));
        }
        if (check.rows.empty() || check.rows.front().at(0).toByteArray() != "ok")
            throw DataError(
                QStringLiteral("文件已损坏。(%1)")
                    .arg(check.rows.empty() ? QString() : QString::fromUtf8(check.rows.front().at(0).toByteArray())));
        for (const TableDef* table : {&Schema::JrnlDocs(), &Schema::JrnlClassStatus(), &Schema::JrnlClassDocs()})
            checkColumns(*db, *table);
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("“%1”不是本程序可以使用的日记数据。\n%2").arg(native(shownPath), e.message()));
    }
}

} // namespace

void DiaryFiles::CheckDiaryFile(const QString& path, const QString& password) {
    checkDiary(path, path, password);
}

void DiaryFiles::ExportDiary(const QString& livePath, const QString& targetPath, const QString& password) {
    const auto fail = [&targetPath](const QString& reason) {
        return DataError(QStringLiteral("无法把日记数据导出到 %1。\n%2").arg(native(targetPath), reason));
    };
    // Replacing the open diary's own file would cut the diary off from its file.
    const QString live = QFileInfo(livePath).canonicalFilePath();
    if (!live.isEmpty() && QFileInfo(targetPath).canonicalFilePath() == live)
        throw fail(QStringLiteral("这是正在使用的日记文件本身，请选择其他目录。"));
    try {
        std::unique_ptr<QTemporaryFile> part = newPartBeside(targetPath);
        // The database engine writes the file through a handle of its own.
        part->close();
        SqlCipherConnection::open(livePath, password)->exportTo(part->fileName(), password);
        CheckDiaryFile(part->fileName(), password);
        putInPlace(*part, targetPath);
    } catch (const DataError& e) {
        throw fail(e.message());
    }
}

QString DiaryFiles::BackupPath(const QString& livePath) {
    return livePath + QStringLiteral(".bak");
}

void DiaryFiles::ImportDiary(const QString& sourcePath, const QString& livePath, const QString& password) {
    try {
        // The copy is what gets checked: it is what will be put in place.
        std::unique_ptr<QTemporaryFile> part = newPartBeside(livePath);
        copyInto(sourcePath, *part);
        part->close();
        checkDiary(part->fileName(), sourcePath, password);
        if (QFileInfo::exists(livePath)) {
            const QString backup = BackupPath(livePath);
            std::unique_ptr<QTemporaryFile> kept = newPartBeside(backup);
            copyInto(livePath, *kept);
            putInPlace(*kept, backup);
        }
        putInPlace(*part, livePath);
    } catch (const DataError& e) {
        throw DataError(QStringLiteral("导入日记数据失败，原来的日记没有改变。\n%1").arg(e.message()));
    }
}
