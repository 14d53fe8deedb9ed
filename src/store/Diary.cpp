/*
 * Keeps one diary file open behind three data sets: the days, the crew rows of the current day
 * (detail rows tied to it by hd_did) and the crew roster, where crew rows look up their names and
 * charges. The constructor wires fields and callbacks once, while openDiary and closeDiary attach
 * and detach the connection, the photo store and the signed-day states for each file. The change
 * callbacks check the states in m_signed and throw DataError on changes to a signed day, its crew
 * rows or its photos, except during the one amendment that m_amending tracks. Copying the previous
 * day holds its crew rows in m_carried until the new day is stored, and the filter callback picks
 * days by weekday, date range and a keyword in the section texts.
 */
#include "store/Diary.h"

#include "core/Clock.h"
#include "core/DataError.h"
#include "core/DateText.h"
#include "core/Sections.h"
#include "store/Schema.h"
#include "store/Storage.h"

#include <cstring>

namespace {

// True when needle occurs in one line of text. Text ends at its first NUL; a
// needle holding a line break or NUL can never lie within one line. UTF-8 makes
// every match fall on character boundaries.
bool containsInLine(QByteArrayView text, const QByteArray& needle) {
    // memmem searches the whole view, past any NUL, so the match it finds still has to be checked
    // against the first NUL. For example, with text "ab\0cd" and needle "cd", the hit is at offset
    // 3, and memchr finds the NUL within those first 3 bytes, so the result is false.
    const void* hit =
        memmem(text.data(), static_cast<size_t>(text.size()), needle.constData(), static_cast<size_t>(needle.size()));
    // The first match counts only when no NUL came before it.
    return hit && !std::memchr(text.data(), 0, static_cast<size_t>(static_cast<const char*>(hit) - text.data()));
}

} // namespace

// The three data sets have this object as their Qt parent, so they live exactly as long as the
// Diary and are never deleted by hand.
Diary::Diary(const DataFolder& folder, QObject* parent)
    : QObject(parent), m_days(new DataSet(QStringLiteral("days"), this)),
      m_crewRows(new DataSet(QStringLiteral("crewRows"), this)),
      m_crewRoster(new DataSet(QStringLiteral("crewRoster"), this)), m_folder(folder) {
    setObjectName(QStringLiteral("Diary"));

    days()->addDataFields(Schema::JrnlDocs());
    days()->setUpdateTable(Schema::JrnlDocs());
    // The weekday is a calculated field, which calculateDayFields fills each time the data set
    // asks for calculated values.
    m_dayOfWeek = days()->addField(QStringLiteral("hd_dayofweek"), FieldType::Text, 2, FieldKind::Calculated);
    m_date = days()->fieldByName(QStringLiteral("hd_date"));
    // m_sections[0..SectionCount-1] hold the fields of sections 1..SectionCount, so section n sits
    // at index n-1, and keywordMatches depends on that offset.
    for (int section = 1; section <= SectionCount; ++section)
        m_sections[static_cast<size_t>(section - 1)] = days()->fieldByName(sectionField(section));
    // Days get their defaults on insert, their weekday on calculation, and their carried crew rows
    // once the database has given the new day its key.
    days()->onAfterInsert = [this](DataSet& ds) { dayInserted(ds); };
    days()->onCalcFields = [this](DataSet& ds) { calculateDayFields(ds); };
    days()->onAfterInsertStored = [this](DataSet&, const QVariant& key) { storeCarriedCrewRows(key); };

    crewRows()->addDataFields(Schema::JrnlClassStatus());
    crewRows()->setUpdateTable(Schema::JrnlClassStatus());
    // Both lookup fields follow hd_sid into the roster, so a crew row shows the current name and
    // charge of its crew without storing them.
    crewRows()
        ->addField(QStringLiteral("hd_cname"), FieldType::Text, 20, FieldKind::Lookup)
        ->setLookup(QStringLiteral("hd_sid"), crewRoster(), QStringLiteral("hd_sid"), QStringLiteral("hd_name"));
    crewRows()
        ->addField(QStringLiteral("hd_charge"), FieldType::Text, 10, FieldKind::Lookup)
        ->setLookup(QStringLiteral("hd_sid"), crewRoster(), QStringLiteral("hd_sid"), QStringLiteral("hd_charge"));
    // The crew rows follow the current day through hd_did, so the crew rows set only ever holds
    // the rows of one day.
    crewRows()->setMaster(days(), QStringLiteral("hd_did"), QStringLiteral("hd_did"));
    crewRows()->onAfterInsert = [this](DataSet& ds) { crewRowInserted(ds); };
    crewRows()->onBeforePost = [this](DataSet& ds) { return checkCrewRow(ds); };
    // On the server a day is its row with its crew rows: the day row's version
    // is the day's, renewed by every change to a crew row of it, so that a
    // change to either from another computer refuses a save of both.
    days()->checkRowVersions(QStringLiteral("这一天的日记"));
    crewRows()->checkRowVersions(QStringLiteral("这一天的班组施工记录"));
    crewRows()->setMasterVersioned(true);
    crewRoster()->checkRowVersions(QStringLiteral("这个班组"));

    // A roster entry is checked before it is posted; see checkRosterCrew.
    crewRoster()->addDataFields(Schema::JrnlClassDocs());
    crewRoster()->setUpdateTable(Schema::JrnlClassDocs());
    crewRoster()->onBeforePost = [this](DataSet& ds) { return checkRosterCrew(ds); };
    // Only the days and the crew rows are guarded against locked changes; roster edits are never
    // refused on account of a signed day.
    days()->onBeforeChange = [this](DataSet& ds, DataSet::Change change) { refuseLockedChange(ds, change); };
    crewRows()->onBeforeChange = [this](DataSet& ds, DataSet::Change change) { refuseLockedChange(ds, change); };
}

