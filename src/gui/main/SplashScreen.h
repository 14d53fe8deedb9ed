#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The splash window shown while the program starts: one picture, borderless and
// on top, with the busy cursor over it.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);

    // The 400 x 280 picture of the product, drawn for the given pixel density.
    static QPixmap picture(qreal devicePixelRatio = 1.0);

private:
    QLabel* m_imgSplash;
};
