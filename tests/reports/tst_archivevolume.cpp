/*
 * Tests ArchiveVolume, which binds a selection of diary days into one numbered volume: an optional
 * cover and contents page, a page of missing days, each day's sheets as the one-day report prints
 * them, and then continuation, amendment and photo pages. VolumeFixture builds a volume from a
 * VolumeDays selection and Options over the fixture's diary, and pagesOf calls plan() before
 * draining nextPage(), the order the volume needs. The tests compare the text of prepared pages
 * and check the PDF bookmarks through qpdf. They also check that the diary's query, order, current
 * record and report options are as before once a volume is gone, and that a PDF which fails or is
 * stopped leaves no file.
 */
#include "core/Clock.h"
#include "core/DataError.h"
#include "core/Session.h"
#include "reports/ArchiveVolume.h"
#include "reports/DiaryReports.h"
#include "users/DiarySignatures.h"
#include "users/SigningKey.h"
#include "util/DiaryFixture.h"
#include "util/FileSizeLimit.h"
#include "util/ReportFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace {

// Item texts are joined with '|', so a check can match across neighbouring boxes, as the amendment
// page's header checks do.
QString pageText(const PreparedPage& page) {
    QStringList texts;
    for (const PreparedItem& item : page.items)
        texts << item.text;
    return texts.join(u'|');
}

// The text of a volume page's laid-out lines, in order, joined without breaks;
// the page number at the end is left out.
QString linesText(const PreparedPage& page) {
    QString text;
    // i + 1 < size stops before the last item, the page number, and also copes with an empty page
    // without underflowing size_t.
    for (size_t i = 0; i + 1 < page.items.size(); ++i)
        for (const PreparedTextLine& line : page.items[i].lines)
            text += line.text;
    return text;
}

// Repeats a numbered clause until the length is reached, then cuts it to that length. The clause
// with a one-digit number is 24 characters, so plan.size() / 24 + 1 is about the clause's index.
// Each clause differs by its number, so a dropped or repeated stretch shows in comparisons of the
// continued text.
QString planText(int length) {
    QString plan;
    while (plan.size() < length)
        plan += QStringLiteral("C30混凝土浇筑，第%1层楼板钢筋绑扎与模板安装；").arg(plan.size() / 24 + 1);
    plan.truncate(length);
    return plan;
}

} // namespace

// The diary and reports fixture, and a volume of its days made on demand.
struct VolumeFixture : DiaryReportsFixture {
    // Built from the A4 day sheet unless another is given, with the session user as owner and a
    // fixed print date, so the cover's text is the same in every run. The caller owns the returned
    // volume.
    std::unique_ptr<ArchiveVolume> volume(VolumeDays days, ArchiveVolume::Options options = {},
                                          Report* sheet = nullptr) {
        return std::make_unique<ArchiveVolume>(
            sheet ? *sheet : *reports.daySheetA4(), *module.days(), std::move(days), options,
            ArchiveVolume::Owner{session.user().project, session.user().name, session.user().position},
            QDate(2026, 12, 13));
    }

    // Every diary day between the two dates, whatever the day table's filter;
    // shownDaysFollowTheQuery relies on this.
    VolumeDays range(const QDate& from, const QDate& to) { return VolumeDays::inRange(*module.days(), from, to); }

    // Plans the volume and hands out every page.
    static std::vector<PreparedPage> pagesOf(ArchiveVolume& volume) {
        std::vector<PreparedPage> pages;
        // A failed plan gives no pages, and nextPage() is asked only after a successful plan.
        if (!volume.plan())
            return pages;
        while (PreparedPage* page = volume.nextPage())
            pages.push_back(*page);
        return pages;
    }
};

class TestArchiveVolume : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void daysInDateOrderWithNumberedPages_data();
    void daysInDateOrderWithNumberedPages();
    void contentsListMonthsAtTheirPages();
    void coverCountsEntriesAndDays();
    void missingDaysAreListedAsRuns();
    void cutTextContinuesWhole();
    void eachDayPrintsItsOwnCrewRows();
    void photosComeAfterTheContinuation();
    void creditFollowsTheVolume();
    void shownDaysFollowTheQuery();
    void badSelectionsAreRefused_data();
    void badSelectionsAreRefused();
    void pdfHasThePagesAndBookmarks();
    void pdfThatCannotBeWrittenLeavesNoFile_data();
    void pdfThatCannotBeWrittenLeavesNoFile();
    void stoppedPdfLeavesNoFile();
    void contentsAndCoverTellTheSignatures();
};

