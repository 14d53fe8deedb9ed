#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a program to its end, with what it wrote.
struct ProgramRun {
    bool finished = false;
    int code = -1;
    QByteArray out;
    QByteArray err;

    // What a failed check shows: how the run ended and everything it wrote.
    QByteArray report() const {
        return "exit " + QByteArray::number(code) + (finished ? "" : " (did not finish)") + "\nstdout:\n" + out +
               "\nstderr:\n" + err;
    }
};

// Runs program with args in env and waits up to timeoutMs for its end.
inline ProgramRun runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                             int timeoutMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    ProgramRun run;
    if (!process.waitForStarted(timeoutMs)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    run.finished = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::Timedout;
    run.code = run.finished ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
