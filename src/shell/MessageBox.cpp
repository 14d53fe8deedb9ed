/*
 * Routes every box through show(), which appends it to the shared history before answering with
 * the oldest queued answer, else the presenter, else a default. clearShown() empties history and
 * queue together.
 */
#include "shell/MessageBox.h"

#include <QQueue>

namespace {
MessageBox::Presenter presenter;
QQueue<MessageBox::Button> answers;
QList<MessageBox::Shown> history;
} // namespace

MessageBox::Button MessageBox::show(const QString& text, const QString& caption, Icon icon, Buttons buttons) {
    const Shown box{text, caption, icon, buttons};
    history.append(box);
    if (!answers.isEmpty())
        return answers.dequeue();
    if (presenter)
        return presenter(box);
    // With neither, any set holding Yes answers Yes and any other answers Ok: Yes|No gives Yes,
    // Cancel alone gives Ok.
    return (buttons & Yes) ? Yes : Ok;
}

void MessageBox::warning(const QString& text, const QString& caption) {
    show(text, caption, Warning, Ok);
}

void MessageBox::error(const QString& text) {
    show(text, QStringLiteral("Quillon"), Critical, Ok);
}

void MessageBox::setPresenter(Presenter p) {
    presenter = std::move(p);
}

void MessageBox::setNextAnswer(Button answer) {
    answers.enqueue(answer);
}

const QList<MessageBox::Shown>& MessageBox::shown() {
    return history;
}

void MessageBox::clearShown() {
    history.clear();
    answers.clear();
}
