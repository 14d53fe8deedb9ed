#pragma once

#include <QString>
#include <QStringList>

// What the application's command line asks for.
struct StartOptions {
    enum class Request { Start, Help, Version, Invalid };

    Request request = Request::Start;
    // --data-dir: where the registry, the diaries and the settings live; empty
    // when not given.
    QString dataDir;
    // Why the command line is invalid, in one line.
    QString error;

    // Reads arguments, the program's name first. A request for help or the
    // version wins over any error, so that it can be answered before the GUI
    // application has taken Qt's own options (-platform, -style...) out.
    static StartOptions parse(const QStringList& arguments);

    static QString helpText();
    static QString usageHint();
};
