/*
 * Holds a diary's three data sets on one connection: the days, the crew rows of the current day,
 * and the crew roster. BeginOpenDiary hands out a closure that opens the diary and reads all three
 * tables, and OpenDiary(read) adopts the connection and opens the sets on those rows. Crew rows
 * follow the current day through hd_did and look up their crew's name and charge in the roster.
 * CopyPreviousDay starts a new day from the latest stored one and keeps its crew rows in
 * m_carried; they are written only once the new day is stored and has a key. SetFilter installs a
 * keyword, weekday or date-range filter over the day sections.
 */
#include "store/DMJrnlComm.h"

#include "shell/Clock.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DataError.h"
#include "store/Schema.h"
#include "store/Storage.h"

#include <cstring>

// The module the rest of the program reaches by this global. The destructor clears it.
TJrnlCommDataModule* JrnlCommDataModule = nullptr;

namespace {

// True when needle occurs in one line of text. Text ends at its first NUL; a
// needle holding a line break or NUL can never lie within one line. UTF-8 makes
// every match fall on character boundaries.
bool containsInLine(QByteArrayView text, const QByteArray& needle) {
    const void* hit =
        memmem(text.data(), static_cast<size_t>(text.size()), needle.constData(), static_cast<size_t>(needle.size()));
    // The first match counts only when no NUL came before it.
    return hit && !std::memchr(text.data(), 0, static_cast<size_t>(static_cast<const char*>(hit) - text.data()));
}

} // namespace

TJrnlCommDataModule::TJrnlCommDataModule(const DataFolder& folder, QObject* parent)
    : QObject(parent), adodsDocs(new DataSet(QStringLiteral("adodsDocs"), this)),
      adodsClassStatus(new DataSet(QStringLiteral("adodsClassStatus"), this)),
      adodsClassDocs(new DataSet(QStringLiteral("adodsClassDocs"), this)), m_folder(folder) {
    setObjectName(QStringLiteral("JrnlCommDataModule"));

    adodsDocs->addDataFields(Schema::JrnlDocs());
    adodsDocs->setUpdateTable(Schema::JrnlDocs());
    // Two-character weekday text, filled by adodsDocsCalcFields from hd_date and never stored.
    m_dayOfWeek = adodsDocs->addField(QStringLiteral("hd_dayofweek"), FieldType::Text, 2, FieldKind::Calculated);
    m_date = adodsDocs->fieldByName(QStringLiteral("hd_date"));
    // m_sections is indexed from zero, so section 1 sits at index 0. KeywordMatches relies on this
    // when it picks a single section.
    for (int section = 1; section <= SectionCount; ++section)
        m_sections[static_cast<size_t>(section - 1)] = adodsDocs->fieldByName(SectionField(section));
    adodsDocs->onAfterInsert = [this](DataSet& ds) { adodsDocsAfterInsert(ds); };
    adodsDocs->onCalcFields = [this](DataSet& ds) { adodsDocsCalcFields(ds); };
    // Carried crew rows need the new day's key, which exists only once the day row is stored.
    adodsDocs->onAfterInsertStored = [this](DataSet&, const QVariant& key) { storeCarriedCrewRows(key); };

    adodsClassStatus->addDataFields(Schema::JrnlClassStatus());
    adodsClassStatus->setUpdateTable(Schema::JrnlClassStatus());
    // Both lookups match hd_sid against the roster, so a crew row shows the current name and
    // charge of its crew.
    adodsClassStatus->addField(QStringLiteral("hd_cname"), FieldType::Text, 20, FieldKind::Lookup)
        ->setLookup(QStringLiteral("hd_sid"), adodsClassDocs, QStringLiteral("hd_sid"), QStringLiteral("hd_name"));
    adodsClassStatus->addField(QStringLiteral("hd_charge"), FieldType::Text, 10, FieldKind::Lookup)
        ->setLookup(QStringLiteral("hd_sid"), adodsClassDocs, QStringLiteral("hd_sid"), QStringLiteral("hd_charge"));
    // Crew rows show only those of the current day row, joined on hd_did.
    adodsClassStatus->setMaster(adodsDocs, QStringLiteral("hd_did"), QStringLiteral("hd_did"));
    adodsClassStatus->onAfterInsert = [this](DataSet& ds) { adodsClassStatusAfterInsert(ds); };
    adodsClassStatus->onBeforePost = [this](DataSet& ds) { return adodsClassStatusBeforePost(ds); };
    // On the server a day is its row with its crew rows: the day row's version
    // is the day's, renewed by every change to a crew row of it, so that a
    // change to either from another computer refuses a save of both.
    adodsDocs->checkRowVersions(QStringLiteral("这一天的日记"));
    adodsClassStatus->checkRowVersions(QStringLiteral("这一天的班组施工记录"));
    adodsClassStatus->setMasterVersioned(true);
    adodsClassDocs->checkRowVersions(QStringLiteral("这个班组"));

    adodsClassDocs->addDataFields(Schema::JrnlClassDocs());
    adodsClassDocs->setUpdateTable(Schema::JrnlClassDocs());
    adodsClassDocs->onBeforePost = [this](DataSet& ds) { return adodsClassDocsBeforePost(ds); };
}

