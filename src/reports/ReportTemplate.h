#pragma once

#include <QColor>
#include <QString>
#include <vector>

// Report units: 1/91.6256 inch. Positions, sizes and frame widths of templates
// and prepared pages are in these units.
namespace ReportUnits {
constexpr double PerInch = 91.6256;
// Page size in units of a paper size given in tenths of a millimetre.
int fromTenthsMm(int tenths);
// Character height in units of a font of the given size in points.
int fontHeight(int points);
} // namespace ReportUnits

// A font as the layouts name it: face (宋体, 华文中宋, Arial), size, weight, colour.
struct ReportFontSpec {
    QString face;
    int points = 10;
    bool bold = false;
    QColor colour = Qt::black;

    int height() const { return ReportUnits::fontHeight(points); }
};

// Sides of a box frame.
enum ReportFrameSide { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportFrame {
    int sides = FrameNone;
    double width = 1;
    QColor colour = Qt::black;
};

enum class ReportHAlign { Left, Centre, Right };
enum class ReportVAlign { Top, Middle };

// A text box or a dotted vertical line of a template. y is the offset from the
// top of the band that carries it, or from the paper's top edge for objects
// fixed on the page. The text may hold [expressions].
struct ReportObject {
    // Image: a picture placed by the program itself (a day's photos), never in
    // a template.
    enum class Kind { Text, Line, Image };
    Kind kind = Kind::Text;
    QString name;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    ReportFrame frame;
    QColor fill; // invalid: transparent
    ReportFontSpec font;
    ReportHAlign hAlign = ReportHAlign::Left;
    ReportVAlign vAlign = ReportVAlign::Top;
    bool wrap = true;
    QString text;
    // What the box holds as a reader names it (工作计划), told when its text
    // does not fit; may hold [expressions].
    QString caption;
};

enum class ReportBandKind { PageHeader, MasterHeader, MasterData, DetailHeader, DetailData, ReportSummary, PageFooter };

struct ReportBand {
    ReportBandKind kind = ReportBandKind::MasterData;
    int height = 0;
    // Name of the data binding of a data band.
    QString binding;
    // Master data: what a row is as a reader names it (the day's date), told
    // with the boxes of the row whose text does not fit; may hold [expressions].
    QString caption;
    // Master data: print a row that has no detail rows.
    bool printIfDetailEmpty = false;
    // Master data: end the page after each row but the last.
    bool newPageAfterEachRow = false;
    std::vector<ReportObject> objects;
};

// One stack of bands; every design page starts on a new sheet of paper.
struct ReportDesignPage {
    std::vector<ReportBand> bands;
    std::vector<ReportObject> fixed; // printed once, on the first page of this design page
};

struct ReportPageSetup {
    // Paper in tenths of a millimetre, as the sheet lies (landscape: width > height).
    int paperWidth = 2100;
    int paperHeight = 2969;
    bool landscape = false;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;

    int pageWidth() const { return ReportUnits::fromTenthsMm(paperWidth); }
    int pageHeight() const { return ReportUnits::fromTenthsMm(paperHeight); }
};

struct ReportTemplate {
    QString name;
    ReportPageSetup page;
    std::vector<ReportDesignPage> designPages;
};
