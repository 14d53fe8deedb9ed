/*
 * Binds Qt widgets to one field of a DataSet, and a table view to a whole DataSet. Each
 * single-field control owns a FieldLink, which listens to the dataset's signals and calls the
 * control's show callback; the control writes user edits back through the link, while an m_showing
 * flag stops its own display updates from being written back. The grid wraps a DataSetModel and
 * keeps its current cell and the dataset's current record in step in both directions. Its delegate
 * picks an editor per GridColumn, paints lookup and number buttons, and converts between editor
 * values and field values.
 */
#include "shell/DataControls.h"

#include "shell/ErrorBox.h"
#include "shell/MessageBox.h"
#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "store/Field.h"

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QTimer>

// A missing field or a null value gives empty text; a DateTime field shows only its date through
// ShortDateText, and every other type shows its string form.
QString FieldDisplayText(const Field* field) {
    if (!field || field->isNull())
        return {};
    if (field->type() == FieldType::DateTime)
        return ShortDateText(field->asDateTime().date());
    return field->asString();
}

// CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc"; the other order would turn
// each CRLF into two line breaks.
QString MemoEditorText(QString stored) {
    return stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------

FieldLink::FieldLink(DataSet* dataSet, const QString& fieldName, QWidget* control, std::function<void()> show)
    : QObject(control), m_dataSet(dataSet), m_fieldName(fieldName), m_control(control), m_show(std::move(show)) {
    // A reset, a move to another record or a state change all re-show the control.
    connect(dataSet, &DataSet::reset, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::currentChanged, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::stateChanged, this, &FieldLink::refresh);
    // A change to any row other than the current record is not visible in this control, so it is
    // ignored.
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        if (row == m_dataSet->recNo())
            refresh();
    });
}

Field* FieldLink::field() const {
    return m_dataSet->findField(m_fieldName);
}

bool FieldLink::hasRow() const {
    return m_dataSet->isActive() && !m_dataSet->isEmpty();
}

// Does nothing while the dataset is inactive.
void FieldLink::write(const QVariant& value) {
    if (!m_dataSet->isActive())
        return;
    // m_writing makes refresh ignore the signals that edit() and setValue() raise, so the control
    // is not redrawn while the user is typing into it.
    m_writing = true;
    // edit() is called only when not already editing, so a record being inserted stays an insert.
    const bool written = Guarded([&] {
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->fieldByName(m_fieldName)->setValue(value);
    });
    m_writing = false;
    // After a failed write the control is refreshed, putting the field's stored value back on
    // screen.
    if (!written)
        refresh();
}

void FieldLink::refresh() {
    // While the dataset has its controls disabled, no refresh happens; otherwise the control is
    // enabled only for an active dataset, and then the show callback runs.
    if (m_writing || m_dataSet->controlsDisabled())
        return;
    m_control->setEnabled(m_dataSet->isActive());
    m_show();
}

// ---------------------------------------------------------------------------

DBComboBoxEh::DBComboBoxEh(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QComboBox(parent), m_link(dataSet, fieldName, this, [this] {
          // m_showing keeps editTextChanged from writing the displayed text back into the field.
          m_showing = true;
          setEditText(m_link.hasRow() ? FieldDisplayText(m_link.field()) : QString());
          m_showing = false;
      }) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Only a text field with a positive declared size limits typing; other fields leave the line
    // edit's own limit.
    if (const Field* f = m_link.field(); f && f->isText() && f->size() > 0)
        lineEdit()->setMaxLength(f->size());
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_link.write(text);
    });
    // The first show happens here, since the dataset signals only arrive on later changes.
    m_link.refresh();
}

