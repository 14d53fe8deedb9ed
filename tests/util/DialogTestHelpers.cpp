#include "util/DialogTestHelpers.h"
#include "util/BoxRecorder.h"

#include "shell/MessageBox.h"

#include <QTest>
#include <QWidget>

QStringList shownTexts() {
    QStringList texts;
    for (const MessageBox::Shown& box : BoxRecorder::shown())
        texts << box.text;
    return texts;
}

void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QStringList tabChain(QWidget* first) {
    QStringList names{first->objectName()};
    for (QWidget* w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(first->window()))
            names << w->objectName();
    }
    return names;
}
