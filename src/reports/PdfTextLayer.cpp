/*
 * Rewrites the ToUnicode tables of a PDF's Type0 fonts so that copied or searched text matches
 * what the program drew. DrawnText records each glyph and character pair drawn with a face,
 * counting uses and noting the order in which glyphs first appear. textLayer turns that record
 * into one PdfTextLayer::Face per face: a preferred character for each glyph and a map from
 * characters to glyphs, widened by the face's own character map over the basic plane. applyTo then
 * parses each font's CMap with CMapReader, asks mendedBy which face explains it, and writes a
 * replacement with writeCMap when the text changes. All add calls must come before textLayer,
 * whose result applyTo uses.
 */
#include "reports/PdfTextLayer.h"

#include <QString>
#include <QtEndian>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <optional>
#include <set>

namespace {

// A font's ToUnicode table: the text of each two-byte code.
using CodeTexts = std::map<int, QString>;

// The PostScript name in a face's naming table, which the PDF writer gives its font.
QByteArray postscriptNameOf(const QRawFont& raw) {
    // The naming table starts with a 6-byte header (format, record count at offset 2, string
    // storage offset at 4), followed by 12-byte records.
    const QByteArray table = raw.fontTable("name");
    const auto u16 = [&table](qsizetype at) {
        // Reads a big-endian 16-bit value; gives 0 when the two bytes lie past the table's end, so
        // a short table reads as zeros.
        return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : 0;
    };
    if (table.size() < 6)
        return {};
    const int count = u16(2);
    const qsizetype strings = u16(4);
    QByteArray best;
    int bestRank = 0;
    for (int i = 0; i < count; ++i) {
        // Within each record, the platform is at +0, the name ID at +6, the length at +8 and the
        // offset into string storage at +10; record 2, for example, starts at byte 30.
        const qsizetype record = 6 + 12 * qsizetype(i);
        const int platform = u16(record);
        const qsizetype length = u16(record + 8);
        const qsizetype start = strings + u16(record + 10);
        // Only name ID 6, the PostScript name, whose bytes must lie wholly inside the table.
        if (u16(record + 6) != 6 || start + length > table.size())
            continue;
        // Windows and Unicode names are UTF-16, Macintosh ones single bytes.
        const int rank = platform == 3 ? 3 : platform == 1 ? 2 : platform == 0 ? 1 : 0;
        // The comparison is strict, so the first record of the best platform wins, and Windows
        // beats Macintosh, which beats Unicode.
        if (rank <= bestRank)
            continue;
        const QByteArray bytes = table.mid(start, length);
        if (platform == 1) {
            best = bytes;
        } else {
            QString name;
            // Takes big-endian UTF-16 pairs; an odd trailing byte is dropped.
            for (qsizetype k = 0; k + 1 < bytes.size(); k += 2)
                name += QChar(qFromBigEndian<quint16>(bytes.constData() + k));
            best = name.toLatin1();
        }
        bestRank = rank;
    }
    // "My Font", for example, becomes "My_Font".
    return best.replace(' ', '_');
}

// Reads the codes and texts of a ToUnicode CMap with two-byte codes, as PDF
// writers make them (bfchar and bfrange entries); none when it has others.
class CMapReader {
public:
    explicit CMapReader(const QByteArray& data) : m_data(data) {}

