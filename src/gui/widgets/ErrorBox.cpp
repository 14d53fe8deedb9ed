/*
 * Turns exceptions into message boxes and supplies the presenter behind MessageBox. A conflict
 * asks a question and, on Yes, queues the stored conflict reader; a data error shows its own
 * message, and any other exception its what() text. The presenter builds a modal box over the
 * active window from the requested buttons and maps the click, or Esc, back to a
 * MessageBox::Button.
 */
#include "gui/widgets/ErrorBox.h"

#include "gui/widgets/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

std::function<void()> conflictReader;

} // namespace

void setConflictReader(std::function<void()> reader) {
    conflictReader = std::move(reader);
}

void showError(const std::exception& error) {
    if (const auto* conflict = dynamic_cast<const ConflictError*>(&error)) {
        if (MessageBox::show(conflict->message(), QStringLiteral("Quillon"), MessageBox::Question,
                             MessageBox::Yes | MessageBox::No) != MessageBox::Yes)
            return;
        // Read once the command, grid or dialog that saved has let go of the rows.
        QMetaObject::invokeMethod(
            qApp,
            [] {
                // Tested when the queued call runs, since the reader may have been removed by
                // then; guarded reports any error it raises.
                if (conflictReader)
                    guarded(conflictReader);
            },
            Qt::QueuedConnection);
        return;
    }
    if (const auto* dataError = dynamic_cast<const DataError*>(&error))
        MessageBox::error(dataError->message());
    else
        MessageBox::error(QString::fromLocal8Bit(error.what()));
}

namespace {

QMessageBox::Icon toQt(MessageBox::Icon icon) {
    switch (icon) {
    case MessageBox::Information:
        return QMessageBox::Information;
    case MessageBox::Warning:
        return QMessageBox::Warning;
    case MessageBox::Critical:
        return QMessageBox::Critical;
    case MessageBox::Question:
        return QMessageBox::Question;
    case MessageBox::NoIcon:
        break;
    }
    return QMessageBox::NoIcon;
}

MessageBox::Button present(const MessageBox::Shown& box) {
    QMessageBox dialog(toQt(box.icon), box.caption, box.text, QMessageBox::NoButton, QApplication::activeWindow());
    struct Choice {
        MessageBox::Button button;
        QMessageBox::ButtonRole role;
        const char16_t* text;
    };
    // Buttons are added in this fixed order whatever order the flags name, and the first one added
    // becomes the default: Yes | No gives a default Yes.
    static const Choice choices[] = {
        {MessageBox::Ok, QMessageBox::AcceptRole, u"确定"},
        {MessageBox::Yes, QMessageBox::YesRole, u"是(&Y)"},
        {MessageBox::No, QMessageBox::NoRole, u"否(&N)"},
        {MessageBox::Cancel, QMessageBox::RejectRole, u"取消"},
    };
    QList<std::pair<QAbstractButton*, MessageBox::Button>> buttons;
    for (const Choice& choice : choices) {
        if (box.buttons & choice.button)
            buttons.append({dialog.addButton(QString::fromUtf16(choice.text), choice.role), choice.button});
    }
    // With no recognised flag the box still gets a single OK button.
    if (buttons.isEmpty())
        buttons.append({dialog.addButton(QString::fromUtf16(u"确定"), QMessageBox::AcceptRole), MessageBox::Ok});
    dialog.setDefaultButton(qobject_cast<QPushButton*>(buttons.first().first));
    dialog.exec();
    for (const auto& [widget, button] : buttons) {
        if (dialog.clickedButton() == widget)
            return button;
    }
    // Closed by Esc or the close box: Cancel where it is offered, else No, else the only button.
    if (box.buttons & MessageBox::Cancel)
        return MessageBox::Cancel;
    // Esc on a Yes | No box returns No; on an Ok-only box it falls through to Ok.
    if (box.buttons & MessageBox::No)
        return MessageBox::No;
    return buttons.first().second;
}

} // namespace

void installMessageBoxPresenter() {
    MessageBox::setPresenter(present);
}
