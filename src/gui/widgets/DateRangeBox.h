#pragma once

#include <QDate>
#include <QGroupBox>

class QDateEdit;
class QRadioButton;

// The 日记 group of a window that works on some of the diary's days: the
// days of a date range (日期范围(&R), rbRange, with the date edits deFrom and
// deTo) or the days the main window lists now (当前列出的日记(&L), rbShown).
// The date edits are enabled only while the range is chosen, which it is at
// first.
class DateRangeBox : public QGroupBox {
    Q_OBJECT
public:
    enum Choice { Range, Listed };
    Q_ENUM(Choice)

    // How the range reads.
    enum class Style {
        // 日期范围(&R)  从(&F) [date] 至(&T) [date], each edit the buddy of its
        // label and as wide as it needs.
        Labelled,
        // 日期范围(&R)：[date] 至 [date], the edits sharing the width.
        Inline,
    };

    explicit DateRangeBox(Style style, QWidget* parent = nullptr);

    Choice choice() const;
    QDate from() const;
    QDate to() const;
    void setDates(QDate from, QDate to);
    // The number of entries and dates the main window lists, shown with their
    // choice; without entries it cannot be chosen.
    void setListedCount(qsizetype entries, qsizetype dates);

Q_SIGNALS:
    void choiceChanged(DateRangeBox::Choice choice);
    void datesChanged(QDate from, QDate to);

private:
    QRadioButton* m_range;
    QRadioButton* m_listed;
    QDateEdit* m_from;
    QDateEdit* m_to;
};
