/*
 * Keeps a user's recent search keywords in <stamp>.kwd under the folder's UsersData path. A
 * default-made history has an empty path, so both calls skip the file.
 */
#include "store/KeywordHistory.h"

#include "core/TextLines.h"
#include "store/DataFolder.h"

#include <QFile>

KeywordHistory::KeywordHistory(const DataFolder& folder, const QString& stamp)
    : m_path(folder.usersDataPath() + stamp + QStringLiteral(".kwd")) {}

QStringList KeywordHistory::keywords() const {
    // A missing file means no keywords yet.
    if (m_path.isEmpty() || !QFile::exists(m_path))
        return {};
    return loadTextLines(m_path);
}

QStringList KeywordHistory::add(const QString& keyword) const {
    if (m_path.isEmpty() || keyword.isEmpty())
        return keywords();
    return addRecentItem(keyword, m_path);
}
