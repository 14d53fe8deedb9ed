/*
 * Sends every message box through the presenter set by setPresenter; warning and error are fixed
 * forms of show with an Ok button, and error uses the application's own caption.
 */
#include "gui/widgets/MessageBox.h"

#include <QtGlobal>

namespace {
MessageBox::Presenter presenter;
} // namespace

MessageBox::Button MessageBox::show(const QString& text, const QString& caption, Icon icon, Buttons buttons) {
    const Shown box{text, caption, icon, buttons};
    if (presenter)
        return presenter(box);
    Q_ASSERT_X(false, "MessageBox::show", "no presenter installed");
    // For example, Yes|No gives No, and Yes alone gives NoButton.
    for (const Button cautious : {Cancel, No, Ok})
        if (buttons & cautious)
            return cautious;
    return NoButton;
}

void MessageBox::warning(const QString& text, const QString& caption) {
    show(text, caption, Warning, Ok);
}

void MessageBox::error(const QString& text) {
    show(text, QStringLiteral("Quillon"), Critical, Ok);
}

void MessageBox::setPresenter(Presenter p) {
    presenter = std::move(p);
}
