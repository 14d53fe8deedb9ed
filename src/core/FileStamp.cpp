#include "core/FileStamp.h"

#include "core/Clock.h"

#include <QDate>

#include <cstdio>
#include <string>

namespace {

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

QString makeFileStamp() {
    // Two readings, date first, as the stamp has always been made.
    const QDate today = Clock::now().date();
    const QTime time = Clock::now().time();

    const qint64 dayNumber = QDate(1899, 12, 30).daysTo(today);
    // The time of day is held as a double, as a date-time value stores it; only the product is extended.
    const double dayFraction = static_cast<double>(time.msecsSinceStartOfDay()) / 86400000.0;
    const long double product = static_cast<long double>(dayNumber) * static_cast<long double>(dayFraction);
    return eightDecimals(product);
}
