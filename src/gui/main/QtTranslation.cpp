/*
 * Loads Qt's own qtbase translation for a Chinese locale and installs it on the application, so
 * standard dialogs and buttons match the program's language.
 */
#include "gui/main/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslation(QCoreApplication& app, const QLocale& locale) {
    // A locale of any other language falls back to simplified Chinese for China.
    const QLocale chinese = locale.language() == QLocale::Chinese ? locale : QLocale(QLocale::Chinese, QLocale::China);
    auto* translator = new QTranslator(&app);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Deleted at once on failure, rather than left as an unused child of the application.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
