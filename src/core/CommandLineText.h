#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The texts quillon and quillon-cli write about their command lines.

// Rows of two columns, indented, the second lined up: options and their
// descriptions, subcommands and theirs.
QStringList helpTable(const QList<QPair<QString, QString>>& rows);
// The options as help lists them: "-h, --help" or "--data-dir DIR", then the description.
QStringList optionHelp(const QList<QCommandLineOption>& options);
// Why the parser refused the command line: the options it did not know, as
// typed, or its own reason (a value missing after an option, say).
QString refusalText(const QCommandLineParser& parser);
