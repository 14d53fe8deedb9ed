/*
 * Builds the texts the printed forms give for a day's signatures (local moments, signer lines,
 * state words) and the 更正记录 pages that list each amendment. amendmentPages drives a PageComposer
 * over the vector it returns.
 */
#include "reports/SignaturePages.h"

#include "core/DateText.h"
#include "reports/PageComposer.h"
#include "users/DiarySignatures.h"

namespace {

const ReportFontSpec TitleFont = pageFont(QStringLiteral("华文中宋"), 18);
const ReportFontSpec HeadingFont = pageFont(QStringLiteral("宋体"), 12, true);
const ReportFontSpec BodyFont = pageFont(QStringLiteral("宋体"), 11);

} // namespace

QString signatureMomentText(const QDateTime& moment) {
    // Converted to local time first, so both the printed date and the HH:mm are those of the local
    // zone.
    const QDateTime local = moment.toLocalTime();
    return shortDateText(local.date()) + u' ' + local.toString(QStringLiteral("HH:mm"));
}

QString signedByText(const SignatureRecord& record) {
    return QStringLiteral("签认：%1 %2").arg(record.signer, signatureMomentText(record.moment));
}

QString dayStateText(const QHash<qint64, SignatureRecord::Kind>& states, qint64 dayKey) {
    const auto state = states.constFind(dayKey);
    if (state == states.constEnd())
        return QStringLiteral("未签认");
    // Any recorded kind other than Amended counts as signed.
    return *state == SignatureRecord::Kind::Amended ? QStringLiteral("已更正") : QStringLiteral("已签认");
}

std::vector<PreparedPage> amendmentPages(const ReportPageSetup& setup, const QString& dayText,
                                         const QList<SignatureRecord>& records) {
    std::vector<PreparedPage> pages;
    PageComposer compose(setup, pages);
    // Starts at 1 because each amendment is compared with the record before it; the first record
    // only serves as the base.
    for (qsizetype i = 1; i < records.size(); ++i) {
        const SignatureRecord& record = records.at(i);
        if (record.kind != SignatureRecord::Kind::Amended)
            continue;
        // The title and date come only before the first amendment; the running head set here
        // carries the date onto continuation pages.
        if (pages.empty()) {
            compose.newPage();
            compose.text(QStringLiteral("更正记录"), TitleFont, ReportHAlign::Centre);
            compose.skip(HeadingFont.height() / 2.0);
            const QString date = QStringLiteral("日期：") + dayText;
            compose.text(date, HeadingFont);
            compose.setRunningHead(QStringLiteral("更正记录（接上页）　") + date, HeadingFont);
        }
        compose.skip(HeadingFont.height());
        compose.text(QStringLiteral("%1　更正人：%2").arg(signatureMomentText(record.moment), record.signer),
                     HeadingFont);
        compose.skip(4);
        compose.text(QStringLiteral("更正原因：") + record.reason, BodyFont, ReportHAlign::Left, 16);
        // The differences between the day as the previous record signed it and as this amendment
        // signed it.
        for (const DayChange& change : DiarySignatures::changes(records.at(i - 1).dayForm, record.dayForm))
            compose.text(DiarySignatures::changeText(change), BodyFont, ReportHAlign::Left, 16);
    }
    return pages;
}
