/*
 * Turns a diary's stored days, crew rows and crew roster into statistics tables for a date range.
 * DiaryFacts::read copies the days in range sorted by date, the crew rows of those days and the
 * crew names. statsPeriods cuts the range into day, week or month periods. The DiaryStatistics
 * constructor places each day in its period in one forward sweep, then tallies weather,
 * completeness and manpower per period and in total. The table methods lay these tallies out as
 * StatsTable rows under one- or two-row headers, and headerLayout merges empty header cells into
 * spanning boxes.
 */
#include "stats/DiaryStatistics.h"

#include "store/Diary.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Byte arrays are decoded as UTF-8, and every value is trimmed, so a field holding only spaces
// gives an empty text.
QString text(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray()).trimmed();
    return value.toString().trimmed();
}

// A null field, or one that does not convert to an int, gives no reading rather than zero, so it
// stays out of the minimum, maximum and mean.
std::optional<int> reading(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const int degrees = value.toInt(&ok);
    return ok ? std::optional<int>(degrees) : std::nullopt;
}

// Any value that is neither a date-time nor a date gives an invalid date, and read() then skips
// that row.
QDate dateOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    return QDate();
}

// The first day of the period `date` falls into, before it is cut to the range.
QDate periodStart(QDate date, StatsGrouping grouping) {
    switch (grouping) {
    case StatsGrouping::Day:
        break;
    case StatsGrouping::Week:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday (3) moves back two days
        // to its Monday.
        return date.addDays(1 - date.dayOfWeek());
    case StatsGrouping::Month:
        return QDate(date.year(), date.month(), 1);
    }
    return date;
}

QDate periodEnd(QDate start, StatsGrouping grouping) {
    switch (grouping) {
    case StatsGrouping::Day:
        break;
    case StatsGrouping::Week:
        return start.addDays(6);
    case StatsGrouping::Month:
        // One month on from the first, less a day, lands on that month's last day whatever its
        // length, such as the 29th of a leap-year February.
        return start.addMonths(1).addDays(-1);
    }
    return start;
}

QString periodLabel(QDate start, StatsGrouping grouping) {
    switch (grouping) {
    case StatsGrouping::Day:
        break;
    case StatsGrouping::Week: {
        int year = 0;
        // The year is the ISO week-numbering year, which can differ from start.year() at the turn
        // of the year: a Monday late in December may be labelled week 1 of the next year.
        const int week = start.weekNumber(&year);
        return QStringLiteral("%1年第%2周").arg(year).arg(week);
    }
    case StatsGrouping::Month:
        return start.toString(QStringLiteral("yyyy-MM"));
    }
    return start.toString(Qt::ISODate);
}

// A weather text counts as wet if it holds the character for rain or for snow anywhere, so
// compound texts such as 小雨 and 大雨 count too.
bool isWet(const QString& weather) {
    return weather.contains(u'雨') || weather.contains(u'雪');
}

// Running minimum, maximum and sum of one reading.
struct Readings {
    std::optional<int> min;
    std::optional<int> max;
    qint64 sum = 0;
    int count = 0;

    void add(int degrees) {
        min = min ? std::min(*min, degrees) : degrees;
        max = max ? std::max(*max, degrees) : degrees;
        sum += degrees;
        ++count;
    }
    // To one decimal, as every table shows it.
    std::optional<double> mean() const {
        if (count == 0)
            return std::nullopt;
        // Example: a sum of 47 over 3 readings is 15.666…; times 10 that rounds to 157, giving
        // 15.7.
        return std::round(static_cast<double>(sum) / count * 10) / 10;
    }
};

// Counts a date once however many entries of it are added, in date order.
struct DateCount {
    int count = 0;
    QDate last;

    void add(QDate date) {
        // last starts as an invalid date, so the first date always counts. Entries of one date
        // must arrive together, or that date is counted again.
        if (date != last)
            ++count;
        last = date;
    }
};

// Weather of a period, gathered entry by entry in date order: the weather
// texts by entry, the wet, cold and hot days by date.
struct WeatherTally {
    DiaryStatistics::Weather weather;
    Readings at8;
    Readings at14;
    DateCount wet;
    DateCount cold;
    DateCount hot;

