#include "shell/UnitJrnlGlobal.h"

#include "shell/Clock.h"
#include "store/DataError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <string>

TJrnlUser CurUser;
int CurFieldIndex = 0;
QString QueryText;
TReportInfo ReportInfo;

namespace {

constexpr int RecentItemLimit = 10;

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Rounds value to 18 significant digits first, then to 8 decimals (half away from zero) on the decimal
// digits themselves, and gives the last 8 digits of that fixed-point text.
QString eightDecimals(long double value) {
    constexpr int significantDigits = 18;
    constexpr int decimals = 8;

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", significantDigits - 1, value);
    const std::string text(buffer);

    // "[-]d.ddddddddddddddddde[+-]xx"
    const std::size_t start = text.front() == '-' ? 1 : 0;
    const std::size_t ePos = text.find('e');
    std::string digits = text.substr(start, 1) + text.substr(start + 2, ePos - start - 2);
    const int exponent = std::stoi(text.substr(ePos + 1));

    // The digits kept, read as a whole number of units of 1e-8.
    const int keep = exponent + 1 + decimals;
    const int count = static_cast<int>(digits.size());
    std::string units;
    bool roundUp = false;
    if (keep <= 0) {
        roundUp = keep == 0 && digits.front() >= '5';
    } else if (keep >= count) {
        units = digits + std::string(static_cast<std::size_t>(keep - count), '0');
    } else {
        units = digits.substr(0, static_cast<std::size_t>(keep));
        roundUp = digits[static_cast<std::size_t>(keep)] >= '5';
    }

    if (roundUp) {
        auto it = units.rbegin();
        for (; it != units.rend() && *it == '9'; ++it)
            *it = '0';
        if (it == units.rend())
            units.insert(units.begin(), '1');
        else
            ++*it;
    }

    if (units.size() < static_cast<std::size_t>(decimals))
        units.insert(0, static_cast<std::size_t>(decimals) - units.size(), '0');
    return QString::fromLatin1(units.substr(units.size() - decimals));
}

} // namespace

namespace {

struct Section {
    const char16_t* caption;
    const char16_t* field;
};

// Section numbers 1..8, in the order the tabs, lists and reports use them.
constexpr Section Sections[SectionCount] = {
    {u"本日记事", u"hd_fair"},   {u"工作计划", u"hd_plan"},      {u"监理通知", u"hd_notify"},
    {u"来往文件", u"hd_file"},   {u"会议记录", u"hd_meeting"},   {u"变更签证", u"hd_change"},
    {u"材料设备", u"hd_device"}, {u"施工机具", u"hd_equipment"},
};

} // namespace

QString SectionCaption(int section) {
    if (section < 1 || section > SectionCount)
        return QString();
    return QString::fromUtf16(Sections[section - 1].caption);
}

QString SectionField(int section) {
    if (section < 1 || section > SectionCount)
        return QString();
    return QString::fromUtf16(Sections[section - 1].field);
}

void FilterKeyChar(QChar& key) {
    const char16_t c = key.unicode();
    const bool allowed = c == 8 || c == 13 || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'a' && c <= u'z');
    if (!allowed)
        key = QChar(0);
}

QString MakeFileStamp() {
    // Two readings, date first, as the stamp has always been made.
    const QDate today = Clock::now().date();
    const QTime time = Clock::now().time();

    const qint64 dayNumber = QDate(1899, 12, 30).daysTo(today);
    // The time of day is held as a double, as a date-time value stores it; only the product is extended.
    const double dayFraction = static_cast<double>(time.msecsSinceStartOfDay()) / 86400000.0;
    const long double product = static_cast<long double>(dayNumber) * static_cast<long double>(dayFraction);
    return eightDecimals(product);
}

void DigitToChinese(unsigned number, QString& target) {
    // Seven is the character for Sunday, as weekday numbers need it, not the numeral.
    static constexpr char16_t Digits[] = u"零一二三四五六日八九";
    if (number <= 9)
        target = QString(QChar(Digits[number]));
}

void AddRecentItem(const QString& item, const QString& path) {
    QStringList lines;
    if (QFileInfo::exists(path)) {
        lines = LoadTextLines(path);
        if (!lines.contains(item, Qt::CaseInsensitive)) {
            // Only the line at the limit goes, so a list edited by hand to more lines keeps its length.
            if (lines.size() >= RecentItemLimit)
                lines.removeAt(RecentItemLimit - 1);
            lines.prepend(item);
        }
    } else {
        lines.append(item);
    }
    SaveTextLines(lines, path);
}

QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(lineStart, i - lineStart));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < text.size())
        lines.append(text.mid(lineStart));
    return lines;
}

QString JoinTextLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList LoadTextLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法打开文件“%1”：%2").arg(nativePath(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataError(QStringLiteral("无法读取文件“%1”：%2").arg(nativePath(path), file.errorString()));

    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    return SplitTextLines(text);
}

void SaveTextLines(const QStringList& lines, const QString& path) {
    const QByteArray bytes = JoinTextLines(lines).toUtf8();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(nativePath(path), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw DataError(QStringLiteral("无法写入文件“%1”：%2").arg(nativePath(path), file.errorString()));
}
