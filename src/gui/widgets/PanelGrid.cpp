/*
 * Shows a data set's rows as a fixed page of panels built by a factory, with a scroll bar beside
 * them. PanelGrid keeps m_top, the row in the first panel, and follow maps panel i to row m_top +
 * i, marks the current row and syncs the scroll bar whenever the data set resets, moves, or gains
 * or loses rows. Panel views register through addView and rerun on refresh. PanelGridMemo also
 * writes the user's edits back after making its panel's row current. An event filter on every
 * panel and child turns clicks and focus into row changes, and the grid's own keys move, add,
 * delete and edit rows.
 */
#include "gui/widgets/PanelGrid.h"

#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FieldText.h"
#include "store/DataSet.h"
#include "store/Field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace {

// The text of a field in a row, as the controls show it.
QString rowText(const DataSet* dataSet, int row, const QString& fieldName) {
    QString text;
    // A panel without a row, or a closed data set, shows empty text.
    if (row < 0 || !dataSet->isActive())
        return text;
    if (const Field* field = dataSet->findField(fieldName))
        dataSet->withRecord(row, [&] { text = fieldDisplayText(field); });
    return text;
}

// Whether a click on widget gives the focus to it or to one of its parents
// within the panel, as it does on the viewport of a memo.
bool takesClickFocus(QWidget* widget, const QWidget* panel) {
    // The walk stops before the panel, so the panel's own focus policy never counts.
    for (; widget && widget != panel; widget = widget->parentWidget()) {
        if ((widget->focusPolicy() & Qt::ClickFocus) && widget->isEnabled())
            return true;
    }
    return false;
}

} // namespace

PanelGridPanel::PanelGridPanel(PanelGrid* grid, int index) : QWidget(grid), m_grid(grid), m_index(index) {}

DataSet* PanelGridPanel::dataSet() const {
    return m_grid->dataSet();
}

bool PanelGridPanel::isCurrent() const {
    // A panel without a row is never current.
    return m_row >= 0 && dataSet()->isActive() && dataSet()->recNo() == m_row;
}

bool PanelGridPanel::makeCurrent() {
    if (m_row < 0)
        return false;
    if (isCurrent())
        return true;
    const int row = m_row;
    // Success needs guarded to return true and the data set to stand on the wanted row afterwards.
    return guarded([&] { dataSet()->setRecNo(row); }) && dataSet()->recNo() == row;
}

void PanelGridPanel::addView(std::function<void()> show) {
    m_views.push_back(std::move(show));
    // A view shows itself once when it is added, so it is filled before the first refresh.
    m_views.back()();
}

void PanelGridPanel::refresh() {
    for (const auto& show : m_views)
        show();
}

void PanelGridPanel::setRow(int row) {
    m_row = row;
    refresh();
}

void PanelGridPanel::setSelected(bool selected, const QColor& colour) {
    // An invalid colour gives no fill, even on the selected panel.
    const bool fill = selected && colour.isValid();
    if (fill) {
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
    // Turning autofill off clears the fill of a panel that was selected before.
    setAutoFillBackground(fill);
    update();
}

// ---------------------------------------------------------------------------

PanelGridText::PanelGridText(PanelGridPanel* panel, const QString& fieldName, QWidget* parent)
    : QLabel(parent), m_panel(panel), m_fieldName(fieldName) {
    panel->addView([this] { setText(rowText(m_panel->dataSet(), m_panel->row(), m_fieldName)); });
}

// ---------------------------------------------------------------------------

PanelGridMemo::PanelGridMemo(PanelGridPanel* panel, const QString& fieldName, QWidget* parent)
    : QPlainTextEdit(parent), m_panel(panel), m_fieldName(fieldName) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, &PanelGridMemo::write);
    panel->addView([this] { showValue(); });
}

void PanelGridMemo::setFieldName(const QString& fieldName) {
    m_fieldName = fieldName;
    showValue();
}

void PanelGridMemo::showValue() {
    // While write stores the text, the refreshes it causes are skipped, so the editor keeps what
    // the user typed.
    if (m_writing)
        return;
    // A memo on a panel without a row is disabled.
    setEnabled(m_panel->row() >= 0);
    const QString text = memoEditorText(rowText(m_panel->dataSet(), m_panel->row(), m_fieldName));
    // Equal text is not set again, since setPlainText would reset the cursor and scrolling.
    if (text == toPlainText())
        return;
    // m_showing stops write from taking the shown text as the user's edit.
    m_showing = true;
    setPlainText(text);
    m_showing = false;
}

