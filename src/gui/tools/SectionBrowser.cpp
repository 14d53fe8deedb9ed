/*
 * Shows the diary's days through a PanelGrid that works directly on the diary's day data set. Each
 * page holds four panels built by buildPanel(): fixed day fields on the left and one memo on the
 * right. The memo's field is the chosen section. Every memo is collected in m_memos, so
 * showSection() can point all of them at another section when the combo box changes. The
 * constructor takes its first section and condition from the query through showQuery().
 */
#include "gui/tools/SectionBrowser.h"

#include "core/Sections.h"
#include "core/Session.h"
#include "gui/widgets/PanelGrid.h"
#include "reports/Fonts.h"
#include "store/Diary.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

const QColor Maroon(0x80, 0x00, 0x00);
const QColor Navy(0x00, 0x00, 0x80);
const QColor Teal(0x00, 0x80, 0x80);

// Each panel is 694 by 131 pixels. The left 185 pixels hold the day's information, which leaves
// 694 - 185 = 509 pixels for the memo.
constexpr int PanelsPerPage = 4;
constexpr int PanelWidth = 694;
constexpr int PanelHeight = 131;
constexpr int InfoWidth = 185;

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The label is sized to its text, so only its top-left corner is given.
QLabel* caption(const QString& text, QWidget* parent, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A navy field value of the panel's day.
PanelGridText* value(PanelGridPanel* panel, const char* field, const char* name, QWidget* parent, int x, int y,
                     int width) {
    auto* text = new PanelGridText(panel, QString::fromLatin1(field), parent);
    text->setObjectName(QLatin1String(name));
    setTextColour(text, Navy);
    // The width is given by the caller and the height follows the font, through the size hint.
    text->setGeometry(x, y, width, text->sizeHint().height());
    return text;
}

} // namespace

