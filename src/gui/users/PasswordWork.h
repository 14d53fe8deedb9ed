#pragma once

#include <QString>

class AppSettings;
class QDialog;

// The slow password work of the user dialogs, done on another thread while the
// dialog keeps painting with its buttons disabled (see RunOffThread); step
// names it in the progress window of a long wait.

// The hash of password at the cost the settings give.
QString hashPasswordOffThread(QDialog* dialog, const AppSettings& settings, const QString& step,
                              const QString& password);
// Whether password matches the stored hash.
bool verifyPasswordOffThread(QDialog* dialog, const QString& stored, const QString& password);
