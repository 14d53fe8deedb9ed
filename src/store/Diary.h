#pragma once

#include "store/Connection.h"
#include "store/DataFolder.h"
#include "store/DataSet.h"
#include "store/PhotoStore.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <array>
#include <functional>
#include <memory>

// A diary read from its file but not shown yet: the connection to it and the
// rows of the days, the crew rows and the crew roster.
struct DiaryRead {
    std::unique_ptr<Connection> connection;
    QueryResult days;
    QueryResult crewRows;
    QueryResult crews;
    QueryResult signedDays; // hd_did and the highest hd_kind of each signed day
};

// Holds the signed-in user's diary open: the days, the crew rows of the current
// day and the crew roster, with the defaults of new rows, the weekday of each
// day, the sort order and the query that decides which days are shown.
class Diary : public QObject {
    Q_OBJECT
public:
    explicit Diary(const DataFolder& folder, QObject* parent = nullptr);
    ~Diary() override;

    // The days listed, the crew rows of the current day, the crew roster.
    DataSet* days() const { return m_days; }
    DataSet* crewRows() const { return m_crewRows; }
    DataSet* crewRoster() const { return m_crewRoster; }

    // Kinds of record the record operations take.
    enum Kind { Day = 0, CrewRow = 1 };

    // Opens the diary file fileName of the data folder ("12345678.mdb").
    void openDiary(const QString& fileName);
    // The same in two steps, so that a window can read the file on another
    // thread and keep painting meanwhile. beginOpenDiary closes the diary open
    // now and returns the reading, which touches nothing of the module and may
    // run once on any thread; openDiary(read) opens the data sets on its rows.
    std::function<DiaryRead()> beginOpenDiary(const QString& fileName);
    void openDiary(DiaryRead read);
    void closeDiary();
    void sortDays(const QString& sortText);
    // Mode 0 all days, 1 by weekday (Day 1 Monday .. 7 Sunday), 2 by date range;
    // Field 0 searches the keyword in every section, 1..8 in one.
    void setFilter(int mode, int day, const QDateTime& startDate, const QDateTime& endDate, int field,
                   const QString& keyword);
    void deleteRecord(int kind);
    void saveRecords();
    // Whether the days, the crew rows or the roster hold a changed row that is
    // not stored yet; and storing or dropping every such row, of all three.
    bool hasPendingEdits() const;
    void savePendingEdits();
    void cancelPendingEdits();
    void appendRecord(int kind);
    int dayCount();

    // 复制前一天. The date the new day takes: the day after the latest day of
    // the diary, or today when that is later; so no day of the diary has it.
    QDate copyDate() const;
    // How many days of the diary are dated `date`: those stored and a new
    // day not stored yet.
    int daysDated(const QDate& date) const;
    // Appends the new day of copyDate(), pending like any new day, with what
    // `choice` carries from the latest day of the diary: its chosen sections,
    // and its crew rows (of crews still on the roster) with their chosen
    // fields. The crew rows are stored with the day, in the same transaction,
    // when the day is; cancelling the day drops them too. Weather and
    // temperatures take the defaults of a new day. With no day to copy from,
    // just appends a day. What is pending is stored first. Raises DataError
    // when the latest day is the last day of the year 9999.
    struct CopiedDay {
        QDate from; // the day copied; invalid when there was none
        QDate date; // the new day's
        int crewRows = 0;
    };
    CopiedDay copyPreviousDay(const CarryForward& choice);
    // The crew rows waiting to be stored with the pending new day.
    int pendingCarriedCrewRows() const;

