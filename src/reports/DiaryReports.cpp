/*
 * Builds the diary's three reports over the Diary and Session passed in. The reports share one day
 * binding and one crew-row binding, whose names are resolved against the diary's data sets at
 * preparation time. Begin-document handlers set the user, query and signature variables. The
 * sheets' end-document handler then appends amendment pages and photo pages. setSignatureVariables
 * stores the current day's signature records in m_dayRecords, and appendAmendmentPages reuses
 * them, so within one preparation the begin handler must run before the end handler.
 * previewSectionListing widens the day binding to all rows for one preview, then restores the
 * range, the current day and the controls.
 */
#include "reports/DiaryReports.h"

#include "core/DateText.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "reports/PhotoPages.h"
#include "reports/ReportLayouts.h"
#include "reports/SignaturePages.h"
#include "store/Diary.h"
#include "users/DiarySignatures.h"

#include <QScopeGuard>

namespace {

// Wraps text in single quotes, the form the plain-text variables are given in.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The data sets of the diary the templates name, looked up when a report is prepared.
DataSet* diaryDataSet(const Diary& diary, const QString& name) {
    // Only these three names resolve; any other name gives null.
    if (name == u"diary.days")
        return diary.days();
    if (name == u"diary.crewRows")
        return diary.crewRows();
    if (name == u"diary.crewRoster")
        return diary.crewRoster();
    return nullptr;
}

} // namespace

DiaryReports::DiaryReports(Diary& diary, const Session& session, QObject* parent)
    : QObject(parent), m_diary(diary), m_session(session),
      m_daySheetA4(std::make_unique<Report>(QStringLiteral("daySheetA4"), ReportLayouts::daySheetA4())),
      m_daySheetA3(std::make_unique<Report>(QStringLiteral("daySheetA3"), ReportLayouts::daySheetA3())),
      m_sectionListing(std::make_unique<Report>(QStringLiteral("sectionListing"), ReportLayouts::sectionListing())),
      m_dayFields(std::make_unique<ReportDataBinding>(QStringLiteral("dayFields"), QStringLiteral("diary.days"))),
      m_crewRowFields(
          std::make_unique<ReportDataBinding>(QStringLiteral("crewRowFields"), QStringLiteral("diary.crewRows"))) {
    setObjectName(QStringLiteral("DiaryReports"));

    // One day per sheet: the day binding covers only the current row, and the crew-row binding
    // covers all rows of its data set.
    m_dayFields->RangeBegin = ReportDataBinding::rbCurrent;
    m_dayFields->RangeEnd = ReportDataBinding::reCurrent;
    m_crewRowFields->RangeBegin = ReportDataBinding::rbFirst;
    m_crewRowFields->RangeEnd = ReportDataBinding::reLast;

    for (Report* report : {daySheetA4(), daySheetA3(), sectionListing()}) {
        report->addBinding(m_dayFields.get());
        report->addBinding(m_crewRowFields.get());
        // The resolver captures this, so every lookup reads m_diary's data sets as they stand when
        // the report is prepared.
        report->setDataSetResolver([this](const QString& name) { return diaryDataSet(m_diary, name); });
    }
    daySheetA4()->onBeginDoc = [this](Report& report) { beginDaySheetA4(report); };
    daySheetA3()->onBeginDoc = [this](Report& report) { beginDaySheetA3(report); };
    sectionListing()->onBeginDoc = [this](Report& report) { beginSectionListing(report); };
    // The amendments go with the sheets, before the photos.
    for (Report* sheet : {daySheetA4(), daySheetA3()})
        sheet->onEndDoc = [this](Report& report) {
            // Both read currentDayKey, so they act on the day that is current when the sheet ends.
            appendAmendmentPages(report);
            appendPhotoPages(report);
        };
}

DiaryReports::~DiaryReports() = default;

QString DiaryReports::creditLine() {
    return QStringLiteral("Quillon 施工日志软件");
}

void DiaryReports::setUserVariables(Report& report) const {
    report.setVariable(QStringLiteral("udName"), quoted(m_session.user().name));
    report.setVariable(QStringLiteral("udProject"), quoted(m_session.user().project));
    report.setVariable(QStringLiteral("udSoftwareName"),
                       m_session.reportOptions().printCredit ? quoted(creditLine()) : QString());
}

