#include "reports/StatisticsPages.h"

#include "reports/PageComposer.h"
#include "reports/ReportText.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <numeric>

namespace {

const QString Face = QStringLiteral("宋体");
const ReportFontSpec TitleFont = pageFont(QStringLiteral("华文中宋"), 18);
const ReportFontSpec HeadingFont = pageFont(Face, 12, true);
const ReportFontSpec BodyFont = pageFont(Face, 11);
const ReportFontSpec CellFont = pageFont(Face, 9);
const ReportFontSpec BoldCellFont = pageFont(Face, 9, true);

// Landscape A4, with the margins of the landscape sheet.
ReportPageSetup landscapeA4() {
    ReportPageSetup page;
    page.paperWidth = 2970;
    page.paperHeight = 2100;
    page.landscape = true;
    page.marginLeft = 108;
    page.marginTop = 72;
    page.marginRight = 72;
    page.marginBottom = 72;
    return page;
}

// Cells are framed by thin lines; their text keeps LayoutBoxText's inset from
// the frame and a little more on either side, and a line's slot (its
// character height plus 2) has 2 units more above and below.
constexpr double FrameWidth = 0.5;
constexpr double CellPadding = 2 * (2 + FrameWidth / 2) + 4;
constexpr double MinColumnWidth = 28;
// Names wider than this wrap within their column, header labels of one column too.
constexpr double MaxTextColumnWidth = 160;
constexpr double MaxHeaderWidth = 90;

double cellHeight(int lines) {
    return lines * (CellFont.height() + 2) + 4;
}

QString groupingText(StatsGrouping grouping) {
    switch (grouping) {
    case StatsGrouping::Day:
        break;
    case StatsGrouping::Week:
        return QStringLiteral("按周");
    case StatsGrouping::Month:
        return QStringLiteral("按月");
    }
    return QStringLiteral("按日");
}

QString dateText(QDate date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

ReportObject cellStyle(const ReportFontSpec& font, ReportHAlign align, bool wrap) {
    ReportObject style;
    style.font = font;
    style.frame.sides = FrameAll;
    style.frame.width = FrameWidth;
    style.hAlign = align;
    style.vAlign = ReportVAlign::Middle;
    style.wrap = wrap;
    return style;
}

// The lines a text takes in a cell of this width.
int lineCount(const ReportObject& style, double width, const QString& text) {
    ReportObject top = style;
    top.vAlign = ReportVAlign::Top;
    return std::max(1, int(layoutBoxText(top, QRectF(0, 0, width, 1e9), text).size()));
}

PreparedItem movedDown(PreparedItem item, double by) {
    item.rect.translate(0, by);
    for (PreparedTextLine& line : item.lines)
        line.pos.ry() += by;
    return item;
}

using HeaderBox = StatsTable::HeaderBox;

// One table made ready for the pages: its cells' texts and styles, its
// header's boxes and the widths of its columns.
class TableLayout {
public:
    TableLayout(const StatsTable& table, double room);

    // The columns of each band: the key columns, then a run of the others as
    // wide as the room allows; a box of the top header row stays in one band
    // unless it is wider than a band.
    std::vector<std::vector<int>> bands() const;
    // The header boxes over the columns of a band, from y 0; their height.
    std::vector<PreparedItem> header(const std::vector<int>& columns, double left, double* height) const;
    double rowHeight(size_t row, const std::vector<int>& columns) const;
    // The cells of a row over the columns of a band.
    void placeRow(PageComposer& compose, size_t row, const std::vector<int>& columns, double height) const;

    size_t rowCount() const { return m_texts.size(); }

private:
    const ReportObject& styleOf(size_t row, int column) const;
    double labelWidth(const HeaderBox& box) const;

    const StatsTable& m_table;
    double m_room;
    int m_keys;
    StatsTable::HeaderLayout m_header;
    std::vector<std::vector<QString>> m_texts; // by row and column
    std::vector<double> m_widths;
    ReportObject m_headerStyle;
    ReportObject m_textStyle[2]; // plain, then bold for 合计
    ReportObject m_numberStyle[2];
    ReportObject m_dateStyle[2];
};

TableLayout::TableLayout(const StatsTable& table, double room)
    : m_table(table), m_room(room), m_keys(std::clamp(table.keyColumns, 0, table.columnCount())),
      m_header(table.headerLayout()) {
    m_headerStyle = cellStyle(BoldCellFont, ReportHAlign::Centre, true);
    m_headerStyle.fill = QColor(238, 238, 238);
    for (int bold = 0; bold < 2; ++bold) {
        const ReportFontSpec& font = bold ? BoldCellFont : CellFont;
        m_textStyle[bold] = cellStyle(font, ReportHAlign::Left, true);
        m_numberStyle[bold] = cellStyle(font, ReportHAlign::Right, false);
        m_dateStyle[bold] = cellStyle(font, ReportHAlign::Centre, false);
    }

    const int columns = table.columnCount();
    m_widths.assign(size_t(columns), MinColumnWidth);
    m_texts.reserve(table.rows.size());
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const QVariantList& values = table.rows[r];
        std::vector<QString> texts(static_cast<size_t>(columns));
        for (int c = 0; c < columns && c < values.size(); ++c) {
            const StatsTable::Type type = table.types[size_t(c)];
            texts[size_t(c)] = StatsTable::cellText(values.at(c), type);
            double width = measureReportText(styleOf(r, c).font, texts[size_t(c)]) + CellPadding;
            if (type == StatsTable::Type::Text)
                width = std::min(width, MaxTextColumnWidth);
            m_widths[size_t(c)] = std::max(m_widths[size_t(c)], width);
        }
        m_texts.push_back(std::move(texts));
    }
    for (const HeaderBox& box : m_header.boxes) {
        if (box.columns == 1)
            m_widths[size_t(box.column)] = std::max(m_widths[size_t(box.column)], labelWidth(box));
    }
    // A box over many columns widens them alike when its label needs more.
    for (const HeaderBox& box : m_header.boxes) {
        if (box.columns == 1)
            continue;
        const auto first = m_widths.begin() + box.column;
        const double has = std::accumulate(first, first + box.columns, 0.0);
        const double needs = std::min(measureReportText(BoldCellFont, box.text) + CellPadding, room / 2);
        if (has < needs)
            std::for_each(first, first + box.columns, [&](double& width) { width += (needs - has) / box.columns; });
    }
    // The key columns take half the room at most, every other column what is left.
    const double keys = std::accumulate(m_widths.begin(), m_widths.begin() + m_keys, 0.0);
    if (keys > room / 2)
        std::for_each(m_widths.begin(), m_widths.begin() + m_keys, [&](double& width) { width *= room / 2 / keys; });
    const double rest = room - std::min(keys, room / 2);
    std::for_each(m_widths.begin() + m_keys, m_widths.end(), [&](double& width) { width = std::min(width, rest); });
}

// A label of one column takes a line of each header row it stands over
// before it widens its column, and wraps beyond MaxHeaderWidth.
double TableLayout::labelWidth(const HeaderBox& box) const {
    const double whole = measureReportText(m_headerStyle.font, box.text) + CellPadding;
    double width = std::min(whole, (whole - CellPadding) / box.rows + CellPadding);
    while (width < std::min(whole, MaxHeaderWidth) && lineCount(m_headerStyle, width, box.text) > box.rows)
        width += 1;
    return std::min(width, MaxHeaderWidth);
}

const ReportObject& TableLayout::styleOf(size_t row, int column) const {
    const int bold = row + 1 == m_table.rows.size() ? 1 : 0;
    switch (m_table.types[size_t(column)]) {
    case StatsTable::Type::Text:
        break;
    case StatsTable::Type::Integer:
    case StatsTable::Type::Number:
        return m_numberStyle[bold];
    case StatsTable::Type::Date:
        return m_dateStyle[bold];
    }
    return m_textStyle[bold];
}

std::vector<std::vector<int>> TableLayout::bands() const {
    std::vector<int> keys(static_cast<size_t>(m_keys));
    std::iota(keys.begin(), keys.end(), 0);
    const double keysWidth = std::accumulate(m_widths.begin(), m_widths.begin() + m_keys, 0.0);
    std::vector<std::vector<int>> bands{keys};
    double width = keysWidth;
    const auto add = [&](int first, int end, double groupWidth) {
        if (bands.back().size() > keys.size() && width + groupWidth > m_room + 1e-9) {
            bands.push_back(keys);
            width = keysWidth;
        }
        for (int c = first; c < end; ++c)
            bands.back().push_back(c);
        width += groupWidth;
    };
    const int columns = m_table.columnCount();
    for (int c = m_keys; c < columns;) {
        int end = c + 1;
        if (int(m_header.boxAt.size()) > 0) {
            const HeaderBox& top = m_header.boxes[size_t(m_header.boxAt.front()[size_t(c)])];
            end = std::max(end, top.column + top.columns);
        }
        const double groupWidth = std::accumulate(m_widths.begin() + c, m_widths.begin() + end, 0.0);
        if (keysWidth + groupWidth <= m_room + 1e-9) {
            add(c, end, groupWidth);
        } else {
            for (int single = c; single < end; ++single)
                add(single, single + 1, m_widths[size_t(single)]);
        }
        c = end;
    }
    return bands;
}

std::vector<PreparedItem> TableLayout::header(const std::vector<int>& columns, double left, double* height) const {
    const int rows = int(m_header.boxAt.size());
    std::vector<double> lefts;
    lefts.reserve(columns.size() + 1);
    lefts.push_back(left);
    for (const int c : columns)
        lefts.push_back(lefts.back() + m_widths[size_t(c)]);

    // Where a box shows in the band: each run of its columns there.
    struct Run {
        int box;
        size_t first;
        size_t last;
        int lines;
    };
    std::vector<Run> runs;
    std::vector<double> heights(size_t(rows), cellHeight(1));
    for (int r = 0; r < rows; ++r) {
        const std::vector<int>& boxAt = m_header.boxAt[size_t(r)];
        for (size_t i = 0; i < columns.size(); ++i) {
            const int box = boxAt[size_t(columns[i])];
            size_t last = i;
            while (last + 1 < columns.size() && boxAt[size_t(columns[last + 1])] == box)
                ++last;
            const HeaderBox& shown = m_header.boxes[size_t(box)];
            if (shown.row == r) {
                const int lines = lineCount(m_headerStyle, lefts[last + 1] - lefts[i], shown.text);
                runs.push_back({box, i, last, lines});
                if (shown.rows == 1)
                    heights[size_t(r)] = std::max(heights[size_t(r)], cellHeight(lines));
            }
            i = last;
        }
    }
    // A box over many rows makes its last row taller when its label needs more.
    for (const Run& run : runs) {
        const HeaderBox& box = m_header.boxes[size_t(run.box)];
        const auto first = heights.begin() + box.row;
        const double has = std::accumulate(first, first + box.rows, 0.0);
        if (has < cellHeight(run.lines))
            *(first + box.rows - 1) += cellHeight(run.lines) - has;
    }
    std::vector<double> tops{0};
    for (const double h : heights)
        tops.push_back(tops.back() + h);
    std::vector<PreparedItem> items;
    items.reserve(runs.size());
    for (const Run& run : runs) {
        const HeaderBox& box = m_header.boxes[size_t(run.box)];
        const QRectF rect(lefts[run.first], tops[size_t(box.row)], lefts[run.last + 1] - lefts[run.first],
                          tops[size_t(box.row + box.rows)] - tops[size_t(box.row)]);
        items.push_back(preparedTextBox(m_headerStyle, rect, box.text));
    }
    *height = tops.back();
    return items;
}

double TableLayout::rowHeight(size_t row, const std::vector<int>& columns) const {
    int lines = 1;
    for (const int c : columns) {
        if (m_table.types[size_t(c)] == StatsTable::Type::Text && !m_texts[row][size_t(c)].isEmpty())
            lines = std::max(lines, lineCount(styleOf(row, c), m_widths[size_t(c)], m_texts[row][size_t(c)]));
    }
    return cellHeight(lines);
}

void TableLayout::placeRow(PageComposer& compose, size_t row, const std::vector<int>& columns, double height) const {
    double x = compose.left();
    for (const int c : columns) {
        const double width = m_widths[size_t(c)];
        compose.place(
            preparedTextBox(styleOf(row, c), QRectF(x, compose.cursor(), width, height), m_texts[row][size_t(c)]));
        x += width;
    }
}

// A table under its title, band after band; on every page a band runs on to
// the header comes again under the band's title.
void placeTable(PageComposer& compose, const StatsTable& table) {
    const TableLayout layout(table, compose.right() - compose.left());
    const std::vector<std::vector<int>> bands = layout.bands();
    const double headingRoom = PageComposer::pitchOf(HeadingFont) + HeadingFont.height() / 2.0;
    for (size_t b = 0; b < bands.size(); ++b) {
        const std::vector<int>& columns = bands[b];
        double headerHeight = 0;
        const std::vector<PreparedItem> header = layout.header(columns, compose.left(), &headerHeight);
        const auto placeHeader = [&] {
            for (const PreparedItem& item : header)
                compose.place(movedDown(item, compose.cursor()));
            compose.skip(headerHeight);
        };
        // A row is never taller than the room under the header on a page of its own.
        const double room = compose.bottom() - compose.top() - headingRoom - headerHeight;
        std::vector<double> heights;
        heights.reserve(layout.rowCount());
        for (size_t row = 0; row < layout.rowCount(); ++row)
            heights.push_back(std::min(layout.rowHeight(row, columns), std::max(cellHeight(1), room)));
        const double bodyHeight = std::accumulate(heights.begin(), heights.end(), 0.0);

        const QString title = b == 0 ? table.title : QStringLiteral("%1（续，第 %2 部分）").arg(table.title).arg(b + 1);
        compose.setRunningHead({}, HeadingFont);
        if (compose.cursor() > compose.top())
            compose.skip(BodyFont.height());
        // A short band is kept on one page; a longer one starts with its
        // title, its header and a few rows at least.
        const double start =
            bodyHeight <= room / 3
                ? bodyHeight
                : std::accumulate(heights.begin(), heights.begin() + std::min<size_t>(3, heights.size()), 0.0);
        compose.roomFor(headingRoom + headerHeight + start);
        compose.text(title, HeadingFont);
        compose.skip(HeadingFont.height() / 2.0);
        compose.setRunningHead(b == 0 ? title + QStringLiteral("（续）") : title, HeadingFont);
        placeHeader();
        for (size_t row = 0; row < layout.rowCount(); ++row) {
            if (!compose.roomFor(heights[row]))
                placeHeader();
            layout.placeRow(compose, row, columns, heights[row]);
            compose.skip(heights[row]);
        }
    }
    compose.setRunningHead({}, HeadingFont);
}

// A chart's picture on white (JPEG has no transparency), as the renderer takes it.
QByteArray chartJpeg(const QImage& picture) {
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QRectF(flat.rect()), picture);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    flat.save(&buffer, "JPEG", 95);
    return jpeg;
}