    // One malformed entry in any section rejects the whole table, and words outside the known
    // sections are passed over; a CMap with no entries gives an empty table.
    std::optional<CodeTexts> read() {
        CodeTexts texts;
        for (QByteArray word = next(); !word.isNull(); word = next()) {
            if (word == "begincodespacerange") {
                // At the end of the data next() returns a null array, which fails isCode, so an
                // unclosed section is rejected rather than looped over.
                while ((word = next()) != "endcodespacerange") {
                    if (!isCode(word) || !isCode(next()))
                        return std::nullopt;
                }
            } else if (word == "beginbfchar") {
                while ((word = next()) != "endbfchar") {
                    const std::optional<QString> text = textOf(next());
                    if (!isCode(word) || !text)
                        return std::nullopt;
                    // A later entry for the same code replaces an earlier one.
                    texts[codeOf(word)] = *text;
                }
            } else if (word == "beginbfrange") {
                while ((word = next()) != "endbfrange") {
                    if (!readRange(word, texts))
                        return std::nullopt;
                }
            } else if (word == "usecmap" || word == "begincidchar" || word == "begincidrange" ||
                       word == "beginnotdefchar" || word == "beginnotdefrange") {
                // Entries of another kind, or of another table.
                return std::nullopt;
            }
        }
        return texts;
    }

private:
    // One range from its first code on: the codes from low to high take the
    // texts listed, or the one text counted up in its last unit.
    bool readRange(const QByteArray& lowWord, CodeTexts& texts) {
        const QByteArray highWord = next();
        if (!isCode(lowWord) || !isCode(highWord))
            return false;
        const int low = codeOf(lowWord);
        const int high = codeOf(highWord);
        QByteArray word = next();
        if (word == "[") {
            // Array form: <0003> <0005> [<0041> <0042>] gives 3→"A" and 4→"B"; fewer texts than
            // codes is allowed, more is rejected.
            for (int code = low; (word = next()) != "]"; ++code) {
                const std::optional<QString> text = textOf(word);
                if (!text || code > high)
                    return false;
                texts[code] = *text;
            }
            return true;
        }
        const std::optional<QString> first = textOf(word);
        // An empty text is rejected here because there is no last unit to count up.
        if (!first || first->isEmpty() || high < low)
            return false;
        for (int code = low; code <= high; ++code) {
            QString text = *first;
            // <0003> <0005> <0041> gives 3→"A", 4→"B" and 5→"C".
            text.back() = QChar(char16_t(text.back().unicode() + (code - low)));
            texts[code] = text;
        }
        return true;
    }

    // The next word, hex string (kept with its brackets), [ or ]; a null array at the end.
    QByteArray next() {
        while (m_at < m_data.size()) {
            const char c = m_data[m_at];
            if (c == '%') {
                while (m_at < m_data.size() && m_data[m_at] != '\n' && m_data[m_at] != '\r')
                    ++m_at;
            } else if (c == '(') {
                skipString();
            } else if (c == '<' && m_at + 1 < m_data.size() && m_data[m_at + 1] == '<') {
                // A "<<" is stepped over so that a dictionary opening is never read as a hex
                // string.
                m_at += 2; // a dictionary's brackets
            } else if (c == '<') {
                const qsizetype end = m_data.indexOf('>', m_at);
                if (end < 0) {
                    m_at = m_data.size();
                    // An unclosed hex string yields "<", which no check accepts, and ends the
                    // reading.
                    return QByteArrayLiteral("<");
                }
                QByteArray hex = m_data.mid(m_at, end - m_at + 1);
                m_at = end + 1;
                // Inner whitespace is removed, so "<00 41>" becomes "<0041>".
                hex.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
                return hex;
            } else if (c == '[' || c == ']') {
                ++m_at;
                return QByteArray(1, c);
            } else if (isDelimiter(c)) {
                ++m_at;
            } else {
                const qsizetype start = m_at;
                // '/' ends a word without being a delimiter, so "/CMapName" comes out as "/"
                // followed by "CMapName".
                while (m_at < m_data.size() && !isDelimiter(m_data[m_at]) && m_data[m_at] != '/')
                    ++m_at;
                if (m_at == start)
                    ++m_at;
                return m_data.mid(start, m_at - start);
            }
        }
        return {};
    }

    void skipString() {
        // Nested parentheses are counted and a backslash skips the next byte, so "(a\)b)" is
        // passed over as one string.
        int depth = 0;
        for (; m_at < m_data.size(); ++m_at) {
            const char c = m_data[m_at];
            if (c == '\\')
                ++m_at;
            else if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                break;
        }
        // Steps past the closing parenthesis.
        ++m_at;
    }