Diary::~Diary() = default;

namespace {

// Gives one row per signed day, with the highest hd_kind among its signatures, which setSignedDays
// turns into a state.
const QString SignedDaysSelect = QStringLiteral("SELECT hd_did, max(hd_kind) FROM \"JrnlSignatures\" GROUP BY hd_did");

} // namespace

// A highest kind of 1 means Amended and any other value means Signed. Days with no row stay
// Unsigned through dayState's default.
void Diary::setSignedDays(const QueryResult& rows) {
    m_signed.clear();
    for (const SqlRow& row : rows.rows)
        m_signed.insert(row.at(0).toLongLong(), row.at(1).toLongLong() == 1 ? DayState::Amended : DayState::Signed);
    Q_EMIT signedDaysChanged();
}

void Diary::readSignedDays() {
    if (m_connection)
        setSignedDays(m_connection->select(SignedDaysSelect));
}

// A key missing from m_signed, including 0, reads as Unsigned.
Diary::DayState Diary::dayState(qint64 dayKey) const {
    return m_signed.value(dayKey, DayState::Unsigned);
}

// A new day that is not stored yet has no key, so it reports 0 just like an empty or closed set
// does.
qint64 Diary::currentDayKey() const {
    if (!days()->isActive() || days()->isEmpty() || days()->state() == DataSet::State::Insert)
        return 0;
    return days()->fieldByName(QStringLiteral("hd_did"))->value().toLongLong();
}

Diary::DayState Diary::currentDayState() const {
    const qint64 key = currentDayKey();
    return key ? dayState(key) : DayState::Unsigned;
}

// Only the day under amendment is exempt; every other signed or amended day stays locked.
bool Diary::currentDayLocked() const {
    const qint64 key = currentDayKey();
    return key && key != m_amending && dayState(key) != DayState::Unsigned;
}

