#pragma once

#include "gui/widgets/FieldLink.h"

#include <QPlainTextEdit>

// Multi-line text bound to a memo field. Lines are stored with CR LF ends.
class FieldMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    FieldMemo(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

private:
    FieldLink m_link;
    bool m_showing = false;
};
