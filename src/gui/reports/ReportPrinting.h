#pragma once

#include "reports/PreparedReport.h"
#include "reports/ReportRenderer.h"

#include <QProgressDialog>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

// Prints prepared pages: asks which pages, how many copies and on which printer,
// then prints them at each page's own paper size, with a progress window and
// its 取消 button. Does nothing when no printer is installed. Raises DataError
// when the printer or the file printed to fails. Stopping ends the job with the
// pages printed so far (a printer cannot take back what it was sent); a file
// printed to is removed.
void printPreparedReport(const PreparedReport& report, QWidget* parent);

// The progress window of painting pages on a device: what is being done, how
// many pages are done, and 取消. It shows at once, modal to its window, so that
// 取消 can be pressed at any page and no other command runs meanwhile.
class PageProgressWindow {
public:
    struct Texts {
        QString title;
        QString doing;     // 正在打印...
        QString pagesDone; // 已打印 %1 页
        QString finishing; // after the last page, while the device finishes
    };

    PageProgressWindow(Texts texts, int pageCount, QWidget* parent);

    // For paintPages and writePdf: false once 取消 was pressed.
    ReportRenderer::Progress progress();

private:
    Texts m_texts;
    int m_pageCount;
    QProgressDialog m_dialog;
};

namespace ReportPrinting {

// Shows the print dialog for a printer set up with its proposal; returns whether
// the user confirmed. Tests replace it so that no test waits on the dialog.
// The dialog offers no paper size: each page is printed on its own paper.
using PrintDialogStep = std::function<bool(QPrinter& printer, int pageCount, QWidget* parent)>;
// The names of the installed printers.
using PrinterNames = std::function<QStringList()>;

// An empty step restores the real dialog and the printers installed.
void setPrintDialogHook(PrintDialogStep step);
void setPrinterNamesHook(PrinterNames names);

} // namespace ReportPrinting
