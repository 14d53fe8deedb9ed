/*
 * Shows one day's signature records as read-only text. With no records it shows a fixed notice
 * instead. Otherwise describe walks the records in order and keeps the previous record's dayForm,
 * so each amendment is followed by its changes from the form before it. At the end, describe
 * compares the day's current form with the last recorded one.
 */
#include "gui/main/SignatureRecordsDialog.h"

#include "users/DiarySignatures.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

SignatureRecordsDialog::SignatureRecordsDialog(const QString& dateText, const QList<SignatureRecord>& records,
                                               const QByteArray& current, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SignatureRecordsDialog"));
    setWindowTitle(QStringLiteral("签认与更正记录"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("%1 的日记").arg(dateText), this);
    title->setObjectName(QStringLiteral("lblDay"));
    layout->addWidget(title);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("memRecords"));
    text->setReadOnly(true);
    text->setPlainText(records.isEmpty() ? QStringLiteral("这一天的日记还没有签认。") : describe(records, current));
    layout->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭(&C)"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 420);
}

QString SignatureRecordsDialog::describe(const QList<SignatureRecord>& records, const QByteArray& current) {
    QStringList lines;
    // The dayForm of the record written last, which serves as the base of the next comparison. It
    // is empty until the first record has been written.
    QByteArray before;
    // Appends one indented line per change that DiarySignatures::changes reports between two
    // forms.
    const auto changeLines = [&lines](const QByteArray& from, const QByteArray& to) {
        for (const DayChange& change : DiarySignatures::changes(from, to))
            lines << QStringLiteral("  ") + DiarySignatures::changeText(change);
    };
    for (const SignatureRecord& record : records) {
        const QString moment = record.moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString fingerprint = DiarySignatures::fingerprint(record);
        // A signing lists no changes; its form only becomes the base for the amendments after it.
        if (record.kind == SignatureRecord::Kind::Signed) {
            lines << QStringLiteral("签认：%1 %2  指纹 %3").arg(record.signer, moment, fingerprint);
        } else {
            lines << QStringLiteral("更正：%1 %2  指纹 %3").arg(record.signer, moment, fingerprint);
            lines << QStringLiteral("  原因：%1").arg(record.reason);
            changeLines(before, record.dayForm);
        }
        // Every record, signing or amendment, moves the base forward, so each amendment shows only
        // its own changes.
        before = record.dayForm;
        lines << QString();
    }
    // The closing section appears only when there are records, a current form was given, and it
    // differs from the last recorded form. An empty current form skips the comparison.
    if (!records.isEmpty() && !current.isEmpty() && current != before) {
        lines << QStringLiteral("现在的内容与最后一次签认时不符（没有经过更正）：");
        changeLines(before, current);
    }
    // trimmed removes the blank line appended after the last record.
    return lines.join(u'\n').trimmed();
}
