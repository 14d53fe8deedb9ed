#pragma once

#include "reports/PreparedReport.h"
#include "users/SignatureChain.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

// What the printed forms tell of a day's signatures.

// A moment of a signature record as the forms print it: local date as the
// program writes dates, then HH:mm.
QString signatureMomentText(const QDateTime& moment);
// "签认：<signer> <moment>" of a record, as a one-day sheet prints its last one.
QString signedByText(const SignatureRecord& record);
// A day's state, by its key, among the states of the signed days
// (DiarySignatures::dayStates): 已签认, 已更正 or 未签认.
QString dayStateText(const QHash<qint64, SignatureRecord::Kind>& states, qint64 dayKey);

// The continuation pages (更正记录) that follow the sheets of an amended day:
// every amendment of the day with its moment, signer and reason, and every
// change it made to the day as signed before it ("本日记事：old → new"). The
// records are the day's, oldest first, with their days as signed; a day never
// amended gives no pages.
std::vector<PreparedPage> amendmentPages(const ReportPageSetup& setup, const QString& dayText,
                                         const QList<SignatureRecord>& records);
