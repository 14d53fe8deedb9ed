/*
 * Lays out the query bar at fixed pixel positions. Three radio buttons choose which of three
 * stacked panels is visible: every day, a day of the week, or a date range. A section box and an
 * editable keyword box complete the condition. 查询 turns the widgets into a mode, a weekday,
 * UTC-midnight dates, a section index and a keyword for Diary::setFilter, records the keyword in
 * the history when the history has a path, and emits queried with a readable condition. Opening
 * the weekday list picks the weekday range by itself.
 */
#include "gui/main/QueryPanel.h"

#include "core/DateText.h"
#include "core/Sections.h"
#include "gui/widgets/Artwork.h"
#include "gui/widgets/ErrorBox.h"
#include "store/Diary.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace {

// A drop-down list that tells when its list is opened.
class DropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called, when set, just before the list pops up.
    std::function<void()> onDropDown;

    void showPopup() override {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
};

QFrame* bevelledPanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    return panel;
}

} // namespace

// Also the caption of the all-days panel and the whole condition text when every day is queried
// with no keyword.
const QString QueryPanel::AllDiaries = QStringLiteral("全部日记");

QueryPanel::QueryPanel(Diary& diary, QWidget* parent) : QFrame(parent), m_diary(diary) {
    setObjectName(QStringLiteral("pnlCommand"));
    // The children are placed by absolute coordinates reaching down to y=76, so the height is
    // fixed rather than laid out.
    setFixedHeight(82);

    auto* gbFilterCondition = new QGroupBox(QStringLiteral("查询范围(&S)："), this);
    gbFilterCondition->setObjectName(QStringLiteral("gbFilterCondition"));
    gbFilterCondition->setGeometry(8, 3, 297, 41);
    m_allDays = new QRadioButton(QStringLiteral("全部日记"), gbFilterCondition);
    m_allDays->setObjectName(QStringLiteral("rbAll"));
    m_allDays->setGeometry(8, 17, 89, 17);
    m_byWeekday = new QRadioButton(QStringLiteral("按星期几"), gbFilterCondition);
    m_byWeekday->setObjectName(QStringLiteral("rbByDayofWeek"));
    m_byWeekday->setGeometry(104, 17, 89, 17);
    m_byDates = new QRadioButton(QStringLiteral("按年月"), gbFilterCondition);
    m_byDates->setObjectName(QStringLiteral("rbByYear"));
    m_byDates->setGeometry(200, 16, 89, 17);
    connect(m_allDays, &QRadioButton::clicked, this, &QueryPanel::allDaysChosen);
    connect(m_byWeekday, &QRadioButton::clicked, this, &QueryPanel::weekdayChosen);
    connect(m_byDates, &QRadioButton::clicked, this, &QueryPanel::datesChosen);

    // All three range panels occupy the same rectangle at (8,49). The constructor hides none of
    // them; reset() or a radio click decides which one shows.
    m_allDaysPanel = bevelledPanel("pnlAll", this);
    m_allDaysPanel->setGeometry(8, 49, 297, 27);
    auto* allCaption = new QLabel(AllDiaries, m_allDaysPanel);
    allCaption->setAlignment(Qt::AlignCenter);
    allCaption->setGeometry(0, 0, 297, 27);

    m_weekdayPanel = bevelledPanel("pnlDayofWeek", this);
    m_weekdayPanel->setGeometry(8, 49, 297, 27);
    (new QLabel(QStringLiteral("请选择星期几："), m_weekdayPanel))->move(25, 8);
    auto* dayOfWeek = new DropDownComboBox(m_weekdayPanel);
    // Dropping down the weekday list switches the range to weekday at once, so picking a day needs
    // no radio click first.
    dayOfWeek->onDropDown = [this] { weekdayListOpened(); };
    m_weekday = dayOfWeek;
    m_weekday->setObjectName(QStringLiteral("cbDayofWeek"));
    m_weekday->setGeometry(111, 4, 65, 20);
    // Index 0 is Monday. runQuery passes currentIndex()+1, so Monday goes to the filter as 1 and
    // Sunday as 7.
    m_weekday->addItems({QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                         QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                         QStringLiteral("星期日")});
    m_weekday->setCurrentIndex(0);

    m_datesPanel = bevelledPanel("pnlYear", this);
    m_datesPanel->setGeometry(8, 49, 297, 27);
    (new QLabel(QStringLiteral("从"), m_datesPanel))->move(24, 8);
    (new QLabel(QStringLiteral("到"), m_datesPanel))->move(160, 8);
    const auto datePicker = [this](const char* name, int x, int width, const QDate& date) {
        auto* picker = new QDateEdit(date, m_datesPanel);
        picker->setObjectName(QLatin1String(name));
        picker->setGeometry(x, 4, width, 20);
        picker->setCalendarPopup(true);
        // The long date form of the Chinese interface, in a font a little smaller
        // where the widest date would not fit the picker's width.
        picker->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
        QFont font = picker->font();
        while (picker->sizeHint().width() > width && font.pixelSize() > 9) {
            font.setPixelSize(font.pixelSize() - 1);
            picker->setFont(font);
        }
        return picker;
    };
    // By default the range is the whole of 2002.
    m_fromDate = datePicker("dtpSDate", 43, 105, QDate(2002, 1, 1));
    m_toDate = datePicker("dtpFDate", 184, 106, QDate(2002, 12, 31));

    auto* imgPlus1 = new QLabel(this);
    imgPlus1->setObjectName(QStringLiteral("imgPlus1"));
    imgPlus1->setGeometry(304, 53, 20, 20);
    imgPlus1->setScaledContents(true);
    imgPlus1->setPixmap(Artwork::plusSign());
    m_section = new QComboBox(this);
    m_section->setObjectName(QStringLiteral("cbQueryField"));
    m_section->setGeometry(321, 52, 78, 20);
    // Index 0, <全部>, means every section. Indexes 1 to SectionCount match the numbers given to
    // sectionCaption, and the index goes to setFilter and to queried as it is.
    m_section->addItem(QStringLiteral("<全部>"));
    for (int section = 1; section <= SectionCount; ++section)
        m_section->addItem(sectionCaption(section));
    m_section->setCurrentIndex(0);
    auto* imgPlus2 = new QLabel(this);
    imgPlus2->setObjectName(QStringLiteral("imgPlus2"));
    imgPlus2->setGeometry(398, 52, 20, 20);
    imgPlus2->setScaledContents(true);
    imgPlus2->setPixmap(Artwork::plusSign());
    auto* lblKeyWord = new QLabel(QStringLiteral("关键字："), this);
    lblKeyWord->setObjectName(QStringLiteral("lblKeyWord"));
    lblKeyWord->move(416, 37);
    m_keyword = new QComboBox(this);
    m_keyword->setObjectName(QStringLiteral("cbKeyWord"));
    m_keyword->setEditable(true);
    // NoInsert keeps typed keywords out of the list; only the history fills it, in
    // setKeywordHistory and runQuery.
    m_keyword->setInsertPolicy(QComboBox::NoInsert);
    // The history is offered, never written over what was typed: suggestions in
    // a pop-up, and only a keyword matched letter for letter counts as chosen.
    m_keyword->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_keyword->completer()->setCaseSensitivity(Qt::CaseSensitive);
    m_keyword->setGeometry(414, 52, 145, 20);
    auto* btnQuery = new QPushButton(QStringLiteral("查询(&Q)"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnQuery->setGeometry(559, 51, 58, 21);
    // The query runs inside guarded, so a failure from the history or the filter goes through that
    // wrapper rather than straight out of the click handler.
    connect(btnQuery, &QPushButton::clicked, this, [this] { guarded([this] { runQuery(); }); });
}

void QueryPanel::reset() {
    // setChecked does not emit clicked, so the matching panel is shown explicitly.
    m_allDays->setChecked(true);
    showRangePanel(m_allDaysPanel);
}

void QueryPanel::setKeywordHistory(const KeywordHistory& history) {
    m_history = history;
    // Refills the box from the history and then leaves it blank with nothing chosen, so no earlier
    // text stays in it.
    m_keyword->clear();
    m_keyword->addItems(history.keywords());
    m_keyword->setCurrentIndex(-1);
    m_keyword->clearEditText();
}

void QueryPanel::showRangePanel(QFrame* panel) {
    // Shows the given panel and hides the other two.
    for (QFrame* p : {m_allDaysPanel, m_weekdayPanel, m_datesPanel})
        p->setVisible(p == panel);
}

void QueryPanel::allDaysChosen() {
    showRangePanel(m_allDaysPanel);
}

void QueryPanel::weekdayChosen() {
    showRangePanel(m_weekdayPanel);
}

void QueryPanel::datesChosen() {
    showRangePanel(m_datesPanel);
}

void QueryPanel::weekdayListOpened() {
    // setChecked does not emit clicked, so weekdayChosen is called directly to swap the panel.
    m_byWeekday->setChecked(true);
    weekdayChosen();
}

void QueryPanel::runQuery() {
    // Mode 0 is every day, 1 a day of the week, 2 the date range.
    int mode = 0;
    if (m_byWeekday->isChecked())
        mode = 1;
    if (m_byDates->isChecked())
        mode = 2;
    const QString keyword = m_keyword->currentText();
    // A keyword is recorded only when one was typed and the history has a file. add returns the
    // new list, which replaces the box's items; the typed text is then put back, because clear()
    // wiped it.
    if (!keyword.isEmpty() && !m_history.path().isEmpty()) {
        const QStringList keywords = m_history.add(keyword);
        m_keyword->clear();
        m_keyword->addItems(keywords);
        m_keyword->setEditText(keyword);
    }
    // Each picked date becomes 00:00 UTC of that day, e.g. 31 Dec 2002 gives 2002-12-31 00:00 UTC.
    const auto midnight = [](const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::UTC); };
    // The weekday and both dates are passed in every mode, together with the mode itself.
    m_diary.setFilter(mode, m_weekday->currentIndex() + 1, midnight(m_fromDate->date()), midnight(m_toDate->date()),
                      m_section->currentIndex(), keyword);
    // Emitted only after the filter is set, with the same section index that went to setFilter.
    Q_EMIT queried(m_section->currentIndex(), conditionText());
}

// Builds the status text from the widgets. For example, weekday 星期三 with keyword 雨 and every
// section gives "星期三"的日记，关键字："雨".
QString QueryPanel::conditionText() const {
    const QString q = QStringLiteral("\"");
    const QString keyword = m_keyword->currentText();
    const int section = m_section->currentIndex();
    QString range;
    QString comma = QStringLiteral("，");
    if (m_byWeekday->isChecked()) {
        range = q + m_weekday->currentText() + q + QStringLiteral("的日记");
        // Only this form has an ASCII comma before the section.
        if (section > 0)
            comma = QStringLiteral(",");
    } else if (m_byDates->isChecked()) {
        range = QStringLiteral("从") + q + shortDateText(m_fromDate->date()) + q + QStringLiteral("到") + q +
                shortDateText(m_toDate->date()) + q + QStringLiteral("的日记");
    } else {
        range = AllDiaries;
    }
    // With no keyword only the range is told, and a chosen section is not mentioned.
    if (keyword.isEmpty())
        return range;
    if (section == 0)
        return range + comma + QStringLiteral("关键字：") + q + keyword + q;
    return range + comma + QStringLiteral("<") + m_section->currentText() + QStringLiteral(">字段包含关键字：") + q +
           keyword + q;
}
