/*
 * Builds a fixed-size about box whose logo is painted in code rather than loaded from a file.
 * logo() draws the mark tile with drawMark and then two lines of text onto a transparent pixmap
 * sized by the device pixel ratio. The constructor places that logo and the other widgets at
 * absolute positions. The close button is the default and accepts the dialog, and the box is
 * centred on the available area of the parent's screen, or of the primary screen when there is no
 * parent.
 */
#include "gui/main/AboutDialog.h"

#include "reports/Fonts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// Logical size of the logo: the label shows it at this size, while logo() renders ratio times as
// many pixels.
constexpr int LogoWidth = 166;
constexpr int LogoHeight = 54;

const QColor Navy(0x1f, 0x4e, 0x79);
const QColor Amber(0xf2, 0xa9, 0x00);

// The mark: a navy tile with a crane jib over a ruled page.
void drawMark(QPainter& p, const QRectF& tile) {
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    p.drawRoundedRect(tile, 8, 8);

    const QRectF page(tile.left() + 10, tile.top() + 20, 22, 24);
    p.setBrush(Qt::white);
    p.drawRect(page);
    p.setPen(QPen(Navy, 1.5));
    // Rules every 5 pixels from 6 below the page's top while above its bottom less 2; on the
    // 24-high page that is 6, 11, 16 and 21.
    for (qreal y = page.top() + 6; y < page.bottom() - 2; y += 5)
        p.drawLine(QPointF(page.left() + 4, y), QPointF(page.right() - 4, y));

    p.setPen(QPen(Amber, 3, Qt::SolidLine, Qt::RoundCap));
    const qreal mastX = tile.right() - 11;
    // A mast near the right edge, a jib across the top, and a short hook line hanging from the
    // jib.
    p.drawLine(QPointF(mastX, tile.bottom() - 7), QPointF(mastX, tile.top() + 8));
    p.drawLine(QPointF(tile.left() + 8, tile.top() + 12), QPointF(tile.right() - 6, tile.top() + 12));
    p.setPen(QPen(Amber, 1.5));
    p.drawLine(QPointF(tile.left() + 21, tile.top() + 12), QPointF(tile.left() + 21, tile.top() + 18));
}

} // namespace

// The flags leave only the title, system menu and close button, so the box has no minimise or
// maximise button.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_imgLogo(new QLabel(this)), m_lblTitle(new QLabel(QStringLiteral("Quillon"), this)),
      m_bvlBottom(new QFrame(this)), m_lblCredit(new QLabel(QStringLiteral("© 2026 Quillon 项目组"), this)),
      m_btnClose(new QPushButton(QStringLiteral("关闭(&C)"), this)) {
    setWindowTitle(QStringLiteral("关于"));
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    // Fixed size, since every child below is placed at absolute coordinates within 420 x 137.
    setFixedSize(420, 137);

    m_imgLogo->setObjectName(QStringLiteral("imgLogo"));
    m_imgLogo->setGeometry(12, 10, LogoWidth, LogoHeight);
    m_imgLogo->setScaledContents(true);
    // Rendered at the widget's own pixel ratio, so the logo stays sharp on high-density screens.
    m_imgLogo->setPixmap(logo(devicePixelRatioF()));

    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setFont(Fonts::font(QStringLiteral("华文隶书"), 21));
    m_lblTitle->setGeometry(14, 66, 200, 32);
    m_lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setGeometry(326, 68, 80, 26);
    m_btnClose->setDefault(true);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);

    m_bvlBottom->setObjectName(QStringLiteral("bvlBottom"));
    m_bvlBottom->setFrameShape(QFrame::HLine);
    m_bvlBottom->setFrameShadow(QFrame::Sunken);
    m_bvlBottom->setGeometry(8, 104, 404, 2);

    m_lblCredit->setObjectName(QStringLiteral("lblCredit"));
    m_lblCredit->setGeometry(8, 110, 398, 20);
    m_lblCredit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Centred on the desktop rather than on the main window.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the dialog keeps its default position.
    if (screen)
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

QPixmap AboutDialog::logo(qreal devicePixelRatio) {
    // At ratio 2 the pixmap holds 332 x 108 pixels, while all painting below still uses the 166 x
    // 54 logical coordinates.
    QPixmap pixmap(QSize(LogoWidth, LogoHeight) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    drawMark(p, QRectF(1, 1, 52, 52));

    p.setPen(Navy);
    p.setFont(Fonts::font(QStringLiteral("Arial Black"), 24));
    p.drawText(QRect(60, 0, 106, 34), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Quillon"));
    QFont subtitle = Fonts::font(QStringLiteral("宋体"), 13);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(subtitle);
    // The subtitle uses a darker shade of the mark's amber.
    p.setPen(Amber.darker(130));
    p.drawText(QRect(61, 34, 105, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("施工日志"));
    return pixmap;
}