TJrnlCommDataModule::~TJrnlCommDataModule() {
    // Cleared only when it points at this instance, so destroying another module leaves it alone.
    if (JrnlCommDataModule == this)
        JrnlCommDataModule = nullptr;
}

void TJrnlCommDataModule::OpenDiary() {
    OpenDiary(BeginOpenDiary()());
}

std::function<DiaryRead()> TJrnlCommDataModule::BeginOpenDiary() {
    CloseDiary();
    DiaryDbPath = m_folder.diaryPath(CurUser.FileName);
    // Not logged in: the closure reads nothing, so OpenDiary(read) ends with the diary closed.
    if (!CurUser.Logined)
        return [] { return DiaryRead{}; };
    Storage::checkDiaryName(CurUser.FileName);
    // The closure holds its own Storage copy and the file name, so running it reads no state of
    // this module. The name is checked before the closure is handed out.
    return [storage = Storage(m_folder), fileName = CurUser.FileName] {
        DiaryRead read;
        std::unique_ptr<Connection> connection = storage.openDiary(fileName);
        read.days = connection->select(DataSet::selectRows(*connection, Schema::JrnlDocs()));
        read.crewRows = connection->select(DataSet::selectRows(*connection, Schema::JrnlClassStatus()));
        read.crews = connection->select(DataSet::selectRows(*connection, Schema::JrnlClassDocs()));
        read.connection = std::move(connection);
        return read;
    };
}

void TJrnlCommDataModule::OpenDiary(DiaryRead read) {
    CloseDiary();
    if (!read.connection)
        return;
    adoconComm = std::move(read.connection);
    // The photo store is built on this connection, so CloseDiary drops it before the connection.
    m_photos = std::make_unique<PhotoStore>(*adoconComm, adodsDocs);
    // Binds each set to its table and to the rows read for it. The rows are moved into open().
    const struct {
        DataSet* dataSet;
        const TableDef& table;
        QueryResult& rows;
    } sets[] = {{adodsDocs, Schema::JrnlDocs(), read.days},
                {adodsClassStatus, Schema::JrnlClassStatus(), read.crewRows},
                {adodsClassDocs, Schema::JrnlClassDocs(), read.crews}};
    for (const auto& s : sets) {
        s.dataSet->setConnection(adoconComm.get());
        // The command text is kept for the set's later queries; the set opens on the rows already
        // read.
        s.dataSet->setCommandText(DataSet::selectRows(*adoconComm, s.table));
        s.dataSet->open(std::move(s.rows));
    }
}

