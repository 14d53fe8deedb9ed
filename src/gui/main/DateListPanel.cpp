/*
 * Shows the current day's date as a large label above a two-column grid over the diary's days data
 * set. The grid's cells are coloured through onGetCellParams: dates by signature state, weekdays
 * red for 六 and 日. Clicking the date title cycles the days through ascending, descending and
 * unsorted order, with the header's indicator following. Whenever the signed days change or the
 * current day moves, the grid's editability is recomputed from whether the current day is locked,
 * and the grid is repainted. Editing a date stores its text as the upper frame's caption property.
 */
#include "gui/main/DateListPanel.h"

#include "core/DateText.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FieldLabel.h"
#include "reports/Fonts.h"
#include "store/Diary.h"

#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

DateListPanel::DateListPanel(Diary& diary, const QList<QAction*>& menuItems, QWidget* parent)
    : QWidget(parent), m_diary(diary) {
    DataSet* docs = m_diary.days();
    setObjectName(QStringLiteral("pnlDate"));
    setFixedWidth(142);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);

    m_shownDate = new QFrame(this);
    m_shownDate->setObjectName(QStringLiteral("pnlShowDate"));
    m_shownDate->setFixedHeight(37);
    m_shownDate->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* showDateLayout = new QVBoxLayout(m_shownDate);
    showDateLayout->setContentsMargins(3, 3, 3, 3);
    auto* shownDate = new FieldLabel(docs, QStringLiteral("hd_date"), m_shownDate);
    shownDate->setObjectName(QStringLiteral("shownDate"));
    shownDate->setAlignment(Qt::AlignCenter);
    shownDate->setFont(Fonts::font(QStringLiteral("Arial Black"), 16));
    QPalette maroon = shownDate->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    maroon.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0, 0));
    shownDate->setPalette(maroon);
    showDateLayout->addWidget(shownDate);
    layout->addWidget(m_shownDate);

    GridColumn date(QStringLiteral("hd_date"), QStringLiteral("日期"), 73, GridColumn::Editor::Date);
    date.buttonFace = true;
    GridColumn weekday(QStringLiteral("hd_dayofweek"), QStringLiteral("星期"), 22, GridColumn::Editor::None);
    weekday.alignment = Qt::AlignCenter;
    weekday.buttonFace = true;
    m_grid = new DataGrid(docs, {date, weekday}, this);
    m_grid->setObjectName(QStringLiteral("dateGrid"));
    m_grid->setCancelOnExit(true);
    m_grid->setTitleButtons({0});
    m_grid->setFooterRowCount(1);
    // Called for each cell as it is painted: column 0 gets the signature colours, column 1 the
    // weekday colour for both normal and selected text.
    m_grid->onGetCellParams = [this](int row, int column, const QString& text, QStyleOptionViewItem& option) {
        if (column == 0) {
            markSignedDay(row, option);
            return;
        }
        if (column != 1)
            return;
        QColor colour;
        weekdayColour(text, colour);
        option.palette.setColor(QPalette::Text, colour);
        option.palette.setColor(QPalette::HighlightedText, colour);
    };
    m_grid->onUpdateData = [this](int column, const QVariant& value) {
        if (column == 0)
            dateEdited(value);
    };
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([&] { dateTitleClicked(column); }); });
    m_grid->setContextMenuItems(QStringLiteral("popmnuModify"), menuItems);
    layout->addWidget(m_grid, 1);
    connect(&m_diary, &Diary::signedDaysChanged, this, &DateListPanel::signedDaysChanged);
    // Also re-checked on moving between days, since the lock belongs to the current day.
    connect(docs, &DataSet::currentChanged, this, &DateListPanel::signedDaysChanged);
}

// A signed day's date cannot be edited; a new day's can.
void DateListPanel::signedDaysChanged() {
    m_grid->setCellsEditable(!m_diary.currentDayLocked());
    m_grid->viewport()->update();
}

// The date of a signed day is written in green, of an amended one in blue,
// and of a day whose signature does not hold in red on pink: the column is
// as wide as a date, with no room for a mark beside it, and the colours keep
// the weekday's colours apart.
void DateListPanel::markSignedDay(int row, QStyleOptionViewItem& option) const {
    const DataSet* days = m_diary.days();
    // The row's hd_did value is the key the diary's signature lookups use.
    const qint64 key = days->valueAt(row, days->fieldByName(QStringLiteral("hd_did"))).toLongLong();
    QColor colour;
    // The unsound check comes first, so a day whose signature fails shows red even if it is also
    // recorded as signed or amended.
    if (m_diary.isUnsound(key)) {
        colour = QColor(0xC0, 0, 0);
        option.backgroundBrush = QColor(0xFF, 0xD8, 0xD8);
        option.font.setBold(true);
    } else if (m_diary.dayState(key) == Diary::DayState::Signed) {
        colour = QColor(0, 0x70, 0);
    } else if (m_diary.dayState(key) == Diary::DayState::Amended) {
        colour = QColor(0, 0, 0xC0);
    } else {
        // Days that are not signed keep the grid's default colours.
        return;
    }
    option.palette.setColor(QPalette::Text, colour);
    // On a selected row the text turns white so it reads on the highlight.
    option.palette.setColor(QPalette::HighlightedText, option.state & QStyle::State_Selected ? Qt::white : colour);
}

void DateListPanel::dateTitleClicked(int column) {
    if (column != 0)
        return;
    static const char* const sorts[3] = {"hd_date ASC", "hd_date DESC", ""};
    // The marker picks the sort before it advances: from 0 the days sort ascending and the marker
    // becomes 1, from 1 they sort descending and it becomes 2, and from 2 the empty sort string is
    // used and it returns to 0, which hides the indicator.
    m_diary.sortDays(QLatin1String(sorts[m_sortMarker]));
    m_sortMarker = (m_sortMarker + 1) % 3;
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSortIndicatorShown(m_sortMarker != 0);
    if (m_sortMarker != 0)
        header->setSortIndicator(0, m_sortMarker == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DateListPanel::weekdayColour(const QString& text, QColor& fontColor) const {
    fontColor = (text == QStringLiteral("日") || text == QStringLiteral("六")) ? QColor(Qt::red) : QColor(Qt::black);
}

void DateListPanel::dateEdited(const QVariant& value) {
    const QDateTime moment = value.toDateTime();
    // A value that does not convert to a valid date-time is shown as its plain text.
    m_shownDate->setProperty("caption", moment.isValid() ? shortDateText(moment.date()) : value.toString());
}
