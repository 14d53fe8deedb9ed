#include "gui/widgets/DataGrid.h"

#include "core/DateText.h"

#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "store/DataSet.h"
#include "store/DataSetModel.h"
#include "store/Field.h"

#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

QString FieldDisplayText(const Field* field) {
    if (!field || field->isNull())
        return {};
    if (field->type() == FieldType::DateTime)
        return shortDateText(field->asDateTime().date());
    return field->asString();
}

QString MemoEditorText(QString stored) {
    return stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------

FieldLink::FieldLink(DataSet* dataSet, const QString& fieldName, QWidget* control, std::function<void()> show)
    : QObject(control), m_dataSet(dataSet), m_fieldName(fieldName), m_control(control), m_show(std::move(show)) {
    connect(dataSet, &DataSet::reset, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::currentChanged, this, &FieldLink::refresh);
    connect(dataSet, &DataSet::stateChanged, this, &FieldLink::refresh);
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

void FieldLink::write(const QVariant& value) {
    if (!m_dataSet->isActive())
        return;
    m_writing = true;
    const bool written = Guarded([&] {
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->fieldByName(m_fieldName)->setValue(value);
    });
    m_writing = false;
    if (!written)
        refresh();
}

void FieldLink::edit() {
    if (!m_dataSet->isActive() || m_dataSet->isEditing())
        return;
    m_writing = true;
    Guarded([this] { m_dataSet->edit(); });
    m_writing = false;
}

void FieldLink::refresh() {
    if (m_writing || m_dataSet->controlsDisabled())
        return;
    m_control->setEnabled(m_dataSet->isActive());
    m_show();
}

// ---------------------------------------------------------------------------

FieldComboBox::FieldComboBox(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QComboBox(parent), m_link(dataSet, fieldName, this, [this] {
          m_showing = true;
          setEditText(m_link.hasRow() ? FieldDisplayText(m_link.field()) : QString());
          m_showing = false;
      }) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    if (const Field* f = m_link.field(); f && f->isText() && f->size() > 0)
        lineEdit()->setMaxLength(f->size());
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_showing)
            m_link.write(text);
    });
    m_link.refresh();
}

FieldSpinBox::FieldSpinBox(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QSpinBox(parent), m_link(dataSet, fieldName, this,
                               [this] {
                                   // Typed text stays while its row is pending; storing or
                                   // leaving the row writes it first.
                                   if (!m_typed || !m_dataSet || !m_dataSet->isEditing())
                                       showField();
                               }),
      m_dataSet(dataSet) {
    setRange(-99999, 99999);
    // A number is taken when the user is done with it, never on the way to it
    // (the 4 of 46).
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (m_typed)
            return;
        m_typed = true;
        m_link.edit();
    });
    connect(this, &QSpinBox::valueChanged, this, [this](int number) {
        if (!m_showing)
            writeNumber(number);
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (m_typed)
            writePendingValue();
    });
    dataSet->addPendingValueHolder(this);
    m_link.refresh();
}

FieldSpinBox::~FieldSpinBox() {
    if (m_dataSet)
        m_dataSet->removePendingValueHolder(this);
}

void FieldSpinBox::setAllowedRange(int low, int high, const QString& refusal) {
    m_low = low;
    m_high = high;
    m_refusal = refusal;
    showField();
}

void FieldSpinBox::showField() {
    m_showing = true;
    m_typed = false;
    const Field* f = m_link.field();
    if (m_link.hasRow() && f && !f->isNull()) {
        // A stored number outside the allowed range shows as it is.
        const int number = static_cast<int>(f->asInteger());
        setRange(std::min(number, -99999), std::max(number, 99999));
        setValue(number);
        // The same number again does not repaint the text an empty field cleared.
        lineEdit()->setText(textFromValue(value()));
    } else {
        lineEdit()->clear();
    }
    m_showing = false;
}

