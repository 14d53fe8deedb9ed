/*
 * Drives the report preview window through its tool buttons, keys and menus: page moves, zoom,
 * find, save, open, print, help, close and the notice for cut text. Reports are built in memory as
 * PreparedReport pages and shown through the Preview wrapper. BoxRecorder catches message boxes,
 * FileAnswers answers file pickers, and ReportPrinting hooks replace the printer list and print
 * dialog. init() sets these hooks and cleanup() clears them. Modal windows a click opens are
 * answered from zero-time timers that fire inside their event loops, and written PDFs are checked
 * by their pages' MediaBox sizes.
 */
#include "gui/reports/PreviewWindow.h"
#include "gui/reports/ReportPrinting.h"
#include "gui/widgets/MessageBox.h"
#include "util/BoxRecorder.h"
#include "util/DialogTestHelpers.h"
#include "util/FileAnswers.h"
#include "util/FileSizeLimit.h"
#include "util/GuiTestMain.h"
#include "util/ReportFixtures.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Builds a framed 宋体 12-point box with one laid-out line per string, so the view and find have
// positioned text to work on.
PreparedItem textItem(const QRectF& rect, const QStringList& lines, const QColor& fill = QColor()) {
    PreparedItem item;
    item.rect = rect;
    item.fill = fill;
    item.frame = ReportFrame{FrameAll, 1, Qt::black};
    item.font.face = QStringLiteral("宋体");
    item.font.points = 12;
    item.text = lines.join(QLatin1Char('\n'));
    // Each line takes a slot one font height plus 2 units tall.
    const double slot = item.font.height() + 2;
    for (int i = 0; i < lines.size(); ++i) {
        const QPointF baseline(rect.left() + 4, rect.top() + i * slot + 1 + ReportBaselineFactor * item.font.height());
        // The line's width is set to 20 units per character, e.g. 200 for a ten-character line.
        item.lines.push_back({baseline, lines[i], 20.0 * lines[i].size()});
    }
    return item;
}

// A diary listing of `count` A4 pages: a title, a grey header row and a few
// entries per page; "Concrete" stands on pages 2 and 4, in the second line of an
// entry low on the page.
PreparedReport listing(int count) {
    PreparedReport report;
    for (int i = 0; i < count; ++i) {
        PreparedPage p = blankPage(2100, 2970);
        // The title names its page, 1-based; openReadsSavedReport reads it back.
        p.items.push_back(textItem(QRectF(60, 40, 640, 40), {QStringLiteral("施工日志 第%1页").arg(i + 1)}));
        p.items.push_back(textItem(QRectF(60, 100, 160, 30), {QStringLiteral("日期")}, QColor(220, 220, 220)));
        p.items.push_back(textItem(QRectF(220, 100, 480, 30), {QStringLiteral("施工内容")}, QColor(220, 220, 220)));
        // Three entries, 60 units tall, from 130 down. On odd-indexed pages (2, 4, …) the last
        // entry's second line holds Concrete, which find steps through.
        for (int row = 0; row < 3; ++row) {
            const double top = 130 + row * 60;
            const QString second =
                (i % 2 == 1 && row == 2) ? QStringLiteral("Concrete 浇筑完成") : QStringLiteral("天气晴");
            p.items.push_back(textItem(QRectF(60, top, 160, 60), {QStringLiteral("5月%1日").arg(row + 1)}));
            p.items.push_back(textItem(QRectF(220, top, 480, 60), {QStringLiteral("钢筋绑扎，模板安装"), second}));
        }
        PreparedItem line;
        line.kind = ReportObject::Kind::Line;
        line.rect = QRectF(140, 130, 0, 180);
        p.items.push_back(line);
        // A long footnote low on the page, far below what a 600-pixel window shows.
        p.items.push_back(textItem(QRectF(60, 900, 640, 40), {QStringLiteral("监理意见：同意")}));
        report.pages.push_back(p);
    }
    return report;
}

