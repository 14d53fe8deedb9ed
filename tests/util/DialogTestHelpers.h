#pragma once

#include "util/UserFixtures.h"

#include <QString>
#include <QStringList>

class QWidget;

// The texts of the message boxes shown so far.
QStringList shownTexts();
// Types text key by key, also characters that have no key code of their own.
void typeText(QWidget* widget, const QString& text);
// The names of the widgets that Tab visits, starting from first.
QStringList tabChain(QWidget* first);
