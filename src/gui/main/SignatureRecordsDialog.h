#pragma once

#include "users/SignatureChain.h"

#include <QDialog>

// 签认与更正记录: the signing of one day and every amendment after it, with
// who, when, why and each change's old and new text, and what the day holds
// now that was never signed; read-only.
class SignatureRecordsDialog : public QDialog {
    Q_OBJECT
public:
    // current: the day's signed form as it reads now.
    SignatureRecordsDialog(const QString& dateText, const QList<SignatureRecord>& records, const QByteArray& current,
                           QWidget* parent = nullptr);

    // The records as the dialog writes them out, and what differs now from
    // what was signed last.
    static QString describe(const QList<SignatureRecord>& records, const QByteArray& current);
};