// Nothing is emitted when the set is unchanged, so views repaint only on a real change.
void Diary::setUnsoundDays(const QSet<qint64>& dayKeys) {
    if (m_unsound == dayKeys)
        return;
    m_unsound = dayKeys;
    Q_EMIT signedDaysChanged();
}

namespace {

const QString LockedDay = QStringLiteral("这一天的日记已经签认，不能修改。需要更正时，请用“操作 → 更正本日日记…”。");

} // namespace

// A new day is no signed day; a crew row belongs to the current day.
void Diary::refuseLockedChange(DataSet& dataSet, DataSet::Change change) {
    // Appending a day is always allowed, because a new day is never signed, even when a locked day
    // is current. Any other change, including appending a crew row, is checked against the current
    // day.
    if (&dataSet == days() && change == DataSet::Change::Append)
        return;
    if (!currentDayLocked())
        return;
    if (&dataSet == days() && change == DataSet::Change::Delete)
        throw DataError(QStringLiteral("这一天的日记已经签认，不能删除。"));
    throw DataError(LockedDay);
}

// An amendment changes the day's text and crew rows; its photos stay as signed.
void Diary::refuseLockedPhotos(qint64 dayKey) {
    // This checks the day's state rather than currentDayLocked, so even the day under amendment
    // refuses photo changes; it just gets its own message.
    if (dayState(dayKey) != DayState::Unsigned)
        throw DataError(dayKey == m_amending ? QStringLiteral("更正已签认的日记时，照片不能改变。") : LockedDay);
}

// Pending edits are stored first, so the snapshot taken below is what the database holds and
// cancelAmendment can restore it exactly.
void Diary::beginAmendment() {
    savePendingEdits();
    const qint64 key = currentDayKey();
    if (!key || dayState(key) == DayState::Unsigned)
        throw DataError(QStringLiteral("这一天的日记还没有签认，可以直接修改。"));
    const QueryResult row = m_connection->select(QStringLiteral("SELECT * FROM \"JrnlDocs\" WHERE hd_did = ?1"), {key});
    if (row.rows.empty())
        throw DataError(QStringLiteral("这一天的日记不在日记中，可能已经被删除了。"));
    m_amendedRow = row.rows.front();
    // The crew rows are kept in hd_cid order, and cancelAmendment inserts them back in that order.
    m_amendedCrewRows =
        m_connection
            ->select(QStringLiteral("SELECT * FROM \"JrnlClassStatus\" WHERE hd_did = ?1 ORDER BY hd_cid"), {key})
            .rows;
    m_amending = key;
    Q_EMIT signedDaysChanged();
}

void Diary::endAmendment() {
    m_amending = 0;
    m_amendedRow.clear();
    m_amendedCrewRows.clear();
    readSignedDays();
}

