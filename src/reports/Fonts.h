#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The face names the windows and reports ask for (宋体, 华文中宋, 华文隶书, Arial,
// Arial Black, MS Sans Serif) mapped to the families installed here. Every
// family list ends in a CJK family, so Chinese text shows in any face.
namespace Fonts {

QStringList families(const QString& faceName);
// Those of the families that are installed, in the same order.
QStringList installedFamilies(const QString& faceName);
QFont font(const QString& faceName, int pixelSize, int weight = QFont::Normal);

} // namespace Fonts
