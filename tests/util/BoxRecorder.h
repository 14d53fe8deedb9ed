#pragma once

#include "gui/widgets/MessageBox.h"

#include <QList>

class QObject;

// The message-box presenter of the tests: it records every box and answers
// with the answers queued, one box each; without one queued it takes the first
// of Ok and Yes that the box offers. GUI_TEST_MAIN installs it.
//
// Answers belong to the test function (and data row) that queued them. Those
// it leaves unused are dropped as soon as a box is shown or an answer queued
// under another one, or when the run ends, so that they never answer another
// function's boxes; each function that left some is reported by finish().
namespace BoxRecorder {

void install();
void setNextAnswer(MessageBox::Button answer);
const QList<MessageBox::Shown>& shown();
// Forgets the boxes shown; the answers queued stay for the boxes to come.
void clearShown();
// Ends the run of test, whose Qt Test run counted failedTests: writes a FAIL
// line for each test function that left answers unused and returns the exit
// code of the run, failedTests plus one for each such function (at most 127).
int finish(const QObject& test, int failedTests);

} // namespace BoxRecorder
