#pragma once

#include "core/AppSettings.h"
#include "stats/DiaryStatistics.h"
#include "stats/StatsExport.h"

#include <QDialog>
#include <QSet>
#include <memory>
#include <optional>

class DataSet;
class DateRangeBox;
class Diary;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class StatsTableModel;

// The statistics of the diary over a period chosen (the dates, or the days
// listed now), grouped by day, week or month: manpower by crew, weather and
// completeness as tables, man-days and temperatures as charts; printed
// through the preview or exported as CSV or .xlsx files.
class StatisticsWindow : public QDialog {
    Q_OBJECT
public:
    // With more periods than this the bar chart cannot be read; it gives way
    // to a note asking for a coarser grouping.
    static constexpr int BarChartPeriodLimit = 200;

    // `diary` is the open diary, its days as the main window lists them; the
    // settings of its data folder hold the cold and hot thresholds; project
    // and recorder head the printout.
    StatisticsWindow(const Diary& diary, QString project, QString recorder, QWidget* parent = nullptr);
    ~StatisticsWindow() override;

    // The statistics shown; null when the choice holds no day.
    const DiaryStatistics* statistics() const { return m_statistics.get(); }

    void preview();
    void exportTo(StatsFormat format);

    // Closing stores thresholds changed in the window in the settings.
    void done(int result) override;

private:
    struct Listed {
        QSet<qint64> keys;
        QSet<QDate> dates;
        QDate first;
        QDate last;
    };
    static Listed listedDays(DataSet& days);

    StatsThresholds thresholds() const;
    // Reads the diary's days of the range or listing chosen, then recomputes.
    void readFacts();
    // The statistics anew from the days read, after the grouping or a
    // threshold changed, and everything that shows them.
    void recompute();
    void showStatistics();
    void showCharts();

    const Diary& m_diary;
    DataSet& m_days;
    AppSettings m_settings;
    QString m_project;
    QString m_recorder;
    Listed m_listed;
    StatsThresholds m_storedThresholds;
    // The days read for the range chosen, and why there are none.
    std::optional<DiaryFacts> m_facts;
    QDate m_from;
    QDate m_to;
    QString m_problem;
    std::unique_ptr<DiaryStatistics> m_statistics;

    DateRangeBox* m_range;
    QComboBox* m_grouping;
    QSpinBox* m_cold;
    QSpinBox* m_hot;
    QLabel* m_summary;
    QTabWidget* m_tabs;
    StatsTableModel* m_manpowerModel;
    StatsTableModel* m_weatherModel;
    StatsTableModel* m_completenessModel;
    QStackedWidget* m_barPage;
    QChartView* m_barChart;
    QLabel* m_barNote;
    QChartView* m_temperatureChart;
    QPushButton* m_preview;
    QPushButton* m_exportCsv;
    QPushButton* m_exportXlsx;
};
