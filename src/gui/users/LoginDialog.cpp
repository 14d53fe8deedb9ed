/*
 * Builds the sign-in form and checks a name and password against the user registry. signIn() needs
 * both fields filled in. It reads the stored hash, verifies the password through
 * verifyPasswordOffThread and completes the login in the registry. A verified user with no signing
 * key gets one when the registry keeps signing keys. Only then is the session signed in and the
 * dialog accepted. Every registry call runs inside guarded().
 */
#include "gui/users/LoginDialog.h"

#include "gui/users/PasswordWork.h"
#include "gui/widgets/Artwork.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"
#include "users/UserRegistry.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>

namespace {

// Replaces only the password-character hint and passes every other hint to the wrapped style.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

const int EditHeight = 21;

} // namespace

void showPasswordAsStars(QLineEdit* edit) {
    // One style for every password edit; the application owns it, so it outlives the dialogs.
    static QPointer<StarPasswordStyle> style;
    // The QPointer goes null if the style is deleted, so a new one is made on the next call
    // instead of using a dangling pointer.
    if (!style) {
        style = new StarPasswordStyle;
        style->setParent(qApp);
    }
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(style);
}

LoginDialog::LoginDialog(UserRegistry& registry, Session& session, QWidget* parent)
    : QDialog(parent), m_registry(registry), m_session(session) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("登录"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    setFixedSize(294, 141);

    auto* bvUsers = new QFrame(this);
    bvUsers->setObjectName(QStringLiteral("bvUsers"));
    bvUsers->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bvUsers->setGeometry(120, 8, 169, 89);

    auto* imgLogin = new QLabel(this);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->setPixmap(Artwork::loginPicture());
    imgLogin->setGeometry(32, 16, 32, 32);

    m_name = addLabeledEdit(QStringLiteral("leName"), QStringLiteral("用户名(&U)："), 200, 24, 81);
    // The 12- and 8-character limits match the name and password edits of the registration form,
    // so any registered name and password can be typed here.
    m_name->setMaxLength(12);
    m_password = addLabeledEdit(QStringLiteral("lePass"), QStringLiteral("密码(&P)："), 200, 56, 81);
    m_password->setMaxLength(8);
    showPasswordAsStars(m_password);

    auto* btnLogin = new QPushButton(QStringLiteral("登录(&L)"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setGeometry(120, 112, 75, 21);
    btnLogin->setDefault(true);
    connect(btnLogin, &QPushButton::clicked, this, &LoginDialog::signIn);

    auto* btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(213, 112, 75, 21);
    connect(btnCancel, &QPushButton::clicked, this, &LoginDialog::cancel);

    setTabOrder(m_name, m_password);
    setTabOrder(m_password, btnLogin);
    setTabOrder(btnLogin, btnCancel);
    m_name->setFocus();
}

// The caption stands on the left of the edit, right-aligned up to 3 pixels before it.
QLineEdit* LoginDialog::addLabeledEdit(const QString& name, const QString& caption, int x, int y, int width) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(x, y, width, EditHeight);

    auto* label = new QLabel(caption, this);
    label->setObjectName(name + QStringLiteral("Label"));
    label->setBuddy(edit);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int labelWidth = label->sizeHint().width();
    // For an edit at x = 200 and a caption 60 pixels wide, the label covers x = 137 to 196, which
    // leaves 3 pixels before the edit.
    label->setGeometry(x - 3 - labelWidth, y, labelWidth, EditHeight);
    return edit;
}

void LoginDialog::signIn() {
    // Both fields are checked before the registry is touched.
    if (m_name->text().isEmpty() || m_password->text().isEmpty()) {
        MessageBox::warning(QStringLiteral("用户名和密码不能为空！重新输入。"), QStringLiteral("Quillon"));
        return;
    }
    // The password is checked on another thread; the registry is read and
    // the user signed in here.
    const QString name = m_name->text();
    std::optional<UserProfile> user;
    // When guarded() reports failure, the method returns without the wrong-password message.
    if (!guarded([&] {
            // An empty stored hash skips verification and leaves user empty. An unknown name then
            // gets the same message as a wrong password.
            const QString stored = m_registry.storedPasswordHash(name);
            if (!stored.isEmpty() && verifyPasswordOffThread(this, stored, m_password->text()))
                user = m_registry.completeLogin(name, stored);
            // A user registered before there were signing keys gets his now,
            // where the registry can keep it.
            if (user && !m_registry.signingKey(user->fileName) && m_registry.keepsSigningKeys())
                m_registry.storeSigningKey(
                    user->fileName,
                    newSigningKeyOffThread(this, m_registry.dataFolder().settings(), m_password->text()));
        }))
        return;
    // user is set only after the password was verified and completeLogin returned a profile.
    if (user) {
        // The password has done its work; it is not kept anywhere.
        m_password->clear();
        m_session.signIn(*user);
        // The session is signed in before accept(), so whoever waits on exec() finds the user
        // signed in. After a failure the typed password stays in the edit.
        accept();
    } else
        MessageBox::warning(QStringLiteral("用户名或密码错误！您无法登录。"), QStringLiteral("Quillon"));
}

void LoginDialog::cancel() {
    reject();
}
