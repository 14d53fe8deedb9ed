/*
 * Checks one typed character against backspace, CR, '.', digits and ASCII letters, nulling
 * anything else in place.
 */
#include "core/KeyFilter.h"

void filterKeyChar(QChar& key) {
    const char16_t c = key.unicode();
    const bool allowed = c == 8 || c == 13 || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'a' && c <= u'z');
    if (!allowed)
        key = QChar(0);
}
