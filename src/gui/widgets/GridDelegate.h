#pragma once

#include "gui/widgets/DataGrid.h"

#include <QStyledItemDelegate>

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
