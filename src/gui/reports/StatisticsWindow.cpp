#include "gui/reports/StatisticsWindow.h"

#include "core/Clock.h"
#include "core/DateText.h"
#include "gui/reports/PreviewWindow.h"
#include "gui/widgets/DateRangeBox.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FileDialog.h"
#include "gui/widgets/MessageBox.h"
#include "reports/ArchiveVolume.h"
#include "reports/Fonts.h"
#include "reports/StatisticsPages.h"
#include "store/DataSet.h"
#include "store/Diary.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QStackedWidget>
#include <QStyleOptionHeader>
#include <QStylePainter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

const QString Title = QStringLiteral("统计");

// The size charts are laid out at for the printout, and how many times finer
// they are drawn there than on the screen.
const QSizeF PrintedChartSize(1000, 620);
constexpr qreal PrintedChartScale = 2.5;

// The least height a chart is shown at, which holds six labels on its axis.
constexpr int ChartMinimumHeight = 240;

// The most columns of a table sized one by one to their contents.
constexpr int MeasuredColumns = 400;

// The header of every column, its header rows top to bottom on lines of
// their own: a cell left empty in a row above the last is spanned by the
// nearest cell before it; one left empty in the last row adds no line.
QStringList columnHeadings(const StatsTable& table) {
    QStringList headings;
    for (int column = 0; column < table.columnCount(); ++column) {
        QStringList lines;
        for (size_t row = 0; row < table.header.size(); ++row) {
            const QStringList& cells = table.header[row];
            QString text = cells.value(column);
            if (row + 1 < table.header.size())
                for (int before = column - 1; text.isEmpty() && before >= 0; --before)
                    text = cells.value(before);
            if (!text.isEmpty())
                lines << text;
        }
        headings << lines.join(u'\n');
    }
    return headings;
}

// Draws the table's corner button as a header cell that names the rows.
class CornerHeading : public QObject {
public:
    explicit CornerHeading(QTableView* table) : QObject(table) {
        m_corner = table->findChild<QAbstractButton*>();
        if (m_corner)
            m_corner->installEventFilter(this);
    }

    void setText(const QString& text) {
        if (!m_corner)
            return;
        m_corner->setText(text);
        m_corner->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_corner || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(m_corner);
        QStyleOptionHeader option;
        option.initFrom(m_corner);
        option.state |= QStyle::State_Raised;
        option.rect = m_corner->rect();
        option.text = m_corner->text();
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::OnlyOneSection;
        painter.drawControl(QStyle::CE_Header, option);
        return true;
    }

private:
    QAbstractButton* m_corner = nullptr;
};

} // namespace

// One statistics table for a table view: its first column heads the rows
// (the crew, the period) and stays in view as the vertical header; the other
// columns scroll. Numbers are right-aligned; the 合计 row is bold.
class StatsTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(StatsTable table) {
        beginResetModel();
        m_table = std::move(table);
        m_headings = columnHeadings(m_table);
        endResetModel();
    }
    void clear() { setTable({}); }

    // The heading of the rows.
    QString rowHeading() const { return m_headings.value(0); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_table.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : std::max(0, m_table.columnCount() - 1);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int column = index.column() + 1;
        const StatsTable::Type type = m_table.types.at(static_cast<size_t>(column));
        switch (role) {
        case Qt::DisplayRole:
            return StatsTable::cellText(m_table.rows.at(static_cast<size_t>(index.row())).value(column), type);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter | (isNumber(type) ? Qt::AlignRight : Qt::AlignHCenter));
        case Qt::FontRole:
            return totalFont(index.row());
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal) {
            if (role == Qt::DisplayRole)
                return m_headings.value(section + 1);
            return QAbstractTableModel::headerData(section, orientation, role);
        }
        switch (role) {
        case Qt::DisplayRole:
            return m_table.rows.at(static_cast<size_t>(section)).value(0).toString();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
        case Qt::FontRole:
            return totalFont(section);
        default:
            return {};
        }
    }

