// The statistics written as CSV bytes and as .xlsx workbooks, read back with
// unzip, and the files left behind when writing fails.
#include "core/DataError.h"
#include "stats/DiaryStatistics.h"
#include "stats/StatsExport.h"
#include "util/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Type = StatsTable::Type;

// Wraps the value as a qint64 QVariant, the type the statistics tables use for integer cells.
QVariant n(qint64 value) {
    return QVariant(value);
}

// Manpower as the statistics make it, with a crew name that is a formula.
StatsTable crewTable() {
    StatsTable table;
    table.title = QStringLiteral("人工统计");
    // In the top row an empty string marks a column spanned by the label to its left, and the
    // empty A2 under 班组 makes that label span both rows; xlsxTypesCellsAndStyles expects the
    // merges A1:A2, B1:C1 and D1:E1.
    table.header = {
        {QStringLiteral("班组"), QStringLiteral("2026-03"), QString(), QStringLiteral("合计"), QString()},
        {QString(), QStringLiteral("人日"), QStringLiteral("天数"), QStringLiteral("人日"), QStringLiteral("天数")}};
    table.types = {Type::Text, Type::Integer, Type::Integer, Type::Integer, Type::Integer};
    // The second crew name starts with '=' and holds quotes; the last row, 合计, is handled as the
    // total row, bold in xlsx.
    table.rows = {{QStringLiteral("钢筋班"), n(12), n(2), n(12), n(2)},
                  {QStringLiteral("=HYPERLINK(\"http://x\")"), n(3), n(1), n(3), n(1)},
                  {QStringLiteral("合计"), n(15), n(3), n(15), n(3)}};
    return table;
}

// Every kind of cell: dates (one before any a workbook can show), negative
// readings, a number to one decimal and empty cells; two key columns.
StatsTable readingsTable() {
    StatsTable table;
    // A title with a comma and quotes, which CSV must quote and a sheet name may keep.
    table.title = QStringLiteral("天气, \"甲\"");
    table.header = {{QStringLiteral("期间"), QStringLiteral("起"), QStringLiteral("8时"), QStringLiteral("平均")}};
    table.types = {Type::Text, Type::Date, Type::Integer, Type::Number};
    // Two key columns, which xlsx freezes.
    table.keyColumns = 2;
    // -1.26 and 12.34 show one decimal in CSV, the nulls of the second row become empty cells, and
    // the date before 1900 has no workbook day number.
    table.rows = {{QStringLiteral("2026-03"), QDate(2026, 3, 1), n(-3), -1.26},
                  {QStringLiteral("2026-04"), QDate(2026, 4, 1), QVariant(), QVariant()},
                  {QStringLiteral("旧"), QDate(1899, 12, 31), n(0), 0.0},
                  {QStringLiteral("合计"), QDate(2026, 3, 1), n(-3), 12.34}};
    return table;
}

// Three days of March and April 2026 with three crews: 钢筋班, one whose name
// starts with a minus sign, and one since deleted from the roster.
DiaryStatistics siteStatistics() {
    DiaryFacts facts;
    // Two entries in the first month and one in the next; the second entry has no temp14.
    facts.days = {{QDate(2026, 3, 2), QStringLiteral("晴"), QStringLiteral("小雨"), -2, 6},
                  {QDate(2026, 3, 9), QStringLiteral("阴"), QStringLiteral("阴"), 1, std::nullopt},
                  {QDate(2026, 4, 1), QStringLiteral("大雨"), QStringLiteral("晴"), 36, 38}};
    // Key 1 and a name beginning with '-', which CSV prefixes with an apostrophe.
    facts.roster = {{1, QStringLiteral("钢筋班")}, {2, QStringLiteral("-临时班")}};
    // Rows are {entry, key, attendance}: key 1 gets 8 + 6 = 14 over two first-month entries and 10
    // later, key 2 gets 4, and key 99, not on the roster, shows as the deleted-crew row with 3.
    facts.crewRows = {{0, 1, 8}, {1, 1, 6}, {2, 1, 10}, {0, 2, 4}, {2, 99, 3}};
    // Default marks, so the weather headers end with ≤5℃天数 and ≥35℃天数, and month grouping over two
    // months.
    return DiaryStatistics(facts, QDate(2026, 3, 1), QDate(2026, 4, 30), StatsGrouping::Month, StatsThresholds{});
}

// Excel's number of a day.
QString serial(QDate date) {
    // Workbooks store a date as its day count from this base, so the expected cell values are
    // built here rather than written out.
    return QString::number(QDate(1899, 12, 30).daysTo(date));
}