// A two-page report on different papers: A4 portrait, then A3 landscape.
PreparedReport twoPapers() {
    // Page 2 keeps its items on a 4200×2970 blank page, A3 landscape in tenths of a millimetre.
    PreparedReport report = listing(2);
    PreparedPage wide = blankPage(4200, 2970);
    wide.items = report.pages[1].items;
    report.pages[1] = wide;
    return report;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An empty array when the file cannot be opened, so callers then find no %PDF and no MediaBox.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The MediaBox of each page of a PDF the program wrote, in points.
QList<QSize> pdfPageSizes(const QString& path) {
    // Reads the file as Latin-1 and collects each /MediaBox [0 0 w h] in the order the file holds
    // them, rounded to whole points; an A4 page gives 595×842.
    static const QRegularExpression mediaBox(QStringLiteral("/MediaBox ?\\[ ?0 0 ([0-9.]+) ([0-9.]+) ?\\]"));
    QList<QSize> sizes;
    for (auto it = mediaBox.globalMatch(QString::fromLatin1(readAll(path))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes << QSize(qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble()));
    }
    return sizes;
}

// Paper sizes that tell the pages of a printout apart: page n is 100 + 10n mm wide.
PreparedReport numberedPapers(int count) {
    PreparedReport report;
    // Widths of 1100, 1200, … tenths of a millimetre and a height of 2500, so each page can be
    // told apart by its width.
    for (int i = 1; i <= count; ++i)
        report.pages.push_back(blankPage(1000 + 100 * i, 2500));
    return report;
}

int pointsOfTenthsMm(int tenths) {
    // 254 tenths of a millimetre to the inch and 72 points to the inch: 2100 → 595.3 → 595, and
    // 2970 → 841.9 → 842.
    return qRound(tenths / 254.0 * 72);
}

// Keeps a picture of a window for a person to look at, when QUILLON_SHOTS names a folder.
bool saveShot(const QImage& shot, const QString& name) {
    const QString shots = qEnvironmentVariable("QUILLON_SHOTS");
    // With the variable unset it succeeds without saving. When it is set, the folder is made, and
    // a failed save fails the caller's check.
    return shots.isEmpty() || (QDir().mkpath(shots) && shot.save(shots + QLatin1Char('/') + name));
}

struct Preview {
    PreviewWindow form;

    // Shows the window and waits until it is exposed, so sizes, scroll positions and grabs reflect
    // what is painted.
    explicit Preview(PreparedReport report) : form(std::move(report)) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // Null when no child of type T has that name.
    template <typename T> T* child(const QString& name) { return form.findChild<T*>(name); }
    ReportPageView* view() { return form.pageView(); }
    QString pageLabel() { return child<QLabel>(QStringLiteral("lblPage"))->text(); }
    void click(const QString& button) { QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton); }
    void zoom(const QString& action) {
        // Triggers the zoom menu's action by object name, as choosing it from the menu would.
        QAction* a = child<QToolButton>(QStringLiteral("btnZoom"))->menu()->findChild<QAction*>(action);
        QVERIFY(a);
        a->trigger();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view(), Qt::Key(key), modifiers);
    }
};

// A listing whose pages 2 and 5 hold boxes whose text was cut: a day's
// entry (its second line the last printed) and the footnote, which has no
// caption.
PreparedReport listingWithCuts() {
    // Each cut gives a page index, an item index and the box's two captions. {1, 8} is page 2's
    // last entry box, whose second line holds Concrete; {4, 10} is page 5's footnote, with empty
    // captions.
    PreparedReport report = listing(6);
    report.cuts = {{1, 8, QStringLiteral("5月3日"), QStringLiteral("施工内容")}, {4, 10, QString(), QString()}};
    return report;
}

// Stops the job of the progress window that is up, by 取消 or by Esc, once the
// job lets events run; `label` gets what the window said then.
enum class StopBy { Button, Escape };
void stopProgressSoon(QString& label, StopBy by) {
    // Fires once the job runs the event loop. It checks that the modal window is pageProgress with
    // a 取消 button, records its label before stopping, then presses the button or Esc.
    QTimer::singleShot(0, [&label, by] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        QVERIFY(progress);
        QCOMPARE(progress->objectName(), QStringLiteral("pageProgress"));
        QVERIFY(progress->isVisible());
        label = progress->labelText();
        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        if (by == StopBy::Button)
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            QTest::keyClick(progress, Qt::Key_Escape);
    });
}

// The page count that a progress window's label names after its first line.
int pagesNamed(const QString& label, const QString& doing, const QString& pagesDone) {
    // Returns -1 unless the label is exactly two lines, the first equal to doing and the second
    // equal to pagesDone filled with the first number found in it. For example, the second line
    // 已打印 12 页 against 已打印 %1 页 gives 12.
    const QStringList lines = label.split(QLatin1Char('\n'));
    if (lines.size() != 2 || lines[0] != doing)
        return -1;
    static const QRegularExpression count(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch m = count.match(lines[1]);
    return m.hasMatch() && lines[1] == pagesDone.arg(m.captured(1)) ? m.captured(1).toInt() : -1;
}

// Once a dialog of type T shows, runs the check on it, then presses its 取消 (Cancel).
template <typename T> void whenShown(std::function<void(T*)> check) {
    // An application-wide event filter: the first Show of a T schedules the check and the cancel,
    // then the watcher deletes itself. The event is never consumed.
    struct Watcher : QObject {
        std::function<void(T*)> check;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<T*>(watched);
            if (event->type() != QEvent::Show || !dialog)
                return false;
            // Deferred so the dialog is running its own loop when checked. check is copied into
            // the lambda because the watcher is gone before the timer fires, and a dialog with no
            // button box is rejected directly.
            QTimer::singleShot(0, dialog, [dialog, check = check] {
                check(dialog);
                auto* buttons = dialog->template findChild<QDialogButtonBox*>();
                if (buttons)
                    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
                else
                    dialog->reject();
            });
            deleteLater();
            return false;
        }
    };
    auto* watcher = new Watcher;
    watcher->check = std::move(check);
    qApp->installEventFilter(watcher);
}

// Answers the find box that the next step opens with the text.
void answerFind(const QString& text) {
    // When no input dialog is up as the timer fires, nothing is answered. Otherwise it must be
    // findDialog titled 查找, and it is accepted with the text.
    QTimer::singleShot(0, [text] {
        auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!ask)
            return;
        QCOMPARE(ask->objectName(), QStringLiteral("findDialog"));
        QCOMPARE(ask->windowTitle(), QStringLiteral("查找"));
        ask->setTextValue(text);
        ask->accept();
    });
}

} // namespace

class TestPreviewWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void layout();
    void opensAtFullSize();
    void pageKeys_data();
    void pageKeys();
    void longReportEndKey();
    void zoomMenu_data();
    void zoomMenu();
    void zoomKeys();
    void papersOfTwoSizes();
    void findHighlightsAndScrolls();
    void findNextWithF3();
    void findIgnoresCase();
    void findNotFound();
    void findCancelled();
    void saveAs_data();
    void saveAs();
    void saveCancelled();
    void saveStoppedFromItsProgressWindow();
    void openReadsSavedReport();
    void openDamagedFileShowsError();
    void help();
    void closeButtonAndEscape_data();
    void closeButtonAndEscape();
    void modalCloses();

    void printWithoutPrinterIsSilent();
    void printCancelledPrintsNothing();
    void printChosenPages_data();
    void printChosenPages();
    void printDialogOffersNoPaperSize();
    void printStoppedFromItsProgressWindow();
    void printToAFileThatFails_data();
    void printToAFileThatFails();

    void cutNoticeListsAndShowsCutBoxes();

private:
    QTemporaryDir m_dir;
};

void TestPreviewWindow::init() {
    // Each test starts with boxes recorded, no file answers, one printer named and a print dialog
    // that refuses; tests that print replace the dialog hook.
    BoxRecorder::install();
    BoxRecorder::clearShown();
    FileAnswers::clear();
    ReportPrinting::setPrinterNamesHook([] { return QStringList{QStringLiteral("Test Printer")}; });
    ReportPrinting::setPrintDialogHook([](QPrinter&, int, QWidget*) { return false; });
}

void TestPreviewWindow::cleanup() {
    ReportPrinting::setPrinterNamesHook({});
    ReportPrinting::setPrintDialogHook({});
    FileAnswers::clear();
    BoxRecorder::clearShown();
}