private:
    static bool isNumber(StatsTable::Type type) {
        return type == StatsTable::Type::Integer || type == StatsTable::Type::Number;
    }
    QVariant totalFont(int row) const {
        if (row + 1 != rowCount())
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }

    StatsTable m_table;
    QStringList m_headings;
};

namespace {

// A read-only table view over a statistics model, with its row heading in the corner.
QTableView* statsView(StatsTableModel* model, const char* name, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Rows one line of text high, as the figures are.
    view->verticalHeader()->setDefaultSectionSize(view->verticalHeader()->minimumSectionSize());
    auto* corner = new CornerHeading(view);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, [view, model, corner] {
        corner->setText(model->rowHeading());
        // Every column fits its contents while there are few; the columns of
        // a long range by day all take the width of the widest of the first
        // ones, as measuring each would hold the window up.
        const int columns = model->columnCount();
        if (columns <= MeasuredColumns) {
            view->resizeColumnsToContents();
            return;
        }
        QHeaderView* header = view->horizontalHeader();
        const QAbstractItemView* cells = view;
        int widest = header->minimumSectionSize();
        for (int column = 0; column < MeasuredColumns; ++column)
            widest = std::max({widest, cells->sizeHintForColumn(column), header->sectionSizeHint(column)});
        header->setDefaultSectionSize(widest);
    });
    return view;
}

QDateTime dayTime(QDate date) {
    return QDateTime(date, QTime(0, 0));
}

// The periods as the bar chart's axis names them: as short as can be (3月,
// 第10周, 03-05) unless two periods of the range would then read the same.
QStringList chartLabels(const DiaryStatistics& statistics) {
    QStringList labels;
    QStringList whole;
    for (const StatsPeriod& period : statistics.periods()) {
        whole << period.label;
        switch (statistics.grouping()) {
        case StatsGrouping::Day:
            labels << period.first.toString(QStringLiteral("MM-dd"));
            break;
        case StatsGrouping::Week:
            labels << QStringLiteral("第%1周").arg(period.first.weekNumber());
            break;
        case StatsGrouping::Month:
            labels << QStringLiteral("%1月").arg(period.first.month());
            break;
        }
    }
    return QSet<QString>(labels.cbegin(), labels.cend()).size() == labels.size() ? labels : whole;
}

// An axis of whole numbers from at most low to at least high, ticked at a
// round step (1, 2, 5, 10, 20, ...) so that no two labels read the same and
// there are at most six of them, which leaves each label room on a low chart.
int roundStep(int span, int intervals) {
    for (int scale = 1;; scale *= 10)
        for (const int factor : {1, 2, 5})
            if (factor * scale * intervals >= span)
                return factor * scale;
}

void wholeNumberTicks(QValueAxis* axis, int low, int high) {
    constexpr int MostTicks = 6;
    const int step = roundStep(std::max(1, high - low), MostTicks - 1);
    const int first = static_cast<int>(std::floor(static_cast<double>(low) / step)) * step;
    int last = static_cast<int>(std::ceil(static_cast<double>(high) / step)) * step;
    if (last == first)
        last = first + step;
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setRange(first, last);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(first);
    axis->setTickInterval(step);
    axis->setMinorTickCount(0);
}

// Both charts keep their legend at the side, which leaves the plot the height.
// The axis titles are in a Chinese face of their own: the chart keeps room for
// a title by the metrics of its font, and a Chinese title drawn in a fallback
// face is taller than that room and is cut to "...".
void finishChart(QChart* chart) {
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    for (QAbstractAxis* axis : chart->axes()) {
        QFont title = axis->titleFont();
        title.setFamilies(Fonts::families(QStringLiteral("黑体")));
        axis->setTitleFont(title);
    }
}

