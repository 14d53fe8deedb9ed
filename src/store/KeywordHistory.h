#pragma once

#include <QString>
#include <QStringList>

class DataFolder;

// The keywords a user searched his diary for, the latest first, kept in the
// file <stamp>.kwd beside his diary. The history of nobody (made without a
// folder) holds and keeps nothing.
class KeywordHistory {
public:
    KeywordHistory() = default;
    KeywordHistory(const DataFolder& folder, const QString& stamp);

    // Empty for nobody's history.
    const QString& path() const { return m_path; }
    // Raises DataError when the file cannot be read.
    QStringList keywords() const;
    // Puts keyword first (a keyword there in other letter case stays where it
    // is) and returns the keywords now kept; nobody's history and an empty
    // keyword change nothing. Raises DataError when the file cannot be read or
    // written.
    QStringList add(const QString& keyword) const;

private:
    QString m_path;
};