void placeChart(PageComposer& compose, const PrintedChart& chart) {
    compose.newPage();
    compose.text(chart.title, HeadingFont, ReportHAlign::Centre);
    compose.skip(HeadingFont.height() / 2.0);
    if (chart.picture.isNull())
        return;
    const QSizeF room(compose.right() - compose.left(), compose.bottom() - compose.cursor());
    const QSizeF size = QSizeF(chart.picture.size()).scaled(room, Qt::KeepAspectRatio);
    PreparedItem picture;
    picture.kind = ReportObject::Kind::Image;
    picture.rect =
        QRectF(compose.left() + (room.width() - size.width()) / 2, compose.cursor(), size.width(), size.height());
    picture.image = chartJpeg(chart.picture);
    compose.place(std::move(picture));
    compose.skip(size.height());
}

} // namespace

PreparedReport statisticsPages(const DiaryStatistics& statistics, const std::vector<PrintedChart>& charts,
                               const StatisticsHeading& heading) {
    const ReportPageSetup setup = landscapeA4();
    PreparedReport report;
    PageComposer compose(setup, report.pages);
    compose.newPage();
    compose.text(QStringLiteral("施工日志统计"), TitleFont, ReportHAlign::Centre);
    compose.skip(BodyFont.height());
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("工程名称："), heading.project},
        {QStringLiteral("记录人："), heading.recorder},
        {QStringLiteral("统计期间："),
         dateText(statistics.from()) + QStringLiteral(" 至 ") + dateText(statistics.to())},
        {QStringLiteral("分组方式："), groupingText(statistics.grouping())},
        {QStringLiteral("打印日期："), dateText(heading.printed)},
    };
    double labelWidth = 0;
    for (const auto& [label, value] : fields)
        labelWidth = std::max(labelWidth, measureReportText(BodyFont, label));
    for (const auto& [label, value] : fields)
        compose.field(label, value, BodyFont, compose.left() + labelWidth);

    for (const StatsTable& table : statistics.tables())
        placeTable(compose, table);
    for (const PrintedChart& chart : charts)
        placeChart(compose, chart);

    const int last = int(report.pages.size());
    for (int i = 0; i < last; ++i)
        report.pages[size_t(i)].items.push_back(pageNumberBox(setup, i + 1, last));
    return report;
}