// Man-days of every crew by period, stacked.
QChart* manDaysChart(const DiaryStatistics& statistics) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("各班组人日"));
    auto* series = new QStackedBarSeries(chart);
    for (const DiaryStatistics::Crew& crew : statistics.crews()) {
        auto* set = new QBarSet(crew.name, series);
        for (const qint64 manDays : crew.manDays)
            set->append(static_cast<qreal>(manDays));
        series->append(set);
    }
    chart->addSeries(series);

    auto* periods = new QBarCategoryAxis(chart);
    const QStringList labels = chartLabels(statistics);
    periods->append(labels);
    // Upright labels keep many periods apart, whole however little room is left,
    // a little smaller, so that the first and the last fit beside narrow bars.
    if (labels.size() > 12) {
        periods->setLabelsAngle(-90);
        QFont small = periods->labelsFont();
        if (small.pixelSize() > 0)
            small.setPixelSize(std::max(1, small.pixelSize() * 5 / 6));
        else
            small.setPointSizeF(small.pointSizeF() * 5 / 6);
        periods->setLabelsFont(small);
    }
    periods->setTruncateLabels(false);
    chart->addAxis(periods, Qt::AlignBottom);
    series->attachAxis(periods);

    auto* manDays = new QValueAxis(chart);
    manDays->setTitleText(QStringLiteral("人日"));
    const auto most = std::max_element(statistics.periodManDays().begin(), statistics.periodManDays().end());
    wholeNumberTicks(manDays, 0, most == statistics.periodManDays().end() ? 0 : static_cast<int>(*most));
    chart->addAxis(manDays, Qt::AlignLeft);
    series->attachAxis(manDays);
    finishChart(chart);
    return chart;
}

// One reading of the days (8时 or 14时) as lines that join readings of
// following days only: a day without an entry or without the reading leaves a
// gap. Every piece bears the reading's name; the legend names the first.
std::vector<QLineSeries*> readingLines(const DiaryStatistics& statistics, std::optional<int> DiaryFacts::Day::*reading,
                                       const QString& name) {
    std::vector<QLineSeries*> pieces;
    QDate last;
    for (const DiaryFacts::Day& day : statistics.days()) {
        const std::optional<int>& degrees = day.*reading;
        if (!degrees) {
            last = QDate();
            continue;
        }
        if (pieces.empty() || !last.isValid() || last.daysTo(day.date) > 1) {
            pieces.push_back(new QLineSeries);
            pieces.back()->setName(name);
        }
        pieces.back()->append(static_cast<qreal>(dayTime(day.date).toMSecsSinceEpoch()), *degrees);
        last = day.date;
    }
    // The legend names the reading also when no day has it.
    if (pieces.empty()) {
        pieces.push_back(new QLineSeries);
        pieces.back()->setName(name);
    }
    return pieces;
}