void TestArchiveVolume::daysInDateOrderWithNumberedPages_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("contents");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("frontPages");

    QTest::newRow("A4, cover and contents") << "A4" << true << true << 1 << 2;
    // A volume starting at a later page number, as for a second volume; with no cover or contents,
    // the first sheet carries that number.
    QTest::newRow("A4, sheets only, from page 731") << "A4" << false << false << 731 << 0;
    QTest::newRow("A3, cover only") << "A3" << true << false << 1 << 1;
}

void TestArchiveVolume::daysInDateOrderWithNumberedPages() {
    QFETCH(QString, paper);
    QFETCH(bool, cover);
    QFETCH(bool, contents);
    QFETCH(int, firstPage);
    QFETCH(int, frontPages);
    VolumeFixture f;
    // The dates are added out of order and make a run with no gaps, so the volume has no
    // missing-days page and the front pages are only the cover and contents.
    const QList<QDate> dates{QDate(2026, 3, 2), QDate(2026, 2, 27), QDate(2026, 3, 1), QDate(2026, 2, 28)};
    for (const QDate& date : dates)
        f.addDay(date.startOfDay(), {{"hd_fair", QStringLiteral("记事 ") + date.toString(Qt::ISODate)}});
    Report* sheet = paper == u"A4" ? f.reports.daySheetA4() : f.reports.daySheetA3();
    // What the one-day sheet prints for the first day on its own.
    f.module.days()->setRecNo(1);
    sheet->prepare();
    const std::vector<PreparedPage> single = sheet->prepared().pages;
    const int perDay = int(single.size());

    auto volume = f.volume(f.range(QDate(2026, 2, 27), QDate(2026, 3, 2)), {cover, contents, true, firstPage}, sheet);
    const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    QCOMPARE(int(pages.size()), volume->pageCount());
    QCOMPARE(volume->pageCount(), frontPages + 4 * perDay);
    QCOMPARE(pageText(pages.front()).contains(QStringLiteral("打印日期：")), cover);

    // The footer's total is the last page number, not the page count: starting at 731 with eight
    // pages, the footers run from "第 731 页" to "第 738 页", and each says "共 738 页".
    const int last = firstPage + volume->pageCount() - 1;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PreparedPage& page = pages[i];
        QCOMPARE(page.paperWidth, sheet->pageSetup().paperWidth);
        const PreparedItem& footer = page.items.back();
        QCOMPARE(footer.text, QStringLiteral("第 %1 页 共 %2 页").arg(firstPage + int(i)).arg(last));
        // Below every box of the page, within the paper.
        for (size_t k = 0; k + 1 < page.items.size(); ++k) {
            const PreparedItem& item = page.items[k];
            // The binding margin's dotted line runs beside it.
            if (item.kind == ReportObject::Kind::Line)
                QVERIFY(item.rect.right() < footer.rect.left());
            else
                QVERIFY2(item.rect.bottom() <= footer.rect.top(), qPrintable(item.text));
        }
        QVERIFY(footer.rect.bottom() <= page.height);
    }
    // The days in date order, each exactly as its sheet prints alone, footer aside.
    const QList<QDate> sorted{QDate(2026, 2, 27), QDate(2026, 2, 28), QDate(2026, 3, 1), QDate(2026, 3, 2)};
    for (int d = 0; d < sorted.size(); ++d) {
        // Day d's first sheet sits after the front pages and d full days of perDay pages.
        const PreparedPage& first = pages[size_t(frontPages + d * perDay)];
        QVERIFY2(pageText(first).contains(QStringLiteral("记事 ") + sorted[d].toString(Qt::ISODate)),
                 qPrintable(pageText(first)));
    }
    for (size_t p = 0; p < single.size(); ++p) {
        PreparedPage inVolume = pages[size_t(frontPages) + p];
        // Without its footer, each page of the first day has the same texts and the same number of
        // items as the sheet printed alone, so the volume adds only the page number.
        inVolume.items.pop_back();
        QCOMPARE(pageText(inVolume), pageText(single[p]));
        QCOMPARE(inVolume.items.size(), single[p].items.size());
    }
}

