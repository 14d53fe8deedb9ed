/*
 * Lays text out on prepared pages. Free functions build single text boxes and the page number box.
 * PageComposer adds paragraphs, label-value fields and dotted leader rows at a vertical cursor.
 * Each adder first asks roomFor, which starts a new page, with the running head when one is set,
 * once the next block would pass the bottom margin. It then opens an item with startItem and
 * places lines with placeLine, which moves the cursor down one pitch for each finished line.
 */
#include "reports/PageComposer.h"

#include "reports/ReportText.h"

ReportFontSpec pageFont(const QString& face, int points, bool bold) {
    ReportFontSpec font;
    font.face = face;
    font.points = points;
    font.bold = bold;
    return font;
}

PreparedItem preparedTextBox(const ReportObject& style, const QRectF& rect, const QString& text) {
    PreparedItem item;
    item.rect = rect;
    item.frame = style.frame;
    item.fill = style.fill;
    item.font = style.font;
    item.text = text;
    // Lines are laid out once here with the style's alignment, so the item carries ready line
    // positions.
    item.lines = layoutBoxText(style, rect, text);
    return item;
}

PreparedItem preparedTextBox(const QRectF& rect, const QString& text, const ReportFontSpec& font, ReportHAlign align) {
    ReportObject style;
    style.font = font;
    style.hAlign = align;
    style.vAlign = ReportVAlign::Top;
    return preparedTextBox(style, rect, text);
}

PreparedItem pageNumberBox(const ReportPageSetup& setup, int number, int last) {
    ReportObject style;
    style.font = pageFont(QStringLiteral("宋体"), 9);
    style.hAlign = ReportHAlign::Centre;
    style.vAlign = ReportVAlign::Middle;
    // The box is the font height plus 4 tall and centred in the bottom margin; for example, page
    // height 1000, margin 60 and height 20 give top 940 + 20 = 960.
    const double height = style.font.height() + 4;
    const double top = setup.pageHeight() - setup.marginBottom + (setup.marginBottom - height) / 2;
    const QRectF rect(setup.marginLeft, top, setup.pageWidth() - setup.marginLeft - setup.marginRight, height);
    return preparedTextBox(style, rect, QStringLiteral("第 %1 页 共 %2 页").arg(number).arg(last));
}

void PageComposer::newPage() {
    m_pages.push_back(PreparedPage::ofPaper(m_setup));
    // The cursor restarts at the top margin on every page.
    m_cursor = m_setup.marginTop;
}

void PageComposer::setRunningHead(const QString& head, const ReportFontSpec& font) {
    m_runningHead = head;
    m_runningHeadFont = font;
}

void PageComposer::text(const QString& text, const ReportFontSpec& font, ReportHAlign align, double indent) {
    const double from = left() + indent;
    const double width = right() - from;
    ReportObject object;
    object.font = font;
    object.hAlign = align;
    PreparedItem* item = nullptr;
    // Lines wrap across the full width with unbounded height. Whenever a line causes a page break,
    // a new item starts, so a long paragraph spans pages as several items.
    for (PreparedTextLine line : layoutBoxText(object, QRectF(from, 0, width, 1e9), text)) {
        if (!roomFor(pitchOf(font)))
            item = nullptr;
        if (!item)
            item = &startItem(font, QRectF(from, m_cursor, width, 0));
        item->text += (item->text.isEmpty() ? QString() : QStringLiteral("\n")) + line.text;
        placeLine(*item, std::move(line));
    }
}

