/*
 * Shows a prepared report in a scrolling preview. ReportPageView stacks the pages in one column at
 * a scale taken from a fixed zoom or a fit mode. It keeps each page's top, in content coordinates,
 * in m_tops in ascending order, paints only the pages in sight, reports the current page and marks
 * one text line. PreviewWindow owns the PreparedReport, hands the view a pointer to it, and adds
 * toolbar commands for zoom, open, save, print, find and the list of cut texts. It keeps its page
 * label and zoom text in step with the view's signals. prepareReport lays a report out under a
 * cancellable progress window, and previewReport then opens the preview modally.
 */
#include "gui/reports/PreviewWindow.h"

#include "gui/reports/ReportPrinting.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FileDialog.h"
#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRenderer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int Margin = 16; // grey around the pages
constexpr int Gap = 16;    // grey between two pages
constexpr int ShadowOffset = 4;
// Ascending order is required: zoomIn takes the first step above the current zoom and zoomOut the
// last step below it.
constexpr int ZoomSteps[] = {50, 75, 100, 150, 200};

const QColor BackgroundColour(128, 128, 128);
const QColor ShadowColour(64, 64, 64);
const QColor HighlightColour(255, 220, 0);
const QColor CutNoticeColour(192, 0, 0);

const QString PdfFilter = QStringLiteral("PDF 文件 (*.pdf)");
const QString ReportFilter = QStringLiteral("报表文件 (*.qrp)");
const QString PdfSuffix = QStringLiteral("pdf");
const QString ReportSuffix = QStringLiteral("qrp");

QFont uiFont() {
    return Fonts::font(QStringLiteral("宋体"), 12);
}

} // namespace

ReportPageView::ReportPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("pageView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Always there, so that fitting the page width cannot make it come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
}

// The view does not own the report; it must stay alive while set. m_tops is cleared before
// relayout so no old page is taken as the anchor. The mark is dropped because its indexes belong
// to the old report.
void ReportPageView::setReport(const PreparedReport* report) {
    m_report = report;
    m_hlPage = -1;
    m_tops.clear();
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    setCurrent(pageAtMiddle());
}

// The current scale as a share of the natural 100% scale. In a fit mode it gives the fitted
// percentage, for example 130 when the fitted scale is 1.3 times natural.
int ReportPageView::zoomPercent() const {
    return qRound(m_scale / scaleFor(Fit::None, 1) * 100);
}

// Choosing a percentage leaves any fit mode.
void ReportPageView::setZoomPercent(int percent) {
    m_fit = Fit::None;
    m_zoom = percent / 100.0;
    relayout();
    Q_EMIT zoomChanged();
}

void ReportPageView::setFit(Fit fit) {
    m_fit = fit;
    relayout();
    Q_EMIT zoomChanged();
}

// From a fitted 130 this goes to 150. At 200 or above no step is larger and nothing changes.
void ReportPageView::zoomIn() {
    const int current = zoomPercent();
    for (int step : ZoomSteps) {
        if (step > current) {
            setZoomPercent(step);
            return;
        }
    }
}

// From 130 this goes to 100. At 50 or below nothing changes.
void ReportPageView::zoomOut() {
    const int current = zoomPercent();
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it) {
        if (*it < current) {
            setZoomPercent(*it);
            return;
        }
    }
}

double ReportPageView::scaleFor(Fit fit, double zoom) const {
    // Screen pixels per report unit at 100%, taken from the screen's logical horizontal DPI.
    const double natural = logicalDpiX() / ReportUnits::PerInch;
    // Without pages a fit has nothing to measure, so it falls back to the plain zoom.
    if (fit == Fit::None || !m_report || m_report->pages.empty())
        return natural * zoom;
    int widest = 1;
    int tallest = 1;
    // A fit uses the widest and tallest pages of the whole report, not the current page, so the
    // scale does not jump while scrolling through pages of different sizes.
    for (const PreparedPage& page : m_report->pages) {
        widest = std::max(widest, page.width);
        tallest = std::max(tallest, page.height);
    }
    const double byWidth = double(viewport()->width() - 2 * Margin - ShadowOffset) / widest;
    const double byHeight = double(viewport()->height() - 2 * Margin - ShadowOffset) / tallest;
    const double fitted = fit == Fit::PageWidth ? byWidth : std::min(byWidth, byHeight);
    // Never below 5% of natural, so a tiny viewport cannot produce a zero or negative scale.
    return std::max(fitted, natural * 0.05);
}

