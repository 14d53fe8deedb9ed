/*
 * Narrows only the horizontal padding of tabs to 8 pixels and leaves every other metric to the
 * base style.
 */
#include "gui/widgets/CompactTabStyle.h"

int CompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_TabBarTabHSpace)
        return 8;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
