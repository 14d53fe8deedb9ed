/*
 * Builds a small dialog with one date picker and 确定/取消 buttons. The caller runs exec() and, when
 * the dialog is accepted, reads the chosen date through through().
 */
#include "gui/main/SignThroughDialog.h"

#include "core/Clock.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SignThroughDialog::SignThroughDialog(QWidget* parent) : QDialog(parent), m_through(new QDateEdit(this)) {
    setObjectName(QStringLiteral("SignThroughDialog"));
    setWindowTitle(QStringLiteral("签认以前的日记"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("签认到这一天为止（含这一天）所有还没有签认的日记："), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    m_through->setObjectName(QStringLiteral("dtpThrough"));
    m_through->setCalendarPopup(true);
    m_through->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // By default the picker shows the day before Clock's current date, so today stays unsigned
    // unless the user picks it.
    m_through->setDate(Clock::now().date().addDays(-1));
    form->addRow(QStringLiteral("签认到(&T)："), m_through);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    // The default button, so Enter in the date field accepts the dialog.
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus starts on the date so the user can type or step it straight away.
    m_through->setFocus();
}

QDate SignThroughDialog::through() const {
    return m_through->date();
}
