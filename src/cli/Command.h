#pragma once

#include "store/DataFolder.h"

#include <QCommandLineParser>
#include <QDate>
#include <QList>
#include <QString>
#include <exception>

// What a run of quillon-cli ends with. Scripts rely on these values.
enum ExitCode { ExitSuccess = 0, ExitFailure = 1, ExitUsage = 2 };

// A request the command refuses or cannot carry out: bad input, a wrong
// password, a file that is not what it should be. quillon-cli prints the
// message as one line on stderr and exits with ExitFailure.
class CommandFailure : public std::exception {
public:
    explicit CommandFailure(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// Arguments the command cannot make sense of: quillon-cli prints the message
// and the command's usage on stderr and exits with ExitUsage.
class UsageError : public CommandFailure {
public:
    using CommandFailure::CommandFailure;
};

// One parsed run of a command, with what every command shares: the data folder.
class Invocation {
public:
    // dataDir is the value of --data-dir, empty when it was not given.
    Invocation(const QCommandLineParser& parser, QString dataDir);

    const QCommandLineParser& parser() const { return m_parser; }
    // The data folder by the application's rules: --data-dir, QUILLON_DATA_DIR,
    // a portable program folder, the user's application data folder. Nothing
    // is created.
    DataFolder dataFolder() const;
    // The same folder made ready as the application makes it before it reads
    // the registry. A notice about moved data goes to stderr.
    DataFolder preparedDataFolder() const;

private:
    const QCommandLineParser& m_parser;
    QString m_dataDir;
};

// A positional argument of a command, as its usage line and help show it.
struct CommandArgument {
    QString name;
    QString description;
};

// One subcommand of quillon-cli. Every one takes --data-dir and --help besides
// the options it names itself; quillon-cli parses them, checks the number of
// positional arguments and writes the help.
class Command {
public:
    virtual ~Command();

    virtual QString name() const = 0;
    // One line, in the list of subcommands and at the top of the command's help.
    virtual QString description() const = 0;
    // Exactly these positional arguments are required, in this order.
    virtual QList<CommandArgument> arguments() const { return {}; }
    virtual QList<QCommandLineOption> options() const { return {}; }
    // Carries the command out. Throws UsageError, CommandFailure or DataError;
    // returning means success.
    virtual void run(const Invocation& invocation) const = 0;
};

// The date an option gives, written YYYY-MM-DD. Throws UsageError when the
// option is missing or its value is no such date.
QDate dateOption(const QCommandLineParser& parser, const QCommandLineOption& option);

// The options --from DATE and --to DATE of a command that works on the days
// of a period, both required and written YYYY-MM-DD.
class PeriodOptions {
public:
    QList<QCommandLineOption> options() const { return {m_from, m_to}; }

    // The first and the last day. Throws UsageError when an option is missing
    // or its value is no such date.
    QDate from(const QCommandLineParser& parser) const;
    QDate to(const QCommandLineParser& parser) const;
    // Throws CommandFailure when the period starts after it ends.
    static void requireOrdered(QDate from, QDate to);

private:
    QCommandLineOption m_from{QStringLiteral("from"), QStringLiteral("第一天，YYYY-MM-DD。"), QStringLiteral("DATE")};
    QCommandLineOption m_to{QStringLiteral("to"), QStringLiteral("最后一天，YYYY-MM-DD。"), QStringLiteral("DATE")};
};

// Writes text and a line end to stdout or stderr, as UTF-8.
void printOut(const QString& text);
void printErr(const QString& text);

// The lines of a message joined into one, for output that scripts read line by line.
QString oneLine(const QString& message);
