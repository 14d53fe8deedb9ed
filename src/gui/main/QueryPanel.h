#pragma once

#include "store/KeywordHistory.h"

#include <QFrame>

class Diary;
class QComboBox;
class QDateEdit;
class QRadioButton;

// The query panel below the diary: the range (every day, a day of the week, or
// dates), the section and the keyword. 查询 lists the diary's days that match,
// keeps the keyword in the user's history and says what was asked.
class QueryPanel : public QFrame {
    Q_OBJECT
public:
    // The condition text of the whole diary.
    static const QString AllDiaries;

    explicit QueryPanel(Diary& diary, QWidget* parent = nullptr);

    // Back to every day, as at the start.
    void reset();
    // The keyword history of the user signed in, offered in the keyword box and
    // added to by 查询. Raises DataError when the file cannot be read.
    void setKeywordHistory(const KeywordHistory& history);

Q_SIGNALS:
    // The days were listed: the section asked (0 for every section) and the
    // condition as the status bar tells it.
    void queried(int section, const QString& condition);

private:
    void showRangePanel(QFrame* panel);
    void allDaysChosen();
    void weekdayChosen();
    void datesChosen();
    void weekdayListOpened();
    void runQuery();
    QString conditionText() const;

    Diary& m_diary;
    KeywordHistory m_history;
    QRadioButton* m_allDays = nullptr;
    QRadioButton* m_byWeekday = nullptr;
    QRadioButton* m_byDates = nullptr;
    QFrame* m_allDaysPanel = nullptr;
    QFrame* m_weekdayPanel = nullptr;
    QFrame* m_datesPanel = nullptr;
    QComboBox* m_weekday = nullptr;
    QDateEdit* m_fromDate = nullptr;
    QDateEdit* m_toDate = nullptr;
    QComboBox* m_section = nullptr;
    QComboBox* m_keyword = nullptr;
};