// Requires a report and a valid index. Sizes are rounded to whole pixels.
QSize ReportPageView::pageSize(int page) const {
    const PreparedPage& p = m_report->pages[size_t(page)];
    return QSize(qRound(p.width * m_scale), qRound(p.height * m_scale));
}

// Lays the pages out at the zoom, keeping the same spot of the current page in sight.
void ReportPageView::relayout() {
    // The anchor is how far the view's top lies into the current page, as a fraction of the page's
    // height. With the value at 1000, the page top at 800 and a page height of 1000, it is 0.2.
    // After rescaling, the view returns to the new top plus 0.2 of the new height.
    const int anchorPage = m_tops.empty() ? -1 : currentPage();
    const double anchor = anchorPage < 0 ? 0
                                         : double(verticalScrollBar()->value() - m_tops[size_t(anchorPage)]) /
                                               std::max(1, pageSize(anchorPage).height());
    // Kept to scale the horizontal centre by the change of scale.
    const double oldScale = m_scale;
    m_scale = scaleFor(m_fit, m_zoom);

    m_tops.clear();
    int widest = 0;
    int y = Margin;
    const int pages = m_report ? int(m_report->pages.size()) : 0;
    for (int i = 0; i < pages; ++i) {
        const QSize size = pageSize(i);
        m_tops.push_back(y);
        y += size.height() + Gap;
        widest = std::max(widest, size.width());
    }
    // Pages stacked with Gap between them and Margin around them, plus the shadow. y - Gap drops
    // the gap added after the last page.
    m_content = pages > 0 ? QSize(widest + 2 * Margin + ShadowOffset, y - Gap + Margin + ShadowOffset) : QSize();

    const QSize view = viewport()->size();
    // Read before the ranges change, because setRange can clamp the scroll value.
    const double hCentre = horizontalScrollBar()->value() + view.width() / 2.0;
    verticalScrollBar()->setRange(0, std::max(0, m_content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setRange(0, std::max(0, m_content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    if (anchorPage >= 0 && anchorPage < pages) {
        verticalScrollBar()->setValue(m_tops[size_t(anchorPage)] + qRound(anchor * pageSize(anchorPage).height()));
        // Scales the old centre by new scale over old scale, so the same column of the pages stays
        // in the middle.
        horizontalScrollBar()->setValue(qRound(hCentre * m_scale / oldScale - view.width() / 2.0));
    }
    viewport()->update();
}

// upper_bound finds the first page whose top lies below the middle, and the page before it holds
// the middle. With tops 16, 1100 and 2184 and the middle at 1500, that is page 1. A gap at the
// middle counts as the page above it.
int ReportPageView::pageAtMiddle() const {
    if (m_tops.empty())
        return -1;
    const QScrollBar* bar = verticalScrollBar();
    // At the very end the last page is the one being read, however short.
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        return int(m_tops.size()) - 1;
    const int middle = bar->value() + viewport()->height() / 2;
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), middle);
    return std::max(0, int(after - m_tops.begin()) - 1);
}

void ReportPageView::showPage(int page) {
    if (m_tops.empty())
        return;
    page = std::clamp(page, 0, int(m_tops.size()) - 1);
    // Puts the page's top Margin below the view's top, which is value 0 for page 0.
    verticalScrollBar()->setValue(m_tops[size_t(page)] - Margin);
    // Near the end the view may not reach the page's top; the page asked for is still the one read.
    setCurrent(page);
}

// In viewport coordinates. Content narrower than the view is centred in it. Each page is centred
// within the content width less the shadow, so narrower pages sit centred over the widest.
QRect ReportPageView::pageRect(int page) const {
    const QSize size = pageSize(page);
    const int viewWidth = viewport()->width();
    const int left =
        m_content.width() < viewWidth ? (viewWidth - m_content.width()) / 2 : -horizontalScrollBar()->value();
    const int x = left + (m_content.width() - ShadowOffset - size.width()) / 2;
    return QRect(QPoint(x, m_tops[size_t(page)] - verticalScrollBar()->value()), size);
}

// Scrolls only when the mark lies partly outside the view, and then centres it. A negative page
// clears the mark, since highlightRect then returns an empty rectangle.
void ReportPageView::setHighlight(int page, int item, int line) {
    m_hlPage = page;
    m_hlItem = item;
    m_hlLine = line;
    viewport()->update();
    const QRect target = highlightRect();
    if (target.isEmpty())
        return;
    const QRect view = viewport()->rect();
    if (target.top() < 0 || target.bottom() > view.bottom())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + target.center().y() - view.height() / 2);
    if (target.left() < 0 || target.right() > view.right())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + target.center().x() - view.width() / 2);
}

