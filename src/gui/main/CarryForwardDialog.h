#pragma once

#include "core/AppSettings.h"

#include <QDialog>
#include <array>

class QCheckBox;

// Chooses what 复制前一天 carries from the latest day: which sections, and
// which fields of each crew row besides the crew.
class CarryForwardDialog : public QDialog {
    Q_OBJECT
public:
    explicit CarryForwardDialog(const CarryForward& choice, QWidget* parent = nullptr);

    CarryForward choice() const;

private:
    std::array<QCheckBox*, 8> m_sections{};
    QCheckBox* m_attendance;
    QCheckBox* m_item;
    QCheckBox* m_part;
    QCheckBox* m_problem;
};
