#pragma once

#include <QProxyStyle>

// Tabs with narrow margins: the main window's eight sections and 照片 fit side
// by side at its first width, without the tab bar's scroll arrows.
class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};