QRect ReportPageView::highlightRect() const {
    if (m_hlPage < 0)
        return QRect();
    // The page, item and line indexes must be valid for the current report.
    const PreparedItem& item = m_report->pages[size_t(m_hlPage)].items[size_t(m_hlItem)];
    const QRectF units = preparedLineRect(item, item.lines[size_t(m_hlLine)]);
    // The line's rectangle comes in report units. It is scaled to pixels and then moved to the
    // page's place in the viewport.
    return QRectF(units.topLeft() * m_scale, units.size() * m_scale)
        .toAlignedRect()
        .translated(pageRect(m_hlPage).topLeft());
}

void ReportPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), BackgroundColour);
    if (m_tops.empty())
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    // Starts at the last page whose top is at or above the view's top, which is the page cut by
    // the top edge. The loop stops at the first page starting at or below the bottom edge.
    auto first = std::upper_bound(m_tops.begin(), m_tops.end(), top);
    int page = std::max(0, int(first - m_tops.begin()) - 1);
    for (; page < int(m_tops.size()) && m_tops[size_t(page)] < bottom; ++page) {
        const QRect r = pageRect(page);
        painter.fillRect(r.translated(ShadowOffset, ShadowOffset), ShadowColour);
        painter.fillRect(r, Qt::white);
        painter.save();
        painter.setClipRect(r);
        painter.translate(r.topLeft());
        // With the painter scaled, the renderer paints in report units.
        painter.scale(m_scale, m_scale);
        const PreparedPage& p = m_report->pages[size_t(page)];
        ReportRenderer::paintPage(painter, p);
        if (page == m_hlPage) {
            const PreparedItem& item = p.items[size_t(m_hlItem)];
            // Multiplied in, so that the text of the line stays readable on the mark.
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillRect(preparedLineRect(item, item.lines[size_t(m_hlLine)]), HighlightColour);
        }
        painter.restore();
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The fit scales depend on the viewport's size, so every resize lays the pages out again.
    relayout();
}

// Runs on every scroll bar change, including those made by relayout and showPage, so the current
// page follows the view.
void ReportPageView::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
    setCurrent(pageAtMiddle());
}

// Emits only on a real change, so the page label is not rewritten on every scroll step.
void ReportPageView::setCurrent(int page) {
    if (page != m_current) {
        m_current = page;
        Q_EMIT currentPageChanged(page);
    }
}

void ReportPageView::keyPressEvent(QKeyEvent* event) {
    const int page = currentPage();
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(page + 1);
        break;
    case Qt::Key_PageUp:
        // From the middle of a page, back to its top first.
        if (page >= 0 && verticalScrollBar()->value() > m_tops[size_t(page)] - Margin)
            showPage(page);
        else
            showPage(page - 1);
        break;
    case Qt::Key_Home:
        showPage(0);
        break;
    case Qt::Key_End:
        // With no pages this asks for -1, which showPage ignores because m_tops is empty.
        showPage(int(m_tops.size()) - 1);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    default:
        // Keys not handled here go to the scroll area, which scrolls on the arrow keys.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted so they do not reach the dialog.
    event->accept();
}

