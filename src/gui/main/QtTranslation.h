#pragma once

class QCoreApplication;
class QLocale;

// Makes Qt's own windows (file and print dialogs, standard buttons, context
// menus of text fields) speak Chinese, as the program does: Qt's translations
// for the locale when it is a Chinese one, else the simplified Chinese ones.
// False when no translation of Qt is installed.
bool installQtTranslation(QCoreApplication& app, const QLocale& locale);