void DiaryReports::setSignatureVariables(Report& report) {
    const qint64 day = currentDayKey();
    // A day key of 0 (no stored day) or a diary without a connection gives no records, which
    // blanks both signature variables below.
    m_dayRecords = day && m_diary.connection() ? DiarySignatures(*m_diary.connection()).recordsOfDay(day)
                                               : QList<SignatureRecord>();
    if (m_dayRecords.isEmpty()) {
        report.setVariable(QStringLiteral("udSignedBy"), QString());
        report.setVariable(QStringLiteral("udSignPrint"), QString());
        return;
    }
    // Records are oldest first, so the last one is the newest: the sheet shows its signer and its
    // fingerprint after a label.
    const SignatureRecord& last = m_dayRecords.last();
    report.setVariable(QStringLiteral("udSignedBy"), quoted(signedByText(last)));
    report.setVariable(QStringLiteral("udSignPrint"),
                       quoted(QStringLiteral("指纹：") + DiarySignatures::fingerprint(last)));
}

qint64 DiaryReports::currentDayKey() const {
    const DataSet* days = m_diary.days();
    // A new day that is not stored yet is not signed.
    if (!days->isActive() || days->isEmpty() || days->state() == DataSet::State::Insert)
        return 0;
    // hd_did is the stored day's key, under which its signatures and photos are filed.
    return days->fieldByName(QStringLiteral("hd_did"))->asInteger();
}

void DiaryReports::beginDaySheetA4(Report& report) {
    setUserVariables(report);
    // Also refreshes m_dayRecords, which appendAmendmentPages checks when the same sheet ends.
    setSignatureVariables(report);
}

void DiaryReports::beginDaySheetA3(Report& report) {
    setUserVariables(report);
    setSignatureVariables(report);
}

void DiaryReports::beginSectionListing(Report& report) {
    const DiaryQuery& query = m_session.query();
    // An empty field for the query's section leaves both the caption and the displayed field
    // empty.
    const QString field = sectionField(query.section);
    report.setVariable(QStringLiteral("dfFieldName"),
                       field.isEmpty() ? QString() : quoted(sectionCaption(query.section)));
    report.setVariable(QStringLiteral("dfDispField"),
                       field.isEmpty() ? QString() : QStringLiteral("[diary.days.\"%1\"]").arg(field));
    report.setVariable(QStringLiteral("dfQueryCondition"), quoted(query.condition));
    setUserVariables(report);
}

void DiaryReports::appendPhotoPages(Report& report) const {
    // No pages when photos are not asked for or the diary has no photo store.
    if (!m_session.reportOptions().printPhotos || !m_diary.photos())
        return;
    // A new day that is not stored yet has no photos.
    const qint64 day = currentDayKey();
    if (!day)
        return;
    const PhotoStore& store = *m_diary.photos();
    QList<PrintedPhoto> photos;
    for (const PhotoInfo& photo : store.photos(day))
        photos.append({store.image(photo.key), photo.caption, photo.taken});
    if (photos.isEmpty())
        return;
    // Only reached after a stored day was found, so currentDayText reads a real row.
    report.appendPages(photoPages(report.pageSetup(), currentDayText(), photos));
}

void DiaryReports::appendAmendmentPages(Report& report) const {
    // The records read when the sheet began, if they are still the current day's.
    if (m_dayRecords.size() < 2 || m_dayRecords.first().dayKey != currentDayKey())
        return;
    report.appendPages(amendmentPages(report.pageSetup(), currentDayText(), m_dayRecords));
}

QString DiaryReports::currentDayText() const {
    // Reads hd_date of the current row; callers reach it only after currentDayKey found a stored
    // day.
    return shortDateText(m_diary.days()->fieldByName(QStringLiteral("hd_date"))->asDateTime().date());
}

Report* DiaryReports::currentDaySheet() const {
    // Any paper other than A4 prints on the A3 sheet.
    return m_session.reportOptions().paper == ReportOptions::Paper::A4 ? daySheetA4() : daySheetA3();
}

void DiaryReports::previewSectionListing(const std::function<void(Report&)>& preview) {
    DataSet* days = m_diary.days();
    // Remembers the current day for the guard and detaches controls so bound views stay still
    // while the listing walks every row.
    const DataSet::Bookmark bookmark = days->bookmark();
    days->disableControls();
    const auto restore = qScopeGuard([days, bookmark] {
        // When the data set closed or the row is gone, the bookmark is skipped and the row stays
        // where preview left it.
        if (days->isActive() && days->bookmarkValid(bookmark))
            days->gotoBookmark(bookmark);
        days->enableControls();
    });
    // Declared after the first guard, the range guard runs before it, so the binding is back on
    // the current row before the day is restored.
    m_dayFields->RangeBegin = ReportDataBinding::rbFirst;
    m_dayFields->RangeEnd = ReportDataBinding::reLast;
    const auto currentRange = qScopeGuard([this] {
        m_dayFields->RangeBegin = ReportDataBinding::rbCurrent;
        m_dayFields->RangeEnd = ReportDataBinding::reCurrent;
    });
    preview(*sectionListing());
}
