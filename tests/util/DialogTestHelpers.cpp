/*
 * Helpers for GUI tests: they read the texts of the message boxes BoxRecorder recorded, type text
 * into widgets, list a window's tab order, and answer a password prompt by polling for it.
 * WaitProbe samples a window once, on its first timer turn after any password prompt has gone, and
 * from then on counts the window's paint events. meanwhile, if set, runs right after that sample.
 */
#include "util/DialogTestHelpers.h"
#include "util/BoxRecorder.h"

#include "gui/users/PasswordPrompt.h"
#include "gui/widgets/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>

QStringList shownTexts() {
    QStringList texts;
    for (const MessageBox::Shown& box : BoxRecorder::shown())
        texts << box.text;
    return texts;
}

void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        // ASCII characters go through keyClick as key codes; any other character is sent as a
        // text-only key event with Qt::Key_unknown.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QStringList tabChain(QWidget* first) {
    // first is listed whatever its focus policy, and the walk stops when the focus chain returns
    // to it.
    QStringList names{first->objectName()};
    for (QWidget* w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(first->window()))
            names << w->objectName();
    }
    return names;
}

WaitProbe::WaitProbe(QWidget* window) : m_window(window) {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &WaitProbe::turn);
    window->installEventFilter(this);
}

void WaitProbe::start() {
    m_timer.start();
}

void WaitProbe::stop() {
    m_timer.stop();
    m_window->removeEventFilter(this);
}

void WaitProbe::turn() {
    // While a password prompt the window opened is there, the work has not begun.
    if (m_window->findChild<PasswordPrompt*>())
        return;
    // Only the first turn without a prompt samples: m_turns goes from 0 to 1 there, and later
    // turns return here.
    if (m_turns++ > 0)
        return;
    const QList<QPushButton*> buttons = m_window->findChildren<QPushButton*>();
    // A window with no push buttons counts as not disabled.
    m_buttonsDisabled = !buttons.isEmpty() &&
                        std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
    m_cursorBusy = cursorIsBusy();
    // The paint this schedules is counted, since m_turns is already above 0.
    m_window->update();
    if (meanwhile)
        meanwhile();
}

bool WaitProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Paint && m_turns > 0)
        ++m_paints;
    return QObject::eventFilter(watched, event);
}

void answerPasswordPrompt(const QString& password, const QString& reason, bool cancel) {
    auto* poll = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    // Polls every 5 ms for a modal PasswordPrompt and gives up silently after 10000 ms; the lambda
    // frees both timers itself.
    QObject::connect(poll, &QTimer::timeout, [poll, waited, password, reason, cancel] {
        auto* prompt = qobject_cast<PasswordPrompt*>(QApplication::activeModalWidget());
        if (!prompt && waited->elapsed() < 10000)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!prompt)
            return;
        if (cancel) {
            QTest::keyClick(prompt, Qt::Key_Escape);
            return;
        }
        if (auto* edit = prompt->findChild<QPlainTextEdit*>(QStringLiteral("edtReason"))) {
            edit->setFocus();
            typeText(edit, reason);
        }
        auto* pass = prompt->findChild<QLineEdit*>(QStringLiteral("edtPassword"));
        pass->setFocus();
        QTest::keyClicks(pass, password);
        QTest::keyClick(pass, Qt::Key_Return);
    });
    poll->start(5);
}

bool cursorIsBusy() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}
