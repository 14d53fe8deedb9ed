#pragma once

#include "util/UserFixtures.h"

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

// The texts of the message boxes shown so far.
QStringList shownTexts();
// Types text key by key, also characters that have no key code of their own.
void typeText(QWidget* widget, const QString& text);
// The names of the widgets that Tab visits, starting from first.
QStringList tabChain(QWidget* first);

// Watches a window while it waits for work on another thread. From the first
// turn of the event loop after start() until stop() it counts the turns and
// the window's paints (it asks for one at the first turn). At that first turn
// it notes whether the window's push buttons are all disabled and the cursor
// is busy, then runs `meanwhile`: a second click, say, that must do nothing.
// With a window that does its work in one go, no turn comes before stop().
class WaitProbe : public QObject {
public:
    explicit WaitProbe(QWidget* window);

    std::function<void()> meanwhile;

    void start();
    void stop();

    int turns() const { return m_turns; }
    int paints() const { return m_paints; }
    bool buttonsWereDisabled() const { return m_buttonsDisabled; }
    bool cursorWasBusy() const { return m_cursorBusy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void turn();

    QWidget* m_window;
    QTimer m_timer;
    int m_turns = 0;
    int m_paints = 0;
    bool m_buttonsDisabled = false;
    bool m_cursorBusy = false;
};

// Answers the next password prompt that opens, by keys: types reason (when
// the prompt asks for one) and password and presses Enter; with cancel, presses
// Escape instead. Gives up unanswered after ten seconds.
void answerPasswordPrompt(const QString& password, const QString& reason = QString(), bool cancel = false);

// Whether the application shows the busy cursor.
bool cursorIsBusy();

// Runs `step` on the next modal window once it shows, while `open` runs.
template <typename Window> bool whenShown(const std::function<void()>& open, const std::function<void(Window*)>& step) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window)
            return;
        poll.stop();
        seen = true;
        step(window);
    });
    poll.start(5);
    open();
    return seen;
}