// The report is moved into the window, and the view points at this member, so it lives exactly as
// long as the window.
PreviewWindow::PreviewWindow(PreparedReport report, QWidget* parent) : QDialog(parent), m_report(std::move(report)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(uiFont());

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    m_btnZoom = addButton(QStringLiteral("btnZoom"), QStringLiteral("100%"), QStringLiteral("缩放（+ / -）"));
    m_btnZoom->setPopupMode(QToolButton::InstantPopup);
    m_btnZoom->setMinimumWidth(64);
    auto* zoomMenu = new QMenu(m_btnZoom);
    zoomMenu->setObjectName(QStringLiteral("zoomMenu"));
    zoomMenu->setFont(uiFont());
    // Each menu entry runs its own lambda. There are two fit modes first, then one entry per zoom
    // step.
    const auto addZoom = [&](const QString& name, const QString& text, auto apply) {
        QAction* action = zoomMenu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, apply);
    };
    addZoom(QStringLiteral("zoomPageWidth"), QStringLiteral("页宽"),
            [this] { m_view->setFit(ReportPageView::Fit::PageWidth); });
    addZoom(QStringLiteral("zoomWholePage"), QStringLiteral("整页"),
            [this] { m_view->setFit(ReportPageView::Fit::WholePage); });
    for (int step : ZoomSteps) {
        addZoom(QStringLiteral("zoom%1").arg(step), QStringLiteral("%1%").arg(step),
                [this, step] { m_view->setZoomPercent(step); });
    }
    m_btnZoom->setMenu(zoomMenu);
    toolBar->addWidget(m_btnZoom);
    toolBar->addSeparator();

    // One row per toolbar button: object name, text, tip and the slot its click runs. addButton
    // gives every button no focus, so keys stay with the page view.
    const struct {
        const char16_t* name;
        const char16_t* text;
        const char16_t* tip;
        void (PreviewWindow::*slot)();
    } commands[] = {
        {u"btnOpen", u"打开", u"打开保存的报表文件", &PreviewWindow::openReport},
        {u"btnSave", u"保存", u"保存为 PDF 文件或报表文件", &PreviewWindow::save},
        {u"btnPrint", u"打印", u"打印报表", &PreviewWindow::print},
        {u"btnFind", u"查找", u"查找文字（Ctrl+F，查找下一个：F3）", &PreviewWindow::find},
        {u"btnHelp", u"帮助", u"预览窗口的按键", &PreviewWindow::showHelp},
        {u"btnClose", u"关闭", u"关闭预览（Esc）", &PreviewWindow::closePreview},
    };
    for (const auto& command : commands) {
        QToolButton* button = addButton(QString::fromUtf16(command.name), QString::fromUtf16(command.text),
                                        QString::fromUtf16(command.tip));
        connect(button, &QToolButton::clicked, this, command.slot);
        toolBar->addWidget(button);
    }
    toolBar->addSeparator();
    m_lblPage = new QLabel(toolBar);
    m_lblPage->setObjectName(QStringLiteral("lblPage"));
    m_lblPage->setContentsMargins(8, 0, 8, 0);
    toolBar->addWidget(m_lblPage);

    m_cutNotice = new QToolButton(this);
    m_cutNotice->setObjectName(QStringLiteral("cutNotice"));
    m_cutNotice->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_cutNotice->setFocusPolicy(Qt::NoFocus);
    m_cutNotice->setToolTip(QStringLiteral("这些文字超出了格子，只印出了前面的部分；点这里看是哪些"));
    QPalette warning = m_cutNotice->palette();
    warning.setColor(QPalette::ButtonText, CutNoticeColour);
    m_cutNotice->setPalette(warning);
    connect(m_cutNotice, &QToolButton::clicked, this, &PreviewWindow::showCutText);
    // The action is kept because a widget placed in a toolbar is shown and hidden through its
    // action.
    m_cutNoticeAction = toolBar->addWidget(m_cutNotice);

    m_view = new ReportPageView(this);
    connect(m_view, &ReportPageView::currentPageChanged, this, &PreviewWindow::updatePageLabel);
    connect(m_view, &ReportPageView::zoomChanged, this, &PreviewWindow::updateZoomText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_view, 1);

    // Sized to the screen before maximising, so the window still fills the screen when restored.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    setWindowState(Qt::WindowMaximized);
    // Runs after the view exists and its signals are connected, so the label and zoom text get
    // their first values.
    showReport();
    m_view->setFocus();
}

