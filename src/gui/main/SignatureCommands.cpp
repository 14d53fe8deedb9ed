/*
 * Carries out the signature commands on the open Diary: signing the current day or every unsigned
 * day up to a date, amending a signed day, showing a day's records, and checking a newly opened
 * diary's signatures in the background. A signing asks for the password, opens the user's sealed
 * key from the registry on another thread, signs through DiarySignatures on the diary's
 * connection, then makes the diary reread its signed days. An amendment begins in amendCurrentDay
 * and ends in finishAmendment or through settleAmendment. checkOpenedDiary runs one thread at a
 * time, and m_opening numbers the checks so that the result of an older check is dropped.
 */
#include "gui/main/SignatureCommands.h"

#include "core/DataError.h"
#include "core/DateText.h"
#include "core/Session.h"
#include "gui/main/SignThroughDialog.h"
#include "gui/main/SignatureFindingsDialog.h"
#include "gui/main/SignatureRecordsDialog.h"
#include "gui/users/PasswordPrompt.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/OffThread.h"
#include "store/DayContent.h"
#include "store/Diary.h"
#include "store/Storage.h"
#include "users/DiarySignatures.h"
#include "users/SigningKey.h"
#include "users/UserRegistry.h"

#include <QPointer>
#include <QThread>

namespace {

const QString Caption = QStringLiteral("签认");

// The date of the row that the days data set is on, read from its hd_date field.
QDate currentDate(const Diary& diary) {
    return diary.days()->fieldByName(QStringLiteral("hd_date"))->value().toDateTime().date();
}

} // namespace

SignatureCommands::SignatureCommands(Diary& diary, UserRegistry& registry, Session& session, QWidget* window)
    : QObject(window), m_diary(diary), m_registry(registry), m_session(session), m_window(window) {}

SignatureCommands::~SignatureCommands() {
    stopChecking();
}

// Returns an empty string when the prompt is cancelled. Callers treat an empty result as a cancel,
// so an empty password also aborts. A reason is asked for and filled in only when reason is
// non-null.
QString SignatureCommands::askPassword(const QString& title, const QString& text, QString* reason) {
    PasswordPrompt prompt(title, text, m_window);
    if (reason)
        prompt.askReason(QStringLiteral("更正原因(&R)："));
    if (prompt.exec() != QDialog::Accepted)
        return {};
    if (reason)
        *reason = prompt.reason();
    return prompt.password();
}

// Throws DataError when the user has no key pair. Otherwise the key is opened with the password
// and the days are signed on another thread. The count returned is the one DiarySignatures
// reports.
int SignatureCommands::signDays(const QList<qint64>& dayKeys, const QString& password, const QString& step) {
    const UserProfile user = m_session.user();
    const std::optional<SigningKey::KeyPair> keys = m_registry.signingKey(user.fileName);
    if (!keys)
        throw DataError(QStringLiteral("您还没有签认用的密钥：请登出后重新登录，登录时会为您生成。"));
    Connection* connection = m_diary.connection();
    // The diary's data sets are not touched until the signing is done.
    const int count = runOffThread(m_window, step, {}, [=] {
        // Building the opened key from the sealed key and the password is the step that tests the
        // password, as finishAmendment relies on too.
        const SigningKey::OpenedKey key(keys->sealedKey, password);
        return DiarySignatures(*connection).signDays(dayKeys, key, user.name);
    });
    // Runs only when signing returned; a throw above skips the reread.
    m_diary.readSignedDays();
    return count;
}

void SignatureCommands::signCurrentDay() {
    // Edits are saved and the day stored first; only then is the day's state checked.
    m_diary.savePendingEdits();
    m_diary.storeCurrentDay();
    // With no open or current day there is nothing to sign, and nothing is said.
    if (!m_diary.days()->isActive() || m_diary.days()->isEmpty())
        return;
    if (m_diary.currentDayState() != Diary::DayState::Unsigned) {
        MessageBox::show(QStringLiteral("这一天的日记已经签认过了。"), Caption, MessageBox::Information);
        return;
    }
    const QDate date = currentDate(m_diary);
    const QString password =
        askPassword(QStringLiteral("签认本日日记"),
                    QStringLiteral("签认 %1 的日记。签认以后，这一天的日记不能再直接修改，只能更正，更正会留下记录。\n"
                                   "请输入您的密码：")
                        .arg(shortDateText(date)));
    if (password.isEmpty())
        return;
    signDays({m_diary.currentDayKey()}, password, QStringLiteral("正在签认日记…"));
}

