#pragma once

#include <QElapsedTimer>
#include <functional>

// A device the PDF writer writes pages into. While the writer finishes (it
// embeds the fonts and writes the page tree in one go) its writes are the only
// sign of life: a tick set for that time is called at most every TickMs, so a
// window can stay live and offer to stop.
template <typename Device> class TickingDevice : public Device {
public:
    using Device::Device;

    void setTick(std::function<void()> tick) {
        m_tick = std::move(tick);
        m_sinceTick.start();
    }

protected:
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 written = Device::writeData(data, length);
        if (m_tick && m_sinceTick.elapsed() >= TickMs) {
            m_sinceTick.restart();
            m_tick();
        }
        return written;
    }

private:
    static constexpr qint64 TickMs = 50;
    std::function<void()> m_tick;
    QElapsedTimer m_sinceTick;
};
