#pragma once

#include "core/AppSettings.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

class Diary;

// How the days of a period are put together: one column or row per day, per
// week (Monday to Sunday) or per calendar month.
enum class StatsGrouping { Day, Week, Month };

// What the statistics are taken from: a diary's stored days within a period,
// their crew rows and the crew roster as it is now.
struct DiaryFacts {
    struct Day {
        QDate date;
        QString amWeather;         // 上午
        QString pmWeather;         // 下午
        std::optional<int> temp8;  // 8时
        std::optional<int> temp14; // 14时
    };
    struct CrewRow {
        int day = 0;        // index into days
        qint64 crew = 0;    // the roster's hd_sid; 0 when the row names none
        int attendance = 0; // 出勤人数
    };

    std::vector<Day> days; // by date
    std::vector<CrewRow> crewRows;
    QHash<qint64, QString> roster; // crew names by hd_sid

    // Takes the stored days of the open diary from `from` to `to`, both
    // included, and of those only the days keyed (hd_did) in `onlyDays` when
    // it is given; with their crew rows and the roster. The diary's rows are
    // all held in memory, so this reads no file; a change not stored yet plays
    // no part.
    static DiaryFacts read(const Diary& diary, QDate from, QDate to,
                           const std::optional<QSet<qint64>>& onlyDays = std::nullopt);
};

// One period of the statistics: its first and last day within the range asked
// for, and how the tables head it (2026-03-05, 2026年第10周, 2026-03).
struct StatsPeriod {
    QDate first;
    QDate last;
    QString label;

    int dayCount() const { return static_cast<int>(first.daysTo(last)) + 1; }
};

// The periods `from` .. `to` falls into, in order; the first and the last are
// cut to the range. Empty when from is after to.
std::vector<StatsPeriod> statsPeriods(QDate from, QDate to, StatsGrouping grouping);

// One table of the statistics as the window, the printout and the exports show
// it: header rows, then body rows, the last of which is 合计.
struct StatsTable {
    enum class Type { Text, Integer, Number, Date };

    QString title; // 人工统计, 天气统计, 完整性; also the name of its sheet
    // Header rows, top to bottom, each with one cell per column. In every header
    // row but the last, a cell followed by empty cells spans them (a period over
    // its 人日 and 天数 columns); in the rows below a cell, an empty cell leaves
    // the column headed by that cell alone (雨雪天数 over both rows).
    std::vector<QStringList> header;
    std::vector<Type> types; // one per column
    // Cells by column; a null value is an empty cell. Integer cells hold
    // qint64, Number cells double, Date cells QDate, Text cells QString.
    std::vector<QVariantList> rows;
    // The number of leading columns that name a row (frozen in a spreadsheet).
    int keyColumns = 1;

    int columnCount() const { return static_cast<int>(types.size()); }

    // A cell as every table shows it: Integer as it is, Number to one decimal,
    // Date as yyyy-MM-dd, null as nothing.
    static QString cellText(const QVariant& value, Type type);

    // One box of the header: a header cell with the cells it spans.
    struct HeaderBox {
        int row = 0;
        int column = 0;
        int rows = 1;
        int columns = 1;
        QString text; // empty for a cell that nothing heads
    };
    // The boxes of the header rows, row by row, left to right, with the box
    // that covers each cell (boxAt[row][column] indexes boxes). In every row
    // but the last a cell takes in the empty cells to its right that lie under
    // the same box of the row above; below a box of one column an empty cell
    // belongs to that box.
    struct HeaderLayout {
        std::vector<HeaderBox> boxes;
        std::vector<std::vector<int>> boxAt;
    };
    HeaderLayout headerLayout() const;
};

// The statistics of a diary over a period.
class DiaryStatistics {
public:
    // The name a crew row shows when its crew is no longer on the roster.
    static QString deletedCrewName();

    struct Crew {
        QString name;
        bool deleted = false;         // no longer on the roster
        std::vector<qint64> manDays;  // 出勤人数 summed, one per period
        std::vector<int> daysPresent; // days with anyone present, one per period
        qint64 totalManDays = 0;
        int totalDaysPresent = 0;
    };
    struct Weather {
        // Entries by the weather of the morning and of the afternoon, by its text.
        QHash<QString, int> morning;
        QHash<QString, int> afternoon;
        // Dates with rain or snow (雨, 雪) in either half of an entry; cold and
        // hot days are dates too, however many entries a date has.
        int wetDays = 0;
        // Over the days that have the reading; none without any.
        std::optional<int> min8, max8, min14, max14;
        std::optional<double> mean8, mean14;
        int coldDays = 0;
        int hotDays = 0;
    };
    struct Completeness {
        int recorded = 0; // dates with an entry
        int days = 0;     // dates in the period
        int missing() const { return days - recorded; }
    };

    DiaryStatistics(const DiaryFacts& facts, QDate from, QDate to, StatsGrouping grouping,
                    const StatsThresholds& thresholds);

    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    StatsGrouping grouping() const { return m_grouping; }
    const StatsThresholds& thresholds() const { return m_thresholds; }
    const std::vector<StatsPeriod>& periods() const { return m_periods; }
    // Crews on the roster in the roster's order, then one row for every crew
    // since deleted, together; only crews with a crew row in the range.
    const std::vector<Crew>& crews() const { return m_crews; }
    // Man-days of all crews, and days on which any crew was present, by period.
    const std::vector<qint64>& periodManDays() const { return m_periodManDays; }
    const std::vector<int>& periodDaysPresent() const { return m_periodDaysPresent; }
    qint64 totalManDays() const { return m_totalManDays; }
    int totalDaysPresent() const { return m_totalDaysPresent; }
    // By period, and over the whole range.
    const std::vector<Weather>& weather() const { return m_weather; }
    const Weather& totalWeather() const { return m_totalWeather; }
    const std::vector<Completeness>& completeness() const { return m_completeness; }
    const Completeness& totalCompleteness() const { return m_totalCompleteness; }
    // The entries of the range; a date written twice counts twice here and
    // once in totalCompleteness().recorded.
    int entryCount() const { return static_cast<int>(m_days.size()); }
    // Every weather text of the range, the usual ones (晴 阴 小雨 大雨 台风)
    // first, then the others in text order.
    const QStringList& weatherKinds() const { return m_weatherKinds; }
    // The days of the range with their readings, by date, for the temperature chart.
    const std::vector<DiaryFacts::Day>& days() const { return m_days; }
    // No day of the diary in the range.
    bool isEmpty() const { return m_days.empty(); }

    // The three tables in the order they are shown and exported.
    StatsTable manpowerTable() const;
    StatsTable weatherTable() const;
    StatsTable completenessTable() const;
    std::vector<StatsTable> tables() const;

private:
    QDate m_from;
    QDate m_to;
    StatsGrouping m_grouping;
    StatsThresholds m_thresholds;
    std::vector<StatsPeriod> m_periods;
    std::vector<Crew> m_crews;
    std::vector<qint64> m_periodManDays;
    std::vector<int> m_periodDaysPresent;
    qint64 m_totalManDays = 0;
    int m_totalDaysPresent = 0;
    std::vector<Weather> m_weather;
    Weather m_totalWeather;
    std::vector<Completeness> m_completeness;
    Completeness m_totalCompleteness;
    QStringList m_weatherKinds;
    std::vector<DiaryFacts::Day> m_days;
};