void TestArchiveVolume::coverCountsEntriesAndDays() {
    VolumeFixture f;
    // Two entries of 2 March.
    for (const QDate& date : {QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 2)})
        f.addDay(date.startOfDay(), {{"hd_fair", QStringLiteral("记事")}});
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 2)), {true, false, true, 1});
    const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    const QString cover = pageText(pages.front());
    // Three entries over two dates: the cover counts entries and days apart, and gives the page
    // span.
    QVERIFY2(cover.contains(QStringLiteral("共 3 篇日记，2 天，%1 页（第 1 页至第 %1 页）").arg(volume->pageCount())),
             qPrintable(cover));
    // dateCount counts distinct dates, not entries.
    QCOMPARE(volume->days().dateCount(), 2);
}

void TestArchiveVolume::contentsListMonthsAtTheirPages() {
    VolumeFixture f;
    for (const QDate& date : {QDate(2025, 12, 31), QDate(2026, 1, 1), QDate(2026, 1, 2), QDate(2026, 3, 1)})
        f.addDay(date.startOfDay());
    // Numbering starts at 5: the cover is page 5, the contents page 6, the missing days page 7.
    // The December day is then pages 8–9, the two January days 10–13, and the March day 14–15.
    auto volume = f.volume(f.range(QDate(2025, 12, 31), QDate(2026, 3, 1)), {true, true, true, 5});
    const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    // Cover, contents, missing days, then two sheets a day.
    const QString contents = pageText(pages[1]);
    QVERIFY2(contents.startsWith(QStringLiteral("目　录")), qPrintable(contents));
    QVERIFY2(contents.contains(QStringLiteral("缺记日期 7")), qPrintable(contents));
    QVERIFY2(contents.contains(QStringLiteral("2025年12月 8")), qPrintable(contents));
    QVERIFY2(contents.contains(QStringLiteral("2026年1月 10")), qPrintable(contents));
    QVERIFY2(contents.contains(QStringLiteral("2026年3月 14")), qPrintable(contents));
    // February has no entry at all, so it gets no contents line; its days fall into the missing
    // run instead.
    QVERIFY(!contents.contains(QStringLiteral("2026年2月")));
    // Pages are indexed from 0 but numbered from 5, so printed page 14 is at index 9.
    QVERIFY(pageText(pages[14 - 5]).contains(QStringLiteral("2026/3/1")));

    const std::vector<PdfOutlineEntry> outline = volume->outline();
    QStringList titles;
    for (const PdfOutlineEntry& entry : outline)
        titles << QStringLiteral("%1@%2:%3").arg(entry.title).arg(entry.page).arg(entry.children.size());
    // Outline pages are 0-based indexes into the volume: the March month at 9 is printed page 14,
    // and the last number counts the days under each month.
    QCOMPARE(titles, QStringList({QStringLiteral("封面@0:0"), QStringLiteral("目录@1:0"),
                                  QStringLiteral("缺记日期@2:0"), QStringLiteral("2025年12月@3:1"),
                                  QStringLiteral("2026年1月@5:2"), QStringLiteral("2026年3月@9:1")}));
    QCOMPARE(outline[4].children[1].title, QStringLiteral("2026/1/2"));
    // The second January day begins two sheets after its month, at index 7, which is printed page
    // 12.
    QCOMPARE(outline[4].children[1].page, 7);
}

void TestArchiveVolume::missingDaysAreListedAsRuns() {
    VolumeFixture f;
    for (const QDate& date : {QDate(2026, 2, 27), QDate(2026, 3, 1), QDate(2026, 3, 2)})
        f.addDay(date.startOfDay());
    const VolumeDays days = f.range(QDate(2026, 2, 25), QDate(2026, 3, 5));
    QCOMPARE(days.days.size(), size_t(3));
    using Run = std::pair<QDate, QDate>;
    // The diary has three of the nine days. The gaps are 2 days before the first entry, 1 day
    // between and 3 days after, grouped into runs: 2 + 1 + 3 = 6 missing days.
    QCOMPARE(days.missing, (std::vector<Run>{{QDate(2026, 2, 25), QDate(2026, 2, 26)},
                                             {QDate(2026, 2, 28), QDate(2026, 2, 28)},
                                             {QDate(2026, 3, 3), QDate(2026, 3, 5)}}));
    QCOMPARE(days.missingDayCount(), 6);

    auto volume = f.volume(days, {false, false, true, 1});
    // With no cover or contents, the missing-days page is the first page.
    const QString missing = linesText(VolumeFixture::pagesOf(*volume).front());
    QVERIFY2(missing.startsWith(QStringLiteral("缺记日期")), qPrintable(missing));
    const QStringList runs{QStringLiteral("2026/2/25 – 2026/2/26 (2 天)"), QStringLiteral("2026/2/28 (1 天)"),
                           QStringLiteral("2026/3/3 – 2026/3/5 (3 天)")};
    for (const QString& run : runs)
        QVERIFY2(missing.contains(run), qPrintable(missing));

    // A range without gaps has no such page.
    auto whole = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 2)), {false, false, true, 1});
    // With no gaps, the first page is the first day's sheet, not a missing-days page.
    QVERIFY(whole->days().missing.empty());
    QVERIFY(!pageText(VolumeFixture::pagesOf(*whole).front()).contains(QStringLiteral("缺记日期")));
}

