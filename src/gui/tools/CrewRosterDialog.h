#pragma once

#include <QDialog>

class DataGrid;
class Diary;
class RecordNavigator;

// Keeps the roster of the project's work crews: their names, sizes and persons
// in charge. It edits the diary's roster data set in place.
class CrewRosterDialog : public QDialog {
    Q_OBJECT
public:
    explicit CrewRosterDialog(Diary& diary, QWidget* parent = nullptr);

    void deleteCrew();
    void closeRoster();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DataGrid* m_grid;
    RecordNavigator* m_navigator;
    Diary& m_diary;
};