    static bool isDelimiter(char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0' || c == '<' || c == '>' ||
               c == '[' || c == ']' || c == '(' || c == ')' || c == '{' || c == '}' || c == '%';
    }

    static bool isHex(const QByteArray& word) {
        if (word.size() < 2 || !word.startsWith('<') || !word.endsWith('>'))
            return false;
        for (qsizetype i = 1; i + 1 < word.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(word[i])))
                return false;
        }
        return true;
    }
    // A code is exactly four hex digits inside its brackets.
    static bool isCode(const QByteArray& word) { return isHex(word) && word.size() == 6; }
    static int codeOf(const QByteArray& word) { return word.mid(1, 4).toInt(nullptr, 16); }

    // The UTF-16 text a hex string holds.
    static std::optional<QString> textOf(const QByteArray& word) {
        // Each group of four digits is one UTF-16 unit; "<>" gives an empty text.
        if (!isHex(word) || (word.size() - 2) % 4 != 0)
            return std::nullopt;
        QString text;
        for (qsizetype i = 1; i + 1 < word.size(); i += 4)
            text += QChar(char16_t(word.mid(i, 4).toUInt(nullptr, 16)));
        return text;
    }

    const QByteArray m_data;
    qsizetype m_at = 0;
};

QByteArray writeCMap(const CodeTexts& texts) {
    QByteArray out = "/CIDInit /ProcSet findresource begin\n"
                     "12 dict begin\n"
                     "begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n"
                     "1 begincodespacerange\n"
                     "<0000> <FFFF>\n"
                     "endcodespacerange\n";
    // A block holds at most 100 entries.
    constexpr size_t PerBlock = 100;
    auto entry = texts.begin();
    // Entries go out in ascending code order, because the map is sorted; 250 entries, for example,
    // make blocks of 100, 100 and 50.
    for (size_t left = texts.size(); left > 0;) {
        const size_t block = std::min(left, PerBlock);
        out += QByteArray::number(qulonglong(block)) + " beginbfchar\n";
        for (size_t i = 0; i < block; ++i, ++entry) {
            // Codes and units are written as four uppercase hex digits, so code 10 becomes <000A>.
            out += '<' + QByteArray::number(entry->first, 16).rightJustified(4, '0').toUpper() + "> <";
            for (const QChar unit : entry->second)
                out += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0').toUpper();
            out += ">\n";
        }
        out += "endbfchar\n";
        left -= block;
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}

// The one code point a text holds; none for an empty text, NUL or several characters.
std::optional<char32_t> singleCodePoint(const QString& text) {
    // A surrogate pair counts as one code point here.
    const QList<uint> points = text.toUcs4();
    if (points.size() != 1 || points.front() == 0)
        return std::nullopt;
    return char32_t(points.front());
}

QString textOfGlyph(const QHash<quint32, char32_t>& text, quint32 glyph) {
    // A glyph missing from the map gives the value 0.
    const char32_t c = text.value(glyph);
    return QString::fromUcs4(&c, 1);
}

// A PDF font's name without the tag of a subset ("ABCDEF+").
QByteArray fontName(QPDFObjectHandle font) {
    QPDFObjectHandle name = font.getKey("/BaseFont");
    if (!name.isName())
        return {};
    // Drops the name's leading '/'.
    QByteArray text = QByteArray::fromStdString(name.getName()).mid(1);
    // "ABCDEF+Foo" becomes "Foo"; the six letters before the '+' must all be uppercase.
    if (text.size() > 7 && text[6] == '+' &&
        std::all_of(text.cbegin(), text.cbegin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        text.remove(0, 7);
    return text;
}

} // namespace

// Checks whether `face` explains the table: every code whose text is a single character must name
// a character this face drew. If every such code also equals its glyph's position in face.order,
// the codes are taken as that order, and the result gives each code its glyph's preferred text.
// Otherwise each single-character text is replaced by the preferred text of its own glyph.
std::optional<std::map<int, QString>> PdfTextLayer::mendedBy(const Face& face, const std::map<int, QString>& texts,
                                                             bool sameName) {
    bool inOrder = true;
    bool any = false;
    for (const auto& [code, text] : texts) {
        const std::optional<char32_t> point = singleCodePoint(text);
        if (!point)
            continue;
        any = true;
        const auto glyph = face.glyphOf.constFind(*point);
        if (glyph == face.glyphOf.cend())
            return std::nullopt;
        // With order [g0, g7, g3] and a table {1:"x", 2:"y"}, where x is drawn as g7 and y as g3,
        // the table stays in order.
        inOrder = inOrder && size_t(code) < face.order.size() && face.order[size_t(code)] == *glyph;
    }
    // A table that names nothing (the glyphs drawn only for characters beyond
    // the basic plane) is the face's when the font has its name.
    if (!any && !sameName)
        return std::nullopt;
    CodeTexts mended = texts;
    if (inOrder) {
        // Code 0 is left as the table has it; every other position of the order gets a text,
        // including codes the table did not list.
        for (size_t code = 1; code < face.order.size(); ++code)
            mended[int(code)] = textOfGlyph(face.text, face.order[code]);
        return mended;
    }
    for (auto& [code, text] : mended) {
        if (const std::optional<char32_t> point = singleCodePoint(text))
            text = textOfGlyph(face.text, face.glyphOf.value(*point));
    }
    return mended;
}

void PdfTextLayer::mendFont(QPDFObjectHandle font) const {
    if (!font.isDictionary() || !font.getKey("/Subtype").isNameAndEquals("/Type0"))
        return;
    QPDFObjectHandle table = font.getKey("/ToUnicode");
    if (!table.isStream())
        return;
    // Generalized decoding removes the stream's filters, so the parser sees plain CMap text.
    const std::shared_ptr<Buffer> data = table.getStreamData(qpdf_dl_generalized);
    const std::optional<CodeTexts> texts =
        CMapReader(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize())))
            .read();
    if (!texts)
        return;
    // The face of the font's own name first; any other that explains the
    // table after (the name is the writer's, read another way here).
    const QByteArray name = fontName(font);
    // Faces with the font's own name come first, and `named` counts them, so mendedBy is lenient
    // only for those faces.
    std::vector<const Face*> faces;
    for (const Face& face : m_faces)
        if (face.postscriptName == name)
            faces.push_back(&face);
    const size_t named = faces.size();
    for (const Face& face : m_faces)
        if (face.postscriptName != name)
            faces.push_back(&face);
    for (size_t i = 0; i < faces.size(); ++i) {
        // The first face that explains the table settles the font, even when its mending changes
        // nothing.
        if (const std::optional<CodeTexts> mended = mendedBy(*faces[i], *texts, i < named)) {
            if (*mended != *texts)
                table.replaceStreamData(writeCMap(*mended).toStdString(), QPDFObjectHandle::newNull(),
                                        QPDFObjectHandle::newNull());
            return;
        }
    }
}