// The 8时 and 14时 readings of every day of the range that has them.
QChart* temperatureChart(const DiaryStatistics& statistics) {
    auto* chart = new QChart;
    const QDate from = statistics.from();
    const QDate to = statistics.to();
    chart->setTitle(from.year() == to.year() ? QStringLiteral("每日气温（%1年）").arg(from.year())
                                             : QStringLiteral("每日气温"));
    std::optional<int> low;
    std::optional<int> high;
    for (const DiaryFacts::Day& day : statistics.days())
        for (const std::optional<int>& reading : {day.temp8, day.temp14})
            if (reading) {
                low = std::min(low.value_or(*reading), *reading);
                high = std::max(high.value_or(*reading), *reading);
            }
    const std::vector<QLineSeries*> readings[] = {
        readingLines(statistics, &DiaryFacts::Day::temp8, QStringLiteral("8时")),
        readingLines(statistics, &DiaryFacts::Day::temp14, QStringLiteral("14时"))};
    // The first piece of each reading takes the reading's colour from the
    // chart's theme, and its place in the legend; the other pieces follow it.
    for (const std::vector<QLineSeries*>& pieces : readings)
        chart->addSeries(pieces.front());
    std::vector<QLineSeries*> lines;
    for (const std::vector<QLineSeries*>& pieces : readings) {
        qsizetype points = 0;
        for (const QLineSeries* piece : pieces)
            points += piece->count();
        for (QLineSeries* piece : pieces) {
            // Points stand out while there are few of them; a day standing
            // alone is a point, as there is no line to show it.
            piece->setPointsVisible(points <= 62 || piece->count() == 1);
            if (piece != pieces.front()) {
                chart->addSeries(piece);
                piece->setColor(pieces.front()->color());
                chart->legend()->markers(piece).front()->setVisible(false);
            }
            lines.push_back(piece);
        }
    }

    auto* dates = new QDateTimeAxis(chart);
    dates->setFormat(from.year() == to.year() ? QStringLiteral("MM-dd") : QStringLiteral("yyyy-MM-dd"));
    dates->setRange(dayTime(from), dayTime(from == to ? to.addDays(1) : to));
    dates->setTickCount(std::clamp(static_cast<int>(from.daysTo(to)) + 1, 2, 9));
    chart->addAxis(dates, Qt::AlignBottom);

    auto* degrees = new QValueAxis(chart);
    degrees->setTitleText(QStringLiteral("℃"));
    wholeNumberTicks(degrees, low.value_or(0) - 2, high.value_or(30) + 2);
    chart->addAxis(degrees, Qt::AlignLeft);
    for (QLineSeries* series : lines) {
        series->attachAxis(dates);
        series->attachAxis(degrees);
    }
    finishChart(chart);
    return chart;
}

