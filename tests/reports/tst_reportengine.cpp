/*
 * Tests the report engine in two layers: the text layout of a single box and the preparation of
 * whole reports. The layout tests call layoutBoxText and measureReportText directly on boxes from
 * textBox, checking wrapping, the CJK line-breaking rules, where lines sit and how cut text is
 * marked. The report tests build a Report from smallTemplate, let it find data sets through
 * diarySets over a DiaryFixture, call prepare and then read the texts off the prepared pages. Some
 * tests also check where the days data set is left afterwards, since preparing moves through its
 * records.
 */
#include "core/DataError.h"
#include "reports/ReportEngine.h"
#include "reports/ReportText.h"
#include "util/DiaryFixture.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A 宋体 9 pt text box of the given size with a 1-unit frame on the chosen sides; the double sizes
// are cut to whole units by the int casts.
ReportObject textBox(double w, double h, bool wrap = true, ReportHAlign hAlign = ReportHAlign::Left,
                     ReportVAlign vAlign = ReportVAlign::Top, int frameSides = FrameNone) {
    ReportObject object;
    object.w = int(w);
    object.h = int(h);
    object.font.face = QStringLiteral("宋体");
    object.font.points = 9; // 12 units high
    object.wrap = wrap;
    object.hAlign = hAlign;
    object.vAlign = vAlign;
    object.frame.sides = frameSides;
    object.frame.width = 1;
    return object;
}

// A 200 x 20 wrapping, left and top aligned box with no frame, used for every text the report
// tests print.
ReportObject textAt(int x, int y, const QString& text) {
    ReportObject object = textBox(200, 20);
    object.x = x;
    object.y = y;
    object.text = text;
    return object;
}

// The objects are moved into the band; an empty binding leaves the band tied to no data.
ReportBand band(ReportBandKind kind, int height, std::vector<ReportObject> objects, const QString& binding = {}) {
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.binding = binding;
    b.objects = std::move(objects);
    return b;
}

// A small page: 100 units of band room between the header and the footer.
ReportTemplate smallTemplate(std::vector<ReportBand> bands) {
    // The given bands keep their order and sit between a 20-unit page header and a 20-unit page
    // footer, both printing the page number through [PAGE#].
    ReportTemplate t;
    t.name = QStringLiteral("test");
    t.page.paperWidth = 2100;
    t.page.paperHeight = 2969;
    t.page.marginTop = 800;
    t.page.marginBottom = 131; // footer top at 1071 - 131 - 20 = 920
    ReportDesignPage page;
    page.bands.push_back(band(ReportBandKind::PageHeader, 20, {textAt(0, 0, QStringLiteral("头 [PAGE#]"))}));
    for (ReportBand& b : bands)
        page.bands.push_back(std::move(b));
    page.bands.push_back(band(ReportBandKind::PageFooter, 20, {textAt(0, 0, QStringLiteral("脚 [PAGE#]"))}));
    t.designPages.push_back(std::move(page));
    return t;
}

// The texts of a page's items in the order they were prepared, so tests can look for one printed
// string without knowing where it was placed.
QStringList texts(const PreparedPage& page) {
    QStringList all;
    for (const PreparedItem& item : page.items)
        all << item.text;
    return all;
}

// Only these two names resolve; any other name gets nullptr, which is how the unknown data set
// case in unknownNamesRaise reaches the engine.
DataSet* diarySets(const DiaryFixture& f, const QString& name) {
    if (name == u"diary.days")
        return f.module.days();
    if (name == u"diary.crewRows")
        return f.module.crewRows();
    return nullptr;
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wrapsLines_data();
    void wrapsLines();
    void longWordBreaksWhereItNoLongerFits();
    void numberedEntriesFillTheirLines_data();
    void numberedEntriesFillTheirLines();
    void placesLines_data();
    void placesLines();
    void cutTextKeepsWholeLinesAndIsMarked_data();
    void cutTextKeepsWholeLinesAndIsMarked();
    void evaluatesVariables_data();
    void evaluatesVariables();
    void unknownNamesRaise_data();
    void unknownNamesRaise();
    void beginDocRunsBeforeEveryPreparation();
    void bandFlagsAndRanges();
    void progressStopsPreparing();
    void cutBoxesAreListed();
};

