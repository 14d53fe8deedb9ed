#pragma once

#include "reports/PreparedReport.h"

#include <QPageLayout>
#include <QString>
#include <functional>
#include <vector>

class DrawnText;
class QPainter;
class QPagedPaintDevice;
class QPdfWriter;

// Draws prepared pages on any painter: the preview, a printer, a PDF file.
namespace ReportRenderer {

// Called after each page written; returning false stops the writing.
using Progress = std::function<bool(int pagesDone)>;

// Draws one page. The painter's coordinates must be report units from the
// paper's top left corner (see scaleToUnits). When drawn is given, the
// characters drawn with each glyph are added to it.
void paintPage(QPainter& painter, const PreparedPage& page, DrawnText* drawn = nullptr);

// Scales a painter from device pixels at the given resolution to report units.
void scaleToUnits(QPainter& painter, double dotsPerInchX, double dotsPerInchY);

// The paper of a page as a printer or PDF writer takes it: its size as the sheet
// lies, and no margins, so that units count from the paper's edge.
QPageLayout pageLayout(const PreparedPage& page);

enum class PaintResult { Done, Stopped, Failed };

// The pages to paint, one per call, then null; a page need only stay valid
// until the next call, so that pages can be made as they are painted.
using PageSource = std::function<const PreparedPage*()>;

// Paints the pages a source hands out on a paged device (a PDF writer, a
// printer), each at its own paper, from the paper's edge at the device's
// resolution; progress is told after each page. Failed when the device cannot
// start, take a new page or finish; Stopped when progress returned false (the
// device is finished all the same). A PDF's text layer needs what was drawn
// (see PdfTextLayer).
PaintResult paintPages(QPagedPaintDevice& device, const PageSource& pages, const Progress& progress = {},
                       DrawnText* drawn = nullptr);

// The same with prepared pages, in the order given by their indexes.
PaintResult paintPages(QPagedPaintDevice& device, const PreparedReport& report, const std::vector<int>& order,
                       const Progress& progress = {}, DrawnText* drawn = nullptr);

// Sets a PDF writer up as every PDF file of the program is written: at a
// resolution fine enough for the report units, with the program as creator.
void setUpPdfWriter(QPdfWriter& writer);

// Writes every page into a PDF file, each page at its own paper size, its
// text layer giving back the characters drawn. Raises DataError when the file
// cannot be written; returns false when progress stopped it (the unfinished
// file is removed). Progress is told the last page again while the file is
// finished.
bool writePdf(const PreparedReport& report, const QString& path, const Progress& progress = {});

} // namespace ReportRenderer
