/*
 * Builds the three report templates from small helpers. box() turns short spec strings for frame,
 * fill, font and alignment into ReportObject fields, and groups of objects become bands that are
 * pushed onto design pages in the order they print. Day bands are bound to dayFields and crew-row
 * bands to crewRowFields. Their texts reach the current rows through the bracketed field
 * references made by D() and C(). Captions set on boxes name a box whose text is cut. Crew cells
 * build their caption from the crew's name field, so a cut cell tells which crew it came from.
 */
#include "reports/ReportLayouts.h"

#include <QStringList>

namespace {

// Maps the colour words of the spec strings to RGB values. box() passes the empty fill name of
// unfilled boxes here, which gives a default, invalid QColor, and ReportRenderer only fills items
// whose fill is valid.
QColor colourNamed(const QString& name) {
    if (name == u"grey")
        return QColor(231, 231, 231);
    if (name == u"pale yellow")
        return QColor(255, 255, 128);
    if (name == u"yellow")
        return QColor(255, 255, 0);
    if (name == u"white")
        return QColor(255, 255, 255);
    if (name == u"red")
        return QColor(255, 0, 0);
    if (name == u"blue")
        return QColor(0, 0, 255);
    if (name == u"navy")
        return QColor(0, 0, 128);
    // The empty name is the only one expected to reach this point; in builds without assertions an
    // unlisted name also yields the invalid colour.
    Q_ASSERT(name.isEmpty());
    return {};
}

// "none", or the sides ("all", "top", "bottom"), the width and an optional colour.
ReportFrame frameNamed(const QString& text) {
    ReportFrame frame;
    const QStringList parts = text.split(u' ');
    // "none" returns the default ReportFrame at once, so no width or colour is read.
    if (parts.front() == u"none")
        return frame;
    // Any first word other than "all" or "top" gives FrameBottom. Example: "bottom 1 red" gives
    // FrameBottom, width 1.0 and colour (255, 0, 0); "all 0.1" leaves the colour untouched.
    frame.sides = parts.front() == u"all" ? FrameAll : parts.front() == u"top" ? FrameTop : FrameBottom;
    frame.width = parts.at(1).toDouble();
    if (parts.size() > 2)
        frame.colour = colourNamed(parts.at(2));
    return frame;
}

// The face letter (S 宋体, Z 华文中宋, A Arial), the size in points, then "b" for
// bold and a colour name.
ReportFontSpec fontNamed(const QString& text) {
    // Example: "S 11 b red" gives the S face, 11 points, bold and red; "A 10" sets only the face
    // and the size.
    ReportFontSpec font;
    QStringList parts = text.split(u' ');
    const QString face = parts.takeFirst();
    // Any letter other than S or Z falls to Arial.
    font.face = face == u"S"   ? QStringLiteral("宋体")
                : face == u"Z" ? QStringLiteral("华文中宋")
                               : QStringLiteral("Arial");
    // A size word that is not a number gives 0 through toInt.
    font.points = parts.takeFirst().toInt();
    // "b" counts only in the third place, right after the size.
    if (!parts.isEmpty() && parts.front() == u"b") {
        font.bold = true;
        parts.removeFirst();
    }
    // The words left are joined again, so a two-word colour such as "pale yellow" still resolves.
    if (!parts.isEmpty())
        font.colour = colourNamed(parts.join(u' '));
    return font;
}

// Whether a box's text may break into several lines; box() stores it as the bool
// ReportObject::wrap.
enum Wrap { NoWrap, WrapLines };

// Position and size are in report units relative to the band's top. A box without text only draws
// its frame and fill, like the panel behind the weather lines in a4DayHead.
ReportObject box(int x, int y, int w, int h, const char* frame, const char* fill, const char* font, const char* align,
                 Wrap wrap, const QString& text = {}) {
    ReportObject object;
    object.x = x;
    object.y = y;
    object.w = w;
    object.h = h;
    object.frame = frameNamed(QLatin1String(frame));
    object.fill = colourNamed(QLatin1String(fill));
    object.font = fontNamed(QLatin1String(font));
    const QString alignment = QLatin1String(align);
    // Alignment is read from both ends of one string: "centre middle" gives Centre and Middle,
    // "left top" gives Left and Top, and "centre top" gives Centre and Top; any other start gives
    // Left and any other end gives Top.
    object.hAlign = alignment.startsWith(u"centre") ? ReportHAlign::Centre : ReportHAlign::Left;
    object.vAlign = alignment.endsWith(u"middle") ? ReportVAlign::Middle : ReportVAlign::Top;
    object.wrap = wrap == WrapLines;
    object.text = text;
    return object;
}

// A box whose text, when it does not fit, is told by this caption.
ReportObject captioned(ReportObject object, const QString& caption) {
    object.caption = caption;
    return object;
}

// A dotted vertical line.
ReportObject line(int x, int y, int h) {
    // ReportRenderer draws a Line item with its own one-unit black dotted pen, down the left edge
    // of the rect from its top to its bottom, so only x, y and h shape it.
    ReportObject object;
    object.kind = ReportObject::Kind::Line;
    object.x = x;
    object.y = y;
    object.h = h;
    object.frame.width = 1;
    return object;
}

// A field of the current diary day or of the current crew row.
QString D(const char* field) {
    // D("hd_date") gives [diary.days."hd_date"], the bracketed field form that Report resolves
    // against the current row of that data set.
    return QStringLiteral("[diary.days.\"%1\"]").arg(QLatin1String(field));
}
QString C(const char* field) {
    return QStringLiteral("[diary.crewRows.\"%1\"]").arg(QLatin1String(field));
}

// Bands that take no rows, such as headers, footers and the summary, keep the empty binding.
ReportBand band(ReportBandKind kind, int height, std::vector<ReportObject> objects, const QString& binding = {}) {
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.binding = binding;
    b.objects = std::move(objects);
    return b;
}

// These must match names of bindings added to the Report, since prepare() raises DataError for a
// band naming an unknown binding.
const QString Docs = QStringLiteral("dayFields");
const QString ClassStatus = QStringLiteral("crewRowFields");
const QString Title = QStringLiteral("施  工  日  记");

// Captions of boxes whose text may not fit.
const QString Weather = QStringLiteral("天气");
const QString Temperature = QStringLiteral("温度");
const QString ProjectName = QStringLiteral("工程名称");
const QString Recorder = QStringLiteral("记录人");

// Who signed the day last and when, and the fingerprint of that signature: a
// line of their own under a sheet's last row of boxes, in its bottom margin,
// so that nothing of the form moves. The top is given from the band's top.
void signatureLine(std::vector<ReportObject>& objects, int top, int signedByX, int signedByWidth, int printX,
                   int printWidth) {
    // Both signature texts share one caption, so a cut in either is reported under the same name.
    const QString caption = QStringLiteral("签认");
    objects.push_back(captioned(box(signedByX, top, signedByWidth, 18, "none", "", "S 9", "left middle", NoWrap,
                                    QStringLiteral("[udSignedBy]")),
                                caption));
    objects.push_back(captioned(
        box(printX, top, printWidth, 18, "none", "", "S 9", "left middle", NoWrap, QStringLiteral("[udSignPrint]")),
        caption));
}

// A cell of a crew row: the crew's name and the column.
QString crewCaption(const char* column) {
    // The caption holds a field reference followed by the column title, so each cut cell is listed
    // with the name of its own crew.
    return C("hd_cname") + QStringLiteral("·") + QString::fromUtf8(column);
}

// The band of one day, printed also without crew rows; a day is told by its date.
ReportBand dayBand(int height, std::vector<ReportObject> objects) {
    // The band is bound to dayFields. printIfDetailEmpty keeps a day with no crew rows on the
    // page, and the date field as caption is the master-row caption under which cuts are listed.
    ReportBand b = band(ReportBandKind::MasterData, height, std::move(objects), Docs);
    b.printIfDetailEmpty = true;
    b.caption = D("hd_date");
    return b;
}

ReportPageSetup a4Page() {
    // Paper sizes are in tenths of a millimetre, as ReportRenderer::pageLayout divides them by
    // ten: 2100 gives 210 mm and 2969 gives 296.9 mm.
    ReportPageSetup page;
    page.paperWidth = 2100;
    page.paperHeight = 2969;
    page.marginLeft = 108;
    page.marginTop = 90;
    page.marginRight = 72;
    page.marginBottom = 90;
    return page;
}

// The head of a day on both A4 sheets: weather, temperatures, project, date.
std::vector<ReportObject> a4DayHead(const char* dateFrame) {
    // The first box is an empty framed panel from x 108 to 288 and from y 6 to 56; the weather and
    // temperature lines sit inside it at x 114 and y 14 and 34. dateFrame is "bottom 0.5" on the
    // first sheet and "bottom 1" on the second.
    return {
        box(108, 6, 180, 50, "all 0.1", "", "A 10", "left top", WrapLines),
        captioned(
            box(308, 6, 372, 18, "none", "", "S 11", "left top", WrapLines, QStringLiteral("工程名称：[udProject]")),
            ProjectName),
        captioned(box(114, 14, 168, 14, "none", "", "S 9", "left top", WrapLines,
                      QStringLiteral("天气：上午(") + D("hd_amw") + QStringLiteral(") 下午(") + D("hd_pmw") + u')'),
                  Weather),
        captioned(
            box(114, 34, 168, 14, "none", "", "S 9", "left top", WrapLines,
                QStringLiteral("温度：8时(") + D("hd_ltemp") + QStringLiteral(")   14时(") + D("hd_htemp") + u')'),
            Temperature),
        box(504, 38, 116, 18, dateFrame, "", "S 11 b", "centre middle", NoWrap, D("hd_date")),
        box(620, 38, 60, 18, "bottom 1 red", "", "S 11 b red", "centre middle", WrapLines,
            QStringLiteral("星期") + D("hd_dayofweek")),
    };
}

// A section of a one-day sheet: the title cell, one character per line, and
// the text cell beside it.
void section(std::vector<ReportObject>& objects, int x, int y, int titleWidth, int textWidth, int h,
             const char* titleFill, const char* titleFont, const char* title, const char* field) {
    // The narrow title cell wraps, so its title stands one character per line.
    objects.push_back(
        box(x, y, titleWidth, h, "all 1", titleFill, titleFont, "centre middle", WrapLines, QString::fromUtf8(title)));
    // The text cell starts at x + titleWidth, so the two cells abut and share the height h; the
    // title also serves as the caption for a cut text.
    objects.push_back(
        captioned(box(x + titleWidth, y, textWidth, h, "all 1", "", "S 11", "left top", WrapLines, D(field)),
                  QString::fromUtf8(title)));
}

} // namespace