void PanelGridMemo::write() {
    if (m_showing)
        return;
    DataSet* dataSet = m_panel->dataSet();
    Field* field = dataSet->findField(m_fieldName);
    if (!field || m_panel->row() < 0)
        return;
    m_writing = true;
    // Only the current row can be edited, so the panel's row becomes current first.
    const bool written = m_panel->makeCurrent() && guarded([&] {
                             if (!dataSet->isEditing())
                                 dataSet->edit();
                             // The editor's LFs are stored as CRLF, the reverse of memoEditorText.
                             field->setValue(toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
                         });
    m_writing = false;
    // When the write fails, the stored value is shown again, which drops the typed text.
    if (!written)
        showValue();
}

// ---------------------------------------------------------------------------

PanelGrid::PanelGrid(DataSet* dataSet, int rowCount, const QSize& panelSize, const PanelFactory& factory,
                     QWidget* parent)
    : QFrame(parent), m_dataSet(dataSet), m_panelSize(panelSize) {
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < rowCount; ++i) {
        auto* panel = new PanelGridPanel(this, i);
        // Panels stack from y 0: with 100 px panels, panel 2 starts at y 200.
        panel->setGeometry(0, i * panelSize.height(), panelSize.width(), panelSize.height());
        m_panels.push_back(panel);
        factory(panel);
        // Clicks and the focus on a panel's controls select its row.
        panel->installEventFilter(this);
        // Only children the factory has created by this point get the filter.
        for (QWidget* child : panel->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int row) {
        // m_following skips the moves that follow itself causes by setting the value.
        if (!m_following && m_dataSet->isActive() && row != m_dataSet->recNo())
            moveTo(row);
    });

    connect(dataSet, &DataSet::reset, this, &PanelGrid::follow);
    connect(dataSet, &DataSet::currentChanged, this, &PanelGrid::follow);
    connect(dataSet, &DataSet::rowInserted, this, &PanelGrid::follow);
    connect(dataSet, &DataSet::rowRemoved, this, &PanelGrid::follow);
    connect(dataSet, &DataSet::rowChanged, this, &PanelGrid::refreshRow);
    // A state change redraws only the current row's panel.
    connect(dataSet, &DataSet::stateChanged, this, [this] { refreshRow(m_dataSet->recNo()); });
    follow();
}

void PanelGrid::setSelectedColor(const QColor& colour) {
    m_selectedColor = colour;
    follow();
}

// Keeps the current row on the page, moving the page as little as it can, and
// fills the page where there are rows enough.
void PanelGrid::follow() {
    // While the data set's controls are disabled, the page is left as it is.
    if (m_dataSet->controlsDisabled())
        return;
    const int count = m_dataSet->isActive() ? m_dataSet->recordCount() : 0;
    const int current = count > 0 ? m_dataSet->recNo() : -1;
    const int pageRows = rowCount();
    // On a page of 3 with m_top 5, current row 9 gives m_top 7 so rows 7 to 9 show, and current
    // row 2 gives m_top 2.
    if (current >= 0) {
        if (current < m_top)
            m_top = current;
        else if (current >= m_top + pageRows)
            m_top = current - pageRows + 1;
    }
    // The clamp keeps the page full: with 10 rows and 3 panels m_top is at most 7, and with fewer
    // rows than panels it is 0.
    m_top = std::clamp(m_top, 0, std::max(0, count - pageRows));
    for (PanelGridPanel* panel : m_panels) {
        const int row = m_top + panel->index();
        // Panels past the last row get -1 and show empty.
        panel->setRow(row < count ? row : -1);
        panel->setSelected(row == current, m_selectedColor);
    }
    m_following = true;
    // The scroll bar counts rows and its value is the current row, so the slider's range ends at
    // the last row.
    m_scrollBar->setRange(0, std::max(0, count - 1));
    m_scrollBar->setPageStep(pageRows);
    m_scrollBar->setValue(std::max(current, 0));
    m_scrollBar->setEnabled(count > 1);
    m_following = false;
}

void PanelGrid::refreshRow(int row) {
    if (m_dataSet->controlsDisabled())
        return;
    for (PanelGridPanel* panel : m_panels) {
        // Checking row >= 0 keeps a -1 notice from refreshing the empty panels.
        if (panel->row() == row && row >= 0)
            panel->refresh();
    }
}

// Moves the data set to row (kept within the rows) and the page by topShift
// rows; when the pending row cannot be stored, the page stays where it was.
void PanelGrid::moveTo(int row, int topShift) {
    if (!m_dataSet->isActive() || m_dataSet->isEmpty())
        return;
    const int oldTop = m_top;
    // topShift moves the page along with the paging keys; follow still pulls the page back if the
    // target is off it.
    m_top = std::max(0, m_top + topShift);
    // A target out of range stops at the first or last row.
    const int target = std::clamp(row, 0, m_dataSet->recordCount() - 1);
    if (!guarded([&] { m_dataSet->setRecNo(target); }))
        m_top = oldTop;
    follow();
}

