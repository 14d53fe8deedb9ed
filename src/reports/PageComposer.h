#pragma once

#include "reports/PreparedReport.h"

#include <QRectF>
#include <QString>
#include <algorithm>
#include <vector>

// Helpers of the pages the program lays out itself rather than from a
// template: the archive volume's cover, contents and continuation pages, the
// photo pages and the statistics.

// A font of those pages.
ReportFontSpec pageFont(const QString& face, int points, bool bold = false);

// A box with the style's font, frame, fill and alignments, its text laid out
// in lines as LayoutBoxText lays it out.
PreparedItem preparedTextBox(const ReportObject& style, const QRectF& rect, const QString& text);
// A box without a frame, its text from the top, wrapped.
PreparedItem preparedTextBox(const QRectF& rect, const QString& text, const ReportFontSpec& font, ReportHAlign align);

// "第 n 页 共 N 页", centred in the bottom margin of a page of the set-up,
// below everything within the margins.
PreparedItem pageNumberBox(const ReportPageSetup& setup, int number, int last);

// Lines of the pages a PageComposer makes are set half a line apart.
constexpr double PageLineSpacing = 1.5;

// Lays text and boxes out on pages of one paper, from the top margin down,
// starting a new page where they no longer fit. A page that the text flows on
// to starts with the running head, when there is one.
class PageComposer {
public:
    PageComposer(const ReportPageSetup& setup, std::vector<PreparedPage>& pages) : m_setup(setup), m_pages(pages) {}

    void newPage();

    void setRunningHead(const QString& head, const ReportFontSpec& font);
    void skip(double units) { m_cursor += units; }
    void skipTo(double y) { m_cursor = std::max(m_cursor, y); }

    // A text across the width (less the indent), in lines that flow on to new
    // pages; every line break of the text starts a line.
    void text(const QString& text, const ReportFontSpec& font, ReportHAlign align = ReportHAlign::Left,
              double indent = 0);
    // A label ending at `labelEnd` and its value after it, as on a form; a
    // value too long for the line goes on in lines under itself.
    void field(const QString& label, const QString& value, const ReportFontSpec& font, double labelEnd);
    // One line with a text on the left and one on the right, joined by dots,
    // as in a table of contents.
    void row(const QString& leftText, const QString& rightText, const ReportFontSpec& font, double indent);

    // Starts a new page, with the running head, when `height` more does not
    // fit below the cursor of a page that holds something; returns false then.
    bool roomFor(double height);
    // Puts a box on the current page as it is; the cursor stays.
    void place(PreparedItem item) { m_pages.back().items.push_back(std::move(item)); }

    // Where the next line goes, and the room within the margins.
    double cursor() const { return m_cursor; }
    double left() const { return m_setup.marginLeft; }
    double right() const { return m_setup.pageWidth() - m_setup.marginRight; }
    double top() const { return m_setup.marginTop; }
    double bottom() const { return m_setup.pageHeight() - m_setup.marginBottom; }

    // The room a line of the font takes.
    static double pitchOf(const ReportFontSpec& font) { return font.height() * PageLineSpacing; }

private:
    PreparedItem& startItem(const ReportFontSpec& font, const QRectF& rect);
    void placeLine(PreparedItem& item, PreparedTextLine line, bool ends = true);

    const ReportPageSetup& m_setup;
    std::vector<PreparedPage>& m_pages;
    double m_cursor = 0;
    QString m_runningHead;
    ReportFontSpec m_runningHeadFont;
};