    void add(const DiaryFacts::Day& day, const StatsThresholds& thresholds) {
        // Weather texts are counted per entry, so two entries of one date both showing 晴 add 2 to
        // 晴.
        if (!day.amWeather.isEmpty())
            ++weather.morning[day.amWeather];
        if (!day.pmWeather.isEmpty())
            ++weather.afternoon[day.pmWeather];
        if (isWet(day.amWeather) || isWet(day.pmWeather))
            wet.add(day.date);
        bool isCold = false;
        bool isHot = false;
        // Each present reading feeds its own minimum, maximum and mean. The date counts as cold if
        // either reading is at or below the cold threshold, and as hot if either is at or above
        // the hot one, so one entry can be both.
        for (const auto& [value, readings] : {std::pair{day.temp8, &at8}, std::pair{day.temp14, &at14}}) {
            if (!value)
                continue;
            readings->add(*value);
            isCold = isCold || *value <= thresholds.cold;
            isHot = isHot || *value >= thresholds.hot;
        }
        if (isCold)
            cold.add(day.date);
        if (isHot)
            hot.add(day.date);
    }
    DiaryStatistics::Weather result() const {
        // The text counts are copied as gathered; the date counts and the reading summaries come
        // from the running tallies.
        DiaryStatistics::Weather done = weather;
        done.wetDays = wet.count;
        done.coldDays = cold.count;
        done.hotDays = hot.count;
        done.min8 = at8.min;
        done.max8 = at8.max;
        done.mean8 = at8.mean();
        done.min14 = at14.min;
        done.max14 = at14.max;
        done.mean14 = at14.mean();
        return done;
    }
};

// A missing reading becomes a null variant, which cellText shows as an empty cell.
QVariant cell(const std::optional<int>& value) {
    return value ? QVariant(qint64(*value)) : QVariant();
}

