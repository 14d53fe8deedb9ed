#pragma once

#include "reports/PreparedReport.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

// A photo as it is printed: its picture (JPEG), caption and the moment taken.
struct PrintedPhoto {
    QByteArray jpeg;
    QString caption;
    QDateTime taken;
};

// The pages of a day's photos that follow its one-day sheets: six to a page,
// two across on an upright sheet and three across on one that lies, each with
// its caption and the date and time it was taken under it (the day's date when
// that is unknown), and "施工照片" with the day's date on top.
// The pictures are kept at the size they print (at most PrintedPhotoEdge
// pixels); one that cannot be read leaves its box empty but for its caption.
std::vector<PreparedPage> photoPages(const ReportPageSetup& setup, const QString& dayText,
                                     const QList<PrintedPhoto>& photos);

constexpr int PrintedPhotoEdge = 1200;
constexpr int PhotosPerPage = 6;
