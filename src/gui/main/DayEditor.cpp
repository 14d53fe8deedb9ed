/*
 * Builds the day editor: a fixed weather and temperature row above a vertical splitter, with the
 * eight section memos plus a photo tab at the top and the crew grid below. Every field widget is
 * bound to the diary's days data set, and the grid to its crew rows. showLock runs on signature
 * changes and on the days set's current-row, reset and state signals, and makes every field combo
 * box, spin box and memo, and the grid, read-only while the current day is locked. The top pane's
 * height is reported through sectionsHeightChanged and restored with showSectionsHeight.
 */
#include "gui/main/DayEditor.h"

#include "core/Sections.h"
#include "gui/main/PhotoPanel.h"
#include "gui/widgets/CompactTabStyle.h"
#include "gui/widgets/DataGrid.h"
#include "gui/widgets/FieldComboBox.h"
#include "gui/widgets/FieldMemo.h"
#include "gui/widgets/FieldSpinBox.h"
#include "gui/widgets/MarkedSplitter.h"
#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"
#include "store/DataSetModel.h"
#include "store/Diary.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// With no colour given the palette is left alone, so the label keeps the style's text colour.
QLabel* label(const QString& text, QWidget* parent, const QColor& colour = QColor()) {
    auto* l = new QLabel(text, parent);
    if (colour.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
    return l;
}

} // namespace

