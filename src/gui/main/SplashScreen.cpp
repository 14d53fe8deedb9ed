/*
 * Draws the splash picture in code and shows it in a frameless, always-on-top window centred on
 * the primary screen. picture() paints onto a pixmap of 400 by 280 logical pixels, scaled by the
 * device pixel ratio. The helpers run in a fixed order (sky, building, crane, notebook, title),
 * each painting over the earlier ones in the same logical coordinates. The window's fixed size
 * equals the picture's, so the label showing it covers the whole window.
 */
#include "gui/main/SplashScreen.h"

#include "reports/Fonts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStyle>

namespace {

constexpr int PictureWidth = 400;
constexpr int PictureHeight = 280;
// The y where sky ends and ground begins. The building and the crane's mast stand on it.
constexpr int Horizon = 214;

const QColor Night(0x14, 0x2b, 0x4c);
const QColor Dusk(0x2f, 0x5d, 0x8c);
const QColor Dawn(0xf3, 0xb5, 0x62);
const QColor Steel(0x0f, 0x1f, 0x36);
const QColor Amber(0xf7, 0xc2, 0x4a);
const QColor Paper(0xfb, 0xf7, 0xee);

void drawSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, Horizon);
    sky.setColorAt(0.0, Night);
    sky.setColorAt(0.6, Dusk);
    sky.setColorAt(1.0, Dawn);
    p.fillRect(QRect(0, 0, PictureWidth, Horizon), sky);

    QLinearGradient ground(0, Horizon, 0, PictureHeight);
    ground.setColorAt(0.0, QColor(0x3a, 0x35, 0x30));
    ground.setColorAt(1.0, QColor(0x1c, 0x1a, 0x18));
    p.fillRect(QRect(0, Horizon, PictureWidth, PictureHeight - Horizon), ground);
}

// A building going up: finished floors with lit windows and an open frame on top.
void drawBuilding(QPainter& p) {
    const int left = 238;
    const int width = 96;
    const int floorHeight = 18;
    const int finishedFloors = 5;
    // Five floors of 18 stand on the horizon: top = 214 - 90 = 124.
    const int top = Horizon - finishedFloors * floorHeight;

    p.fillRect(QRect(left, top, width, Horizon - top), Steel);
    p.setPen(Qt::NoPen);
    for (int floor = 0; floor < finishedFloors; ++floor) {
        for (int bay = 0; bay < 5; ++bay) {
            // Lights a diagonal pattern of windows. Floor 0 lights bay 1, floor 1 bay 2 (5 % 4 =
            // 1), floor 2 bay 3, floor 3 bays 0 and 4.
            const bool lit = (floor * 3 + bay) % 4 == 1;
            p.setBrush(lit ? Amber : QColor(0x2a, 0x44, 0x66));
            // Bays are 18 apart from left + 8, so the five windows span x 246 to 328, inside the
            // building's right edge at 334.
            p.drawRect(left + 8 + bay * 18, top + 5 + floor * floorHeight, 10, 8);
        }
    }

    // The floors still in frame, with their columns and beams.
    p.setPen(QPen(Steel, 2));
    // Two more floors in frame: frameTop = 124 - 36 = 88.
    const int frameTop = top - 2 * floorHeight;
    // Columns every 24 from 238 to 334 inclusive. Since 96 = 4 × 24, the last column lands on the
    // right edge.
    for (int x = left; x <= left + width; x += 24)
        p.drawLine(x, top, x, frameTop);
    // Beams at y 106 and 88, one per frame floor.
    for (int y = top - floorHeight; y >= frameTop; y -= floorHeight)
        p.drawLine(left, y, left + width, y);
    p.setPen(QPen(Steel, 1));
    // In each 24-wide bay a brace rises to the middle beam and a second one returns to the top,
    // forming a zig-zag.
    for (int x = left; x < left + width; x += 24) {
        p.drawLine(x, top, x + 24, top - floorHeight);
        p.drawLine(x + 24, top - floorHeight, x, frameTop);
    }
}

