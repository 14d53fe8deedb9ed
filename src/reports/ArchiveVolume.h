#pragma once

#include "reports/PdfOutline.h"
#include "reports/PreparedReport.h"
#include "store/DataSet.h"
#include "users/SignatureChain.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Report;

// The days a volume binds: the days' rows in date order, the range they cover
// and the runs of days of that range that have no entry in the diary.
struct VolumeDays {
    QDate from;
    QDate to;
    // Whether the days were taken from the whole diary rather than from the
    // days the data set shows; the volume then shows every day while it runs.
    bool wholeDiary = true;
    std::vector<std::pair<DataSet::Bookmark, QDate>> days;
    std::vector<std::pair<QDate, QDate>> missing;

    int missingDayCount() const;
    // The dates the days fall on; a date with two entries counts once.
    int dateCount() const;

    // Every day of the diary dated from `from` to `to`. Raises DataError when
    // from is after to.
    static VolumeDays inRange(DataSet& days, const QDate& from, const QDate& to);
    // The days the data set shows now, over the range from the first to the last.
    static VolumeDays shown(DataSet& days);
    // The first and the last date of the diary; null dates when it has no day.
    static std::pair<QDate, QDate> diarySpan(DataSet& days);
};

// A whole period of the diary as one bound book: a cover, the contents, the
// days missing from the range, then every day on its one-day sheets, each
// followed by a continuation page (续页) with the whole text of the boxes that
// did not fit, and every page numbered "第 n 页 共 N 页" below the sheets' boxes.
// The contents list every day with how its signatures stand (已签认, 已更正,
// 未签认), and the cover the fingerprint of the last signature made on a day
// of the period, read from the diary the days' data set is connected to.
//
// Pages are made one day at a time, twice: plan() lays every day out once to
// count the pages, then nextPage() lays them out again, one after the other,
// for a device or a file. The volume never holds more than one day's pages.
// Meanwhile the days' data set moves from day to day with its controls
// detached; the volume puts it back on the day current before when it is done.
class ArchiveVolume {
public:
    struct Options {
        bool cover = true;
        bool contents = true;
        bool credit = true; // the maker's line on the sheets and the cover
        int firstPage = 1;
    };
    struct Owner {
        QString project;
        QString name;
        QString position;
    };
    // Called with the days or pages done; returning false stops.
    using Progress = std::function<bool(int done)>;

    // `sheet` is the one-day sheet, prepared for the data set's current day;
    // `dataSet` is the days' data set it reads from. Raises DataError when the
    // selection holds no day.
    ArchiveVolume(Report& sheet, DataSet& dataSet, VolumeDays days, Options options, Owner owner,
                  const QDate& printedOn);
    ~ArchiveVolume();

    const VolumeDays& days() const { return m_days; }

    // Lays every day out once; false when progress (told after each day)
    // stopped it. Raises DataError when a sheet cannot be prepared.
    bool plan(const Progress& progress = {});
    // After plan(): the pages of the volume and its bookmarks, per month and per day.
    int pageCount() const { return m_pageCount; }
    std::vector<PdfOutlineEntry> outline() const;

    // After plan(): the pages from the first, one per call, then null. The
    // page is the caller's to read or take until the next call. Raises DataError.
    PreparedPage* nextPage();
    // The boxes cut on the pages handed out so far, at their volume pages.
    const std::vector<PreparedCut>& cuts() const { return m_cuts; }

    // Plans the volume and writes it to a PDF file with its bookmarks, as one
    // whole file or none: progress is told the days planned, then the pages
    // written (the total is pageCount() by then), then the last page again
    // now and then while the bookmarks are added. Returns false when progress
    // stopped it. Raises DataError when the file cannot be written.
    bool writePdf(const QString& path, const Progress& planned = {}, const Progress& written = {});

    // After plan(): every page at once, for the preview, with the cut boxes
    // at their pages; progress is told the pages made. No pages when progress
    // stopped it. Raises DataError when the pictures of the photo pages come
    // to more than maxPictureBytes.
    PreparedReport prepareAll(const Progress& made = {}, qint64 maxPictureBytes = -1);

private:
    struct Day {
        int pages = 0; // sheets and continuation pages
        qint64 key = 0;
    };
    class DataSetWalk;

    // The cover, the contents and the missing days; missingPage is set to the
    // index of the missing days' page.
    std::vector<PreparedPage> frontPages(int* missingPage = nullptr) const;
    void layOutDay(size_t index, std::vector<PreparedPage>& pages, std::vector<PreparedCut>& cuts);
    void addFooter(PreparedPage& page, int index) const;
    void readSignatures();

    Report& m_sheet;
    DataSet& m_dataSet;
    VolumeDays m_days;
    Options m_options;
    Owner m_owner;
    QDate m_printedOn;
    // The sheet's own handlers, restored at the end.
    std::function<void(Report&)> m_beginDoc;
    std::function<void(Report&)> m_endDoc;
    std::unique_ptr<DataSetWalk> m_walk;

    std::vector<Day> m_plan;
    int m_frontPages = 0;
    int m_missingPage = 0;
    int m_pageCount = 0;
    // The signed days' states by their keys, and the fingerprint of the last
    // signature of the period (empty when no day of it is signed).
    QHash<qint64, SignatureRecord::Kind> m_dayStates;
    QString m_chainPrint;

    // Handing out pages.
    std::vector<PreparedPage> m_pending;
    size_t m_pendingNext = 0;
    size_t m_nextDay = 0;
    int m_handedOut = 0;
    std::vector<PreparedCut> m_cuts;
};
