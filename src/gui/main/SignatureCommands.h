#pragma once

#include "users/SignatureChain.h"

#include <QObject>
#include <QPointer>
#include <memory>

class Diary;
class QThread;
class QWidget;
class Session;
class SignatureFindingsDialog;
class UserRegistry;

// The commands of signed days: signing the current day or every unsigned day
// up to a date, amending a signed day (begun here, stored when the day is
// saved), and the list of a day's signature records. After a diary opens, its
// signatures are checked on a thread of their own while the window goes on;
// what does not hold is marked in the diary and listed once.
class SignatureCommands : public QObject {
    Q_OBJECT
public:
    SignatureCommands(Diary& diary, UserRegistry& registry, Session& session, QWidget* window);
    ~SignatureCommands() override;

    // Each raises DataError.
    void signCurrentDay();
    void signEarlierDays();
    // Begins the amendment of the signed current day; during one, asks whether
    // to drop it.
    void amendCurrentDay();
    void showRecords();

    // While a day is amended: asks for the reason and the password and stores
    // the amendment with what was edited. Returns false when the user gave up
    // or it was refused (shown); the amendment then goes on.
    bool finishAmendment();
    // Asks what to do with an amendment under way before the diary is left:
    // store it, drop it, or stay (false).
    bool settleAmendment();

    // Checks the signatures of the diary that was just opened, off the
    // window's thread; stopChecking() waits for a check under way and drops
    // what it finds.
    void checkOpenedDiary();
    void stopChecking();

Q_SIGNALS:
    // A check of the diary's signatures has ended with what it found.
    void checked(const QList<SignatureChain::Finding>& findings);

private:
    // The signed-in user's password, asked with text; empty when he gave up.
    QString askPassword(const QString& title, const QString& text, QString* reason = nullptr);
    // Signs the days with the password typed, off the window's thread.
    int signDays(const QList<qint64>& dayKeys, const QString& password, const QString& step);
    void showFindings(const QList<SignatureChain::Finding>& findings);

    Diary& m_diary;
    UserRegistry& m_registry;
    Session& m_session;
    QWidget* m_window;
    QThread* m_check = nullptr;
    // Counts the diaries opened, so that a check of one closed meanwhile is dropped.
    quint64 m_opening = 0;
    QPointer<SignatureFindingsDialog> m_findings;
};
