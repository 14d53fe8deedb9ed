#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

// 签认以前的日记: asks up to which date the unsigned days are to be signed,
// yesterday unless the user picks another.
class SignThroughDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignThroughDialog(QWidget* parent = nullptr);

    QDate through() const;

private:
    QDateEdit* m_through;
};
