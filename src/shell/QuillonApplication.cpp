/*
 * Shows any std::exception thrown while delivering an event through ShowError, then reports the
 * event as unhandled.
 */
#include "shell/QuillonApplication.h"

#include "shell/ErrorBox.h"

QuillonApplication::QuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuillonApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowError(e);
        return false;
    }
}
