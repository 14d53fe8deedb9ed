#include "cli/UsersCommand.h"

#include "store/Field.h"
#include "users/UserRegistry.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Whether c, printed as it is, would steer the terminal or the reading
// direction instead of showing.
bool steersTerminal(char32_t c) {
    return QChar::category(c) == QChar::Other_Control || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

// A tab or line break inside a value would split the row for a script; any
// other control character is written as \xHH or \u{HHHH}, since a name
// registered on another computer may carry escape sequences for this
// terminal.
QString cell(const QString& value) {
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]+"));
    const QString joined = QString(value).replace(breaks, QStringLiteral(" "));
    QString shown;
    shown.reserve(joined.size());
    for (const char32_t c : joined.toUcs4()) {
        if (!steersTerminal(c))
            shown += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

} // namespace

QString UsersCommand::name() const {
    return QStringLiteral("users");
}

QString UsersCommand::description() const {
    return QStringLiteral("列出登记的用户，每行一个：用户名、职位、项目，以制表符分隔，按用户名排序。");
}

// Names, positions and projects only: the password hashes and the diaries'
// file names stay in the registry.
void UsersCommand::run(const Invocation& invocation) const {
    UserRegistry users(invocation.preparedDataFolder());
    users.openUserList();
    DataSet& rows = *users.users();
    const Field* name = rows.fieldByName(QStringLiteral("hd_name"));
    const Field* position = rows.fieldByName(QStringLiteral("hd_position"));
    const Field* project = rows.fieldByName(QStringLiteral("hd_project"));
    QList<QStringList> lines;
    for (rows.first(); !rows.eof(); rows.next())
        lines.append({cell(name->asString()), cell(position->asString()), cell(project->asString())});
    users.closeUsers();
    // Names are unique whatever their letter case, so this order is total.
    std::sort(lines.begin(), lines.end(), [](const QStringList& a, const QStringList& b) {
        const int folded = a.constFirst().compare(b.constFirst(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.constFirst() < b.constFirst();
    });
    for (const QStringList& line : std::as_const(lines))
        printOut(line.join(QLatin1Char('\t')));
}