// Each row gives a text, a box width, whether to wrap and the lines expected; a 52-unit box leaves
// 48 units, four ideographs.
void TestReportEngine::wrapsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QStringList>("lines");
    // A 9 pt CJK character is 12 units wide; the inset is 2 units on each side.
    QTest::newRow("fits") << "施工日志" << 52.0 << true << QStringList{u"施工日志"_s};
    QTest::newRow("breaks at the character that does not fit")
        << "一二三四五六七" << 52.0 << true << QStringList{u"一二三四"_s, u"五六七"_s};
    QTest::newRow("breaks at the last space that fits")
        << "aa bb cc dd ee ff" << 40.0 << true << QStringList{u"aa bb"_s, u"cc dd"_s, u"ee ff"_s};
    // 。 cannot open the second line, so 四 goes down with it: "四。五六" is four characters and still
    // fits.
    QTest::newRow("a full stop never starts a line")
        << "一二三四。五六" << 52.0 << true << QStringList{u"一二三"_s, u"四。五六"_s};
    QTest::newRow("a comma never starts a line")
        << "一二三四，五六" << 52.0 << true << QStringList{u"一二三"_s, u"四，五六"_s};
    // （ would be the fourth character and so end the line; it moves down and the first line holds
    // three.
    QTest::newRow("an opening bracket never ends a line")
        << "一二三（四）五" << 52.0 << true << QStringList{u"一二三"_s, u"（四）五"_s};
    QTest::newRow("a closing bracket never starts a line")
        << "一二三四」五" << 52.0 << true << QStringList{u"一二三"_s, u"四」五"_s};
    // "\r\n" and "\n" each end a line, so "\n\r\n" leaves an empty line between 乙 and 丙.
    QTest::newRow("line breaks start lines")
        << "甲\r\n乙\n\r\n丙" << 100.0 << true << QStringList{u"甲"_s, u"乙"_s, u""_s, u"丙"_s};
    // Without wrapping only the line breaks split the text, and the seven ideographs stay on one
    // line wider than the box.
    QTest::newRow("without wrapping") << "一二三四五六七\r\n八" << 52.0 << false
                                      << QStringList{u"一二三四五六七"_s, u"八"_s};
    // Empty text gives no lines at all, not one empty line.
    QTest::newRow("empty") << "" << 52.0 << true << QStringList{};
}

void TestReportEngine::wrapsLines() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(bool, wrap);
    QFETCH(QStringList, lines);
    const ReportObject box = textBox(width, 400, wrap);
    QStringList laidOut;
    for (const PreparedTextLine& line : layoutBoxText(box, QRectF(0, 0, width, 400), text)) {
        laidOut << line.text;
        // Only wrapped lines must fit: 2 units of inset come off each side, and 1e-9 allows for
        // floating point sums.
        if (wrap)
            QVERIFY2(line.width <= width - 4 + 1e-9, qPrintable(line.text));
    }
    QCOMPARE(laidOut, lines);
}

// With no space to break at, the word is split by width alone; joining the lines must give the
// word back, so no character is lost or added.
void TestReportEngine::longWordBreaksWhereItNoLongerFits() {
    const QString word = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    const ReportObject box = textBox(40, 400);
    const std::vector<PreparedTextLine> lines = layoutBoxText(box, QRectF(0, 0, 40, 400), word);
    QVERIFY(lines.size() > 2);
    QString joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        joined += lines[i].text;
        QVERIFY(lines[i].width <= 36);
        // Each line takes as much as fits: one character more would not.
        if (i + 1 < lines.size())
            QVERIFY(measureReportText(box.font, lines[i].text + lines[i + 1].text.front()) > 36);
    }
    QCOMPARE(joined, word);
}

// The room left for text is 60, 146 and 301 units after the 4 units of inset.
void TestReportEngine::numberedEntriesFillTheirLines_data() {
    QTest::addColumn<double>("width");
    QTest::newRow("narrow") << 64.0;
    QTest::newRow("a form's box") << 150.0;
    QTest::newRow("wide") << 305.0;
}

