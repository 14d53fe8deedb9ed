#pragma once

#include "reports/ReportTemplate.h"

#include <QIODevice>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

// One line of text placed on a prepared page: its baseline starts at pos.
struct PreparedTextLine {
    QPointF pos;
    QString text;
    double width = 0; // as measured when the line was laid out
};

// A box or a line placed on a page, in report units from the paper's top left.
struct PreparedItem {
    ReportObject::Kind kind = ReportObject::Kind::Text;
    QString name; // the template object's name, when it has one
    QRectF rect;  // a line runs from rect.topLeft() down over rect.height()
    ReportFrame frame;
    QColor fill;
    ReportFontSpec font;
    // The box's text after substitution, and the lines it was laid out in (only
    // the lines that start inside the box).
    QString text;
    std::vector<PreparedTextLine> lines;
    // An image item's picture, as JPEG, drawn centred in the box at its own
    // proportions.
    QByteArray image;
};

struct PreparedPage {
    // An empty page of the paper of a page set-up.
    static PreparedPage ofPaper(const ReportPageSetup& setup);

    int width = 0; // units
    int height = 0;
    // Paper in tenths of a millimetre as the sheet lies, and its orientation.
    int paperWidth = 0;
    int paperHeight = 0;
    bool landscape = false;
    std::vector<PreparedItem> items;
};

// A box whose text did not all fit in it: where it is and what it holds.
struct PreparedCut {
    int page = 0;    // from 0
    int item = 0;    // in the page's items
    QString row;     // the data row it belongs to (a day's date); empty outside data rows
    QString caption; // what the box holds (工作计划); may be empty
};

// The pages a report was laid out in; drawn by ReportRenderer, kept in a file of
// our own and read back.
struct PreparedReport {
    std::vector<PreparedPage> pages;
    // The boxes whose text was cut, in page order.
    std::vector<PreparedCut> cuts;

    // Raises DataError when the file cannot be written or read, or is no
    // prepared report.
    void saveToFile(const QString& path) const;
    static PreparedReport loadFromFile(const QString& path);
    void save(QIODevice& device) const;
    static PreparedReport load(QIODevice& device);
};

// The font a box is measured and drawn in: the face mapped to installed
// families, at `scale` pixels per report unit of character height. Text is
// measured and drawn at a large scale so that both agree at any resolution.
QFont reportFont(const ReportFontSpec& style, int scale);
constexpr int ReportFontScale = 16;

// Where a laid-out line sits: its slot of the font's character height plus 2
// units, the baseline 1 unit plus 88% of the character height below the slot's
// top.
constexpr double ReportBaselineFactor = 0.88;
QRectF preparedLineRect(const PreparedItem& item, const PreparedTextLine& line);

// How far a line's characters may reach above or below their box: a line whose
// character height stays within that is printed whole, a line that reaches
// further is left out, and drawing cuts text at the box widened by this much.
constexpr double ReportTextOverhang = 3;
