/*
 * Builds the diary's three reports: the one-day sheet on A4 and on A3, and the section listing.
 * All three share two data bindings, whose names are resolved against JrnlCommDataModule only when
 * a report is prepared. Each report's begin-document handler sets its variables from the global
 * sign-in state, and the sheets' end-document handler appends photo pages. The constructor
 * registers the module in the global JrnlReportDataModule pointer, and the destructor clears it.
 * PreviewBrowReport widens the day binding to every row for one preview, then puts the range, the
 * current day and the controls back.
 */
#include "reports/DMJrnlReprot.h"

#include "reports/PhotoPages.h"
#include "reports/ReportLayouts.h"
#include "shell/UnitGlobal.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DMJrnlComm.h"

#include <QScopeGuard>

// The single global module: set at the end of the constructor, and cleared by the destructor only
// while it still points at that instance.
TJrnlReportDataModule* JrnlReportDataModule = nullptr;

namespace {

// Wraps text in single quotes, the form every plain-text variable takes here, unlike dfDispField's
// bracketed field reference; for example, X becomes 'X'.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The data sets the templates name, looked up when a report is prepared.
DataSet* diaryDataSet(const QString& name) {
    // With no common data module, no name resolves; any name other than the three below also gives
    // null.
    if (!JrnlCommDataModule)
        return nullptr;
    if (name == u"JrnlCommDataModule.adodsDocs")
        return JrnlCommDataModule->adodsDocs;
    if (name == u"JrnlCommDataModule.adodsClassStatus")
        return JrnlCommDataModule->adodsClassStatus;
    if (name == u"JrnlCommDataModule.adodsClassDocs")
        return JrnlCommDataModule->adodsClassDocs;
    return nullptr;
}

} // namespace

TJrnlReportDataModule::TJrnlReportDataModule(QObject* parent)
    : QObject(parent), m_jrnlA4(std::make_unique<Report>(QStringLiteral("frrptJrnlA4"), ReportLayouts::JrnlA4())),
      m_jrnlA3(std::make_unique<Report>(QStringLiteral("frrptJrnlA3"), ReportLayouts::JrnlA3())),
      m_brow(std::make_unique<Report>(QStringLiteral("frrptBrow"), ReportLayouts::Brow())),
      m_docs(std::make_unique<ReportDataBinding>(QStringLiteral("frdbDocs"),
                                                 QStringLiteral("JrnlCommDataModule.adodsDocs"))),
      m_classStatus(std::make_unique<ReportDataBinding>(QStringLiteral("frdbClassStatus"),
                                                        QStringLiteral("JrnlCommDataModule.adodsClassStatus"))) {
    // The public raw pointers only alias the owned objects; the module keeps ownership and frees
    // them with itself.
    setObjectName(QStringLiteral("JrnlReportDataModule"));
    frrptJrnlA4 = m_jrnlA4.get();
    frdbDocs = m_docs.get();
    frdbClassStatus = m_classStatus.get();
    frrptJrnlA3 = m_jrnlA3.get();
    frrptBrow = m_brow.get();

    // The day binding covers the current row only, so a sheet prints one day, while the class
    // status binding runs over all its rows.
    frdbDocs->RangeBegin = ReportDataBinding::rbCurrent;
    frdbDocs->RangeEnd = ReportDataBinding::reCurrent;
    frdbClassStatus->RangeBegin = ReportDataBinding::rbFirst;
    frdbClassStatus->RangeEnd = ReportDataBinding::reLast;

    // All three reports share the same two bindings, so changing frdbDocs's range, as
    // PreviewBrowReport does, changes it for the sheets too while it lasts.
    for (Report* report : {frrptJrnlA4, frrptJrnlA3, frrptBrow}) {
        report->addBinding(frdbDocs);
        report->addBinding(frdbClassStatus);
        report->setDataSetResolver(diaryDataSet);
    }
    frrptJrnlA4->onBeginDoc = [this](Report& report) { frrptJrnlA4BeginDoc(report); };
    frrptJrnlA3->onBeginDoc = [this](Report& report) { frrptJrnlA3BeginDoc(report); };
    frrptBrow->onBeginDoc = [this](Report& report) { frrptBrowBeginDoc(report); };
    // Only the sheets append photo pages; the listing has no end-document handler.
    frrptJrnlA4->onEndDoc = [this](Report& report) { appendPhotoPages(report); };
    frrptJrnlA3->onEndDoc = [this](Report& report) { appendPhotoPages(report); };
    JrnlReportDataModule = this;
}

