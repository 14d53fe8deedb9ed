#include "gui/users/EditUserDialog.h"

#include "core/Session.h"
#include "gui/users/PasswordPrompt.h"
#include "gui/users/PasswordWork.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"
#include "users/UserRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

EditUserDialog::EditUserDialog(UserRegistry& registry, Session& session, QWidget* parent)
    : QDialog(parent), m_registry(registry), m_session(session) {
    setObjectName(QStringLiteral("EditUserDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("修改用户信息"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    setFixedSize(520, 288);

    auto* btnModify = new QPushButton(QStringLiteral("修改(&M)"), this);
    btnModify->setObjectName(QStringLiteral("btnModify"));
    m_fields = buildUserFields(this, QStringLiteral("Bevel3"), QStringLiteral("GroupBox1"), btnModify);
    connect(btnModify, &QPushButton::clicked, this, &EditUserDialog::saveUser);
    connect(m_fields.cancelButton, &QPushButton::clicked, this, &EditUserDialog::cancel);

    addUserLabel(this, QStringLiteral("Label1"), QStringLiteral("用户名称(&U)："), 19, 21, m_fields.nameEdit);
    // The two password captions are navy and in a smaller face.
    const auto addPassLabel = [this](const QString& name, const QString& caption, int y, QLineEdit* edit) {
        QLabel* label = addUserLabel(this, name, caption, 19, y, edit);
        label->setFont(Fonts::font(QStringLiteral("MS Sans Serif"), 11));
        setNavy(label);
        placeLabel(label, 19, y);
    };
    addPassLabel(QStringLiteral("Label2"), QStringLiteral("密　　码(&P)："), 53, m_fields.passwordEdit);
    addPassLabel(QStringLiteral("Label3"), QStringLiteral("确认密码(&S)："), 85, m_fields.confirmEdit);
    addUserLabel(this, QStringLiteral("Label4"), QStringLiteral("担任职务(&P)："), 224, 55, m_fields.positionEdit);
    addUserLabel(this, QStringLiteral("Label5"), QStringLiteral("项目名称(&T)："), 17, 147, m_fields.projectEdit);

    showUser();
}

void EditUserDialog::showUser() {
    // The password is not kept after sign-in: both edits start empty, and left
    // empty they keep the stored password.
    const UserProfile& user = m_session.user();
    m_fields.nameEdit->setText(user.name);
    m_fields.positionEdit->setText(user.position);
    m_fields.projectEdit->setText(user.project);
    setMemoLines(m_fields.notesEdit, user.notes);
}

void EditUserDialog::saveUser() {
    const UserFields& f = m_fields;
    const QString caption = QStringLiteral("Quillon");
    if (f.nameEdit->text().isEmpty()) {
        MessageBox::show(QStringLiteral("用户名和密码不能为空值！！"), caption, MessageBox::NoIcon);
        return;
    }
    if (f.passwordEdit->text() != f.confirmEdit->text()) {
        MessageBox::show(QStringLiteral("密码不相同，重新输入！！"), caption, MessageBox::NoIcon);
        return;
    }
    // The registry finds a user by his name, so two users must never share one.
    bool taken = false;
    if (!guarded([&] { taken = m_registry.nameTakenByOther(f.nameEdit->text(), m_session.user().name); }))
        return;
    if (taken) {
        MessageBox::warning(QStringLiteral("该用户已经存在，请重新取名！"), caption);
        return;
    }
    UserProfile edited = m_session.user();
    edited.name = f.nameEdit->text();
    edited.position = f.positionEdit->text();
    edited.project = f.projectEdit->text();
    edited.notes = memoLines(f.notesEdit);
    // A new password needs the current one, which opens the signing key to be
    // sealed with the new one; the work is done on another thread, the
    // registry written here. An empty one keeps the password stored.
    QString current;
    if (!f.passwordEdit->text().isEmpty()) {
        PasswordPrompt prompt(QStringLiteral("修改密码"), QStringLiteral("请输入原来的密码，以确认修改密码。"), this);
        if (prompt.exec() != QDialog::Accepted)
            return;
        current = prompt.password();
    }
    const bool updated = guarded([&] {
        const QString pass = f.passwordEdit->text();
        UserRegistry::Credentials credentials;
        if (!pass.isEmpty())
            credentials = changedCredentialsOffThread(this, m_registry.dataFolder().settings(),
                                                      QStringLiteral("正在保存用户信息…"),
                                                      m_registry.storedPasswordHash(m_session.user().name),
                                                      m_registry.signingKey(m_session.user().fileName), current, pass);
        m_registry.updateHashedUser(m_session.user().name, edited, credentials);
    });
    current.fill(QChar(0));
    for (QLineEdit* pass : {f.passwordEdit, f.confirmEdit})
        pass->clear();
    // Nothing written, the session keeps what the registry holds.
    if (updated) {
        m_session.setUser(edited);
        accept();
    }
}

void EditUserDialog::cancel() {
    reject();
}
