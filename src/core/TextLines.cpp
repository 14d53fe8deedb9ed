/*
 * Reads and writes small UTF-8 line files, with the recent-items list built on top. addRecentItem
 * loads the file, puts the item first unless a case-insensitive match is already there, and saves
 * the list back through saveTextLines. loadTextLines drops a leading byte-order mark before
 * handing the text to splitTextLines, and saveTextLines writes through QSaveFile, so the old file
 * stays in place until commit succeeds. A failure to open, read or write raises DataError, naming
 * the path with native separators.
 */
#include "core/TextLines.h"

#include "core/DataError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int RecentItemLimit = 10;

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

QStringList addRecentItem(const QString& item, const QString& path) {
    QStringList lines;
    if (QFileInfo::exists(path)) {
        lines = loadTextLines(path);
        // A match anywhere in the list leaves it as it is, not even moved to the top, yet the file
        // is still written again.
        if (!lines.contains(item, Qt::CaseInsensitive)) {
            // Only the line at the limit goes, so a list edited by hand to more lines keeps its length.
            if (lines.size() >= RecentItemLimit)
                lines.removeAt(RecentItemLimit - 1);
            lines.prepend(item);
        }
    } else {
        // With no file yet, the list is just the item.
        lines.append(item);
    }
    saveTextLines(lines, path);
    return lines;
}

QStringList splitTextLines(const QString& text) {
    QStringList lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(lineStart, i - lineStart));
        // CR LF is one ending: skipping the LF keeps it from closing an empty line, so "a\r\nb"
        // gives "a" and "b".
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        lines.append(text.mid(lineStart));
    return lines;
}

QString joinTextLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList loadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法打开文件“%1”：%2").arg(nativePath(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataError(QStringLiteral("无法读取文件“%1”：%2").arg(nativePath(path), file.errorString()));

    QString text = QString::fromUtf8(bytes);
    // A byte-order mark left by some editors would otherwise stick to the front of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    return splitTextLines(text);
}

void saveTextLines(const QStringList& lines, const QString& path) {
    const QByteArray bytes = joinTextLines(lines).toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(nativePath(path), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(nativePath(path), file.errorString()));
}
