/*
 * Formats command-line help and refusal texts. optionHelp turns each option into a syntax and
 * description pair and passes the pairs to helpTable, which aligns them.
 */
#include "core/CommandLineText.h"

#include <algorithm>

namespace {

// The option as typed: -h, --help.
QString dashed(const QString& name) {
    // One-letter names get one dash and longer names two, so h gives -h and data-dir gives
    // --data-dir.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString optionSyntax(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names << dashed(name);
    QString syntax = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        syntax += QLatin1Char(' ') + option.valueName();
    return syntax;
}

} // namespace

QStringList helpTable(const QList<QPair<QString, QString>>& rows) {
    qsizetype width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    QStringList lines;
    for (const auto& row : rows)
        lines << QStringLiteral("  ") + row.first.leftJustified(width + 2) + row.second;
    return lines;
}

QStringList optionHelp(const QList<QCommandLineOption>& options) {
    QList<QPair<QString, QString>> rows;
    for (const QCommandLineOption& option : options)
        rows.append({optionSyntax(option), option.description()});
    return helpTable(rows);
}

QString refusalText(const QCommandLineParser& parser) {
    // Unknown options are reported in place of the parser's general error text.
    if (!parser.unknownOptionNames().isEmpty()) {
        QStringList unknown;
        for (const QString& name : parser.unknownOptionNames())
            unknown << dashed(name);
        return QStringLiteral("未知的选项：%1").arg(unknown.join(QStringLiteral("、")));
    }
    return QStringLiteral("命令行有误：%1").arg(parser.errorText());
}
