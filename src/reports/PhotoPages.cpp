#include "reports/PhotoPages.h"

#include "reports/ReportText.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

ReportFontSpec fontOf(int points, bool bold = false) {
    ReportFontSpec font;
    font.face = QStringLiteral("宋体");
    font.points = points;
    font.bold = bold;
    return font;
}

// The picture at no more than PrintedPhotoEdge pixels on its long edge, as JPEG.
QByteArray printable(const QByteArray& jpeg) {
    QBuffer source;
    source.setData(jpeg);
    QImageReader reader(&source, "JPEG");
    const QSize own = reader.size();
    if (!own.isValid())
        return {};
    if (std::max(own.width(), own.height()) <= PrintedPhotoEdge)
        return jpeg;
    reader.setScaledSize(own.scaled(PrintedPhotoEdge, PrintedPhotoEdge, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&target, "JPEG", 85))
        return {};
    return out;
}

PreparedItem textItem(const QRectF& rect, const QString& text, const ReportFontSpec& font, ReportHAlign align) {
    ReportObject object;
    object.font = font;
    object.hAlign = align;
    object.vAlign = ReportVAlign::Top;
    PreparedItem item;
    item.rect = rect;
    item.font = font;
    item.text = text;
    item.lines = LayoutBoxText(object, rect, text);
    return item;
}

} // namespace

std::vector<PreparedPage> PhotoPages(const ReportPageSetup& setup, const QString& dayText,
                                     const QList<PrintedPhoto>& photos) {
    std::vector<PreparedPage> pages;
    const int across = setup.pageWidth() > setup.pageHeight() ? 3 : 2;
    const int down = PhotosPerPage / across;
    const double left = setup.marginLeft;
    const double top = setup.marginTop;
    const double width = setup.pageWidth() - setup.marginLeft - setup.marginRight;
    const double height = setup.pageHeight() - setup.marginTop - setup.marginBottom;
    const ReportFontSpec heading = fontOf(14, true);
    const ReportFontSpec caption = fontOf(10);
    const double headHeight = heading.height() * 2.0;
    const double cellWidth = width / across;
    const double cellHeight = (height - headHeight) / down;
    const double pad = 6;
    const double textHeight = (caption.height() + 2) * 3 + 4; // two lines of caption, one of date
    const QString head = QStringLiteral("施工照片　") + dayText;

    for (qsizetype i = 0; i < photos.size(); ++i) {
        const int slot = int(i % PhotosPerPage);
        if (slot == 0) {
            pages.push_back(PreparedPage::ofPaper(setup));
            pages.back().items.push_back(
                textItem(QRectF(left, top, width, headHeight), head, heading, ReportHAlign::Centre));
        }
        const PrintedPhoto& photo = photos.at(i);
        const double x = left + (slot % across) * cellWidth;
        const double y = top + headHeight + (slot / across) * cellHeight;
        PreparedItem picture;
        picture.kind = ReportObject::Kind::Image;
        picture.rect = QRectF(x + pad, y + pad, cellWidth - 2 * pad, cellHeight - 2 * pad - textHeight);
        picture.frame.sides = FrameAll;
        picture.frame.width = 0.5;
        picture.frame.colour = QColor(160, 160, 160);
        picture.image = printable(photo.jpeg);
        std::vector<PreparedItem>& items = pages.back().items;
        items.push_back(std::move(picture));
        const QRectF textBox(x + pad, y + cellHeight - pad - textHeight, cellWidth - 2 * pad, textHeight);
        QString under = photo.caption.isEmpty() ? QString() : photo.caption + QLatin1Char('\n');
        under += QStringLiteral("日期：") + dayText;
        if (photo.taken.isValid())
            under += QStringLiteral("　拍摄：") + photo.taken.toString(QStringLiteral("HH:mm"));
        items.push_back(textItem(textBox, under, caption, ReportHAlign::Centre));
    }
    return pages;
}
