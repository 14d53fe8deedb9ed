/*
 * Wraps event delivery so that an exception escaping any handler is shown in an error box, and the
 * event counts as unhandled.
 */
#include "gui/main/QuillonApplication.h"

#include "gui/widgets/ErrorBox.h"

QuillonApplication::QuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuillonApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
}
