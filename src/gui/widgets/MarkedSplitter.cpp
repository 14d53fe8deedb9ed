/*
 * Makes a QSplitter with 7 px handles, each handle a GripHandle carrying the splitter's tooltip.
 * Each handle paints four 48 px lines across its middle, dark and light in turn, on consecutive
 * pixels starting two before the centre.
 */
#include "gui/widgets/MarkedSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

// Draws two short raised ridges across the middle of the handle: a dark line
// with a light one below it, twice.
class GripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int Length = 48;
        constexpr QPalette::ColorRole Lines[] = {QPalette::Dark, QPalette::Light, QPalette::Dark, QPalette::Light};
        QPainter painter(this);
        const bool across = orientation() == Qt::Vertical;
        const int middle = across ? rect().center().y() : rect().center().x();
        // start centres the lines along the handle: on a 200 px wide handle they run from x 76 to
        // 124.
        const int start = (across ? width() : height()) / 2 - Length / 2;
        int at = middle - 2;
        for (const QPalette::ColorRole role : Lines) {
            painter.setPen(palette().color(role));
            if (across)
                painter.drawLine(start, at, start + Length, at);
            else
                painter.drawLine(at, start, at, start + Length);
            // The four lines land on the pixels middle - 2 to middle + 1.
            ++at;
        }
    }
};

} // namespace

MarkedSplitter::MarkedSplitter(Qt::Orientation orientation, QString handleTip, QWidget* parent)
    : QSplitter(orientation, parent), m_handleTip(std::move(handleTip)) {
    setHandleWidth(7);
}

QSplitterHandle* MarkedSplitter::createHandle() {
    auto* handle = new GripHandle(orientation(), this);
    // The tooltip is set on every handle the splitter creates.
    handle->setToolTip(m_handleTip);
    return handle;
}
