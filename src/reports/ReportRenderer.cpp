#include "reports/ReportRenderer.h"

#include "core/DataError.h"
#include "media/PictureReader.h"
#include "reports/PdfOutline.h"
#include "reports/PdfTextLayer.h"
#include "reports/ReportText.h"
#include "reports/TickingDevice.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cmath>
#include <numeric>

namespace {

// Resolution of written PDF files; the painter is scaled to report units on top.
constexpr int PdfResolution = 1200;

// A pen of `width` units that never gets thinner than one device pixel.
QPen framePen(const QPainter& painter, const QColor& colour, double width, Qt::PenStyle style) {
    const QTransform& device = painter.deviceTransform();
    const double pixelsPerUnit =
        std::min(std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()));
    QPen pen(colour, width * pixelsPerUnit < 1 ? 0 : width, style, Qt::SquareCap, Qt::MiterJoin);
    pen.setCosmetic(width * pixelsPerUnit < 1);
    return pen;
}

// The box text is cut at: the box, widened above and below by the overhang.
QRectF textClip(const PreparedItem& item) {
    return item.rect.adjusted(0, -ReportTextOverhang, 0, ReportTextOverhang);
}

bool linesFit(const PreparedItem& item) {
    const QRectF clip = textClip(item);
    for (const PreparedTextLine& line : item.lines) {
        if (!clip.contains(preparedLineRect(item, line).adjusted(0, 1, 0, -1)))
            return false;
    }
    return true;
}

void paintText(QPainter& painter, const PreparedItem& item, DrawnText* drawn) {
    if (item.lines.empty())
        return;
    painter.save();
    // Lines that run over the box are cut at its edges; most fit, and need no clip.
    if (!linesFit(item))
        painter.setClipRect(textClip(item), Qt::IntersectClip);
    // Glyphs are placed at ReportFontScale times the unit, as they were measured.
    painter.scale(1.0 / ReportFontScale, 1.0 / ReportFontScale);
    painter.setPen(item.font.colour);
    std::vector<std::u32string> characters;
    for (const PreparedTextLine& line : item.lines) {
        const QList<QGlyphRun> runs = reportGlyphRuns(item.font, line.text, drawn ? &characters : nullptr);
        for (qsizetype i = 0; i < runs.size(); ++i) {
            painter.drawGlyphRun(line.pos * ReportFontScale, runs[i]);
            if (drawn)
                drawn->add(runs[i].rawFont(), runs[i].glyphIndexes(), characters[size_t(i)]);
        }
    }
    painter.restore();
}

