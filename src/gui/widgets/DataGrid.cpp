/*
 * Binds a DataSet to an editable table: a DataSetModel built from the GridColumn list feeds the
 * view, a GridDelegate edits cells, an indicator header marks the state of the current record, and
 * a title header lets only the title-button columns take clicks. The grid follows the data set's
 * current record in followDataSet and moves the record when the user changes row in
 * currentChanged, with m_following keeping each from echoing the other. As a pending-value holder
 * it tracks the open editor through editorOpened, editorChanged and editorWritten, and
 * writePendingValue writes a cell's uncommitted value into the row. Keys cancel, delete and append
 * rows.
 */
#include "gui/widgets/DataGrid.h"

#include "gui/widgets/ConfirmRecordDelete.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/GridDelegate.h"
#include "gui/widgets/MessageBox.h"
#include "store/DataSetModel.h"
#include "store/Field.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace {

// The grid's indicator column: a triangle on the current row, "I" while it is
// being edited, "*" while it is new.
class IndicatorHeader : public QHeaderView {
public:
    // The header does not own the data set; it reads recNo and state at each paint.
    IndicatorHeader(DataSet* dataSet, QWidget* parent) : QHeaderView(Qt::Vertical, parent), m_dataSet(dataSet) {
        setFixedWidth(12);
        // Clicked, it makes its row current (the grid listens to sectionPressed).
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        // Only the current record's row gets a mark; every other row shows just the plain section.
        if (logicalIndex != m_dataSet->recNo())
            return;
        painter->save();
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->setBrush(palette().color(QPalette::ButtonText));
        const QPoint c = rect.center();
        if (m_dataSet->state() == DataSet::State::Insert) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else if (m_dataSet->state() == DataSet::State::Edit) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("I"));
        } else {
            // A right-pointing triangle 4 pixels wide and 8 high, centred in the section.
            const QPoint triangle[] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
            painter->drawPolygon(triangle, 3);
        }
        painter->restore();
    }
    // Width stays 12 whatever the section holds, matching setFixedWidth above.
    QSize sectionSizeFromContents(int) const override { return {12, defaultSectionSize()}; }

private:
    DataSet* m_dataSet;
};

// The grid's titles: only those of title-button columns take a click. Another
// title neither goes down nor takes the sort marker.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(DataGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // Titles that are not title buttons lose the pressed, hover and checked look, so they
        // never seem to go down.
        if (!m_grid->isTitleButton(logicalIndex))
            option->state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_On);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The header-wide flag is saved and, for this press only, switched off when the title
        // under the pointer is not a title button; the release puts it back. With title buttons
        // {2}, a press on column 0 gives no click and no sort marker.
        m_clickable = sectionsClickable();
        setSectionsClickable(m_clickable && m_grid->isTitleButton(logicalIndexAt(event->position().toPoint())));
        QHeaderView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QHeaderView::mouseReleaseEvent(event);
        setSectionsClickable(m_clickable);
    }

private:
    DataGrid* m_grid;
    bool m_clickable = false;
};

} // namespace

DataGrid::DataGrid(DataSet* dataSet, const QList<GridColumn>& columns, QWidget* parent)
    : FooterTableView(parent), m_dataSet(dataSet), m_columns(columns) {
    // Model columns keep the order of the GridColumn list, so view column i is columns[i].
    QList<DataSetModel::Column> modelColumns;
    for (const GridColumn& c : columns) {
        modelColumns.append({c.field, c.title});
        // A value the field refuses is named as the user sees its column.
        if (Field* field = dataSet->findField(c.field); field && !c.title.isEmpty())
            field->setLabel(c.title);
    }
    m_model = new DataSetModel(dataSet, modelColumns, this);
    // A value the model refuses is reported in an error box and not written.
    connect(m_model, &DataSetModel::editRefused, this, [](const QString& reason) { MessageBox::error(reason); });
    setModel(m_model);
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    setVerticalHeader(new IndicatorHeader(dataSet, this));
    setHorizontalHeader(new TitleHeader(this));
    // A click on a row's indicator keeps the current column, or column 0 when nothing is current
    // and the column is -1.
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        if (row >= 0 && row < m_model->rowCount())
            setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 0)));
    });
    // Rows are six pixels taller than the font's line height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setReadOnly(false);
    setTabKeyNavigation(true);
    setWordWrap(true);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // Columns with width 0 keep the header's default width.
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).width > 0)
            horizontalHeader()->resizeSection(i, columns.at(i).width);
    }
    // The list must hold at least one column, since last() is read; a last column of width 0
    // stretches to the grid's edge.
    horizontalHeader()->setStretchLastSection(columns.last().width == 0);

    connect(dataSet, &DataSet::currentChanged, this, &DataGrid::followDataSet);
    connect(dataSet, &DataSet::reset, this, &DataGrid::followDataSet);
    connect(dataSet, &DataSet::stateChanged, this, &DataGrid::dataSetStateChanged);
    // From here on the data set can ask this grid for a value still held in an open editor; the
    // destructor undoes it.
    dataSet->addPendingValueHolder(this);
}