void TJrnlCommDataModule::CloseDiary() {
    // Detail sets close before the days set they follow.
    adodsClassDocs->close();
    adodsClassStatus->close();
    adodsDocs->close();
    for (DataSet* ds : {adodsDocs, adodsClassStatus, adodsClassDocs})
        ds->setConnection(nullptr);
    m_photos.reset();
    adoconComm.reset();
}

void TJrnlCommDataModule::SortDocs(const QString& sortText) {
    adodsDocs->setSort(sortText);
}

void TJrnlCommDataModule::SetFilter(int mode, int day, const QDateTime& startDate, const QDateTime& endDate, int field,
                                    const QString& keyword) {
    FilterMode = mode;
    FilterDay = day;
    FilterStart = startDate;
    FilterEnd = endDate;
    FilterField = field;
    FilterKeyword = keyword;
    // Kept as UTF-8 because the sections are searched as UTF-8 bytes.
    m_keyword = keyword.toUtf8();
    adodsDocs->onFilterRecord = [this](DataSet& ds) { return adodsDocsFilterRecord(ds); };
    // From here on, every day row passes through adodsDocsFilterRecord.
    adodsDocs->setFiltered(true);
}

void TJrnlCommDataModule::DeleteRecord(int kind) {
    // An empty set is left alone, and any other kind does nothing.
    if (kind == Day && !adodsDocs->isEmpty())
        adodsDocs->deleteRecord();
    else if (kind == CrewRow && !adodsClassStatus->isEmpty())
        adodsClassStatus->deleteRecord();
}

void TJrnlCommDataModule::SaveRecords() {
    // The day is posted before its crew rows, so that a new day is stored before rows of it;
    // adodsClassStatusBeforePost refuses crew rows when there is no day.
    if (adodsDocs->isEditing())
        adodsDocs->post();
    if (adodsClassStatus->isEditing())
        adodsClassStatus->post();
}

bool TJrnlCommDataModule::HasPendingEdits() const {
    for (const DataSet* dataSet : {adodsDocs, adodsClassStatus, adodsClassDocs})
        if (dataSet->isActive() && dataSet->isEditing() && dataSet->isModified())
            return true;
    return false;
}

void TJrnlCommDataModule::SavePendingEdits() {
    SaveRecords();
    if (adodsClassDocs->isEditing())
        adodsClassDocs->post();
}

// Crew rows first: a new day's rows cannot outlive it.
void TJrnlCommDataModule::CancelPendingEdits() {
    for (DataSet* dataSet : {adodsClassStatus, adodsDocs, adodsClassDocs})
        if (dataSet->isActive() && dataSet->isEditing())
            dataSet->cancel();
    // Carried rows belonged to the new day that was just cancelled.
    m_carried.clear();
}

void TJrnlCommDataModule::AppendRecord(int kind) {
    if (kind == Day) {
        adodsDocs->append();
    } else if (kind == CrewRow && !adodsClassDocs->isEmpty()) {
        // A crew row needs the key of its day, which a new day has only once stored.
        StoreCurrentDay();
        adodsClassStatus->append();
    }
}

namespace {

// The key and date of the latest day stored, the one with the highest key among
// days of that date; no key when the diary has no day.
std::pair<QVariant, QDate> latestDay(Connection& connection) {
    std::pair<QVariant, QDate> latest;
    qint64 latestKey = 0;
    // Rows with no valid date are skipped. Example: keys 5 and 7 on the same latest date and key 9
    // on an earlier date give key 7. Keys start at zero only as a tiebreak guard; the first valid
    // row is always taken because latest.first starts null.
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
    // Latest a week ago gives today; latest tomorrow gives the day after tomorrow; no day at all
    // gives today.
    return latest.isValid() ? std::max(latest.addDays(1), today) : today;
}

} // namespace

QDate TJrnlCommDataModule::CopyDate() const {
    // Without an open diary there is no latest day, so the answer is today.
    return copyDateAfter(adoconComm ? latestDay(*adoconComm).second : QDate());
}