void TestArchiveVolume::cutTextContinuesWhole() {
    VolumeFixture f;
    // Long enough for the plan to run over two continuation pages.
    const QString plan = planText(9000);
    const QString meeting = planText(1200);
    f.addDay(QDate(2026, 3, 1).startOfDay(), {{"hd_plan", plan}, {"hd_meeting", meeting}});
    f.addDay(QDate(2026, 3, 2).startOfDay(), {{"hd_fair", QStringLiteral("短记事")}});
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 2)), {false, false, true, 1});
    std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    // Sheet 1 and 2 of the first day, its continuation pages, then the second day.
    size_t second = 2;
    while (second < pages.size() && !pageText(pages[second]).contains(QStringLiteral("短记事")))
        ++second;
    QCOMPARE(second + 2, pages.size());
    QVERIFY(second >= 4);
    // Each page after the first says whose continuation it is.
    QString continued = linesText(pages[2]);
    const QString head = QStringLiteral("续页（接上页）　日期：2026/3/1");
    for (size_t p = 3; p < second; ++p) {
        // Later continuation pages open with a header naming the day. It is checked, then dropped,
        // so that only the laid-out text is joined.
        QCOMPARE(pages[p].items.front().text, head);
        pages[p].items.erase(pages[p].items.begin());
        continued += linesText(pages[p]);
    }
    QVERIFY2(continued.startsWith(QStringLiteral("续页日期：2026/3/1")), qPrintable(continued.left(40)));
    // Each box's label followed at once by its whole text shows that the cut text went on across
    // pages without loss or repetition.
    const qsizetype planAt = continued.indexOf(QStringLiteral("工作计划") + plan);
    const qsizetype meetingAt = continued.indexOf(QStringLiteral("会议记录") + meeting);
    QVERIFY(planAt > 0);
    QVERIFY(meetingAt > planAt);

    // The cut boxes are listed at their pages in the volume.
    QCOMPARE(volume->cuts().size(), size_t(2));
    for (const PreparedCut& cut : volume->cuts()) {
        QCOMPARE(cut.page, 0);
        QVERIFY(pages[0].items[size_t(cut.item)].lines.back().text.endsWith(QStringLiteral("…（未完）")));
    }
}

void TestArchiveVolume::eachDayPrintsItsOwnCrewRows() {
    VolumeFixture f;
    f.addCrew(QStringLiteral("钢筋班"), 12, QStringLiteral("李明"));
    for (int d = 1; d <= 3; ++d) {
        f.addDay(QDate(2026, 3, d).startOfDay());
        // Each day gets one crew row with its own part text, so a sheet that picked up another
        // day's rows would show it.
        f.module.appendRecord(Diary::CrewRow);
        f.crew("hd_part")->setValue(QStringLiteral("第%1天部位").arg(d));
        f.module.saveRecords();
    }
    f.module.days()->setRecNo(1);
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 3)), {false, false, true, 1});
    const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    QCOMPARE(pages.size(), size_t(6));
    for (int d = 1; d <= 3; ++d) {
        // No cover, contents or missing days: day d's second sheet is at index 2d − 1, and it must
        // show only day d's part.
        const QString sheet2 = pageText(pages[size_t(2 * d - 1)]);
        for (int other = 1; other <= 3; ++other)
            QCOMPARE(sheet2.contains(QStringLiteral("第%1天部位").arg(other)), other == d);
    }
    // Done, the diary is back on its day with that day's crew rows.
    volume.reset();
    QCOMPARE(f.module.days()->recNo(), 1);
    QCOMPARE(f.crew("hd_part")->asString(), QStringLiteral("第2天部位"));
}

