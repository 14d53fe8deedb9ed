#pragma once

#include "reports/PreparedReport.h"

#include <QAbstractScrollArea>
#include <QDialog>

class QKeyEvent;
class QLabel;
class QToolButton;
class Report;

// The pages of a prepared report one under the other on grey, each with a
// shadow. Only the pages in sight are drawn, so long reports scroll freely.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Zoom to a percentage of the paper's own size, or to fit the window.
    enum class Fit { None, PageWidth, WholePage };

    explicit ReportPageView(QWidget* parent = nullptr);

    // The report must outlive the view or be replaced first.
    void setReport(const PreparedReport* report);

    // Screen pixels per report unit.
    double scale() const { return m_scale; }
    // 100 is the paper's own size on screen.
    int zoomPercent() const;
    Fit fit() const { return m_fit; }
    void setZoomPercent(int percent);
    void setFit(Fit fit);
    // The next larger or smaller of the fixed percentages.
    void zoomIn();
    void zoomOut();

    // The page being read, from 0: the one shown last, or the one at the middle
    // of the view after scrolling.
    int currentPage() const { return m_current; }
    void showPage(int page);
    // Where a page lies in the viewport.
    QRect pageRect(int page) const;

    // Marks a laid-out line and scrolls it into sight; a page of -1 clears it.
    void setHighlight(int page, int item, int line);
    int highlightedPage() const { return m_hlPage; }
    // Where the marked line lies in the viewport; empty when none is.
    QRect highlightRect() const;

Q_SIGNALS:
    void currentPageChanged(int page);
    void zoomChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    double scaleFor(Fit fit, double zoom) const;
    QSize pageSize(int page) const;
    int pageAtMiddle() const;
    void setCurrent(int page);

    const PreparedReport* m_report = nullptr;
    double m_zoom = 1;
    Fit m_fit = Fit::None;
    double m_scale = 1;
    std::vector<int> m_tops; // page tops in content pixels
    QSize m_content;
    int m_current = -1;
    int m_hlPage = -1;
    int m_hlItem = -1;
    int m_hlLine = -1;
};

// The modal preview of a prepared report: zoom, open, save (PDF or our own
// file), print, find, help, close. When the text of some boxes did not all
// fit, a notice says how many; clicked, it lists each (day and section) and
// shows the last line printed of the one chosen.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(PreparedReport report, QWidget* parent = nullptr);

    const PreparedReport& report() const { return m_report; }
    ReportPageView* pageView() const { return m_view; }

    void openReport();
    void save();
    void print();
    void find();
    // Finds the text last asked for after the line found last.
    void findNext();
    void showHelp();
    void closePreview();
    // Lists the boxes whose text was cut; the one chosen is shown.
    void showCutText();
    // Shows the box of report().cuts[index] and marks its last line printed.
    void showCut(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Position {
        int page = 0;
        int item = 0;
        int line = 0;
    };

    QToolButton* addButton(const QString& name, const QString& text, const QString& tip);
    void showReport();
    void updatePageLabel();
    void updateZoomText();
    void updateCutNotice();
    void findFrom(Position from);

    PreparedReport m_report;
    ReportPageView* m_view;
    QLabel* m_lblPage;
    QToolButton* m_btnZoom;
    QToolButton* m_cutNotice;
    QAction* m_cutNoticeAction;
    QString m_findText;
    Position m_found;
    bool m_hasFound = false;
};

// Prepares a report, with a progress window and its 取消 button when that takes
// a while. Returns false when the user stopped it. Raises DataError when the
// report cannot be prepared.
bool prepareReport(Report& report, QWidget* parent);

// Prepares a report and previews it modally; returns when the preview is
// closed. Stopping the preparation shows no preview.
void previewReport(Report& report, QWidget* parent);