// This does nothing when no amendment is under way. Pending edits are dropped before the stored
// snapshot is written back over the row.
void Diary::cancelAmendment() {
    if (!m_amending)
        return;
    const qint64 key = m_amending;
    cancelPendingEdits();
    const auto columns = [](const TableDef& table) {
        QStringList names;
        for (const ColumnDef& column : table.columns)
            names << column.name;
        return names;
    };
    // Builds the numbered parameter list; placeholders(3) gives "?1,?2,?3".
    const auto placeholders = [](qsizetype count) {
        QStringList marks;
        for (qsizetype i = 1; i <= count; ++i)
            marks << QStringLiteral("?%1").arg(i);
        return marks.join(u',');
    };
    const QStringList dayColumns = columns(Schema::JrnlDocs());
    const QStringList crewColumns = columns(Schema::JrnlClassStatus());
    days()->changeWithRow(
        [key] { return QVariant(key); },
        [&] {
            QStringList assignments;
            QVariantList values;
            // Every schema column except the first is assigned, each from the snapshot value at
            // the same position. With 4 columns this gives "c1 = ?1,c2 = ?2,c3 = ?3", and the key
            // becomes ?4 in the WHERE clause.
            for (qsizetype i = 1; i < dayColumns.size(); ++i) {
                assignments << QStringLiteral("%1 = ?%2").arg(dayColumns.at(i)).arg(i);
                values << m_amendedRow.at(size_t(i));
            }
            values << key;
            m_connection->execute(QStringLiteral("UPDATE \"JrnlDocs\" SET %1 WHERE hd_did = ?%2")
                                      .arg(assignments.join(u','))
                                      .arg(values.size()),
                                  values);
            // The day's current crew rows are deleted and the snapshot rows are inserted again.
            // Only the first crewColumns.size() values of each snapshot row are bound, one for
            // each schema column.
            m_connection->execute(QStringLiteral("DELETE FROM \"JrnlClassStatus\" WHERE hd_did = ?1"), {key});
            for (const SqlRow& crewRow : m_amendedCrewRows)
                m_connection->execute(QStringLiteral("INSERT INTO \"JrnlClassStatus\" (%1) VALUES (%2)")
                                          .arg(crewColumns.join(u','), placeholders(crewColumns.size())),
                                      QVariantList(crewRow.begin(), crewRow.begin() + crewColumns.size()));
        });
    // The amendment state is cleared before the reload, so the day comes back locked. The crew
    // rows are reloaded before their day.
    m_amending = 0;
    m_amendedRow.clear();
    m_amendedCrewRows.clear();
    crewRows()->reloadRows(QStringLiteral("hd_did"), key);
    days()->reloadRows(QStringLiteral("hd_did"), key);
    Q_EMIT signedDaysChanged();
}

void Diary::openDiary(const QString& fileName) {
    // Runs both steps on the calling thread.
    openDiary(beginOpenDiary(fileName)());
}

std::function<DiaryRead()> Diary::beginOpenDiary(const QString& fileName) {
    // The open diary is closed and the name is checked before any reading starts. m_fileName is
    // set even if the read later fails.
    closeDiary();
    m_fileName = fileName;
    Storage::checkDiaryName(fileName);
    // The reader captures its own Storage copy and the file name but not this, so it can run on
    // another thread without touching the module.
    return [storage = Storage(m_folder), fileName] {
        DiaryRead read;
        std::unique_ptr<Connection> connection = storage.openDiary(fileName);
        read.days = connection->select(DataSet::selectRows(*connection, Schema::JrnlDocs()));
        read.crewRows = connection->select(DataSet::selectRows(*connection, Schema::JrnlClassStatus()));
        read.crews = connection->select(DataSet::selectRows(*connection, Schema::JrnlClassDocs()));
        read.signedDays = connection->select(SignedDaysSelect);
        read.connection = std::move(connection);
        return read;
    };
}

void Diary::openDiary(DiaryRead read) {
    // Anything opened since beginOpenDiary is closed again. A read without a connection leaves the
    // diary closed.
    closeDiary();
    if (!read.connection)
        return;
    m_connection = std::move(read.connection);
    // The photo store gets the same locking rule as the days and crew rows, through
    // refuseLockedPhotos.
    m_photos = std::make_unique<PhotoStore>(*m_connection, days());
    m_photos->onBeforeChange = [this](qint64 dayKey) { refuseLockedPhotos(dayKey); };
    // Signed states are in place before the data sets open, so the first rows shown already know
    // which days are locked.
    setSignedDays(read.signedDays);
    const struct {
        DataSet* dataSet;
        const TableDef& table;
        QueryResult& rows;
    } sets[] = {{days(), Schema::JrnlDocs(), read.days},
                {crewRows(), Schema::JrnlClassStatus(), read.crewRows},
                {crewRoster(), Schema::JrnlClassDocs(), read.crews}};
    // Each data set gets the connection and the same select text that the reader used, and takes
    // ownership of its prefetched rows instead of querying again.
    for (const auto& s : sets) {
        s.dataSet->setConnection(m_connection.get());
        s.dataSet->setCommandText(DataSet::selectRows(*m_connection, s.table));
        s.dataSet->open(std::move(s.rows));
    }
}

