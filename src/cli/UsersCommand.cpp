#include "cli/UsersCommand.h"

#include "store/Field.h"
#include "users/DMJrnlUsers.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// A tab or line break inside a value would split the row for a script.
QString cell(const QString& value) {
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n]+"));
    return QString(value).replace(breaks, QStringLiteral(" "));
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
    TJrnlUsersDataModule users(invocation.preparedDataFolder());
    users.OpenUserList();
    DataSet& rows = *users.adodsUsers;
    const Field* name = rows.fieldByName(QStringLiteral("hd_name"));
    const Field* position = rows.fieldByName(QStringLiteral("hd_position"));
    const Field* project = rows.fieldByName(QStringLiteral("hd_project"));
    QList<QStringList> lines;
    for (rows.first(); !rows.eof(); rows.next())
        lines.append({cell(name->asString()), cell(position->asString()), cell(project->asString())});
    users.CloseUsers();
    // Names are unique whatever their letter case, so this order is total.
    std::sort(lines.begin(), lines.end(), [](const QStringList& a, const QStringList& b) {
        const int folded = a.constFirst().compare(b.constFirst(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.constFirst() < b.constFirst();
    });
    for (const QStringList& line : std::as_const(lines))
        printOut(line.join(QLatin1Char('\t')));
}
