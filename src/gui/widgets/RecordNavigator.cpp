/*
 * Builds a row of tool buttons whose icons are painted at run time and whose clicks drive a
 * DataSet. Each button carries one Button value. click checks isActionEnabled against the data
 * set's active state, current row and edit state, then hands run to guarded, and run makes the
 * matching data set call. updateButtons re-evaluates every shown button on each data set signal
 * about state, current row, reset, insertion or removal, and leaves them as they are while the
 * data set's controls are disabled.
 */
#include "gui/widgets/RecordNavigator.h"

#include "gui/widgets/ConfirmRecordDelete.h"
#include "gui/widgets/ErrorBox.h"
#include "store/DataSet.h"
#include "store/Field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QToolButton>
#include <algorithm>

namespace {

// Draws a button's glyph on a square of side 16 units, scaled to the pixmap.
void drawGlyph(QPainter& p, RecordNavigator::Button which) {
    const QColor ink(0x20, 0x20, 0x20);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const auto triangle = [&p](const QPolygonF& points) { p.drawPolygon(points); };
    switch (which) {
    case RecordNavigator::First:
        p.drawRect(QRectF(4, 4, 2, 8));
        triangle({{12, 4}, {12, 12}, {7, 8}});
        break;
    case RecordNavigator::Prior:
        triangle({{10.5, 3.5}, {10.5, 12.5}, {5.5, 8}});
        break;
    case RecordNavigator::Next:
        triangle({{5.5, 3.5}, {5.5, 12.5}, {10.5, 8}});
        break;
    case RecordNavigator::Last:
        triangle({{4, 4}, {4, 12}, {9, 8}});
        p.drawRect(QRectF(10, 4, 2, 8));
        break;
    case RecordNavigator::Insert:
        p.drawRect(QRectF(3, 7, 10, 2));
        p.drawRect(QRectF(7, 3, 2, 10));
        break;
    case RecordNavigator::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case RecordNavigator::Edit:
        triangle({{3.5, 11}, {12.5, 11}, {8, 5}});
        break;
    case RecordNavigator::Post:
        p.setPen(QPen(QColor(0x00, 0x70, 0x00), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{3.5, 8.5}, {6.5, 11.5}, {12.5, 4.5}}));
        break;
    case RecordNavigator::Cancel:
        p.setPen(QPen(QColor(0xA0, 0x00, 0x00), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    case RecordNavigator::Refresh: {
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // An open circle running clockwise with an arrowhead at its end.
        QPainterPath arc;
        // arcMoveTo sets the start point on the circle at 60 degrees; without it arcTo would add a
        // straight line from the path's origin. The 280-degree sweep leaves an 80-degree gap for
        // the arrowhead.
        arc.arcMoveTo(QRectF(3.5, 3.5, 9, 9), 60);
        arc.arcTo(QRectF(3.5, 3.5, 9, 9), 60, 280);
        p.drawPath(arc);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        triangle({{9, 1.5}, {13.5, 4}, {9.5, 7.5}});
        break;
    }
    }
}

QIcon glyph(RecordNavigator::Button which) {
    QIcon icon;
    // A 16 and a 32 pixel pixmap give the icon a sharp image at normal and double scale; the scale
    // factor below is then 1 or 2.
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        // A new QPixmap has undefined contents, so it is cleared to transparent before drawing.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 16.0, side / 16.0);
        drawGlyph(p, which);
        // Painting is finished before the pixmap is copied into the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

const char* buttonName(RecordNavigator::Button which) {
    static const char* const names[] = {"first",  "prior", "next", "last",   "insert",
                                        "delete", "edit",  "post", "cancel", "refresh"};
    // Indexed by the enum value, so the names must keep the enum's order, First through Refresh,
    // ten entries.
    return names[which];
}

} // namespace

RecordNavigator::RecordNavigator(DataSet* dataSet, const QList<Button>& buttons, QWidget* parent)
    : QWidget(parent), m_dataSet(dataSet) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Button which : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(buttonName(which)));
        button->setAutoRaise(true);
        button->setIcon(glyph(which));
        // Clicking a button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, which] { click(which); });
        layout->addWidget(button);
        m_buttons.append({which, button});
    }
    connect(dataSet, &DataSet::stateChanged, this, &RecordNavigator::updateButtons);
    connect(dataSet, &DataSet::currentChanged, this, &RecordNavigator::updateButtons);
    connect(dataSet, &DataSet::reset, this, &RecordNavigator::updateButtons);
    connect(dataSet, &DataSet::rowInserted, this, &RecordNavigator::updateButtons);
    connect(dataSet, &DataSet::rowRemoved, this, &RecordNavigator::updateButtons);
    // No signal has come yet, so the initial enabled states are set here.
    updateButtons();
}

