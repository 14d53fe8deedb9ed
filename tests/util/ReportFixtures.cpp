#include "util/ReportFixtures.h"

PreparedPage blankPage(int paperWidth, int paperHeight) {
    PreparedPage p;
    p.paperWidth = paperWidth;
    p.paperHeight = paperHeight;
    p.landscape = paperWidth > paperHeight;
    p.width = ReportUnits::fromTenthsMm(paperWidth);
    p.height = ReportUnits::fromTenthsMm(paperHeight);
    return p;
}
