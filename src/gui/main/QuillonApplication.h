#pragma once

#include <QApplication>

// The application object. An error that a handler lets escape is shown in the
// application's error box instead of ending the program.
class QuillonApplication : public QApplication {
    Q_OBJECT
public:
    QuillonApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