DBNumberEditEh::DBNumberEditEh(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QSpinBox(parent), m_link(dataSet, fieldName, this, [this] {
          m_showing = true;
          const Field* f = m_link.field();
          // No row, no field or a null value clears the text instead of showing a number.
          if (m_link.hasRow() && f && !f->isNull()) {
              setValue(static_cast<int>(f->asInteger()));
              // The same number again does not repaint the text an empty field cleared.
              lineEdit()->setText(textFromValue(value()));
          } else {
              lineEdit()->clear();
          }
          m_showing = false;
      }) {
    setRange(-99999, 99999);
    // The spin box's int is stored as a qlonglong.
    connect(this, &QSpinBox::valueChanged, this, [this](int number) {
        if (!m_showing)
            m_link.write(qlonglong(number));
    });
    m_link.refresh();
}

DBMemo::DBMemo(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QPlainTextEdit(parent), m_link(dataSet, fieldName, this, [this] {
          // Stored memo text is turned into "\n" line ends for the editor.
          const QString text = MemoEditorText(m_link.hasRow() ? FieldDisplayText(m_link.field()) : QString());
          // Returning on equal text avoids setPlainText, which would reset the cursor and raise
          // textChanged.
          if (text == toPlainText())
              return;
          m_showing = true;
          setPlainText(text);
          m_showing = false;
      }) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Editor line breaks become CRLF again before storing.
        if (!m_showing)
            m_link.write(toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    });
    m_link.refresh();
}

DBText::DBText(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QLabel(parent), m_link(dataSet, fieldName, this,
                             [this] { setText(m_link.hasRow() ? FieldDisplayText(m_link.field()) : QString()); }) {
    m_link.refresh();
}

// ---------------------------------------------------------------------------

namespace {

// The grid's indicator column: a triangle on the current row, "I" while it is
// being edited, "*" while it is new.
class IndicatorHeader : public QHeaderView {
public:
    IndicatorHeader(DataSet* dataSet, QWidget* parent) : QHeaderView(Qt::Vertical, parent), m_dataSet(dataSet) {
        setFixedWidth(12);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    // Every row gets a normal header section, and only the row equal to recNo gets a mark: "*" in
    // Insert state, "I" in Edit state, otherwise a right-pointing triangle 4 pixels wide and 8
    // tall around the section's centre.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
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
            const QPoint triangle[] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
            painter->drawPolygon(triangle, 3);
        }
        painter->restore();
    }
    // Every row's header reports width 12 and the default row height, whatever it holds.
    QSize sectionSizeFromContents(int) const override { return {12, defaultSectionSize()}; }

private:
    DataSet* m_dataSet;
};

} // namespace

// Each GridColumn gives the model a field and a title; widths above 0 are applied to the header
// sections, and 0 keeps the header's default width.
DBGridEh::DBGridEh(DataSet* dataSet, const QList<GridColumn>& columns, QWidget* parent)
    : QTableView(parent), m_dataSet(dataSet), m_columns(columns) {
    QList<DataSetModel::Column> modelColumns;
    for (const GridColumn& c : columns)
        modelColumns.append({c.field, c.title});
    m_model = new DataSetModel(dataSet, modelColumns, this);
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setVerticalHeader(new IndicatorHeader(dataSet, this));
    // Rows are 6 pixels taller than the font's line height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing into a selected cell open its editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(true);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).width > 0)
            horizontalHeader()->resizeSection(i, columns.at(i).width);
    }
    // A last column with width 0 stretches to fill the rest of the view.
    horizontalHeader()->setStretchLastSection(columns.last().width == 0);

    connect(dataSet, &DataSet::currentChanged, this, &DBGridEh::followDataSet);
    connect(dataSet, &DataSet::reset, this, &DBGridEh::followDataSet);
    // A state change repaints only the indicator column, so "I" or "*" appears at once.
    connect(dataSet, &DataSet::stateChanged, this, [this] { verticalHeader()->viewport()->update(); });
}

void DBGridEh::setTitleButtons(const QList<int>& columns) {
    m_titleButtons = columns;
    // Header sections are clickable only when at least one column is listed.
    horizontalHeader()->setSectionsClickable(!columns.isEmpty());
}

// Moves the grid's current cell to the dataset's current record; nothing moves while controls are
// disabled, when recNo lies outside the model's rows or when the grid is already on that row.
void DBGridEh::followDataSet() {
    if (m_dataSet->controlsDisabled())
        return;
    verticalHeader()->viewport()->update();
    const int row = m_dataSet->recNo();
    if (row < 0 || row >= m_model->rowCount() || currentIndex().row() == row)
        return;
    // m_following tells currentChanged that this move came from the dataset, so it is not sent
    // back.
    m_following = true;
    // Keeps the current column; with no current cell the column is -1, and column 0 is used.
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(m_model->index(row, column));
    m_following = false;
}

