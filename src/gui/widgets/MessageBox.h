#pragma once

#include <QString>
#include <functional>

// Every message box of the program goes through here, so that the data layer
// can ask and tell without knowing about windows. The window layer installs a
// presenter that shows a real box; tests install one of their own.
class MessageBox {
public:
    enum Icon { NoIcon, Information, Warning, Critical, Question };
    enum Button { NoButton = 0x0, Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    using Buttons = int;

    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    using Presenter = std::function<Button(const Shown&)>;

    // Shows a box through the presenter and returns the button chosen. Without
    // a presenter, a programming error, a debug build stops here and a release
    // build takes the most cautious button offered: Cancel, then No, then Ok.
    static Button show(const QString& text, const QString& caption, Icon icon, Buttons buttons = Ok);
    static void warning(const QString& text, const QString& caption);
    // The application's error box for errors of the database and file layers.
    static void error(const QString& text);

    static void setPresenter(Presenter presenter);
};
