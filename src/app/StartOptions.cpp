#include "app/StartOptions.h"

#include <QCommandLineParser>
#include <QList>
#include <QPair>

#include <algorithm>

namespace {

struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本帮助。")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("显示版本。")};
    QCommandLineOption dataDir{
        QStringLiteral("data-dir"),
        QStringLiteral("数据文件夹（用户登记、日记和设置）。不给出时依次是环境变量 QUILLON_DATA_DIR、"
                       "带 portable 文件的程序文件夹、用户的应用数据文件夹（通常是 ~/.local/share/quillon）。"),
        QStringLiteral("DIR")};

    QList<QCommandLineOption> all() const { return {help, version, dataDir}; }
};

// The option as typed: -h, --help.
QString dashed(const QString& name) {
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

StartOptions invalid(const QString& error) {
    StartOptions options;
    options.request = StartOptions::Request::Invalid;
    options.error = error;
    return options;
}

} // namespace

StartOptions StartOptions::parse(const QStringList& arguments) {
    const Options known;
    QCommandLineParser parser;
    // Qt's options are single words after one dash; read as letters, -reverse
    // would ask for the version and -stylesheet for help.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(known.all());
    const bool parsed = parser.parse(arguments);

    StartOptions options;
    if (parser.isSet(known.help)) {
        options.request = Request::Help;
        return options;
    }
    if (parser.isSet(known.version)) {
        options.request = Request::Version;
        return options;
    }
    if (!parsed) {
        if (!parser.unknownOptionNames().isEmpty()) {
            QStringList unknown;
            for (const QString& name : parser.unknownOptionNames())
                unknown << dashed(name);
            return invalid(QStringLiteral("未知的选项：%1").arg(unknown.join(QStringLiteral("、"))));
        }
        // A value missing after an option or given to one that takes none.
        return invalid(QStringLiteral("命令行有误：%1").arg(parser.errorText()));
    }
    if (!parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(QLatin1Char(' '))));
    if (parser.isSet(known.dataDir) && parser.value(known.dataDir).isEmpty())
        return invalid(QStringLiteral("--data-dir 需要一个文件夹。"));
    options.dataDir = parser.value(known.dataDir);
    return options;
}

QString StartOptions::helpText() {
    QList<QPair<QString, QString>> rows;
    for (const QCommandLineOption& option : Options().all())
        rows.append({optionSyntax(option), option.description()});
    qsizetype width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());

    QStringList lines{QStringLiteral("用法：quillon [选项]"),
                      QStringLiteral("Quillon 施工日志：逐日记录施工现场的天气、施工内容和班组，查询、打印和备份。"),
                      QString(), QStringLiteral("选项：")};
    for (const auto& row : rows)
        lines << QStringLiteral("  ") + row.first.leftJustified(width + 2) + row.second;
    lines << QString() << QStringLiteral("另外接受 Qt 的通用选项，例如 -platform、-style。");
    return lines.join(QLatin1Char('\n'));
}

QString StartOptions::usageHint() {
    return QStringLiteral("用法：quillon [选项]；quillon --help 列出全部选项。");
}