QString Diary::diaryPath() const {
    return m_folder.diaryPath(m_fileName);
}

void Diary::closeDiary() {
    m_signed.clear();
    m_unsound.clear();
    m_amending = 0;
    m_amendedRow.clear();
    m_amendedCrewRows.clear();
    // Detail and lookup sets are closed before the days. Then the data sets and the photo store
    // let go of the connection before it is destroyed, since the photo store was built on
    // *m_connection.
    crewRoster()->close();
    crewRows()->close();
    days()->close();
    for (DataSet* ds : {days(), crewRows(), crewRoster()})
        ds->setConnection(nullptr);
    m_photos.reset();
    m_connection.reset();
}

void Diary::sortDays(const QString& sortText) {
    days()->setSort(sortText);
}

void Diary::setFilter(int mode, int day, const QDateTime& startDate, const QDateTime& endDate, int field,
                      const QString& keyword) {
    m_filterMode = mode;
    m_filterDay = day;
    m_filterStart = startDate;
    m_filterEnd = endDate;
    m_filterField = field;
    m_filterKeyword = keyword;
    // Section texts are searched as UTF-8 bytes, so the keyword is converted once here rather than
    // once per day.
    m_keyword = keyword.toUtf8();
    // Turning filtering on makes the data set call dayPassesFilter for each day with the criteria
    // stored above.
    days()->onFilterRecord = [this](DataSet& ds) { return dayPassesFilter(ds); };
    days()->setFiltered(true);
}

// An unknown kind, or a set that is empty, is ignored.
void Diary::deleteRecord(int kind) {
    if (kind == Day && !days()->isEmpty())
        days()->deleteRecord();
    else if (kind == CrewRow && !crewRows()->isEmpty())
        crewRows()->deleteRecord();
}

void Diary::saveRecords() {
    // The day is posted before its crew rows, so a new day has its key before any crew row needs
    // it.
    if (days()->isEditing())
        days()->post();
    if (crewRows()->isEditing())
        crewRows()->post();
}

bool Diary::hasPendingEdits() const {
    // A set in edit mode with nothing modified does not count as pending.
    for (const DataSet* dataSet : {days(), crewRows(), crewRoster()})
        if (dataSet->isActive() && dataSet->isEditing() && dataSet->isModified())
            return true;
    return false;
}

void Diary::savePendingEdits() {
    saveRecords();
    if (crewRoster()->isEditing())
        crewRoster()->post();
}

// Crew rows first: a new day's rows cannot outlive it.
void Diary::cancelPendingEdits() {
    for (DataSet* dataSet : {crewRows(), days(), crewRoster()})
        if (dataSet->isActive() && dataSet->isEditing())
            dataSet->cancel();
    m_carried.clear();
}

void Diary::appendRecord(int kind) {
    if (kind == Day) {
        days()->append();
    } else if (kind == CrewRow && !crewRoster()->isEmpty()) {
        // A crew row needs the key of its day, which a new day has only once stored.
        storeCurrentDay();
        crewRows()->append();
    }
}

namespace {

// The key and date of the latest day stored, the one with the highest key among
// days of that date; no key when the diary has no day.
std::pair<QVariant, QDate> latestDay(Connection& connection) {
    std::pair<QVariant, QDate> latest;
    qint64 latestKey = 0;
    // Rows whose date does not parse are skipped. Among days of the same date the highest key
    // wins, so for keys 7 and 9 on one date, key 9 is the latest.
    for (const SqlRow& row : connection.select(QStringLiteral("SELECT hd_did, hd_date FROM \"JrnlDocs\"")).rows) {
        const QDate date = row.at(1).toDateTime().date();
        const qint64 key = row.at(0).toLongLong();
        if (!date.isValid())
            continue;
        if (latest.first.isNull() || date > latest.second || (date == latest.second && key > latestKey)) {
            latest = {key, date};
            latestKey = key;
        }
    }
    return latest;
}

// The day after the latest day, or today when that is later.
QDate copyDateAfter(const QDate& latest) {
    const QDate today = Clock::now().date();
    // If the latest day is three days ago, the result is today; if the latest day is today, the
    // result is tomorrow.
    return latest.isValid() ? std::max(latest.addDays(1), today) : today;
}

} // namespace