void DBGridEh::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
    // Only a user move to a valid cell on a different row of an active dataset is passed on to the
    // dataset.
    if (m_following || !current.isValid() || !m_dataSet->isActive() || current.row() == m_dataSet->recNo())
        return;
    // Moving stores the pending row first; when that fails the grid stays on it.
    if (!Guarded([&] { m_dataSet->setRecNo(current.row()); }) || m_dataSet->recNo() != current.row())
        QTimer::singleShot(0, this, &DBGridEh::followDataSet);
}

void DBGridEh::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // The check is queued so it runs once focus has settled, when it can tell whether focus only
    // moved into a cell editor.
    if (m_cancelOnExit)
        QTimer::singleShot(0, this, &DBGridEh::cancelUnchangedInsert);
}

void DBGridEh::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Delete works only with Control alone; after confirmation the current record is deleted,
    // and the key is consumed even when nothing is deleted.
    if (m_allowDelete && event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        if (m_dataSet->isActive() && !m_dataSet->isEmpty() &&
            MessageBox::show(QStringLiteral("删除记录吗？"), QStringLiteral("确认"), MessageBox::Question,
                             MessageBox::Ok | MessageBox::Cancel) == MessageBox::Ok)
            Guarded([this] { m_dataSet->deleteRecord(); });
        return;
    }
    // With no modifier, Insert appends a record; Down appends only on the last row, e.g. recNo 4
    // of 5 records, and not while an insert is already open, so repeated Down presses add no
    // further records.
    if (m_allowAppend && event->modifiers() == Qt::NoModifier && m_dataSet->isActive()) {
        const bool onLastRow = m_dataSet->recNo() == m_dataSet->recordCount() - 1;
        const bool appendingAlready = m_dataSet->state() == DataSet::State::Insert;
        if (event->key() == Qt::Key_Insert || (event->key() == Qt::Key_Down && onLastRow && !appendingAlready)) {
            Guarded([this] { m_dataSet->append(); });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DBGridEh::cancelUnchangedInsert() {
    const QWidget* focus = QApplication::focusWidget();
    // Focus still on the grid or on one of its children, such as a cell editor, leaves the insert
    // alone.
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    // Only a new record with nothing entered is cancelled; a modified insert stays open.
    if (m_dataSet->state() == DataSet::State::Insert && !m_dataSet->isModified())
        m_dataSet->cancel();
}

// ---------------------------------------------------------------------------

GridDelegate::GridDelegate(DBGridEh* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The column's alignment and button face are set first, and onGetCellParams runs last, so it
    // can change the text and any of these settings.
    QStyledItemDelegate::initStyleOption(option, index);
    const GridColumn& column = m_grid->column(index.column());
    option->displayAlignment = column.alignment;
    if (column.buttonFace)
        option->backgroundBrush = option->palette.button();
    if (m_grid->onGetCellParams)
        m_grid->onGetCellParams(index.column(), option->text, *option);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    // Lookup and Number columns reserve a 14-pixel button strip at the cell's right end; the text
    // area is narrowed so text does not run under it.
    const bool button = column.editor == GridColumn::Editor::Lookup || column.editor == GridColumn::Editor::Number;
    if (!button) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The always-visible buttons take the right end of the cell.
    const int buttonWidth = 14;
    QStyleOptionViewItem textOption = option;
    textOption.rect.setRight(option.rect.right() - buttonWidth);
    QStyledItemDelegate::paint(painter, textOption, index);
    // The strip starts 13 pixels left of rect.right(), so its 14 pixels end exactly on the cell's
    // right edge.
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
        // A Number cell shows an up arrow in the top half and a down arrow in the bottom half; for
        // a height of 22, half is 11, the up arrow spans top+1 to top+10 and the down arrow top+11
        // to top+20.
        const int half = area.height() / 2;
        arrow.rect = QRect(area.left() + 2, area.top() + 1, area.width() - 4, half - 1);
        style->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, painter, m_grid);
        arrow.rect = QRect(area.left() + 2, area.top() + half, area.width() - 4, half - 1);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_grid);
    }
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    // The frame is shrunk by one pixel on the right and bottom so that drawRect stays inside the
    // strip.
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    painter->restore();
}

