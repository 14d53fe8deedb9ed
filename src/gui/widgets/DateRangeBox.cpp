/*
 * Builds a group box that offers either a date range, through two calendar-popup date edits, or
 * the days listed now, laid out per Style. Toggling the range button enables or disables the edits
 * and emits choiceChanged, and a change to either date emits datesChanged with both dates. The
 * listed button has no text until setListedCount gives it one.
 */
#include "gui/widgets/DateRangeBox.h"

#include "core/DateText.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

DateRangeBox::DateRangeBox(Style style, QWidget* parent) : QGroupBox(QStringLiteral("日记"), parent) {
    const bool labelled = style == Style::Labelled;
    m_range = new QRadioButton(labelled ? QStringLiteral("日期范围(&R)") : QStringLiteral("日期范围(&R)："), this);
    m_range->setObjectName(QStringLiteral("rbRange"));
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("deFrom"));
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("deTo"));
    for (QDateEdit* edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
        edit->setCalendarPopup(true);
    }
    m_listed = new QRadioButton(this);
    m_listed->setObjectName(QStringLiteral("rbShown"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_range, 0, 0);
    if (labelled) {
        auto* fromLabel = new QLabel(QStringLiteral("从(&F)"), this);
        fromLabel->setBuddy(m_from);
        auto* toLabel = new QLabel(QStringLiteral("至(&T)"), this);
        toLabel->setBuddy(m_to);
        layout->addWidget(fromLabel, 0, 1);
        layout->addWidget(m_from, 0, 2);
        layout->addWidget(toLabel, 0, 3);
        layout->addWidget(m_to, 0, 4);
        layout->addWidget(m_listed, 1, 0, 1, 5);
        // Stretching the empty column after the last edit keeps labels and edits at their natural
        // width and puts spare width at the right.
        layout->setColumnStretch(5, 1);
    } else {
        layout->addWidget(m_from, 0, 1);
        layout->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
        layout->addWidget(m_to, 0, 3);
        layout->addWidget(m_listed, 1, 0, 1, 4);
        // Inline, the two edit columns share any spare width equally.
        layout->setColumnStretch(1, 1);
        layout->setColumnStretch(3, 1);
    }

    // Checked before the connection below, so construction emits nothing and the edits stay
    // enabled.
    m_range->setChecked(true);
    // Only the range button is watched: the two radio buttons share a parent and are
    // auto-exclusive, so choosing the listed one unchecks this one and arrives here as false.
    connect(m_range, &QRadioButton::toggled, this, [this](bool byRange) {
        m_from->setEnabled(byRange);
        m_to->setEnabled(byRange);
        Q_EMIT choiceChanged(byRange ? Range : Listed);
    });
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, [this] { Q_EMIT datesChanged(from(), to()); });
}

DateRangeBox::Choice DateRangeBox::choice() const {
    return m_range->isChecked() ? Range : Listed;
}

QDate DateRangeBox::from() const {
    return m_from->date();
}

QDate DateRangeBox::to() const {
    return m_to->date();
}

void DateRangeBox::setDates(QDate from, QDate to) {
    m_from->setDate(from);
    m_to->setDate(to);
}

void DateRangeBox::setListedCount(qsizetype entries, qsizetype dates) {
    m_listed->setText(QStringLiteral("当前列出的日记(&L)（%1）").arg(diaryCountText(entries, dates)));
    m_listed->setEnabled(entries > 0);
}