QDate Diary::copyDate() const {
    // With no diary open, the result is today.
    return copyDateAfter(m_connection ? latestDay(*m_connection).second : QDate());
}

Diary::CopiedDay Diary::copyPreviousDay(const CarryForward& choice) {
    if (!days()->isActive())
        return {};
    // What is pending is stored first, as moving to a new day would.
    saveRecords();
    // Pending edits are posted first, so the latest day found here includes an edit the user has
    // just made.
    const auto [source, latest] = latestDay(*m_connection);
    const QDate date = copyDateAfter(latest);
    // This happens when the latest day is the last day of year 9999, so that one day later falls
    // in year 10000.
    if (date.year() > 9999)
        throw DataError(QStringLiteral("日记的最后一天已是 9999 年 12 月 31 日，无法再添加后一天。"));
    std::vector<QVariantList> carried;
    SqlRow sections;
    QList<int> chosen;
    // Sections without a field name, and repeats, are dropped while the order is kept; for
    // example, {2,2,5} becomes {2,5}.
    for (int section : choice.sections)
        if (!sectionField(section).isEmpty() && !chosen.contains(section))
            chosen.append(section);
    if (!source.isNull()) {
        QStringList fields;
        for (int section : chosen)
            fields << sectionField(section);
        if (!fields.isEmpty())
            sections =
                m_connection
                    ->select(QStringLiteral("SELECT %1 FROM \"JrnlDocs\" WHERE hd_did=?1").arg(fields.join(u',')),
                             {source})
                    .rows.at(0);
        const QueryResult rows = m_connection->select(
            QStringLiteral("SELECT hd_sid, hd_total, hd_actual, hd_item, hd_part, hd_problem FROM \"JrnlClassStatus\" "
                           "WHERE hd_did=?1 ORDER BY hd_cid"),
            {source});
        for (const SqlRow& row : rows.rows) {
            const QVariant crew = row.at(0);
            // A crew no longer on the roster is not on site any more.
            if (crewRoster()->lookup(QStringLiteral("hd_sid"), crew, QStringLiteral("hd_sid")).isNull())
                continue;
            const QVariant rosterTotal =
                crewRoster()->lookup(QStringLiteral("hd_sid"), crew, QStringLiteral("hd_total"));
            // Stored text is decoded from UTF-8. A field that is not chosen, or that is null, is
            // carried as null.
            const auto text = [](const QVariant& value, bool carry) {
                return carry && !value.isNull() ? QVariant(QString::fromUtf8(value.toByteArray())) : QVariant();
            };
            // The values are in the insert order of storeCarriedCrewRows. Without attendance, the
            // actual count starts at the crew's roster total.
            carried.push_back({crew, row.at(1), choice.attendance ? row.at(2) : rosterTotal,
                               text(row.at(3), choice.item), text(row.at(4), choice.part),
                               text(row.at(5), choice.problem)});
        }
    }
    // The append runs dayInserted first, so weather and temperatures take the new-day defaults,
    // and then the date is overwritten.
    days()->append();
    m_date->setValue(date);
    for (qsizetype i = 0; i < chosen.size() && i < qsizetype(sections.size()); ++i)
        if (!sections.at(size_t(i)).isNull())
            days()
                ->fieldByName(sectionField(chosen.at(i)))
                ->setValue(QString::fromUtf8(sections.at(size_t(i)).toByteArray()));
    m_carried = std::move(carried);
    // The bookmark ties the carried rows to this new day, so that pendingCarriedCrewRows counts
    // them only while that same day is pending.
    m_carriedFor = days()->bookmark();
    return {source.isNull() ? QDate() : latest, date, int(m_carried.size())};
}