DayEditor::DayEditor(Diary& diary, const QList<QAction*>& crewMenuItems, QWidget* parent)
    : QWidget(parent), m_diary(diary) {
    setObjectName(QStringLiteral("pnlDetailClass"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    layout->addWidget(createWeatherRow());

    m_splitter = new MarkedSplitter(Qt::Vertical, QStringLiteral("拖动可调整日记内容和班组施工情况的高度"), this);
    m_splitter->setObjectName(QStringLiteral("spDetailClass"));
    // The panes change size only when the drag ends, rather than following the handle.
    m_splitter->setOpaqueResize(false);
    // Neither pane can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { Q_EMIT sectionsHeightChanged(sectionsHeight()); });
    m_splitter->addWidget(createSectionTabs());
    m_splitter->addWidget(createCrewRows(crewMenuItems));
    // The top pane keeps its height as the window grows and the crew grid takes the extra; 200 is
    // only a starting share for the bottom.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({DefaultSectionsHeight, 200});
    layout->addWidget(m_splitter, 1);
    // A locked day can become current, be reloaded or change state, so each of these paths checks
    // the lock again.
    connect(&m_diary, &Diary::signedDaysChanged, this, &DayEditor::showLock);
    connect(m_diary.days(), &DataSet::currentChanged, this, &DayEditor::showLock);
    connect(m_diary.days(), &DataSet::reset, this, &DayEditor::showLock);
    connect(m_diary.days(), &DataSet::stateChanged, this, &DayEditor::showLock);
}

// A signed day is shown as it is and takes no input: its texts can be read,
// selected and copied, not changed.
void DayEditor::showLock() {
    const bool locked = m_diary.currentDayLocked();
    // findChildren also reaches widgets nested in the tab sheets and the weather row, so every
    // field of these types follows the lock without wiring of its own.
    for (FieldComboBox* box : findChildren<FieldComboBox*>())
        box->setReadOnly(locked);
    for (FieldSpinBox* edit : findChildren<FieldSpinBox*>())
        edit->setReadOnly(locked);
    for (FieldMemo* memo : findChildren<FieldMemo*>())
        memo->setReadOnly(locked);
    m_crewGrid->setReadOnly(locked);
}

QWidget* DayEditor::createWeatherRow() {
    auto* weather = new QWidget(this);
    weather->setObjectName(QStringLiteral("pnlWeatherAndTemp"));
    weather->setFixedHeight(34);
    auto* row = new QHBoxLayout(weather);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor navy(0, 0, 0x80);
    const QStringList weathers = {QStringLiteral("晴"), QStringLiteral("阴"), QStringLiteral("小雨"),
                                  QStringLiteral("大雨"), QStringLiteral("台风")};
    const auto weatherBox = [&](const char* name, const QString& field) {
        auto* box = new FieldComboBox(m_diary.days(), field, weather);
        box->setObjectName(QLatin1String(name));
        // Signals are blocked while the items are filled in, so building the list emits no change
        // signals from the box.
        QSignalBlocker quiet(box);
        box->insertItems(0, weathers);
        box->setFixedWidth(64);
        QPalette p = box->palette();
        p.setColor(QPalette::Text, navy);
        box->setPalette(p);
        return box;
    };
    const auto temperature = [&](const char* name, const QString& field) {
        auto* edit = new FieldSpinBox(m_diary.days(), field, weather);
        edit->setObjectName(QLatin1String(name));
        QSignalBlocker quiet(edit);
        // Limits the value to -30..45 and supplies the message shown for a value outside that
        // range.
        edit->setAllowedRange(-30, 45, QStringLiteral("温度必须在 -30 到 45 度之间。"));
        edit->setFixedWidth(56);
        return edit;
    };
    row->addWidget(label(QStringLiteral("天气：上午"), weather, navy));
    row->addWidget(weatherBox("amWeather", QStringLiteral("hd_amw")));
    row->addWidget(label(QStringLiteral("下午"), weather, navy));
    row->addWidget(weatherBox("pmWeather", QStringLiteral("hd_pmw")));
    row->addSpacing(12);
    row->addWidget(label(QStringLiteral("温度(度)：8时"), weather));
    row->addWidget(temperature("temperature8", QStringLiteral("hd_ltemp")));
    row->addWidget(label(QStringLiteral("14时"), weather));
    row->addWidget(temperature("temperature14", QStringLiteral("hd_htemp")));
    row->addStretch(1);
    return weather;
}

QWidget* DayEditor::createSectionTabs() {
    auto* panel = new QWidget(m_splitter);
    panel->setObjectName(QStringLiteral("pnlMemory"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(3, 3, 3, 3);
    m_sections = new QTabWidget(panel);
    m_sections->setObjectName(QStringLiteral("pgJrnl"));
    // Created without a parent, then parented to the tab widget so it is deleted with it, because
    // setStyle does not take ownership of the style.
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(m_sections);
    m_sections->tabBar()->setStyle(tabStyle);
    struct Tab {
        const char* sheet;
        const char* memo;
        const char16_t* hint;
    };
    // Entry i is section i + 1, so this order must match the section table, which supplies each
    // memo's field and each tab's caption.
    static const Tab tabs[SectionCount] = {
        {"tsFair", "fairMemo", u"质量、安全、隐蔽工程验收；混凝土、砂浆试件编号；放线抄平复核；按图施工等情况。"},
        {"tsPlan", "planMemo", u"制定次日工作计划，安排人员分工等。"},
        {"tsNotify", "notifyMemo", u"接收的监理通知，包括口头或书面。"},
        {"tsFile", "fileMemo", u"发出和接收到的文件，包括决定、制度、公函等。"},
        {"tsMeeting", "meetingMemo", u"同业主、监理以及项目部工程会议的记录等。"},
        {"tsChange", "changeMemo", u"发出和接收到的设计变更、工程签证单、工程联系单以及试验和检验报告等。"},
        {"tsDevice", "deviceMemo", u"现场材料设备进场情况，订购情况以及验收情况。"},
        {"tsEquipment", "equipmentMemo", u"现场施工机具使用、安装、维修、保养情况说明。"},
    };
    for (int i = 0; i < SectionCount; ++i) {
        auto* sheet = new QWidget(m_sections);
        sheet->setObjectName(QLatin1String(tabs[i].sheet));
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->setSpacing(0);
        auto* hint = new QLabel(QString::fromUtf16(tabs[i].hint), sheet);
        hint->setFixedHeight(33);
        hint->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        hint->setIndent(4);
        sheetLayout->addWidget(hint);
        auto* memo = new FieldMemo(m_diary.days(), sectionField(i + 1), sheet);
        memo->setObjectName(QLatin1String(tabs[i].memo));
        memo->setFont(Fonts::font(QStringLiteral("宋体"), 14));
        sheetLayout->addWidget(memo, 1);
        m_sections->addTab(sheet, sectionCaption(i + 1));
    }
    m_photos = new PhotoPanel(m_diary, m_sections);
    m_sections->addTab(m_photos, QStringLiteral("照片"));
    // The photo panel reloads on its own when the current day moves or the days are reset.
    connect(m_diary.days(), &DataSet::currentChanged, m_photos, &PhotoPanel::dayChanged);
    connect(m_diary.days(), &DataSet::reset, m_photos, &PhotoPanel::dayChanged);
    layout->addWidget(m_sections);
    return panel;
}

QWidget* DayEditor::createCrewRows(const QList<QAction*>& menuItems) {
    auto* crew = new QWidget(m_splitter);
    auto* layout = new QVBoxLayout(crew);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* captionRow = new QWidget(crew);
    captionRow->setObjectName(QStringLiteral("pnlClassLabel"));
    captionRow->setFixedHeight(22);
    auto* captionLayout = new QHBoxLayout(captionRow);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("本日班组施工情况(&C)："), captionRow);
    captionLayout->addWidget(caption);
    layout->addWidget(captionRow);

    // The lookup lists each crew's name, total and person in charge; its width of 335 is a little
    // over the 330 those columns add up to.
    GridColumn name(QStringLiteral("hd_cname"), QStringLiteral("施工班组名称"), 120, GridColumn::Editor::Lookup);
    name.lookupColumns = {{QStringLiteral("hd_name"), QStringLiteral("名称"), 130},
                          {QStringLiteral("hd_total"), QStringLiteral("总人数"), 80},
                          {QStringLiteral("hd_charge"), QStringLiteral("负责人"), 120}};
    name.lookupWidth = 335;
    GridColumn total(QStringLiteral("hd_total"), QStringLiteral("总共人数"), 35, GridColumn::Editor::Number);
    GridColumn actual(QStringLiteral("hd_actual"), QStringLiteral("出勤人数"), 36, GridColumn::Editor::Number);
    GridColumn charge(QStringLiteral("hd_charge"), QStringLiteral("负责人"), 50, GridColumn::Editor::None);
    GridColumn item(QStringLiteral("hd_item"), QStringLiteral("施工项目"), 60, GridColumn::Editor::PickList);
    item.pickList = {QStringLiteral("混凝土"), QStringLiteral("钢筋"), QStringLiteral("模板"),
                     QStringLiteral("抹灰"),   QStringLiteral("砌砖"), QStringLiteral("外墙"),
                     QStringLiteral("楼地面"), QStringLiteral("防水"), QStringLiteral("给排水"),
                     QStringLiteral("电气"),   QStringLiteral("消防"), QStringLiteral("空调")};
    GridColumn part(QStringLiteral("hd_part"), QStringLiteral("施工部位"), 260);
    GridColumn problem(QStringLiteral("hd_problem"), QStringLiteral("施工情况"), 0);
    m_crewGrid = new DataGrid(m_diary.crewRows(), {name, total, actual, charge, item, part, problem}, crew);
    m_crewGrid->setObjectName(QStringLiteral("crewGrid"));
    m_crewGrid->setAllowDelete(true);
    // Two lines, so that the narrow number columns show their titles whole.
    m_crewGrid->horizontalHeader()->setFixedHeight(2 * m_crewGrid->fontMetrics().height() + 4);
    caption->setBuddy(m_crewGrid);
    m_crewGrid->setContextMenuItems(QStringLiteral("popmnuModifyClass"), menuItems);
    layout->addWidget(m_crewGrid, 1);
    // In the column order given to the grid, 1 and 2 are the total and the attendance, so a write
    // to either checks the pair again.
    connect(m_crewGrid->dataModel(), &DataSetModel::valueWritten, this, [this](int column) {
        if (column == 1 || column == 2)
            warnOfMoreAttendingThanTotal();
    });
    return crew;
}

int DayEditor::currentSection() const {
    const int tab = m_sections->currentIndex();
    // The photo tab (index 8) and no tab (-1) both report section 1.
    return tab >= 0 && tab < SectionCount ? tab + 1 : 1;
}

// Numbers outside 1..8 are ignored and leave the current tab as it is.
void DayEditor::showSection(int section) {
    if (section >= 1 && section <= SectionCount)
        m_sections->setCurrentIndex(section - 1);
}

void DayEditor::showSectionsHeight(int height) {
    const QList<int> sizes = m_splitter->sizes();
    // A height of zero or less falls back to the default. The bottom pane gets the rest of the
    // current total, at least 1: with panes of 300 and 200, height 400 gives 400 and 100, while
    // height 600 gives 600 and 1.
    const int top = height > 0 ? height : DefaultSectionsHeight;
    const int total = sizes.value(0) + sizes.value(1);
    m_splitter->setSizes({top, std::max(1, total - top)});
}

int DayEditor::sectionsHeight() const {
    return m_splitter->sizes().value(0);
}

// More attending than the crew counts is kept, as typed, but is most likely a
// slip of the keys.
void DayEditor::warnOfMoreAttendingThanTotal() {
    const DataSet* crewRows = m_diary.crewRows();
    const Field* total = crewRows->fieldByName(QStringLiteral("hd_total"));
    const Field* actual = crewRows->fieldByName(QStringLiteral("hd_actual"));
    // An empty total or attendance, or attendance no more than total, raises nothing; with a total
    // of 8 and 10 attending, the warning names 10 and 8.
    if (total->isNull() || actual->isNull() || actual->asInteger() <= total->asInteger())
        return;
    MessageBox::show(
        QStringLiteral("出勤人数（%1）多于总共人数（%2），请核对。").arg(actual->asInteger()).arg(total->asInteger()),
        QStringLiteral("班组施工情况"), MessageBox::Warning);
}
