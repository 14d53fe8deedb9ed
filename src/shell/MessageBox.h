#pragma once

#include <QList>
#include <QString>
#include <functional>

// Every message box of the program goes through here. The window layer installs
// a presenter that shows a real box; tests queue answers instead, so that no
// test ever waits on a modal window.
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

    // Shows a box and returns the button chosen. A queued answer is taken first;
    // with neither a queued answer nor a presenter the first of Ok, Yes is taken.
    static Button show(const QString& text, const QString& caption, Icon icon, Buttons buttons = Ok);
    static void warning(const QString& text, const QString& caption);
    // The application's error box for errors of the database and file layers.
    static void error(const QString& text);

    static void setPresenter(Presenter presenter);

    // Tests: answers for the next boxes, one box each, and what has been shown.
    static void setNextAnswer(Button answer);
    static const QList<Shown>& shown();
    static void clearShown();
};
