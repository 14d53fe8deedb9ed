#pragma once

#include "util/BoxRecorder.h"
#include "util/FileAnswers.h"

#include <QApplication>
#include <QTest>

// The main() of a test of windows: QTEST_MAIN's, with every message box
// recorded and answered by BoxRecorder and every file picker by FileAnswers
// instead of shown; a test function that
// left answers unused fails the run.
#define GUI_TEST_MAIN(TestObject)                                                                                      \
    int main(int argc, char* argv[]) {                                                                                 \
        BoxRecorder::install();                                                                                        \
        FileAnswers::install();                                                                                        \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return BoxRecorder::finish(tc, QTest::qExec(&tc, argc, argv));                                                 \
    }