// A tower crane beside the building, its hook holding a beam over the frame.
void drawCrane(QPainter& p) {
    const int mastX = 352;
    const int mastWidth = 10;
    const int jibY = 58;
    const int jibLeft = 214;
    const int counterRight = 392;

    p.setPen(QPen(Steel, 1.5));
    p.setBrush(Qt::NoBrush);
    // Mast lattice.
    p.drawLine(mastX, Horizon, mastX, jibY);
    p.drawLine(mastX + mastWidth, Horizon, mastX + mastWidth, jibY);
    // Each 12-pixel step draws a diagonal and a rung. 214 - 58 = 156 = 13 × 12, so the last rung
    // meets the jib exactly.
    for (int y = Horizon; y > jibY; y -= 12) {
        p.drawLine(mastX, y, mastX + mastWidth, y - 12);
        p.drawLine(mastX, y - 12, mastX + mastWidth, y - 12);
    }
    // Jib, counter-jib and the peak with its ties.
    const QPoint peak(mastX + mastWidth / 2, jibY - 22);
    p.drawLine(mastX, jibY - 22, mastX + mastWidth, jibY - 22);
    p.drawLine(mastX, jibY, peak.x(), peak.y());
    p.drawLine(mastX + mastWidth, jibY, peak.x(), peak.y());
    p.setPen(QPen(Steel, 3));
    // The jib runs from 214 to 392 at y 58, drawn thicker than the lattice.
    p.drawLine(jibLeft, jibY, counterRight, jibY);
    p.setPen(QPen(Steel, 1));
    p.drawLine(peak, QPoint(jibLeft + 30, jibY));
    p.drawLine(peak, QPoint(counterRight - 4, jibY));
    p.setPen(QPen(Steel, 1.5));
    // Diagonals every 12 under the jib from x 222 up to the mast, closed by the lower chord.
    for (int x = jibLeft + 8; x < mastX; x += 12)
        p.drawLine(x, jibY, x + 6, jibY + 5);
    p.drawLine(jibLeft + 8, jibY + 5, mastX, jibY + 5);
    // A filled block at the right end of the counter-jib.
    p.fillRect(QRect(counterRight - 16, jibY + 2, 14, 10), Steel);
    p.fillRect(QRect(mastX - 6, jibY + 4, 12, 9), Amber);

    // Trolley, hoist rope, hook and the beam it carries.
    const int trolleyX = 262;
    const int hookY = 72;
    p.fillRect(QRect(trolleyX - 4, jibY + 1, 9, 5), Steel);
    p.setPen(QPen(Steel, 1));
    p.drawLine(trolleyX, jibY + 6, trolleyX, hookY);
    p.drawLine(trolleyX, hookY, trolleyX - 16, hookY + 8);
    p.drawLine(trolleyX, hookY, trolleyX + 16, hookY + 8);
    p.fillRect(QRect(trolleyX - 26, hookY + 8, 52, 5), Amber);
}

// The diary itself: an open notebook lying on the site, lines half filled.
void drawNotebook(QPainter& p) {
    // The page spans x 30 to 180 and y 226 to 266, below the horizon, so it lies on the ground.
    const QRectF page(30, 226, 150, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // A translucent copy offset by 3 pixels serves as its shadow and is drawn first.
    p.drawRoundedRect(page.translated(3, 3), 3, 3);
    p.setBrush(Paper);
    p.drawRoundedRect(page, 3, 3);
    p.setPen(QPen(QColor(0xc8, 0xbf, 0xad), 1));
    // The fold down the middle between the two pages.
    p.drawLine(QPointF(page.center().x(), page.top() + 3), QPointF(page.center().x(), page.bottom() - 3));
    p.setPen(QPen(QColor(0x9d, 0xb4, 0xcf), 1));
    // Ruled lines at y 236, 244, 252 and 260 on both halves, stopping 6 short of the fold.
    for (qreal y = page.top() + 10; y < page.bottom() - 4; y += 8) {
        p.drawLine(QPointF(page.left() + 8, y), QPointF(page.center().x() - 6, y));
        p.drawLine(QPointF(page.center().x() + 6, y), QPointF(page.right() - 8, y));
    }
    // A few written lines on the left page.
    p.setPen(QPen(Steel, 1.2));
    const qreal written[] = {52, 60, 38, 56};
    // The written lines start at y 234, 2 above each ruled line, and differ in length.
    qreal y = page.top() + 8;
    for (qreal length : written) {
        p.drawLine(QPointF(page.left() + 10, y), QPointF(page.left() + 10 + length, y));
        y += 8;
    }
    // The pen resting on the right page.
    p.setPen(QPen(Amber, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(page.right() - 52, page.bottom() - 6), QPointF(page.right() - 6, page.top() + 8));
    p.setPen(QPen(Steel, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(page.right() - 52, page.bottom() - 6), QPointF(page.right() - 46, page.bottom() - 13));
}

void drawTitle(QPainter& p) {
    QFont title = Fonts::font(QStringLiteral("华文中宋"), 46, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(0, 0, 0, 90));
    const QRect titleBox(30, 30, 200, 64);
    // The translucent black copy offset by 2 gives the title a shadow. The Paper-coloured text is
    // drawn over it next.
    p.drawText(titleBox.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillon"));
    p.setPen(Paper);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillon"));

    // An amber rule between the title and the subtitle.
    p.fillRect(QRect(32, 98, 136, 2), Amber);

    QFont subtitle = Fonts::font(QStringLiteral("华文中宋"), 22);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(subtitle);
    p.setPen(Paper);
    p.drawText(QRect(32, 106, 200, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("施工日志"));
}

} // namespace

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_imgSplash(new QLabel(this)) {
    setFixedSize(PictureWidth, PictureHeight);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // The busy cursor shows whenever the pointer is over the splash.
    setCursor(Qt::WaitCursor);

    m_imgSplash->setObjectName(QStringLiteral("imgSplash"));
    m_imgSplash->setGeometry(rect());
    m_imgSplash->setScaledContents(true);
    // Drawn at the window's own device pixel ratio so that it stays sharp on high-density screens.
    m_imgSplash->setPixmap(picture(devicePixelRatioF()));

    // Centred in the primary screen's available area; without a screen the window keeps its
    // default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

QPixmap SplashScreen::picture(qreal devicePixelRatio) {
    // The pixmap has physical pixels, for example 800 by 560 at ratio 2. setDevicePixelRatio makes
    // the painter use 400 by 280 logical coordinates, so the helpers need no scaling.
    QPixmap pixmap(QSize(PictureWidth, PictureHeight) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Night);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawSky(p);
    drawBuilding(p);
    drawCrane(p);
    drawNotebook(p);
    drawTitle(p);
    return pixmap;
}
