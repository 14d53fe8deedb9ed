#pragma once

#include "reports/PreparedReport.h"

#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

// Lays a box's text out in lines: every line break of the text starts a line;
// with wrapping, a line too wide for the box breaks at its last opportunity
// that fits (the Unicode line-breaking rules, with closing punctuation never
// starting a line and opening brackets never ending one), or before the
// character that no longer fits when there is none. Lines are placed by the
// box's alignment, each in a slot of the character height plus 2 units.
//
// When every line fits within the box and its overhang, all are kept. When
// some do not (the text is cut), only the lines whose characters end inside
// the box are kept (at least one), the last of them ends in ReportCutMark, and
// `cut` is set.
std::vector<PreparedTextLine> layoutBoxText(const ReportObject& object, const QRectF& rect, const QString& text,
                                            bool* cut = nullptr);

// Faces and advances are kept while the application lives (by an object it
// owns), never beyond it.

// The width in report units of a text in the given font, as layout measures it.
double measureReportText(const ReportFontSpec& font, const QString& text);

// Ends the last printed line of a box whose text did not all fit.
extern const QString ReportCutMark;

// The glyphs that draw a line of text, at ReportFontScale pixels per unit,
// placed from the start of the baseline. Each character is drawn on its own
// from the first family of the font that has it, at the advance layout
// measured: no shaping replaces a character by a glyph of another form, so a
// PDF maps every glyph back to its character, and drawing matches measuring.
// When characters is given, it receives for each run the character each of
// its glyphs draws.
QList<QGlyphRun> reportGlyphRuns(const ReportFontSpec& font, const QString& text,
                                 std::vector<std::u32string>* characters = nullptr);
