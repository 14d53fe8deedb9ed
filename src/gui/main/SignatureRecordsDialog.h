#pragma once

#include "users/SignatureChain.h"

#include <QDialog>

// 签认与更正记录: the signing of one day and every amendment after it, with
// who, when, why and each change's old and new text; read-only.
class SignatureRecordsDialog : public QDialog {
    Q_OBJECT
public:
    SignatureRecordsDialog(const QString& dateText, const QList<SignatureRecord>& records, QWidget* parent = nullptr);

    // The records as the dialog writes them out.
    static QString describe(const QList<SignatureRecord>& records);
};
