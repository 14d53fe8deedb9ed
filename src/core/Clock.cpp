/*
 * Keeps an optional fixed moment in file-local state, and now returns it while it is set.
 * tickCount reads the steady clock and ignores that moment.
 */
#include "core/Clock.h"

#include <chrono>
#include <optional>

namespace {
std::optional<QDateTime> fixedNow;
}

namespace Clock {

QDateTime now() {
    return fixedNow ? *fixedNow : QDateTime::currentDateTime();
}

quint32 tickCount() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<quint32>(ms.count());
}

void setFixedNow(const QDateTime& moment) {
    fixedNow = moment;
}

void resetNow() {
    fixedNow.reset();
}

} // namespace Clock
