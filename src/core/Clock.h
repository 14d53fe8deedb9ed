#pragma once

#include <QDateTime>

// The one source of "now" for the program, so that rules that depend on the
// date and time of day can be tested on fixed moments.
namespace Clock {

// Local date and time; a moment set with setFixedNow() while one is set.
QDateTime now();
// Milliseconds since some fixed start, as an unsigned 32-bit count that wraps.
quint32 tickCount();

// Tests: freeze the clock at a moment, or give it back to the system.
void setFixedNow(const QDateTime& moment);
void resetNow();

} // namespace Clock
