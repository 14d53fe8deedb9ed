#include "util/BoxRecorder.h"

#include <QQueue>

namespace {

QQueue<MessageBox::Button> answers;
QList<MessageBox::Shown> history;

MessageBox::Button record(const MessageBox::Shown& box) {
    history.append(box);
    if (!answers.isEmpty())
        return answers.dequeue();
    return (box.buttons & MessageBox::Yes) ? MessageBox::Yes : MessageBox::Ok;
}

} // namespace

namespace BoxRecorder {

void install() {
    MessageBox::setPresenter(record);
}

void setNextAnswer(MessageBox::Button answer) {
    answers.enqueue(answer);
}

const QList<MessageBox::Shown>& shown() {
    return history;
}

void clearShown() {
    history.clear();
    answers.clear();
}

} // namespace BoxRecorder
