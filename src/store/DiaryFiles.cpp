#include "store/DiaryFiles.h"

#include "shell/UnitGlobal.h"
#include "store/DataError.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

void DiaryFiles::CopyNew(const QString& source, const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(source), in.errorString()));
    QTemporaryFile part(target + QStringLiteral(".XXXXXX"));
    if (!part.open())
        throw DataError(
            QStringLiteral("无法在 %1 中写入文件：%2").arg(QDir::toNativeSeparators(folder), part.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError)
            throw DataError(
                QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(source), in.errorString()));
        if (part.write(chunk) != chunk.size())
            throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
    }
    if (!part.flush())
        throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
    // Renaming does not replace a file that is there.
    if (!part.rename(target)) {
        if (QFileInfo::exists(target))
            throw DataError(QStringLiteral("同名的文件已经存在。"));
        throw DataError(QStringLiteral("无法写入文件：%1").arg(part.errorString()));
    }
    part.setAutoRemove(false);
}

void DiaryFiles::CreateUserDiary(const QString& fileName) {
    const QString folder = ProgramFolder() + Schema::UsersDataFolder();
    const QString target = folder + fileName;
    const auto fail = [&target](const QString& reason) {
        return DataError(
            QStringLiteral("无法创建用户的日记文件：%1\n%2").arg(QDir::toNativeSeparators(target), reason));
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        throw fail(QStringLiteral("无法创建文件夹 %1。").arg(QDir::toNativeSeparators(folder)));
    try {
        CopyNew(ProgramFolder() + Schema::CommDataFolder() + Schema::DiaryTemplateFile(), target);
    } catch (const DataError& e) {
        throw fail(e.message());
    }
}
