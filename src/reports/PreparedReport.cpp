/*
 * Writes a prepared report to a device as one versioned QDataStream record, and reads it back with
 * a check at each step. save writes the magic, the version, each page with its items, then the cut
 * boxes. readReport reads them in that same order and throws a private LoadError on any failure,
 * which load turns into a DataError naming the file. saveToFile goes through QSaveFile, so a
 * failed save never replaces an existing file. The file also builds the font a box is drawn in, an
 * empty page for a given paper, and the slot of a laid-out line.
 */
#include "reports/PreparedReport.h"

#include "core/DataError.h"
#include "reports/Fonts.h"

#include <QDataStream>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>

namespace {

// "QLPR": the first four bytes of every prepared-report file.
constexpr quint32 Magic = 0x514C5052;
// This is the version written. load accepts every version from OldestVersion up to this one, so
// raising it means adding a version branch in readItem and readReport.
constexpr quint32 Version = 3;
// Files of version 1 have no list of cut boxes, files of version 1 and 2 no
// image items.
constexpr quint32 OldestVersion = 1;
// Pinning the stream version keeps the encoding of QString, QRectF, QColor and the other Qt types
// fixed, whatever Qt the program runs on.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;

// NotOurs means the header is short or the magic is wrong; OtherVersion carries the version read
// so the message can show it; Damaged covers everything after the header.
enum class LoadFailure { NotOurs, OtherVersion, Damaged };

struct LoadError {
    LoadFailure failure;
    quint32 version = 0;
};

// The field order here must match readItem exactly. The image bytes are written only for image
// items, and readItem reads them only for image items in files of version 3 or later.
void writeItem(QDataStream& out, const PreparedItem& item) {
    out << qint32(item.kind) << item.name << item.rect;
    out << qint32(item.frame.sides) << item.frame.width << item.frame.colour;
    out << item.fill;
    out << item.font.face << qint32(item.font.points) << item.font.bold << item.font.colour;
    out << item.text << quint32(item.lines.size());
    for (const PreparedTextLine& line : item.lines)
        out << line.pos << line.text << line.width;
    if (item.kind == ReportObject::Kind::Image)
        out << item.image;
}

// Reads a count of following records; a stream that has run dry stops any loop over it.
quint32 readCount(QDataStream& in) {
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        throw LoadError{LoadFailure::Damaged};
    return count;
}

void checkStream(const QDataStream& in) {
    if (in.status() != QDataStream::Ok)
        throw LoadError{LoadFailure::Damaged};
}

PreparedItem readItem(QDataStream& in, quint32 version) {
    PreparedItem item;
    qint32 kind = 0;
    qint32 sides = 0;
    qint32 points = 0;
    in >> kind >> item.name >> item.rect;
    in >> sides >> item.frame.width >> item.frame.colour;
    in >> item.fill;
    in >> item.font.face >> points >> item.font.bold >> item.font.colour;
    in >> item.text;
    // Every fixed field is read before any is checked. One status test covers them all because
    // QDataStream keeps its first failure status.
    checkStream(in);
    // An image kind is accepted only from version 3 on; in an older file it counts as damage.
    const bool image = kind == qint32(ReportObject::Kind::Image) && version >= 3;
    if (kind != qint32(ReportObject::Kind::Text) && kind != qint32(ReportObject::Kind::Line) && !image)
        throw LoadError{LoadFailure::Damaged};
    // sides must lie between FrameNone and FrameAll; any other value means the bytes are not a
    // valid item.
    if (sides < FrameNone || sides > FrameAll)
        throw LoadError{LoadFailure::Damaged};
    item.kind = ReportObject::Kind(kind);
    item.frame.sides = sides;
    item.font.points = points;
    // Every kind carries a line list, since writeItem writes the count for all of them.
    const quint32 lines = readCount(in);
    for (quint32 i = 0; i < lines; ++i) {
        PreparedTextLine line;
        in >> line.pos >> line.text >> line.width;
        checkStream(in);
        item.lines.push_back(std::move(line));
    }
    // The image bytes follow the lines, in the order writeItem writes them.
    if (image) {
        in >> item.image;
        checkStream(in);
    }
    return item;
}

PreparedReport readReport(QIODevice& device) {
    QDataStream in(&device);
    in.setVersion(StreamVersion);
    quint32 magic = 0;
    quint32 version = 0;
    in >> magic >> version;
    // A stream too short to hold the header is reported as "not a report file", not as damage.
    if (in.status() != QDataStream::Ok || magic != Magic)
        throw LoadError{LoadFailure::NotOurs};
    // For example, a file of version 4 is refused here, and describe then names version 4 in its
    // message.
    if (version < OldestVersion || version > Version)
        throw LoadError{LoadFailure::OtherVersion, version};

    PreparedReport report;
    const quint32 pages = readCount(in);
    for (quint32 p = 0; p < pages; ++p) {
        PreparedPage page;
        qint32 width = 0;
        qint32 height = 0;
        qint32 paperWidth = 0;
        qint32 paperHeight = 0;
        in >> width >> height >> paperWidth >> paperHeight >> page.landscape;
        checkStream(in);
        page.width = width;
        page.height = height;
        page.paperWidth = paperWidth;
        page.paperHeight = paperHeight;
        const quint32 items = readCount(in);
        for (quint32 i = 0; i < items; ++i)
            page.items.push_back(readItem(in, version));
        report.pages.push_back(std::move(page));
    }
    // Files of version 1 end after the pages, so no cut count is read from them.
    const quint32 cuts = version >= 2 ? readCount(in) : 0;
    for (quint32 i = 0; i < cuts; ++i) {
        PreparedCut cut;
        qint32 page = 0;
        qint32 item = 0;
        in >> page >> item >> cut.row >> cut.caption;
        checkStream(in);
        // A cut must point at an item already read. This guarantees that
        // report.pages[page].items[item] exists for every cut loaded.
        if (page < 0 || quint32(page) >= pages || item < 0 || size_t(item) >= report.pages[size_t(page)].items.size())
            throw LoadError{LoadFailure::Damaged};
        cut.page = page;
        cut.item = item;
        report.cuts.push_back(std::move(cut));
    }
    // Bytes left after the last cut mean the file is not what save wrote, so it is rejected as a
    // whole rather than partly loaded.
    if (!in.atEnd())
        throw LoadError{LoadFailure::Damaged};
    return report;
}

// The Damaged message is also the fallback after the switch.
QString describe(const LoadError& error, const QString& file) {
    switch (error.failure) {
    case LoadFailure::NotOurs:
        return QStringLiteral("“%1”不是报表文件。").arg(file);
    case LoadFailure::OtherVersion:
        return QStringLiteral("报表文件“%1”的版本（%2）不受支持。").arg(file).arg(error.version);
    case LoadFailure::Damaged:
        break;
    }
    return QStringLiteral("报表文件“%1”已损坏或不完整。").arg(file);
}

// Gives error messages the file's name when the device is a file, and a generic label otherwise.
QString deviceName(const QIODevice& device) {
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QStringLiteral("报表数据");
}

} // namespace

