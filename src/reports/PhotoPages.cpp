#include "reports/PhotoPages.h"

#include "core/DateText.h"
#include "reports/PageComposer.h"

#include "core/DataError.h"
#include "media/PictureReader.h"
#include "store/JpegHeader.h"

#include <QBuffer>
#include <QImage>

namespace {

// The picture at no more than PrintedPhotoEdge pixels on its long edge, as
// JPEG; empty when it is no picture the diary could have stored.
QByteArray printable(const QByteArray& jpeg) {
    PictureReader reader(jpeg, QStringLiteral("照片"));
    const QSize own = reader.size();
    if (reader.format() != "jpeg" || !own.isValid())
        return {};
    // Small enough as it is: the renderer decodes it through the same reader.
    if (std::max(own.width(), own.height()) <= PrintedPhotoEdge)
        return jpeg;
    reader.setLargestEdge(JpegHeader::StoredImageEdge);
    reader.setScaledEdge(PrintedPhotoEdge);
    QImage picture;
    try {
        picture = reader.read();
    } catch (const DataError&) {
        return {};
    }
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    if (!picture.save(&target, "JPEG", 85))
        return {};
    return out;
}

} // namespace

std::vector<PreparedPage> photoPages(const ReportPageSetup& setup, const QString& dayText,
                                     const QList<PrintedPhoto>& photos) {
    std::vector<PreparedPage> pages;
    const int across = setup.pageWidth() > setup.pageHeight() ? 3 : 2;
    const int down = PhotosPerPage / across;
    const double left = setup.marginLeft;
    const double top = setup.marginTop;
    const double width = setup.pageWidth() - setup.marginLeft - setup.marginRight;
    const double height = setup.pageHeight() - setup.marginTop - setup.marginBottom;
    const ReportFontSpec heading = pageFont(QStringLiteral("宋体"), 14, true);
    const ReportFontSpec caption = pageFont(QStringLiteral("宋体"), 10);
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
                preparedTextBox(QRectF(left, top, width, headHeight), head, heading, ReportHAlign::Centre));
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
        // The moment the photo was taken, when the picture told it: it may be
        // another day than the one it is filed under, which the heading names.
        if (photo.taken.isValid())
            under += QStringLiteral("拍摄：") + shortDateText(photo.taken.date()) + QLatin1Char(' ') +
                     photo.taken.toString(QStringLiteral("HH:mm"));
        else
            under += QStringLiteral("日期：") + dayText;
        items.push_back(preparedTextBox(textBox, under, caption, ReportHAlign::Centre));
    }
    return pages;
}