int Diary::pendingCarriedCrewRows() const {
    const bool pending = days()->state() == DataSet::State::Insert && days()->bookmark() == m_carriedFor;
    return pending ? int(m_carried.size()) : 0;
}

void Diary::storeCarriedCrewRows(const QVariant& dayKey) {
    // Rows carried for a new day that was dropped since belong to no day.
    if (pendingCarriedCrewRows() == 0) {
        m_carried.clear();
        return;
    }
    for (const QVariantList& row : m_carried)
        m_connection->execute(
            QStringLiteral("INSERT INTO \"JrnlClassStatus\" (hd_did, hd_sid, hd_total, hd_actual, hd_item, "
                           "hd_part, hd_problem) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
            QVariantList{dayKey} + row);
    // The rows show with their day once it is stored.
    crewRows()->refresh();
    m_carried.clear();
}

void Diary::reloadCurrentDay() {
    m_carried.clear();
    // Nothing read from a diary that another one replaced is of the new one.
    if (m_connection && m_connection->diaryReplaced()) {
        cancelPendingEdits();
        openDiary(m_fileName);
        return;
    }
    crewRows()->cancel();
    crewRoster()->cancel();
    crewRoster()->refresh();
    // A new day has no stored row to reload, so cancelling it is enough.
    if (days()->state() == DataSet::State::Insert || days()->isEmpty()) {
        days()->cancel();
        return;
    }
    // The key is read after the cancel, so it is the stored day's key and not an edited one.
    days()->cancel();
    const QVariant day = days()->fieldByName(QStringLiteral("hd_did"))->value();
    crewRows()->reloadRows(QStringLiteral("hd_did"), day);
    days()->reloadRows(QStringLiteral("hd_did"), day);
}

int Diary::daysDated(const QDate& date) const {
    if (!m_connection)
        return 0;
    const QueryResult stored =
        m_connection->select(QStringLiteral("SELECT COUNT(*) FROM \"JrnlDocs\" WHERE hd_date >= ?1 AND hd_date < ?2"),
                             {date.startOfDay(Qt::UTC), date.addDays(1).startOfDay(Qt::UTC)});
    const bool pending =
        days()->state() == DataSet::State::Insert && !m_date->isNull() && m_date->asDateTime().date() == date;
    return int(stored.rows.front().at(0).toLongLong()) + (pending ? 1 : 0);
}

qint64 Diary::storeCurrentDay() {
    if (!days()->isActive() || days()->isEmpty())
        return 0;
    // A pending new day is posted so that it gets its key. The result is still 0 if the post
    // leaves the set empty.
    if (days()->state() == DataSet::State::Insert)
        days()->post();
    return days()->isEmpty() ? 0 : days()->fieldByName(QStringLiteral("hd_did"))->asInteger();
}

int Diary::dayCount() {
    int count = 0;
    // The walk counts only the days that pass the filter, with controls disabled so views do not
    // follow it, and they are re-enabled even when a move throws. The walk ends with the current
    // row past the last day.
    days()->disableControls();
    try {
        days()->first();
        while (!days()->eof()) {
            ++count;
            days()->next();
        }
    } catch (...) {
        days()->enableControls();
        throw;
    }
    days()->enableControls();
    return count;
}

// ---- handlers ----

void Diary::dayInserted(DataSet& ds) {
    ds.fieldByName(QStringLiteral("hd_date"))->setValue(Clock::now().date());
    ds.fieldByName(QStringLiteral("hd_amw"))->setValue(QStringLiteral("晴"));
    ds.fieldByName(QStringLiteral("hd_pmw"))->setValue(QStringLiteral("晴"));
    ds.fieldByName(QStringLiteral("hd_ltemp"))->setValue(10);
    ds.fieldByName(QStringLiteral("hd_htemp"))->setValue(10);
}

// An empty date clears the weekday, so a stale value never shows for a day without a date.
void Diary::calculateDayFields(DataSet&) {
    if (m_date->isNull()) {
        m_dayOfWeek->clear();
        return;
    }
    // Qt counts Monday 1 .. Sunday 7, which is what the numerals follow.
    QString text;
    digitToChinese(static_cast<unsigned>(m_date->asDateTime().date().dayOfWeek()), text);
    m_dayOfWeek->setValue(text);
}

void Diary::crewRowInserted(DataSet& ds) {
    // The actual count is set to 0 first, so with an empty roster the new row keeps 0. Otherwise
    // the row takes the roster's current crew, whose total fills both the total and the actual
    // count.
    ds.fieldByName(QStringLiteral("hd_actual"))->setValue(0);
    if (crewRoster()->isEmpty())
        return;
    const QVariant total = crewRoster()->fieldByName(QStringLiteral("hd_total"))->value();
    ds.fieldByName(QStringLiteral("hd_sid"))->setValue(crewRoster()->fieldByName(QStringLiteral("hd_sid"))->value());
    ds.fieldByName(QStringLiteral("hd_total"))->setValue(total);
    ds.fieldByName(QStringLiteral("hd_actual"))->setValue(total);
}

bool Diary::checkCrewRow(DataSet& ds) {
    // A crew row cannot be posted without a day. The row is cancelled and the post is refused
    // without an error.
    if (!days()->isEmpty())
        return true;
    ds.cancel();
    return false;
}

bool Diary::checkRosterCrew(DataSet& ds) {
    // A crew without a name could not be told apart in the day's crew list.
    if (ds.fieldByName(QStringLiteral("hd_name"))->asString().trimmed().isEmpty())
        throw DataError(QStringLiteral("班组名称不能为空，请输入班组名称。"));
    // A missing total is stored as 0 rather than null.
    Field* total = ds.fieldByName(QStringLiteral("hd_total"));
    if (total->isNull())
        total->setValue(0);
    return true;
}

// ---- the query ----

bool Diary::dayPassesFilter(DataSet&) {
    switch (m_filterMode) {
    // Mode 0 tests only the keyword. Mode 1 compares the same numeral text that calculateDayFields
    // writes. Mode 2 compares dates only, with both ends included. Any other mode shows every day
    // without testing the keyword.
    case 0:
        return keywordMatches();
    case 1: {
        if (!keywordMatches())
            return false;
        QString day;
        digitToChinese(static_cast<unsigned>(m_filterDay), day);
        return m_dayOfWeek->asString() == day;
    }
    case 2: {
        if (!keywordMatches() || m_date->isNull())
            return false;
        const QDate date = m_date->asDateTime().date();
        return m_filterStart.date() <= date && date <= m_filterEnd.date();
    }
    default:
        return true;
    }
}

bool Diary::keywordMatches() {
    // An empty keyword matches every day.
    if (m_keyword.isEmpty())
        return true;
    size_t from = 0;
    size_t to = 0;
    // Field 0 searches all sections, and field 3 searches only index 2. A field outside
    // 0..SectionCount leaves from and to at 0, so nothing matches.
    if (m_filterField == 0) {
        to = m_sections.size();
    } else if (m_filterField >= 1 && m_filterField <= SectionCount) {
        from = static_cast<size_t>(m_filterField - 1);
        to = from + 1;
    }
    // A keyword that holds a line break or a NUL can never match, as containsInLine explains.
    const bool searchable = !m_keyword.contains('\r') && !m_keyword.contains('\n') && !m_keyword.contains('\0');
    for (size_t i = from; i < to; ++i) {
        if (searchable && containsInLine(m_sections[i]->asUtf8(), m_keyword))
            return true;
    }
    return false;
}
