#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class PdfTextLayer;
class QIODevice;

// One bookmark of a PDF's outline: its title and the page it opens (from 0), with its own entries under it.
struct PdfOutlineEntry {
    QString title;
    int page = 0;
    std::vector<PdfOutlineEntry> children;
};

namespace PdfOutline {

// Writes a copy of the PDF file `source` to `target` with the given outline in
// place of any it had, entries shown closed, and the fonts' text layer named as
// `text` says. Page contents are copied as they are (no recompression).
// Returns false when the target refused a write (a full disk, say). Raises
// DataError when the source cannot be read as a PDF or an entry names a page
// it does not have. While writing, keepGoing is asked at the start and then
// every 50 ms or so; when it returns false the writing stops and false is
// returned.
bool writeWithOutline(const QString& source, QIODevice& target, const std::vector<PdfOutlineEntry>& outline,
                      const PdfTextLayer& text, const std::function<bool()>& keepGoing = {});

// The same for a PDF held in memory, written without an outline.
bool writeWithText(const QByteArray& source, QIODevice& target, const PdfTextLayer& text,
                   const std::function<bool()>& keepGoing = {});

} // namespace PdfOutline
