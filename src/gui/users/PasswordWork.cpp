#include "gui/users/PasswordWork.h"

#include "gui/widgets/OffThread.h"
#include "users/PasswordHash.h"
#include "users/UserRegistry.h"

#include <QAbstractButton>
#include <QDialog>

namespace {

QList<QWidget*> buttonsOf(QDialog* dialog) {
    QList<QWidget*> buttons;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        buttons.append(button);
    return buttons;
}

} // namespace

QString hashPasswordOffThread(QDialog* dialog, const AppSettings& settings, const QString& step,
                              const QString& password) {
    // The settings are read here; the worker gets plain values.
    const PasswordHash::Cost cost = PasswordHash::costOf(settings);
    return runOffThread(dialog, step, buttonsOf(dialog),
                        [password, cost] { return PasswordHash::hash(password, cost); });
}

bool verifyPasswordOffThread(QDialog* dialog, const QString& stored, const QString& password) {
    return runOffThread(dialog, QStringLiteral("正在验证密码…"), buttonsOf(dialog),
                        [stored, password] { return PasswordHash::verify(stored, password); });
}