// Does nothing when no face was recorded.
void PdfTextLayer::applyTo(QPDF& pdf) const {
    if (m_faces.empty())
        return;
    std::set<QPDFObjGen> done;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        // Reads the resources the page has, inherited ones included, without copying a shared
        // dictionary.
        QPDFObjectHandle resources = QPDFPageObjectHelper(page).getAttribute("/Resources", false);
        QPDFObjectHandle fonts = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
        if (!fonts.isDictionary())
            continue;
        for (auto [key, font] : fonts.ditems()) {
            // An indirect font shared by several pages is mended once; a direct font is mended on
            // every page where it appears.
            if (!font.isIndirect() || done.insert(font.getObjGen()).second)
                mendFont(font);
        }
    }
}

// QRawFont objects are mapped to face indexes; the last one matched is tried first, since
// consecutive calls usually share a font.
DrawnText::Face& DrawnText::faceOf(const QRawFont& raw) {
    if (m_lastRaw < m_raws.size() && m_raws[m_lastRaw].first == raw)
        return m_faces[m_raws[m_lastRaw].second];
    for (size_t i = 0; i < m_raws.size(); ++i) {
        if (m_raws[i].first == raw) {
            m_lastRaw = i;
            return m_faces[m_raws[i].second];
        }
    }
    const QByteArray name = postscriptNameOf(raw);
    const QByteArray head = raw.fontTable("head");
    size_t face = 0;
    // Two raw fonts count as one face when their PostScript name and 'head' table match.
    while (face < m_faces.size() && (m_faces[face].postscriptName != name || m_faces[face].head != head))
        ++face;
    if (face == m_faces.size()) {
        m_faces.emplace_back();
        m_faces.back().raw = raw;
        m_faces.back().postscriptName = name;
        m_faces.back().head = head;
    }
    m_lastRaw = m_raws.size();
    m_raws.emplace_back(raw, face);
    return m_faces[face];
}

