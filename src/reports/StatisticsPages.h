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
// project, the recorder, the period, the grouping and the date printed; then
// each table under its title, in framed cells as wide as their contents within
// limits, its header rows repeated on every page it runs over, and a table
// wider than the page split into column bands ("人工统计（续，第 2 部分）")
// that each repeat the table's key columns; then each chart on a page of its
// own, as large as the page allows at its proportions (kept as JPEG, on white
// where the picture is transparent). Every page is numbered "第 n 页 共 N 页"
// in its bottom margin.
PreparedReport statisticsPages(const DiaryStatistics& statistics, const std::vector<PrintedChart>& charts,
                               const StatisticsHeading& heading);
