/*
 * Lets the user pick the days, paper and parts of an archive volume, and keeps a summary line and
 * the two action buttons in step with that choice. Preview and save each build a fresh
 * ArchiveVolume from the widgets' current state through makeVolume. Each runs it with a
 * VolumeProgress window, whose callbacks report every step and carry 取消 back as false, then drops
 * it. chosenDays raises DataError for an empty choice. updateSummary turns that into a red note
 * and disabled buttons, so the actions normally start from a choice that holds days.
 */
#include "gui/reports/VolumeDialog.h"

#include "core/Clock.h"
#include "core/DataError.h"
#include "core/DateText.h"
#include "core/Session.h"
#include "gui/reports/PreviewWindow.h"
#include "gui/widgets/DateRangeBox.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/FileDialog.h"
#include "gui/widgets/MessageBox.h"
#include "reports/DiaryReports.h"
#include "reports/Fonts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <optional>

namespace {

// Shared by the dialog, its progress window and its message boxes.
const QString Title = QStringLiteral("打印日记册");

// The most pages a preview holds (some 180 MB); about three years of a diary
// that is written in full every day.
constexpr int PreviewPageLimit = 6000;
// And the most bytes of photos it holds.
constexpr qint64 PreviewPictureBytes = 400LL << 20;

// The progress of a volume, in its two steps: the days laid out to count the
// pages, then the pages made or written. 取消 stops either.
class VolumeProgress {
public:
    // making: the label while pages are made, with the pages done and all;
    // finishing: after the last page.
    VolumeProgress(QWidget* parent, QString making, QString finishing)
        : m_making(std::move(making)), m_finishing(std::move(finishing)), m_dialog(parent) {
        m_dialog.setObjectName(QStringLiteral("volumeProgress"));
        m_dialog.setWindowTitle(Title);
        m_dialog.setFont(Fonts::font(QStringLiteral("宋体"), 12));
        m_dialog.setCancelButtonText(QStringLiteral("取消"));
        m_dialog.setWindowModality(Qt::WindowModal);
        // With no minimum duration the window shows without the usual delay. With autoClose and
        // autoReset off, reaching the maximum neither hides nor resets it, so the finishing label
        // stays up until this object is destroyed.
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // Esc closes the window; the job must not go on unseen.
        QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, &QProgressDialog::cancel);
    }

    // The callback for the layout step, whose total is the day count fixed here. For example, 37
    // of 120 days shows 已排版 37 篇日记，共 120 篇. Like made, it returns false once 取消 was pressed.
    ArchiveVolume::Progress planned(int days) {
        return [this, days](int done) {
            return step(QStringLiteral("正在排版日记册...\n已排版 %1 篇日记，共 %2 篇").arg(done).arg(days), done,
                        days);
        };
    }
    // Reads the page count on every call, since it is known only after planning. The call whose
    // done equals that count, such as 240 of 240, shows the finishing label instead. The lambda
    // holds a reference to volume, so it must not be called after the volume is destroyed.
    ArchiveVolume::Progress made(const ArchiveVolume& volume) {
        return [this, &volume](int done) {
            const int pages = volume.pageCount();
            return step(done == pages ? m_finishing : m_making.arg(done).arg(pages), done, pages);
        };
    }

private:
    bool step(const QString& label, int done, int total) {
        // The maximum changes when the layout step's day total hands over to the page step's page
        // total; if the two happen to be equal it stays as it is.
        if (m_dialog.maximum() != total)
            m_dialog.setMaximum(total);
        m_dialog.setLabelText(label);
        // Once the window is up, this lets it repaint and take 取消.
        m_dialog.setValue(done);
        return !m_dialog.wasCanceled();
    }

    QString m_making;
    QString m_finishing;
    QProgressDialog m_dialog;
};

} // namespace

