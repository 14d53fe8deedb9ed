/*
 * Turns a diary's signature check into console output and an exit decision. printSignatureReport
 * counts days by state, prints each finding and a summary line, and returns the number of
 * findings. The caller passes that number to requireIntactSignatures, which throws CommandFailure
 * when it is above zero.
 */
#include "cli/SignatureReport.h"

#include "cli/Command.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "users/DiarySignatures.h"

namespace {

// The layout version from which a diary keeps signatures.
constexpr int SigningVersion = 2;

} // namespace

int printSignatureReport(Connection& connection, const QSet<QByteArray>* registeredKeys) {
    int signedDays = 0;
    int amendedDays = 0;
    int unsignedDays = 0;
    QList<SignatureChain::Finding> findings;
    // A diary below the signing layout keeps no signatures, so every JrnlDocs row counts as
    // unsigned, findings stay empty and the function returns 0.
    if (Schema::diaryVersion(connection) < SigningVersion) {
        unsignedDays =
            int(connection.select(QStringLiteral("SELECT count(*) FROM \"JrnlDocs\"")).rows.at(0).at(0).toLongLong());
    } else {
        const DiarySignatures signatures(connection);
        findings = signatures.verify(true, registeredKeys);
        // Any state other than Amended counts as signed; for example, Signed, Amended, Signed
        // gives 2 signed and 1 amended.
        for (const SignatureRecord::Kind kind : signatures.dayStates())
            ++(kind == SignatureRecord::Kind::Amended ? amendedDays : signedDays);
        unsignedDays = signatures.unsignedDayCount();
    }
    int altered = 0;
    int missing = 0;
    for (const SignatureChain::Finding& finding : std::as_const(findings)) {
        printOut(
            QStringLiteral("%1 %2").arg(finding.date.toString(Qt::ISODate), SignatureChain::describe(finding.kind)));
        if (finding.kind == SignatureChain::Finding::Kind::Altered)
            ++altered;
        if (finding.kind == SignatureChain::Finding::Kind::Missing)
            ++missing;
    }
    printOut(QStringLiteral("已签认 %1 天，已更正 %2 天，未签认 %3 天，内容不符 %4 天，签认后被删除 %5 天。")
                 .arg(signedDays)
                 .arg(amendedDays)
                 .arg(unsignedDays)
                 .arg(altered)
                 .arg(missing));
    // Every finding counts here, not only Altered and Missing.
    return int(findings.size());
}

void requireIntactSignatures(int wrongDays) {
    if (wrongDays > 0)
        throw CommandFailure(QStringLiteral("有 %1 天的日记与签认不符。").arg(wrongDays));
}
