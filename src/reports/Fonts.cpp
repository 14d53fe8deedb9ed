/*
 * Maps the face names the forms ask for to ordered family lists for Qt's fallback, always ending
 * in a CJK sans family, and builds fonts from those lists.
 */
#include "reports/Fonts.h"

#include <QFontDatabase>

namespace {

const QString SerifCjk = QStringLiteral("Noto Serif CJK SC");
const QString SansCjk = QStringLiteral("Noto Sans CJK SC");

} // namespace

QStringList Fonts::families(const QString& faceName) {
    // The three Chinese faces take the serif CJK family first, then the sans one; Qt tries each
    // family in order.
    if (faceName == QStringLiteral("宋体") || faceName == QStringLiteral("华文中宋") ||
        faceName == QStringLiteral("华文隶书"))
        return {SerifCjk, SansCjk};
    if (faceName == QStringLiteral("Arial") || faceName == QStringLiteral("MS Sans Serif"))
        return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), SansCjk};
    if (faceName == QStringLiteral("Arial Black"))
        return {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), SansCjk};
    // An unknown face is kept as asked, with only the CJK sans family behind it.
    return {faceName, SansCjk};
}

QStringList Fonts::installedFamilies(const QString& faceName) {
    QStringList installed = families(faceName);
    // Keeps order and drops each family the font database lacks; the result can be empty.
    installed.removeIf([](const QString& family) { return !QFontDatabase::hasFamily(family); });
    return installed;
}

QFont Fonts::font(const QString& faceName, int pixelSize, int weight) {
    QFont f;
    f.setFamilies(families(faceName));
    f.setPixelSize(pixelSize);
    // Arial Black is a heavy face of its own; the substitutes get there by weight.
    f.setWeight(faceName == QStringLiteral("Arial Black") ? QFont::Black : QFont::Weight(weight));
    return f;
}