QToolButton* PreviewWindow::addButton(const QString& name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Also used after a report is opened. The find position is reset so the next F3 searches from the
// current page.
void PreviewWindow::showReport() {
    m_hasFound = false;
    m_view->setReport(&m_report);
    updatePageLabel();
    updateZoomText();
    updateCutNotice();
}

void PreviewWindow::updateCutNotice() {
    // The notice is hidden when no text was cut.
    m_cutNoticeAction->setVisible(!m_report.cuts.empty());
    m_cutNotice->setText(QStringLiteral("有 %1 处文字未印完").arg(m_report.cuts.size()));
}

// Each cut box by its day and caption; a box without a caption by the
// beginning of its text. A listing of every day may name thousands.
void PreviewWindow::showCutText() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("cutList"));
    dialog.setWindowTitle(QStringLiteral("未印完的文字"));
    auto* label =
        new QLabel(QStringLiteral("这些文字超出了格子，只印出了前面的部分。\n选一处，转到它所在的页："), &dialog);
    auto* entries = new QListWidget(&dialog);
    entries->setObjectName(QStringLiteral("cutEntries"));
    entries->setUniformItemSizes(true);
    for (const PreparedCut& cut : m_report.cuts) {
        QString what = cut.caption;
        if (what.isEmpty()) {
            // A box without a caption is named by the first 12 characters of its text, with white
            // space simplified.
            const QString& text = m_report.pages[size_t(cut.page)].items[size_t(cut.item)].text;
            what = QStringLiteral("“%1…”").arg(text.left(12).simplified());
        }
        QStringList parts;
        if (!cut.row.isEmpty())
            parts << cut.row;
        parts << what;
        // Pages are stored from 0 and shown from 1.
        entries->addItem(parts.join(QLatin1Char(' ')) + QStringLiteral("（第 %1 页）").arg(cut.page + 1));
    }
    entries->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("转到"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(entries, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(entries, 1);
    layout->addWidget(buttons);
    dialog.resize(420, 360);
    entries->setFocus();
    // The list can only be reached through the notice, which shows only when there are cuts, so a
    // row is normally selected.
    if (dialog.exec() == QDialog::Accepted && entries->currentRow() >= 0)
        showCut(entries->currentRow());
}

void PreviewWindow::showCut(int index) {
    const PreparedCut& cut = m_report.cuts[size_t(index)];
    m_view->showPage(cut.page);
    const PreparedItem& item = m_report.pages[size_t(cut.page)].items[size_t(cut.item)];
    // Marks the last of the item's lines, and only if it has lines.
    if (!item.lines.empty())
        m_view->setHighlight(cut.page, cut.item, int(item.lines.size()) - 1);
    m_view->setFocus();
}

void PreviewWindow::updatePageLabel() {
    const int pages = int(m_report.pages.size());
    const int page = m_view->currentPage();
    // With no pages the label reads 0 of 0 instead of showing page 1.
    m_lblPage->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(pages > 0 ? page + 1 : 0).arg(pages));
}

void PreviewWindow::updateZoomText() {
    switch (m_view->fit()) {
    case ReportPageView::Fit::PageWidth:
        m_btnZoom->setText(QStringLiteral("页宽"));
        break;
    case ReportPageView::Fit::WholePage:
        m_btnZoom->setText(QStringLiteral("整页"));
        break;
    case ReportPageView::Fit::None:
        m_btnZoom->setText(QStringLiteral("%1%").arg(m_view->zoomPercent()));
        break;
    }
}

void PreviewWindow::openReport() {
    const QString path = FileDialog::getOpenFileName(this, QStringLiteral("打开"), ReportFilter);
    if (path.isEmpty())
        return;
    guarded([&] {
        m_report = PreparedReport::loadFromFile(path);
        showReport();
    });
}

void PreviewWindow::save() {
    QString filter = PdfFilter;
    QString path = FileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(),
                                               PdfFilter + QStringLiteral(";;") + ReportFilter, &filter);
    if (path.isEmpty())
        return;
    // The name's own ending decides; a name without one takes the filter's.
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != PdfSuffix && suffix != ReportSuffix) {
        suffix = filter == ReportFilter ? ReportSuffix : PdfSuffix;
        path += QLatin1Char('.') + suffix;
    }
    guarded([&] {
        if (suffix == ReportSuffix) {
            m_report.saveToFile(path);
            return;
        }
        // The progress window is set up for the page count of the report and hands its progress to
        // writePdf.
        PageProgressWindow window({QStringLiteral("保存"), QStringLiteral("正在保存 PDF 文件..."),
                                   QStringLiteral("已保存 %1 页"), QStringLiteral("正在完成 PDF 文件...")},
                                  int(m_report.pages.size()), this);
        ReportRenderer::writePdf(m_report, path, window.progress());
    });
}