void FieldSpinBox::writeNumber(int number) {
    m_typed = false;
    if (number < m_low || number > m_high) {
        MessageBox::warning(m_refusal, QStringLiteral("Quillon"));
        showField();
        return;
    }
    const Field* f = m_link.field();
    if (m_link.hasRow() && f && !f->isNull() && f->asInteger() == number) {
        showField();
        return;
    }
    m_link.write(qlonglong(number));
}

void FieldSpinBox::writePendingValue() {
    QString text = lineEdit()->text();
    int position = 0;
    if (text.trimmed().isEmpty() || validate(text, position) != QValidator::Acceptable) {
        showField();
        return;
    }
    writeNumber(valueFromText(text));
}

QAbstractSpinBox::StepEnabled FieldSpinBox::stepEnabled() const {
    StepEnabled steps = QSpinBox::stepEnabled();
    if (value() >= m_high)
        steps &= ~StepUpEnabled;
    if (value() <= m_low)
        steps &= ~StepDownEnabled;
    return steps;
}

// Steps stay in the allowed range, also from a stored number outside it.
void FieldSpinBox::stepBy(int steps) {
    if (m_typed)
        writePendingValue();
    const int target = std::clamp(value() + steps * singleStep(), m_low, m_high);
    if (target != value())
        setValue(target);
    else
        writeNumber(target); // an empty field has no number to step from and takes this one
    selectAll();
}

FieldMemo::FieldMemo(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QPlainTextEdit(parent), m_link(dataSet, fieldName, this, [this] {
          const QString text = MemoEditorText(m_link.hasRow() ? FieldDisplayText(m_link.field()) : QString());
          if (text == toPlainText())
              return;
          m_showing = true;
          setPlainText(text);
          m_showing = false;
      }) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_link.write(toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    });
    m_link.refresh();
}

FieldLabel::FieldLabel(DataSet* dataSet, const QString& fieldName, QWidget* parent)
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
        if (!m_grid->isTitleButton(logicalIndex))
            option->state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_On);
    }
    void mousePressEvent(QMouseEvent* event) override {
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
        painter.setClipRect(QRect(cellsLeft, 0, width() - cellsLeft, height()));
        const int right = cellsLeft + columns->length() - columns->offset() - 1;
        painter.drawLine(cellsLeft, 0, right, 0);
        for (int line = 1; line * rowHeight() <= height(); ++line)
            painter.drawLine(cellsLeft, line * rowHeight() - 1, right, line * rowHeight() - 1);
        for (int visual = 0; visual < columns->count(); ++visual) {
            const int logical = columns->logicalIndex(visual);
            if (columns->isSectionHidden(logical))
                continue;
            const int x = cellsLeft + columns->sectionViewportPosition(logical) + columns->sectionSize(logical) - 1;
            painter.drawLine(x, 0, x, height() - 1);
        }
    }

private:
    int rowHeight() const { return m_view->verticalHeader()->defaultSectionSize(); }

    QTableView* m_view;
};

} // namespace

FooterTableView::FooterTableView(QWidget* parent) : QTableView(parent) {}

void FooterTableView::setFooterRowCount(int rows) {
    m_footerRows = std::max(rows, 0);
    if (m_footerRows > 0 && !m_footer) {
        m_footer = new FooterStrip(this);
        const auto repaint = [this] { m_footer->update(); };
        connect(horizontalHeader(), &QHeaderView::sectionResized, m_footer, repaint);
        connect(horizontalHeader(), &QHeaderView::geometriesChanged, m_footer, repaint);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaint);
        m_footer->show();
    } else if (m_footerRows == 0 && m_footer) {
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
    m_footer->setGeometry(left, cells.bottom() + 1, cells.right() - left + 1, viewportMargins().bottom());
    m_footer->update();
}

void FooterTableView::reserveFooter() {
    QMargins margins = viewportMargins();
    const int height = m_footerRows * verticalHeader()->defaultSectionSize();
    if (margins.bottom() == height)
        return;
    margins.setBottom(height);
    setViewportMargins(margins);
}

