/*
 * Provides the pieces every subcommand shares. It has the failure exception, which keeps its
 * message both as text and as UTF-8 bytes for what(). It has the invocation, which picks the data
 * folder and prepares it, and date options checked strictly as YYYY-MM-DD. It also has UTF-8
 * output to stdout and stderr. Commands throw CommandFailure or UsageError, and notices pass
 * through oneLine before printErr, so each one is a single stderr line.
 */
#include "cli/Command.h"

#include "core/ProgramFolder.h"

#include <QRegularExpression>
#include <cstdio>

// m_utf8 is made from m_message after the move, which works because m_message is declared first.
// Encoding once here lets what() stay noexcept and return bytes that live as long as the
// exception.
CommandFailure::CommandFailure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

const char* CommandFailure::what() const noexcept {
    return m_utf8.constData();
}

Invocation::Invocation(const QCommandLineParser& parser, QString dataDir)
    : m_parser(parser), m_dataDir(std::move(dataDir)) {}

DataFolder Invocation::dataFolder() const {
    return DataFolder::choose(m_dataDir, programFolder());
}

DataFolder Invocation::preparedDataFolder() const {
    const DataFolder folder = dataFolder();
    // A non-empty notice is flattened to one line. The folder is returned whether or not there was
    // a notice.
    const QString notice = folder.prepare(programFolder());
    if (!notice.isEmpty())
        printErr(oneLine(notice));
    return folder;
}

Command::~Command() = default;

QDate dateOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
    // The option's first name with two dashes, for example "--from", so messages name the option
    // as the user typed it.
    const QString name = QStringLiteral("--") + option.names().constFirst();
    if (!parser.isSet(option))
        throw UsageError(QStringLiteral("需要用 %1 YYYY-MM-DD 给出日期。").arg(name));
    const QString text = parser.value(option);
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // Both checks must pass. The pattern fixes the shape to four, two and two digits. isValid
    // rejects days that do not exist, such as 2023-02-30.
    if (!form.match(text).hasMatch() || !date.isValid())
        throw UsageError(QStringLiteral("%1 的日期无效：%2（应为 YYYY-MM-DD）").arg(name, text));
    return date;
}

QDate PeriodOptions::from(const QCommandLineParser& parser) const {
    return dateOption(parser, m_from);
}

QDate PeriodOptions::to(const QCommandLineParser& parser) const {
    return dateOption(parser, m_to);
}

void PeriodOptions::requireOrdered(QDate from, QDate to) {
    // Equal dates pass, giving a one-day period.
    if (from > to)
        throw CommandFailure(QStringLiteral("起始日期晚于结束日期。"));
}

namespace {

void printLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    // The bytes are written as they are, so a % in the text is never taken as a format.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

void printOut(const QString& text) {
    printLine(stdout, text);
}

void printErr(const QString& text) {
    printLine(stderr, text);
}

QString oneLine(const QString& message) {
    static const QRegularExpression lineEnd(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    // Trimming first drops line ends at either end; then each line break, with the spaces around
    // it, becomes one space. Example: "a\n  b\r\nc" becomes "a b c".
    return message.trimmed().replace(lineEnd, QStringLiteral(" "));
}
