#pragma once

#include "reports/PreparedReport.h"

#include <QRectF>
#include <QString>
#include <vector>

// Lays a box's text out in lines: every line break of the text starts a line;
// with wrapping, a line too wide for the box breaks at its last space that
// fits, or before the character that no longer fits. Lines are placed by the
// box's alignment, each in a slot of the character height plus 2 units; only
// lines whose characters stay within the box and its overhang are kept.
std::vector<PreparedTextLine> LayoutBoxText(const ReportObject& object, const QRectF& rect, const QString& text);

// The width in report units of a text in the given font, as layout measures it.
double MeasureReportText(const ReportFontSpec& font, const QString& text);
