#pragma once

#include <QDialog>
#include <QList>

class DataSet;
class Diary;
struct DiaryQuery;
class PanelGrid;
class PanelGridMemo;
class PanelGridPanel;
class QComboBox;
class QLabel;
class QPushButton;

// Reads one memo section across the days the main window lists, four days to a
// page, in the same order and under the same query. It works on the diary's day
// data set itself, so its current day is the main window's; the main window
// returns to its own day after the browser closed. It opens on the query's
// section and tells the query's condition.
class SectionBrowser : public QDialog {
    Q_OBJECT
public:
    SectionBrowser(Diary& diary, const DiaryQuery& query, QWidget* parent = nullptr);

    // The section shown, 1..8.
    int section() const { return m_section; }

    void showSection();
    void sectionChosen();
    void closeBrowser();

private:
    void showQuery(const DiaryQuery& query);
    void buildPanel(PanelGridPanel* panel);

    int m_section = 0;
    DataSet* m_days;
    QComboBox* m_sections = nullptr;
    QLabel* m_condition = nullptr;
    QPushButton* m_close = nullptr;
    PanelGrid* m_panels = nullptr;
    QList<PanelGridMemo*> m_memos;
};
