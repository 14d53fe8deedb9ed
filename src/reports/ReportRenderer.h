#pragma once

#include "reports/PreparedReport.h"

#include <QPageLayout>
#include <QString>
#include <functional>

class QPainter;
class QPagedPaintDevice;

// Draws prepared pages on any painter: the preview, a printer, a PDF file.
namespace ReportRenderer {

// Called after each page written; returning false stops the writing.
using Progress = std::function<bool(int pagesDone)>;

// Draws one page. The painter's coordinates must be report units from the
// paper's top left corner (see scaleToUnits).
void paintPage(QPainter& painter, const PreparedPage& page);

// Scales a painter from device pixels at the given resolution to report units.
void scaleToUnits(QPainter& painter, double dotsPerInchX, double dotsPerInchY);

// The paper of a page as a printer or PDF writer takes it: its size as the sheet
// lies, and no margins, so that units count from the paper's edge.
QPageLayout pageLayout(const PreparedPage& page);

// Writes every page into a PDF file, each page at its own paper size. Raises
// DataError when the file cannot be written; returns false when progress
// stopped it (the unfinished file is removed).
bool writePdf(const PreparedReport& report, const QString& path, const Progress& progress = {});

} // namespace ReportRenderer