void TestArchiveVolume::photosComeAfterTheContinuation() {
    VolumeFixture f;
    // 2000 characters of plan force a continuation page at index 2, ahead of the photos.
    f.addDay(QDate(2026, 3, 1).startOfDay(), {{"hd_plan", planText(2000)}});
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    // Two photos of the day, with the same JPEG given for both the picture and the thumbnail.
    f.module.photos()->add(f.docs("hd_did")->asInteger(),
                           {{QStringLiteral("基坑"), {}, jpeg, jpeg}, {QStringLiteral("塔吊"), {}, jpeg, jpeg}});
    {
        auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 1)), {false, false, true, 1});
        const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
        QCOMPARE(int(pages.size()), volume->pageCount());
        QVERIFY(pages.size() >= 4);
        QVERIFY(pageText(pages[2]).startsWith(QStringLiteral("续页")));
        const PreparedPage& last = pages.back();
        QVERIFY2(pageText(last).startsWith(QStringLiteral("施工照片")), qPrintable(pageText(last)));
        QCOMPARE(std::count_if(last.items.begin(), last.items.end(),
                               [](const PreparedItem& item) { return item.kind == ReportObject::Kind::Image; }),
                 2);
        // The photo page is numbered as any other.
        QCOMPARE(last.items.back().text, QStringLiteral("第 %1 页 共 %1 页").arg(pages.size()));
    }
    // The sheet prints its photos again on its own.
    f.reports.daySheetA4()->prepare();
    // The volume leaves no mark on the sheet: prepared alone, it still ends with its photo page.
    QVERIFY(pageText(f.reports.daySheetA4()->prepared().pages.back()).startsWith(QStringLiteral("施工照片")));
}

void TestArchiveVolume::creditFollowsTheVolume() {
    VolumeFixture f;
    f.addDay(QDate(2026, 3, 1).startOfDay());
    const QString credit = DiaryReports::creditLine();
    {
        // The third option is false, so no page of this volume has the credit line, although the
        // sheet alone prints it below.
        auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 1)), {true, false, false, 1});
        for (const PreparedPage& page : VolumeFixture::pagesOf(*volume))
            QVERIFY(!pageText(page).contains(credit));
    }
    // The sheet prints as the report options say again.
    f.reports.daySheetA4()->prepare();
    QVERIFY(pageText(f.reports.daySheetA4()->prepared().pages.front()).contains(credit));
    // Whatever the session's report options now say, a volume asked for the credit line prints it
    // on both its cover and its sheet.
    f.session.setReportOptions({ReportOptions::Paper::A4, false, true});
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 1)), {true, false, true, 1});
    const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    QVERIFY(pageText(pages[0]).contains(credit));
    QVERIFY(pageText(pages[1]).contains(credit));
}

void TestArchiveVolume::shownDaysFollowTheQuery() {
    VolumeFixture f;
    f.addDay(QDate(2026, 3, 1).startOfDay(), {{"hd_fair", QStringLiteral("浇筑")}});
    f.addDay(QDate(2026, 3, 2).startOfDay(), {{"hd_fair", QStringLiteral("绑扎")}});
    f.addDay(QDate(2026, 3, 4).startOfDay(), {{"hd_fair", QStringLiteral("浇筑")}});
    f.addDay(QDate(2026, 3, 6).startOfDay(), {{"hd_fair", QStringLiteral("验收")}});
    // The filter keeps the two days whose entry has this text, and the sort lists them newest
    // first.
    f.module.setFilter(0, 0, {}, {}, 1, QStringLiteral("浇筑"));
    f.module.sortDays(QStringLiteral("hd_date DESC"));
    f.module.days()->setRecNo(1);
    const QDate current = f.docs("hd_date")->asDateTime().date();

    // The shown selection spans the first to the last listed date, but takes only the listed days.
    const VolumeDays shown = VolumeDays::shown(*f.module.days());
    QCOMPARE(shown.from, QDate(2026, 3, 1));
    QCOMPARE(shown.to, QDate(2026, 3, 4));
    QCOMPARE(shown.days.size(), size_t(2));
    // Only 3 March has no entry; 2 March is merely not listed.
    QCOMPARE(shown.missingDayCount(), 1);

    // A range takes every day of the diary, listed or not.
    const VolumeDays range = f.range(QDate(2026, 3, 1), QDate(2026, 3, 6));
    QCOMPARE(range.days.size(), size_t(4));
    // All four days, with the two days lacking an entry missing.
    QCOMPARE(range.missingDayCount(), 2);
    QCOMPARE(VolumeDays::diarySpan(*f.module.days()), std::make_pair(QDate(2026, 3, 1), QDate(2026, 3, 6)));
    {
        auto volume = f.volume(range, {false, false, true, 1});
        // The missing days' page and two sheets a day.
        QCOMPARE(VolumeFixture::pagesOf(*volume).size(), size_t(9));
    }
    // The query, the order and the current day are as they were.
    QCOMPARE(f.shownDates(), QList<QDate>({QDate(2026, 3, 4), QDate(2026, 3, 1)}));
    QCOMPARE(f.docs("hd_date")->asDateTime().date(), current);
    // The day table's controls, disabled while the volume works, are enabled again.
    QVERIFY(!f.module.days()->controlsDisabled());
}

