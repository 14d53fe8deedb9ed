/*
 * Converts stored field values into display text: null or missing fields give empty text,
 * date-times give a short date, and memo line breaks become LF.
 */
#include "gui/widgets/FieldText.h"

#include "core/DateText.h"
#include "store/Field.h"

QString fieldDisplayText(const Field* field) {
    if (!field || field->isNull())
        return {};
    if (field->type() == FieldType::DateTime)
        return shortDateText(field->asDateTime().date());
    return field->asString();
}

QString memoEditorText(QString stored) {
    // CRLF is replaced before a lone CR, so each "\r\n" becomes one LF rather than two.
    return stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
