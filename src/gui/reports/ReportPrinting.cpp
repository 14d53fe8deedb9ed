#include "gui/reports/ReportPrinting.h"

#include "core/DataError.h"
#include "reports/Fonts.h"
#include "reports/PdfOutline.h"
#include "reports/PdfTextLayer.h"
#include "reports/ReportRenderer.h"

#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace {

bool showPrintDialog(QPrinter& printer, int pageCount, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setFont(Fonts::font(QStringLiteral("宋体"), 12));
    dialog.setMinMax(1, pageCount);
    // No page set-up: its paper size would be overridden by each page's own.
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintToFile);
    return dialog.exec() == QDialog::Accepted;
}

ReportPrinting::PrintDialogStep dialogStep = showPrintDialog;
ReportPrinting::PrinterNames printerNames = QPrinterInfo::availablePrinterNames;

// The 0-based pages chosen in the dialog, in order.
std::vector<int> chosenPages(const QPrinter& printer, int pageCount) {
    std::vector<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    const bool all = printer.printRange() != QPrinter::PageRange || ranges.isEmpty();
    for (int page = 1; page <= pageCount; ++page) {
        if (all || ranges.contains(page))
            pages.push_back(page - 1);
    }
    return pages;
}

// Qt's PDF printer reports no failed write: a file printed to is whole when it
// ends as a PDF file does.
bool endsAsPdf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64 || !file.seek(file.size() - 64))
        return false;
    return file.read(64).contains("%%EOF");
}

// Rewrites a printed PDF file in place with its text layer named; false when
// progress (told the last page meanwhile) stopped it. Raises DataError when
// the file cannot be read or written.
bool nameText(const QString& path, const PdfTextLayer& text, const ReportRenderer::Progress& progress, int pages) {
    QSaveFile named(path);
    if (!named.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("无法写入文件“%1”。").arg(path));
    bool stopped = false;
    const bool whole = PdfOutline::writeWithOutline(path, named, {}, text, [&] {
        stopped = stopped || !progress(pages);
        return !stopped;
    });
    if (stopped)
        return false;
    if (!whole || !named.commit())
        throw DataError(QStringLiteral("无法写入文件“%1”。").arg(path));
    return true;
}

} // namespace

PageProgressWindow::PageProgressWindow(Texts texts, int pageCount, QWidget* parent)
    : m_texts(std::move(texts)), m_pageCount(pageCount),
      m_dialog(m_texts.doing, QStringLiteral("取消"), 0, pageCount, parent) {
    m_dialog.setObjectName(QStringLiteral("pageProgress"));
    m_dialog.setWindowTitle(m_texts.title);
    m_dialog.setFont(Fonts::font(QStringLiteral("宋体"), 12));
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(0);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
    // Esc closes the window; the job must not go on unseen.
    QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, &QProgressDialog::cancel);
    m_dialog.setValue(0);
}

ReportRenderer::Progress PageProgressWindow::progress() {
    return [this](int pages) {
        if (m_dialog.wasCanceled())
            return false;
        // Finishing takes a moment of its own after the last page.
        m_dialog.setLabelText(pages == m_pageCount ? m_texts.finishing
                                                   : m_texts.doing + QLatin1Char('\n') + m_texts.pagesDone.arg(pages));
        // Once the window is up, this lets it repaint and take 取消.
        m_dialog.setValue(pages);
        return !m_dialog.wasCanceled();
    };
}

void ReportPrinting::setPrintDialogHook(PrintDialogStep step) {
    dialogStep = step ? std::move(step) : showPrintDialog;
}

void ReportPrinting::setPrinterNamesHook(PrinterNames names) {
    printerNames = names ? std::move(names) : QPrinterInfo::availablePrinterNames;
}

void printPreparedReport(const PreparedReport& report, QWidget* parent) {
    const QStringList printers = printerNames();
    if (printers.isEmpty() || report.pages.empty())
        return;

    QPrinter printer(QPrinter::HighResolution);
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
    if (pages.empty())
        return;
    // A printer that cannot make copies itself gets each copy sent.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    std::vector<int> order;
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy)
            order.insert(order.end(), pages.begin(), pages.end());
    } else {
        for (int page : pages)
            order.insert(order.end(), size_t(copies), page);
    }

    const QString file = printer.outputFileName();
    const auto failed = [&printer, &file] {
        return DataError(file.isEmpty() ? QStringLiteral("无法在打印机“%1”上打印报表。").arg(printer.printerName())
                                        : QStringLiteral("无法写入文件“%1”。").arg(file));
    };
    PageProgressWindow window({QStringLiteral("打印"), QStringLiteral("正在打印..."), QStringLiteral("已打印 %1 页"),
                               QStringLiteral("正在完成打印...")},
                              int(order.size()), parent);
    // A file printed to gets its text layer named as the pages were drawn.
    DrawnText drawn;
    switch (ReportRenderer::paintPages(printer, report, order, window.progress(), file.isEmpty() ? nullptr : &drawn)) {
    case ReportRenderer::PaintResult::Stopped:
        // A stopped printout to a file would look whole to whoever opens it.
        if (!file.isEmpty())
            QFile::remove(file);
        return;
    case ReportRenderer::PaintResult::Failed:
        throw failed();
    case ReportRenderer::PaintResult::Done:
        break;
    }
    if (printer.printerState() == QPrinter::Error)
        throw failed();
    if (file.isEmpty())
        return;
    // A file that is not whole, or whose text cannot be named, is not left
    // to look whole.
    auto removeFile = qScopeGuard([&file] { QFile::remove(file); });
    if (!endsAsPdf(file))
        throw failed();
    if (!nameText(file, drawn.textLayer(), window.progress(), int(order.size())))
        return;
    removeFile.dismiss();
}
