#pragma once

#include <QList>
#include <QWidget>

class DataGrid;
class Diary;
class MarkedSplitter;
class PhotoPanel;
class QAction;
class QTabWidget;

// The current day at the main window's right: its weather and temperatures,
// its sections and photos on tabs, and below a splitter its crew rows, whose
// context menu holds the items given (a null item is a separator).
class DayEditor : public QWidget {
    Q_OBJECT
public:
    DayEditor(Diary& diary, const QList<QAction*>& crewMenuItems, QWidget* parent = nullptr);

    // The section of the tab shown, 1..8; on the photos' tab, the first.
    int currentSection() const;
    void showSection(int section);
    // Gives the sections above the crew rows `height` pixels, or their first
    // height when 0; the crew rows take the rest.
    void showSectionsHeight(int height);
    int sectionsHeight() const;
    DataGrid* crewGrid() const { return m_crewGrid; }

Q_SIGNALS:
    // The user dragged the splitter between the sections and the crew rows.
    void sectionsHeightChanged(int height);

private:
    QWidget* createWeatherRow();
    QWidget* createSectionTabs();
    QWidget* createCrewRows(const QList<QAction*>& menuItems);
    void warnOfMoreAttendingThanTotal();
    void showLock();

    // The height of the sections above the crew rows until a user moves the splitter.
    static constexpr int DefaultSectionsHeight = 176;

    Diary& m_diary;
    MarkedSplitter* m_splitter = nullptr;
    QTabWidget* m_sections = nullptr;
    PhotoPanel* m_photos = nullptr;
    DataGrid* m_crewGrid = nullptr;
};
