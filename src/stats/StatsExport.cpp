#include "stats/StatsExport.h"

#include "core/DataError.h"
#include "store/VanishingFile.h"

#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

DataError cannotWrite(const QString& path, const QString& reason, const QString& details = QString()) {
    return DataError(QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason), details);
}

// A new file without a name in the folder of the target, put in place of the
// target when it is whole: the target is then either the file it was or the
// new one, never a part of it, and a failed or killed export leaves nothing.
// Made as any new file is, so that the umask decides who may read it.
class PartFile : public VanishingFile {
public:
    explicit PartFile(const QString& target)
        : VanishingFile(QFileInfo(target).absolutePath(), Naming::Unnamed, 0666), m_target(target) {
        if (!create())
            throw cannotWrite(m_target, errorString());
    }

    void writeAll(const QByteArray& bytes) {
        const char* at = bytes.constData();
        qsizetype left = bytes.size();
        // A full disk first shows as a short write; the next one tells why.
        while (left > 0) {
            const ssize_t written = ::write(handle(), at, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throw cannotWrite(m_target, qt_error_string(errno));
            at += written;
            left -= written;
        }
    }

    // Makes the file reach the disk and puts it in place of the target.
    void commit() {
        if (!placeAt(m_target, true))
            throw cannotWrite(m_target, errorString());
    }

private:
    QString m_target;
};

// Text a spreadsheet would take for a formula (= + - @, or a tab or carriage
// return before one) is kept text by a leading apostrophe.
QString defused(const QString& text) {
    static const QString risky = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && risky.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString csvCell(const QVariant& value, StatsTable::Type type) {
    const QString text = StatsTable::cellText(value, type);
    return type == StatsTable::Type::Text ? csvField(defused(text)) : text;
}

QByteArray csvBytes(const std::vector<StatsTable>& tables) {
    const QLatin1StringView lineEnd("\r\n");
    QString text;
    for (size_t t = 0; t < tables.size(); ++t) {
        const StatsTable& table = tables[t];
        if (t > 0)
            text += lineEnd;
        text += csvField(defused(table.title)) + lineEnd;
        for (const QStringList& header : table.header) {
            QStringList fields;
            for (int c = 0; c < table.columnCount(); ++c)
                fields << csvField(defused(header.value(c)));
            text += fields.join(QLatin1Char(',')) + lineEnd;
        }
        for (const QVariantList& row : table.rows) {
            QStringList fields;
            for (int c = 0; c < table.columnCount(); ++c)
                fields << csvCell(row.value(c), table.types[static_cast<size_t>(c)]);
            text += fields.join(QLatin1Char(',')) + lineEnd;
        }
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

void writeCsv(const std::vector<StatsTable>& tables, const QString& path) {
    PartFile part(path);
    part.writeAll(csvBytes(tables));
    part.commit();
}

// ---- .xlsx

// The room text takes in a column, in widths of a digit: two for the wide
// characters of Chinese, Japanese and Korean and the full-width forms.
int displayWidth(const QString& text) {
    int width = 0;
    for (const uint ch : text.toUcs4())
        width += ch >= 0x2E80 ? 2 : 1;
    return width;
}

// A sheet name Excel takes: at most 31 characters, none of [ ] : * ? / \, no
// apostrophe at either end, and unlike every earlier name of the workbook,
// letter case aside.
QString sheetName(const QString& title, const QStringList& taken) {
    QString name = title;
    for (QChar& ch : name)
        if (QStringLiteral("[]:*?/\\").contains(ch))
            ch = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("统计");
    // The first `length` characters, a character outside the basic plane being one.
    const auto limited = [](const QString& text, int length) {
        qsizetype end = 0;
        for (int count = 0; end < text.size() && count < length; ++count)
            end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        return text.left(end);
    };
    QString unique = limited(name, LXW_SHEETNAME_MAX);
    for (int n = 2; taken.contains(unique, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        unique = limited(name, LXW_SHEETNAME_MAX - static_cast<int>(suffix.size())) + suffix;
    }
    return unique;
}

// The boxes of a table's header that head something, as the sheet merges them.
struct HeaderBlock {
    int row = 0;
    int column = 0;
    int lastRow = 0;
    int lastColumn = 0;
    QString text;
};

std::vector<HeaderBlock> headerBlocks(const StatsTable& table) {
    std::vector<HeaderBlock> blocks;
    for (const StatsTable::HeaderBox& box : table.headerLayout().boxes)
        if (!box.text.isEmpty())
            blocks.push_back({box.row, box.column, box.row + box.rows - 1, box.column + box.columns - 1, box.text});
    return blocks;
}

// The first and last day Excel's dates reach.
bool isSheetDate(QDate date) {
    return date >= QDate(1900, 1, 1) && date <= QDate(9999, 12, 31);
}

// Column widths in widths of a digit, wide enough for every cell and for every
// header over several columns.
std::vector<double> columnWidths(const StatsTable& table, const std::vector<HeaderBlock>& blocks) {
    constexpr int Padding = 2;
    constexpr int Narrowest = 6;
    constexpr int Widest = 60;
    std::vector<int> widths(static_cast<size_t>(table.columnCount()), Narrowest - Padding);
    const auto widen = [&](int column, int width) {
        int& current = widths[static_cast<size_t>(column)];
        current = std::max(current, width);
    };
    for (const QVariantList& row : table.rows)
        for (int c = 0; c < table.columnCount(); ++c)
            if (!row.value(c).isNull())
                widen(c, displayWidth(StatsTable::cellText(row.value(c), table.types[static_cast<size_t>(c)])));
    for (const HeaderBlock& block : blocks)
        if (block.column == block.lastColumn)
            widen(block.column, displayWidth(block.text));
    for (const HeaderBlock& block : blocks) {
        if (block.column == block.lastColumn)
            continue;
        const int span = block.lastColumn - block.column + 1;
        int room = (span - 1) * Padding;
        for (int c = block.column; c <= block.lastColumn; ++c)
            room += widths[static_cast<size_t>(c)];
        const int missing = displayWidth(block.text) - room;
        for (int c = block.column; missing > 0 && c <= block.lastColumn; ++c)
            widths[static_cast<size_t>(c)] += (missing + span - 1) / span;
    }
    std::vector<double> result;
    for (const int width : widths)
        result.push_back(std::min(width + Padding, Widest));
    return result;
}

struct SheetFormats {
    lxw_format* header = nullptr;
    // Body cells, [0] of the rows, [1] of the 合计 row.
    lxw_format* plain[2] = {};
    lxw_format* number[2] = {};
    lxw_format* date[2] = {};
};

SheetFormats addFormats(lxw_workbook* book) {
    SheetFormats formats;
    formats.header = workbook_add_format(book);
    format_set_bold(formats.header);
    format_set_align(formats.header, LXW_ALIGN_CENTER);
    format_set_align(formats.header, LXW_ALIGN_VERTICAL_CENTER);
    for (int bold = 0; bold < 2; ++bold) {
        if (bold) {
            formats.plain[bold] = workbook_add_format(book);
            format_set_bold(formats.plain[bold]);
        }
        formats.number[bold] = workbook_add_format(book);
        format_set_num_format(formats.number[bold], "0.0");
        formats.date[bold] = workbook_add_format(book);
        format_set_num_format(formats.date[bold], "yyyy-mm-dd");
        if (bold) {
            format_set_bold(formats.number[bold]);
            format_set_bold(formats.date[bold]);
        }
    }
    return formats;
}

class XlsxSheetWriter {
public:
    XlsxSheetWriter(const QString& path, lxw_worksheet* sheet, const SheetFormats& formats)
        : m_path(path), m_sheet(sheet), m_formats(formats) {}

    void write(const StatsTable& table) {
        if (table.columnCount() > LXW_COL_MAX)
            throw cannotWrite(m_path, QStringLiteral("表格“%1”有 %2 列，.xlsx 工作表最多只能有 %3 列。")
                                          .arg(table.title)
                                          .arg(table.columnCount())
                                          .arg(LXW_COL_MAX));
        const std::vector<HeaderBlock> blocks = headerBlocks(table);
        for (const HeaderBlock& block : blocks) {
            const QByteArray text = block.text.toUtf8();
            if (block.row == block.lastRow && block.column == block.lastColumn)
                check(worksheet_write_string(m_sheet, row(block.row), column(block.column), text.constData(),
                                             m_formats.header));
            else
                check(worksheet_merge_range(m_sheet, row(block.row), column(block.column), row(block.lastRow),
                                            column(block.lastColumn), text.constData(), m_formats.header));
        }
        const int headerRows = static_cast<int>(table.header.size());
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const int bold = r + 1 == table.rows.size() ? 1 : 0; // 合计
            for (int c = 0; c < table.columnCount(); ++c)
                writeCell(headerRows + static_cast<int>(r), c, table.rows[r].value(c),
                          table.types[static_cast<size_t>(c)], bold);
        }
        const std::vector<double> widths = columnWidths(table, blocks);
        for (int c = 0; c < table.columnCount(); ++c)
            check(worksheet_set_column(m_sheet, column(c), column(c), widths[static_cast<size_t>(c)], nullptr));
        const int frozenColumns = std::clamp(table.keyColumns, 0, table.columnCount());
        if (headerRows > 0 || frozenColumns > 0)
            worksheet_freeze_panes(m_sheet, row(headerRows), column(frozenColumns));
    }

private:
    lxw_row_t row(int r) const { return static_cast<lxw_row_t>(r); }
    lxw_col_t column(int c) const { return static_cast<lxw_col_t>(c); }

    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            throw cannotWrite(m_path, QString::fromUtf8(lxw_strerror(error)));
    }

    // Text is always written as a string, so nothing in it is ever taken for a formula.
    void writeText(int r, int c, const QString& text, int bold) {
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(m_sheet, row(r), column(c), utf8.constData(), m_formats.plain[bold]));
    }

    void writeCell(int r, int c, const QVariant& value, StatsTable::Type type, int bold) {
        if (value.isNull())
            return;
        switch (type) {
        case StatsTable::Type::Integer:
            check(worksheet_write_number(m_sheet, row(r), column(c), static_cast<double>(value.toLongLong()),
                                         m_formats.plain[bold]));
            return;
        case StatsTable::Type::Number:
            check(worksheet_write_number(m_sheet, row(r), column(c), value.toDouble(), m_formats.number[bold]));
            return;
        case StatsTable::Type::Date: {
            const QDate date = value.toDate();
            // A day outside the years 1900 to 9999 has no date number in a workbook: it is shown as text.
            if (!isSheetDate(date)) {
                writeText(r, c, StatsTable::cellText(value, type), bold);
                return;
            }
            lxw_datetime day{date.year(), date.month(), date.day(), 0, 0, 0.0};
            check(worksheet_write_datetime(m_sheet, row(r), column(c), &day, m_formats.date[bold]));
            return;
        }
        case StatsTable::Type::Text:
            writeText(r, c, value.toString(), bold);
            return;
        }
    }

    const QString& m_path;
    lxw_worksheet* m_sheet;
    const SheetFormats& m_formats;
};

// The reason a workbook could not be closed: the system's when a file
// operation failed and left one, the library's otherwise.
QString closeFailure(lxw_error error, int systemError) {
    const QString library = QString::fromUtf8(lxw_strerror(error));
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
        if (systemError != 0)
            return qt_error_string(systemError);
        break;
    default:
        break;
    }
    return library;
}

void writeXlsx(const std::vector<StatsTable>& tables, const QString& path) {
    PartFile part(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.use_zip64 = LXW_FALSE;
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> book(
        workbook_new_opt(QFile::encodeName(part.path()).constData(), &options), &lxw_workbook_free);
    if (!book)
        throw cannotWrite(path, QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)));
    const SheetFormats formats = addFormats(book.get());
    QStringList names;
    for (const StatsTable& table : tables) {
        names << sheetName(table.title, names);
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), names.constLast().toUtf8().constData());
        if (!sheet)
            throw cannotWrite(path, QStringLiteral("无法建立工作表“%1”。").arg(names.constLast()));
        XlsxSheetWriter(path, sheet, formats).write(table);
    }
    errno = 0;
    const lxw_error closed = workbook_close(book.release());
    const int systemError = errno;
    if (closed != LXW_NO_ERROR)
        throw cannotWrite(path, closeFailure(closed, systemError), QString::fromUtf8(lxw_strerror(closed)));
    part.commit();
}

} // namespace

void exportStatistics(const std::vector<StatsTable>& tables, StatsFormat format, const QString& path) {
    switch (format) {
    case StatsFormat::Csv:
        writeCsv(tables, path);
        return;
    case StatsFormat::Xlsx:
        writeXlsx(tables, path);
        return;
    }
}
