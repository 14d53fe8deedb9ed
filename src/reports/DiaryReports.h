#pragma once

#include "reports/ReportEngine.h"
#include "users/SignatureChain.h"

#include <QObject>

#include <functional>
#include <memory>

class Diary;
class Session;

// The three printed forms of the diary and the bindings that feed them from
// the diary: the one-day sheet on A4 and on A3, and the listing of one
// section over every day shown. Before every preparation a report's
// begin-document handler sets its variables from the session: the user, the
// report options and the query; a one-day sheet's also from the signatures of
// its day (udSignedBy, udSignPrint: who signed it last, when, and the
// fingerprint of that record; nothing for a day not signed).
class DiaryReports : public QObject {
    Q_OBJECT
public:
    // Both must outlive the reports.
    DiaryReports(Diary& diary, const Session& session, QObject* parent = nullptr);
    ~DiaryReports() override;

    Report* daySheetA4() const { return m_daySheetA4.get(); }
    Report* daySheetA3() const { return m_daySheetA3.get(); }
    Report* sectionListing() const { return m_sectionListing.get(); }
    // The fields of the current day, and of its crew rows, as the forms read them.
    ReportDataBinding* dayFields() const { return m_dayFields.get(); }
    ReportDataBinding* crewRowFields() const { return m_crewRowFields.get(); }

    void beginDaySheetA4(Report& report);
    void beginDaySheetA3(Report& report);
    void beginSectionListing(Report& report);

    // The one-day sheet on the paper the report options ask for.
    Report* currentDaySheet() const;

    // Runs preview on the listing with every day the diary shows, in its order:
    // the days' controls are detached meanwhile, and afterwards the binding is
    // back on the current day and the same day is current again, also when
    // preview raised an error.
    void previewSectionListing(const std::function<void(Report&)>& preview);

    // The maker's line printed in the footers when the report options ask for it.
    static QString creditLine();

    // Adds the pages of the current day's photos after its sheets, when the
    // report options ask for them.
    void appendPhotoPages(Report& report) const;
    // Adds the continuation pages of the current day's amendments after its
    // sheets, when it was amended since it was signed.
    void appendAmendmentPages(Report& report) const;

private:
    void setUserVariables(Report& report) const;
    void setSignatureVariables(Report& report);
    // The key of the current day when it is stored; 0 otherwise.
    qint64 currentDayKey() const;
    // The current day's date as the forms print it.
    QString currentDayText() const;

    Diary& m_diary;
    const Session& m_session;
    std::unique_ptr<Report> m_daySheetA4;
    std::unique_ptr<Report> m_daySheetA3;
    std::unique_ptr<Report> m_sectionListing;
    std::unique_ptr<ReportDataBinding> m_dayFields;
    std::unique_ptr<ReportDataBinding> m_crewRowFields;
    // The signature records of the day the sheet was last prepared for,
    // oldest first, with their days as signed.
    QList<SignatureRecord> m_dayRecords;
};