TJrnlReportDataModule::~TJrnlReportDataModule() {
    // Another module may have taken the global since; clearing it only when it is still this one
    // leaves that module registered.
    if (JrnlReportDataModule == this)
        JrnlReportDataModule = nullptr;
}

QString TJrnlReportDataModule::CreditLine() {
    return QStringLiteral("Quillon 施工日志软件");
}

void TJrnlReportDataModule::setUserVariables(Report& report) const {
    report.setVariable(QStringLiteral("udName"), quoted(CurUser.Name));
    report.setVariable(QStringLiteral("udProject"), quoted(CurUser.Project));
    // An empty, unquoted value leaves the credit off when ReportInfo.PrintCredit is not set.
    report.setVariable(QStringLiteral("udSoftwareName"), ReportInfo.PrintCredit ? quoted(CreditLine()) : QString());
}

void TJrnlReportDataModule::frrptJrnlA4BeginDoc(Report& report) {
    setUserVariables(report);
}

void TJrnlReportDataModule::frrptJrnlA3BeginDoc(Report& report) {
    setUserVariables(report);
}

void TJrnlReportDataModule::frrptBrowBeginDoc(Report& report) {
    // With no section field for CurFieldIndex, the caption and the displayed field stay empty;
    // otherwise a field hd_x gives [JrnlCommDataModule.adodsDocs."hd_x"].
    const QString field = SectionField(CurFieldIndex);
    report.setVariable(QStringLiteral("dfFieldName"),
                       field.isEmpty() ? QString() : quoted(SectionCaption(CurFieldIndex)));
    report.setVariable(QStringLiteral("dfDispField"),
                       field.isEmpty() ? QString()
                                       : QStringLiteral("[JrnlCommDataModule.adodsDocs.\"%1\"]").arg(field));
    report.setVariable(QStringLiteral("dfQueryCondition"), quoted(QueryText));
    setUserVariables(report);
}

void TJrnlReportDataModule::appendPhotoPages(Report& report) const {
    // No pages when photos are not asked for, or when there is no common module or photo store.
    if (!ReportInfo.PrintPhotos || !JrnlCommDataModule || !JrnlCommDataModule->Photos())
        return;
    const DataSet* days = JrnlCommDataModule->adodsDocs;
    // A new day that is not stored yet has no photos.
    if (!days->isActive() || days->isEmpty() || days->state() == DataSet::State::Insert)
        return;
    const PhotoStore& store = *JrnlCommDataModule->Photos();
    QList<PrintedPhoto> photos;
    // Photos are looked up by the current day's hd_did key, and each carries its image, caption
    // and time taken, in the order the store gives them.
    for (const PhotoInfo& photo : store.photos(days->fieldByName(QStringLiteral("hd_did"))->asInteger()))
        photos.append({store.image(photo.key), photo.caption, photo.taken});
    if (photos.isEmpty())
        return;
    const QDateTime date = days->fieldByName(QStringLiteral("hd_date"))->asDateTime();
    // The day's hd_date, printed as a short date, labels the photo pages.
    report.appendPages(PhotoPages(report.pageSetup(), ShortDateText(date.date()), photos));
}

Report* TJrnlReportDataModule::CurrentDayReport() const {
    return ReportInfo.PaperType == u"A4" ? frrptJrnlA4 : frrptJrnlA3;
}

void TJrnlReportDataModule::PreviewBrowReport(const std::function<void(Report&)>& preview) {
    DataSet* days = JrnlCommDataModule->adodsDocs;
    // Remembers the current day so the guard can return to it; the controls are detached so bound
    // views do not follow the report as it walks the rows.
    const DataSet::Bookmark bookmark = days->bookmark();
    days->disableControls();
    const auto restore = qScopeGuard([days, bookmark] {
        // When the data set closed or the row went away during preview, the bookmark is skipped
        // and the row stays where preview left it.
        if (days->isActive() && days->bookmarkValid(bookmark))
            days->gotoBookmark(bookmark);
        days->enableControls();
    });
    // The listing needs every row. The range guard is declared after the first guard, so it runs
    // before it: the range is back on the current row before the day is restored.
    frdbDocs->RangeBegin = ReportDataBinding::rbFirst;
    frdbDocs->RangeEnd = ReportDataBinding::reLast;
    const auto currentRange = qScopeGuard([this] {
        frdbDocs->RangeBegin = ReportDataBinding::rbCurrent;
        frdbDocs->RangeEnd = ReportDataBinding::reCurrent;
    });
    preview(*frrptBrow);
}
