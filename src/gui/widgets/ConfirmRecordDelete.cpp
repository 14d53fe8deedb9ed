/*
 * Shows a question box with Ok and Cancel and returns true only for Ok; any other way of closing
 * the box counts as no.
 */
#include "gui/widgets/ConfirmRecordDelete.h"

#include "gui/widgets/MessageBox.h"

bool confirmRecordDelete() {
    return MessageBox::show(QStringLiteral("删除记录吗？"), QStringLiteral("确认"), MessageBox::Question,
                            MessageBox::Ok | MessageBox::Cancel) == MessageBox::Ok;
}
