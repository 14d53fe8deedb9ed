/*
 * Drives one run of quillon-cli. runCommandLine reads the first argument after the program name as
 * --help, --version or a subcommand name, and hands the rest to runCommand. runCommand adds
 * --data-dir and --help to the command's own options, parses them, and checks the count of
 * positional arguments and the --data-dir value. It then runs the command and turns what it throws
 * into a message and an exit code. Help and usage texts are built from each command's name,
 * description, arguments and options; help and version go to stdout, errors go to stderr.
 */
#include "cli/CommandLine.h"

#include "core/CommandLineText.h"
#include "core/DataError.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// The options every subcommand takes.
struct CommonOptions {
    // Both -h and --help are names of this one option.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本帮助。")};
    QCommandLineOption dataDir{QStringLiteral("data-dir"),
                               QStringLiteral("数据文件夹（用户登记、日记和设置）。不给出时依次是环境变量 "
                                              "QUILLON_DATA_DIR、带 portable 文件的程序文件夹、用户的应用数据文件夹。"),
                               QStringLiteral("DIR")};
};

QString overview(const std::vector<std::unique_ptr<Command>>& commands) {
    QStringList lines{QStringLiteral("用法：%1 <子命令> [选项] [参数]").arg(CliName),
                      QStringLiteral("      %1 --help | --version").arg(CliName), QString(),
                      QStringLiteral("子命令：")};
    // Subcommands are listed in the order of the commands vector.
    QList<QPair<QString, QString>> rows;
    for (const auto& command : commands)
        rows.append({command->name(), command->description()});
    lines << helpTable(rows);
    lines << QString()
          << QStringLiteral("每个子命令都接受 --data-dir DIR；%1 <子命令> --help 列出它的全部选项。").arg(CliName)
          << QStringLiteral("退出码：0 成功；1 输入有误或请求被拒绝；2 用法错误。");
    return lines.join(QLatin1Char('\n'));
}

QString usageLine(const Command& command) {
    QString line = QStringLiteral("用法：%1 %2 [选项]").arg(CliName, command.name());
    for (const CommandArgument& argument : command.arguments())
        line += QLatin1Char(' ') + argument.name;
    return line;
}

QString commandHelp(const Command& command, const QList<QCommandLineOption>& options) {
    QStringList lines{usageLine(command), command.description()};
    if (!command.arguments().isEmpty()) {
        lines << QString() << QStringLiteral("参数：");
        QList<QPair<QString, QString>> rows;
        for (const CommandArgument& argument : command.arguments())
            rows.append({argument.name, argument.description});
        lines << helpTable(rows);
    }
    // options already holds --data-dir and --help, so they appear in every command's help.
    lines << QString() << QStringLiteral("选项：") << optionHelp(options);
    return lines.join(QLatin1Char('\n'));
}

int usageError(const QString& message, const QString& usage) {
    // Only the message is joined into one line; the usage text keeps its line breaks.
    printErr(oneLine(message));
    printErr(usage);
    return ExitUsage;
}

int runCommand(const Command& command, const QStringList& arguments) {
    // The same option objects are added to the parser and later used with isSet and value, which
    // is how the lookups find them.
    const CommonOptions common;
    QList<QCommandLineOption> options = command.options();
    options << common.dataDir << common.help;
    QCommandLineParser parser;
    parser.addOptions(options);
    const QString usage = usageLine(command) + QLatin1Char('\n') +
                          QStringLiteral("%1 %2 --help 列出它的全部选项。").arg(CliName, command.name());

    // The parser expects the program's name first, so CliName is put in front of the arguments,
    // which no longer hold the subcommand.
    if (!parser.parse(QStringList{CliName} + arguments))
        return usageError(refusalText(parser), usage);
    // This is checked before the count of arguments, so "server --help" works without ACTION.
    if (parser.isSet(common.help)) {
        printOut(commandHelp(command, options));
        return ExitSuccess;
    }
    const QList<CommandArgument> expected = command.arguments();
    const QStringList given = parser.positionalArguments();
    // Example: with ACTION expected and nothing given, given.size() is 0 and the message names
    // expected.at(0), ACTION. With two given and one expected, mid(1) lists the extra one.
    if (given.size() < expected.size())
        return usageError(QStringLiteral("缺少参数 %1。").arg(expected.at(given.size()).name), usage);
    if (given.size() > expected.size())
        return usageError(QStringLiteral("多余的参数：%1").arg(given.mid(expected.size()).join(QLatin1Char(' '))),
                          usage);
    // "--data-dir=" with no value is refused here; when the option is not set, value() is empty,
    // which Invocation takes as not given.
    if (parser.isSet(common.dataDir) && parser.value(common.dataDir).isEmpty())
        return usageError(QStringLiteral("--data-dir 需要一个文件夹。"), usage);

    try {
        command.run(Invocation(parser, parser.value(common.dataDir)));
        return ExitSuccess;
    } catch (const UsageError& e) {
        return usageError(e.message(), usage);
    } catch (const CommandFailure& e) {
        printErr(oneLine(e.message()));
    } catch (const DataError& e) {
        printErr(oneLine(e.message()));
    }
    // Reached only after a CommandFailure or a DataError.
    return ExitFailure;
}

} // namespace

int runCommandLine(const QStringList& arguments, const std::vector<std::unique_ptr<Command>>& commands) {
    // Drops the program's own name.
    const QStringList args = arguments.mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("缺少子命令。"), overview(commands));
    const QString& first = args.first();
    // Only the first argument is checked here; a --help after a subcommand goes to runCommand and
    // gives that command's help.
    if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
        printOut(overview(commands));
        return ExitSuccess;
    }
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        printOut(CliName + QLatin1Char(' ') + QCoreApplication::applicationVersion());
        return ExitSuccess;
    }
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&first](const std::unique_ptr<Command>& c) { return c->name() == first; });
    if (found == commands.end()) {
        // A word starting with '-' is reported as an unknown option, anything else as an unknown
        // subcommand; both print the overview and end with ExitUsage.
        const QString message = first.startsWith(QLatin1Char('-')) ? QStringLiteral("未知的选项：%1").arg(first)
                                                                   : QStringLiteral("未知的子命令：%1").arg(first);
        return usageError(message, overview(commands));
    }
    // Dereferences the iterator and then the unique_ptr; the subcommand's name is dropped from the
    // arguments.
    return runCommand(**found, args.mid(1));
}