void SignatureCommands::signEarlierDays() {
    m_diary.savePendingEdits();
    SignThroughDialog dialog(m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QDate through = dialog.through();
    // The days are listed before the password is asked, so an empty range ends with a message and
    // no prompt.
    const QList<qint64> days = DiarySignatures(*m_diary.connection()).unsignedDays(through);
    if (days.isEmpty()) {
        MessageBox::show(QStringLiteral("%1 以前（含这一天）没有未签认的日记。").arg(shortDateText(through)), Caption,
                         MessageBox::Information);
        return;
    }
    const QString password =
        askPassword(QStringLiteral("签认以前的日记"),
                    QStringLiteral("签认 %1 以前（含这一天）未签认的 %2 天日记。签认以后，这些日记不能再直接修改。\n"
                                   "请输入您的密码：")
                        .arg(shortDateText(through))
                        .arg(days.size()));
    if (password.isEmpty())
        return;
    const int count = signDays(days, password, QStringLiteral("正在签认 %1 天日记…").arg(days.size()));
    // Reports the count that signDays returned, not the number of days that was asked about.
    MessageBox::show(QStringLiteral("已签认 %1 天日记。").arg(count), Caption, MessageBox::Information);
}

void SignatureCommands::amendCurrentDay() {
    // Choosing 更正 again while amending offers to abandon the amendment; answering No keeps it
    // going.
    if (m_diary.amendedDay()) {
        if (MessageBox::show(QStringLiteral("放弃这次更正吗？更正中做的修改都会撤销。"), QStringLiteral("更正日记"),
                             MessageBox::Question, MessageBox::Yes | MessageBox::No) == MessageBox::Yes)
            m_diary.cancelAmendment();
        return;
    }
    if (!m_diary.days()->isActive() || m_diary.days()->isEmpty())
        return;
    if (m_diary.currentDayState() == Diary::DayState::Unsigned) {
        MessageBox::show(QStringLiteral("这一天的日记还没有签认，可以直接修改。"), QStringLiteral("更正日记"),
                         MessageBox::Information);
        return;
    }
    // From here the diary stays in amendment until finishAmendment or cancelAmendment ends it.
    m_diary.beginAmendment();
    MessageBox::show(QStringLiteral("现在可以更正 %1 的日记（照片除外）。改好后请按“保存”，填写更正原因并输入密码；"
                                    "再选“更正本日日记…”可以放弃这次更正。")
                         .arg(shortDateText(currentDate(m_diary))),
                     QStringLiteral("更正日记"), MessageBox::Information);
}

bool SignatureCommands::finishAmendment() {
    // Returns true when nothing is being amended, false when the prompt is cancelled, and
    // otherwise the result of guarded for the rest.
    const qint64 day = m_diary.amendedDay();
    if (!day)
        return true;
    QString reason;
    const QString password =
        askPassword(QStringLiteral("更正日记"), QStringLiteral("请填写更正原因，并输入您的密码以签认更正："), &reason);
    if (password.isEmpty())
        return false;
    const UserProfile user = m_session.user();
    return guarded([&] {
        const std::optional<SigningKey::KeyPair> keys = m_registry.signingKey(user.fileName);
        if (!keys)
            throw DataError(QStringLiteral("您还没有签认用的密钥：请登出后重新登录，登录时会为您生成。"));
        // The password is checked before anything of the amendment is stored.
        const std::unique_ptr<SigningKey::OpenedKey> key =
            runOffThread(m_window, QStringLiteral("正在验证密码…"), {}, [sealed = keys->sealedKey, password] {
                return std::make_unique<SigningKey::OpenedKey>(sealed, password);
            });
        m_diary.savePendingEdits();
        DiarySignatures signatures(*m_diary.connection());
        // If the saved day still reads as its signed content, the amendment is closed without
        // writing a record.
        if (signatures.readsAsSigned(day)) {
            m_diary.endAmendment();
            MessageBox::show(QStringLiteral("这一天的日记没有改变，没有保存更正。"), QStringLiteral("更正日记"),
                             MessageBox::Information);
            return;
        }
        // Records the amendment with its reason, signed by the opened key, and only then leaves
        // amendment mode. A throw leaves the diary still amending.
        signatures.amendDay(day, reason, *key, user.name);
        m_diary.endAmendment();
    });
}

// Returns whether the caller may go on: true when nothing is being amended. Yes saves as
// finishAmendment does, No discards the amendment, and Cancel or closing the box gives false.
bool SignatureCommands::settleAmendment() {
    if (!m_diary.amendedDay())
        return true;
    switch (MessageBox::show(QStringLiteral("正在更正日记，是否保存这次更正？"), QStringLiteral("更正日记"),
                             MessageBox::Question, MessageBox::Yes | MessageBox::No | MessageBox::Cancel)) {
    case MessageBox::Yes:
        return finishAmendment();
    case MessageBox::No:
        return guarded([this] { m_diary.cancelAmendment(); });
    default:
        return false;
    }
}

void SignatureCommands::showRecords() {
    // A day still being inserted has not been stored, so it can have no records.
    if (!m_diary.days()->isActive() || m_diary.days()->isEmpty() || m_diary.days()->state() == DataSet::State::Insert) {
        MessageBox::show(QStringLiteral("这一天的日记还没有保存，没有签认记录。"), QStringLiteral("签认与更正记录"),
                         MessageBox::Information);
        return;
    }
    const QList<SignatureRecord> records = DiarySignatures(*m_diary.connection()).recordsOfDay(m_diary.currentDayKey());
    // The dialog gets the day's current stored content alongside its records.
    const QByteArray current = DayContent::read(*m_diary.connection(), m_diary.currentDayKey());
    SignatureRecordsDialog dialog(shortDateText(currentDate(m_diary)), records, current, m_window);
    dialog.exec();
}

void SignatureCommands::checkOpenedDiary() {
    // Any earlier check is waited for and the findings window is closed before a new check starts.
    stopChecking();
    // Each call takes a new number. stopChecking raises it too, so a stopped or earlier check
    // never matches.
    const quint64 opening = ++m_opening;
    // A diary without a signature record has nothing to check.
    if (!m_diary.hasSignedDays())
        return;
    // Stays empty when the registry's keys cannot be read; the thread then passes nullptr to
    // verify.
    std::optional<QSet<QByteArray>> registered;
    // Without the registry's keys, the keys are checked against the diary alone.
    try {
        registered = m_registry.publicKeys();
    } catch (const DataError&) {
    }
    // Shared by the worker and the finished handler. It stays empty when the diary could not be
    // read, and then nothing is reported.
    auto found = std::make_shared<std::optional<QList<SignatureChain::Finding>>>();
    // The worker opens its own connection from a copy of Storage and the file name, so the diary's
    // connection is not used across threads.
    m_check =
        QThread::create([storage = Storage(m_diary.dataFolder()), fileName = m_diary.fileName(), registered, found] {
            // A diary that cannot be read now says nothing; its opening said enough.
            try {
                const std::unique_ptr<Connection> connection = storage.openDiary(fileName);
                *found = DiarySignatures(*connection).verify(false, registered ? &*registered : nullptr);
            } catch (const DataError&) {
            }
        });
    m_check->setObjectName(QStringLiteral("signatureCheck"));
    // Runs on this object's thread after the worker ends. The QPointer is null if stopChecking has
    // already deleted the thread.
    connect(m_check, &QThread::finished, this, [this, thread = QPointer<QThread>(m_check), opening, found] {
        // A check stopped meanwhile is gone already.
        if (!thread)
            return;
        // m_check is cleared only if no newer check has replaced it.
        if (m_check == thread)
            m_check = nullptr;
        thread->deleteLater();
        if (opening != m_opening || !*found)
            return;
        showFindings(**found);
        Q_EMIT checked(**found);
    });
    // Low priority keeps the check from competing with the interface.
    m_check->start(QThread::LowPriority);
}

void SignatureCommands::stopChecking() {
    // Raising the number first makes a queued finished handler of this check drop its result.
    ++m_opening;
    if (m_check) {
        m_check->wait();
        delete m_check;
        m_check = nullptr;
    }
    if (m_findings)
        m_findings->close();
}

void SignatureCommands::showFindings(const QList<SignatureChain::Finding>& findings) {
    // Every day with a finding is marked unsound. An empty list passes an empty set, replacing the
    // marks of an earlier check.
    QSet<qint64> unsound;
    for (const SignatureChain::Finding& finding : findings)
        unsound.insert(finding.dayKey);
    m_diary.setUnsoundDays(unsound);
    if (findings.isEmpty())
        return;
    // The findings window is created once and reused; stopChecking closes it.
    if (!m_findings)
        m_findings = new SignatureFindingsDialog(m_diary, m_window);
    m_findings->showFindings(findings);
}
