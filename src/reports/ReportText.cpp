#include "reports/ReportText.h"

#include "core/TextLines.h"
#include "reports/Fonts.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <memory>
#include <string_view>
#include <unordered_map>

const QString ReportCutMark = QStringLiteral("…（未完）");

namespace {

// A character as it is drawn: the face that has it (none: it shows nothing),
// its glyph there and its advance in report units.
struct CharGlyph {
    int face = -1;
    quint32 glyph = 0;
    double advance = 0;
};

// The faces and glyphs of one report font. A character comes from the first
// installed family of the font that has it, else from the face Qt falls back
// to for it; its glyph is the one the face's character map names, never a
// contextual form, so that a PDF can map it back.
class FontGlyphs {
public:
    explicit FontGlyphs(const ReportFontSpec& style) : m_font(reportFont(style, ReportFontScale)) {
        for (const QString& family : Fonts::installedFamilies(style.face)) {
            QFont single = m_font;
            single.setFamilies({family});
            m_faces.push_back(QRawFont::fromFont(single));
        }
        m_listed = m_faces.size();
    }

    const CharGlyph& glyph(char32_t c) {
        const auto found = m_glyphs.constFind(c);
        if (found != m_glyphs.cend())
            return *found;
        return *m_glyphs.insert(c, resolve(c));
    }

    const QRawFont& face(int index) const { return m_faces[size_t(index)]; }

private:
    CharGlyph resolve(char32_t c) {
        const QString text = QString::fromUcs4(&c, 1);
        for (size_t i = 0; i < m_listed; ++i) {
            if (m_faces[i].supportsCharacter(c))
                return glyphIn(int(i), text);
        }
        QTextLayout layout(text, m_font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (!runs.isEmpty() && runs.front().rawFont().supportsCharacter(c))
            return glyphIn(faceIndex(runs.front().rawFont()), text);
        // No face draws it (a control character): it takes its room and shows nothing.
        return CharGlyph{-1, 0, QFontMetricsF(m_font).horizontalAdvance(text) / ReportFontScale};
    }

    CharGlyph glyphIn(int face, const QString& text) const {
        const QRawFont& raw = m_faces[size_t(face)];
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        if (glyphs.size() != 1)
            return CharGlyph{};
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        return CharGlyph{face, glyphs.front(), advances.front().x() / ReportFontScale};
    }

    int faceIndex(const QRawFont& raw) {
        for (size_t i = 0; i < m_faces.size(); ++i) {
            if (m_faces[i] == raw)
                return int(i);
        }
        m_faces.push_back(raw);
        return int(m_faces.size()) - 1;
    }

    QFont m_font;
    std::vector<QRawFont> m_faces;
    size_t m_listed = 0;
    QHash<char32_t, CharGlyph> m_glyphs;
};

// Font faces must not outlive the application: the cache is a child of it,
// made on first use and gone with it.
class ReportFontCache : public QObject {
public:
    ReportFontCache() : QObject(QCoreApplication::instance()) { setObjectName(QStringLiteral("reportFontCache")); }

    FontGlyphs& glyphsOf(const ReportFontSpec& font) {
        const QString key = font.face + QLatin1Char('/') + QString::number(font.height()) + (font.bold ? u"b" : u"");
        auto& glyphs = m_fonts[key];
        if (!glyphs)
            glyphs = std::make_unique<FontGlyphs>(font);
        return *glyphs;
    }

private:
    std::unordered_map<QString, std::unique_ptr<FontGlyphs>> m_fonts;
};

FontGlyphs& glyphsFor(const ReportFontSpec& font) {
    static QPointer<ReportFontCache> cache;
    if (!cache)
        cache = new ReportFontCache;
    return cache->glyphsOf(font);
}

struct Piece {
    QString text;
    double width = 0;
};

double measure(const QList<uint>& chars, FontGlyphs& glyphs) {
    double width = 0;
    for (const uint c : chars)
        width += glyphs.glyph(c).advance;
    return width;
}

// Characters that never start a line, and characters that never end one: the
// usual rules of Chinese typesetting, on top of the Unicode line-breaking rules.
bool neverStartsLine(char32_t c) {
    static constexpr std::u32string_view closing = U"。，、；：？！）」』】〕》〉”’….,;:?!)]}%";
    return closing.find(c) != std::u32string_view::npos;
}

bool neverEndsLine(char32_t c) {
    static constexpr std::u32string_view opening = U"（「『【〔《〈“‘([{";
    return opening.find(c) != std::u32string_view::npos;
}

// Whether a line may break before each character of the paragraph (by index
// into its code points): where the Unicode line-breaking rules allow it and
// neither neighbour forbids it.
std::vector<bool> breakOpportunities(const QString& paragraph, const QList<uint>& chars) {
    std::vector<bool> allowed(size_t(chars.size()), false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    qsizetype unit = 0; // UTF-16 position of chars[i]
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (i > 0) {
            finder.setPosition(unit);
            allowed[size_t(i)] = finder.isAtBoundary() && !neverStartsLine(chars[i]) && !neverEndsLine(chars[i - 1]);
        }
        unit += QChar::requiresSurrogates(chars[i]) ? 2 : 1;
    }
    return allowed;
}

// Breaks one paragraph into lines no wider than limit: at the last break
// opportunity that fits, or before the character that no longer fits when
// there is none. Spaces at a break end the line and are dropped.
void wrapParagraph(const QString& paragraph, double limit, FontGlyphs& glyphs, std::vector<Piece>& out) {
    const QList<uint> chars = paragraph.toUcs4();
    const std::vector<bool> allowed = breakOpportunities(paragraph, chars);
    const size_t before = out.size();
    qsizetype lineStart = 0;
    qsizetype lastBreak = -1; // the last opportunity in the current line
    double width = 0;
    const auto pushLine = [&](qsizetype end) {
        out.push_back(
            {QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + lineStart, end - lineStart),
             measure(chars.mid(lineStart, end - lineStart), glyphs)});
    };
    qsizetype i = 0;
    while (i < chars.size()) {
        const char32_t c = chars[i];
        if (i > lineStart && allowed[size_t(i)])
            lastBreak = i;
        const double advance = glyphs.glyph(c).advance;
        // Spaces may stand past the limit: a break after them drops them.
        if (width + advance <= limit || i == lineStart || c == U' ') {
            width += advance;
            ++i;
            continue;
        }
        qsizetype end = lastBreak > lineStart ? lastBreak : i;
        i = end;
        while (end > lineStart && chars[end - 1] == U' ')
            --end;
        pushLine(end);
        while (i < chars.size() && chars[i] == U' ')
            ++i;
        lineStart = i;
        lastBreak = -1;
        width = 0;
    }
    if (lineStart < chars.size() || out.size() == before)
        pushLine(chars.size());
}

// Ends a line in the cut mark, dropping as many of its last characters as
// the mark needs room for.
void markCut(Piece& piece, double limit, FontGlyphs& glyphs) {
    const double mark = measure(ReportCutMark.toUcs4(), glyphs);
    QList<uint> chars = piece.text.toUcs4();
    double width = measure(chars, glyphs);
    while (!chars.isEmpty() && width + mark > limit) {
        chars.removeLast();
        width = measure(chars, glyphs);
    }
    piece.text = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size()) + ReportCutMark;
    piece.width = width + mark;
}

} // namespace

