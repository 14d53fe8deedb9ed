#pragma once

#include "gui/widgets/MessageBox.h"

#include <QList>

// The message-box presenter of the tests: it records every box and answers
// with the answers queued, one box each; without one queued it takes the first
// of Ok and Yes that the box offers. GUI_TEST_MAIN installs it.
namespace BoxRecorder {

void install();
void setNextAnswer(MessageBox::Button answer);
const QList<MessageBox::Shown>& shown();
// Forgets the boxes shown and the answers not used yet.
void clearShown();

} // namespace BoxRecorder