DataGrid::~DataGrid() {
    if (m_dataSet)
        m_dataSet->removePendingValueHolder(this);
}

void DataGrid::setContextMenuItems(const QString& menuName, const QList<QAction*>& items) {
    auto* menu = new QMenu(this);
    menu->setObjectName(menuName);
    for (QAction* item : items) {
        if (item)
            menu->addAction(item);
        else
            menu->addSeparator();
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the connection's context object, so the connection ends when the menu is
    // deleted; null items become separators.
    connect(this, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint& at) { menu->popup(viewport()->mapToGlobal(at)); });
}

void DataGrid::setTitleButtons(const QList<int>& columns) {
    m_titleButtons = columns;
    // The header takes clicks only when some column is a title button; TitleHeader narrows this
    // press by press.
    horizontalHeader()->setSectionsClickable(!columns.isEmpty());
}

void DataGrid::followDataSet() {
    // While the data set's controls are disabled the grid neither repaints nor moves.
    if (m_dataSet->controlsDisabled())
        return;
    verticalHeader()->viewport()->update();
    const int row = m_dataSet->recNo();
    // A record number outside the model's rows, such as -1, leaves the current cell as it is.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A new row starts in its first column, whichever column was used last.
    const bool newRow = m_dataSet->state() == DataSet::State::Insert;
    // With the current cell at (3, 4) and the data set browsing row 5, the grid moves to (5, 4);
    // while row 5 is being inserted it moves to (5, 0), and at (5, 0) already it does nothing.
    const int column = newRow ? 0 : std::max(currentIndex().column(), 0);
    if (currentIndex().row() == row && (!newRow || currentIndex().column() == column))
        return;
    // m_following stops currentChanged from sending the move back to the data set.
    m_following = true;
    setCurrentIndex(m_model->index(row, column));
    m_following = false;
}

void DataGrid::dataSetStateChanged() {
    verticalHeader()->viewport()->update();
    // Stored or cancelled, the row holds what the editor shows.
    if (!m_dataSet->isEditing())
        m_editorChanged = false;
}

void DataGrid::editorOpened(QWidget* editor, const QModelIndex& index) {
    m_editor = editor;
    m_editorIndex = index;
    m_editorChanged = false;
}

void DataGrid::editorChanged(QWidget* editor) {
    // Only the first change of the tracked editor does any work; later keystrokes return here.
    if (editor != m_editor || m_editorChanged)
        return;
    // The first change starts the edit, so that the row is pending at once.
    if (m_dataSet->isActive() && !m_dataSet->isEditing()) {
        guarded([this] {
            // The editor can sit on a row other than the current record, so the record moves first
            // and edit applies to the editor's row.
            if (m_editorIndex.row() != m_dataSet->recNo())
                m_dataSet->setRecNo(m_editorIndex.row());
            m_dataSet->edit();
        });
    }
    m_editorChanged = true;
}

void DataGrid::editorWritten(QWidget* editor) {
    if (editor == m_editor)
        m_editorChanged = false;
}

bool DataGrid::holdsPendingValue() const {
    // indexWidget also returns an open editor, so this checks that the tracked editor is still the
    // one open on its cell.
    return m_editor && m_editorChanged && m_editorIndex.isValid() && indexWidget(m_editorIndex) == m_editor;
}