// Shows `chart` in the view in place of the one before.
void showChart(QChartView* view, QChart* chart) {
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

// The chart drawn on a picture for the printout, under its title, which the
// page shows above the picture.
PrintedChart printedChart(QChart* chart) {
    QGraphicsScene scene;
    scene.addItem(chart);
    const QString title = chart->title();
    chart->setTitle(QString());
    chart->setDropShadowEnabled(false);
    chart->setBackgroundRoundness(0);
    chart->resize(PrintedChartSize);
    QImage picture((PrintedChartSize * PrintedChartScale).toSize(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(picture.rect()), QRectF(QPointF(0, 0), PrintedChartSize));
    return {title, picture};
}

QString formatName(StatsFormat format) {
    return format == StatsFormat::Csv ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

} // namespace

StatisticsWindow::StatisticsWindow(const Diary& diary, QString project, QString recorder, QWidget* parent)
    : QDialog(parent), m_diary(diary), m_days(*diary.days()), m_settings(diary.dataFolder().settings()),
      m_project(std::move(project)), m_recorder(std::move(recorder)) {
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(Title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setFont(Fonts::font(QStringLiteral("宋体"), 12));

    m_range = new DateRangeBox(DateRangeBox::Style::Labelled, this);

    auto* how = new QGroupBox(QStringLiteral("统计方式"), this);
    m_grouping = new QComboBox(how);
    m_grouping->setObjectName(QStringLiteral("cbGrouping"));
    m_grouping->addItem(QStringLiteral("按日"), int(StatsGrouping::Day));
    m_grouping->addItem(QStringLiteral("按周"), int(StatsGrouping::Week));
    m_grouping->addItem(QStringLiteral("按月"), int(StatsGrouping::Month));
    auto* groupingLabel = new QLabel(QStringLiteral("分组(&G)"), how);
    groupingLabel->setBuddy(m_grouping);
    m_cold = new QSpinBox(how);
    m_cold->setObjectName(QStringLiteral("sbCold"));
    m_hot = new QSpinBox(how);
    m_hot->setObjectName(QStringLiteral("sbHot"));
    for (QSpinBox* box : {m_cold, m_hot}) {
        box->setRange(-60, 60);
        box->setSuffix(QStringLiteral(" ℃"));
    }
    auto* coldLabel = new QLabel(QStringLiteral("低温 ≤(&D)"), how);
    coldLabel->setBuddy(m_cold);
    auto* hotLabel = new QLabel(QStringLiteral("高温 ≥(&H)"), how);
    hotLabel->setBuddy(m_hot);
    auto* howLayout = new QGridLayout(how);
    howLayout->addWidget(groupingLabel, 0, 0);
    howLayout->addWidget(m_grouping, 0, 1);
    howLayout->addWidget(coldLabel, 1, 0);
    howLayout->addWidget(m_cold, 1, 1);
    howLayout->addWidget(hotLabel, 1, 2);
    howLayout->addWidget(m_hot, 1, 3);
    howLayout->setColumnStretch(4, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabsStatistics"));
    m_manpowerModel = new StatsTableModel(this);
    m_weatherModel = new StatsTableModel(this);
    m_completenessModel = new StatsTableModel(this);
    m_tabs->addTab(statsView(m_manpowerModel, "tvManpower", m_tabs), QStringLiteral("人工统计(&1)"));
    m_tabs->addTab(statsView(m_weatherModel, "tvWeather", m_tabs), QStringLiteral("天气统计(&2)"));
    m_tabs->addTab(statsView(m_completenessModel, "tvCompleteness", m_tabs), QStringLiteral("完整性(&3)"));

    // Each chart has a tab, and so the height, of its own: squeezed, a chart
    // shortens its axis labels to "...".
    m_barPage = new QStackedWidget(m_tabs);
    m_barPage->setObjectName(QStringLiteral("stkManDays"));
    m_barChart = new QChartView(m_barPage);
    m_barChart->setObjectName(QStringLiteral("chvManDays"));
    m_barChart->setRenderHint(QPainter::Antialiasing);
    m_barNote = new QLabel(m_barPage);
    m_barNote->setObjectName(QStringLiteral("lblBarNote"));
    m_barNote->setAlignment(Qt::AlignCenter);
    m_barNote->setWordWrap(true);
    m_barPage->addWidget(m_barChart);
    m_barPage->addWidget(m_barNote);
    m_temperatureChart = new QChartView(m_tabs);
    m_temperatureChart->setObjectName(QStringLiteral("chvTemperature"));
    m_temperatureChart->setRenderHint(QPainter::Antialiasing);
    for (QWidget* chart : {static_cast<QWidget*>(m_barPage), static_cast<QWidget*>(m_temperatureChart)})
        chart->setMinimumHeight(ChartMinimumHeight);
    m_tabs->addTab(m_barPage, QStringLiteral("人日图(&4)"));
    m_tabs->addTab(m_temperatureChart, QStringLiteral("气温图(&5)"));

    auto* buttons = new QDialogButtonBox(this);
    m_preview = buttons->addButton(QStringLiteral("打印预览(&V)"), QDialogButtonBox::ActionRole);
    m_preview->setObjectName(QStringLiteral("btnPreview"));
    m_preview->setDefault(true);
    m_exportCsv = buttons->addButton(QStringLiteral("导出 CSV(&C)..."), QDialogButtonBox::ActionRole);
    m_exportCsv->setObjectName(QStringLiteral("btnExportCsv"));
    m_exportXlsx = buttons->addButton(QStringLiteral("导出 Excel(&X)..."), QDialogButtonBox::ActionRole);
    m_exportXlsx->setObjectName(QStringLiteral("btnExportXlsx"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_preview, &QPushButton::clicked, this, &StatisticsWindow::preview);
    connect(m_exportCsv, &QPushButton::clicked, this, [this] { exportTo(StatsFormat::Csv); });
    connect(m_exportXlsx, &QPushButton::clicked, this, [this] { exportTo(StatsFormat::Xlsx); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* choices = new QHBoxLayout;
    choices->addWidget(m_range, 3);
    choices->addWidget(how, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(m_summary);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(buttons);

    // The whole diary by month by default; the thresholds of the settings.
    const auto [first, last] = VolumeDays::diarySpan(m_days);
    const QDate today = Clock::now().date();
    m_range->setDates(first.isValid() ? first : today, last.isValid() ? last : today);
    m_listed = listedDays(m_days);
    m_range->setListedCount(m_listed.keys.size(), m_listed.dates.size());
    m_grouping->setCurrentIndex(m_grouping->findData(int(StatsGrouping::Month)));
    m_storedThresholds = m_settings.statsThresholds();
    m_cold->setValue(m_storedThresholds.cold);
    m_hot->setValue(m_storedThresholds.hot);

    connect(m_range, &DateRangeBox::choiceChanged, this, &StatisticsWindow::readFacts);
    connect(m_range, &DateRangeBox::datesChanged, this, &StatisticsWindow::readFacts);
    connect(m_grouping, &QComboBox::currentIndexChanged, this, &StatisticsWindow::recompute);
    connect(m_cold, &QSpinBox::valueChanged, this, &StatisticsWindow::recompute);
    connect(m_hot, &QSpinBox::valueChanged, this, &StatisticsWindow::recompute);
    readFacts();

    // Three quarters of the screen's width and nine tenths of its height, as a
    // small screen leaves the charts little height.
    if (const QScreen* shown = screen()) {
        const QSize available = shown->availableSize();
        resize(QSize(available.width() * 3 / 4, available.height() * 9 / 10).expandedTo(sizeHint()));
    }
}

StatisticsWindow::~StatisticsWindow() = default;

StatisticsWindow::Listed StatisticsWindow::listedDays(DataSet& days) {
    Listed listed;
    if (!days.isActive())
        return listed;
    const Field* key = days.fieldByName(QStringLiteral("hd_did"));
    const Field* date = days.fieldByName(QStringLiteral("hd_date"));
    for (int row = 0; row < days.recordCount(); ++row) {
        const QVariant keyValue = days.valueAt(row, key);
        const QDate dated = days.valueAt(row, date).toDateTime().date();
        if (keyValue.isNull() || !dated.isValid())
            continue;
        listed.keys.insert(keyValue.toLongLong());
        listed.dates.insert(dated);
        listed.first = listed.first.isValid() ? std::min(listed.first, dated) : dated;
        listed.last = listed.last.isValid() ? std::max(listed.last, dated) : dated;
    }
    return listed;
}

StatsThresholds StatisticsWindow::thresholds() const {
    return {m_cold->value(), m_hot->value()};
}

void StatisticsWindow::readFacts() {
    const bool byRange = m_range->choice() == DateRangeBox::Range;
    m_facts.reset();
    m_problem.clear();
    m_from = byRange ? m_range->from() : m_listed.first;
    m_to = byRange ? m_range->to() : m_listed.last;
    if (m_from > m_to) {
        m_problem = QStringLiteral("起始日期晚于结束日期。");
    } else if (!m_days.isActive()) {
        m_problem = QStringLiteral("日记没有打开。");
    } else {
        m_facts = DiaryFacts::read(m_diary, m_from, m_to,
                                   byRange ? std::nullopt : std::optional<QSet<qint64>>(m_listed.keys));
    }
    recompute();
}

void StatisticsWindow::recompute() {
    m_statistics.reset();
    if (m_facts) {
        const auto grouping = static_cast<StatsGrouping>(m_grouping->currentData().toInt());
        auto statistics = std::make_unique<DiaryStatistics>(*m_facts, m_from, m_to, grouping, thresholds());
        if (statistics->isEmpty())
            m_problem = QStringLiteral("所选日期范围内没有日记。");
        else
            m_statistics = std::move(statistics);
    }
    showStatistics();
}

void StatisticsWindow::showStatistics() {
    const bool ready = m_statistics != nullptr;
    QString text = m_problem;
    if (ready) {
        const DiaryStatistics& s = *m_statistics;
        const int missing = s.totalCompleteness().missing();
        text = QStringLiteral("共 %1（%2 至 %3），%4 个班组，%5。")
                   .arg(diaryCountText(s.entryCount(), s.totalCompleteness().recorded))
                   .arg(shortDateText(s.from()), shortDateText(s.to()))
                   .arg(s.crews().size())
                   .arg(m_range->choice() == DateRangeBox::Range ? QStringLiteral("缺记 %1 天").arg(missing)
                                                                 : QStringLiteral("其间未列出 %1 天").arg(missing));
        m_manpowerModel->setTable(s.manpowerTable());
        m_weatherModel->setTable(s.weatherTable());
        m_completenessModel->setTable(s.completenessTable());
    } else {
        for (StatsTableModel* model : {m_manpowerModel, m_weatherModel, m_completenessModel})
            model->clear();
    }
    m_summary->setText(text);
    m_summary->setStyleSheet(ready ? QString() : QStringLiteral("color: #c00000;"));
    for (QPushButton* button : {m_preview, m_exportCsv, m_exportXlsx})
        button->setEnabled(ready);
    showCharts();
}

void StatisticsWindow::showCharts() {
    if (!m_statistics) {
        showChart(m_barChart, new QChart);
        showChart(m_temperatureChart, new QChart);
        m_barPage->setCurrentWidget(m_barChart);
        return;
    }
    const size_t periods = m_statistics->periods().size();
    if (periods > BarChartPeriodLimit) {
        showChart(m_barChart, new QChart);
        m_barNote->setText(
            QStringLiteral("所选范围分为 %1 个期间，柱状图无法看清。请按周或按月分组，或缩短日期范围。").arg(periods));
        m_barPage->setCurrentWidget(m_barNote);
    } else {
        showChart(m_barChart, manDaysChart(*m_statistics));
        m_barPage->setCurrentWidget(m_barChart);
    }
    showChart(m_temperatureChart, temperatureChart(*m_statistics));
}

void StatisticsWindow::preview() {
    if (!m_statistics)
        return;
    PreparedReport report;
    const bool made = guarded([&] {
        std::vector<PrintedChart> charts;
        if (m_statistics->periods().size() <= BarChartPeriodLimit)
            charts.push_back(printedChart(manDaysChart(*m_statistics)));
        charts.push_back(printedChart(temperatureChart(*m_statistics)));
        report = statisticsPages(*m_statistics, charts, {m_project, m_recorder, Clock::now().date()});
    });
    if (!made || report.pages.empty())
        return;
    PreviewWindow form(std::move(report), this);
    form.exec();
}

void StatisticsWindow::exportTo(StatsFormat format) {
    if (!m_statistics)
        return;
    const QString suffix = formatName(format);
    const QString proposal =
        QStringLiteral("施工日志统计-%1-%2.%3")
            .arg(m_statistics->from().toString(Qt::ISODate), m_statistics->to().toString(Qt::ISODate), suffix);
    const QString filter =
        format == StatsFormat::Csv ? QStringLiteral("CSV 文件 (*.csv)") : QStringLiteral("Excel 工作簿 (*.xlsx)");
    QString path = FileDialog::getSaveFileName(this, QStringLiteral("导出统计"), proposal, filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0)
        path += u'.' + suffix;
    if (guarded([&] { exportStatistics(m_statistics->tables(), format, path); }))
        MessageBox::show(QStringLiteral("统计已导出到“%1”。").arg(QDir::toNativeSeparators(path)), Title,
                         MessageBox::Information);
}

void StatisticsWindow::done(int result) {
    const StatsThresholds chosen = thresholds();
    if (chosen != m_storedThresholds && guarded([&] { m_settings.setStatsThresholds(chosen); }))
        m_storedThresholds = chosen;
    QDialog::done(result);
}