void PanelGrid::addRow() {
    guarded([this] { m_dataSet->append(); });
}

void PanelGrid::deleteRow() {
    if (m_dataSet->isActive() && !m_dataSet->isEmpty())
        guarded([this] { m_dataSet->deleteRecord(); });
}

void PanelGrid::cancelEdit() {
    if (m_dataSet->isActive())
        m_dataSet->cancel();
}

PanelGridPanel* PanelGrid::panelOf(QObject* object) const {
    for (; object && object != this; object = object->parent()) {
        // Only panels of this grid count, so panels of a grid nested inside are passed over.
        if (auto* panel = qobject_cast<PanelGridPanel*>(object); panel && panel->grid() == this)
            return panel;
    }
    return nullptr;
}

bool PanelGrid::isEditing() const {
    QWidget* focus = QApplication::focusWidget();
    // The grid counts as editing while the focus is inside one of its panels.
    return focus && panelOf(focus);
}

void PanelGrid::setEditing(bool editing) {
    if (!editing) {
        // Leaving edit mode gives the focus to the grid, whose keys then browse rows.
        setFocus(Qt::OtherFocusReason);
        return;
    }
    const auto selected =
        std::find_if(m_panels.begin(), m_panels.end(), [](const PanelGridPanel* panel) { return panel->isCurrent(); });
    if (selected == m_panels.end())
        return;
    for (QWidget* child : (*selected)->findChildren<QWidget*>()) {
        // The first child, in findChildren order, that takes tab focus, is enabled and is shown
        // within the panel gets the focus.
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(*selected)) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

bool PanelGrid::eventFilter(QObject* watched, QEvent* event) {
    PanelGridPanel* panel = panelOf(watched);
    if (!panel)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // When the row cannot be made current, the click is swallowed and the grid takes the
        // focus, so no control of that panel is entered.
        if (!panel->makeCurrent()) {
            setFocus(Qt::MouseFocusReason);
            return true;
        }
        // A click beside the editors selects the row and browses.
        if (!takesClickFocus(qobject_cast<QWidget*>(watched), panel))
            setFocus(Qt::MouseFocusReason);
        break;
    case QEvent::FocusIn:
        // A click is handled when it arrives, after the focus it gave.
        if (watched != panel && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason &&
            !panel->makeCurrent())
            setFocus(Qt::OtherFocusReason);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Inside a panel, F2 leaves edit mode, and Escape also cancels the pending row first.
        if (key == Qt::Key_F2) {
            setEditing(false);
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancelEdit();
            setEditing(false);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void PanelGrid::keyPressEvent(QKeyEvent* event) {
    // Keys an editor left to its parents are not the grid's.
    if (isEditing()) {
        event->ignore();
        return;
    }
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const int current = m_dataSet->recNo();
    const int pageRows = rowCount();
    switch (event->key()) {
    case Qt::Key_Up:
        moveTo(current - 1);
        break;
    case Qt::Key_Down:
        moveTo(current + 1);
        break;
    case Qt::Key_PageUp:
        // Paging moves both the row and the page: on a 5-panel page, row 12 goes to row 7 and the
        // page moves up 5.
        moveTo(current - pageRows, -pageRows);
        break;
    case Qt::Key_PageDown:
        moveTo(current + pageRows, pageRows);
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(m_dataSet->recordCount() - 1);
        break;
    case Qt::Key_Insert:
        addRow();
        break;
    case Qt::Key_Delete:
        // Plain Delete goes to the frame; only Ctrl+Delete deletes the row.
        if (!ctrl) {
            QFrame::keyPressEvent(event);
            return;
        }
        deleteRow();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        setEditing(true);
        break;
    case Qt::Key_Escape:
        cancelEdit();
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PanelGrid::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int left = m_panelSize.width();
    // The scroll bar fills the width to the right of the panels and is as tall as the page.
    m_scrollBar->setGeometry(left, 0, std::max(0, width() - left), rowCount() * m_panelSize.height());
}

void PanelGrid::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    // Each wheel event moves one row whatever its delta: up for a positive y, down for a negative
    // one.
    if (steps != 0 && m_dataSet->isActive())
        moveTo(m_dataSet->recNo() + (steps > 0 ? -1 : 1));
    // The event is accepted even when nothing moves, so it does not reach the parent.
    event->accept();
}
