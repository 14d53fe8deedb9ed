#pragma once

#include <QString>

class Field;

// A field's value as a control shows it: dates in the short date format.
QString fieldDisplayText(const Field* field);
// Stored memo text as an editor shows it: every line break a plain LF.
QString memoEditorText(QString stored);
