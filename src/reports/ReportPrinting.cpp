/*
 * Prints a prepared report through a QPrinter. It picks an installed printer and shows a dialog
 * set up with the first page's paper. The chosen pages and copies are then expanded into one print
 * order, and each page is painted in report units with ReportRenderer. The dialog and the printer
 * list are reached through two hooks held in this file, which setPrintDialogHook and
 * setPrinterNamesHook replace. Each later page's layout is set just before its newPage call, so
 * pages of mixed paper sizes print at their own size.
 */
#include "reports/ReportPrinting.h"

#include "reports/ReportRenderer.h"
#include "shell/Fonts.h"
#include "store/DataError.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

bool showPrintDialog(QPrinter& printer, int pageCount, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // Page choice is limited to 1..pageCount; the step returns true only when the dialog is
    // accepted.
    dialog.setMinMax(1, pageCount);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

// The hooks PrintPreparedReport calls start as the real dialog and the QPrinterInfo list.
ReportPrinting::PrintDialogStep dialogStep = showPrintDialog;
ReportPrinting::PrinterNames printerNames = QPrinterInfo::availablePrinterNames;

// The 0-based pages chosen in the dialog, in order.
std::vector<int> chosenPages(const QPrinter& printer, int pageCount) {
    std::vector<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    // All pages are printed unless a page range was chosen and is non-empty. Example: with 5 pages
    // and the range 2–3 the result is {1, 2}.
    const bool all = printer.printRange() != QPrinter::PageRange || ranges.isEmpty();
    for (int page = 1; page <= pageCount; ++page) {
        if (all || ranges.contains(page))
            pages.push_back(page - 1);
    }
    return pages;
}

} // namespace

void ReportPrinting::setPrintDialogHook(PrintDialogStep step) {
    dialogStep = step ? std::move(step) : showPrintDialog;
}

void ReportPrinting::setPrinterNamesHook(PrinterNames names) {
    printerNames = names ? std::move(names) : QPrinterInfo::availablePrinterNames;
}

void PrintPreparedReport(const PreparedReport& report, QWidget* parent) {
    const QStringList printers = printerNames();
    // With no printer or no pages it returns before any dialog is shown.
    if (printers.isEmpty() || report.pages.empty())
        return;

    QPrinter printer(QPrinter::HighResolution);
    // The default printer is kept only when it is among the installed names; otherwise the first
    // name is used.
    if (!printers.contains(printer.printerName()))
        printer.setPrinterName(printers.front());
    printer.setFullPage(true);
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageLayout(ReportRenderer::pageLayout(report.pages.front()));
    const int pageCount = int(report.pages.size());
    if (!dialogStep(printer, pageCount, parent))
        return;

    const std::vector<int> pages = chosenPages(printer, pageCount);
    // An empty selection prints nothing.
    if (pages.empty())
        return;
    // A printer that cannot make copies itself gets each copy sent.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    std::vector<int> order;
    // Example: pages {0, 1} and 2 copies give 0, 1, 0, 1 when collated and 0, 0, 1, 1 otherwise.
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            order.insert(order.end(), pages.begin(), pages.end());
    } else {
        for (int page : pages)
            order.insert(order.end(), size_t(copies), page);
    }

    // The layouts are full-page ones: the painter starts at the paper's corner, as the units do.
    printer.setPageLayout(ReportRenderer::pageLayout(report.pages[size_t(order.front())]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw DataError(QStringLiteral("无法在打印机“%1”上打印。").arg(printer.printerName()));
    for (size_t i = 0; i < order.size(); ++i) {
        const PreparedPage& page = report.pages[size_t(order[i])];
        if (i > 0) {
            printer.setPageLayout(ReportRenderer::pageLayout(page));
            // The painter is ended before the throw, so the print job is closed.
            if (!printer.newPage()) {
                painter.end();
                throw DataError(QStringLiteral("打印机“%1”没能打印完报表。").arg(printer.printerName()));
            }
        }
        painter.save();
        // Scaling by the printer resolution maps report units onto device pixels for this page
        // only; restore() undoes it.
        ReportRenderer::scaleToUnits(painter, printer.resolution(), printer.resolution());
        ReportRenderer::paintPage(painter, page);
        painter.restore();
    }
    painter.end();
}