SectionBrowser::SectionBrowser(Diary& diary, const DiaryQuery& query, QWidget* parent)
    : QDialog(parent), m_days(diary.days()) {
    setObjectName(QStringLiteral("SectionBrowser"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("浏览日记"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // The top strip takes 49 pixels and the grid gets the remaining 576 - 49 = 527. Four panels of
    // 131 pixels make 524, which fits inside that.
    setFixedSize(710, 576);
    // The dialog is centred on the primary screen's available area only when a primary screen
    // exists.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setGeometry(0, 0, width(), 49);

    caption(QStringLiteral("当前浏览内容："), pnlTop, 8, 18);
    m_sections = new QComboBox(pnlTop);
    m_sections->setObjectName(QStringLiteral("cbQueryField"));
    // Sections are numbered from 1, so combo index i stands for section i + 1.
    for (int section = 1; section <= SectionCount; ++section)
        m_sections->addItem(sectionCaption(section));
    m_sections->setGeometry(94, 14, 100, 21);

    caption(QStringLiteral("查询条件："), pnlTop, 210, 18);
    auto* pnlQuery = new QFrame(pnlTop);
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    pnlQuery->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlQuery->setGeometry(272, 5, 338, 39);
    m_condition = new QLabel(pnlQuery);
    m_condition->setObjectName(QStringLiteral("lblQueryCondition"));
    m_condition->setWordWrap(true);
    m_condition->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The condition label fills the sunken frame's contents, less 2 pixels on each side.
    m_condition->setGeometry(pnlQuery->contentsRect().adjusted(2, 0, -2, 0));
    setTextColour(m_condition, Teal);

    m_close = new QPushButton(QStringLiteral("关闭(&C)"), pnlTop);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setGeometry(624, 12, 75, 25);
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &SectionBrowser::closeBrowser);

    // The grid calls the builder for each panel it creates, and the builder adds that panel's memo
    // to m_memos.
    m_panels = new PanelGrid(
        m_days, PanelsPerPage, QSize(PanelWidth, PanelHeight), [this](PanelGridPanel* panel) { buildPanel(panel); },
        this);
    m_panels->setObjectName(QStringLiteral("dbcgBrow"));
    m_panels->setGeometry(0, 49, width(), height() - 49);
    m_panels->setSelectedColor(QColor(0xE8, 0xEE, 0xF6));

    // Runs before currentIndexChanged is connected, so setting the combo box here does not call
    // sectionChosen() and the section is applied only once.
    showQuery(query);
    connect(m_sections, &QComboBox::currentIndexChanged, this, &SectionBrowser::sectionChosen);
}

// One day: date, weekday, temperatures and weather on the left, the section's
// text beside them.
void SectionBrowser::buildPanel(PanelGridPanel* panel) {
    // Object names count from 1: the panel with index 0 is named pnlDay1.
    panel->setObjectName(QStringLiteral("pnlDay%1").arg(panel->index() + 1));

    auto* pnlInfo = new QFrame(panel);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pnlInfo->setGeometry(0, 0, InfoWidth, PanelHeight);

    auto* date = new PanelGridText(panel, QStringLiteral("hd_date"), pnlInfo);
    date->setObjectName(QStringLiteral("dateText"));
    date->setFont(Fonts::font(QStringLiteral("宋体"), 16, QFont::Bold));
    setTextColour(date, Maroon);
    date->setGeometry(8, 6, 104, 20);
    caption(QStringLiteral("星期"), pnlInfo, 118, 10);
    value(panel, "hd_dayofweek", "dayOfWeekText", pnlInfo, 146, 10, 30);

    auto* gbTemp = new QGroupBox(QStringLiteral("温度"), pnlInfo);
    gbTemp->setObjectName(QStringLiteral("gbTemp"));
    gbTemp->setGeometry(6, 31, InfoWidth - 12, 44);
    caption(QStringLiteral("8时"), gbTemp, 10, 21);
    value(panel, "hd_ltemp", "temperature8Text", gbTemp, 34, 21, 44);
    caption(QStringLiteral("14时"), gbTemp, 86, 21);
    value(panel, "hd_htemp", "temperature14Text", gbTemp, 116, 21, 44);

    auto* gbWeather = new QGroupBox(QStringLiteral("天气"), pnlInfo);
    gbWeather->setObjectName(QStringLiteral("gbWeather"));
    gbWeather->setGeometry(6, 80, InfoWidth - 12, 44);
    caption(QStringLiteral("上午"), gbWeather, 10, 21);
    value(panel, "hd_amw", "amWeatherText", gbWeather, 40, 21, 44);
    caption(QStringLiteral("下午"), gbWeather, 86, 21);
    value(panel, "hd_pmw", "pmWeatherText", gbWeather, 116, 21, 50);

    auto* memo = new PanelGridMemo(panel, QStringLiteral("hd_fair"), panel);
    memo->setObjectName(QStringLiteral("fieldMemo"));
    memo->setFont(Fonts::font(QStringLiteral("宋体"), 14));
    memo->setGeometry(InfoWidth, 0, PanelWidth - InfoWidth, PanelHeight);
    // The memo is kept so that a later showSection() can switch its field.
    m_memos.append(memo);
}

void SectionBrowser::showQuery(const DiaryQuery& query) {
    m_section = query.section;
    // Section 3, for example, selects combo index 2.
    m_sections->setCurrentIndex(m_section - 1);
    showSection();
    m_condition->setText(query.condition);
}

void SectionBrowser::showSection() {
    // Any other number leaves the memos on the section they show.
    if (m_section < 1 || m_section > SectionCount)
        return;
    // All memos get the same field, so every panel on the page shows the same section.
    for (PanelGridMemo* memo : m_memos)
        memo->setFieldName(sectionField(m_section));
}

void SectionBrowser::sectionChosen() {
    // Turns the combo index back into a section number: index 2 gives section 3.
    m_section = m_sections->currentIndex() + 1;
    showSection();
}

void SectionBrowser::closeBrowser() {
    close();
}