DataGrid::DataGrid(DataSet* dataSet, const QList<GridColumn>& columns, QWidget* parent)
    : FooterTableView(parent), m_dataSet(dataSet), m_columns(columns) {
    QList<DataSetModel::Column> modelColumns;
    for (const GridColumn& c : columns) {
        modelColumns.append({c.field, c.title});
        // A value the field refuses is named as the user sees its column.
        if (Field* field = dataSet->findField(c.field); field && !c.title.isEmpty())
            field->setLabel(c.title);
    }
    m_model = new DataSetModel(dataSet, modelColumns, this);
    connect(m_model, &DataSetModel::editRefused, this, [](const QString& reason) { MessageBox::error(reason); });
    setModel(m_model);
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    setVerticalHeader(new IndicatorHeader(dataSet, this));
    setHorizontalHeader(new TitleHeader(this));
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, [this](int row) {
        if (row >= 0 && row < m_model->rowCount())
            setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 0)));
    });
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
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
    horizontalHeader()->setStretchLastSection(columns.last().width == 0);

    connect(dataSet, &DataSet::currentChanged, this, &DataGrid::followDataSet);
    connect(dataSet, &DataSet::reset, this, &DataGrid::followDataSet);
    connect(dataSet, &DataSet::stateChanged, this, &DataGrid::dataSetStateChanged);
    dataSet->addPendingValueHolder(this);
}

DataGrid::~DataGrid() {
    if (m_dataSet)
        m_dataSet->removePendingValueHolder(this);
}

void DataGrid::setTitleButtons(const QList<int>& columns) {
    m_titleButtons = columns;
    horizontalHeader()->setSectionsClickable(!columns.isEmpty());
}

void DataGrid::followDataSet() {
    if (m_dataSet->controlsDisabled())
        return;
    verticalHeader()->viewport()->update();
    const int row = m_dataSet->recNo();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A new row starts in its first column, whichever column was used last.
    const bool newRow = m_dataSet->state() == DataSet::State::Insert;
    const int column = newRow ? 0 : std::max(currentIndex().column(), 0);
    if (currentIndex().row() == row && (!newRow || currentIndex().column() == column))
        return;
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
    if (editor != m_editor || m_editorChanged)
        return;
    // The first change starts the edit, so that the row is pending at once.
    if (m_dataSet->isActive() && !m_dataSet->isEditing()) {
        Guarded([this] {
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
    return m_editor && m_editorChanged && m_editorIndex.isValid() && indexWidget(m_editorIndex) == m_editor;
}

void DataGrid::writePendingValue() {
    if (!holdsPendingValue() || m_editorIndex.row() != m_dataSet->recNo())
        return;
    QVariant value;
    if (m_delegate->editorValue(m_editor, m_editorIndex, value) && value != m_editorIndex.data(Qt::EditRole)) {
        if (onUpdateData)
            onUpdateData(m_editorIndex.column(), value);
        m_model->writeValue(m_editorIndex.column(), value);
    }
    m_editorChanged = false;
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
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
        Guarded([this] { writePendingValue(); });
    FooterTableView::hideEvent(event);
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    FooterTableView::currentChanged(current, previous);
    verticalHeader()->viewport()->update();
    if (m_following || !current.isValid() || !m_dataSet->isActive() || current.row() == m_dataSet->recNo())
        return;
    // Moving stores the pending row first; when that fails the grid stays on it.
    if (!Guarded([&] { m_dataSet->setRecNo(current.row()); }) || m_dataSet->recNo() != current.row())
        QTimer::singleShot(0, this, &DataGrid::followDataSet);
}

void DataGrid::focusOutEvent(QFocusEvent* event) {
    FooterTableView::focusOutEvent(event);
    if (m_cancelOnExit)
        QTimer::singleShot(0, this, &DataGrid::cancelUnchangedInsert);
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
    if (m_allowDelete && event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        if (m_dataSet->isActive() && !m_dataSet->isEmpty() &&
            MessageBox::show(QStringLiteral("删除记录吗？"), QStringLiteral("确认"), MessageBox::Question,
                             MessageBox::Ok | MessageBox::Cancel) == MessageBox::Ok)
            Guarded([this] { m_dataSet->deleteRecord(); });
        return;
    }
    if (m_allowAppend && event->modifiers() == Qt::NoModifier && m_dataSet->isActive()) {
        const bool onLastRow = m_dataSet->recNo() == m_dataSet->recordCount() - 1;
        const bool appendingAlready = m_dataSet->state() == DataSet::State::Insert;
        if (event->key() == Qt::Key_Insert || (event->key() == Qt::Key_Down && onLastRow && !appendingAlready)) {
            Guarded([this] { m_dataSet->append(); });
            return;
        }
    }
    FooterTableView::keyPressEvent(event);
}

void DataGrid::cancelUnchangedInsert() {
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)))
        return;
    if (m_dataSet->state() == DataSet::State::Insert && !m_dataSet->isModified())
        m_dataSet->cancel();
}

