/*
 * Builds a modal prompt with a wrapped text, a masked password edit and OK and Cancel buttons, and
 * can add a required reason field above the password. Its accept keeps the dialog open while an
 * asked-for reason or the password is empty, shows a warning and puts the focus back on the empty
 * field. Callers read the results through password() and reason() after exec returns.
 */
#include "gui/users/PasswordPrompt.h"

#include "gui/widgets/MessageBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordPrompt::PasswordPrompt(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), m_password(new QLineEdit(this)) {
    setObjectName(QStringLiteral("PasswordPrompt"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lblPrompt"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("form"));
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // As long as the user dialogs let a password be.
    m_password->setMaxLength(8);
    form->addRow(QStringLiteral("密码(&P)："), m_password);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordPrompt::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordPrompt::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

PasswordPrompt::~PasswordPrompt() {
    // Empties the edit as the dialog is destroyed, so the typed password does not stay in the
    // widget's text.
    m_password->clear();
}

void PasswordPrompt::askReason(const QString& caption) {
    // A second call returns at once, so the reason row is added at most once and keeps the caption
    // of the first call.
    if (m_reason)
        return;
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("edtReason"));
    m_reason->setTabChangesFocus(true);
    m_reason->setMinimumHeight(80);
    // Looks the form up by the object name the constructor gave it; row 0 puts the reason above
    // the password row.
    auto* form = findChild<QFormLayout*>(QStringLiteral("form"));
    form->insertRow(0, caption, m_reason);
    // With the caption as buddy, the caption's mnemonic moves the focus into the reason field.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(m_reason)))
        label->setBuddy(m_reason);
    // Tab goes from the reason to the password; setTabChangesFocus above keeps Tab from being
    // typed into the reason.
    setTabOrder(m_reason, m_password);
    m_reason->setFocus();
}

QString PasswordPrompt::password() const {
    return m_password->text();
}

QString PasswordPrompt::reason() const {
    // Returns an empty string when askReason was never called; a reason of spaces only also counts
    // as empty after trimming.
    return m_reason ? m_reason->toPlainText().trimmed() : QString();
}

void PasswordPrompt::accept() {
    // The reason is checked first, so when both fields are empty the warning and the focus go to
    // the reason.
    if (m_reason && reason().isEmpty()) {
        MessageBox::warning(QStringLiteral("请填写更正原因。"), windowTitle());
        m_reason->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        MessageBox::warning(QStringLiteral("请输入密码。"), windowTitle());
        m_password->setFocus();
        return;
    }
    QDialog::accept();
}