VolumeDialog::VolumeDialog(DataSet& days, DiaryReports& reports, ArchiveVolume::Owner owner,
                           const ReportOptions& reportOptions, QWidget* parent)
    : QDialog(parent), m_days(days), m_reports(reports), m_owner(std::move(owner)) {
    setObjectName(QStringLiteral("VolumeDialog"));
    setWindowTitle(Title);
    setFont(Fonts::font(QStringLiteral("宋体"), 12));

    m_range = new DateRangeBox(DateRangeBox::Style::Inline, this);

    auto* paper = new QGroupBox(QStringLiteral("纸张"), this);
    m_a4 = new QRadioButton(QStringLiteral("A4 页面(&4)"), paper);
    m_a4->setObjectName(QStringLiteral("rbA4"));
    m_a3 = new QRadioButton(QStringLiteral("A3 页面(&3)"), paper);
    m_a3->setObjectName(QStringLiteral("rbA3"));
    auto* paperLayout = new QHBoxLayout(paper);
    paperLayout->addWidget(m_a4);
    paperLayout->addWidget(m_a3);
    paperLayout->addStretch();

    auto* parts = new QGroupBox(QStringLiteral("内容"), this);
    m_cover = new QCheckBox(QStringLiteral("封面(&C)"), parts);
    m_cover->setObjectName(QStringLiteral("cbCover"));
    m_contents = new QCheckBox(QStringLiteral("目录(&T)"), parts);
    m_contents->setObjectName(QStringLiteral("cbContents"));
    m_credit = new QCheckBox(QStringLiteral("打印软件名称(&N)"), parts);
    m_credit->setObjectName(QStringLiteral("cbCredit"));
    m_firstPage = new QSpinBox(parts);
    m_firstPage->setObjectName(QStringLiteral("sbFirstPage"));
    // The printed numbering may start at any page from 1 up to 999999.
    m_firstPage->setRange(1, 999999);
    auto* firstPageLabel = new QLabel(QStringLiteral("起始页码(&G)："), parts);
    firstPageLabel->setBuddy(m_firstPage);
    auto* partsLayout = new QGridLayout(parts);
    partsLayout->addWidget(m_cover, 0, 0);
    partsLayout->addWidget(m_contents, 0, 1);
    partsLayout->addWidget(m_credit, 0, 2);
    partsLayout->addWidget(firstPageLabel, 1, 0);
    partsLayout->addWidget(m_firstPage, 1, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    m_preview = buttons->addButton(QStringLiteral("预览(&V)"), QDialogButtonBox::ActionRole);
    m_preview->setObjectName(QStringLiteral("btnPreview"));
    m_save = buttons->addButton(QStringLiteral("保存为 PDF(&S)..."), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("btnSave"));
    m_save->setDefault(true);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(m_preview, &QPushButton::clicked, this, &VolumeDialog::preview);
    connect(m_save, &QPushButton::clicked, this, &VolumeDialog::saveAsPdf);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_range);
    layout->addWidget(paper);
    layout->addWidget(parts);
    layout->addWidget(m_summary);
    layout->addStretch();
    layout->addWidget(buttons);

    // The whole diary by default; the report options' paper and credit line.
    const auto [first, last] = VolumeDays::diarySpan(m_days);
    const QDate today = Clock::now().date();
    // When the span's ends are invalid, both dates fall back to today.
    m_range->setDates(first.isValid() ? first : today, last.isValid() ? last : today);
    const VolumeDays shown = VolumeDays::shown(m_days);
    // Gives the range box the entry count and dateCount of the days listed now, for its
    // listed-days choice.
    m_range->setListedCount(qsizetype(shown.days.size()), shown.dateCount());
    (reportOptions.paper == ReportOptions::Paper::A4 ? m_a4 : m_a3)->setChecked(true);
    m_cover->setChecked(true);
    m_contents->setChecked(true);
    m_credit->setChecked(reportOptions.printCredit);
    m_firstPage->setValue(1);

    // Only the range box changes which days are chosen, so only its signals refresh the summary;
    // paper and parts leave it unchanged. The direct call sets the first text and button state.
    connect(m_range, &DateRangeBox::choiceChanged, this, &VolumeDialog::updateSummary);
    connect(m_range, &DateRangeBox::datesChanged, this, &VolumeDialog::updateSummary);
    updateSummary();
}

VolumeDays VolumeDialog::chosenDays() const {
    // A range choice reads the diary's days between the two dates; any other choice takes the days
    // as listed. updateSummary shows the exception's message. In preview and saveAsPdf it is
    // raised inside the guarded call, before a volume or progress window exists.
    VolumeDays days = m_range->choice() == DateRangeBox::Range
                          ? VolumeDays::inRange(m_days, m_range->from(), m_range->to())
                          : VolumeDays::shown(m_days);
    if (days.days.empty())
        throw DataError(QStringLiteral("所选日期范围内没有日记。"));
    return days;
}

ArchiveVolume::Options VolumeDialog::options() const {
    // Brace initialization fills ArchiveVolume::Options in its member order, so these four values
    // must keep that order.
    return {m_cover->isChecked(), m_contents->isChecked(), m_credit->isChecked(), m_firstPage->value()};
}