// ---------------------------------------------------------------------------

GridDelegate::GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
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
        const int half = area.height() / 2;
        arrow.rect = QRect(area.left() + 2, area.top() + 1, area.width() - 4, half - 1);
        style->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, painter, m_grid);
        arrow.rect = QRect(area.left() + 2, area.top() + half, area.width() - 4, half - 1);
        style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_grid);
    }
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    painter->restore();
}

QString GridDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.metaType().id() == QMetaType::QDate)
        return shortDateText(value.toDate());
    return QStyledItemDelegate::displayText(value, locale);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const GridColumn& column = m_grid->column(index.column());
    const Field* field = m_grid->dataModel()->fieldAt(index.column());
    const int maxLength = field && field->isText() && field->size() > 0 ? field->size() : 32767;
    QWidget* editor = nullptr;
    switch (column.editor) {
    case GridColumn::Editor::None:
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
        date->setDisplayFormat(dateLocale().dateFormat(QLocale::ShortFormat));
        editor = date;
        break;
    }
    case GridColumn::Editor::Lookup: {
        DataSet* list = field ? field->lookupDataSet() : nullptr;
        if (!list || !list->isActive())
            return nullptr;
        auto* combo = new QComboBox(parent);
        QList<DataSetModel::Column> listColumns;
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
        editor = combo;
        break;
    }
    }
    m_grid->editorOpened(editor, index);
    watch(editor, column.editor);
    return editor;
}

void GridDelegate::watch(QWidget* editor, GridColumn::Editor kind) const {
    const auto changed = [this, editor] {
        if (!m_loading)
            m_grid->editorChanged(editor);
    };
    switch (kind) {
    case GridColumn::Editor::Text:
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
    const auto loaded = qScopeGuard([this] { m_loading = false; });
    switch (column.editor) {
    case GridColumn::Editor::Lookup: {
        auto* combo = static_cast<QComboBox*>(editor);
        const Field* field = m_grid->dataModel()->fieldAt(index.column());
        const DataSet* list = field->lookupDataSet();
        const Field* key = list->findField(field->lookupKey());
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
        if (combo->currentIndex() < 0)
            return false;
        value = list->valueAt(combo->currentIndex(), list->findField(field->lookupKey()));
        return true;
    }
    case GridColumn::Editor::PickList:
        value = static_cast<QComboBox*>(editor)->currentText();
        return true;
    case GridColumn::Editor::Number:
        value = qlonglong(static_cast<QSpinBox*>(editor)->value());
        return true;
    case GridColumn::Editor::Date:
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
    m_grid->editorWritten(editor);
    QVariant value;
    if (!editorValue(editor, index, value) || value == index.data(Qt::EditRole))
        return;
    if (m_grid->onUpdateData)
        m_grid->onUpdateData(index.column(), value);
    model->setData(index, value, Qt::EditRole);
}
