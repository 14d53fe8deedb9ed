#pragma once

#include "gui/widgets/FooterTableView.h"
#include "store/DataSet.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QStyleOptionViewItem>
#include <functional>
#include <tuple>

class QAction;
class DataSetModel;
class GridDelegate;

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
    std::function<void(int row, int column, const QString& text, QStyleOptionViewItem& option)> onGetCellParams;
    // An edited value is about to be written to the column's field.
    std::function<void(int column, const QVariant& value)> onUpdateData;
    // Drops a new row that is still unchanged when the focus leaves the grid.
    void setCancelOnExit(bool on) { m_cancelOnExit = on; }
    // Ctrl+Delete deletes the current row after the grid's own question.
    void setAllowDelete(bool on) { m_allowDelete = on; }
    // Insert, and Down on the last row, append a row.
    void setAllowAppend(bool on) { m_allowAppend = on; }
    // A read-only grid shows its rows and moves between them, and takes no
    // edit, append or delete from keys or clicks.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    // Whether keys and clicks open a cell's editor; rows may still be added.
    void setCellsEditable(bool editable);
    // Titles of these columns act as buttons (sectionClicked of the header).
    void setTitleButtons(const QList<int>& columns);
    // A right click on the rows opens a menu (objectName menuName) of the
    // items given; a null item is a separator.
    void setContextMenuItems(const QString& menuName, const QList<QAction*>& items);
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
    bool m_readOnly = false;
};