std::unique_ptr<ArchiveVolume> VolumeDialog::makeVolume() {
    // A3 is used whenever A4 is not checked. chosenDays runs as an argument here, so a DataError
    // ends the call before any volume is built.
    Report& sheet = m_a4->isChecked() ? *m_reports.daySheetA4() : *m_reports.daySheetA3();
    return std::make_unique<ArchiveVolume>(sheet, m_days, chosenDays(), options(), m_owner, Clock::now().date());
}

void VolumeDialog::updateSummary() {
    QString text;
    bool ready = false;
    try {
        const VolumeDays days = chosenDays();
        // States the entry and date counts, the first and last dates, and the missing-day count of
        // the chosen days.
        text = QStringLiteral("日记册共 %1（%2 至 %3），其中缺记 %4 天。")
                   .arg(diaryCountText(qsizetype(days.days.size()), days.dateCount()))
                   .arg(shortDateText(days.from), shortDateText(days.to))
                   .arg(days.missingDayCount());
        ready = true;
    } catch (const DataError& e) {
        text = e.message();
    }
    m_summary->setText(text);
    // An empty stylesheet restores the default colour once the choice holds days again.
    m_summary->setStyleSheet(ready ? QString() : QStringLiteral("color: #c00000;"));
    m_preview->setEnabled(ready);
    m_save->setEnabled(ready);
}

void VolumeDialog::preview() {
    PreparedReport report;
    int pages = 0;
    // Planning, the page count and the preparation all run inside guarded. A stop by 取消 leaves
    // report empty. If the stop came during layout, pages also stays 0.
    const bool made = guarded([&] {
        const std::unique_ptr<ArchiveVolume> volume = makeVolume();
        VolumeProgress progress(this, QStringLiteral("正在准备预览...\n已准备 %1 页，共 %2 页"),
                                QStringLiteral("正在打开预览..."));
        // A stop during layout returns before pages is set, so the page-limit message below cannot
        // follow it.
        if (!volume->plan(progress.planned(int(volume->days().days.size()))))
            return;
        pages = volume->pageCount();
        // Every page of a preview is held at once; a longer volume is for the PDF file.
        if (pages <= PreviewPageLimit)
            report = volume->prepareAll(progress.made(*volume), PreviewPictureBytes);
    });
    // For example, a volume of 7200 pages is planned but not prepared. The user is told 7200
    // against the limit of 6000, and the empty report then ends the call below.
    if (made && pages > PreviewPageLimit)
        MessageBox::show(QStringLiteral("日记册共 %1 页，预览最多显示 %2 页。请缩短日期范围，或保存为 PDF 文件后用 PDF "
                                        "阅读器查看。")
                             .arg(pages)
                             .arg(PreviewPageLimit),
                         Title, MessageBox::Information);
    // Stopped, the report has no pages and nothing is shown.
    if (!made || report.pages.empty())
        return;
    // The report is moved into the preview window, which runs modally until closed.
    PreviewWindow form(std::move(report), this);
    form.exec();
}

void VolumeDialog::saveAsPdf() {
    // The proposed name uses the range box's two dates as yyyyMMdd, whichever choice is active.
    const QString proposal = QStringLiteral("施工日志 %1-%2.pdf")
                                 .arg(m_range->from().toString(QStringLiteral("yyyyMMdd")),
                                      m_range->to().toString(QStringLiteral("yyyyMMdd")));
    QString path =
        FileDialog::getSaveFileName(this, QStringLiteral("保存日记册"), proposal, QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    // Only the suffix is checked: vol.PDF is kept, while vol and vol.txt become vol.pdf and
    // vol.txt.pdf.
    if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    int pages = 0;
    bool written = false;
    guarded([&] {
        const std::unique_ptr<ArchiveVolume> volume = makeVolume();
        VolumeProgress progress(this, QStringLiteral("正在保存 PDF 文件...\n已保存 %1 页，共 %2 页"),
                                QStringLiteral("正在完成 PDF 文件..."));
        // written holds writePdf's result. It stays false if an exception ends the guarded call
        // first, and only a true result gets the saved message.
        written = volume->writePdf(path, progress.planned(int(volume->days().days.size())), progress.made(*volume));
        // Read after writing, when the page count is final.
        pages = volume->pageCount();
    });
    if (written)
        MessageBox::show(
            QStringLiteral("日记册已保存到“%1”，共 %2 页。").arg(QDir::toNativeSeparators(path)).arg(pages), Title,
            MessageBox::Information);
}