// On failure, a fixed marker makes a missing file fail the comparison visibly rather than look
// like empty content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opened and every byte was written.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything in a folder, hidden files included.
QStringList entries(const QString& folder) {
    // Hidden and system entries are listed too, so a leftover temporary file beside the target
    // would show.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

struct SheetCell {
    QString type; // t="s" for a shared string, empty for a number
    // Index into the cellXfs list; 0 when the cell has no s attribute.
    int style = 0;
    QString value;
    // Set when the cell holds an <f> element.
    bool formula = false;
};

struct Sheet {
    QHash<QString, SheetCell> cells; // by reference, A1
    // Ranges such as A1:B1, in document order.
    QStringList merges;
    QHash<QString, QString> pane; // the attributes of the frozen pane
    QHash<int, double> widths;    // by column, from 1
};

struct CellStyle {
    // Format code of a numFmt listed in styles.xml; empty for an id that has no entry there.
    QString numberFormat;
    // Whether the cell's font carries <b>.
    bool bold = false;
};

// An .xlsx file as unzip gives its parts.
class Workbook {
public:
    explicit Workbook(const QString& path) : m_path(path) {
        QXmlStreamReader workbook(part(QStringLiteral("xl/workbook.xml")));
        // Sheet names in the order workbook.xml lists them.
        while (!workbook.atEnd())
            if (workbook.readNext() == QXmlStreamReader::StartElement && workbook.name() == u"sheet")
                sheetNames << workbook.attributes().value(QStringLiteral("name")).toString();

        QXmlStreamReader strings(part(QStringLiteral("xl/sharedStrings.xml")));
        // Each <t> becomes one entry, so a shared-string cell's value is an index into this list.
        while (!strings.atEnd())
            if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
                m_strings << strings.readElementText();

        QXmlStreamReader styles(part(QStringLiteral("xl/styles.xml")));
        QHash<int, QString> formats;
        QList<bool> boldFonts;
        QString section;
        // styles.xml lists numFmts and fonts before cellXfs, so formats and bold flags are known
        // when each xf is read. section records which list an element belongs to, which keeps the
        // xf entries of cellStyleXfs out of m_styles.
        while (!styles.atEnd()) {
            styles.readNext();
            if (!styles.isStartElement())
                continue;
            const QXmlStreamAttributes attributes = styles.attributes();
            if (styles.name() == u"fonts" || styles.name() == u"cellXfs" || styles.name() == u"cellStyleXfs")
                section = styles.name().toString();
            else if (styles.name() == u"numFmt")
                formats.insert(attributes.value(QStringLiteral("numFmtId")).toInt(),
                               attributes.value(QStringLiteral("formatCode")).toString());
            else if (styles.name() == u"font" && section == u"fonts")
                boldFonts << false;
            else if (styles.name() == u"b" && section == u"fonts")
                boldFonts.last() = true;
            else if (styles.name() == u"xf" && section == u"cellXfs")
                m_styles << CellStyle{formats.value(attributes.value(QStringLiteral("numFmtId")).toInt()),
                                      boldFonts.value(attributes.value(QStringLiteral("fontId")).toInt())};
        }
    }

    // Runs unzip -p to print one member of the archive, waiting with no time limit. Any failure
    // gives empty bytes, so the XML readers find nothing and the results are empty lists or a
    // sheet without cells.
    QByteArray part(const QString& name) const {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), m_path, name});
        if (!unzip.waitForFinished(-1) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
            return QByteArray();
        return unzip.readAllStandardOutput();
    }

    // The sheet numbered from 1, in the order of the workbook.
    Sheet sheet(int number) const {
        // cell remembers the last <c> reference, so the <v> and <f> inside it attach to that cell.
        Sheet sheet;
        QXmlStreamReader xml(part(QStringLiteral("xl/worksheets/sheet%1.xml").arg(number)));
        QString cell;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            // A <c> without t is numeric and keeps an empty type; cells absent from the XML never
            // enter the hash, which the empty-cell checks rely on.
            if (xml.name() == u"c") {
                cell = attributes.value(QStringLiteral("r")).toString();
                sheet.cells.insert(cell, {attributes.value(QStringLiteral("t")).toString(),
                                          attributes.value(QStringLiteral("s")).toInt(), QString(), false});
            } else if (xml.name() == u"v") {
                sheet.cells[cell].value = xml.readElementText();
            } else if (xml.name() == u"f") {
                sheet.cells[cell].formula = true;
            } else if (xml.name() == u"mergeCell") {
                sheet.merges << attributes.value(QStringLiteral("ref")).toString();
            } else if (xml.name() == u"pane") {
                for (const QXmlStreamAttribute& attribute : attributes)
                    sheet.pane.insert(attribute.name().toString(), attribute.value().toString());
            } else if (xml.name() == u"col") {
                // A <col> covers min to max, and each column in that span gets the same width.
                for (int c = attributes.value(QStringLiteral("min")).toInt();
                     c <= attributes.value(QStringLiteral("max")).toInt(); ++c)
                    sheet.widths.insert(c, attributes.value(QStringLiteral("width")).toDouble());
            }
        }
        return sheet;
    }

    // The text of a shared-string cell.
    QString text(const SheetCell& cell) const {
        // An index outside the list gives an empty string through value().
        return cell.type == u"s" ? m_strings.value(cell.value.toInt()) : QString();
    }
    // An unknown index gives a default CellStyle: no format, not bold.
    CellStyle style(const SheetCell& cell) const { return m_styles.value(cell.style); }

    QStringList sheetNames;

