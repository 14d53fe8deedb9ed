#include "util/DialogTestHelpers.h"

#include "shell/MessageBox.h"

#include <QTest>
#include <QWidget>

TJrnlUser sentinelUser() {
    TJrnlUser user;
    user.Name = QStringLiteral("before");
    user.Pass = QStringLiteral("before-pass");
    user.Position = QStringLiteral("旧职位");
    user.FileName = QStringLiteral("00000001.mdb");
    user.Project = QStringLiteral("旧项目");
    user.UserNotes = {QStringLiteral("stale")};
    return user;
}

bool sameUser(const TJrnlUser& a, const TJrnlUser& b) {
    return a.Name == b.Name && a.Pass == b.Pass && a.Position == b.Position && a.Logined == b.Logined &&
           a.FileName == b.FileName && a.Project == b.Project && a.UserNotes == b.UserNotes;
}

QStringList shownTexts() {
    QStringList texts;
    for (const MessageBox::Shown& box : MessageBox::shown())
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