    // The diary file opened last, by name and by path.
    const QString& fileName() const { return m_fileName; }
    QString diaryPath() const;
    // The photos of the open diary; null while none is open.
    PhotoStore* photos() const { return m_photos.get(); }
    // The connection to the open diary, for what reads or writes it beside
    // the data sets (its signatures); null while none is open.
    Connection* connection() const { return m_connection.get(); }
    // The key of the current day, stored first when it is a new one (photos,
    // like crew rows, need it); 0 when there is no day.
    qint64 storeCurrentDay();
    // After a ConflictError: drops what is pending and reads the current day,
    // its crew rows and the crew roster anew from the diary, as another
    // computer left them. A day deleted there leaves the diary here too. A
    // diary that another computer replaced (an import, a restore) is read
    // anew as a whole.
    void reloadCurrentDay();
    const DataFolder& dataFolder() const { return m_folder; }

    // Signed days. A signed day and its crew rows and photos refuse every
    // change (DataError) but one amendment at a time, begun with
    // beginAmendment(). States are read when the diary opens; readSignedDays()
    // reads them anew after days were signed or amended.
    enum class DayState { Unsigned, Signed, Amended };
    DayState dayState(qint64 dayKey) const;
    // The key of the current day; 0 when there is none or it is not stored yet.
    qint64 currentDayKey() const;
    // The state of the current day; Unsigned when there is none.
    DayState currentDayState() const;
    void readSignedDays();
    bool hasSignedDays() const { return !m_signed.isEmpty(); }
    // Whether the current day is signed and not being amended.
    bool currentDayLocked() const;
    // The days whose signatures were found not to hold (shown marked), and
    // whether a day is one of them.
    void setUnsoundDays(const QSet<qint64>& dayKeys);
    bool isUnsound(qint64 dayKey) const { return m_unsound.contains(dayKey); }
    // Opens the signed current day for one amendment: what it holds now is
    // kept aside, so that cancelAmendment() can put it back. What is pending
    // is stored first. Raises DataError when the current day is not signed.
    void beginAmendment();
    // The day being amended; 0 when none.
    qint64 amendedDay() const { return m_amending; }
    // Ends the amendment once its record is stored: the day is locked again.
    void endAmendment();
    // Drops what the amendment changed, pending or stored, and puts the day
    // back as it was when the amendment began; the day is locked again.
    void cancelAmendment();

Q_SIGNALS:
    // The signed days or the amendment under way changed.
    void signedDaysChanged();

private:
    void setSignedDays(const QueryResult& rows);
    void refuseLockedChange(DataSet& dataSet, DataSet::Change change);
    void refuseLockedPhotos(qint64 dayKey);
    void dayInserted(DataSet& dataSet);
    void calculateDayFields(DataSet& dataSet);
    void crewRowInserted(DataSet& dataSet);
    bool checkCrewRow(DataSet& dataSet);
    bool checkRosterCrew(DataSet& dataSet);
    bool dayPassesFilter(DataSet& dataSet);
    bool keywordMatches();
    void storeCarriedCrewRows(const QVariant& dayKey);

    int m_filterMode = 0;
    QDateTime m_filterStart;
    QDateTime m_filterEnd;
    int m_filterDay = 0;
    int m_filterField = 0;
    QString m_filterKeyword;
    QByteArray m_keyword; // m_filterKeyword as UTF-8
    DataSet* m_days;
    DataSet* m_crewRows;
    DataSet* m_crewRoster;
    QString m_fileName;
    DataFolder m_folder;

    // Crew rows 复制前一天 carries, without their day's key: hd_sid, hd_total,
    // hd_actual, hd_item, hd_part, hd_problem.
    std::vector<QVariantList> m_carried;
    DataSet::Bookmark m_carriedFor = 0; // the pending day they belong to

    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<PhotoStore> m_photos;
    QHash<qint64, DayState> m_signed;
    QSet<qint64> m_unsound;
    qint64 m_amending = 0;
    // The amended day's row and crew rows as they were when the amendment began.
    SqlRow m_amendedRow;
    std::vector<SqlRow> m_amendedCrewRows;
    std::array<Field*, 8> m_sections{};
    Field* m_date = nullptr;
    Field* m_dayOfWeek = nullptr;
};