QString GridDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    // Dates use ShortDateText, the same form the single-field controls show.
    if (value.metaType().id() == QMetaType::QDate)
        return ShortDateText(value.toDate());
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    const Field* field = m_grid->dataModel()->fieldAt(index.column());
    // Text fields with a positive size limit input to that size; every other field allows 32767
    // characters.
    const int maxLength = field && field->isText() && field->size() > 0 ? field->size() : 32767;
    switch (column.editor) {
    case GridColumn::Editor::None:
        // A None column gets no editor, so its cells cannot be edited.
        return nullptr;
    case GridColumn::Editor::Text: {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(maxLength);
        return edit;
    }
    case GridColumn::Editor::PickList: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(column.pickList);
        combo->lineEdit()->setMaxLength(maxLength);
        return combo;
    }
    case GridColumn::Editor::Number: {
        auto* spin = new QSpinBox(parent);
        // The cell editor allows 0 to 99999, unlike DBNumberEditEh, which also allows negative
        // numbers.
        spin->setRange(0, 99999);
        return spin;
    }
    case GridColumn::Editor::Date: {
        auto* date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(DateLocale().dateFormat(QLocale::ShortFormat));
        return date;
    }
    case GridColumn::Editor::Lookup: {
        DataSet* list = field ? field->lookupDataSet() : nullptr;
        // Without an active lookup dataset the cell gets no editor.
        if (!list || !list->isActive())
            return nullptr;
        auto* combo = new QComboBox(parent);
        QList<DataSetModel::Column> listColumns;
        // Each lookup column is a name, title and width; name and title feed the list model, and
        // the width sizes the drop-down view's column.
        for (const auto& [name, title, width] : column.lookupColumns)
            listColumns.append({name, title});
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
        return combo;
    }
    }
    return nullptr;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    const QVariant value = index.data(Qt::EditRole);
    switch (column.editor) {
    case GridColumn::Editor::Lookup: {
        auto* combo = static_cast<QComboBox*>(editor);
        const Field* field = m_grid->dataModel()->fieldAt(index.column());
        const DataSet* list = field->lookupDataSet();
        const Field* key = list->findField(field->lookupKey());
        // The combo selects the first lookup row whose key equals the cell value; a null value or
        // no match leaves index -1, an empty selection.
        int found = -1;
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
        static_cast<QSpinBox*>(editor)->setValue(value.toInt());
        break;
    case GridColumn::Editor::Date:
        // The stored value is read as a date-time and only its date is edited.
        static_cast<QDateEdit*>(editor)->setDate(value.toDateTime().date());
        break;
    case GridColumn::Editor::Text:
        static_cast<QLineEdit*>(editor)->setText(value.toString());
        break;
    case GridColumn::Editor::None:
        break;
    }
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    QVariant value;
    switch (column.editor) {
    case GridColumn::Editor::Lookup: {
        auto* combo = static_cast<QComboBox*>(editor);
        const Field* field = m_grid->dataModel()->fieldAt(index.column());
        const DataSet* list = field->lookupDataSet();
        // With nothing selected the cell is left unchanged.
        if (combo->currentIndex() < 0)
            return;
        // The cell stores the chosen row's key value, not the text shown in the combo.
        value = list->valueAt(combo->currentIndex(), list->findField(field->lookupKey()));
        break;
    }
    case GridColumn::Editor::PickList:
        value = static_cast<QComboBox*>(editor)->currentText();
        break;
    case GridColumn::Editor::Number:
        value = qlonglong(static_cast<QSpinBox*>(editor)->value());
        break;
    case GridColumn::Editor::Date:
        // A date is stored as midnight UTC on that day.
        value = QDateTime(static_cast<QDateEdit*>(editor)->date(), QTime(0, 0), Qt::UTC);
        break;
    case GridColumn::Editor::Text:
        value = static_cast<QLineEdit*>(editor)->text();
        break;
    case GridColumn::Editor::None:
        return;
    }
    // An unchanged value calls neither onUpdateData nor setData.
    if (value == index.data(Qt::EditRole))
        return;
    // The onUpdateData hook sees the new value before the model stores it.
    if (m_grid->onUpdateData)
        m_grid->onUpdateData(index.column(), value);
    model->setData(index, value, Qt::EditRole);
}
