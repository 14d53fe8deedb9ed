#include "core/DateText.h"

QLocale dateLocale() {
    // Without a locale of its own the system would give the C locale's English
    // dates; the program speaks Chinese, so it takes the Chinese forms then.
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : system;
}

QString shortDateText(const QDate& date) {
    return dateLocale().toString(date, QLocale::ShortFormat);
}

QString diaryCountText(qsizetype entries, qsizetype dates) {
    return QStringLiteral("%1 篇日记，%2 天").arg(entries).arg(dates);
}

void digitToChinese(unsigned number, QString& target) {
    // Seven is the character for Sunday, as weekday numbers need it, not the numeral.
    static constexpr char16_t Digits[] = u"零一二三四五六日八九";
    if (number <= 9)
        target = QString(QChar(Digits[number]));
}
