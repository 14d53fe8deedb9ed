#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSize>
#include <functional>
#include <vector>

class DataSet;
class PanelGrid;
class QScrollBar;

// One panel of a panel grid. The controls built on it show the data set row the
// panel stands for, which need not be the current one; only the current row can
// be edited, so an editor makes its panel's row current before it writes.
class PanelGridPanel : public QWidget {
    Q_OBJECT
public:
    PanelGridPanel(PanelGrid* grid, int index);

    PanelGrid* grid() const { return m_grid; }
    DataSet* dataSet() const;
    // Position on the page, 0 at the top.
    int index() const { return m_index; }
    // The row shown, or -1 when the panel is empty.
    int row() const { return m_row; }
    bool isCurrent() const;
    // Moves the data set to the panel's row; false when the panel is empty or
    // the pending row could not be stored (the error has been shown).
    bool makeCurrent();

    // Controls register how they show their value; it runs whenever the panel
    // shows another row or its row changed.
    void addView(std::function<void()> show);
    void refresh();

private:
    friend class PanelGrid;
    void setRow(int row);
    void setSelected(bool selected, const QColor& colour);

    PanelGrid* m_grid;
    int m_index;
    int m_row = -1;
    std::vector<std::function<void()>> m_views;
};

// Read-only text of one field of its panel's row.
class PanelGridText : public QLabel {
    Q_OBJECT
public:
    PanelGridText(PanelGridPanel* panel, const QString& fieldName, QWidget* parent);

private:
    PanelGridPanel* m_panel;
    QString m_fieldName;
};

// Multi-line text of a memo field of its panel's row, stored with CR LF line
// ends. Typing makes the panel's row current and puts it into edit state; the
// row is stored when the cursor moves or the data is saved.
class PanelGridMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    PanelGridMemo(PanelGridPanel* panel, const QString& fieldName, QWidget* parent);

    const QString& fieldName() const { return m_fieldName; }
    // Shows another field of the same rows.
    void setFieldName(const QString& fieldName);

private:
    void showValue();
    void write();

    PanelGridPanel* m_panel;
    QString m_fieldName;
    bool m_showing = false;
    bool m_writing = false;
};

// A data-aware grid of panels: one column of a fixed number of panels per page,
// each showing one of consecutive rows of a data set. The data set's current row
// is the selected panel, and scrolling moves the data set. Only the panels of
// one page exist, so a data set of any size costs the same.
//
// While the grid itself has the focus it browses: Up and Down move by a row,
// Page Up and Page Down by a page, Home and End to the first and last row,
// Insert and Ctrl+Insert add a row (the data set only adds at the end, with its
// own defaults), Ctrl+Delete deletes the current row without a question, Esc
// cancels a pending edit, and Enter or F2 start editing in the selected panel.
// While an editor has the focus it keeps the keys it uses for text; F2 goes back
// to browsing and Esc cancels the pending edit and goes back.
class PanelGrid : public QFrame {
    Q_OBJECT
public:
    // Builds the controls of one panel; called once for each panel.
    using PanelFactory = std::function<void(PanelGridPanel* panel)>;

    PanelGrid(DataSet* dataSet, int rowCount, const QSize& panelSize, const PanelFactory& factory,
              QWidget* parent = nullptr);

    DataSet* dataSet() const { return m_dataSet; }
    // Panels per page.
    int rowCount() const { return static_cast<int>(m_panels.size()); }
    PanelGridPanel* panel(int index) const { return m_panels.at(static_cast<size_t>(index)); }
    // The row shown in the top panel.
    int topRow() const { return m_top; }
    QScrollBar* scrollBar() const { return m_scrollBar; }

    // Background of the selected panel; invalid for none.
    void setSelectedColor(const QColor& colour);

    // Whether an editor of a panel has the focus.
    bool isEditing() const;
    // Gives the focus to the first editor of the selected panel, or back to the grid.
    void setEditing(bool editing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void follow();
    void refreshRow(int row);
    void moveTo(int row, int topShift = 0);
    void addRow();
    void deleteRow();
    void cancelEdit();
    PanelGridPanel* panelOf(QObject* object) const;

    DataSet* m_dataSet;
    std::vector<PanelGridPanel*> m_panels;
    QSize m_panelSize;
    QScrollBar* m_scrollBar;
    QColor m_selectedColor;
    int m_top = 0;
    bool m_following = false;
};