void DrawnText::add(const QRawFont& raw, const QList<quint32>& glyphs, std::u32string_view characters) {
    Face& face = faceOf(raw);
    const size_t count = std::min(size_t(glyphs.size()), characters.size());
    for (size_t i = 0; i < count; ++i) {
        const quint32 glyph = glyphs[qsizetype(i)];
        // Key: glyph in the high 32 bits and character in the low 32 bits. A new pair starts with
        // count 0, and `first` set to the running draw count.
        const auto [drawn, isNew] = face.drawn.try_emplace(quint64(glyph) << 32 | characters[i], Drawn{0, m_drawn});
        ++drawn->second.count;
        ++m_drawn;
        // face.order lists glyphs in the order they were first drawn, each once.
        if (isNew && face.seen.insert(glyph).second)
            face.order.push_back(glyph);
    }
}

PdfTextLayer DrawnText::textLayer() const {
    // Every code point of the basic plane, surrogates aside, which the writer looks its glyphs up by.
    QList<QChar> plane;
    // 65536 code points less the 2048 surrogates leaves 63488.
    plane.reserve(0x10000 - 0x800);
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            plane.push_back(QChar(char16_t(c)));
    }
    std::vector<quint32> glyphs(size_t(plane.size()));
    PdfTextLayer layer;
    for (const Face& face : m_faces) {
        PdfTextLayer::Face out;
        out.postscriptName = face.postscriptName;
        out.order = face.order;
        QHash<quint32, Drawn> best;
        for (const auto& [key, drawn] : face.drawn) {
            const quint32 glyph = quint32(key >> 32);
            const char32_t c = char32_t(key & 0xFFFFFFFF);
            const auto known = best.constFind(glyph);
            // Each glyph's text is the character drawn with it most often; on a tie, the one drawn
            // first wins.
            if (known == best.cend() || drawn.count > known->count ||
                (drawn.count == known->count && drawn.first < known->first)) {
                best.insert(glyph, drawn);
                out.text.insert(glyph, c);
            }
            // Keys run in ascending order, glyph first, so a character drawn with several glyphs
            // ends up mapped to the highest-numbered one.
            out.glyphOf.insert(c, glyph);
        }
        // For example, if only 60000 of the 63488 slots come back filled, `found` returns 60000
        // and only those are read.
        int found = int(glyphs.size()); // room on the way in, glyphs found on the way out
        if (face.raw.glyphIndexesForChars(plane.constData(), int(plane.size()), glyphs.data(), &found)) {
            for (int i = 0; i < found && i < plane.size(); ++i) {
                // The face's own mapping replaces the drawn one, but only for glyphs this face
                // actually drew; glyph 0 counts as missing.
                if (glyphs[size_t(i)] != 0 && face.seen.count(glyphs[size_t(i)]) > 0)
                    out.glyphOf.insert(plane[i].unicode(), glyphs[size_t(i)]);
            }
        }
        layer.m_faces.push_back(std::move(out));
    }
    return layer;
}
