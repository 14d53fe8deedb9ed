#include "reports/ReportText.h"

#include "shell/UnitJrnlGlobal.h"

#include <QFontMetricsF>
#include <QHash>
#include <memory>
#include <unordered_map>

namespace {

// Advances of single characters of one font, in report units. Layout adds them
// up; drawing uses the same unhinted font, so lines never come out wider than
// measured.
class FontMeasure {
public:
    explicit FontMeasure(const ReportFontSpec& font) : m_metrics(reportFont(font, ReportFontScale)) {}

    double advance(char32_t c) {
        const auto found = m_advances.constFind(c);
        if (found != m_advances.cend())
            return *found;
        const double width = m_metrics.horizontalAdvance(QString::fromUcs4(&c, 1)) / ReportFontScale;
        m_advances.insert(c, width);
        return width;
    }

private:
    QFontMetricsF m_metrics;
    QHash<char32_t, double> m_advances;
};

FontMeasure& measureFor(const ReportFontSpec& font) {
    static std::unordered_map<QString, std::unique_ptr<FontMeasure>> measures;
    const QString key = font.face + QLatin1Char('/') + QString::number(font.height()) + (font.bold ? u"b" : u"");
    auto& measure = measures[key];
    if (!measure)
        measure = std::make_unique<FontMeasure>(font);
    return *measure;
}

struct Piece {
    QString text;
    double width = 0;
};

// Breaks one paragraph into lines no wider than limit.
void wrapParagraph(const QString& paragraph, double limit, FontMeasure& measure, std::vector<Piece>& out) {
    const QList<uint> chars = paragraph.toUcs4();
    qsizetype lineStart = 0;
    qsizetype lastSpace = -1; // index of the last space in the current line
    double width = 0;
    double widthAtSpace = 0; // width of the line before that space
    qsizetype i = 0;
    const auto pushLine = [&](qsizetype end, double lineWidth) {
        out.push_back(
            {QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + lineStart, end - lineStart),
             lineWidth});
    };
    while (i < chars.size()) {
        const char32_t c = chars[i];
        const double advance = measure.advance(c);
        if (width + advance <= limit || i == lineStart) {
            if (c == U' ') {
                lastSpace = i;
                widthAtSpace = width;
            }
            width += advance;
            ++i;
            continue;
        }
        if (c == U' ') {
            // The space that no longer fits ends the line and is dropped.
            pushLine(i, width);
            lineStart = ++i;
        } else if (lastSpace > lineStart) {
            pushLine(lastSpace, widthAtSpace);
            lineStart = lastSpace + 1;
            i = lineStart;
        } else {
            pushLine(i, width);
            lineStart = i;
        }
        lastSpace = -1;
        width = 0;
    }
    if (lineStart < chars.size() || out.empty())
        pushLine(chars.size(), width);
}

} // namespace

double MeasureReportText(const ReportFontSpec& font, const QString& text) {
    FontMeasure& measure = measureFor(font);
    double width = 0;
    for (const char32_t c : text.toUcs4())
        width += measure.advance(c);
    return width;
}

std::vector<PreparedTextLine> LayoutBoxText(const ReportObject& object, const QRectF& rect, const QString& text) {
    std::vector<PreparedTextLine> lines;
    if (text.isEmpty())
        return lines;
    FontMeasure& measure = measureFor(object.font);
    const double inset = 2 + (object.frame.sides != FrameNone ? object.frame.width / 2 : 0);
    const double innerWidth = rect.width() - 2 * inset;

    std::vector<Piece> pieces;
    for (const QString& paragraph : SplitTextLines(text)) {
        if (object.wrap) {
            std::vector<Piece> wrapped;
            wrapParagraph(paragraph, innerWidth, measure, wrapped);
            pieces.insert(pieces.end(), wrapped.begin(), wrapped.end());
        } else {
            pieces.push_back({paragraph, MeasureReportText(object.font, paragraph)});
        }
    }

    const int height = object.font.height();
    const double pitch = height + 2;
    const double block = pitch * static_cast<double>(pieces.size());
    // A middle block is centred also when it is taller than its box.
    double top = object.vAlign == ReportVAlign::Middle ? rect.top() + (rect.height() - block) / 2 : rect.top() + 1;
    for (const Piece& piece : pieces) {
        const double charTop = top + 1;
        if (charTop + height > rect.bottom() + ReportTextOverhang)
            break;
        if (charTop < rect.top() - ReportTextOverhang) {
            top += pitch;
            continue;
        }
        double x = rect.left() + inset;
        if (object.hAlign == ReportHAlign::Centre)
            x += (innerWidth - piece.width) / 2;
        lines.push_back({QPointF(x, top + 1 + ReportBaselineFactor * height), piece.text, piece.width});
        top += pitch;
    }
    return lines;
}
