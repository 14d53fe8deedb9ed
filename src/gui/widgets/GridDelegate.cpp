/*
 * Draws and edits a DataGrid's cells from each column's GridColumn settings. Painting gives Lookup
 * and Number cells a 14 px button area at the right. createEditor builds the column's kind of
 * editor, announces it through editorOpened and connects it through watch, so that user changes
 * reach editorChanged. setEditorData fills the editor with m_loading set, so the filling is not
 * reported as a change. setModelData writes back, through editorValue, only editors the grid
 * reports as changed.
 */
#include "gui/widgets/GridDelegate.h"

#include "core/DateText.h"
#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "store/Field.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>

GridDelegate::GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const GridColumn& column = m_grid->column(index.column());
    // The column's alignment and button face replace what the model gave; onGetCellParams runs
    // last and may change the text and any part of the option.
    option->displayAlignment = column.alignment;
    if (column.buttonFace)
        option->backgroundBrush = option->palette.button();
    if (m_grid->onGetCellParams)
        m_grid->onGetCellParams(index.row(), index.column(), option->text, *option);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    // Only Lookup and Number columns draw a button; all others paint as plain cells.
    const bool button = column.editor == GridColumn::Editor::Lookup || column.editor == GridColumn::Editor::Number;
    if (!button) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The always-visible buttons take the right end of the cell.
    const int buttonWidth = 14;
    QStyleOptionViewItem textOption = option;
    // The text is painted in the cell minus the button, so it never runs under it.
    textOption.rect.setRight(option.rect.right() - buttonWidth);
    QStyledItemDelegate::paint(painter, textOption, index);
    // For a cell whose right edge is x 100, the button covers x 87 to 100.
    const QRect area(option.rect.right() - buttonWidth + 1, option.rect.top(), buttonWidth, option.rect.height());
    QStyle* style = m_grid->style();
    QStyleOption arrow;
    arrow.palette = option.palette;
    arrow.state = QStyle::State_Enabled;
    painter->fillRect(area, option.palette.button());
    if (column.editor == GridColumn::Editor::Lookup) {
        arrow.rect = area.adjusted(2, 2, -2, -2);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_grid);
    } else {
        // Number buttons split the area in halves: on a 22 px cell half is 11, the up arrow starts
        // at top + 1 and the down arrow at top + 11, each 10 px tall.
        const int half = area.height() / 2;
        arrow.rect = QRect(area.left() + 2, area.top() + 1, area.width() - 4, half - 1);
        style->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, painter, m_grid);
        arrow.rect = QRect(area.left() + 2, area.top() + half, area.width() - 4, half - 1);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_grid);
    }
    // Saving and restoring the painter leaves the caller's pen as it was.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    // Shrinking by one pixel keeps the frame's right and bottom lines inside the button area.
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    painter->restore();
}

QString GridDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    // Dates from the model are shown through shortDateText; every other value uses the base
    // formatting.
    if (value.metaType().id() == QMetaType::QDate)
        return shortDateText(value.toDate());
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    const Field* field = m_grid->dataModel()->fieldAt(index.column());
    // A text field with a positive size limits typing to that size, e.g. 40 characters for size
    // 40; anything else gets 32767.
    const int maxLength = field && field->isText() && field->size() > 0 ? field->size() : 32767;
    QWidget* editor = nullptr;
    switch (column.editor) {
    case GridColumn::Editor::None:
        // A None column returns no editor, so its cells cannot be edited.
        return nullptr;
    case GridColumn::Editor::Text: {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(maxLength);
        editor = edit;
        break;
    }
    case GridColumn::Editor::PickList: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        // The combo is editable, so values outside the pick list can be typed, and NoInsert keeps
        // typed text out of the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(column.pickList);
        combo->lineEdit()->setMaxLength(maxLength);
        editor = combo;
        break;
    }
    case GridColumn::Editor::Number: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 99999);
        editor = spin;
        break;
    }
    case GridColumn::Editor::Date: {
        auto* date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        // The date editor displays dateLocale's short format.
        date->setDisplayFormat(dateLocale().dateFormat(QLocale::ShortFormat));
        editor = date;
        break;
    }
    case GridColumn::Editor::Lookup: {
        DataSet* list = field ? field->lookupDataSet() : nullptr;
        // Without an active lookup data set no editor is made, and the cell stays uneditable.
        if (!list || !list->isActive())
            return nullptr;
        auto* combo = new QComboBox(parent);
        QList<DataSetModel::Column> listColumns;
        // Only the name and title of each lookup column go to the list model; the widths are
        // applied to the view's sections below.
        for (const auto& [name, title, width] : column.lookupColumns)
            listColumns.append({name, title});
        // The model and view are parented to the combo, so they are destroyed with the editor.
        auto* listModel = new DataSetModel(list, listColumns, combo);
        auto* view = new QTableView(combo);
        combo->setModel(listModel);
        combo->setView(view);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->setTextElideMode(Qt::ElideRight);
        view->setShowGrid(true);
        for (int i = 0; i < column.lookupColumns.size(); ++i)
            view->horizontalHeader()->resizeSection(i, std::get<2>(column.lookupColumns.at(i)));
        view->setMinimumWidth(column.lookupWidth);
        editor = combo;
        break;
    }
    }
    // editorOpened is called before watch connects the change signals.
    m_grid->editorOpened(editor, index);
    watch(editor, column.editor);
    return editor;
}