void PreparedReport::save(QIODevice& device) const {
    QDataStream out(&device);
    out.setVersion(StreamVersion);
    out << Magic << Version << quint32(pages.size());
    for (const PreparedPage& page : pages) {
        out << qint32(page.width) << qint32(page.height) << qint32(page.paperWidth) << qint32(page.paperHeight)
            << page.landscape << quint32(page.items.size());
        for (const PreparedItem& item : page.items)
            writeItem(out, item);
    }
    out << quint32(cuts.size());
    for (const PreparedCut& cut : cuts)
        out << qint32(cut.page) << qint32(cut.item) << cut.row << cut.caption;
    // One status test at the end is enough, because QDataStream keeps its first failure status
    // through the later writes.
    if (out.status() != QDataStream::Ok)
        throw DataError(QStringLiteral("无法写入“%1”。").arg(deviceName(device)));
}

PreparedReport PreparedReport::load(QIODevice& device) {
    try {
        return readReport(device);
    } catch (const LoadError& error) {
        // LoadError never leaves this file: callers only ever see DataError.
        throw DataError(describe(error, deviceName(device)));
    }
}

void PreparedReport::saveToFile(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("无法写入文件“%1”。").arg(path));
    // If save throws, commit is never reached and the uncommitted QSaveFile is discarded, so the
    // file at path keeps its old contents.
    save(file);
    if (!file.commit())
        throw DataError(QStringLiteral("无法写入文件“%1”。").arg(path));
}

PreparedReport PreparedReport::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("无法打开文件“%1”。").arg(path));
    return load(file);
}

QFont reportFont(const ReportFontSpec& style, int scale) {
    // The size passed is the character height in report units times scale. For example, a height
    // of 5 units at ReportFontScale 16 gives 80.
    QFont font = Fonts::font(style.face, style.height() * scale, style.bold ? QFont::Bold : QFont::Normal);
    // Turning off hinting and kerning keeps advances proportional to size, so widths measured at
    // the large scale agree with the text as drawn.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

PreparedPage PreparedPage::ofPaper(const ReportPageSetup& setup) {
    PreparedPage page;
    page.width = setup.pageWidth();
    page.height = setup.pageHeight();
    page.paperWidth = setup.paperWidth;
    page.paperHeight = setup.paperHeight;
    page.landscape = setup.landscape;
    return page;
}

QRectF preparedLineRect(const PreparedItem& item, const PreparedTextLine& line) {
    const double height = item.font.height();
    // Worked example: a font height of 10 and a baseline at y 50 give a slot top of 50 − 1 − 8.8 =
    // 40.2 and a slot height of 12.
    const double top = line.pos.y() - 1 - ReportBaselineFactor * height;
    return QRectF(line.pos.x(), top, line.width, height + 2);
}
