#pragma once

#include <QString>

// Number of the memo sections 1..8 and their captions and diary fields.
constexpr int SectionCount = 8;
QString sectionCaption(int section);
QString sectionField(int section);
