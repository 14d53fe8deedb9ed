#pragma once

#include "cli/Command.h"
#include "cli/SignIn.h"

// quillon-cli stats: writes the statistics of a user's diary over a period
// (manpower by crew, weather, completeness, by day, week or month) as a CSV
// file or an .xlsx workbook.
class StatsCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    void run(const Invocation& invocation) const override;

private:
    SignInOptions m_signIn;
    PeriodOptions m_period;
    QCommandLineOption m_by{QStringLiteral("by"),
                            QStringLiteral("按日（day）、周（week）或月（month，默认）分期统计。"),
                            QStringLiteral("day|week|month"), QStringLiteral("month")};
    QCommandLineOption m_format{QStringLiteral("format"),
                                QStringLiteral("文件格式：csv 或 xlsx；不给出时按 --output 的扩展名（.csv、.xlsx）。"),
                                QStringLiteral("csv|xlsx")};
    QCommandLineOption m_output{QStringLiteral("output"),
                                QStringLiteral("要写的文件；写完才出现，失败时不留下文件，原有的文件不变。"),
                                QStringLiteral("FILE")};
};