void DataGrid::writePendingValue() {
    // Only an editor on the current record is written; one on another row is left alone.
    if (!holdsPendingValue() || m_editorIndex.row() != m_dataSet->recNo())
        return;
    QVariant value;
    // The value is written only when the delegate yields one that differs from the model's edit
    // value; onUpdateData sees column and value before the model writes it.
    if (m_delegate->editorValue(m_editor, m_editorIndex, value) && value != m_editorIndex.data(Qt::EditRole)) {
        if (onUpdateData)
            onUpdateData(m_editorIndex.column(), value);
        m_model->writeValue(m_editorIndex.column(), value);
    }
    // The flag is cleared even when nothing had to be written.
    m_editorChanged = false;
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Read before the base class closes the editor and the tracking below forgets it.
    const bool hadChanges = editorHasChanges(editor);
    if (editor == m_editor) {
        m_editor = nullptr;
        m_editorIndex = QPersistentModelIndex();
        m_editorChanged = false;
    }
    FooterTableView::closeEditor(editor, hint);
    // Esc drops what the editor held, and the pending edit of the row with it
    // when the editor held nothing new or nothing else in the row has changed.
    if (hint == QAbstractItemDelegate::RevertModelCache && m_dataSet->isEditing() &&
        (!hadChanges || !m_dataSet->isModified()))
        m_dataSet->cancel();
}

void DataGrid::hideEvent(QHideEvent* event) {
    // A window closing over an open editor leaves what was typed in the pending row.
    if (holdsPendingValue())
        guarded([this] { writePendingValue(); });
    FooterTableView::hideEvent(event);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    FooterTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
    // Nothing is sent to the data set while following it, for an invalid or inactive target, or
    // when it is already on that row.
    if (m_following || !current.isValid() || !m_dataSet->isActive() || current.row() == m_dataSet->recNo())
        return;
    // Moving stores the pending row first; when that fails the grid stays on it.
    if (!guarded([&] { m_dataSet->setRecNo(current.row()); }) || m_dataSet->recNo() != current.row())
        QTimer::singleShot(0, this, &DataGrid::followDataSet);
}

void DataGrid::focusOutEvent(QFocusEvent* event) {
    FooterTableView::focusOutEvent(event);
    // Deferred, so that the focus widget is already the new one when cancelUnchangedInsert checks
    // it.
    if (m_cancelOnExit)
        QTimer::singleShot(0, this, &DataGrid::cancelUnchangedInsert);
}

// m_readOnly also swallows Insert and Delete in keyPressEvent and stops appending.
void DataGrid::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    setCellsEditable(!readOnly);
}

void DataGrid::setCellsEditable(bool editable) {
    // Editable cells open on double click, click on the selected cell, the platform edit key or
    // any typed key.
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                   QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    // Esc cancels a pending row; with nothing pending it goes on to the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_dataSet->isEditing())
            m_dataSet->cancel();
        else
            event->ignore();
        return;
    }
    // In read-only mode Insert and Delete are swallowed, so neither the view nor the window sees
    // them.
    if (m_readOnly && (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete)) {
        event->accept();
        return;
    }
    if (m_allowDelete && event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        // The question is asked only for an active data set with records; without them Ctrl+Delete
        // does nothing.
        if (m_dataSet->isActive() && !m_dataSet->isEmpty() && confirmRecordDelete())
            guarded([this] { m_dataSet->deleteRecord(); });
        return;
    }
    if (m_allowAppend && !m_readOnly && event->modifiers() == Qt::NoModifier && m_dataSet->isActive()) {
        const bool onLastRow = m_dataSet->recNo() == m_dataSet->recordCount() - 1;
        const bool appendingAlready = m_dataSet->state() == DataSet::State::Insert;
        // Insert always appends; Down appends only from the last row while not already inserting,
        // so with five records and recNo 4 Down adds a row and a second Down does not.
        if (event->key() == Qt::Key_Insert || (event->key() == Qt::Key_Down && onLastRow && !appendingAlready)) {
            guarded([this] { m_dataSet->append(); });
            return;
        }
    }
    FooterTableView::keyPressEvent(event);
}

void DataGrid::cancelUnchangedInsert() {
    const QWidget* focus = QApplication::focusWidget();
    // While the focus is on the grid or one of its editors, the new row stays.
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    // A new row the user never changed is dropped; a modified one stays pending.
    if (m_dataSet->state() == DataSet::State::Insert && !m_dataSet->isModified())
        m_dataSet->cancel();
}
