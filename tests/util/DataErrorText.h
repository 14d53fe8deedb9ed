#pragma once

#include "core/DataError.h"

#include <QString>

// The message of the DataError that work raises; empty when it raises none.
// Other exceptions pass through.
template <typename Work> QString dataErrorOf(Work&& work) {
    try {
        work();
    } catch (const DataError& e) {
        return e.message();
    }
    return QString();
}
