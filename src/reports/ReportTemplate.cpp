/*
 * Converts paper sizes in tenths of a millimetre and font points into report units.
 */
#include "reports/ReportTemplate.h"

#include <cmath>

int ReportUnits::fromTenthsMm(int tenths) {
    return static_cast<int>(std::lround(tenths * PerInch / 254.0));
}

int ReportUnits::fontHeight(int points) {
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}