QVariant cell(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// Each field is looked up once by name, and its value is read inside the callback for every stored
// row.
DiaryFacts DiaryFacts::read(const Diary& diary, QDate from, QDate to, const std::optional<QSet<qint64>>& onlyDays) {
    DiaryFacts facts;
    const DataSet& days = *diary.days();
    const Field* dayKey = days.fieldByName(QStringLiteral("hd_did"));
    const Field* date = days.fieldByName(QStringLiteral("hd_date"));
    const Field* am = days.fieldByName(QStringLiteral("hd_amw"));
    const Field* pm = days.fieldByName(QStringLiteral("hd_pmw"));
    const Field* temp8 = days.fieldByName(QStringLiteral("hd_ltemp"));
    const Field* temp14 = days.fieldByName(QStringLiteral("hd_htemp"));
    std::vector<std::pair<qint64, Day>> found;
    days.forEachStoredRow([&] {
        const QDate on = dateOf(date->value());
        const qint64 key = dayKey->value().toLongLong();
        // A row is left out if its date is invalid or outside from..to, or, when onlyDays is
        // given, if its day key is not in that set.
        if (!on.isValid() || on < from || on > to || (onlyDays && !onlyDays->contains(key)))
            return;
        found.push_back(
            {key, Day{on, text(am->value()), text(pm->value()), reading(temp8->value()), reading(temp14->value())}});
    });
    // Sorting by date alone with stable_sort keeps entries of one date in their stored order and
    // together, which the constructor's date-order sweeps and counts rely on.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.second.date < b.second.date; });
    // dayIndex maps each kept day key to its position in facts.days. Crew rows refer to their day
    // by that position, not by key.
    QHash<qint64, int> dayIndex;
    facts.days.reserve(found.size());
    for (auto& [key, day] : found) {
        dayIndex.insert(key, static_cast<int>(facts.days.size()));
        facts.days.push_back(std::move(day));
    }

    const DataSet& crewRows = *diary.crewRows();
    const Field* rowDay = crewRows.fieldByName(QStringLiteral("hd_did"));
    const Field* crew = crewRows.fieldByName(QStringLiteral("hd_sid"));
    const Field* attendance = crewRows.fieldByName(QStringLiteral("hd_actual"));
    crewRows.forEachStoredRow([&] {
        // Crew rows of days that were not kept are dropped. An attendance that is null or not an
        // integer counts as 0.
        const auto day = dayIndex.constFind(rowDay->value().toLongLong());
        if (day != dayIndex.cend())
            facts.crewRows.push_back({*day, crew->value().toLongLong(), reading(attendance->value()).value_or(0)});
    });

    const DataSet& roster = *diary.crewRoster();
    const Field* crewKey = roster.fieldByName(QStringLiteral("hd_sid"));
    const Field* name = roster.fieldByName(QStringLiteral("hd_name"));
    // The whole roster is read, not only the crews with rows in range.
    roster.forEachStoredRow([&] { facts.roster.insert(crewKey->value().toLongLong(), text(name->value())); });
    return facts;
}

std::vector<StatsPeriod> statsPeriods(QDate from, QDate to, StatsGrouping grouping) {
    std::vector<StatsPeriod> periods;
    // An invalid or reversed range gives no periods, and the constructor then tallies nothing.
    if (!from.isValid() || !to.isValid() || from > to)
        return periods;
    // Each period starts the day after the previous one ends. Periods are clipped to from..to but
    // labelled by their unclipped start. With Month, a range from the 20th of one month to the
    // 10th of the next gives two periods: the 20th to the month's end, and the 1st to the 10th.
    for (QDate start = periodStart(from, grouping); start <= to; start = periodEnd(start, grouping).addDays(1))
        periods.push_back(
            {std::max(start, from), std::min(periodEnd(start, grouping), to), periodLabel(start, grouping)});
    return periods;
}

QString DiaryStatistics::deletedCrewName() {
    return QStringLiteral("（已删除班组）");
}

DiaryStatistics::DiaryStatistics(const DiaryFacts& facts, QDate from, QDate to, StatsGrouping grouping,
                                 const StatsThresholds& thresholds)
    : m_from(from), m_to(to), m_grouping(grouping), m_thresholds(thresholds),
      m_periods(statsPeriods(from, to, grouping)) {
    const size_t periodCount = m_periods.size();
    // m_days keeps only valid dates in range, in the order of facts.days.
    for (const DiaryFacts::Day& day : facts.days)
        if (day.date.isValid() && day.date >= from && day.date <= to)
            m_days.push_back(day);

    // The period of every day, found in one sweep as both are in date order.
    std::vector<size_t> periodOf(facts.days.size(), periodCount);
    // Both lists ascend by date and the periods adjoin without gaps, so p only moves forward. A
    // day outside the range keeps periodCount, which marks it as belonging to no period.
    for (size_t d = 0, p = 0; d < facts.days.size(); ++d) {
        const QDate date = facts.days[d].date;
        if (!date.isValid() || date < from || date > to)
            continue;
        while (p < periodCount && m_periods[p].last < date)
            ++p;
        periodOf[d] = p;
    }

    // Weather and completeness.
    std::vector<WeatherTally> weather(periodCount);
    WeatherTally total;
    m_completeness.resize(periodCount);
    for (size_t p = 0; p < periodCount; ++p)
        m_completeness[p].days = m_periods[p].dayCount();
    // Every date of the range counts: from.daysTo(to) of 6 gives 7 days. With no periods the range
    // was unusable, and the total stays 0.
    m_totalCompleteness.days = periodCount == 0 ? 0 : static_cast<int>(from.daysTo(to)) + 1;
    QDate lastDate;
    for (size_t d = 0; d < facts.days.size(); ++d) {
        const size_t p = periodOf[d];
        if (p == periodCount)
            continue;
        weather[p].add(facts.days[d], m_thresholds);
        total.add(facts.days[d], m_thresholds);
        // Entries of one date are adjacent, so comparing with the previous date counts each
        // recorded date once. A date lies in exactly one period, so one lastDate serves both
        // counts.
        if (facts.days[d].date != lastDate) {
            lastDate = facts.days[d].date;
            ++m_completeness[p].recorded;
            ++m_totalCompleteness.recorded;
        }
    }
    m_weather.reserve(periodCount);
    for (const WeatherTally& tally : weather)
        m_weather.push_back(tally.result());
    m_totalWeather = total.result();

    // The usual kinds come first in this fixed order, but only if they occur in either half over
    // the whole range. Every other kind follows in sorted order, so every period row has the same
    // columns.
    static const QStringList usual{QStringLiteral("晴"), QStringLiteral("阴"), QStringLiteral("小雨"),
                                   QStringLiteral("大雨"), QStringLiteral("台风")};
    QStringList others;
    for (const QHash<QString, int>* kinds : {&m_totalWeather.morning, &m_totalWeather.afternoon})
        for (auto it = kinds->cbegin(); it != kinds->cend(); ++it)
            if (!usual.contains(it.key()) && !others.contains(it.key()))
                others.append(it.key());
    others.sort();
    for (const QString& kind : usual)
        if (m_totalWeather.morning.contains(kind) || m_totalWeather.afternoon.contains(kind))
            m_weatherKinds.append(kind);
    m_weatherKinds.append(others);

    // Manpower: the crew rows of each day, days in date order, so that a crew's
    // day present is counted once however many rows it has that day.
    std::vector<std::vector<const DiaryFacts::CrewRow*>> rowsOfDay(facts.days.size());
    // Rows whose day index is out of bounds, or whose day lies outside the range, are skipped.
    for (const DiaryFacts::CrewRow& row : facts.crewRows)
        if (row.day >= 0 && static_cast<size_t>(row.day) < facts.days.size() &&
            periodOf[static_cast<size_t>(row.day)] != periodCount)
            rowsOfDay[static_cast<size_t>(row.day)].push_back(&row);

    // Crews on the roster by key, then the deleted ones under one key of their own.
    constexpr qint64 DeletedKey = std::numeric_limits<qint64>::max();
    struct Tally {
        Crew crew;
        QDate lastPresent;
    };
    // std::map keeps crews in ascending key order, so the maximal DeletedKey puts the merged
    // deleted crews last. A crew's per-period counts are zeroed when it is first met.
    std::map<qint64, Tally> crews;
    m_periodManDays.assign(periodCount, 0);
    m_periodDaysPresent.assign(periodCount, 0);
    QDate lastPresent;
    for (size_t d = 0; d < facts.days.size(); ++d) {
        if (rowsOfDay[d].empty())
            continue;
        const size_t p = periodOf[d];
        const QDate date = facts.days[d].date;
        bool anyone = false;
        for (const DiaryFacts::CrewRow* row : rowsOfDay[d]) {
            const bool onRoster = facts.roster.contains(row->crew);
            // All crews missing from the roster share one tally, so their man-days add together,
            // and a date on which any of them attended counts once.
            auto [it, added] = crews.try_emplace(onRoster ? row->crew : DeletedKey);
            Tally& tally = it->second;
            if (added) {
                tally.crew.name = onRoster ? facts.roster.value(row->crew) : deletedCrewName();
                tally.crew.deleted = !onRoster;
                tally.crew.manDays.assign(periodCount, 0);
                tally.crew.daysPresent.assign(periodCount, 0);
            }
            tally.crew.manDays[p] += row->attendance;
            tally.crew.totalManDays += row->attendance;
            m_periodManDays[p] += row->attendance;
            m_totalManDays += row->attendance;
            // Example: rows of 3 and 2 for one crew on one date add 5 man-days but only one day
            // present. A row of 0 adds no day present.
            if (row->attendance > 0 && tally.lastPresent != date) {
                tally.lastPresent = date;
                ++tally.crew.daysPresent[p];
                ++tally.crew.totalDaysPresent;
            }
            anyone = anyone || row->attendance > 0;
        }
        // A date counts as present if any crew attended on it, and only once across several
        // entries of that date.
        if (anyone && date != lastPresent) {
            lastPresent = date;
            ++m_periodDaysPresent[p];
            ++m_totalDaysPresent;
        }
    }
    m_crews.reserve(crews.size());
    // Crews come out in key order, with the deleted crews' row last.
    for (auto& [key, tally] : crews)
        m_crews.push_back(std::move(tally.crew));
}

QString StatsTable::cellText(const QVariant& value, Type type) {
    if (value.isNull())
        return {};
    switch (type) {
    case Type::Text:
        break;
    case Type::Integer:
        return QString::number(value.toLongLong());
    // Example: -0.04 rounds to -0.0 and prints as 0.0; 22.46 prints as 22.5.
    case Type::Number:
        // + 0.0 so that a value rounded to nothing shows no minus sign.
        return QString::number(std::round(value.toDouble() * 10) / 10 + 0.0, 'f', 1);
    case Type::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return value.toString();
}

// Each cell goes to a box. An empty cell below the first row joins the one-column box above it,
// growing it downward. Otherwise, an empty cell in any row but the last joins the box to its left
// if that box starts in this row and the cells above both belong to one box, growing it rightward.
// Any other cell opens its own box. Example: in the manpower header, 班组 over an empty cell becomes
// one box two rows high, and each period label followed by an empty cell spans two columns.
StatsTable::HeaderLayout StatsTable::headerLayout() const {
    HeaderLayout layout;
    const size_t rowCount = header.size();
    const size_t columns = types.size();
    // boxAt holds each cell's box index, -1 until that cell is placed. Cells are placed row by
    // row, left to right, so above and left are always already set.
    layout.boxAt.assign(rowCount, std::vector<int>(columns, -1));
    for (size_t r = 0; r < rowCount; ++r) {
        const QStringList& labels = header[r];
        std::vector<int>& here = layout.boxAt[r];
        for (size_t c = 0; c < columns; ++c) {
            const QString text = labels.value(static_cast<qsizetype>(c));
            int box = -1;
            if (text.isEmpty() && r > 0) {
                const int above = layout.boxAt[r - 1][c];
                HeaderBox& over = layout.boxes[static_cast<size_t>(above)];
                if (over.columns == 1) {
                    box = above;
                    over.rows = static_cast<int>(r) - over.row + 1;
                }
            }
            // The last header row never merges sideways, so adjacent empty cells there stay
            // separate boxes.
            if (box < 0 && text.isEmpty() && r + 1 < rowCount && c > 0) {
                const int left = here[c - 1];
                // Checking the row above stops a label from spreading across the edge of a box
                // there.
                const bool sameAbove = r == 0 || layout.boxAt[r - 1][c] == layout.boxAt[r - 1][c - 1];
                HeaderBox& before = layout.boxes[static_cast<size_t>(left)];
                if (before.row == static_cast<int>(r) && sameAbove) {
                    box = left;
                    before.columns = static_cast<int>(c) - before.column + 1;
                }
            }
            if (box < 0) {
                box = static_cast<int>(layout.boxes.size());
                layout.boxes.push_back({static_cast<int>(r), static_cast<int>(c), 1, 1, text});
            }
            here[c] = box;
        }
    }
    return layout;
}

// The columns are the crew name, then man-days and days present for each period and for the total.
// The rows are the crews, deleted crews last, then a totals row.
StatsTable DiaryStatistics::manpowerTable() const {
    StatsTable table;
    table.title = QStringLiteral("人工统计");
    QStringList periods{QStringLiteral("班组")};
    QStringList measures{QString()};
    table.types.push_back(StatsTable::Type::Text);
    const auto addPair = [&](const QString& label) {
        periods << label << QString();
        measures << QStringLiteral("人日") << QStringLiteral("天数");
        table.types.push_back(StatsTable::Type::Integer);
        table.types.push_back(StatsTable::Type::Integer);
    };
    for (const StatsPeriod& period : m_periods)
        addPair(period.label);
    addPair(QStringLiteral("合计"));
    table.header = {periods, measures};

    const auto addRow = [&](const QString& name, const auto& manDays, const auto& daysPresent, qint64 totalManDays,
                            qint64 totalDays) {
        QVariantList row{name};
        for (size_t p = 0; p < m_periods.size(); ++p)
            row << qint64(manDays[p]) << qint64(daysPresent[p]);
        row << totalManDays << totalDays;
        table.rows.push_back(std::move(row));
    };
    for (const Crew& crew : m_crews)
        addRow(crew.name, crew.manDays, crew.daysPresent, crew.totalManDays, crew.totalDaysPresent);
    addRow(QStringLiteral("合计"), m_periodManDays, m_periodDaysPresent, m_totalManDays, m_totalDaysPresent);
    return table;
}

StatsTable DiaryStatistics::weatherTable() const {
    using Type = StatsTable::Type;
    StatsTable table;
    table.title = QStringLiteral("天气统计");
    table.keyColumns = 3;
    QStringList top{QStringLiteral("期间"), QStringLiteral("起"), QStringLiteral("止")};
    QStringList bottom{QString(), QString(), QString()};
    table.types = {Type::Text, Type::Date, Type::Date};
    // Each half gets one count column per weather kind, with the half's name over the first. The
    // empty cells after it merge into the name's box, as do the empty cells after each temperature
    // label.
    for (const QString& half : {QStringLiteral("上午"), QStringLiteral("下午")}) {
        for (qsizetype k = 0; k < m_weatherKinds.size(); ++k) {
            top << (k == 0 ? half : QString());
            bottom << m_weatherKinds.at(k);
            table.types.push_back(Type::Integer);
        }
    }
    top << QStringLiteral("雨雪天数");
    bottom << QString();
    table.types.push_back(Type::Integer);
    for (const QString& hour : {QStringLiteral("8时温度"), QStringLiteral("14时温度")}) {
        top << hour << QString() << QString();
        bottom << QStringLiteral("最低") << QStringLiteral("最高") << QStringLiteral("平均");
        // Number marks the means, which cellText shows to one decimal.
        table.types.insert(table.types.end(), {Type::Integer, Type::Integer, Type::Number});
    }
    // The thresholds appear in the headers, e.g. a cold threshold of 0 gives ≤0℃天数.
    top << QStringLiteral("≤%1℃天数").arg(m_thresholds.cold) << QStringLiteral("≥%1℃天数").arg(m_thresholds.hot);
    bottom << QString() << QString();
    table.types.insert(table.types.end(), {Type::Integer, Type::Integer});
    table.header = {top, bottom};

    const auto addRow = [&](const QString& label, QDate first, QDate last, const Weather& weather) {
        QVariantList row{label, first, last};
        for (const QHash<QString, int>* half : {&weather.morning, &weather.afternoon})
            for (const QString& kind : m_weatherKinds)
                row << qint64(half->value(kind));
        row << qint64(weather.wetDays) << cell(weather.min8) << cell(weather.max8) << cell(weather.mean8)
            << cell(weather.min14) << cell(weather.max14) << cell(weather.mean14) << qint64(weather.coldDays)
            << qint64(weather.hotDays);
        table.rows.push_back(std::move(row));
    };
    for (size_t p = 0; p < m_periods.size(); ++p)
        addRow(m_periods[p].label, m_periods[p].first, m_periods[p].last, m_weather[p]);
    // The total row spans the whole requested range and carries the tallies of every day in it.
    addRow(QStringLiteral("合计"), m_from, m_to, m_totalWeather);
    return table;
}

StatsTable DiaryStatistics::completenessTable() const {
    using Type = StatsTable::Type;
    StatsTable table;
    table.title = QStringLiteral("完整性");
    table.keyColumns = 3;
    // With a single header row, headerLayout merges none of these cells.
    table.header = {{QStringLiteral("期间"), QStringLiteral("起"), QStringLiteral("止"), QStringLiteral("已记天数"),
                     QStringLiteral("天数"), QStringLiteral("缺记天数")}};
    table.types = {Type::Text, Type::Date, Type::Date, Type::Integer, Type::Integer, Type::Integer};
    const auto addRow = [&](const QString& label, QDate first, QDate last, const Completeness& completeness) {
        table.rows.push_back({label, first, last, qint64(completeness.recorded), qint64(completeness.days),
                              qint64(completeness.missing())});
    };
    for (size_t p = 0; p < m_periods.size(); ++p)
        addRow(m_periods[p].label, m_periods[p].first, m_periods[p].last, m_completeness[p]);
    addRow(QStringLiteral("合计"), m_from, m_to, m_totalCompleteness);
    return table;
}

// The tables come in the order manpower, weather, completeness.
std::vector<StatsTable> DiaryStatistics::tables() const {
    return {manpowerTable(), weatherTable(), completenessTable()};
}
