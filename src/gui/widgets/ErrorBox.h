#pragma once

#include "core/DataError.h"

#include <exception>
#include <functional>
#include <utility>

// The application's error box: errors of the database and file layers end here
// and are shown with their message, never their details (those went to the log
// where they arose); the window that raised them stays as it was. A save that
// another computer's change refused (ConflictError) asks instead whether to
// read the day anew; 是 runs the conflict reader once control is back in the
// event loop.
void showError(const std::exception& error);

// What 是 runs after a refused save: the main window installs the reading of
// its diary's day anew while it lives, and removes it (an empty function).
void setConflictReader(std::function<void()> reader);

// Installs the presenter that shows MessageBox boxes as real modal boxes.
void installMessageBoxPresenter();

// Runs a command handler and shows any error it raises. Returns whether it ran
// to the end.
template <typename Fn> bool guarded(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
}
