/*
 * Turns the application's command line into a StartOptions request and gives the help and usage
 * texts. The three known options live in one Options struct, so the parser and the help listing
 * share the same list. Parsing answers help before version, and both before any parse error.
 */
#include "app/StartOptions.h"
#include "core/CommandLineText.h"

#include <QCommandLineParser>
#include <QList>

namespace {

// Each caller builds its own; all() is the list that both the parser and the help text use.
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

// Gives an Invalid request with its one-line reason, leaving dataDir empty.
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
    // The result is only kept at this point, so help and version can still be answered when
    // unknown options are present.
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
    if (!parsed)
        return invalid(refusalText(parser));
    if (!parser.positionalArguments().isEmpty())
        return invalid(QStringLiteral("多余的参数：%1").arg(parser.positionalArguments().join(QLatin1Char(' '))));
    // An empty value after --data-dir is refused, because an empty dataDir would otherwise read as
    // not given.
    if (parser.isSet(known.dataDir) && parser.value(known.dataDir).isEmpty())
        return invalid(QStringLiteral("--data-dir 需要一个文件夹。"));
    options.dataDir = parser.value(known.dataDir);
    return options;
}

QString StartOptions::helpText() {
    QStringList lines{QStringLiteral("用法：quillon [选项]"),
                      QStringLiteral("Quillon 施工日志：逐日记录施工现场的天气、施工内容和班组，查询、打印和备份。"),
                      QString(), QStringLiteral("选项：")};
    lines << optionHelp(Options().all());
    lines << QString() << QStringLiteral("另外接受 Qt 的通用选项，例如 -platform、-style。");
    return lines.join(QLatin1Char('\n'));
}

QString StartOptions::usageHint() {
    return QStringLiteral("用法：quillon [选项]；quillon --help 列出全部选项。");
}