QToolButton* RecordNavigator::button(Button which) const {
    // Linear search; when an action was given twice, the leftmost button is returned.
    for (const auto& [action, button] : m_buttons) {
        if (action == which)
            return button;
    }
    return nullptr;
}

void RecordNavigator::setHints(const QStringList& hints) {
    // Hints pair with buttons by position, the order given to the constructor; surplus hints or
    // buttons are left alone.
    for (int i = 0; i < m_buttons.size() && i < hints.size(); ++i)
        m_buttons.at(i).second->setToolTip(hints.at(i));
}

bool RecordNavigator::isActionEnabled(Button which) const {
    if (!m_dataSet->isActive())
        return false;
    const int row = m_dataSet->recNo();
    switch (which) {
    case First:
    case Prior:
        return row > 0;
    case Next:
    case Last:
        // With 5 rows, Next and Last apply on rows 0 to 3; not on row 4, and not when recNo is
        // negative.
        return row >= 0 && row < m_dataSet->recordCount() - 1;
    case Delete:
        return !m_dataSet->isEmpty();
    case Edit:
        return !m_dataSet->isEditing();
    case Post:
    case Cancel:
        return m_dataSet->isEditing();
    case Insert:
    case Refresh:
        // Insert and Refresh apply whenever the data set is active.
        break;
    }
    return true;
}

void RecordNavigator::updateButtons() {
    if (m_dataSet->controlsDisabled())
        return;
    for (const auto& [which, button] : m_buttons)
        button->setEnabled(isActionEnabled(which));
}

void RecordNavigator::click(Button which) {
    // Checked again here because callers may act for hidden buttons or between signals; an action
    // that does not apply does nothing.
    if (isActionEnabled(which))
        guarded([this, which] { run(which); });
}

void RecordNavigator::run(Button which) {
    switch (which) {
    case First:
        m_dataSet->first();
        break;
    case Prior:
        m_dataSet->prior();
        break;
    case Next:
        m_dataSet->next();
        break;
    case Last:
        m_dataSet->last();
        break;
    case Insert:
        // Rows are kept in the order they were stored in, so a new one goes at the end.
        m_dataSet->append();
        break;
    case Delete:
        // With confirmation off the row is deleted at once; otherwise only when
        // confirmRecordDelete returns true.
        if (!m_confirmDelete || confirmRecordDelete())
            m_dataSet->deleteRecord();
        break;
    case Edit:
        m_dataSet->edit();
        break;
    case Post:
        m_dataSet->post();
        break;
    case Cancel:
        m_dataSet->cancel();
        break;
    case Refresh:
        refreshDataSet();
        break;
    }
}

// Reads the rows again from the database, after storing a pending change, and
// returns to the row that was current: found by the key the database assigned
// it, or else by its position.
void RecordNavigator::refreshDataSet() {
    m_dataSet->checkBrowseMode();
    const Field* key = nullptr;
    // The first data field of AutoInc type serves as the key; the loop stops once one is found.
    for (int i = 0; i < m_dataSet->fieldCount() && !key; ++i) {
        const Field* f = m_dataSet->field(i);
        if (f->kind() == FieldKind::Data && f->type() == FieldType::AutoInc)
            key = f;
    }
    const int row = m_dataSet->recNo();
    // Null when there is no such field or no current row, which skips the search below.
    const QVariant current = key && row >= 0 ? key->value() : QVariant();

    m_dataSet->disableControls();
    // The guard re-enables controls on every exit, also when close or open throws.
    const auto enable = qScopeGuard([this] { m_dataSet->enableControls(); });
    m_dataSet->close();
    m_dataSet->open();
    int found = -1;
    for (int i = 0; i < m_dataSet->recordCount() && found < 0 && !current.isNull(); ++i) {
        if (m_dataSet->valueAt(i, key) == current)
            found = i;
    }
    if (found < 0)
        found = std::min(row, m_dataSet->recordCount() - 1);
    if (found >= 0)
        m_dataSet->setRecNo(found);
}
