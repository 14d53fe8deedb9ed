#pragma once

#include "store/DataSet.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class DataSetModel;
class Field;
class GridDelegate;

// A field's value as a control shows it: dates in the short date format.
QString FieldDisplayText(const Field* field);
// Stored memo text as an editor shows it: every line break a plain LF.
QString MemoEditorText(QString stored);

// Keeps a control in step with one field of a data set's current row and writes
// what the user changes back into the row, the way data-aware controls do: a
// change puts the row into edit state (an empty set gets a new row), and the
// row is stored when the cursor moves or the diary is saved.
class FieldLink : public QObject {
    Q_OBJECT
public:
    FieldLink(DataSet* dataSet, const QString& fieldName, QWidget* control, std::function<void()> show);

    DataSet* dataSet() const { return m_dataSet; }
    Field* field() const;
    // Whether the control has a row to show.
    bool hasRow() const;
    // Called by the control when the user changed its value. A refused value
    // (too long, say) is reported and the control shows the field again.
    void write(const QVariant& value);
    // Puts the row into edit state for a change the control holds and has not
    // written yet.
    void edit();
    // Shows the field again, unless the control is writing it just now.
    void refresh();

private:
    DataSet* m_dataSet;
    QString m_fieldName;
    QWidget* m_control;
    std::function<void()> m_show;
    bool m_writing = false;
};

// Editable drop-down bound to a text field.
class FieldComboBox : public QComboBox {
    Q_OBJECT
public:
    FieldComboBox(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

private:
    FieldLink m_link;
    bool m_showing = false;
};

// Number edit with up-down buttons bound to an integer field; an empty field
// shows no number. A stored number is shown as it is, also outside the range
// allowed; what the user types is written when the control is left, Enter is
// pressed or the row is stored, and a number outside that range is refused.
class FieldSpinBox : public QSpinBox, private PendingValueHolder {
    Q_OBJECT
public:
    FieldSpinBox(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);
    ~FieldSpinBox() override;

    // The numbers the user may enter, and the message that refuses any other.
    void setAllowedRange(int low, int high, const QString& refusal);
    int allowedMinimum() const { return m_low; }
    int allowedMaximum() const { return m_high; }

protected:
    StepEnabled stepEnabled() const override;
    void stepBy(int steps) override;

private:
    void showField();
    // Writes a number the user entered, or refuses it and shows the field again.
    void writeNumber(int number);
    bool holdsPendingValue() const override { return m_typed; }
    void writePendingValue() override;

    FieldLink m_link;
    QPointer<DataSet> m_dataSet;
    int m_low = -99999;
    int m_high = 99999;
    QString m_refusal;
    bool m_showing = false;
    bool m_typed = false;
};

// Multi-line text bound to a memo field. Lines are stored with CR LF ends.
class FieldMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    FieldMemo(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

private:
    FieldLink m_link;
    bool m_showing = false;
};

// Read-only text showing a field.
class FieldLabel : public QLabel {
    Q_OBJECT
public:
    FieldLabel(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

private:
    FieldLink m_link;
};

// One column of a data grid.
struct GridColumn {
    enum class Editor { Text, PickList, Number, Lookup, Date, None };
    GridColumn(QString fieldName, QString caption, int columnWidth, Editor kind = Editor::Text)
        : field(std::move(fieldName)), title(std::move(caption)), width(columnWidth), editor(kind) {}
    QString field;
    QString title;
    int width = 64; // 0: the rest of the grid's width
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Editor editor = Editor::Text;
    QStringList pickList;
    bool buttonFace = false; // cells in the button-face colour
    // Lookup columns: the list's columns (field, title, width) and its width.
    QList<std::tuple<QString, QString, int>> lookupColumns;
    int lookupWidth = 0;
};

// A table view that can keep empty footer rows under its rows, as a spreadsheet
// keeps its summary rows: a strip as tall as the rows, with the column lines of
// the cells above, that stays at the bottom of the grid while the rows scroll.
class FooterTableView : public QTableView {
    Q_OBJECT
public:
    explicit FooterTableView(QWidget* parent = nullptr);

    void setFooterRowCount(int rows);
    int footerRowCount() const { return m_footerRows; }

protected:
    void updateGeometries() override;

private:
    void reserveFooter();

    QWidget* m_footer = nullptr;
    int m_footerRows = 0;
};

// A data grid on a data set: one row per row shown, the current row following
// the data set both ways, an indicator column that marks the current row and its
// state and makes a row current when clicked, title buttons with sort markers,
// and per-cell drawing parameters.
//
// A cell editor works as the data set's own: its first change puts the row into
// edit state, the data set has it write what it holds before the row is stored or
// left, and Esc drops it. Esc without an editor cancels the pending row; only
// with nothing pending does it go on to the window.
class DataGrid : public FooterTableView, private PendingValueHolder {
    Q_OBJECT
public:
    DataGrid(DataSet* dataSet, const QList<GridColumn>& columns, QWidget* parent = nullptr);
    ~DataGrid() override;

    DataSet* dataSet() const { return m_dataSet; }
    DataSetModel* dataModel() const { return m_model; }
    const GridColumn& column(int index) const { return m_columns.at(index); }

    // Drawing parameters of one column's cells: the cell's text and its style.
    std::function<void(int column, const QString& text, QStyleOptionViewItem& option)> onGetCellParams;
    // An edited value is about to be written to the column's field.
    std::function<void(int column, const QVariant& value)> onUpdateData;
    // Drops a new row that is still unchanged when the focus leaves the grid.
    void setCancelOnExit(bool on) { m_cancelOnExit = on; }
    // Ctrl+Delete deletes the current row after the grid's own question.
    void setAllowDelete(bool on) { m_allowDelete = on; }
    // Insert, and Down on the last row, append a row.
    void setAllowAppend(bool on) { m_allowAppend = on; }
    // Titles of these columns act as buttons (sectionClicked of the header).
    void setTitleButtons(const QList<int>& columns);
    bool isTitleButton(int column) const { return m_titleButtons.contains(column); }

    // Called by the grid's delegate: an editor was opened on a cell, the user
    // changed it, its value was written to the row.
    void editorOpened(QWidget* editor, const QModelIndex& index);
    void editorChanged(QWidget* editor);
    void editorWritten(QWidget* editor);
    bool editorHasChanges(const QWidget* editor) const { return editor == m_editor && m_editorChanged; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followDataSet();
    void cancelUnchangedInsert();
    void dataSetStateChanged();
    bool holdsPendingValue() const override;
    void writePendingValue() override;

    QPointer<DataSet> m_dataSet;
    QList<GridColumn> m_columns;
    DataSetModel* m_model;
    GridDelegate* m_delegate;
    QList<int> m_titleButtons;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_editorChanged = false;
    bool m_cancelOnExit = false;
    bool m_allowDelete = false;
    bool m_allowAppend = false;
    bool m_following = false;
};

// Editors and drawing of a data grid's cells: pick lists, numbers with up-down
// buttons, lookup lists and dates, buttons drawn on the cells that have them.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DataGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString displayText(const QVariant& value, const QLocale& locale) const override;

    // The value an editor holds for its cell; false when it holds none to write.
    bool editorValue(QWidget* editor, const QModelIndex& index, QVariant& value) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // Reports the user's changes of an editor to the grid.
    void watch(QWidget* editor, GridColumn::Editor kind) const;

    DataGrid* m_grid;
    mutable bool m_loading = false;
};
