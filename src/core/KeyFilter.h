#pragma once

#include <QChar>

// Lets through backspace, carriage return, '.', digits and ASCII letters; turns
// every other character into the null character, which drops the key press.
void filterKeyChar(QChar& key);