void TestPreviewWindow::layout() {
    Preview p(listing(5));
    QCOMPARE(p.form.windowTitle(), QStringLiteral("预览"));
    QCOMPARE(p.form.font().pixelSize(), 12);
    QVERIFY(p.form.windowState() & Qt::WindowMaximized);
    const QList<std::pair<QString, QString>> buttons{
        {QStringLiteral("btnOpen"), QStringLiteral("打开")},  {QStringLiteral("btnSave"), QStringLiteral("保存")},
        {QStringLiteral("btnPrint"), QStringLiteral("打印")}, {QStringLiteral("btnFind"), QStringLiteral("查找")},
        {QStringLiteral("btnHelp"), QStringLiteral("帮助")},  {QStringLiteral("btnClose"), QStringLiteral("关闭")},
    };
    for (const auto& [name, text] : buttons) {
        auto* button = p.child<QToolButton>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->text(), text);
        QVERIFY(button->isVisible());
    }
    // The zoom button and the six commands; no page set-up.
    QCOMPARE(p.form.findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^btn"))).size(), 7);
    QStringList zoomTexts;
    for (QAction* action : p.child<QToolButton>(QStringLiteral("btnZoom"))->menu()->actions())
        zoomTexts << action->text();
    QCOMPARE(zoomTexts,
             (QStringList{QStringLiteral("页宽"), QStringLiteral("整页"), QStringLiteral("50%"), QStringLiteral("75%"),
                          QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")}));
    QCOMPARE(p.pageLabel(), QStringLiteral("第 1 页 / 共 5 页"));

    // A grab proves the window paints; saveShot keeps the picture only when asked to.
    const QImage shot = p.form.grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(saveShot(shot, QStringLiteral("preview.png")));
}

void TestPreviewWindow::opensAtFullSize() {
    Preview p(listing(2));
    // At 100% one report unit is logicalDpiX / PerInch pixels, so a page w units wide is drawn
    // w·natural pixels wide.
    const double natural = p.view()->logicalDpiX() / ReportUnits::PerInch;
    QCOMPARE(p.view()->scale(), natural);
    QCOMPARE(p.view()->zoomPercent(), 100);
    QCOMPARE(p.child<QToolButton>(QStringLiteral("btnZoom"))->text(), QStringLiteral("100%"));
    QCOMPARE(p.view()->pageRect(0).width(), qRound(p.form.report().pages[0].width * natural));
    // Pages one under the other, the second below the first.
    QVERIFY(p.view()->pageRect(1).top() > p.view()->pageRect(0).bottom());
}

void TestPreviewWindow::pageKeys_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("page");

    // Pages are 1-based as the label shows: End then PageUp gives 4 of 5, and PageUp on the first
    // stays at 1.
    QTest::newRow("page down") << QList<int>{Qt::Key_PageDown} << 2;
    QTest::newRow("page down twice") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << 3;
    QTest::newRow("end") << QList<int>{Qt::Key_End} << 5;
    QTest::newRow("end, page up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 4;
    QTest::newRow("end, home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 1;
    QTest::newRow("page up on the first") << QList<int>{Qt::Key_PageUp} << 1;
}

void TestPreviewWindow::pageKeys() {
    QFETCH(QList<int>, keys);
    QFETCH(int, page);

    Preview p(listing(5));
    for (int key : keys)
        p.key(key);
    // currentPage() is 0-based.
    QCOMPARE(p.view()->currentPage(), page - 1);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 %1 页 / 共 5 页").arg(page));
    // The page is in sight from its top.
    const QRect shown = p.view()->pageRect(page - 1);
    // The page's top is in the upper half of the viewport, so the key scrolled to the page and did
    // not only change the label.
    QVERIFY(shown.top() >= 0 && shown.top() < p.view()->viewport()->height() / 2);
}

void TestPreviewWindow::longReportEndKey() {
    // 730 pages; End and PageUp must still reach the last pages.
    Preview p(listing(730));
    p.key(Qt::Key_End);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 730 页 / 共 730 页"));
    p.key(Qt::Key_PageUp);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 729 页 / 共 730 页"));
    // Scrolling by the bar moves the page number too.
    p.view()->verticalScrollBar()->setValue(p.view()->pageRect(99).top() + p.view()->verticalScrollBar()->value());
    QCOMPARE(p.pageLabel(), QStringLiteral("第 100 页 / 共 730 页"));
}

void TestPreviewWindow::zoomMenu_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("factor"); // of the page width at 100%; 0: fits the window's width
    QTest::addColumn<QString>("buttonText");

    QTest::newRow("50%") << QStringLiteral("zoom50") << 0.5 << QStringLiteral("50%");
    QTest::newRow("75%") << QStringLiteral("zoom75") << 0.75 << QStringLiteral("75%");
    QTest::newRow("150%") << QStringLiteral("zoom150") << 1.5 << QStringLiteral("150%");
    QTest::newRow("200%") << QStringLiteral("zoom200") << 2.0 << QStringLiteral("200%");
    QTest::newRow("page width") << QStringLiteral("zoomPageWidth") << 0.0 << QStringLiteral("页宽");
}

void TestPreviewWindow::zoomMenu() {
    QFETCH(QString, action);
    QFETCH(double, factor);
    QFETCH(QString, buttonText);

    Preview p(listing(3));
    // The page's width at 100%, the zoom the window opens at.
    const int natural = p.view()->pageRect(0).width();
    p.zoom(action);
    const int width = p.view()->pageRect(0).width();
    // Fixed zooms come within a pixel of natural × factor; page width fills the viewport with at
    // most 48 pixels to spare.
    if (factor > 0)
        QVERIFY2(qAbs(width - natural * factor) <= 1, qPrintable(QString::number(width)));
    else
        QVERIFY(width <= p.view()->viewport()->width() && width >= p.view()->viewport()->width() - 48);
    QCOMPARE(p.child<QToolButton>(QStringLiteral("btnZoom"))->text(), buttonText);
}

void TestPreviewWindow::zoomKeys() {
    Preview p(listing(3));
    // The fixed steps are those of the menu: + from 100% gives 150%, and two presses of − give
    // 100% then 75%.
    p.key(Qt::Key_Plus);
    QCOMPARE(p.view()->zoomPercent(), 150);
    p.key(Qt::Key_Minus);
    p.key(Qt::Key_Minus);
    QCOMPARE(p.view()->zoomPercent(), 75);
    // The whole page fits the window, and the next step up is the next fixed one above it.
    p.zoom(QStringLiteral("zoomWholePage"));
    const QRect whole = p.view()->pageRect(0);
    QVERIFY(whole.height() <= p.view()->viewport()->height());
    QCOMPARE(p.child<QToolButton>(QStringLiteral("btnZoom"))->text(), QStringLiteral("整页"));
    const int fitted = p.view()->zoomPercent();
    p.key(Qt::Key_Plus);
    QVERIFY(p.view()->zoomPercent() > fitted);
    // Stepping from a fitted zoom leaves fit mode, and the button then shows the percentage.
    QCOMPARE(p.view()->fit(), ReportPageView::Fit::None);
    QCOMPARE(p.child<QToolButton>(QStringLiteral("btnZoom"))->text(),
             QStringLiteral("%1%").arg(p.view()->zoomPercent()));
}

// An A4 page and an A3 landscape one, each at its own size, centred one under the other.
void TestPreviewWindow::papersOfTwoSizes() {
    Preview p(twoPapers());
    p.zoom(QStringLiteral("zoomWholePage"));
    // The scroll bars come and go once the events of the new ranges have run.
    QCoreApplication::processEvents();
    // Whole-page zoom on the wider page still needs no horizontal scrolling.
    QVERIFY(!p.view()->horizontalScrollBar()->isVisible());
    const QRect a4 = p.view()->pageRect(0);
    const QRect a3 = p.view()->pageRect(1);
    // A3 landscape is as tall as A4 and twice its width. An A4 page 700 pixels tall is
    // 2·700·2100/2970 ≈ 989 for the A3 page.
    QVERIFY(qAbs(a3.width() - 2 * a4.height() * 2100 / 2970) <= 2);
    QVERIFY(qAbs(a3.height() - a4.height()) <= 1);
    // Centres within a pixel: pages of different widths share one vertical axis.
    QVERIFY(qAbs(a4.center().x() - a3.center().x()) <= 1);
    QVERIFY(p.view()->viewport()->rect().contains(a3.translated(0, a4.top() - a3.top())));
    p.key(Qt::Key_End);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 2 页 / 共 2 页"));
    QVERIFY(saveShot(p.form.grab().toImage(), QStringLiteral("preview-two-papers.png")));
}

void TestPreviewWindow::findHighlightsAndScrolls() {
    Preview p(listing(5));
    // The answer is queued before the click, since the find box is modal and the click returns
    // only after it closes.
    answerFind(QStringLiteral("浇筑"));
    p.click(QStringLiteral("btnFind"));
    // highlightedPage is 0-based: 1 is page 2, the first page holding 浇筑.
    QCOMPARE(p.view()->highlightedPage(), 1);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 2 页 / 共 5 页"));
    const QRect found = p.view()->highlightRect();
    QVERIFY(!found.isEmpty());
    QVERIFY(p.view()->viewport()->rect().contains(found));
    QVERIFY(BoxRecorder::shown().isEmpty());

    // The mark is drawn over the line: yellow where the slot has no ink.
    const QImage shot = p.view()->viewport()->grab().toImage();
    // right() - 1 keeps the pixel inside the mark, at its middle height.
    const QColor mark = shot.pixelColor(found.right() - 1, found.center().y());
    QVERIFY2(mark.red() > 200 && mark.green() > 180 && mark.blue() < 80, qPrintable(mark.name()));
    QVERIFY(saveShot(p.form.grab().toImage(), QStringLiteral("preview-found.png")));
}

void TestPreviewWindow::findNextWithF3() {
    Preview p(listing(5));
    answerFind(QStringLiteral("浇筑"));
    p.key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(p.view()->highlightedPage(), 1);
    // F3 searches on from the marked page: page 4 (index 3) next, then, with nothing after, a
    // not-found box.
    p.key(Qt::Key_F3);
    QCOMPARE(p.view()->highlightedPage(), 3);
    QVERIFY(BoxRecorder::shown().isEmpty());
    p.key(Qt::Key_F3);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("未找到“浇筑”。")});
    QCOMPARE(p.view()->highlightedPage(), 3); // the last one found stays marked
}

void TestPreviewWindow::findIgnoresCase() {
    Preview p(listing(3));
    // Mixed case still finds Concrete on page 2 (index 1).
    answerFind(QStringLiteral("cONCRETE"));
    p.click(QStringLiteral("btnFind"));
    QCOMPARE(p.view()->highlightedPage(), 1);
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestPreviewWindow::findNotFound() {
    Preview p(listing(3));
    answerFind(QStringLiteral("不存在"));
    p.click(QStringLiteral("btnFind"));
    // A miss shows one box naming the text and marks nothing (-1).
    QCOMPARE(BoxRecorder::shown().size(), 1);
    QCOMPARE(BoxRecorder::shown().front().text, QStringLiteral("未找到“不存在”。"));
    QCOMPARE(p.view()->highlightedPage(), -1);
}

void TestPreviewWindow::findCancelled() {
    Preview p(listing(3));
    // Rejecting the find box must show no box and mark nothing.
    QTimer::singleShot(0, [] {
        if (auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
            ask->reject();
    });
    p.click(QStringLiteral("btnFind"));
    QVERIFY(BoxRecorder::shown().isEmpty());
    QCOMPARE(p.view()->highlightedPage(), -1);
}

void TestPreviewWindow::saveAs_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");

    // Each row gives the name typed, the filter chosen and the file expected. An ending in any
    // case keeps the name, and a bare name takes the chosen filter's ending.
    QTest::newRow("pdf") << QStringLiteral("out.pdf") << QString() << QStringLiteral("out.pdf");
    QTest::newRow("PDF in capitals") << QStringLiteral("OUT2.PDF") << QString() << QStringLiteral("OUT2.PDF");
    QTest::newRow("own file") << QStringLiteral("out.qrp") << QString() << QStringLiteral("out.qrp");
    QTest::newRow("no ending, pdf filter")
        << QStringLiteral("plain") << QStringLiteral("PDF 文件 (*.pdf)") << QStringLiteral("plain.pdf");
    QTest::newRow("no ending, own filter")
        << QStringLiteral("mine") << QStringLiteral("报表文件 (*.qrp)") << QStringLiteral("mine.qrp");
}

void TestPreviewWindow::saveAs() {
    QFETCH(QString, answer);
    QFETCH(QString, filter);
    QFETCH(QString, written);

    // Two paper sizes, so the PDF shows whether each page kept its own paper: 595×842, then 4200
    // tenths → 1191×842 points.
    Preview p(twoPapers());
    FileAnswers::setNextFileName(m_dir.filePath(answer), filter);
    p.click(QStringLiteral("btnSave"));
    QCOMPARE(FileAnswers::asked(), 1);
    QVERIFY(BoxRecorder::shown().isEmpty());
    const QString path = m_dir.filePath(written);
    QVERIFY(QFile::exists(path));
    // .qrp files are read back as reports; every other file must be a PDF.
    if (written.endsWith(QStringLiteral("qrp"))) {
        QCOMPARE(PreparedReport::loadFromFile(path).pages.size(), size_t(2));
    } else {
        QVERIFY(readAll(path).startsWith("%PDF"));
        QCOMPARE(pdfPageSizes(path), (QList<QSize>{QSize(595, 842), QSize(1191, 842)}));
    }
}

// Esc on the window that counts the pages saved stops saving; no file is left.
void TestPreviewWindow::saveStoppedFromItsProgressWindow() {
    Preview p(listing(40));
    const QString path = m_dir.filePath(QStringLiteral("stopped-save.pdf"));
    FileAnswers::setNextFileName(path);
    QString label;
    stopProgressSoon(label, StopBy::Escape);
    p.click(QStringLiteral("btnSave"));
    // The label was recorded as Esc was pressed. At least one page saved and fewer than all 40
    // shows the save was stopped part way.
    const int saved = pagesNamed(label, QStringLiteral("正在保存 PDF 文件..."), QStringLiteral("已保存 %1 页"));
    QVERIFY2(saved >= 1 && saved < 40, qPrintable(label));
    QVERIFY(!QFile::exists(path));
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestPreviewWindow::saveCancelled() {
    Preview p(listing(2));
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    // An empty name is a cancelled picker: it is asked once, and the folder's files stay as they
    // were.
    FileAnswers::setNextFileName(QString());
    p.click(QStringLiteral("btnSave"));
    QCOMPARE(FileAnswers::asked(), 1);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    QVERIFY(BoxRecorder::shown().isEmpty());
}

// Read while the last page of a longer report is shown: the view starts again at page 1.
void TestPreviewWindow::openReadsSavedReport() {
    const QString path = m_dir.filePath(QStringLiteral("saved.qrp"));
    {
        // The scope closes the three-page window after saving, so only the seven-page one is up
        // when opening.
        Preview three(listing(3));
        FileAnswers::setNextFileName(path);
        three.click(QStringLiteral("btnSave"));
    }
    Preview p(listing(7));
    p.key(Qt::Key_End);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 7 页 / 共 7 页"));
    FileAnswers::setNextFileName(path);
    p.click(QStringLiteral("btnOpen"));
    QCOMPARE(p.form.report().pages.size(), size_t(3));
    // items[0] is the title box, whose line names page 3.
    QCOMPARE(p.form.report().pages[2].items[0].lines[0].text, QStringLiteral("施工日志 第3页"));
    QCOMPARE(p.pageLabel(), QStringLiteral("第 1 页 / 共 3 页"));
    // The scroll bar at 0: the view is back at the top, not left where page 7 was.
    QCOMPARE(p.view()->verticalScrollBar()->value(), 0);
    QVERIFY(BoxRecorder::shown().isEmpty());

    // A cancelled picker leaves the report as it is.
    FileAnswers::setNextFileName(QString());
    p.click(QStringLiteral("btnOpen"));
    QCOMPARE(p.form.report().pages.size(), size_t(3));
}

void TestPreviewWindow::openDamagedFileShowsError() {
    const QString path = m_dir.filePath(QStringLiteral("notes.qrp"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a report\n");
    file.close();
    Preview p(listing(2));
    FileAnswers::setNextFileName(path);
    p.click(QStringLiteral("btnOpen"));
    // A file that is no report shows one Critical box naming it, and the two pages shown stay.
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("“%1”不是报表文件。").arg(path)});
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Critical);
    QCOMPARE(p.form.report().pages.size(), size_t(2));
}

void TestPreviewWindow::help() {
    Preview p(listing(1));
    p.click(QStringLiteral("btnHelp"));
    QCOMPARE(BoxRecorder::shown().size(), 1);
    const MessageBox::Shown& box = BoxRecorder::shown().front();
    QCOMPARE(box.caption, QStringLiteral("帮助"));
    // The help box must name each key the preview answers to.
    for (const char* key : {"Page Up", "Page Down", "Home", "End", "Ctrl+F", "F3", "Esc"})
        QVERIFY2(box.text.contains(QLatin1String(key)), key);
}

void TestPreviewWindow::closeButtonAndEscape_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
}

void TestPreviewWindow::closeButtonAndEscape() {
    QFETCH(bool, escape);
    Preview p(listing(2));
    if (escape)
        p.key(Qt::Key_Escape);
    else
        p.click(QStringLiteral("btnClose"));
    // Both ways hide the window and leave its result Rejected.
    QVERIFY(!p.form.isVisible());
    QCOMPARE(p.form.result(), int(QDialog::Rejected));
}

void TestPreviewWindow::modalCloses() {
    PreviewWindow form(listing(3));
    bool found = false;
    // The timer is parented to the form and fires inside the loop exec() runs. It sees the form as
    // the active modal widget and closes it, so exec() returns.
    QTimer::singleShot(0, &form, [&] {
        found = QApplication::activeModalWidget() == &form;
        QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("btnClose")), Qt::LeftButton);
    });
    form.exec();
    QVERIFY(found);
    QVERIFY(!form.isVisible());
}