// A numbered entry breaks inside its text, not after its number, and every
// line holds as much as the breaking rules let it.
void TestReportEngine::numberedEntriesFillTheirLines() {
    QFETCH(double, width);
    const QString text = QStringLiteral(
        "01. 二号池基础混凝土浇筑完成（C30，共 86 立方米），养护中。02. 三号池模板安装，钢筋绑扎“待验收”。");
    const ReportObject box = textBox(width, 400);
    const std::vector<PreparedTextLine> lines = layoutBoxText(box, QRectF(0, 0, width, 400), text);
    QVERIFY(lines.size() > 1);
    // The line must not break right after "01. ", so the entry's text starts on the same line as
    // its number.
    QVERIFY2(lines.front().text.startsWith(u"01. 二号"_s), qPrintable(lines.front().text));
    static const QString neverFirst = QStringLiteral("。，、；：？！）」”");
    static const QString neverLast = QStringLiteral("（「“");
    QString joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        joined += line;
        QVERIFY2(lines[i].width <= width - 4 + 1e-9, qPrintable(line));
        QVERIFY2(!neverFirst.contains(line.front()), qPrintable(line));
        QVERIFY2(!neverLast.contains(line.back()), qPrintable(line));
        // Full: a line that ends before an ideograph ends there because the
        // ideograph no longer fits, or because it takes the punctuation after
        // it to the next line.
        if (i + 1 < lines.size() && lines[i + 1].text.front().script() == QChar::Script_Han) {
            const QString& next = lines[i + 1].text;
            const bool wouldFit = measureReportText(box.font, line + next.front()) <= width - 4;
            // A line is full if the next ideograph would not fit, or if it went down together with
            // the never-first punctuation after it.
            QVERIFY2(!wouldFit || (next.size() > 1 && neverFirst.contains(next.at(1))),
                     qPrintable(line + u" | "_s + next));
        }
    }
    // Spaces are removed from both sides before comparing, as spaces at a break may not be kept in
    // the lines.
    QCOMPARE(QString(joined).remove(u' '), QString(text).remove(u' '));
}

void TestReportEngine::placesLines_data() {
    QTest::addColumn<int>("hAlign");
    QTest::addColumn<int>("vAlign");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("firstOrigin"); // left end of the first baseline
    QTest::addColumn<int>("lines");
    // The baseline sits 1 + 0.88 * 12 = 11.56 units below the top of the line's slot; the 1 unit
    // of top inset adds to the 21 in the rows below.
    const double baseline = 1 + 0.88 * 12;
    // Box 100 x 40 at (10, 20); lines are 14 units apart.
    QTest::newRow("left top") << 0 << 0 << int(FrameNone) << "一二" << QPointF(12, 21 + baseline) << 1;
    // A 1-unit frame makes the left inset 2.5 instead of 2, so the first line starts at 12.5; the
    // top position does not change.
    QTest::newRow("frame widens the inset") << 0 << 0 << int(FrameAll) << "一二" << QPointF(12.5, 21 + baseline) << 1;
    // "一二" is 24 units wide; centred in 96 units of room it starts (96 - 24) / 2 = 36 units past
    // the inset, at 10 + 2 + 36 = 48.
    QTest::newRow("centred") << 1 << 0 << int(FrameNone) << "一二" << QPointF(10 + 38, 21 + baseline) << 1;
    QTest::newRow("right") << 2 << 0 << int(FrameNone) << "一二" << QPointF(10 + 2 + 96 - 24, 21 + baseline) << 1;
    QTest::newRow("right within the frame")
        << 2 << 0 << int(FrameAll) << "一二" << QPointF(10 + 100 - 2.5 - 24, 21 + baseline) << 1;
    // Two lines take 28 of the 40 units; middle alignment puts (40 - 28) / 2 = 6 units above them,
    // with no top inset added.
    QTest::newRow("middle") << 0 << 1 << int(FrameNone) << "一\r\n二" << QPointF(12, 20 + 6 + baseline) << 2;
    // A middle block taller than its box stays centred; lines whose characters
    // reach more than 3 units past the box are left out: of five lines
    // (70 units, from -15) the first and last.
    QTest::newRow("overflow") << 0 << 1 << int(FrameNone) << "1\n2\n3\n4\n5" << QPointF(12, 20 - 15 + 14 + baseline)
                              << 3;
    // Three lines all print, the third reaching 2 units below the box; of four,
    // the fourth is lost, so the box keeps the lines inside it only.
    QTest::newRow("last line in the overhang")
        << 0 << 0 << int(FrameNone) << "1\n2\n3" << QPointF(12, 21 + baseline) << 3;
    // Four lines are more than the box and its overhang take, so the text is cut: the third line
    // goes too, and the cut mark ends the second, as in cutTextKeepsWholeLinesAndIsMarked.
    QTest::newRow("overflow at the top") << 0 << 0 << int(FrameNone) << "1\n2\n3\n4" << QPointF(12, 21 + baseline) << 2;
}

