#pragma once

#include <QList>
#include <QWidget>

class DataSet;
class QToolButton;

// A row of flat tool buttons that move through, edit, store and re-read a data
// set. Each button is enabled only while its action applies to the data set's
// state: post and cancel while a row is being edited, edit while none is, and
// so on.
class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    // The buttons shown, left to right.
    RecordNavigator(DataSet* dataSet, const QList<Button>& buttons, QWidget* parent = nullptr);

    DataSet* dataSet() const { return m_dataSet; }
    // The button shown for an action; nullptr when it is not shown.
    QToolButton* button(Button which) const;
    // Hints of the buttons shown, in their order.
    void setHints(const QStringList& hints);
    // Delete asks "删除记录吗？" first; on by default.
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    bool confirmDelete() const { return m_confirmDelete; }
    // Whether an action applies to the data set's state now.
    bool isActionEnabled(Button which) const;
    // Carries out an action as its button does, also when the button is not
    // shown; an action that does not apply now does nothing. Errors are shown
    // in the error box.
    void click(Button which);

private:
    void updateButtons();
    void run(Button which);
    void refreshDataSet();

    DataSet* m_dataSet;
    QList<std::pair<Button, QToolButton*>> m_buttons;
    bool m_confirmDelete = true;
};
