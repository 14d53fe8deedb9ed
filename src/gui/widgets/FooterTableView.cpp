/*
 * Gives a table view a strip of empty footer rows below its cells. setFooterRowCount creates or
 * deletes the strip and makes it repaint on column resizes, header geometry changes and horizontal
 * scrolling. updateGeometries reserves the strip's room as the viewport's bottom margin and places
 * the strip under the viewport, starting at the row header's left edge when that header shows. The
 * strip paints itself from the view's headers: a raised header section in the indicator column,
 * horizontal lines one default row height apart, and a vertical line at the right edge of each
 * visible column.
 */
#include "gui/widgets/FooterTableView.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

// The footer rows of a table view: empty cells under its columns and an empty
// indicator cell, following the columns' widths and the horizontal scrolling.
class FooterStrip : public QWidget {
public:
    explicit FooterStrip(QTableView* view) : QWidget(view), m_view(view) { setObjectName(QStringLiteral("footer")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QHeaderView* indicator = m_view->verticalHeader();
        const QHeaderView* columns = m_view->horizontalHeader();
        // cellsLeft is the x where the cells begin; with the row header hidden the strip starts at
        // the viewport's left edge.
        const int cellsLeft = indicator->isHidden() ? 0 : indicator->width();
        painter.fillRect(rect(), m_view->palette().brush(QPalette::Button));
        if (cellsLeft > 0) {
            QStyleOptionHeader option;
            option.initFrom(indicator);
            option.orientation = Qt::Vertical;
            option.state |= QStyle::State_Raised;
            option.rect = QRect(0, 0, cellsLeft, height());
            style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, indicator);
        }
        QStyleOptionViewItem cellOption;
        cellOption.initFrom(m_view);
        const auto grid = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &cellOption, m_view));
        painter.setPen(QColor::fromRgba(grid));
        // Clipping keeps scrolled-away column lines from being drawn over the indicator cell.
        painter.setClipRect(QRect(cellsLeft, 0, width() - cellsLeft, height()));
        // right is the last column's right edge as scrolled: columns 300 px long, scrolled by 40,
        // with a 30 px indicator give 30 + 300 - 40 - 1 = 289.
        const int right = cellsLeft + columns->length() - columns->offset() - 1;
        painter.drawLine(cellsLeft, 0, right, 0);
        // A line goes on the bottom pixel of each full row; a partial row at the bottom gets no
        // closing line.
        for (int line = 1; line * rowHeight() <= height(); ++line)
            painter.drawLine(cellsLeft, line * rowHeight() - 1, right, line * rowHeight() - 1);
        for (int visual = 0; visual < columns->count(); ++visual) {
            const int logical = columns->logicalIndex(visual);
            if (columns->isSectionHidden(logical))
                continue;
            // The line sits on the last pixel of the column, matching the grid lines of the cells
            // above.
            const int x = cellsLeft + columns->sectionViewportPosition(logical) + columns->sectionSize(logical) - 1;
            painter.drawLine(x, 0, x, height() - 1);
        }
    }

private:
    // Rows are sized by the default section size, not by each row's actual height.
    int rowHeight() const { return m_view->verticalHeader()->defaultSectionSize(); }

    QTableView* m_view;
};

} // namespace

FooterTableView::FooterTableView(QWidget* parent) : QTableView(parent) {}

void FooterTableView::setFooterRowCount(int rows) {
    // Negative counts are treated as zero.
    m_footerRows = std::max(rows, 0);
    if (m_footerRows > 0 && !m_footer) {
        m_footer = new FooterStrip(this);
        const auto repaint = [this] { m_footer->update(); };
        connect(horizontalHeader(), &QHeaderView::sectionResized, m_footer, repaint);
        connect(horizontalHeader(), &QHeaderView::geometriesChanged, m_footer, repaint);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaint);
        m_footer->show();
    } else if (m_footerRows == 0 && m_footer) {
        // Deleting the strip also drops its three connections, since it is their context object.
        delete m_footer;
        m_footer = nullptr;
    }
    updateGeometries();
}

// The table view lays the viewport out for its headers alone; the footer's room
// is taken from the bottom again each time, also while the view does so, so that
// the scroll range is worked out for the rows' room only.
void FooterTableView::updateGeometries() {
    reserveFooter();
    QTableView::updateGeometries();
    reserveFooter();
    if (!m_footer)
        return;
    const QRect cells = viewport()->geometry();
    const int left = verticalHeader()->isHidden() ? cells.left() : verticalHeader()->geometry().left();
    // The strip is exactly as tall as the reserved bottom margin and sits right under the
    // viewport's last pixel row.
    m_footer->setGeometry(left, cells.bottom() + 1, cells.right() - left + 1, viewportMargins().bottom());
    m_footer->update();
}

void FooterTableView::reserveFooter() {
    QMargins margins = viewportMargins();
    // For example, 2 footer rows at a 24 px default row height reserve 48 px.
    const int height = m_footerRows * verticalHeader()->defaultSectionSize();
    // setViewportMargins is only called when the height actually differs.
    if (margins.bottom() == height)
        return;
    margins.setBottom(height);
    setViewportMargins(margins);
}
