#pragma once

#include "cli/Command.h"
#include "cli/SignIn.h"

// quillon-cli volume: writes a user's diary over a period as one PDF file,
// bound as an archive volume (cover, contents, missing days, the one-day
// sheets with page numbers and continuation pages).
class VolumeCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    void run(const Invocation& invocation) const override;

private:
    SignInOptions m_signIn;
    PeriodOptions m_period;
    QCommandLineOption m_paper{QStringLiteral("paper"), QStringLiteral("一日表格的纸张：A4（默认）或 A3。"),
                               QStringLiteral("A4|A3"), QStringLiteral("A4")};
    QCommandLineOption m_noCover{QStringLiteral("no-cover"), QStringLiteral("不印封面。")};
    QCommandLineOption m_noContents{QStringLiteral("no-contents"), QStringLiteral("不印目录。")};
    QCommandLineOption m_output{QStringLiteral("output"),
                                QStringLiteral("要写的 PDF 文件；写完才出现，失败或中断时不留下文件。"),
                                QStringLiteral("FILE")};
};
