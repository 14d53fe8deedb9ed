#include "gui/widgets/MarkedSplitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

// Draws a short raised ridge across the middle of the handle.
class GripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int Length = 48;
        constexpr int Lines = 2;
        QPainter painter(this);
        const bool across = orientation() == Qt::Vertical;
        const QRect area = rect();
        const int middle = across ? area.center().y() : area.center().x();
        const int start = (across ? area.width() : area.height()) / 2 - Length / 2;
        for (int line = 0; line < Lines; ++line) {
            const int at = middle - Lines + 1 + 2 * line;
            for (const auto& [offset, role] : {std::pair{0, QPalette::Dark}, std::pair{1, QPalette::Light}}) {
                painter.setPen(palette().color(role));
                if (across)
                    painter.drawLine(start, at + offset - 1, start + Length, at + offset - 1);
                else
                    painter.drawLine(at + offset - 1, start, at + offset - 1, start + Length);
            }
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
    handle->setToolTip(m_handleTip);
    return handle;
}
