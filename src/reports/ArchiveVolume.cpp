#include "reports/ArchiveVolume.h"

#include "core/DataError.h"
#include "core/DateText.h"
#include "reports/DiaryReports.h"
#include "reports/PageComposer.h"
#include "reports/PdfTextLayer.h"
#include "reports/ReportEngine.h"
#include "reports/ReportRenderer.h"
#include "reports/SignaturePages.h"
#include "reports/TickingDevice.h"
#include "store/VanishingFile.h"
#include "users/DiarySignatures.h"

#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <future>

namespace {

const QString DateField = QStringLiteral("hd_date");

const ReportFontSpec TitleFont = pageFont(QStringLiteral("华文中宋"), 18);
const ReportFontSpec HeadingFont = pageFont(QStringLiteral("宋体"), 12, true);
const ReportFontSpec BodyFont = pageFont(QStringLiteral("宋体"), 11);
const ReportFontSpec FooterFont = pageFont(QStringLiteral("宋体"), 9);

QString monthTitle(const QDate& date) {
    return QStringLiteral("%1年%2月").arg(date.year()).arg(date.month());
}

QString rangeText(const QDate& from, const QDate& to) {
    return shortDateText(from) + QStringLiteral(" – ") + shortDateText(to);
}

// The file the pages are painted into before the bookmarks are added. The PDF
// writer does not look at what its device says, so the file remembers the
// first write it refused. It holds the diary's text in plain form, so it has
// no name: it goes with the process.
class PagesFile : public TickingDevice<VanishingFile> {
public:
    using TickingDevice::TickingDevice;
    const QString& failure() const { return m_failure; }

protected:
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 written = TickingDevice::writeData(data, length);
        if (written != length && m_failure.isEmpty())
            m_failure = errorString();
        return written;
    }

private:
    QString m_failure;
};