void paintFrame(QPainter& painter, const PreparedItem& item) {
    if (item.frame.sides == FrameNone)
        return;
    painter.setPen(framePen(painter, item.frame.colour, item.frame.width, Qt::SolidLine));
    const QRectF& r = item.rect;
    if (item.frame.sides & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frame.sides & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (item.frame.sides & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (item.frame.sides & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// A picture is decoded at the size it takes on the device, and never larger
// than MaxImageEdge pixels, so that a photo costs what it shows.
constexpr int MaxImageEdge = 1600;

void paintImage(QPainter& painter, const PreparedItem& item) {
    PictureReader reader(item.image, QStringLiteral("图片"));
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty())
        return;
    const QRectF box = painter.transform().mapRect(item.rect);
    const QSize target =
        own.scaled(box.size().toSize().boundedTo(QSize(MaxImageEdge, MaxImageEdge)), Qt::KeepAspectRatio);
    reader.setScaledEdge(std::max({target.width(), target.height(), 1}));
    QImage picture;
    try {
        picture = reader.read();
    } catch (const DataError&) {
        return; // no picture, one too large or damaged: the box stays empty
    }
    const QSizeF shown = QSizeF(own).scaled(item.rect.size(), Qt::KeepAspectRatio);
    const QRectF place(item.rect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(place, picture);
    painter.restore();
}

void paintItem(QPainter& painter, const PreparedItem& item, DrawnText* drawn) {
    if (item.kind == ReportObject::Kind::Image) {
        paintImage(painter, item);
        paintFrame(painter, item);
        return;
    }
    if (item.kind == ReportObject::Kind::Line) {
        painter.setPen(framePen(painter, Qt::black, 1, Qt::DotLine));
        painter.drawLine(item.rect.topLeft(), QPointF(item.rect.left(), item.rect.bottom()));
        return;
    }
    if (item.fill.isValid())
        painter.fillRect(item.rect, item.fill);
    paintText(painter, item, drawn);
    paintFrame(painter, item);
}

// The memory pages are painted into before they go to their file.
using PagesBuffer = TickingDevice<QBuffer>;

} // namespace

void ReportRenderer::paintPage(QPainter& painter, const PreparedPage& page, DrawnText* drawn) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const PreparedItem& item : page.items)
        paintItem(painter, item, drawn);
    painter.restore();
}

void ReportRenderer::scaleToUnits(QPainter& painter, double dotsPerInchX, double dotsPerInchY) {
    painter.scale(dotsPerInchX / ReportUnits::PerInch, dotsPerInchY / ReportUnits::PerInch);
}

// Pages without a paper size take their own size.
QPageLayout ReportRenderer::pageLayout(const PreparedPage& page) {
    const double mmPerUnit = 25.4 / ReportUnits::PerInch;
    const double width = page.paperWidth > 0 ? page.paperWidth / 10.0 : page.width * mmPerUnit;
    const double height = page.paperHeight > 0 ? page.paperHeight / 10.0 : page.height * mmPerUnit;
    const bool landscape = width > height;
    const QPageSize size(QSizeF(std::min(width, height), std::max(width, height)), QPageSize::Millimeter);
    QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    // Printers keep margins they cannot print in; the full page mode still counts from the edge.
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

ReportRenderer::PaintResult ReportRenderer::paintPages(QPagedPaintDevice& device, const PageSource& pages,
                                                       const Progress& progress, DrawnText* drawn) {
    const PreparedPage* page = pages();
    // The layouts are full-page ones: the painter starts at the paper's corner, as the units do.
    if (page)
        device.setPageLayout(pageLayout(*page));
    QPainter painter;
    if (!painter.begin(&device))
        return PaintResult::Failed;
    for (int done = 0; page; page = pages()) {
        if (done++ > 0) {
            device.setPageLayout(pageLayout(*page));
            if (!device.newPage()) {
                painter.end();
                return PaintResult::Failed;
            }
        }
        painter.save();
        scaleToUnits(painter, device.logicalDpiX(), device.logicalDpiY());
        paintPage(painter, *page, drawn);
        painter.restore();
        if (progress && !progress(done)) {
            painter.end();
            return PaintResult::Stopped;
        }
    }
    return painter.end() ? PaintResult::Done : PaintResult::Failed;
}

ReportRenderer::PaintResult ReportRenderer::paintPages(QPagedPaintDevice& device, const PreparedReport& report,
                                                       const std::vector<int>& order, const Progress& progress,
                                                       DrawnText* drawn) {
    size_t next = 0;
    return paintPages(
        device,
        [&]() -> const PreparedPage* { return next < order.size() ? &report.pages[size_t(order[next++])] : nullptr; },
        progress, drawn);
}

void ReportRenderer::setUpPdfWriter(QPdfWriter& writer) {
    writer.setResolution(PdfResolution);
    writer.setCreator(QStringLiteral("Quillon"));
}

bool ReportRenderer::writePdf(const PreparedReport& report, const QString& path, const Progress& progress) {
    const auto failed = [&path] { return DataError(QStringLiteral("无法写入文件“%1”。").arg(path)); };
    // Written under a temporary name and renamed at the end, so that a failed
    // or stopped writing leaves no half-written file and an earlier file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    // The pages are painted in memory first; the file gets them with the text
    // layer named as they were drawn. After the last page, while the writer
    // finishes and the file is written, progress is told the last page again
    // now and then, so that a window stays live; it cannot stop the writer,
    // but the file is dropped when it asked to.
    const int pageCount = int(report.pages.size());
    bool stopped = false;
    const auto finishing = [&] {
        stopped = stopped || (progress && !progress(pageCount));
        return !stopped;
    };
    PagesBuffer pages;
    pages.open(QIODevice::WriteOnly);
    DrawnText drawn;
    {
        QPdfWriter writer(&pages);
        setUpPdfWriter(writer);
        std::vector<int> order(report.pages.size());
        std::iota(order.begin(), order.end(), 0);
        const auto paintProgress = [&](int done) {
            if (done == pageCount)
                pages.setTick(finishing);
            return progress(done);
        };
        switch (paintPages(writer, report, order, progress ? Progress(paintProgress) : Progress(), &drawn)) {
        case PaintResult::Stopped:
            return false;
        case PaintResult::Failed:
            throw failed();
        case PaintResult::Done:
            break;
        }
    }
    pages.setTick({});
    const bool whole = !stopped && PdfOutline::writeWithText(pages.data(), file, drawn.textLayer(), finishing);
    if (stopped)
        return false;
    if (!whole || !file.commit())
        throw failed();
    return true;
}
