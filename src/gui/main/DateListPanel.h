#pragma once

#include <QList>
#include <QWidget>

class QStyleOptionViewItem;

class DataGrid;
class Diary;
class QAction;
class QFrame;

// The days the diary lists, at the main window's left: the current day's date
// large above the grid of dates and weekdays (Saturdays and Sundays in red).
// The date title sorts the days up, down and back to their stored order; the
// grid's context menu holds the items given (a null item is a separator).
class DateListPanel : public QWidget {
    Q_OBJECT
public:
    DateListPanel(Diary& diary, const QList<QAction*>& menuItems, QWidget* parent = nullptr);

    DataGrid* grid() const { return m_grid; }

private:
    void dateTitleClicked(int column);
    void weekdayColour(const QString& text, QColor& fontColor) const;
    void markSignedDay(int row, QStyleOptionViewItem& option) const;
    void signedDaysChanged();
    void dateEdited(const QVariant& value);

    Diary& m_diary;
    QFrame* m_shownDate = nullptr;
    DataGrid* m_grid = nullptr;
    // Sort marker of the date title: 0 none, 1 up, 2 down.
    int m_sortMarker = 0;
};
