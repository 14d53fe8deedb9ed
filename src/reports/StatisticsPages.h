#pragma once

#include "reports/PreparedReport.h"
#include "stats/DiaryStatistics.h"

#include <QImage>
#include <QString>
#include <vector>

// Whose statistics a printout shows, at the top of its first page.
struct StatisticsHeading {
    QString project;
    QString recorder;
    QDate printed;
};

// A chart as it is printed: its title, and its picture drawn at print size.
struct PrintedChart {
    QString title;
    QImage picture;
};

// The printout of a diary's statistics on landscape A4: a heading with the
// project, the recorder, the period and the grouping; then each table under its
// title, its header rows repeated on every page it runs over, and a table wider
// than the page split into column bands that each repeat the table's key
// columns; then each chart on a page of its own. Every page is numbered
// "第 n 页 共 N 页".
PreparedReport StatisticsPages(const DiaryStatistics& statistics, const std::vector<PrintedChart>& charts,
                               const StatisticsHeading& heading);