ReportTemplate ReportLayouts::daySheetA4() {
    // Two design pages: the first holds the day's notes, the second more sections and the crew
    // table.
    ReportTemplate t;
    t.name = QStringLiteral("daySheetA4");
    t.page = a4Page();

    ReportDesignPage sheet1;
    sheet1.bands.push_back(band(ReportBandKind::PageHeader, 30,
                                {box(304, 0, 168, 30, "none", "", "Z 18", "centre middle", WrapLines, Title)}));
    std::vector<ReportObject> day1 = a4DayHead("bottom 0.5");
    // Sections stack with no gap: 60 + 162 = 222, 222 + 150 = 372, 372 + 150 = 522, 522 + 150 =
    // 672 and 672 + 154 = 826, inside the 828-unit band. Each ends at x 108 + 32 + 544 = 684.
    section(day1, 108, 60, 32, 544, 162, "", "S 14 b", "本日记事", "hd_fair");
    section(day1, 108, 222, 32, 544, 150, "grey", "S 14 b", "工作计划", "hd_plan");
    section(day1, 108, 372, 32, 544, 150, "", "S 14 b", "监理通知", "hd_notify");
    day1.push_back(line(48, 492, 456));
    section(day1, 108, 522, 32, 544, 150, "grey", "S 14 b", "来往文件", "hd_file");
    section(day1, 108, 672, 32, 544, 154, "", "S 14 b", "会议记录", "hd_meeting");
    ReportBand master1 = dayBand(828, std::move(day1));
    // Only the first sheet's day band sets newPageAfterEachRow; the second sheet's day band leaves
    // it unset.
    master1.newPageAfterEachRow = true;
    sheet1.bands.push_back(std::move(master1));
    std::vector<ReportObject> summary1{
        box(656, 2, 28, 18, "all 0.1", "pale yellow", "A 10", "centre middle", WrapLines, QStringLiteral("(1)")),
        box(144, 4, 156, 18, "none", "", "S 9 red", "centre middle", WrapLines, QStringLiteral("[udSoftwareName]")),
        box(520, 4, 56, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("记录人：")),
        captioned(box(580, 4, 68, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("[udName]")),
                  Recorder),
    };
    // The summary band is 26 units tall and the signature line starts at 28, so it falls just
    // below the band, as signatureLine requires.
    signatureLine(summary1, 28, 144, 352, 504, 180);
    sheet1.bands.push_back(band(ReportBandKind::ReportSummary, 26, std::move(summary1)));
    // Fixed objects belong to the design page itself, not to any band.
    sheet1.fixed.push_back(line(48, 0, 612));
    t.designPages.push_back(std::move(sheet1));

    ReportDesignPage sheet2;
    sheet2.bands.push_back(band(ReportBandKind::PageHeader, 30,
                                {box(312, 0, 168, 30, "none", "", "Z 18", "centre middle", WrapLines, Title)}));
    std::vector<ReportObject> day2 = a4DayHead("bottom 1");
    // The second sheet's sections run 60 + 102 = 162, 162 + 106 = 268 and 268 + 106 = 374, inside
    // the 378-unit band.
    section(day2, 108, 60, 32, 544, 102, "grey", "S 14 b", "变更签证", "hd_change");
    section(day2, 108, 162, 32, 544, 106, "", "S 14 b", "材料设备", "hd_device");
    section(day2, 108, 268, 32, 544, 106, "grey", "S 14 b", "施工机具", "hd_equipment");
    sheet2.bands.push_back(dayBand(378, std::move(day2)));

    // Column heads sit at y 24 under the table title at y 1, and 24 + 18 = 42 fills the header
    // band.
    const auto head = [](int x, int w, const char* text) {
        return box(x, 24, w, 18, "all 0.5", "", "S 9 b", "centre middle", WrapLines, QString::fromUtf8(text));
    };
    sheet2.bands.push_back(band(
        ReportBandKind::DetailHeader, 42,
        {
            box(112, 1, 128, 18, "none", "", "S 12 b", "centre middle", WrapLines, QStringLiteral("施工班组情况：")),
            head(108, 72, "班组名称"),
            head(180, 48, "项目"),
            head(228, 44, "负责人"),
            head(272, 44, "总人数"),
            head(316, 32, "出勤"),
            head(348, 120, "施工部位"),
            head(468, 216, "施工情况"),
        }));
    // Cells take the same x and width as the heads, so the columns abut from 108 to 684 (108 + 72
    // = 180, and so on up to 468 + 216 = 684). Each cell is as tall as its 30-unit band.
    const auto cell = [](int x, int w, const char* align, const char* field, const char* column) {
        return captioned(box(x, 0, w, 30, "all 0.5", "", "S 9", align, WrapLines, C(field)), crewCaption(column));
    };
    // Only this band is bound to crewRowFields; the five short columns are centred, while the two
    // long text columns read from the top left.
    sheet2.bands.push_back(band(ReportBandKind::DetailData, 30,
                                {
                                    cell(108, 72, "centre middle", "hd_cname", "班组名称"),
                                    cell(180, 48, "centre middle", "hd_item", "项目"),
                                    cell(228, 44, "centre middle", "hd_charge", "负责人"),
                                    cell(272, 44, "centre middle", "hd_total", "总人数"),
                                    cell(316, 32, "centre middle", "hd_actual", "出勤"),
                                    cell(348, 120, "left top", "hd_part", "施工部位"),
                                    cell(468, 216, "left top", "hd_problem", "施工情况"),
                                },
                                ClassStatus));
    std::vector<ReportObject> footer2{
        box(136, 0, 96, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("记录检查人：")),
        box(504, 0, 60, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("记录人：")),
        captioned(box(564, 0, 88, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("[udName]")),
                  Recorder),
        box(652, 0, 28, 18, "all 0.1", "pale yellow", "A 10", "centre middle", WrapLines, QStringLiteral("(2)")),
    };
    // The footer band is 20 units tall and the signature starts at 22, below it.
    signatureLine(footer2, 22, 136, 360, 504, 180);
    sheet2.bands.push_back(band(ReportBandKind::PageFooter, 20, std::move(footer2)));
    t.designPages.push_back(std::move(sheet2));
    return t;
}