TJrnlCommDataModule::CopiedDay TJrnlCommDataModule::CopyPreviousDay(const CarryForward& choice) {
    if (!adodsDocs->isActive())
        return {};
    // What is pending is stored first, as moving to a new day would.
    SaveRecords();
    const auto [source, latest] = latestDay(*adoconComm);
    const QDate date = copyDateAfter(latest);
    // Only reached when the latest day is the last date the storage accepts; see storableDate.
    if (date.year() > 9999)
        throw DataError(QStringLiteral("日记的最后一天已是 9999 年 12 月 31 日，无法再添加后一天。"));
    std::vector<QVariantList> carried;
    SqlRow sections;
    QList<int> chosen;
    // Sections with no field are dropped and duplicates are kept once, in their first order, so
    // that sections[i] below belongs to chosen[i].
    for (int section : choice.sections)
        if (!SectionField(section).isEmpty() && !chosen.contains(section))
            chosen.append(section);
    if (!source.isNull()) {
        QStringList fields;
        for (int section : chosen)
            fields << SectionField(section);
        if (!fields.isEmpty())
            sections =
                adoconComm
                    ->select(QStringLiteral("SELECT %1 FROM \"JrnlDocs\" WHERE hd_did=?1").arg(fields.join(u',')),
                             {source})
                    .rows.at(0);
        const QueryResult rows = adoconComm->select(
            QStringLiteral("SELECT hd_sid, hd_total, hd_actual, hd_item, hd_part, hd_problem FROM \"JrnlClassStatus\" "
                           "WHERE hd_did=?1 ORDER BY hd_cid"),
            {source});
        for (const SqlRow& row : rows.rows) {
            const QVariant crew = row.at(0);
            // A crew no longer on the roster is not on site any more.
            if (adodsClassDocs->lookup(QStringLiteral("hd_sid"), crew, QStringLiteral("hd_sid")).isNull())
                continue;
            // Used as the attendance when it is not carried: the roster's full head count.
            const QVariant rosterTotal =
                adodsClassDocs->lookup(QStringLiteral("hd_sid"), crew, QStringLiteral("hd_total"));
            // Chosen text is turned from stored UTF-8 bytes into a QString. Text that was not
            // chosen, or was null, becomes null.
            const auto text = [](const QVariant& value, bool carry) {
                return carry && !value.isNull() ? QVariant(QString::fromUtf8(value.toByteArray())) : QVariant();
            };
            // The order matches the INSERT column list in storeCarriedCrewRows after the day key:
            // crew, total, actual, item, part, problem.
            carried.push_back({crew, row.at(1), choice.attendance ? row.at(2) : rosterTotal,
                               text(row.at(3), choice.item), text(row.at(4), choice.part),
                               text(row.at(5), choice.problem)});
        }
    }
    // The insert handler sets today's defaults; the date is overwritten just after.
    adodsDocs->append();
    m_date->setValue(date);
    for (qsizetype i = 0; i < chosen.size() && i < qsizetype(sections.size()); ++i)
        if (!sections.at(size_t(i)).isNull())
            adodsDocs->fieldByName(SectionField(chosen.at(i)))
                ->setValue(QString::fromUtf8(sections.at(size_t(i)).toByteArray()));
    m_carried = std::move(carried);
    // The bookmark ties the carried rows to this very new row. PendingCarriedCrewRows checks it.
    m_carriedFor = adodsDocs->bookmark();
    // The source date is reported only when there was a day to copy from.
    return {source.isNull() ? QDate() : latest, date, int(m_carried.size())};
}

int TJrnlCommDataModule::PendingCarriedCrewRows() const {
    // Zero once the day is stored, cancelled, or left for another row.
    const bool pending = adodsDocs->state() == DataSet::State::Insert && adodsDocs->bookmark() == m_carriedFor;
    return pending ? int(m_carried.size()) : 0;
}