void TestPreviewWindow::printWithoutPrinterIsSilent() {
    int dialogs = 0;
    // No printer names: the print button must neither call the dialog hook nor show a box nor
    // leave a new top-level window.
    ReportPrinting::setPrinterNamesHook([] { return QStringList(); });
    ReportPrinting::setPrintDialogHook([&](QPrinter&, int, QWidget*) {
        ++dialogs;
        return false;
    });
    Preview p(listing(2));
    const QWidgetList before = QApplication::topLevelWidgets();
    p.click(QStringLiteral("btnPrint"));
    QCOMPARE(dialogs, 0);
    QVERIFY(BoxRecorder::shown().isEmpty());
    QCOMPARE(QApplication::topLevelWidgets(), before);
}

void TestPreviewWindow::printCancelledPrintsNothing() {
    const QString path = m_dir.filePath(QStringLiteral("cancelled.pdf"));
    int dialogs = 0;
    ReportPrinting::setPrintDialogHook([&](QPrinter& printer, int pageCount, QWidget* parent) {
        ++dialogs;
        // What the dialog proposes: one copy, collated, all pages of the report.
        [&] {
            QCOMPARE(pageCount, 4);
            QCOMPARE(printer.copyCount(), 1);
            QVERIFY(printer.collateCopies());
            QCOMPARE(printer.printRange(), QPrinter::AllPages);
            QVERIFY(printer.fullPage());
            QVERIFY(parent != nullptr);
        }();
        // Output is pointed at a file before refusing, so anything printed after the refusal would
        // show as that file.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return false;
    });
    Preview p(listing(4));
    p.click(QStringLiteral("btnPrint"));
    QCOMPARE(dialogs, 1);
    QVERIFY(!QFile::exists(path));
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestPreviewWindow::printChosenPages_data() {
    QTest::addColumn<QString>("ranges"); // empty: all pages
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<QList<int>>("printed");

    // Each row gives the pages chosen, the copies, the collation and the page order expected in
    // the file. Collated, 2-3 twice prints 2,3,2,3; uncollated, it prints 2,2,3,3.
    QTest::newRow("all") << QString() << 1 << true << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("list of pages") << QStringLiteral("1,3,5-6") << 1 << true << QList<int>{1, 3, 5, 6};
    QTest::newRow("one page") << QStringLiteral("4") << 1 << true << QList<int>{4};
    QTest::newRow("two copies collated") << QStringLiteral("2-3") << 2 << true << QList<int>{2, 3, 2, 3};
    QTest::newRow("two copies uncollated") << QStringLiteral("2-3") << 2 << false << QList<int>{2, 2, 3, 3};
}

void TestPreviewWindow::printChosenPages() {
    QFETCH(QString, ranges);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(QList<int>, printed);

    // One file per row, named by its data tag.
    const QString path =
        m_dir.filePath(QStringLiteral("printed-%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())));
    ReportPrinting::setPrintDialogHook([&](QPrinter& printer, int, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        if (!ranges.isEmpty()) {
            printer.setPrintRange(QPrinter::PageRange);
            QPageRanges chosen;
            // Each comma-separated span is a page or an a-b range; a single page gives the same
            // number at both ends, e.g. 4 → 4-4.
            for (const QString& span : ranges.split(QLatin1Char(','))) {
                const QStringList ends = span.split(QLatin1Char('-'));
                chosen.addRange(ends.front().toInt(), ends.back().toInt());
            }
            printer.setPageRanges(chosen);
        }
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
        return true;
    });
    // Each page has its own width, so the PDF's MediaBox widths give the printed order.
    Preview p(numberedPapers(6));
    p.click(QStringLiteral("btnPrint"));
    QVERIFY(BoxRecorder::shown().isEmpty());

    QList<QSize> expected;
    for (int n : printed)
        expected << QSize(pointsOfTenthsMm(1000 + 100 * n), pointsOfTenthsMm(2500));
    QCOMPARE(pdfPageSizes(path), expected);
}

// The print dialog has no page set-up: each page is printed on its own paper,
// whatever paper would be chosen there.
void TestPreviewWindow::printDialogOffersNoPaperSize() {
    // With the hook cleared the real QPrintDialog opens, and whenShown inspects and cancels it.
    ReportPrinting::setPrintDialogHook({});
    bool seen = false;
    whenShown<QPrintDialog>([&seen](QPrintDialog* dialog) {
        seen = true;
        QVERIFY(!dialog->testOption(QAbstractPrintDialog::PrintShowPageSize));
        QVERIFY(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
        QVERIFY(dialog->testOption(QAbstractPrintDialog::PrintCollateCopies));
        // The button to the printer's page properties, where paper is chosen.
        auto* properties = dialog->findChild<QPushButton*>(QStringLiteral("properties"));
        QVERIFY(properties);
        QVERIFY(!properties->isVisible());
    });
    Preview p(listing(2));
    p.click(QStringLiteral("btnPrint"));
    QVERIFY(seen);
    QVERIFY(BoxRecorder::shown().isEmpty());
}

// 取消 on the window that counts the pages printed stops printing: the file
// printed to is not left behind, and nothing says it was printed.
void TestPreviewWindow::printStoppedFromItsProgressWindow() {
    const QString path = m_dir.filePath(QStringLiteral("stopped-print.pdf"));
    QString label;
    ReportPrinting::setPrintDialogHook([&](QPrinter& printer, int, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Armed inside the hook, so the zero-time timer fires in the progress window's loop, after
        // the dialog step.
        stopProgressSoon(label, StopBy::Button);
        return true;
    });
    Preview p(listing(40));
    p.click(QStringLiteral("btnPrint"));
    const int printed = pagesNamed(label, QStringLiteral("正在打印..."), QStringLiteral("已打印 %1 页"));
    QVERIFY2(printed >= 1 && printed < 40, qPrintable(label));
    QVERIFY(!QFile::exists(path));
    QVERIFY(BoxRecorder::shown().isEmpty());
    // No modal window is left up but the preview itself.
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &p.form);

    // Printed to the end, the same file is there, whole.
    ReportPrinting::setPrintDialogHook([&](QPrinter& printer, int, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    p.click(QStringLiteral("btnPrint"));
    // Printed again without stopping, all 40 pages reach the same path.
    QCOMPARE(pdfPageSizes(path).size(), 40);
    QVERIFY(BoxRecorder::shown().isEmpty());
}

void TestPreviewWindow::printToAFileThatFails_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("sizeLimit"); // 0: none
    // The first row's path lies in a missing folder; the second caps file size at 8192 bytes
    // during the print.
    QTest::newRow("folder missing") << QStringLiteral("no such folder/out.pdf") << qint64(0);
    QTest::newRow("disk full") << QStringLiteral("full.pdf") << qint64(8192);
}

// A printout that could not be written is an error, never taken for done.
void TestPreviewWindow::printToAFileThatFails() {
    QFETCH(QString, file);
    QFETCH(qint64, sizeLimit);
    const QString path = m_dir.filePath(file);
    ReportPrinting::setPrintDialogHook([&](QPrinter& printer, int, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    Preview p(listing(6));
    {
        // The limit exists only around the click and is lifted when the scope ends, before the
        // checks run.
        std::unique_ptr<FileSizeLimit> limit;
        if (sizeLimit > 0)
            limit = std::make_unique<FileSizeLimit>(sizeLimit);
        p.click(QStringLiteral("btnPrint"));
    }
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("无法写入文件“%1”。").arg(path)});
    QCOMPARE(BoxRecorder::shown().front().icon, MessageBox::Critical);
    // In both rows no file remains at the path.
    QVERIFY(!QFile::exists(path));
}

// The notice names each box whose text was cut; choosing one shows its page
// with the last line printed marked.
void TestPreviewWindow::cutNoticeListsAndShowsCutBoxes() {
    Preview p(listingWithCuts());
    auto* notice = p.child<QToolButton>(QStringLiteral("cutNotice"));
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    // The notice counts the report's cuts: two.
    QCOMPARE(notice->text(), QStringLiteral("有 2 处文字未印完"));

    // Clicked, the list opens on the first entry; keys pick one.
    const auto choose = [&](QList<int> keys) {
        QStringList entries;
        // The cut list is modal, so its entries are read and its keys pressed from a timer that
        // fires in its loop. entries is returned after the click comes back.
        QTimer::singleShot(0, [&entries, keys] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->objectName(), QStringLiteral("cutList"));
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("cutEntries"));
            QVERIFY(list);
            for (int row = 0; row < list->count(); ++row)
                entries << list->item(row)->text();
            for (int key : keys)
                QTest::keyClick(list, Qt::Key(key));
        });
        QTest::mouseClick(notice, Qt::LeftButton);
        return entries;
    };
    // Down then Return picks the second entry, the footnote on page 5.
    const QStringList entries = choose({Qt::Key_Down, Qt::Key_Return});
    // An entry names its box by its two captions. A box with none is named by its first line cut
    // short with an ellipsis. The page follows.
    QCOMPARE(entries, (QStringList{QStringLiteral("5月3日 施工内容（第 2 页）"),
                                   QStringLiteral("“监理意见：同意…”（第 5 页）")}));
    QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &p.form);
    QCOMPARE(p.pageLabel(), QStringLiteral("第 5 页 / 共 6 页"));
    // Index 4 is page 5. The mark must be in sight and the focus back on the view, so page keys
    // work at once.
    QCOMPARE(p.view()->highlightedPage(), 4);
    QVERIFY(p.view()->viewport()->rect().contains(p.view()->highlightRect()));
    QCOMPARE(p.form.focusWidget(), p.view());

    // Closed with Esc, nothing moves.
    choose({Qt::Key_Escape});
    QCOMPARE(p.pageLabel(), QStringLiteral("第 5 页 / 共 6 页"));

    // Return alone picks the first entry: page 2, item 8, whose last printed line holds Concrete.
    choose({Qt::Key_Return});
    QCOMPARE(p.pageLabel(), QStringLiteral("第 2 页 / 共 6 页"));
    QCOMPARE(p.view()->highlightedPage(), 1);
    const PreparedItem& entry = p.form.report().pages[1].items[8];
    QCOMPARE(entry.lines.back().text, QStringLiteral("Concrete 浇筑完成"));
    QVERIFY(p.view()->viewport()->rect().contains(p.view()->highlightRect()));
    QVERIFY(BoxRecorder::shown().isEmpty());
    QVERIFY(saveShot(p.form.grab().toImage(), QStringLiteral("preview-cut-notice.png")));

    // Kept in our own file; a report with nothing cut shows no notice.
    const QString kept = m_dir.filePath(QStringLiteral("cuts.qrp"));
    const QString plain = m_dir.filePath(QStringLiteral("plain.qrp"));
    // Both files are written directly. Opening them checks that cuts survive a .qrp file and that
    // a report with no cuts hides the notice.
    listingWithCuts().saveToFile(kept);
    listing(2).saveToFile(plain);
    // The tool bar shows and hides its buttons once the events of its new layout have run.
    FileAnswers::setNextFileName(plain);
    p.click(QStringLiteral("btnOpen"));
    QCoreApplication::processEvents();
    QVERIFY(!notice->isVisible());
    FileAnswers::setNextFileName(kept);
    p.click(QStringLiteral("btnOpen"));
    QCoreApplication::processEvents();
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("有 2 处文字未印完"));
}

GUI_TEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