void TestReportEngine::placesLines() {
    QFETCH(int, hAlign);
    QFETCH(int, vAlign);
    QFETCH(int, frame);
    QFETCH(QString, text);
    QFETCH(QPointF, firstOrigin);
    QFETCH(int, lines);
    // The int columns are cast straight to the alignment enums: 0 is left or top, 1 centred or
    // middle, 2 right.
    const ReportObject box = textBox(100, 40, true, ReportHAlign(hAlign), ReportVAlign(vAlign), frame);
    const std::vector<PreparedTextLine> laidOut = layoutBoxText(box, QRectF(10, 20, 100, 40), text);
    QCOMPARE(int(laidOut.size()), lines);
    QVERIFY(qAbs(laidOut.front().pos.x() - firstOrigin.x()) < 0.01);
    QVERIFY(qAbs(laidOut.front().pos.y() - firstOrigin.y()) < 0.01);
    for (size_t i = 1; i < laidOut.size(); ++i)
        QCOMPARE(laidOut[i].pos.y() - laidOut[i - 1].pos.y(), 14.0);
}

void TestReportEngine::cutTextKeepsWholeLinesAndIsMarked_data() {
    QTest::addColumn<int>("hAlign");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // Box 100 x 40 at (10, 20), 9 pt: eight 12-unit characters a line, two
    // lines inside the box and a third reaching 2 units below it. The mark is
    // five characters wide.
    QTest::newRow("not cut") << 0 << "一\n二\n三" << QStringList{u"一"_s, u"二"_s, u"三"_s};
    QTest::newRow("mark after a short line") << 0 << "一\n二\n三\n四" << QStringList{u"一"_s, u"二…（未完）"_s};
    // Eight ideographs fill 96 units; the five-character mark replaces the end of the second line
    // so that "九十甲" and the mark together are eight characters again.
    QTest::newRow("mark over the end of a full line") << 0 << "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未"
                                                      << QStringList{u"一二三四五六七八"_s, u"九十甲…（未完）"_s};
    QTest::newRow("centred") << 1 << "一\n二\n三\n四" << QStringList{u"一"_s, u"二…（未完）"_s};
    // Unwrapped, the ten-character first line is kept whole though wider than the box; only the
    // line count decides where the text is cut.
    QTest::newRow("no wrapping") << 0 << "一二三四五六七八九十\n二\n三\n四"
                                 << QStringList{u"一二三四五六七八九十"_s, u"二…（未完）"_s};
}

void TestReportEngine::cutTextKeepsWholeLinesAndIsMarked() {
    QFETCH(int, hAlign);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    ReportObject box = textBox(100, 40, true, ReportHAlign(hAlign));
    // The "no wrapping" row turns wrapping off here instead of in its own column.
    box.wrap = !QByteArray(QTest::currentDataTag()).startsWith("no wrapping");
    const QRectF rect(10, 20, 100, 40);
    // Starting from true shows that layoutBoxText writes false when nothing is cut, rather than
    // leaving the flag alone.
    bool cut = true;
    const std::vector<PreparedTextLine> laidOut = layoutBoxText(box, rect, text, &cut);
    QStringList texts;
    for (const PreparedTextLine& line : laidOut)
        texts << line.text;
    QCOMPARE(texts, lines);
    // The flag and the mark go together: the last line ends with ReportCutMark exactly when cut is
    // reported.
    QCOMPARE(cut, lines.back().endsWith(ReportCutMark));
    if (!cut)
        return;
    PreparedItem item;
    item.rect = rect;
    item.font = box.font;
    for (const PreparedTextLine& line : laidOut) {
        // Lines are added one by one so each is measured in an item shaped like a prepared one.
        item.lines.push_back(line);
        // The characters of every line end inside the box; the slot's last unit is spacing.
        QVERIFY2(preparedLineRect(item, line).bottom() - 1 <= rect.bottom(), qPrintable(line.text));
    }
    const PreparedTextLine& last = laidOut.back();
    // The last line's width is measured again with the mark included, so alignment uses the marked
    // text.
    QCOMPARE(last.width, measureReportText(box.font, last.text));
    QVERIFY(last.width <= 96);
    // Centred text starts at 12 plus half the unused room; for example a 60-unit line starts at 12
    // + 18 = 30.
    const double left = hAlign == 1 ? 12 + (96 - last.width) / 2 : 12;
    QVERIFY(qAbs(last.pos.x() - left) < 1e-9);
}