void PageComposer::field(const QString& label, const QString& value, const ReportFontSpec& font, double labelEnd) {
    // The value's lines, wrapped at the right margin (the box's inset of 2
    // units on either side given back), stay together.
    ReportObject object;
    object.font = font;
    // The extra 4 gives back the box inset. An empty value still gets one empty line, so the label
    // prints.
    std::vector<PreparedTextLine> lines =
        layoutBoxText(object, QRectF(labelEnd, 0, right() - labelEnd + 4, 1e9), value);
    if (lines.empty())
        lines.push_back({});
    // Reserves room for all lines at once, so a field is not split across pages unless it starts
    // at the top and is taller than a page.
    roomFor(pitchOf(font) * double(lines.size()));
    const double labelWidth = measureReportText(font, label);
    // The label ends at labelEnd, so the item begins labelWidth to its left and the values line up
    // at labelEnd.
    PreparedItem& item = startItem(font, QRectF(labelEnd - labelWidth, m_cursor, right() - labelEnd + labelWidth, 0));
    item.text = label + value;
    // ends=false keeps the value's first line on the label's line.
    placeLine(item, {QPointF(labelEnd - labelWidth, 0), label, labelWidth}, false);
    for (PreparedTextLine& line : lines)
        placeLine(item, {QPointF(labelEnd, 0), std::move(line.text), line.width});
}

void PageComposer::row(const QString& leftText, const QString& rightText, const ReportFontSpec& font, double indent) {
    roomFor(pitchOf(font));
    const double from = left() + indent;
    const double end = right() - indent;
    const double leftWidth = measureReportText(font, leftText);
    const double rightWidth = measureReportText(font, rightText);
    const QString dot = QStringLiteral(".");
    const double dotWidth = measureReportText(font, dot);
    const double gap = font.height() / 2.0;
    // Dots fill the space left after both texts and a half-height gap beside each, never below 0;
    // for example, from 0, end 100, widths 30 and 20, gap 5 and dot width 2 give
    // (100-20-0-30-10)/2 = 20 dots.
    const qsizetype dots = qsizetype(std::max(0.0, (end - rightWidth - from - leftWidth - 2 * gap) / dotWidth));
    const QString leader = dot.repeated(dots);
    PreparedItem& item = startItem(font, QRectF(from, m_cursor, end - from, 0));
    item.text = leftText + QLatin1Char(' ') + rightText;
    placeLine(item, {QPointF(from, 0), leftText, leftWidth}, false);
    // The leader ends one gap before the right text, so any leftover part of a dot falls beside
    // the left text.
    placeLine(item, {QPointF(end - rightWidth - gap - dots * dotWidth, 0), leader, dots * dotWidth}, false);
    placeLine(item, {QPointF(end - rightWidth, 0), rightText, rightWidth});
}

bool PageComposer::roomFor(double height) {
    // A cursor at or above the top margin always fits, so a block taller than a page is placed on
    // the fresh page instead of breaking again.
    if (m_cursor + height <= bottom() || m_cursor <= top())
        return true;
    newPage();
    if (!m_runningHead.isEmpty()) {
        // The running head starts every page after a break, followed by half its font height.
        text(m_runningHead, m_runningHeadFont);
        skip(m_runningHeadFont.height() / 2.0);
    }
    // false tells the caller a page was started, so any item it holds belongs to the previous
    // page.
    return false;
}

PreparedItem& PageComposer::startItem(const ReportFontSpec& font, const QRectF& rect) {
    PreparedItem item;
    item.font = font;
    item.rect = rect;
    m_pages.back().items.push_back(std::move(item));
    // The reference points into the last page's items and is valid until another item is pushed
    // onto that page.
    return m_pages.back().items.back();
}

// Puts a line at the cursor, its characters centred in their pitch; the
// cursor moves on to the next line unless more follows on this one.
void PageComposer::placeLine(PreparedItem& item, PreparedTextLine line, bool ends) {
    const double height = item.font.height();
    const double pitch = pitchOf(item.font);
    // Centres the font height in the pitch and adds the baseline factor; for example, pitch 20 and
    // height 16 put the text box top 2 below the cursor.
    line.pos.setY(m_cursor + (pitch - height) / 2 + ReportBaselineFactor * height);
    item.lines.push_back(std::move(line));
    // The item grows down to the bottom of each line it takes.
    item.rect.setBottom(m_cursor + pitch);
    if (ends)
        m_cursor += pitch;
}
