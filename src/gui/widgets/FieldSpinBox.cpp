#include "gui/widgets/FieldSpinBox.h"

#include "gui/widgets/MessageBox.h"
#include "store/Field.h"

#include <QLineEdit>
#include <algorithm>

FieldSpinBox::FieldSpinBox(DataSet* dataSet, const QString& fieldName, QWidget* parent)
    : QSpinBox(parent), m_link(dataSet, fieldName, this,
                               [this] {
                                   // Typed text stays while its row is pending; storing or
                                   // leaving the row writes it first.
                                   if (!m_typed || !m_dataSet || !m_dataSet->isEditing())
                                       showField();
                               }),
      m_dataSet(dataSet) {
    setRange(-99999, 99999);
    // A number is taken when the user is done with it, never on the way to it
    // (the 4 of 46).
    setKeyboardTracking(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (m_typed)
            return;
        m_typed = true;
        m_link.edit();
    });
    connect(this, &QSpinBox::valueChanged, this, [this](int number) {
        if (!m_showing)
            writeNumber(number);
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (m_typed)
            writePendingValue();
    });
    dataSet->addPendingValueHolder(this);
    m_link.refresh();
}

FieldSpinBox::~FieldSpinBox() {
    if (m_dataSet)
        m_dataSet->removePendingValueHolder(this);
}

void FieldSpinBox::setAllowedRange(int low, int high, const QString& refusal) {
    m_low = low;
    m_high = high;
    m_refusal = refusal;
    showField();
}

void FieldSpinBox::showField() {
    m_showing = true;
    m_typed = false;
    const Field* f = m_link.field();
    if (m_link.hasRow() && f && !f->isNull()) {
        // A stored number outside the allowed range shows as it is.
        const int number = static_cast<int>(f->asInteger());
        setRange(std::min(number, -99999), std::max(number, 99999));
        setValue(number);
        // The same number again does not repaint the text an empty field cleared.
        lineEdit()->setText(textFromValue(value()));
    } else {
        lineEdit()->clear();
    }
    m_showing = false;
}

void FieldSpinBox::writeNumber(int number) {
    m_typed = false;
    if (number < m_low || number > m_high) {
        MessageBox::warning(m_refusal, QStringLiteral("Quillon"));
        showField();
        return;
    }
    const Field* f = m_link.field();
    if (m_link.hasRow() && f && !f->isNull() && f->asInteger() == number) {
        showField();
        return;
    }
    m_link.write(qlonglong(number));
}

void FieldSpinBox::writePendingValue() {
    QString text = lineEdit()->text();
    int position = 0;
    if (text.trimmed().isEmpty() || validate(text, position) != QValidator::Acceptable) {
        showField();
        return;
    }
    writeNumber(valueFromText(text));
}

QAbstractSpinBox::StepEnabled FieldSpinBox::stepEnabled() const {
    StepEnabled steps = QSpinBox::stepEnabled();
    if (value() >= m_high)
        steps &= ~StepUpEnabled;
    if (value() <= m_low)
        steps &= ~StepDownEnabled;
    return steps;
}

// Steps stay in the allowed range, also from a stored number outside it.
void FieldSpinBox::stepBy(int steps) {
    if (m_typed)
        writePendingValue();
    const int target = std::clamp(value() + steps * singleStep(), m_low, m_high);
    if (target != value())
        setValue(target);
    else
        writeNumber(target); // an empty field has no number to step from and takes this one
    selectAll();
}
