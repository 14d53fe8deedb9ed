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

const QString QueryPanel::AllDiaries = QStringLiteral("全部日记");

QueryPanel::QueryPanel(Diary& diary, QWidget* parent) : QFrame(parent), m_diary(diary) {
    setObjectName(QStringLiteral("pnlCommand"));
    setFixedHeight(82);

    auto* gbFilterCondition = new QGroupBox(QStringLiteral("查询范围(&S)："), this);
    gbFilterCondition->setObjectName(QStringLiteral("gbFilterCondition"));
    gbFilterCondition->setGeometry(8, 3, 297, 41);
    rbAll = new QRadioButton(QStringLiteral("全部日记"), gbFilterCondition);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    rbAll->setGeometry(8, 17, 89, 17);
    rbByDayofWeek = new QRadioButton(QStringLiteral("按星期几"), gbFilterCondition);
    rbByDayofWeek->setObjectName(QStringLiteral("rbByDayofWeek"));
    rbByDayofWeek->setGeometry(104, 17, 89, 17);
    rbByYear = new QRadioButton(QStringLiteral("按年月"), gbFilterCondition);
    rbByYear->setObjectName(QStringLiteral("rbByYear"));
    rbByYear->setGeometry(200, 16, 89, 17);
    connect(rbAll, &QRadioButton::clicked, this, &QueryPanel::rbAllClick);
    connect(rbByDayofWeek, &QRadioButton::clicked, this, &QueryPanel::rbByDayofWeekClick);
    connect(rbByYear, &QRadioButton::clicked, this, &QueryPanel::rbByYearClick);

    pnlAll = bevelledPanel("pnlAll", this);
    pnlAll->setGeometry(8, 49, 297, 27);
    auto* allCaption = new QLabel(AllDiaries, pnlAll);
    allCaption->setAlignment(Qt::AlignCenter);
    allCaption->setGeometry(0, 0, 297, 27);

    pnlDayofWeek = bevelledPanel("pnlDayofWeek", this);
    pnlDayofWeek->setGeometry(8, 49, 297, 27);
    (new QLabel(QStringLiteral("请选择星期几："), pnlDayofWeek))->move(25, 8);
    auto* dayOfWeek = new DropDownComboBox(pnlDayofWeek);
    dayOfWeek->onDropDown = [this] { cbDayofWeekDropDown(); };
    cbDayofWeek = dayOfWeek;
    cbDayofWeek->setObjectName(QStringLiteral("cbDayofWeek"));
    cbDayofWeek->setGeometry(111, 4, 65, 20);
    cbDayofWeek->addItems({QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                           QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                           QStringLiteral("星期日")});
    cbDayofWeek->setCurrentIndex(0);

    pnlYear = bevelledPanel("pnlYear", this);
    pnlYear->setGeometry(8, 49, 297, 27);
    (new QLabel(QStringLiteral("从"), pnlYear))->move(24, 8);
    (new QLabel(QStringLiteral("到"), pnlYear))->move(160, 8);
    const auto datePicker = [this](const char* name, int x, int width, const QDate& date) {
        auto* picker = new QDateEdit(date, pnlYear);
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
    dtpSDate = datePicker("dtpSDate", 43, 105, QDate(2002, 1, 1));
    dtpFDate = datePicker("dtpFDate", 184, 106, QDate(2002, 12, 31));

    auto* imgPlus1 = new QLabel(this);
    imgPlus1->setObjectName(QStringLiteral("imgPlus1"));
    imgPlus1->setGeometry(304, 53, 20, 20);
    imgPlus1->setScaledContents(true);
    imgPlus1->setPixmap(Artwork::plusSign());
    cbQueryField = new QComboBox(this);
    cbQueryField->setObjectName(QStringLiteral("cbQueryField"));
    cbQueryField->setGeometry(321, 52, 78, 20);
    cbQueryField->addItem(QStringLiteral("<全部>"));
    for (int section = 1; section <= SectionCount; ++section)
        cbQueryField->addItem(sectionCaption(section));
    cbQueryField->setCurrentIndex(0);
    auto* imgPlus2 = new QLabel(this);
    imgPlus2->setObjectName(QStringLiteral("imgPlus2"));
    imgPlus2->setGeometry(398, 52, 20, 20);
    imgPlus2->setScaledContents(true);
    imgPlus2->setPixmap(Artwork::plusSign());
    auto* lblKeyWord = new QLabel(QStringLiteral("关键字："), this);
    lblKeyWord->setObjectName(QStringLiteral("lblKeyWord"));
    lblKeyWord->move(416, 37);
    cbKeyWord = new QComboBox(this);
    cbKeyWord->setObjectName(QStringLiteral("cbKeyWord"));
    cbKeyWord->setEditable(true);
    cbKeyWord->setInsertPolicy(QComboBox::NoInsert);
    // The history is offered, never written over what was typed: suggestions in
    // a pop-up, and only a keyword matched letter for letter counts as chosen.
    cbKeyWord->completer()->setCompletionMode(QCompleter::PopupCompletion);
    cbKeyWord->completer()->setCaseSensitivity(Qt::CaseSensitive);
    cbKeyWord->setGeometry(414, 52, 145, 20);
    auto* btnQuery = new QPushButton(QStringLiteral("查询(&Q)"), this);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnQuery->setGeometry(559, 51, 58, 21);
    connect(btnQuery, &QPushButton::clicked, this, [this] { Guarded([this] { btnQueryClick(); }); });
}

void QueryPanel::reset() {
    rbAll->setChecked(true);
    showRangePanel(pnlAll);
}

void QueryPanel::setKeywordHistory(const KeywordHistory& history) {
    m_history = history;
    cbKeyWord->clear();
    cbKeyWord->addItems(history.keywords());
    cbKeyWord->setCurrentIndex(-1);
    cbKeyWord->clearEditText();
}

void QueryPanel::showRangePanel(QFrame* panel) {
    for (QFrame* p : {pnlAll, pnlDayofWeek, pnlYear})
        p->setVisible(p == panel);
}

void QueryPanel::rbAllClick() {
    showRangePanel(pnlAll);
}

void QueryPanel::rbByDayofWeekClick() {
    showRangePanel(pnlDayofWeek);
}

void QueryPanel::rbByYearClick() {
    showRangePanel(pnlYear);
}

void QueryPanel::cbDayofWeekDropDown() {
    rbByDayofWeek->setChecked(true);
    rbByDayofWeekClick();
}

void QueryPanel::btnQueryClick() {
    int mode = 0;
    if (rbByDayofWeek->isChecked())
        mode = 1;
    if (rbByYear->isChecked())
        mode = 2;
    const QString keyword = cbKeyWord->currentText();
    if (!keyword.isEmpty() && !m_history.path().isEmpty()) {
        m_history.add(keyword);
        const QStringList keywords = m_history.keywords();
        cbKeyWord->clear();
        cbKeyWord->addItems(keywords);
        cbKeyWord->setEditText(keyword);
    }
    const auto midnight = [](const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::UTC); };
    m_diary.setFilter(mode, cbDayofWeek->currentIndex() + 1, midnight(dtpSDate->date()), midnight(dtpFDate->date()),
                      cbQueryField->currentIndex(), keyword);
    Q_EMIT queried(cbQueryField->currentIndex(), conditionText());
}

QString QueryPanel::conditionText() const {
    const QString q = QStringLiteral("\"");
    const QString keyword = cbKeyWord->currentText();
    const int section = cbQueryField->currentIndex();
    QString range;
    QString comma = QStringLiteral("，");
    if (rbByDayofWeek->isChecked()) {
        range = q + cbDayofWeek->currentText() + q + QStringLiteral("的日记");
        // Only this form has an ASCII comma before the section.
        if (section > 0)
            comma = QStringLiteral(",");
    } else if (rbByYear->isChecked()) {
        range = QStringLiteral("从") + q + shortDateText(dtpSDate->date()) + q + QStringLiteral("到") + q +
                shortDateText(dtpFDate->date()) + q + QStringLiteral("的日记");
    } else {
        range = AllDiaries;
    }
    if (keyword.isEmpty())
        return range;
    if (section == 0)
        return range + comma + QStringLiteral("关键字：") + q + keyword + q;
    return range + comma + QStringLiteral("<") + cbQueryField->currentText() + QStringLiteral(">字段包含关键字：") + q +
           keyword + q;
}
