/*
 * Shows a prompt for the database role's password, with the server's last refusal in red when one
 * is given. unlock drives the retry loop: a folder that does not keep its data on the server
 * passes at once, otherwise openRegistry is tried, and each ServerPasswordError brings up the
 * dialog, whose entry is set on the folder before the next try. Cancelling the dialog makes unlock
 * return false; exceptions other than ServerPasswordError leave unlock unhandled.
 */
#include "gui/users/ServerPasswordDialog.h"

#include "store/DataFolder.h"
#include "store/PgConnection.h"
#include "store/Storage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServerPasswordDialog::ServerPasswordDialog(const QString& refusal, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ServerPasswordDialog"));
    setWindowTitle(QStringLiteral("连接数据库服务器"));
    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(QStringLiteral("数据库服务器要求数据库角色的密码。这个密码只用于这次运行，不会保存。"), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    if (!refusal.isEmpty()) {
        auto* refused = new QLabel(refusal, this);
        refused->setObjectName(QStringLiteral("refusal"));
        refused->setWordWrap(true);
        QPalette palette = refused->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        refused->setPalette(palette);
        layout->addWidget(refused);
    }
    auto* form = new QFormLayout;
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码(&P)："), m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // About fifty average characters of the dialog's font, so the wrapped texts are not squeezed
    // into a narrow column.
    setMinimumWidth(fontMetrics().averageCharWidth() * 50);
    m_password->setFocus();
}

QString ServerPasswordDialog::password() const {
    return m_password->text();
}

bool ServerPasswordDialog::unlock(DataFolder& folder, QWidget* parent) {
    // A folder that keeps its data in files needs no server password.
    if (!Storage(folder).onServer())
        return true;
    // The loop ends only when openRegistry succeeds or the user rejects the dialog.
    for (;;) {
        try {
            Storage(folder).openRegistry();
            return true;
        } catch (const ServerPasswordError& e) {
            // While the folder has no password yet, the dialog shows no refusal line; once a
            // password was set, the server's message for it is shown.
            ServerPasswordDialog dialog(folder.serverPassword().isEmpty() ? QString() : e.message(), parent);
            if (dialog.exec() != QDialog::Accepted)
                return false;
            // The next openRegistry uses this entry; an empty entry is stored as well, and the
            // next prompt then again shows no refusal line.
            folder.setServerPassword(dialog.password());
        }
    }
}