void TestArchiveVolume::badSelectionsAreRefused_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("message");
    QTest::newRow("from after to") << QDate(2026, 3, 2) << QDate(2026, 3, 1) << "起始日期晚于结束日期。";
    QTest::newRow("no day in the range") << QDate(2026, 4, 1) << QDate(2026, 4, 30) << "所选日期范围内没有日记。";
    QTest::newRow("no date") << QDate() << QDate(2026, 4, 30) << "请给出日记册的起止日期。";
}

void TestArchiveVolume::badSelectionsAreRefused() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, message);
    VolumeFixture f;
    f.addDay(QDate(2026, 3, 1).startOfDay());
    try {
        // Only the message is checked, so the refusal may come from building the selection or the
        // volume.
        f.volume(f.range(from, to));
        QFAIL("the selection was taken");
    } catch (const DataError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestArchiveVolume::pdfHasThePagesAndBookmarks() {
    VolumeFixture f;
    f.addDay(QDate(2026, 1, 30).startOfDay(), {{"hd_fair", QStringLiteral("EDIT-42 一月")}});
    f.addDay(QDate(2026, 2, 2).startOfDay(), {{"hd_plan", planText(900)}});
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("日记册.pdf"));
    // Default options: cover, contents and missing days, since the two days have a gap between
    // them.
    auto volume = f.volume(f.range(QDate(2026, 1, 30), QDate(2026, 2, 2)));
    int planned = 0;
    int written = 0;
    QVERIFY(volume->writePdf(
        path, [&](int days) { return planned = days; }, [&](int pages) { return written = pages; }));
    QCOMPARE(planned, 2);
    QCOMPARE(written, volume->pageCount());
    // Only the finished file is in the folder: no temporary file is left beside it.
    QCOMPARE(filesIn(out.path()), QStringList(QStringLiteral("日记册.pdf")));

    // Spaces between Chinese and digits do not come back as characters.
    const QString text = pdfText(path).remove(u' ');
    const QStringList expectedTexts{QStringLiteral("施工日志"), QStringLiteral("EDIT-42一月"), QStringLiteral("续页"),
                                    QStringLiteral("第1页共%1页").arg(volume->pageCount()),
                                    QStringLiteral("第%1页共%1页").arg(volume->pageCount())};
    for (const QString& expected : expectedTexts)
        QVERIFY2(text.contains(expected), qPrintable(expected));

    QPDF pdf;
    pdf.processFile(path.toLocal8Bit().constData());
    // qpdf reads the file back, so the page count and outline below are what a PDF reader sees,
    // not the volume's own account.
    QCOMPARE(int(QPDFPageDocumentHelper(pdf).getAllPages().size()), volume->pageCount());
    QPDFOutlineDocumentHelper outlines(pdf);
    QStringList titles;
    for (QPDFOutlineObjectHelper& top : outlines.getTopLevelOutlines()) {
        titles << QString::fromStdString(top.getTitle());
        for (QPDFOutlineObjectHelper& day : top.getKids())
            titles << QStringLiteral("-") + QString::fromStdString(day.getTitle());
    }
    // Months are top-level bookmarks and their days are children; the front pages stand alone.
    QCOMPARE(titles, QStringList({QStringLiteral("封面"), QStringLiteral("目录"), QStringLiteral("缺记日期"),
                                  QStringLiteral("2026年1月"), QStringLiteral("-2026/1/30"),
                                  QStringLiteral("2026年2月"), QStringLiteral("-2026/2/2")}));
}