void GridDelegate::watch(QWidget* editor, GridColumn::Editor kind) const {
    // While m_loading is set, that is while setEditorData fills the editor, changes are not
    // reported.
    const auto changed = [this, editor] {
        if (!m_loading)
            m_grid->editorChanged(editor);
    };
    switch (kind) {
    case GridColumn::Editor::Text:
        // Each connection uses the editor as its context, so it ends when the editor is destroyed.
        connect(static_cast<QLineEdit*>(editor), &QLineEdit::textChanged, editor, changed);
        break;
    case GridColumn::Editor::PickList:
        connect(static_cast<QComboBox*>(editor), &QComboBox::currentTextChanged, editor, changed);
        break;
    case GridColumn::Editor::Number:
        connect(static_cast<QSpinBox*>(editor), &QSpinBox::textChanged, editor, changed);
        break;
    case GridColumn::Editor::Date:
        connect(static_cast<QDateEdit*>(editor), &QDateEdit::dateChanged, editor, changed);
        break;
    case GridColumn::Editor::Lookup:
        // A lookup reports index changes because its value is the key of the chosen row, not its
        // text.
        connect(static_cast<QComboBox*>(editor), &QComboBox::currentIndexChanged, editor, changed);
        break;
    case GridColumn::Editor::None:
        break;
    }
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // What the user typed stays while the row is pending.
    if (m_grid->editorHasChanges(editor) && m_grid->dataSet()->isEditing())
        return;
    const GridColumn& column = m_grid->column(index.column());
    const QVariant value = index.data(Qt::EditRole);
    m_loading = true;
    // The guard clears m_loading on every way out of the switch below.
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    switch (column.editor) {
    case GridColumn::Editor::Lookup: {
        auto* combo = static_cast<QComboBox*>(editor);
        const Field* field = m_grid->dataModel()->fieldAt(index.column());
        const DataSet* list = field->lookupDataSet();
        const Field* key = list->findField(field->lookupKey());
        // found stays -1 when the value is null or matches no key, and setCurrentIndex(-1) then
        // leaves the combo with no selection.
        int found = -1;
        // The loop stops at the first row whose key equals the value.
        for (int row = 0; row < list->recordCount() && found < 0; ++row) {
            if (!value.isNull() && list->valueAt(row, key) == value)
                found = row;
        }
        combo->setCurrentIndex(found);
        break;
    }
    case GridColumn::Editor::PickList:
        static_cast<QComboBox*>(editor)->setEditText(value.toString());
        break;
    case GridColumn::Editor::Number:
        // A value outside 0 to 99999 is clamped by the spin box.
        static_cast<QSpinBox*>(editor)->setValue(value.toInt());
        break;
    case GridColumn::Editor::Date:
        // Only the date part of the stored date-time is shown.
        static_cast<QDateEdit*>(editor)->setDate(value.toDateTime().date());
        break;
    case GridColumn::Editor::Text:
        static_cast<QLineEdit*>(editor)->setText(value.toString());
        break;
    case GridColumn::Editor::None:
        break;
    }
}

bool GridDelegate::editorValue(QWidget* editor, const QModelIndex& index, QVariant& value) const {
    const GridColumn& column = m_grid->column(index.column());
    switch (column.editor) {
    case GridColumn::Editor::Lookup: {
        auto* combo = static_cast<QComboBox*>(editor);
        const Field* field = m_grid->dataModel()->fieldAt(index.column());
        const DataSet* list = field->lookupDataSet();
        // With no row chosen there is no value to write.
        if (combo->currentIndex() < 0)
            return false;
        // The written value is the chosen row's lookup key.
        value = list->valueAt(combo->currentIndex(), list->findField(field->lookupKey()));
        return true;
    }
    case GridColumn::Editor::PickList:
        value = static_cast<QComboBox*>(editor)->currentText();
        return true;
    case GridColumn::Editor::Number:
        // Numbers are written as qlonglong.
        value = qlonglong(static_cast<QSpinBox*>(editor)->value());
        return true;
    case GridColumn::Editor::Date:
        // Dates are written as midnight UTC date-times; setEditorData reads back only their date.
        value = QDateTime(static_cast<QDateEdit*>(editor)->date(), QTime(0, 0), Qt::UTC);
        return true;
    case GridColumn::Editor::Text:
        value = static_cast<QLineEdit*>(editor)->text();
        return true;
    case GridColumn::Editor::None:
        break;
    }
    return false;
}

// An editor is written only when the user changed it: opening a cell and
// leaving it starts no edit.
void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (!m_grid->editorHasChanges(editor))
        return;
    // editorWritten is told before the value is compared, so it is called even when nothing ends
    // up stored.
    m_grid->editorWritten(editor);
    QVariant value;
    // An unchanged value is skipped, so text typed and then typed back starts no edit.
    if (!editorValue(editor, index, value) || value == index.data(Qt::EditRole))
        return;
    // onUpdateData sees the new value before the model stores it.
    if (m_grid->onUpdateData)
        m_grid->onUpdateData(index.column(), value);
    model->setData(index, value, Qt::EditRole);
}
