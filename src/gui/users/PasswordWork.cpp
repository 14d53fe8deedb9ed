/*
 * Runs each slow password operation through runOffThread, handing it the dialog, a step caption
 * and all of the dialog's buttons. The cost is read from the settings on the calling thread, and
 * each lambda captures only value copies of the strings, keys and cost. The changed-credentials
 * work first checks the old password against the stored hash on the worker and throws DataError
 * when it does not match, so no new credentials are made.
 */
#include "gui/users/PasswordWork.h"

#include "core/DataError.h"
#include "gui/widgets/OffThread.h"
#include "users/PasswordHash.h"
#include "users/UserRegistry.h"

#include <QAbstractButton>
#include <QDialog>

namespace {

// findChildren searches recursively by default, so buttons inside nested widgets and button boxes
// are collected too.
QList<QWidget*> buttonsOf(QDialog* dialog) {
    QList<QWidget*> buttons;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        buttons.append(button);
    return buttons;
}

} // namespace

UserRegistry::Credentials newCredentialsOffThread(QDialog* dialog, const AppSettings& settings, const QString& step,
                                                  const QString& password) {
    // The settings are read here; the worker gets plain values.
    const PasswordHash::Cost cost = PasswordHash::costOf(settings);
    return runOffThread(dialog, step, buttonsOf(dialog),
                        [password, cost] { return UserRegistry::newCredentials(password, cost); });
}

UserRegistry::Credentials changedCredentialsOffThread(QDialog* dialog, const AppSettings& settings, const QString& step,
                                                      const QString& storedHash,
                                                      const std::optional<SigningKey::KeyPair>& keys,
                                                      const QString& oldPassword, const QString& newPassword) {
    const PasswordHash::Cost cost = PasswordHash::costOf(settings);
    // [=] copies the hash, the optional keys, both passwords and the cost into the lambda, so it
    // does not depend on the caller's references after the call starts.
    return runOffThread(dialog, step, buttonsOf(dialog), [=] {
        // A wrong old password ends the work here with DataError, before changedCredentials runs.
        if (!PasswordHash::verify(storedHash, oldPassword))
            throw DataError(QStringLiteral("原密码错误，密码没有修改。"));
        return UserRegistry::changedCredentials(keys, oldPassword, newPassword, cost);
    });
}

SigningKey::KeyPair newSigningKeyOffThread(QDialog* dialog, const AppSettings& settings, const QString& password) {
    const PasswordHash::Cost cost = PasswordHash::costOf(settings);
    return runOffThread(dialog, QStringLiteral("正在生成签认密钥…"), buttonsOf(dialog),
                        [password, cost] { return SigningKey::generate(password, cost); });
}

bool verifyPasswordOffThread(QDialog* dialog, const QString& stored, const QString& password) {
    return runOffThread(dialog, QStringLiteral("正在验证密码…"), buttonsOf(dialog),
                        [stored, password] { return PasswordHash::verify(stored, password); });
}
