#pragma once

#include <QString>
#include <QStringList>

// A registered user as the registry keeps him; his password is never held here.
struct UserProfile {
    QString name;
    QString position;
    QString project;
    // His diary's file in the data folder: its stamp and ".mdb".
    QString fileName;
    QStringList notes;

    // The stamp of his diary's file, which keys his settings and keyword history.
    QString stamp() const { return fileName.left(8); }
};

// What the one-day sheet is printed on and with.
struct ReportOptions {
    enum class Paper { A4, A3 };
    Paper paper = Paper::A4;
    bool printCredit = true;
    bool printPhotos = true; // the day's photos after its one-day sheets
};

// The condition the days shown were found by, as the status bar and the
// printouts tell it, and the section the browser and the listing show.
struct DiaryQuery {
    QString condition;
    int section = 0;
};

// Who is signed in, and what he chose for printing and searching since.
// Nothing is notified when a value changes; the windows read it again when
// they refresh.
class Session {
public:
    bool isSignedIn() const { return m_signedIn; }
    const UserProfile& user() const { return m_user; }

    // Signs user in, with the report options back to their first values.
    void signIn(const UserProfile& user);
    void signOut();
    // The signed-in user's details after he edited them.
    void setUser(const UserProfile& user) { m_user = user; }

    const ReportOptions& reportOptions() const { return m_reportOptions; }
    void setReportOptions(const ReportOptions& options) { m_reportOptions = options; }

    const DiaryQuery& query() const { return m_query; }
    void setQueryCondition(const QString& condition) { m_query.condition = condition; }
    void setQuerySection(int section) { m_query.section = section; }

private:
    bool m_signedIn = false;
    UserProfile m_user;
    ReportOptions m_reportOptions;
    DiaryQuery m_query;
};