ReportTemplate ReportLayouts::daySheetA3() {
    ReportTemplate t;
    t.name = QStringLiteral("daySheetA3");
    // 4200 by 2970 gives 420 by 297 mm; pageLayout also calls this landscape, since the width
    // exceeds the height.
    t.page.paperWidth = 4200;
    t.page.paperHeight = 2970;
    t.page.landscape = true;
    t.page.marginLeft = 108;
    t.page.marginTop = 72;
    t.page.marginRight = 72;
    t.page.marginBottom = 72;

    ReportDesignPage sheet;
    sheet.bands.push_back(band(ReportBandKind::PageHeader, 38,
                               {box(700, 0, 172, 30, "none", "", "Z 20", "centre middle", WrapLines, Title)}));
    std::vector<ReportObject> day{
        captioned(box(132, 4, 616, 18, "none", "", "A 10 b navy", "left middle", WrapLines,
                      QStringLiteral("工程名称：[udProject]")),
                  ProjectName),
        box(1256, 4, 96, 18, "bottom 1", "", "S 12 b", "centre middle", WrapLines, D("hd_date")),
        box(1352, 4, 60, 18, "bottom 1", "", "S 12 b", "centre middle", WrapLines,
            QStringLiteral("星期") + D("hd_dayofweek")),
        captioned(box(820, 8, 204, 18, "none", "", "A 10", "left top", WrapLines,
                      QStringLiteral("天气：上午(") + D("hd_amw") + QStringLiteral(") 下午(") + D("hd_pmw") + u')'),
                  Weather),
        captioned(box(1028, 8, 188, 18, "none", "", "A 10", "left top", WrapLines,
                      QStringLiteral("温度：8时(") + D("hd_ltemp") + QStringLiteral(")  14时(") + D("hd_htemp") + u')'),
                  Temperature),
    };
    // Two columns: the left runs 108 + 24 + 624 = 756 and the right 796 + 24 + 620 = 1440. The
    // rows start at 28, 156, 284 and 412, each 126 tall with 2-unit gaps, and the last ends at 538
    // inside the 542-unit band.
    section(day, 108, 28, 24, 624, 126, "", "S 12 b", "本日记事", "hd_fair");
    section(day, 796, 28, 24, 620, 126, "", "S 12 b", "工作计划", "hd_plan");
    section(day, 108, 156, 24, 624, 126, "", "S 12 b", "来往文件", "hd_file");
    section(day, 796, 156, 24, 620, 126, "", "S 12 b", "监理通知", "hd_notify");
    section(day, 108, 284, 24, 624, 126, "", "S 12 b", "会议记录", "hd_meeting");
    section(day, 796, 284, 24, 620, 126, "", "S 12 b", "变更签证", "hd_change");
    section(day, 108, 412, 24, 624, 126, "", "S 12 b", "材料设备", "hd_device");
    section(day, 796, 412, 24, 620, 126, "", "S 12 b", "施工机具", "hd_equipment");
    day.push_back(line(48, 448, 536));
    sheet.bands.push_back(dayBand(542, std::move(day)));

    // Heads sit at y 28, and 28 + 18 = 46 fills the header band.
    const auto head = [](int x, int w, const char* text) {
        return box(x, 28, w, 18, "all 1", "", "A 10 b", "centre middle", WrapLines, QString::fromUtf8(text));
    };
    sheet.bands.push_back(band(
        ReportBandKind::DetailHeader, 46,
        {
            box(108, 4, 152, 18, "none", "", "S 12 b", "centre middle", WrapLines, QStringLiteral("班组施工情况：")),
            head(108, 112, "班组名称"),
            head(220, 96, "负责人"),
            head(316, 96, "总人数"),
            head(412, 96, "出勤人数"),
            head(508, 96, "施工项目"),
            head(604, 264, "施工部位"),
            head(868, 572, "施工情况"),
        }));
    // The columns abut from 108 to 1440, the same right edge as the sections (868 + 572 = 1440).
    // Unlike the A4 table, hd_item comes after hd_actual.
    const auto cell = [](int x, int w, const char* field, const char* column) {
        return captioned(box(x, 0, w, 18, "all 1", "", "A 10", "left top", WrapLines, C(field)), crewCaption(column));
    };
    sheet.bands.push_back(band(ReportBandKind::DetailData, 18,
                               {
                                   cell(108, 112, "hd_cname", "班组名称"),
                                   cell(220, 96, "hd_charge", "负责人"),
                                   cell(316, 96, "hd_total", "总人数"),
                                   cell(412, 96, "hd_actual", "出勤人数"),
                                   cell(508, 96, "hd_item", "施工项目"),
                                   cell(604, 264, "hd_part", "施工部位"),
                                   cell(868, 572, "hd_problem", "施工情况"),
                               },
                               ClassStatus));
    std::vector<ReportObject> footer{
        box(116, 0, 320, 18, "none", "", "S 9 red", "centre middle", WrapLines, QStringLiteral("[udSoftwareName]")),
        box(560, 0, 96, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("记录检查人：")),
        box(1080, 0, 96, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("记录人：")),
        captioned(box(1176, 0, 112, 18, "none", "", "S 9", "centre middle", WrapLines, QStringLiteral("[udName]")),
                  Recorder),
    };
    // The footer band is 18 units tall and the signature starts at 20, below it.
    signatureLine(footer, 20, 560, 480, 1080, 360);
    sheet.bands.push_back(band(ReportBandKind::PageFooter, 18, std::move(footer)));
    sheet.fixed.push_back(line(48, 0, 560));
    t.designPages.push_back(std::move(sheet));
    return t;
}