void TestReportEngine::evaluatesVariables_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("printed");
    QTest::newRow("quoted constant") << "'张工'"
                                     << "张工";
    QTest::newRow("quote inside") << "'O'Brien'"
                                  << "O'Brien";
    // Text inside quotes is printed as it stands; the bracketed names in it are not looked up.
    QTest::newRow("expression inside quotes") << "'[PAGE#] + [x]'"
                                              << "[PAGE#] + [x]";
    QTest::newRow("empty") << ""
                           << "";
    // A field reference prints the field's text, and the [v] inside that text is not expanded
    // again.
    QTest::newRow("field reference") << "[diary.days.\"hd_fair\"]"
                                     << "记事 [v]";
}

void TestReportEngine::evaluatesVariables() {
    QFETCH(QString, value);
    QFETCH(QString, printed);
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addDay(day(2026, 12, 9), {{"hd_fair", QStringLiteral("记事 [v]")}});
    // This report is never prepared; it only holds the onBeginDoc hook that withText copies.
    Report report(QStringLiteral("test"), smallTemplate({}));
    report.setDataSetResolver([&f](const QString& name) { return diarySets(f, name); });
    report.setVariable(QStringLiteral("v"), value);
    // w holds a quoted '[v]', so {[w]} must print {[v]} literally, whatever v is.
    report.onBeginDoc = [](Report& r) { r.setVariable(QStringLiteral("w"), QStringLiteral("'[v]'")); };
    ReportTemplate t = smallTemplate({});
    t.designPages[0].fixed.push_back(textAt(0, 0, QStringLiteral("<[v]>{[w]}")));
    Report withText(QStringLiteral("test"), t);
    withText.setDataSetResolver([&f](const QString& name) { return diarySets(f, name); });
    withText.setVariable(QStringLiteral("v"), value);
    withText.onBeginDoc = report.onBeginDoc;
    QVERIFY(withText.prepare());
    QCOMPARE(withText.prepared().pages.size(), size_t(1));
    // The angle brackets show exactly what [v] printed, including the empty value.
    QVERIFY(texts(withText.prepared().pages[0]).contains(u'<' + printed + QStringLiteral(">{[v]}")));
}

void TestReportEngine::unknownNamesRaise_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("variable");
    QTest::newRow("unknown variable") << "[nobody]"
                                      << "";
    QTest::newRow("unknown data set") << "[diary.none.\"hd_fair\"]"
                                      << "";
    QTest::newRow("unknown field") << "[diary.days.\"hd_none\"]"
                                   << "";
    // "1 + 2" is neither a quoted constant nor a reference, so it must raise like an unknown name.
    QTest::newRow("value of no known form") << "[v]"
                                            << "1 + 2";
}

void TestReportEngine::unknownNamesRaise() {
    QFETCH(QString, text);
    QFETCH(QString, variable);
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    ReportTemplate t = smallTemplate({});
    t.designPages[0].fixed.push_back(textAt(0, 0, text));
    Report report(QStringLiteral("test"), t);
    report.setDataSetResolver([&f](const QString& name) { return diarySets(f, name); });
    if (!variable.isEmpty())
        report.setVariable(QStringLiteral("v"), variable);
    // Each row puts its text on the page's fixed objects, so preparing the report alone must throw
    // DataError.
    QVERIFY_THROWS_EXCEPTION(DataError, report.prepare());
}

