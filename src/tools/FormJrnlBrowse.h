#pragma once

#include <QDialog>
#include <QList>

class DataSet;
class DBCtrlGrid;
class DBCtrlMemo;
class DBCtrlPanel;
class QComboBox;
class QLabel;
class QPushButton;

// Reads one memo section across the days the main window lists, four days to a
// page, in the same order and under the same query. It works on the diary's day
// data set itself, so its current day is the main window's; the main window
// returns to its own day after the browser closed.
class TJrnlBrowseForm : public QDialog {
    Q_OBJECT
public:
    explicit TJrnlBrowseForm(QWidget* parent = nullptr);

    // The section shown, 1..8.
    int curField() const { return CurField; }

    void ShowField();
    void cbQueryFieldChange();
    void btnCloseClick();

private:
    void FormCreate();
    void buildPanel(DBCtrlPanel* panel);

    int CurField = 0;
    DataSet* dsDocs = nullptr;
    QComboBox* cbQueryField = nullptr;
    QLabel* lblQueryCondition = nullptr;
    QPushButton* btnClose = nullptr;
    DBCtrlGrid* dbcgBrow = nullptr;
    QList<DBCtrlMemo*> m_memos;
};

extern TJrnlBrowseForm* JrnlBrowseForm;
