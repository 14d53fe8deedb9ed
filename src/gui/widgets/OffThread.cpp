#include "gui/widgets/OffThread.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int ProgressDelayMs = 300;

// Holds back what the user does to any window while it lives: keys, clicks,
// the wheel, context menus and closing a window. Painting, timers and the
// program's own events go on.
class InputHold : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed for the widget, so that no shortcut fires; the key itself is held back below.
            event->accept();
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

void waitForWork(QWidget* owner, const QString& step, const QList<QWidget*>& disabled,
                 const std::function<void()>& work) {
    const InputHold hold;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disabling the focused button would pass the focus on; it comes back afterwards.
    const QPointer<QWidget> focus = owner ? owner->focusWidget() : QApplication::focusWidget();
    QList<QPointer<QWidget>> turnedOff;
    for (QWidget* widget : disabled) {
        if (widget->isEnabled()) {
            widget->setEnabled(false);
            turnedOff.append(widget);
        }
    }
    const auto restore = qScopeGuard([&turnedOff, &focus] {
        for (const QPointer<QWidget>& widget : std::as_const(turnedOff))
            if (widget)
                widget->setEnabled(true);
        if (focus && focus->isEnabled())
            focus->setFocus();
        QApplication::restoreOverrideCursor();
    });

    // One step of unknown length: a busy bar, and nothing to cancel.
    QProgressDialog progress(step, QString(), 0, 0, owner);
    progress.setWindowTitle(QStringLiteral("Quillon"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressDelayMs);
    progress.setValue(0);

    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(work));
    loop.exec();
    // The loop also ends when the application quits; the work's captures must outlive it.
    watcher.waitForFinished();
}