void TestArchiveVolume::pdfThatCannotBeWrittenLeavesNoFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint64>("diskLimit");
    QTest::newRow("missing folder") << "no such folder/日记册.pdf" << qint64(0);
    QTest::newRow("a folder") << "folder" << qint64(0);
    // The file size limit makes writes past 40000 bytes fail, as on a full disk.
    QTest::newRow("full disk") << "日记册.pdf" << qint64(40000);
}

void TestArchiveVolume::pdfThatCannotBeWrittenLeavesNoFile() {
    QFETCH(QString, target);
    QFETCH(qint64, diskLimit);
    VolumeFixture f;
    f.addDay(QDate(2026, 3, 1).startOfDay(), {{"hd_fair", planText(400)}});
    f.addDay(QDate(2026, 3, 2).startOfDay(), {{"hd_fair", planText(400)}});
    QTemporaryDir out;
    QVERIFY(QDir(out.path()).mkdir(QStringLiteral("folder")));
    const QString path = out.filePath(target);
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 2)));
    try {
        // The limit lives only for the writePdf call, and is released when the try block ends or a
        // throw leaves it.
        std::unique_ptr<FileSizeLimit> limit;
        if (diskLimit > 0)
            limit = std::make_unique<FileSizeLimit>(diskLimit);
        volume->writePdf(path);
        QFAIL("the volume was written");
    } catch (const DataError& e) {
        QVERIFY2(e.message().startsWith(QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(path))),
                 qPrintable(e.message()));
        // A reason follows the colon, so the message does not stop at the file name.
        QVERIFY2(!e.message().endsWith(QStringLiteral("：")), qPrintable(e.message()));
    }
    QCOMPARE(filesIn(out.path()), QStringList());
    // The existing folder named as the target is still there afterwards.
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("folder"))).isDir());
}

void TestArchiveVolume::stoppedPdfLeavesNoFile() {
    VolumeFixture f;
    for (int d = 1; d <= 3; ++d)
        f.addDay(QDate(2026, 3, d).startOfDay());
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("日记册.pdf"));
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 3)));
    // Stopped once three pages are written: the call returns false and no partial file stays.
    QVERIFY(!volume->writePdf(path, {}, [](int pages) { return pages < 3; }));
    QCOMPARE(filesIn(out.path()), QStringList());
    // Stopped once two days are planned, before any page is written.
    QVERIFY(!volume->writePdf(path, [](int days) { return days < 2; }));
    QCOMPARE(filesIn(out.path()), QStringList());
    // Stopped while the bookmarks are added, after the last page.
    int lastPageTold = 0;
    // While pages < pageCount the callback goes on. At the last page the first call returns true,
    // as ++lastPageTold gives 1 < 2, and the second returns false. So it is told the final count
    // twice, the second time while bookmarks are added.
    QVERIFY(!volume->writePdf(path, {}, [&](int pages) { return pages < volume->pageCount() || ++lastPageTold < 2; }));
    QCOMPARE(lastPageTold, 2);
    QCOMPARE(filesIn(out.path()), QStringList());
}

