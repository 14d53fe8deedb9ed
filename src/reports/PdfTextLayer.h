#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPDF;
class QPDFObjectHandle;

// The text each font of a finished PDF gives back for its glyphs, as they were
// drawn. Qt's PDF writer names a glyph in a font's ToUnicode table by the
// lowest code point of the basic plane that the face maps to it: a glyph that
// several code points share comes back as the wrong one (工 as the radical ⼯,
// 页 as ⻚, the space as TAB), and a glyph only characters beyond the basic
// plane have comes back as nothing. This knows, for every face drawn with, the
// character drawn most with each glyph, and rewrites the tables to name it.
//
// It holds no font objects, so that a PDF can be rewritten on any thread.
class PdfTextLayer {
public:
    // Rewrites the ToUnicode table of every font of the document that one of
    // the faces drew; a font none of them explains is left as it is. Reads
    // the fonts and their tables only, no page contents.
    void applyTo(QPDF& pdf) const;

private:
    friend class DrawnText;

    struct Face {
        QByteArray postscriptName;
        // The glyphs in the order they were first drawn, after glyph 0: the
        // order in which the writer numbers the glyphs of its font.
        std::vector<quint32> order;
        // The character to give back for each glyph drawn.
        QHash<quint32, char32_t> text;
        // Each code point the face maps to a glyph drawn, with that glyph.
        QHash<char32_t, quint32> glyphOf;
    };

    // The table of texts by code mended as the face drew them; none when the
    // face does not explain the table. When each code point the table names
    // is that of the glyph drawn in the code's place of the order, every code
    // of the order gets the text of its glyph (a glyph the writer found no
    // code point for, too); else, when each code point the table names has a
    // glyph drawn, each code gets the text of that glyph. sameName: the font
    // bears the face's name.
    static std::optional<std::map<int, QString>> mendedBy(const Face& face, const std::map<int, QString>& texts,
                                                          bool sameName);
    void mendFont(QPDFObjectHandle font) const;

    std::vector<Face> m_faces;
};

// Gathers, while pages are painted, which character was drawn with which glyph
// of which face, for the text layer of the PDF they are painted into.
class DrawnText {
public:
    // characters[i] was drawn with glyphs[i] of face.
    void add(const QRawFont& face, const QList<quint32>& glyphs, std::u32string_view characters);

    // The text layer of what was drawn. Asks the faces for their character
    // maps, so it is made on the thread that painted.
    PdfTextLayer textLayer() const;

private:
    struct Drawn {
        qint64 count = 0;
        qint64 first = 0; // when the character was first drawn with the glyph
    };
    struct Face {
        QRawFont raw; // one of the sizes drawn; glyphs are the same at every size
        QByteArray postscriptName;
        QByteArray head; // tells apart two files that give one name
        std::vector<quint32> order{0};
        std::unordered_set<quint32> seen{0};
        // Keyed by glyph and character.
        std::unordered_map<quint64, Drawn> drawn;
    };

    Face& faceOf(const QRawFont& raw);

    std::vector<Face> m_faces;
    // Every raw font drawn with (one per face and size) and its face.
    std::vector<std::pair<QRawFont, size_t>> m_raws;
    size_t m_lastRaw = 0;
    qint64 m_drawn = 0;
};
