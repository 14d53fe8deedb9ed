#pragma once

#include "stats/DiaryStatistics.h"

#include <QString>
#include <vector>

// The file formats statistics are exported in.
enum class StatsFormat { Csv, Xlsx };

// Writes the tables to `path`: a CSV file (UTF-8 with a byte order mark, the
// tables one after another, each under its title and parted by an empty line)
// or an .xlsx workbook (one sheet per table, bold and frozen header rows,
// numbers and dates typed). The file is written under a temporary name beside
// `path` and renamed into place only when whole, so a failure or a stop never
// leaves a partial file, and an existing file stays as it was. Raises DataError
// with the reason when the file cannot be written.
void ExportStatistics(const std::vector<StatsTable>& tables, StatsFormat format, const QString& path);
