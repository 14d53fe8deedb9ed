#pragma once

#include "reports/PreparedReport.h"

#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

// Prints prepared pages: asks which pages, how many copies and on which printer,
// then prints them at each page's own paper size. Does nothing when no printer
// is installed. Raises DataError when the printer cannot be opened.
void PrintPreparedReport(const PreparedReport& report, QWidget* parent);

namespace ReportPrinting {

// Shows the print dialog for a printer set up with its proposal; returns whether
// the user confirmed. Tests replace it so that no test waits on the dialog.
using PrintDialogStep = std::function<bool(QPrinter& printer, int pageCount, QWidget* parent)>;
// The names of the installed printers.
using PrinterNames = std::function<QStringList()>;

// An empty step restores the real dialog and the printers installed.
void setPrintDialogHook(PrintDialogStep step);
void setPrinterNamesHook(PrinterNames names);

} // namespace ReportPrinting