DataError cannotWrite(const QString& path, const QString& reason) {
    return DataError(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

int VolumeDays::missingDayCount() const {
    int count = 0;
    for (const auto& [first, last] : missing)
        count += int(first.daysTo(last)) + 1;
    return count;
}

int VolumeDays::dateCount() const {
    int count = 0;
    QDate last;
    for (const auto& [row, date] : days) {
        if (date != last)
            ++count;
        last = date;
    }
    return count;
}

namespace {

using DayList = std::vector<std::pair<DataSet::Bookmark, QDate>>;

// The rows and dates of the days the data set shows, or of every day of the
// diary, in date order; rows without a date are left out.
DayList datedDays(DataSet& dataSet, bool shownOnly) {
    DayList days;
    if (!dataSet.isActive())
        return days;
    const bool unfilter = !shownOnly && dataSet.isFiltered();
    const DataSet::Bookmark current = dataSet.bookmark();
    dataSet.disableControls();
    if (unfilter)
        dataSet.setFiltered(false);
    const Field* date = dataSet.fieldByName(DateField);
    days.reserve(size_t(dataSet.recordCount()));
    for (int row = 0; row < dataSet.recordCount(); ++row) {
        const QVariant value = dataSet.valueAt(row, date);
        if (!value.isNull())
            days.emplace_back(dataSet.bookmarkAt(row), value.toDateTime().date());
    }
    if (unfilter)
        dataSet.setFiltered(true);
    if (dataSet.bookmarkValid(current))
        dataSet.gotoBookmark(current);
    dataSet.enableControls();
    std::stable_sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return days;
}

// The runs of days from `from` to `to` that no day of the diary is dated.
std::vector<std::pair<QDate, QDate>> gaps(const DayList& diary, const QDate& from, const QDate& to) {
    std::vector<std::pair<QDate, QDate>> runs;
    QDate next = from; // the first day not yet known to have an entry
    const auto gapUntil = [&](const QDate& day) {
        if (next < day)
            runs.emplace_back(next, day.addDays(-1));
    };
    for (const auto& [bookmark, date] : diary) {
        if (date < from || date > to)
            continue;
        gapUntil(date);
        next = std::max(next, date.addDays(1));
    }
    if (next <= to)
        runs.emplace_back(next, to);
    return runs;
}

} // namespace

VolumeDays VolumeDays::inRange(DataSet& days, const QDate& from, const QDate& to) {
    if (!from.isValid() || !to.isValid())
        throw DataError(QStringLiteral("请给出日记册的起止日期。"));
    if (from > to)
        throw DataError(QStringLiteral("起始日期晚于结束日期。"));
    VolumeDays volume;
    volume.from = from;
    volume.to = to;
    volume.wholeDiary = true;
    const DayList diary = datedDays(days, false);
    for (const auto& day : diary)
        if (day.second >= from && day.second <= to)
            volume.days.push_back(day);
    volume.missing = gaps(diary, from, to);
    return volume;
}

VolumeDays VolumeDays::shown(DataSet& days) {
    VolumeDays volume;
    volume.wholeDiary = false;
    volume.days = datedDays(days, true);
    if (volume.days.empty())
        return volume;
    volume.from = volume.days.front().second;
    volume.to = volume.days.back().second;
    volume.missing = gaps(datedDays(days, false), volume.from, volume.to);
    return volume;
}

std::pair<QDate, QDate> VolumeDays::diarySpan(DataSet& days) {
    const DayList diary = datedDays(days, false);
    if (diary.empty())
        return {};
    return {diary.front().second, diary.back().second};
}

// Keeps the days' data set detached from its controls while the volume moves
// it from day to day, with every day of the diary shown when the volume takes
// its days from the whole diary; puts it back as it was at the end.
class ArchiveVolume::DataSetWalk {
public:
    DataSetWalk(DataSet& dataSet, bool showAll)
        : m_dataSet(dataSet), m_current(dataSet.bookmark()), m_unfiltered(showAll && dataSet.isFiltered()) {
        m_dataSet.disableControls();
        if (m_unfiltered)
            m_dataSet.setFiltered(false);
    }
    ~DataSetWalk() {
        try {
            if (m_unfiltered)
                m_dataSet.setFiltered(true);
            if (m_dataSet.bookmarkValid(m_current))
                m_dataSet.gotoBookmark(m_current);
            m_dataSet.syncDetails();
        } catch (const DataError&) {
            // The rows are in memory and unchanged; there is nothing to store.
        }
        m_dataSet.enableControls();
    }
    DataSetWalk(const DataSetWalk&) = delete;
    DataSetWalk& operator=(const DataSetWalk&) = delete;

    void goTo(DataSet::Bookmark day) {
        m_dataSet.gotoBookmark(day);
        m_dataSet.syncDetails();
    }

private:
    DataSet& m_dataSet;
    DataSet::Bookmark m_current;
    bool m_unfiltered;
};

ArchiveVolume::ArchiveVolume(Report& sheet, DataSet& dataSet, VolumeDays days, Options options, Owner owner,
                             const QDate& printedOn)
    : m_sheet(sheet), m_dataSet(dataSet), m_days(std::move(days)), m_options(options), m_owner(std::move(owner)),
      m_printedOn(printedOn), m_beginDoc(sheet.onBeginDoc), m_endDoc(sheet.onEndDoc) {
    if (m_days.days.empty())
        throw DataError(QStringLiteral("所选日期范围内没有日记。"));
    // The sheets print the maker's line as this volume asks, whatever the report options say.
    m_sheet.onBeginDoc = [this](Report& report) {
        if (m_beginDoc)
            m_beginDoc(report);
        report.setVariable(QStringLiteral("udSoftwareName"),
                           m_options.credit ? QLatin1Char('\'') + DiaryReports::creditLine() + QLatin1Char('\'')
                                            : QString());
    };
    m_sheet.onEndDoc = {};
    m_walk = std::make_unique<DataSetWalk>(m_dataSet, m_days.wholeDiary);
}

ArchiveVolume::~ArchiveVolume() {
    m_sheet.onBeginDoc = m_beginDoc;
    m_sheet.onEndDoc = m_endDoc;
}

bool ArchiveVolume::plan(const Progress& progress) {
    m_plan.assign(m_days.days.size(), Day());
    std::vector<PreparedPage> pages;
    std::vector<PreparedCut> cuts;
    for (size_t i = 0; i < m_days.days.size(); ++i) {
        pages.clear();
        cuts.clear();
        layOutDay(i, pages, cuts);
        m_plan[i].pages = int(pages.size());
        m_plan[i].key = m_dataSet.fieldByName(QStringLiteral("hd_did"))->asInteger();
        if (progress && !progress(int(i) + 1))
            return false;
    }
    readSignatures();
    // The contents list the months and days at their pages; the number of
    // their lines, and so of the front pages, does not depend on the numbers.
    m_frontPages = int(frontPages(&m_missingPage).size());
    m_pageCount = m_frontPages;
    for (const Day& day : m_plan)
        m_pageCount += day.pages;
    m_pending.clear();
    m_pendingNext = 0;
    m_nextDay = 0;
    m_handedOut = 0;
    m_cuts.clear();
    return true;
}

void ArchiveVolume::readSignatures() {
    m_dayStates.clear();
    m_chainPrint.clear();
    Connection* diary = m_dataSet.connection();
    if (!diary)
        return;
    const DiarySignatures signatures(*diary);
    m_dayStates = signatures.dayStates();
    const QList<SignatureRecord> records = signatures.records();
    for (auto record = records.crbegin(); record != records.crend(); ++record)
        if (record->date >= m_days.from && record->date <= m_days.to) {
            m_chainPrint = DiarySignatures::fingerprint(*record);
            break;
        }
}

std::vector<PdfOutlineEntry> ArchiveVolume::outline() const {
    std::vector<PdfOutlineEntry> entries;
    int page = 0;
    if (m_options.cover)
        entries.push_back({QStringLiteral("封面"), page++, {}});
    if (m_options.contents)
        entries.push_back({QStringLiteral("目录"), page, {}});
    if (!m_days.missing.empty())
        entries.push_back({QStringLiteral("缺记日期"), m_missingPage, {}});
    page = m_frontPages;
    QString month;
    for (size_t i = 0; i < m_days.days.size(); ++i) {
        const QDate& date = m_days.days[i].second;
        if (monthTitle(date) != month) {
            month = monthTitle(date);
            entries.push_back({month, page, {}});
        }
        entries.back().children.push_back({shortDateText(date), page, {}});
        page += m_plan[i].pages;
    }
    return entries;
}

std::vector<PreparedPage> ArchiveVolume::frontPages(int* missingPage) const {
    const ReportPageSetup& setup = m_sheet.pageSetup();
    std::vector<PreparedPage> pages;
    PageComposer compose(setup, pages);
    const int first = m_options.firstPage;
    const int last = first + m_pageCount - 1;
    if (m_options.cover) {
        compose.newPage();
        compose.skipTo(setup.pageHeight() * 0.22);
        compose.text(QStringLiteral("施工日志"), pageFont(QStringLiteral("华文中宋"), 36, true), ReportHAlign::Centre);
        compose.skipTo(setup.pageHeight() * 0.45);
        const ReportFontSpec font = pageFont(QStringLiteral("宋体"), 14);
        const double labelEnd = setup.marginLeft + (setup.pageWidth() - setup.marginLeft - setup.marginRight) * 0.32;
        const QString position =
            m_owner.position.isEmpty() ? QString() : QStringLiteral("（%1）").arg(m_owner.position);
        const std::pair<QString, QString> fields[] = {
            {QStringLiteral("工程名称："), m_owner.project},
            {QStringLiteral("记录人："), m_owner.name + position},
            {QStringLiteral("起止日期："), rangeText(m_days.from, m_days.to)},
            {QStringLiteral("天数、页数："), QStringLiteral("共 %1，%2 页（第 %3 页至第 %4 页）")
                                                 .arg(diaryCountText(qsizetype(m_days.days.size()), m_days.dateCount()))
                                                 .arg(m_pageCount)
                                                 .arg(first)
                                                 .arg(last)},
            {QStringLiteral("打印日期："), shortDateText(m_printedOn)},
        };
        for (const auto& [label, value] : fields) {
            compose.field(label, value, font, labelEnd);
            compose.skip(font.height() / 2.0);
        }
        if (!m_chainPrint.isEmpty())
            compose.field(QStringLiteral("签认链指纹："), m_chainPrint, font, labelEnd);
        if (m_options.credit) {
            compose.skipTo(setup.pageHeight() - setup.marginBottom - 2 * FooterFont.height());
            compose.text(DiaryReports::creditLine(), FooterFont, ReportHAlign::Centre);
        }
    }
    if (m_options.contents) {
        compose.newPage();
        compose.text(QStringLiteral("目　录"), TitleFont, ReportHAlign::Centre);
        compose.skip(BodyFont.height());
        const auto entry = [&](const QString& title, int page) {
            compose.row(title, QString::number(first + page), BodyFont, 40);
        };
        if (!m_days.missing.empty())
            entry(QStringLiteral("缺记日期"), m_missingPage);
        // Every month, then each of its days with its state.
        int page = m_frontPages;
        QString month;
        for (size_t i = 0; i < m_days.days.size(); ++i) {
            const QDate& date = m_days.days[i].second;
            if (monthTitle(date) != month) {
                month = monthTitle(date);
                entry(month, page);
            }
            compose.row(shortDateText(date) + u' ' + dayStateText(m_dayStates, m_plan[i].key),
                        QString::number(first + page), BodyFont, 80);
            page += m_plan[i].pages;
        }
    }
    if (!m_days.missing.empty()) {
        if (missingPage)
            *missingPage = int(pages.size());
        compose.newPage();
        compose.text(QStringLiteral("缺记日期"), TitleFont, ReportHAlign::Centre);
        compose.skip(BodyFont.height());
        compose.text(QStringLiteral("%1 至 %2 之间共缺记 %3 天：")
                         .arg(shortDateText(m_days.from), shortDateText(m_days.to))
                         .arg(m_days.missingDayCount()),
                     BodyFont);
        compose.skip(BodyFont.height() / 2.0);
        for (const auto& [from, to] : m_days.missing) {
            const QString dates = from == to ? shortDateText(from) : rangeText(from, to);
            compose.text(QStringLiteral("%1 (%2 天)").arg(dates).arg(from.daysTo(to) + 1), BodyFont, ReportHAlign::Left,
                         40);
        }
    }
    return pages;
}

void ArchiveVolume::layOutDay(size_t index, std::vector<PreparedPage>& pages, std::vector<PreparedCut>& cuts) {
    m_walk->goTo(m_days.days[index].first);
    m_sheet.prepare();
    const PreparedReport& sheets = m_sheet.prepared();
    const size_t first = pages.size();
    pages.insert(pages.end(), sheets.pages.begin(), sheets.pages.end());
    if (!sheets.cuts.empty()) {
        for (PreparedCut cut : sheets.cuts) {
            cut.page += int(first);
            cuts.push_back(cut);
        }
        // Every box that did not fit is printed whole on continuation pages.
        PageComposer compose(m_sheet.pageSetup(), pages);
        compose.newPage();
        compose.text(QStringLiteral("续页"), TitleFont, ReportHAlign::Centre);
        compose.skip(HeadingFont.height() / 2.0);
        const QString date = QStringLiteral("日期：") + sheets.cuts.front().row;
        compose.text(date, HeadingFont);
        compose.setRunningHead(QStringLiteral("续页（接上页）　") + date, HeadingFont);
        for (const PreparedCut& cut : sheets.cuts) {
            compose.skip(HeadingFont.height());
            compose.text(cut.caption, HeadingFont);
            compose.skip(4);
            compose.text(sheets.pages[size_t(cut.page)].items[size_t(cut.item)].text, BodyFont, ReportHAlign::Left, 16);
        }
    }
    // What the sheet adds after its pages (the day's photos) comes after the
    // continuation pages, which go with the sheets.
    if (m_endDoc) {
        const size_t before = m_sheet.prepared().pages.size();
        m_endDoc(m_sheet);
        const std::vector<PreparedPage>& all = m_sheet.prepared().pages;
        pages.insert(pages.end(), all.begin() + qsizetype(before), all.end());
    }
}

void ArchiveVolume::addFooter(PreparedPage& page, int index) const {
    // In the bottom margin, below every box of the sheets.
    page.items.push_back(
        pageNumberBox(m_sheet.pageSetup(), m_options.firstPage + index, m_options.firstPage + m_pageCount - 1));
}

PreparedPage* ArchiveVolume::nextPage() {
    while (m_pendingNext >= m_pending.size()) {
        if (m_handedOut >= m_pageCount)
            return nullptr;
        m_pending.clear();
        m_pendingNext = 0;
        if (m_handedOut == 0)
            m_pending = frontPages();
        std::vector<PreparedCut> cuts;
        if (m_pending.empty() && m_nextDay < m_days.days.size())
            layOutDay(m_nextDay++, m_pending, cuts);
        for (PreparedCut& cut : cuts) {
            cut.page += m_handedOut;
            m_cuts.push_back(std::move(cut));
        }
        if (m_pending.empty())
            return nullptr;
    }
    PreparedPage& page = m_pending[m_pendingNext++];
    addFooter(page, m_handedOut++);
    return &page;
}

bool ArchiveVolume::writePdf(const QString& path, const Progress& planned, const Progress& written) {
    if (!plan(planned))
        return false;
    // The pages go to a file of their own first, which gets its bookmarks on
    // the way to the target; the target is written as a file without a name
    // and put in place at the end, so that a failed, stopped or killed writing
    // leaves no file and an earlier file stays.
    const QString folder = QFileInfo(path).absolutePath();
    VanishingFile target(folder, VanishingFile::Naming::Unnamed, 0666);
    if (!target.create())
        throw cannotWrite(path, target.errorString());
    PagesFile pages(folder);
    if (!pages.create())
        throw cannotWrite(path, pages.errorString());
    bool stopped = false;
    DrawnText drawn;
    {
        QPdfWriter writer(&pages);
        ReportRenderer::setUpPdfWriter(writer);
        writer.setTitle(QStringLiteral("施工日志 ") + rangeText(m_days.from, m_days.to));
        // After the last page the writer finishes; progress is told the last
        // page again meanwhile, so that a window stays live. It cannot stop
        // the writer then, but the file is dropped when it asked to.
        const auto paintProgress = [&](int done) {
            if (done == m_pageCount)
                pages.setTick([&] { stopped = stopped || (written && !written(m_pageCount)); });
            return !written || written(done);
        };
        switch (ReportRenderer::paintPages(
            writer, [this] { return nextPage(); }, paintProgress, &drawn)) {
        case ReportRenderer::PaintResult::Stopped:
            return false;
        case ReportRenderer::PaintResult::Failed:
            throw cannotWrite(path, pages.failure().isEmpty() ? pages.errorString() : pages.failure());
        case ReportRenderer::PaintResult::Done:
            break;
        }
    }
    pages.setTick({});
    if (!pages.flush())
        throw cannotWrite(path, pages.errorString());
    if (!pages.failure().isEmpty())
        throw cannotWrite(path, pages.failure());
    if (stopped)
        return false;
    // Adding the bookmarks and naming the text layer takes a moment of its
    // own and touches nothing but the two files: it runs on a thread of its
    // own while this one tells progress the last page again now and then, so
    // that a window stays live and can stop it.
    std::atomic<bool> stop = false;
    const std::vector<PdfOutlineEntry> bookmarks = outline();
    const PdfTextLayer text = drawn.textLayer();
    std::future<bool> outlining = std::async(std::launch::async, [&] {
        return PdfOutline::writeWithOutline(pages.path(), target, bookmarks, text, [&] { return !stop.load(); });
    });
    do {
        if (written && !written(m_pageCount))
            stop = true;
    } while (outlining.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    // Raises what the writing raised.
    const bool whole = outlining.get();
    if (stop)
        return false;
    if (!whole)
        throw cannotWrite(path, target.errorString());
    if (!target.placeAt(path, true))
        throw cannotWrite(path, target.errorString());
    return true;
}

PreparedReport ArchiveVolume::prepareAll(const Progress& made, qint64 maxPictureBytes) {
    PreparedReport volume;
    volume.pages.reserve(size_t(m_pageCount));
    qint64 pictureBytes = 0;
    while (PreparedPage* page = nextPage()) {
        for (const PreparedItem& item : page->items)
            pictureBytes += item.image.size();
        if (maxPictureBytes >= 0 && pictureBytes > maxPictureBytes)
            throw DataError(
                QStringLiteral("日记册中的照片太多，无法全部预览。请缩短日期范围，或保存为 PDF 文件后查看。"));
        volume.pages.push_back(std::move(*page));
        if (made && !made(int(volume.pages.size())))
            return {};
    }
    volume.cuts = m_cuts;
    return volume;
}