double measureReportText(const ReportFontSpec& font, const QString& text) {
    return measure(text.toUcs4(), glyphsFor(font));
}

std::vector<PreparedTextLine> layoutBoxText(const ReportObject& object, const QRectF& rect, const QString& text,
                                            bool* cut) {
    if (cut)
        *cut = false;
    std::vector<PreparedTextLine> lines;
    if (text.isEmpty())
        return lines;
    FontGlyphs& glyphs = glyphsFor(object.font);
    const double inset = 2 + (object.frame.sides != FrameNone ? object.frame.width / 2 : 0);
    const double innerWidth = rect.width() - 2 * inset;

    std::vector<Piece> pieces;
    for (const QString& paragraph : splitTextLines(text)) {
        if (object.wrap)
            wrapParagraph(paragraph, innerWidth, glyphs, pieces);
        else
            pieces.push_back({paragraph, measure(paragraph.toUcs4(), glyphs)});
    }

    const int height = object.font.height();
    const double pitch = height + 2;
    const double block = pitch * static_cast<double>(pieces.size());
    // A middle block is centred also when it is taller than its box.
    const double top =
        object.vAlign == ReportVAlign::Middle ? rect.top() + (rect.height() - block) / 2 : rect.top() + 1;
    // The lines whose characters stay within the box and its overhang.
    struct Slot {
        size_t piece;
        double charTop;
    };
    std::vector<Slot> slots;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const double charTop = top + 1 + pitch * static_cast<double>(i);
        if (charTop + height > rect.bottom() + ReportTextOverhang)
            break;
        if (charTop >= rect.top() - ReportTextOverhang)
            slots.push_back({i, charTop});
    }
    // Text that is cut keeps its lines inside the box only, so that no frame
    // runs through a line, and says where it stops.
    const bool isCut = slots.size() < pieces.size();
    if (isCut) {
        while (slots.size() > 1 && slots.back().charTop + height > rect.bottom())
            slots.pop_back();
        if (!slots.empty())
            markCut(pieces[slots.back().piece], innerWidth, glyphs);
    }
    for (const Slot& slot : slots) {
        const Piece& piece = pieces[slot.piece];
        double x = rect.left() + inset;
        if (object.hAlign == ReportHAlign::Centre)
            x += (innerWidth - piece.width) / 2;
        else if (object.hAlign == ReportHAlign::Right)
            x += innerWidth - piece.width;
        lines.push_back({QPointF(x, slot.charTop + ReportBaselineFactor * height), piece.text, piece.width});
    }
    if (cut)
        *cut = isCut;
    return lines;
}

QList<QGlyphRun> reportGlyphRuns(const ReportFontSpec& font, const QString& text,
                                 std::vector<std::u32string>* characters) {
    FontGlyphs& glyphs = glyphsFor(font);
    QList<QGlyphRun> runs;
    int face = -1;
    QList<quint32> indexes;
    QList<QPointF> positions;
    std::u32string drawn;
    if (characters)
        characters->clear();
    const auto endRun = [&] {
        if (indexes.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(glyphs.face(face));
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        runs.push_back(run);
        indexes.clear();
        positions.clear();
        if (characters)
            characters->push_back(std::move(drawn));
        drawn.clear();
    };
    double x = 0;
    for (const uint c : text.toUcs4()) {
        const CharGlyph& g = glyphs.glyph(c);
        if (g.face >= 0) {
            if (g.face != face) {
                endRun();
                face = g.face;
            }
            indexes.push_back(g.glyph);
            positions.push_back(QPointF(x * ReportFontScale, 0));
            if (characters)
                drawn.push_back(c);
        }
        x += g.advance;
    }
    endRun();
    return runs;
}