void PreviewWindow::print() {
    guarded([this] { printPreparedReport(m_report, this); });
}

void PreviewWindow::find() {
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("findDialog"));
    ask.setWindowTitle(QStringLiteral("查找"));
    ask.setLabelText(QStringLiteral("查找内容："));
    ask.setTextValue(m_findText);
    ask.setOkButtonText(QStringLiteral("确定"));
    ask.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling or an empty text leaves the previous search text as it was.
    if (ask.exec() != QDialog::Accepted || ask.textValue().isEmpty())
        return;
    m_findText = ask.textValue();
    // Searches from the top of the current page. With no current page it starts at page 0.
    findFrom(Position{std::max(0, m_view->currentPage()), 0, 0});
}

void PreviewWindow::findNext() {
    if (m_findText.isEmpty()) {
        find();
        return;
    }
    if (!m_hasFound) {
        findFrom(Position{std::max(0, m_view->currentPage()), 0, 0});
        return;
    }
    // line + 1 may pass the item's last line. The loop then runs zero times and the search moves
    // on to the next item.
    findFrom(Position{m_found.page, m_found.item, m_found.line + 1});
}

// Looks through the lines from a position on, page by page, item by item.
void PreviewWindow::findFrom(Position from) {
    for (int p = from.page; p < int(m_report.pages.size()); ++p) {
        const PreparedPage& page = m_report.pages[size_t(p)];
        for (int i = p == from.page ? from.item : 0; i < int(page.items.size()); ++i) {
            const PreparedItem& item = page.items[size_t(i)];
            const int firstLine = p == from.page && i == from.item ? from.line : 0;
            for (int l = firstLine; l < int(item.lines.size()); ++l) {
                if (item.lines[size_t(l)].text.contains(m_findText, Qt::CaseInsensitive)) {
                    m_found = Position{p, i, l};
                    m_hasFound = true;
                    m_view->setHighlight(p, i, l);
                    return;
                }
            }
        }
    }
    // m_found stays as it was, so the next F3 searches again from after the last hit.
    MessageBox::show(QStringLiteral("未找到“%1”。").arg(m_findText), QStringLiteral("查找"), MessageBox::Information);
}

void PreviewWindow::showHelp() {
    MessageBox::show(QStringLiteral("Page Up / Page Down：上一页 / 下一页\n"
                                    "Home / End：第一页 / 最后一页\n"
                                    "+ / -：放大 / 缩小\n"
                                    "Ctrl+F：查找\n"
                                    "F3：查找下一个\n"
                                    "Esc：关闭预览"),
                     QStringLiteral("帮助"), MessageBox::Information);
}

void PreviewWindow::closePreview() {
    reject();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Find)) {
        find();
        return;
    }
    // F3 is checked directly as well as through FindNext.
    if (event->key() == Qt::Key_F3 || event->matches(QKeySequence::FindNext)) {
        findNext();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool prepareReport(Report& report, QWidget* parent) {
    // A range of 0 to 0 makes the bar a busy indicator. Auto close and auto reset are off, so
    // setValue never closes or resets the window during preparation.
    QProgressDialog progress(QStringLiteral("正在准备报表..."), QStringLiteral("取消"), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("预览"));
    progress.setFont(uiFont());
    progress.setWindowModality(Qt::ApplicationModal);
    // Preparations shorter than half a second never show the window.
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    // Returns whatever report.prepare returns. The callback answers false once Cancel has been
    // pressed.
    return report.prepare([&progress](int pages) {
        progress.setLabelText(QStringLiteral("正在准备报表...\n已准备 %1 页").arg(pages));
        progress.setValue(pages);
        // Until the progress window shows, the user's input waits: no other
        // command may run while the report is being laid out.
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        return !progress.wasCanceled();
    });
}

void previewReport(Report& report, QWidget* parent) {
    if (!prepareReport(report, parent))
        return;
    // The prepared report is passed by value into the window, which keeps it in m_report.
    PreviewWindow form(report.prepared(), parent);
    form.exec();
}
