#pragma once

#include <QSplitter>

// A splitter whose handle shows a grip in its middle, so that it is seen to be
// dragged, and names what dragging it does in its tooltip.
class MarkedSplitter : public QSplitter {
    Q_OBJECT
public:
    MarkedSplitter(Qt::Orientation orientation, QString handleTip, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;

private:
    QString m_handleTip;
};