// One design page: a page header with the project, a master header with the section's name and
// query condition, and a day band for each day showing that one section.
ReportTemplate ReportLayouts::sectionListing() {
    ReportTemplate t;
    t.name = QStringLiteral("sectionListing");
    t.page = a4Page();

    ReportDesignPage sheet;
    sheet.bands.push_back(band(ReportBandKind::PageHeader, 42,
                               {
                                   box(276, 0, 240, 22, "none", "", "S 18 b red", "centre middle", WrapLines,
                                       QStringLiteral("施工日记查询结果")),
                                   captioned(box(108, 24, 576, 18, "bottom 0.1", "white", "A 10", "centre middle",
                                                 WrapLines, QStringLiteral("[udProject]")),
                                             ProjectName),
                               }));
    // [dfFieldName] and [dfQueryCondition] are variables of the Report, not data fields.
    sheet.bands.push_back(band(
        ReportBandKind::MasterHeader, 46,
        {
            box(108, 24, 160, 22, "none", "", "S 12", "left top", WrapLines, QStringLiteral("[dfFieldName]部分：")),
            captioned(box(272, 24, 412, 22, "none", "white", "S 9 blue", "centre middle", WrapLines,
                          QStringLiteral("([dfQueryCondition])")),
                      QStringLiteral("查询条件")),
        }));
    // The section text comes from the variable [dfDispField]. Its caption is the variable
    // reference [dfFieldName], so a cut is listed under the name of the section being shown.
    ReportObject field =
        box(240, 0, 444, 154, "all 1", "", "S 11", "left top", WrapLines, QStringLiteral("[dfDispField]"));
    field.name = QStringLiteral("memBrowField");
    field.caption = QStringLiteral("[dfFieldName]");
    // The 154-unit day band splits into a left column from 108 to 240, holding date, weekday,
    // weather and temperature, and the section box from 240 to 684. The "\r\n" in the weather and
    // temperature texts puts the afternoon and the 14-hour values on a second line.
    sheet.bands.push_back(
        dayBand(154, {
                         box(108, 0, 132, 154, "all 1", "", "S 10", "left top", WrapLines),
                         field,
                         box(120, 8, 112, 20, "none", "", "S 12 b", "centre middle", WrapLines, D("hd_date")),
                         box(172, 32, 56, 12, "none", "", "S 9", "centre middle", WrapLines,
                             QStringLiteral("星期") + D("hd_dayofweek")),
                         captioned(box(116, 60, 116, 26, "top 0.1", "", "S 9", "centre top", WrapLines,
                                       QStringLiteral("天气：上午(") + D("hd_amw") + QStringLiteral(")\r\n     下午(") +
                                           D("hd_pmw") + u')'),
                                   Weather),
                         captioned(box(116, 100, 116, 26, "bottom 0.5", "", "S 9", "centre top", WrapLines,
                                       QStringLiteral("温度：8时(") + D("hd_ltemp") +
                                           QStringLiteral(")\r\n     14时(") + D("hd_htemp") + u')'),
                                   Temperature),
                     }));
    // [PAGE#] prints the page number in the yellow box at the right end of the footer.
    sheet.bands.push_back(
        band(ReportBandKind::PageFooter, 18,
             {
                 box(124, 0, 260, 18, "none", "white", "S 9 red", "left middle", WrapLines,
                     QStringLiteral("[udSoftwareName]")),
                 box(492, 0, 56, 18, "none", "", "S 9", "centre top", WrapLines, QStringLiteral("记录人：")),
                 captioned(box(548, 0, 92, 18, "none", "", "S 9", "centre top", WrapLines, QStringLiteral("[udName]")),
                           Recorder),
                 box(644, 0, 36, 18, "all 1", "yellow", "S 9", "centre middle", WrapLines, QStringLiteral("[PAGE#]")),
             }));
    t.designPages.push_back(std::move(sheet));
    return t;
}