void TJrnlCommDataModule::storeCarriedCrewRows(const QVariant& dayKey) {
    // Rows carried for a new day that was dropped since belong to no day.
    if (PendingCarriedCrewRows() == 0) {
        m_carried.clear();
        return;
    }
    for (const QVariantList& row : m_carried)
        adoconComm->execute(
            QStringLiteral("INSERT INTO \"JrnlClassStatus\" (hd_did, hd_sid, hd_total, hd_actual, hd_item, "
                           "hd_part, hd_problem) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
            QVariantList{dayKey} + row);
    // The rows show with their day once it is stored.
    adodsClassStatus->refresh();
    m_carried.clear();
}

void TJrnlCommDataModule::ReloadCurrentDay() {
    m_carried.clear();
    // Nothing read from a diary that another one replaced is of the new one.
    if (adoconComm && adoconComm->diaryReplaced()) {
        CancelPendingEdits();
        OpenDiary();
        return;
    }
    // Unsaved edits to crew rows and the roster are dropped, and the roster is read again.
    adodsClassStatus->cancel();
    adodsClassDocs->cancel();
    adodsClassDocs->refresh();
    // A new day or an empty set has no stored row to read back, so it is only cancelled.
    if (adodsDocs->state() == DataSet::State::Insert || adodsDocs->isEmpty()) {
        adodsDocs->cancel();
        return;
    }
    adodsDocs->cancel();
    // Read after the cancel, so this is the stored row's key.
    const QVariant day = adodsDocs->fieldByName(QStringLiteral("hd_did"))->value();
    adodsClassStatus->reloadRows(QStringLiteral("hd_did"), day);
    adodsDocs->reloadRows(QStringLiteral("hd_did"), day);
}

int TJrnlCommDataModule::DaysDated(const QDate& date) const {
    if (!adoconComm)
        return 0;
    const QueryResult stored =
        adoconComm->select(QStringLiteral("SELECT COUNT(*) FROM \"JrnlDocs\" WHERE hd_date >= ?1 AND hd_date < ?2"),
                           {date.startOfDay(Qt::UTC), date.addDays(1).startOfDay(Qt::UTC)});
    const bool pending =
        adodsDocs->state() == DataSet::State::Insert && !m_date->isNull() && m_date->asDateTime().date() == date;
    return int(stored.rows.front().at(0).toLongLong()) + (pending ? 1 : 0);
}

qint64 TJrnlCommDataModule::StoreCurrentDay() {
    if (!adodsDocs->isActive() || adodsDocs->isEmpty())
        return 0;
    if (adodsDocs->state() == DataSet::State::Insert)
        adodsDocs->post();
    // Zero when there is no day. After the post, the current row is the stored day and carries its
    // key.
    return adodsDocs->isEmpty() ? 0 : adodsDocs->fieldByName(QStringLiteral("hd_did"))->asInteger();
}

int TJrnlCommDataModule::CountDocs() {
    int count = 0;
    // Walking every row would otherwise redraw the bound views at each step. It leaves the cursor
    // at the end, and it counts only rows the filter lets through.
    adodsDocs->disableControls();
    try {
        // Controls are re-enabled on the way out of a failure as well, then the error goes on.
        adodsDocs->first();
        while (!adodsDocs->eof()) {
            ++count;
            adodsDocs->next();
        }
    } catch (...) {
        adodsDocs->enableControls();
        throw;
    }
    adodsDocs->enableControls();
    return count;
}

// ---- handlers ----

void TJrnlCommDataModule::adodsDocsAfterInsert(DataSet& ds) {
    // New day defaults: today's date, the default weather for both halves of the day, and 10 for
    // both temperatures.
    ds.fieldByName(QStringLiteral("hd_date"))->setValue(Clock::now().date());
    ds.fieldByName(QStringLiteral("hd_amw"))->setValue(QStringLiteral("晴"));
    ds.fieldByName(QStringLiteral("hd_pmw"))->setValue(QStringLiteral("晴"));
    ds.fieldByName(QStringLiteral("hd_ltemp"))->setValue(10);
    ds.fieldByName(QStringLiteral("hd_htemp"))->setValue(10);
}

void TJrnlCommDataModule::adodsDocsCalcFields(DataSet&) {
    if (m_date->isNull()) {
        // A day without a date shows no weekday.
        m_dayOfWeek->clear();
        return;
    }
    // Qt counts Monday 1 .. Sunday 7, which is what the numerals follow.
    QString text;
    DigitToChinese(static_cast<unsigned>(m_date->asDateTime().date().dayOfWeek()), text);
    m_dayOfWeek->setValue(text);
}

void TJrnlCommDataModule::adodsClassStatusAfterInsert(DataSet& ds) {
    // With an empty roster the row starts with an attendance of 0 and no crew.
    ds.fieldByName(QStringLiteral("hd_actual"))->setValue(0);
    if (adodsClassDocs->isEmpty())
        return;
    const QVariant total = adodsClassDocs->fieldByName(QStringLiteral("hd_total"))->value();
    ds.fieldByName(QStringLiteral("hd_sid"))->setValue(adodsClassDocs->fieldByName(QStringLiteral("hd_sid"))->value());
    ds.fieldByName(QStringLiteral("hd_total"))->setValue(total);
    // The attendance starts at the crew's full head count.
    ds.fieldByName(QStringLiteral("hd_actual"))->setValue(total);
}

bool TJrnlCommDataModule::adodsClassStatusBeforePost(DataSet& ds) {
    // A crew row is refused while there is no day to hold it. The row is dropped and false stops
    // the post.
    if (!adodsDocs->isEmpty())
        return true;
    ds.cancel();
    return false;
}

bool TJrnlCommDataModule::adodsClassDocsBeforePost(DataSet& ds) {
    // A crew without a name could not be told apart in the day's crew list.
    if (ds.fieldByName(QStringLiteral("hd_name"))->asString().trimmed().isEmpty())
        throw DataError(QStringLiteral("班组名称不能为空，请输入班组名称。"));
    Field* total = ds.fieldByName(QStringLiteral("hd_total"));
    // A missing head count is stored as 0.
    if (total->isNull())
        total->setValue(0);
    return true;
}

// ---- the query ----

bool TJrnlCommDataModule::adodsDocsFilterRecord(DataSet&) {
    // Mode 0 filters by keyword only. Mode 1 adds the weekday, mode 2 adds the date range, and any
    // other mode shows every day.
    switch (FilterMode) {
    case 0:
        return KeywordMatches();
    case 1: {
        if (!KeywordMatches())
            return false;
        QString day;
        // Converted the same way as the calculated field, so the two texts compare equal.
        DigitToChinese(static_cast<unsigned>(FilterDay), day);
        return m_dayOfWeek->asString() == day;
    }
    case 2: {
        // A day without a date never falls within a range.
        if (!KeywordMatches() || m_date->isNull())
            return false;
        const QDate date = m_date->asDateTime().date();
        // Compared by date only, inclusive at both ends; the times of the bounds are ignored.
        return FilterStart.date() <= date && date <= FilterEnd.date();
    }
    default:
        return true;
    }
}

bool TJrnlCommDataModule::KeywordMatches() {
    // An empty keyword matches every day.
    if (m_keyword.isEmpty())
        return true;
    size_t from = 0;
    size_t to = 0;
    // Field 0 searches every section. Field 3 searches only index 2. Any other field leaves from
    // equal to to, so nothing is searched and no day matches.
    if (FilterField == 0) {
        to = m_sections.size();
    } else if (FilterField >= 1 && FilterField <= SectionCount) {
        from = static_cast<size_t>(FilterField - 1);
        to = from + 1;
    }
    // A keyword that holds a line break or NUL can never fall within one line, so it matches no
    // day.
    const bool searchable = !m_keyword.contains('\r') && !m_keyword.contains('\n') && !m_keyword.contains('\0');
    for (size_t i = from; i < to; ++i) {
        if (searchable && containsInLine(m_sections[i]->asUtf8(), m_keyword))
            return true;
    }
    return false;
}