void TestReportEngine::beginDocRunsBeforeEveryPreparation() {
    ReportTemplate t = smallTemplate({});
    t.designPages[0].fixed.push_back(textAt(0, 0, QStringLiteral("[n]")));
    Report report(QStringLiteral("test"), t);
    int runs = 0;
    // The hook sets n to the number of runs so far, so each preparation prints a different number.
    report.onBeginDoc = [&runs](Report& r) { r.setVariable(QStringLiteral("n"), QStringLiteral("'%1'").arg(++runs)); };
    for (int i = 1; i <= 2; ++i) {
        QVERIFY(report.prepare());
        QVERIFY(texts(report.prepared().pages[0]).contains(QString::number(i)));
        // A second prepare replaces the first result rather than adding its page.
        QCOMPARE(report.prepared().pages.size(), size_t(1));
    }
}

// Days on a page with room for two 40-unit day bands; days without crew rows
// are skipped unless the band prints them anyway.
void TestReportEngine::bandFlagsAndRanges() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    f.addCrew(QStringLiteral("钢筋班"), 5);
    for (int d = 1; d <= 4; ++d) {
        f.addDay(day(2026, 12, d));
        // Only days 2 and 4 get a crew row, whose item is 项2 or 项4.
        if (d % 2 == 0) {
            f.module.appendRecord(Diary::CrewRow);
            f.crew("hd_item")->setValue(QStringLiteral("项%1").arg(d));
            f.module.saveRecords();
        }
    }
    // Record 1 is the second day, the one printing 项2 in the current range check below.
    f.module.days()->setRecNo(1);

    // Both passes run on the same fixture, so the current range part of the first pass moves the
    // days set before the second pass starts.
    for (const bool printEmpty : {false, true}) {
        ReportBand master = band(ReportBandKind::MasterData, 40,
                                 {textAt(0, 0, QStringLiteral("日 [diary.days.\"hd_date\"]"))}, QStringLiteral("days"));
        master.printIfDetailEmpty = printEmpty;
        ReportBand detail =
            band(ReportBandKind::DetailData, 10, {textAt(0, 0, QStringLiteral("[diary.crewRows.\"hd_item\"]"))},
                 QStringLiteral("crews"));
        ReportBand summary = band(ReportBandKind::ReportSummary, 10, {textAt(0, 0, QStringLiteral("合计"))});
        Report report(QStringLiteral("test"), smallTemplate({master, detail, summary}));
        report.setDataSetResolver([&f](const QString& name) { return diarySets(f, name); });
        ReportDataBinding days(QStringLiteral("days"), QStringLiteral("diary.days"));
        ReportDataBinding crews(QStringLiteral("crews"), QStringLiteral("diary.crewRows"));
        // The report is given the bindings' addresses; the bindings live as long as the report,
        // and changes to them are seen by the next prepare.
        report.addBinding(&days);
        report.addBinding(&crews);

        QVERIFY(report.prepare());
        const std::vector<PreparedPage>& pages = report.prepared().pages;
        QStringList printed;
        for (const PreparedPage& page : pages)
            for (const QString& text : texts(page))
                if (text.startsWith(u'日') || text.startsWith(u'项') || text == u"合计")
                    printed << text.left(1) + (text.startsWith(u'项') ? text.mid(1) : QString());
        const QStringList expected = printEmpty
                                         ? QStringList{u"日"_s, u"日"_s, u"项2"_s, u"日"_s, u"日"_s, u"项4"_s, u"合"_s}
                                         : QStringList{u"日"_s, u"项2"_s, u"日"_s, u"项4"_s, u"合"_s};
        QCOMPARE(printed.join(u' ').replace(QStringLiteral("合计"), QStringLiteral("合")), expected.join(u' '));
        // Header and footer on every page, with the page number.
        for (size_t p = 0; p < pages.size(); ++p) {
            QVERIFY(texts(pages[p]).contains(QStringLiteral("头 %1").arg(p + 1)));
            QVERIFY(texts(pages[p]).contains(QStringLiteral("脚 %1").arg(p + 1)));
        }
        QCOMPARE(pages.size(), size_t(2));
        // The full range leaves the days on the last one.
        QCOMPARE(f.module.days()->recNo(), 3);

        // The current range prints the current day only and stays on it.
        f.module.days()->setRecNo(1);
        // Setting the range after addBinding works because the report reads the binding at the
        // next prepare.
        days.RangeBegin = ReportDataBinding::rbCurrent;
        days.RangeEnd = ReportDataBinding::reCurrent;
        QVERIFY(report.prepare());
        QStringList current;
        for (const QString& text : texts(report.prepared().pages[0]))
            if (text.startsWith(u'项'))
                current << text;
        QCOMPARE(current, QStringList{QStringLiteral("项2")});
        QCOMPARE(f.module.days()->recNo(), 1);
    }
}

