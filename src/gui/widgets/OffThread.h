#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

class QWidget;

// Runs work on a worker thread and waits for it on the window's thread in an
// event loop of its own, so that the windows keep painting and timers keep
// firing. Meanwhile the cursor is busy, the widgets in `disabled` are disabled
// (owner's focus comes back to its widget afterwards) and the user's input to
// every window (keys, clicks, closing one) is held back: nothing can act on
// what the work has not finished. A wait of more than 300 ms shows a progress
// window over owner that names the step. Returns what work returned, or raises
// what it raised.
//
// work runs on the other thread: it may touch only what it owns or what
// nothing touches until it is done, never data sets, widgets or the session.
template <typename Work>
std::invoke_result_t<Work&> runOffThread(QWidget* owner, const QString& step, const QList<QWidget*>& disabled,
                                         Work work);

// The untyped core of RunOffThread: work must not raise.
void waitForWork(QWidget* owner, const QString& step, const QList<QWidget*>& disabled,
                 const std::function<void()>& work);

template <typename Work>
std::invoke_result_t<Work&> runOffThread(QWidget* owner, const QString& step, const QList<QWidget*>& disabled,
                                         Work work) {
    std::optional<std::invoke_result_t<Work&>> result;
    std::exception_ptr error;
    waitForWork(owner, step, disabled, [&] {
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