private:
    QString m_path;
    QStringList m_strings;
    QList<CellStyle> m_styles;
};

} // namespace

// Each slot exports through exportStatistics into a fresh QTemporaryDir and reads the result back.
class TestStatsExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void csvHoldsTheTablesOneAfterAnother() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("统计.csv"));
        exportStatistics({crewTable(), readingsTable()}, StatsFormat::Csv, path);
        // Expected bytes: a UTF-8 byte order mark, CRLF after every line, each table as title,
        // header rows and rows, and one empty line between tables but none after the last. The
        // formula-like name gets a leading apostrophe and is then quoted because it holds quotes,
        // which are doubled. Numbers keep one decimal, nulls are empty, and the date before 1900
        // stays an ISO date.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF"
                                           "人工统计\r\n"
                                           "班组,2026-03,,合计,\r\n"
                                           ",人日,天数,人日,天数\r\n"
                                           "钢筋班,12,2,12,2\r\n"
                                           "\"'=HYPERLINK(\"\"http://x\"\")\",3,1,3,1\r\n"
                                           "合计,15,3,15,3\r\n"
                                           "\r\n"
                                           "\"天气, \"\"甲\"\"\"\r\n"
                                           "期间,起,8时,平均\r\n"
                                           "2026-03,2026-03-01,-3,-1.3\r\n"
                                           "2026-04,2026-04-01,,\r\n"
                                           "旧,1899-12-31,0,0.0\r\n"
                                           "合计,2026-03-01,-3,12.3\r\n"));
        // Only the target remains, so no temporary file is left behind.
        QCOMPARE(entries(dir.path()), QStringList(QStringLiteral("统计.csv")));
    }

    // Rows give the column type, the cell value and the exact bytes of the field.
    void csvCell_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("field");

        const int text = int(Type::Text);
        const int integer = int(Type::Integer);
        const int number = int(Type::Number);
        const int date = int(Type::Date);
        QTest::newRow("text") << text << QVariant(QStringLiteral("钢筋班")) << QByteArray("钢筋班");
        // A field with a comma, quote, line feed or carriage return is quoted, with inner quotes
        // doubled.
        QTest::newRow("comma") << text << QVariant(QStringLiteral("一,二")) << QByteArray("\"一,二\"");
        QTest::newRow("quote") << text << QVariant(QStringLiteral("3\"高")) << QByteArray("\"3\"\"高\"");
        QTest::newRow("line feed") << text << QVariant(QStringLiteral("上\n下")) << QByteArray("\"上\n下\"");
        QTest::newRow("carriage return") << text << QVariant(QStringLiteral("上\r下")) << QByteArray("\"上\r下\"");
        // Text that starts with =, +, -, @, a tab or a carriage return gets a leading apostrophe;
        // the apostrophe comes first, and quoting follows when the text needs it, as the
        // carriage-return and comma rows show.
        QTest::newRow("formula") << text << QVariant(QStringLiteral("=1+2")) << QByteArray("'=1+2");
        QTest::newRow("plus") << text << QVariant(QStringLiteral("+86 138")) << QByteArray("'+86 138");
        QTest::newRow("minus") << text << QVariant(QStringLiteral("-3班")) << QByteArray("'-3班");
        QTest::newRow("at") << text << QVariant(QStringLiteral("@SUM(A1)")) << QByteArray("'@SUM(A1)");
        QTest::newRow("tab first") << text << QVariant(QStringLiteral("\t=1")) << QByteArray("'\t=1");
        QTest::newRow("carriage return first") << text << QVariant(QStringLiteral("\r=1")) << QByteArray("\"'\r=1\"");
        QTest::newRow("formula with a comma")
            << text << QVariant(QStringLiteral("=A1,B1")) << QByteArray("\"'=A1,B1\"");
        // Only the first character matters, and text that already starts with an apostrophe is
        // left as it is.
        QTest::newRow("equals sign inside") << text << QVariant(QStringLiteral("a=b")) << QByteArray("a=b");
        QTest::newRow("apostrophe first") << text << QVariant(QStringLiteral("'甲")) << QByteArray("'甲");
        // Empty text and a null value both give an empty field.
        QTest::newRow("empty text") << text << QVariant(QString()) << QByteArray();
        QTest::newRow("no text") << text << QVariant() << QByteArray();
        QTest::newRow("negative integer") << integer << n(-5) << QByteArray("-5");
        // An integer beyond 32 bits is written whole.
        QTest::newRow("large integer") << integer << n(12345678901) << QByteArray("12345678901");
        QTest::newRow("no integer") << integer << QVariant() << QByteArray();
        // Numbers keep one decimal: 12.34 gives 12.3, -1.26 gives -1.3, and 2.0 keeps its .0.
        QTest::newRow("number") << number << QVariant(12.34) << QByteArray("12.3");
        QTest::newRow("negative number") << number << QVariant(-1.26) << QByteArray("-1.3");
        QTest::newRow("whole number") << number << QVariant(2.0) << QByteArray("2.0");
        // A value that rounds to zero is written without a sign, from -0.0 and from -0.04 alike.
        QTest::newRow("negative zero") << number << QVariant(-0.0) << QByteArray("0.0");
        QTest::newRow("rounds to zero") << number << QVariant(-0.04) << QByteArray("0.0");
        QTest::newRow("no number") << number << QVariant() << QByteArray();
        // Dates are written in ISO form.
        QTest::newRow("date") << date << QVariant(QDate(2026, 3, 1)) << QByteArray("2026-03-01");
        QTest::newRow("no date") << date << QVariant() << QByteArray();
    }

    // One cell of each kind in a table of one column.
    void csvCell() {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, field);

        StatsTable table;
        table.title = QStringLiteral("表");
        table.header = {{QStringLiteral("列")}};
        table.types = {Type(type)};
        table.rows = {{value}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cell.csv"));
        exportStatistics({table}, StatsFormat::Csv, path);
        // The field sits on the third line, after the byte order mark, the title and the header.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF表\r\n列\r\n") + field + QByteArray("\r\n"));
    }

    void csvOfDiaryStatistics() {
        const DiaryStatistics statistics = siteStatistics();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("site.csv"));
        // tables() gives manpower, weather and completeness, in that order.
        exportStatistics(statistics.tables(), StatsFormat::Csv, path);
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.endsWith("\r\n"));
        // With every CRLF removed no line feed is left, so no line ends with a bare LF.
        QVERIFY(!bytes.mid(3).replace("\r\n", "").contains('\n'));
        // Splitting on CRLF leaves an empty last item, because the file ends with CRLF.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        // Manpower: key 1 has 8 + 6 = 14 over two first-month days and 10 later, the '-' name gets
        // its apostrophe, and key 99 is the deleted-crew row. Weather: first-month temp8 -2 and 1
        // average -0.5, the only temp14 is 6, and 36 and 38 make the second month hot; the total
        // means are (-2 + 1 + 36) / 3 = 11.7 and (6 + 38) / 2 = 22.0. Completeness: 2 of 31 and 1
        // of 30 days, 58 missing.
        const QStringList expected{
            QStringLiteral("人工统计"),
            QStringLiteral("班组,2026-03,,2026-04,,合计,"),
            QStringLiteral(",人日,天数,人日,天数,人日,天数"),
            QStringLiteral("钢筋班,14,2,10,1,24,3"),
            QStringLiteral("'-临时班,4,1,0,0,4,1"),
            QStringLiteral("（已删除班组）,0,0,3,1,3,1"),
            QStringLiteral("合计,18,2,13,1,31,3"),
            QString(),
            QStringLiteral("天气统计"),
            QStringLiteral("期间,起,止,上午,,,,下午,,,,雨雪天数,8时温度,,,14时温度,,,≤5℃天数,≥35℃天数"),
            QStringLiteral(",,,晴,阴,小雨,大雨,晴,阴,小雨,大雨,,最低,最高,平均,最低,最高,平均,,"),
            QStringLiteral("2026-03,2026-03-01,2026-03-31,1,1,0,0,0,1,1,0,1,-2,1,-0.5,6,6,6.0,2,0"),
            QStringLiteral("2026-04,2026-04-01,2026-04-30,0,0,0,1,1,0,0,0,1,36,36,36.0,38,38,38.0,0,1"),
            QStringLiteral("合计,2026-03-01,2026-04-30,1,1,0,1,1,1,1,0,2,-2,36,11.7,6,38,22.0,2,1"),
            QString(),
            QStringLiteral("完整性"),
            QStringLiteral("期间,起,止,已记天数,天数,缺记天数"),
            QStringLiteral("2026-03,2026-03-01,2026-03-31,2,31,29"),
            QStringLiteral("2026-04,2026-04-01,2026-04-30,1,30,29"),
            QStringLiteral("合计,2026-03-01,2026-04-30,3,61,58"),
            QString()};
        QCOMPARE(lines, expected);
    }

    void xlsxTypesCellsAndStyles() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("统计.xlsx"));
        exportStatistics({crewTable(), readingsTable()}, StatsFormat::Xlsx, path);
        // Only the workbook remains in the folder.
        QCOMPARE(entries(dir.path()), QStringList(QStringLiteral("统计.xlsx")));
        const Workbook book(path);
        // Sheet names keep the titles, comma and quotes included.
        QCOMPARE(book.sheetNames, (QStringList{QStringLiteral("人工统计"), QStringLiteral("天气, \"甲\"")}));

        const Sheet crews = book.sheet(1);
        // Header texts are shared strings, and bold.
        QCOMPARE(book.text(crews.cells.value(QStringLiteral("A1"))), QStringLiteral("班组"));
        QCOMPARE(book.text(crews.cells.value(QStringLiteral("B2"))), QStringLiteral("人日"));
        QVERIFY(book.style(crews.cells.value(QStringLiteral("B1"))).bold);
        QVERIFY(book.style(crews.cells.value(QStringLiteral("E2"))).bold);
        // Integers are numeric cells: no t attribute, and the plain number as value.
        const SheetCell manDays = crews.cells.value(QStringLiteral("B3"));
        QCOMPARE(manDays.type, QString());
        QCOMPARE(manDays.value, QStringLiteral("12"));
        QVERIFY(!book.style(manDays).bold);
        // A name that looks like a formula is a string, as it stands.
        const SheetCell formulaName = crews.cells.value(QStringLiteral("A4"));
        QCOMPARE(formulaName.type, QStringLiteral("s"));
        QCOMPARE(book.text(formulaName), QStringLiteral("=HYPERLINK(\"http://x\")"));
        // No cell of the sheet holds a formula.
        QVERIFY(!book.part(QStringLiteral("xl/worksheets/sheet1.xml")).contains("<f>"));
        // Every cell of the 合计 row is bold, first and last included.
        for (const char* total : {"A5", "B5", "E5"})
            QVERIFY2(book.style(crews.cells.value(QLatin1String(total))).bold, total);
        QCOMPARE(crews.cells.value(QStringLiteral("E5")).value, QStringLiteral("3"));
        // Spanned headers are merged: 班组 down both rows, and each label across its pair.
        QCOMPARE(crews.merges,
                 (QStringList{QStringLiteral("A1:A2"), QStringLiteral("B1:C1"), QStringLiteral("D1:E1")}));
        // The key columns and header rows are frozen: one key column and two header rows put the
        // first free cell at B3.
        QCOMPARE(crews.pane.value(QStringLiteral("state")), QStringLiteral("frozen"));
        QCOMPARE(crews.pane.value(QStringLiteral("xSplit")), QStringLiteral("1"));
        QCOMPARE(crews.pane.value(QStringLiteral("ySplit")), QStringLiteral("2"));
        QCOMPARE(crews.pane.value(QStringLiteral("topLeftCell")), QStringLiteral("B3"));
        // Wide enough for the longest name.
        QVERIFY2(crews.widths.value(1) >= 22, qPrintable(QString::number(crews.widths.value(1))));

        const Sheet readings = book.sheet(2);
        // Dates become numeric cells that hold the day count, shown through a yyyy-mm-dd format.
        const SheetCell first = readings.cells.value(QStringLiteral("B2"));
        QCOMPARE(first.type, QString());
        QCOMPARE(first.value, serial(QDate(2026, 3, 1)));
        QCOMPARE(book.style(first).numberFormat, QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(readings.cells.value(QStringLiteral("C2")).value, QStringLiteral("-3"));
        // A Number cell keeps its full value, -1.26, and shows one decimal through the 0.0 format.
        const SheetCell mean = readings.cells.value(QStringLiteral("D2"));
        QCOMPARE(mean.type, QString());
        QCOMPARE(mean.value.toDouble(), -1.26);
        QCOMPARE(book.style(mean).numberFormat, QStringLiteral("0.0"));
        // Empty cells are left out.
        QVERIFY(!readings.cells.contains(QStringLiteral("C3")));
        QVERIFY(!readings.cells.contains(QStringLiteral("D3")));
        // A day before 1900 has no date number: it is text.
        QCOMPARE(book.text(readings.cells.value(QStringLiteral("B4"))), QStringLiteral("1899-12-31"));
        // The total row keeps each column's format and adds bold.
        const SheetCell totalFirst = readings.cells.value(QStringLiteral("B5"));
        QCOMPARE(totalFirst.value, serial(QDate(2026, 3, 1)));
        QCOMPARE(book.style(totalFirst).numberFormat, QStringLiteral("yyyy-mm-dd"));
        QVERIFY(book.style(totalFirst).bold);
        QCOMPARE(book.style(readings.cells.value(QStringLiteral("D5"))).numberFormat, QStringLiteral("0.0"));
        QVERIFY(book.style(readings.cells.value(QStringLiteral("D5"))).bold);
        // One header row with no empty cells, so nothing is merged; the pane follows keyColumns 2
        // and the single header row.
        QVERIFY(readings.merges.isEmpty());
        QCOMPARE(readings.pane.value(QStringLiteral("state")), QStringLiteral("frozen"));
        QCOMPARE(readings.pane.value(QStringLiteral("xSplit")), QStringLiteral("2"));
        QCOMPARE(readings.pane.value(QStringLiteral("ySplit")), QStringLiteral("1"));
        QVERIFY(readings.widths.value(2) >= 10);
    }

    void xlsxOfDiaryStatistics() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("site.xlsx"));
        exportStatistics(siteStatistics().tables(), StatsFormat::Xlsx, path);
        const Workbook book(path);
        QCOMPARE(book.sheetNames,
                 (QStringList{QStringLiteral("人工统计"), QStringLiteral("天气统计"), QStringLiteral("完整性")}));

        const Sheet manpower = book.sheet(1);
        // One merge for the crew column, then one per period pair and one for the totals pair.
        QCOMPARE(manpower.merges, (QStringList{QStringLiteral("A1:A2"), QStringLiteral("B1:C1"),
                                               QStringLiteral("D1:E1"), QStringLiteral("F1:G1")}));
        QCOMPARE(book.text(manpower.cells.value(QStringLiteral("D1"))), QStringLiteral("2026-04"));
        // In the workbook the name beginning with '-' stays as written, without the apostrophe CSV
        // adds.
        QCOMPARE(book.text(manpower.cells.value(QStringLiteral("A4"))), QStringLiteral("-临时班"));
        // F3 is key 1's total, 14 + 10 = 24; F6, the grand total 31, is bold like the rest of its
        // row, while the crew row above it is not.
        QCOMPARE(manpower.cells.value(QStringLiteral("F3")).value, QStringLiteral("24"));
        QCOMPARE(book.text(manpower.cells.value(QStringLiteral("A6"))), QStringLiteral("合计"));
        QVERIFY(book.style(manpower.cells.value(QStringLiteral("A6"))).bold);
        QVERIFY(book.style(manpower.cells.value(QStringLiteral("F6"))).bold);
        QVERIFY(!book.style(manpower.cells.value(QStringLiteral("F5"))).bold);
        QCOMPARE(manpower.cells.value(QStringLiteral("F6")).value, QStringLiteral("31"));
        QCOMPARE(manpower.pane.value(QStringLiteral("topLeftCell")), QStringLiteral("B3"));

        // 上午 and 下午 over their kinds of weather; 雨雪天数 and the
        // thresholds over both header rows.
        const Sheet weather = book.sheet(2);
        // A to C are the keys, D to G the four morning kinds, H to K the afternoon ones, and L the
        // wet days. M to O and P to R hold the lowest, highest and mean of the two readings, and S
        // and T the marks.
        QCOMPARE(weather.merges, (QStringList{QStringLiteral("A1:A2"), QStringLiteral("B1:B2"), QStringLiteral("C1:C2"),
                                              QStringLiteral("D1:G1"), QStringLiteral("H1:K1"), QStringLiteral("L1:L2"),
                                              QStringLiteral("M1:O1"), QStringLiteral("P1:R1"), QStringLiteral("S1:S2"),
                                              QStringLiteral("T1:T2")}));
        QCOMPARE(book.text(weather.cells.value(QStringLiteral("L1"))), QStringLiteral("雨雪天数"));
        QCOMPARE(book.text(weather.cells.value(QStringLiteral("F2"))), QStringLiteral("小雨"));
        // Three key columns freeze A to C, and two header rows freeze the top two.
        QCOMPARE(weather.pane.value(QStringLiteral("xSplit")), QStringLiteral("3"));
        QCOMPARE(weather.pane.value(QStringLiteral("ySplit")), QStringLiteral("2"));
        QCOMPARE(weather.pane.value(QStringLiteral("state")), QStringLiteral("frozen"));
        // C3 is the first period's last day, as a day count.
        QCOMPARE(weather.cells.value(QStringLiteral("C3")).value, serial(QDate(2026, 3, 31)));
        QCOMPARE(book.style(weather.cells.value(QStringLiteral("C3"))).numberFormat, QStringLiteral("yyyy-mm-dd"));
        // M3 and O3 are the first month's lowest and mean temp8: -2 and (-2 + 1) / 2 = -0.5.
        QCOMPARE(weather.cells.value(QStringLiteral("M3")).value, QStringLiteral("-2"));
        QCOMPARE(weather.cells.value(QStringLiteral("O3")).value.toDouble(), -0.5);
        QCOMPARE(book.style(weather.cells.value(QStringLiteral("O3"))).numberFormat, QStringLiteral("0.0"));

        // One header row means no merges and ySplit 1, and three key columns mean xSplit 3; F4 is
        // the total missing, 58.
        const Sheet completeness = book.sheet(3);
        QVERIFY(completeness.merges.isEmpty());
        QCOMPARE(completeness.pane.value(QStringLiteral("xSplit")), QStringLiteral("3"));
        QCOMPARE(completeness.pane.value(QStringLiteral("ySplit")), QStringLiteral("1"));
        QCOMPARE(completeness.cells.value(QStringLiteral("F4")).value, QStringLiteral("58"));
    }

    // A header over several columns gets room across them.
    void xlsxWidensColumnsUnderALongHeader() {
        // A 13-character label spans two columns, and the check asks the two widths together to
        // reach 26.
        StatsTable table;
        table.title = QStringLiteral("宽");
        table.header = {{QStringLiteral("一个很长很长很长很长的标题"), QString()},
                        {QStringLiteral("甲"), QStringLiteral("乙")}};
        table.types = {Type::Integer, Type::Integer};
        table.rows = {{n(1), n(2)}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.xlsx"));
        exportStatistics({table}, StatsFormat::Xlsx, path);
        const Sheet sheet = Workbook(path).sheet(1);
        QCOMPARE(sheet.merges, QStringList(QStringLiteral("A1:B1")));
        QVERIFY2(sheet.widths.value(1) + sheet.widths.value(2) >= 26,
                 qPrintable(QStringLiteral("%1 + %2").arg(sheet.widths.value(1)).arg(sheet.widths.value(2))));
    }

    void xlsxSheetNames_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("names");

        // Titles usable as they are stay unchanged.
        QTest::newRow("as titled") << QStringList{QStringLiteral("人工统计"), QStringLiteral("完整性")}
                                   << QStringList{QStringLiteral("人工统计"), QStringLiteral("完整性")};
        // Each of / : [ ] * ? and backslash becomes an underscore, one for one.
        QTest::newRow("characters a sheet name cannot hold")
            << QStringList{QStringLiteral("a/b:c[1]*?\\")} << QStringList{QStringLiteral("a_b_c_1____")};
        // Apostrophes at the start and end are dropped.
        QTest::newRow("apostrophes at the ends")
            << QStringList{QStringLiteral("'引号'")} << QStringList{QStringLiteral("引号")};
        // Names that match when case is ignored get a suffix by position, (2) for the second and
        // (3) for the third, and each keeps its own case.
        QTest::newRow("the same title twice, letter case aside")
            << QStringList{QStringLiteral("Stats"), QStringLiteral("STATS"), QStringLiteral("stats")}
            << QStringList{QStringLiteral("Stats"), QStringLiteral("STATS (2)"), QStringLiteral("stats (3)")};
        // Names are cut to 31 characters; when a suffix is added the base is cut to 27, so the
        // name with its 4-character suffix is 31 again.
        QTest::newRow("too long") << QStringList{QString(40, u'长'), QString(40, u'长')}
                                  << QStringList{QString(31, u'长'), QString(27, u'长') + QStringLiteral(" (2)")};
        // An empty title falls back to 统计.
        QTest::newRow("no title") << QStringList{QString()} << QStringList{QStringLiteral("统计")};
    }

    void xlsxSheetNames() {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, names);

        std::vector<StatsTable> tables;
        for (const QString& title : std::as_const(titles)) {
            // Each table is crewTable with only its title changed.
            StatsTable table = crewTable();
            table.title = title;
            tables.push_back(table);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("names.xlsx"));
        exportStatistics(tables, StatsFormat::Xlsx, path);
        QCOMPARE(Workbook(path).sheetNames, names);
    }

    // A later export replaces the file in one step, and the new file may be
    // read as any new file of the user's.
    void exportReplacesAnEarlierFile_data() {
        // start holds the bytes each format must begin with: the byte order mark and first title
        // for CSV, and the zip local-file signature for xlsx.
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("csv") << int(StatsFormat::Csv) << QByteArray("\xEF\xBB\xBF人工统计\r\n");
        QTest::newRow("xlsx") << int(StatsFormat::Xlsx) << QByteArray("PK\x03\x04");
    }

    void exportReplacesAnEarlierFile() {
        QFETCH(int, format);
        QFETCH(QByteArray, start);

        QTemporaryDir dir;
        // A name without an extension, written once before the export with other content.
        const QString path = dir.filePath(QStringLiteral("统计"));
        QVERIFY(writeAll(path, QByteArray("an earlier export")));
        // With umask 022 set around the export, the result must be readable by all and writable
        // only by its owner, 0644, the mode a new file gets under that mask.
        const mode_t mask = ::umask(022);
        exportStatistics({crewTable()}, StatsFormat(format), path);
        ::umask(mask);
        QVERIFY(readAll(path).startsWith(start));
        // Only the target remains: the earlier content is replaced, not kept beside it.
        QCOMPARE(entries(dir.path()), QStringList(QStringLiteral("统计")));
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }

    void failureLeavesNoFile_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("earlier");   // a file at the target before
        QTest::addColumn<QString>("reason"); // part of the message after the path

        const int csv = int(StatsFormat::Csv);
        const int xlsx = int(StatsFormat::Xlsx);
        // The reasons are the texts qt_error_string gives for each errno value.
        const QString missing = qt_error_string(ENOENT);
        const QString isFolder = qt_error_string(EISDIR);
        const QString denied = qt_error_string(EACCES);
        const QString tooLarge = qt_error_string(EFBIG);
        QTest::newRow("csv: missing folder") << csv << QStringLiteral("missing folder") << false << missing;
        QTest::newRow("xlsx: missing folder") << xlsx << QStringLiteral("missing folder") << false << missing;
        QTest::newRow("csv: a folder at the target") << csv << QStringLiteral("folder") << false << isFolder;
        QTest::newRow("xlsx: a folder at the target") << xlsx << QStringLiteral("folder") << false << isFolder;
        QTest::newRow("csv: read-only folder") << csv << QStringLiteral("read-only") << true << denied;
        QTest::newRow("xlsx: read-only folder") << xlsx << QStringLiteral("read-only") << true << denied;
        QTest::newRow("csv: full disk") << csv << QStringLiteral("full disk") << false << tooLarge;
        QTest::newRow("csv: full disk, an earlier file") << csv << QStringLiteral("full disk") << true << tooLarge;
        QTest::newRow("xlsx: full disk") << xlsx << QStringLiteral("full disk") << false << tooLarge;
        QTest::newRow("xlsx: full disk, an earlier file") << xlsx << QStringLiteral("full disk") << true << tooLarge;
        // 16385 columns, one more than 16384, and the message must name that limit.
        QTest::newRow("xlsx: more columns than a sheet has")
            << xlsx << QStringLiteral("too wide") << true << QStringLiteral("16384");
    }

    // Whatever goes wrong, the target is as it was and nothing else is left.
    void failureLeavesNoFile() {
        QFETCH(int, format);
        QFETCH(QString, situation);
        QFETCH(bool, earlier);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString name = format == int(StatsFormat::Csv) ? QStringLiteral("统计.csv") : QStringLiteral("统计.xlsx");
        QString folder = dir.path();
        std::vector<StatsTable> tables{crewTable(), readingsTable()};
        // Each situation prepares the folder or the tables: a folder that does not exist, a folder
        // where the file should go, a read-only folder, a size limit with a large table, or a
        // sheet that is too wide.
        if (situation == u"missing folder") {
            folder = dir.filePath(QStringLiteral("nowhere"));
        } else if (situation == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (situation == u"read-only") {
            // File permissions do not stop the superuser, so the read-only rows are skipped when
            // running as root.
            if (::geteuid() == 0)
                QSKIP("file permissions do not bind the superuser");
        } else if (situation == u"full disk") {
            StatsTable big = crewTable();
            // 5000 rows inserted before the existing ones keep 合计 last and make the output large
            // against the 4096 limit set below.
            for (int i = 0; i < 5000; ++i)
                big.rows.insert(big.rows.begin(), {QStringLiteral("班组%1").arg(i), n(i), n(1), n(i), n(1)});
            tables = {big};
        } else if (situation == u"too wide") {
            StatsTable wide;
            wide.title = QStringLiteral("宽");
            // 16385 header cells, types and values, one column past the limit the message must
            // name.
            wide.header = {QStringList(16385, QStringLiteral("列"))};
            wide.types.assign(16385, Type::Integer);
            wide.rows = {QVariantList(16385, n(1))};
            tables = {wide};
        }
        const QString path = QDir(folder).filePath(name);
        const QByteArray before("an earlier export");
        // The earlier file is written before the folder loses its write permission.
        if (earlier)
            QVERIFY(writeAll(path, before));
        // Owner read and search only, so nothing can be created, renamed or removed in the folder.
        if (situation == u"read-only")
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

        QString message;
        {
            // The limit exists only in this block, while exportStatistics runs.
            std::optional<FileSizeLimit> limit;
            if (situation == u"full disk")
                limit.emplace(4096);
            // A failure must arrive as DataError; if nothing is thrown, message stays empty and
            // the first check below fails.
            try {
                exportStatistics(tables, StatsFormat(format), path);
            } catch (const DataError& e) {
                message = e.message();
            }
        }
        // Owner write comes back so QTemporaryDir can remove the folder afterwards.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The message starts with the native path inside 无法写入文件“…”： and then continues with the
        // reason.
        const QString start = QStringLiteral("无法写入文件“%1”：").arg(QDir::toNativeSeparators(path));
        QVERIFY2(message.startsWith(start), qPrintable(message));
        QVERIFY2(message.size() > start.size() && message.mid(start.size()).contains(reason), qPrintable(message));
        // A folder at the target must still be there, and still empty.
        if (situation == u"folder") {
            QVERIFY(QFileInfo(path).isDir());
            QVERIFY(entries(path).isEmpty());
        } else if (earlier) {
            // An earlier file keeps its bytes.
            QCOMPARE(readAll(path), before);
        } else {
            QVERIFY(!QFileInfo::exists(path));
        }
        // Nothing but the target, when it exists, is left in the base folder; in the
        // missing-folder case the listing is empty.
        QCOMPARE(entries(dir.path()), QFileInfo::exists(path) ? QStringList(name) : QStringList());
    }
};

// Runs every slot without a GUI application; the .moc include carries the meta-object code for the
// class defined in this .cpp.
QTEST_GUILESS_MAIN(TestStatsExport)
#include "tst_statsexport.moc"