void TestReportEngine::progressStopsPreparing() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    for (int d = 1; d <= 9; ++d)
        f.addDay(day(2026, 12, d));
    ReportBand master =
        band(ReportBandKind::MasterData, 40, {textAt(0, 0, QStringLiteral("日"))}, QStringLiteral("days"));
    // One page for each of the nine days, so the callback sees the page count grow from 1 to 9.
    master.newPageAfterEachRow = true;
    Report report(QStringLiteral("test"), smallTemplate({master}));
    report.setDataSetResolver([&f](const QString& name) { return diarySets(f, name); });
    ReportDataBinding days(QStringLiteral("days"), QStringLiteral("diary.days"));
    report.addBinding(&days);
    QList<int> seen;
    QVERIFY(report.prepare([&seen](int pages) {
        seen << pages;
        return true;
    }));
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The callback returns false once 3 pages are done; prepare then returns false and keeps the
    // three pages it has.
    QVERIFY(!report.prepare([](int pages) { return pages < 3; }));
    QCOMPARE(report.prepared().pages.size(), size_t(3));
}

// Every box whose text is cut is listed with the row it belongs to and its
// caption; boxes outside the rows (here the footer) belong to none.
void TestReportEngine::cutBoxesAreListed() {
    DiaryFixture f;
    f.module.openDiary(DiaryFile);
    const QString longText = QStringLiteral("一\n二\n三\n四");
    f.addDay(day(2026, 12, 1), {{"hd_fair", QStringLiteral("短")}});
    // The second day's four lines do not fit a 30-unit box, so only that day's box is cut; the
    // first day's short text is not listed.
    f.addDay(day(2026, 12, 2), {{"hd_fair", longText}});
    ReportObject fair = textBox(200, 30);
    fair.text = QStringLiteral("[diary.days.\"hd_fair\"]");
    fair.caption = QStringLiteral("记事[v]");
    ReportBand master = band(ReportBandKind::MasterData, 40, {fair}, QStringLiteral("days"));
    master.caption = QStringLiteral("日[diary.days.\"hd_date\"]");
    master.newPageAfterEachRow = true;
    ReportTemplate t = smallTemplate({master});
    // The footer is the last band of smallTemplate, so its text becomes the four lines and is cut
    // on every page.
    t.designPages[0].bands.back().objects[0].text = longText;
    Report report(QStringLiteral("test"), t);
    report.setDataSetResolver([&f](const QString& name) { return diarySets(f, name); });
    report.setVariable(QStringLiteral("v"), QStringLiteral("'甲'"));
    ReportDataBinding days(QStringLiteral("days"), QStringLiteral("diary.days"));
    report.addBinding(&days);
    QVERIFY(report.prepare());

    const PreparedReport& prepared = report.prepared();
    QCOMPARE(prepared.pages.size(), size_t(2));
    QStringList listed;
    for (const PreparedCut& cut : prepared.cuts) {
        // A cut names its page and the item's index on that page, which is how the listed box is
        // found.
        const PreparedItem& item = prepared.pages[size_t(cut.page)].items[size_t(cut.item)];
        QVERIFY(item.lines.back().text.endsWith(ReportCutMark));
        listed << QStringLiteral("%1|%2|%3|%4").arg(cut.page).arg(cut.row, cut.caption, item.text);
    }
    const QString secondDay = QStringLiteral("日2026/12/2");
    QCOMPARE(listed,
             (QStringList{u"0|||"_s + longText, u"1|"_s + secondDay + u"|记事甲|"_s + longText, u"1|||"_s + longText}));
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
