#pragma once

#include "stats/DiaryStatistics.h"

#include <QString>
#include <vector>

// The file formats statistics are exported in.
enum class StatsFormat { Csv, Xlsx };

// Writes the tables to `path`: a CSV file (UTF-8 with a byte order mark, CRLF
// line ends, the tables one after another, each under its title and parted by
// an empty line; text that a spreadsheet would take for a formula starts with
// an apostrophe) or an .xlsx workbook (one sheet per table, named by its title
// as far as a sheet name allows; bold header rows, merged as the header rows
// say, frozen with the key columns; numbers and dates typed; the 合计 row bold).
// The file is written without a name beside `path` and put in place only when
// whole, so a failure or a killed run never leaves a partial file, and an
// existing file stays as it was. Raises DataError (无法写入文件“PATH”：REASON)
// when the file cannot be written.
void exportStatistics(const std::vector<StatsTable>& tables, StatsFormat format, const QString& path);