// The contents tell each day's state, an amended day's amendments follow its
// continuation page, and the cover gives the fingerprint of the last
// signature made on a day of the period.
void TestArchiveVolume::contentsAndCoverTellTheSignatures() {
    VolumeFixture f;
    const SigningKey::KeyPair pair = SigningKey::generate(QStringLiteral("pw"), PasswordHash::Cost{1, 8192});
    const SigningKey::OpenedKey key(pair.sealedKey, QStringLiteral("pw"));
    DiarySignatures signatures(*f.module.connection());
    // The guard puts the clock back even when a failed check returns early from the test.
    const auto resetClock = qScopeGuard([] { Clock::resetNow(); });
    // Fixes the clock, then signs the diary's current day, which is the day just added.
    const auto sign = [&](const QDateTime& at) {
        Clock::setFixedNow(at);
        signatures.signDays({f.docs("hd_did")->asInteger()}, key, QStringLiteral("张工"));
    };

    f.addDay(QDate(2026, 3, 1).startOfDay(), {{"hd_fair", QStringLiteral("一日")}});
    sign(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    f.addDay(QDate(2026, 3, 2).startOfDay(), {{"hd_plan", planText(900)}});
    sign(QDateTime(QDate(2026, 3, 10), QTime(9, 1)));
    // The second day is changed after its signature and then amended with a reason, so its state
    // is amended, not signed.
    f.module.days()->edit();
    f.docs("hd_fair")->setValue(QStringLiteral("二日"));
    f.module.saveRecords();
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 11), QTime(10, 0)));
    const SignatureRecord amended =
        signatures.amendDay(f.docs("hd_did")->asInteger(), QStringLiteral("补记"), key, QStringLiteral("李工"));
    f.addDay(QDate(2026, 3, 4).startOfDay(), {{"hd_fair", QStringLiteral("四日")}});
    // Signed after all the others, outside the period.
    f.addDay(QDate(2026, 3, 6).startOfDay(), {{"hd_fair", QStringLiteral("六日")}});
    sign(QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
    const QString periodPrint = DiarySignatures::fingerprint(amended);
    const QString laterPrint = DiarySignatures::fingerprint(signatures.records().constLast());
    QVERIFY(periodPrint != laterPrint);

    // The range covers the first to the fifth day; the third and fifth have no entry, so a
    // missing-days page follows the contents.
    auto volume = f.volume(f.range(QDate(2026, 3, 1), QDate(2026, 3, 5)));
    const std::vector<PreparedPage> pages = VolumeFixture::pagesOf(*volume);
    // Cover, contents, missing days; two sheets of 1 March; two sheets, the
    // continuation and the amendments of 2 March; two sheets of 4 March.
    QCOMPARE(int(pages.size()), 11);
    const QString cover = pageText(pages[0]);
    // The amendment is the last signature made on a day of the period, so its fingerprint is on
    // the cover, not that of the sixth day's later one.
    QVERIFY2(cover.contains(QStringLiteral("签认链指纹：") + periodPrint), qPrintable(cover));
    const QString contents = pageText(pages[1]);
    for (const QString& row : {QStringLiteral("2026年3月 4"), QStringLiteral("2026/3/1 已签认 4"),
                               QStringLiteral("2026/3/2 已更正 6"), QStringLiteral("2026/3/4 未签认 10")})
        QVERIFY2(contents.contains(row), qPrintable(row + QStringLiteral(" not in ") + contents));
    QVERIFY(pageText(pages[7]).startsWith(QStringLiteral("续页")));
    const QString amendments = pageText(pages[8]);
    QVERIFY2(amendments.startsWith(QStringLiteral("更正记录|日期：2026/3/2|")), qPrintable(amendments));
    QVERIFY2(amendments.contains(QStringLiteral("|更正原因：补记|本日记事：（空） → 二日|")), qPrintable(amendments));
    QVERIFY(pageText(pages[9]).contains(QStringLiteral("四日")));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("日记册.pdf"));
    QVERIFY(volume->writePdf(path));
    const QString text = pdfText(path);
    for (const QString& expected :
         {QString(QStringLiteral("签认链指纹：") + periodPrint), QStringLiteral("2026/3/1 已签认"),
          QStringLiteral("2026/3/2 已更正"), QStringLiteral("2026/3/4 未签认"), QStringLiteral("更正原因：补记")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));

    // No day of 4 March signed: no fingerprint; 6 March's own.
    const std::vector<PreparedPage> unsignedDay =
        VolumeFixture::pagesOf(*f.volume(f.range(QDate(2026, 3, 4), QDate(2026, 3, 4))));
    // A one-day volume of an unsigned day has no fingerprint line; its sheet is page 3, after the
    // cover and contents.
    QVERIFY(!pageText(unsignedDay[0]).contains(QStringLiteral("签认链指纹")));
    QVERIFY(pageText(unsignedDay[1]).contains(QStringLiteral("2026/3/4 未签认 3")));
    const std::vector<PreparedPage> later =
        VolumeFixture::pagesOf(*f.volume(f.range(QDate(2026, 3, 4), QDate(2026, 3, 6))));
    // Widening the range to the sixth day takes in its later signature, whose fingerprint then
    // stands on the cover.
    QVERIFY(pageText(later[0]).contains(QStringLiteral("签认链指纹：") + laterPrint));
}

QTEST_MAIN(TestArchiveVolume)
#include "tst_archivevolume.moc"
