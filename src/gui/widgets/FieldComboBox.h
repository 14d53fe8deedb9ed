#pragma once

#include "gui/widgets/FieldLink.h"

#include <QComboBox>

// Editable drop-down bound to a text field.
class FieldComboBox : public QComboBox {
    Q_OBJECT
public:
    FieldComboBox(DataSet* dataSet, const QString& fieldName, QWidget* parent = nullptr);

    // Read-only, it shows its text and takes no typing, choice or wheel.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_readOnly = false;
    FieldLink m_link;
    bool m_showing = false;
};
