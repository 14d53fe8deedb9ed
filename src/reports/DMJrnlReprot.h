#pragma once

#include "reports/ReportEngine.h"

#include <QObject>
#include <functional>
#include <memory>

// The three printed forms of the diary and the bindings that feed them from
// JrnlCommDataModule: the one-day sheet on A4 and on A3, and the listing of one
// section over every day shown. Before every preparation a report's
// begin-document handler sets its variables from the sign-in state.
class TJrnlReportDataModule : public QObject {
    Q_OBJECT
public:
    explicit TJrnlReportDataModule(QObject* parent = nullptr);
    ~TJrnlReportDataModule() override;

    Report* frrptJrnlA4;
    ReportDataBinding* frdbDocs;
    ReportDataBinding* frdbClassStatus;
    Report* frrptJrnlA3;
    Report* frrptBrow;

    void frrptJrnlA4BeginDoc(Report& report);
    void frrptJrnlA3BeginDoc(Report& report);
    void frrptBrowBeginDoc(Report& report);

    // The one-day sheet ReportInfo.PaperType asks for: A4 only for exactly "A4".
    Report* CurrentDayReport() const;

    // Runs preview on the listing with every day the diary shows, in its order:
    // the days' controls are detached meanwhile, and afterwards the binding is
    // back on the current day and the same day is current again, also when
    // preview raised an error.
    void PreviewBrowReport(const std::function<void(Report&)>& preview);

    // The maker's line printed in the footers when ReportInfo.PrintCredit is set.
    static QString CreditLine();

    // Adds the pages of the current day's photos after its sheets, when
    // ReportInfo.PrintPhotos asks for them.
    void appendPhotoPages(Report& report) const;

private:
    void setUserVariables(Report& report) const;

    std::unique_ptr<Report> m_jrnlA4;
    std::unique_ptr<Report> m_jrnlA3;
    std::unique_ptr<Report> m_brow;
    std::unique_ptr<ReportDataBinding> m_docs;
    std::unique_ptr<ReportDataBinding> m_classStatus;
};

extern TJrnlReportDataModule* JrnlReportDataModule;
