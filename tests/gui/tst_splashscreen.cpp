/*
 * Checks the start-up splash window and the about dialog through their widgets alone: window
 * flags, child layout, sizes, placement on the primary screen, cursor, picture content and the
 * ways the about box closes. Each test builds its own widgets on the stack, so nothing carries
 * over from one slot to the next. Data-driven slots pair a _data function that adds rows with a
 * body that fetches one row per run. Checks on real placement or on keys first show the widget and
 * wait until the window system exposes or activates it.
 */
#include "gui/main/AboutDialog.h"
#include "gui/main/SplashScreen.h"
#include "reports/Fonts.h"
#include "util/GuiTestMain.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>

namespace {

// The primary screen's area without task bars and docks; both windows are expected to centre on
// this, not on their parent.
QRect availableDesktop() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Counts the distinct colours on a grid of sample points.
int sampledColours(const QImage& image) {
    // Every seventh pixel across and down is sampled, so a plain fill yields 1 while a 400 x 280
    // image gives 58 x 40 = 2320 samples to find distinct colours in.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

} // namespace

class TestSplashScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splashWindowFlags_data();
    void splashWindowFlags();
    void splashShowsOnlyItsPicture();
    void splashIsFixedAndCentred();
    void splashShowsWaitCursor();
    void splashPicture_data();
    void splashPicture();

    void aboutBoxFrame();
    void aboutBoxIsCentredOnTheDesktop();
    void aboutBoxCloses_data();
    void aboutBoxCloses();
    void aboutBoxLogoAndTitle();
    void aboutBoxBevelAndCredit();
    void aboutBoxFitsEverything();
};

// One row per flag, so a failure names the flag that is missing instead of reporting a combined
// mask.
void TestSplashScreen::splashWindowFlags_data() {
    QTest::addColumn<Qt::WindowType>("flag");

    QTest::newRow("splash") << Qt::SplashScreen;
    QTest::newRow("frameless") << Qt::FramelessWindowHint;
    QTest::newRow("stays on top") << Qt::WindowStaysOnTopHint;
}

// Only checks that each listed flag is set; any other flags the window carries are not checked.
void TestSplashScreen::splashWindowFlags() {
    QFETCH(Qt::WindowType, flag);

    SplashScreen splash;
    QVERIFY(splash.isWindow());
    QVERIFY(splash.windowFlags().testFlag(flag));
}

void TestSplashScreen::splashShowsOnlyItsPicture() {
    SplashScreen splash;
    // findChildren searches at every depth, so a count of 1 means the label has no child widgets
    // and nothing else lives under the splash.
    const QList<QWidget*> children = splash.findChildren<QWidget*>();
    QCOMPARE(children.size(), 1);
    auto* imgSplash = splash.findChild<QLabel*>(QStringLiteral("imgSplash"));
    QVERIFY(imgSplash);
    QCOMPARE(children.first(), imgSplash);
    QVERIFY(imgSplash->text().isEmpty());
    // The label fills the whole client rect, and with scaled contents the picture covers the
    // window at whatever size it has.
    QCOMPARE(imgSplash->geometry(), splash.rect());
    QVERIFY(imgSplash->hasScaledContents());
    // Compared in device-independent pixels, so the check holds on screens with a device pixel
    // ratio above 1.
    QCOMPARE(imgSplash->pixmap().deviceIndependentSize().toSize(), QSize(400, 280));

    // With auto-fill on, the widget paints its own background from the palette's Window role
    // before the picture is drawn.
    QCOMPARE(splash.backgroundRole(), QPalette::Window);
    QVERIFY(splash.autoFillBackground());
}

void TestSplashScreen::splashIsFixedAndCentred() {
    SplashScreen splash;
    // Equal minimum and maximum sizes fix the window at 400 x 280, so neither the user nor the
    // window system can resize it.
    QCOMPARE(splash.minimumSize(), QSize(400, 280));
    QCOMPARE(splash.maximumSize(), QSize(400, 280));
    splash.show();
    // Geometry is read only once the window is exposed; before that the position may not yet be
    // set.
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QCOMPARE(splash.size(), QSize(400, 280));
    // Compares the outer frame's centre exactly with the available area's centre; the splash is
    // frameless, so frame and client area are the same rectangle.
    QCOMPARE(splash.frameGeometry().center(), availableDesktop().center());
}

void TestSplashScreen::splashShowsWaitCursor() {
    SplashScreen splash;
    QCOMPARE(splash.cursor().shape(), Qt::WaitCursor);
    // The picture covers the window, so its cursor is the one the user sees.
    QCOMPARE(splash.findChild<QLabel*>(QStringLiteral("imgSplash"))->cursor().shape(), Qt::WaitCursor);
}

void TestSplashScreen::splashPicture_data() {
    QTest::addColumn<qreal>("devicePixelRatio");

    QTest::newRow("standard screen") << 1.0;
    QTest::newRow("dense screen") << 2.0;
}

void TestSplashScreen::splashPicture() {
    QFETCH(qreal, devicePixelRatio);

    // picture is called without any window, so the density is supplied directly and both ratios
    // can be checked on one screen.
    const QPixmap picture = SplashScreen::picture(devicePixelRatio);
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(400, 280));
    // Device pixels scale with the ratio: at 2.0 the pixmap must be 800 x 560 while still
    // reporting 400 x 280 device-independent pixels.
    QCOMPARE(picture.size(), QSize(400, 280) * devicePixelRatio);

    const QImage image = picture.toImage();
    // Opaque everywhere, and a picture rather than a plain fill.
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                QPoint(image.width() - 1, image.height() - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 255);
    // More than 50 distinct sampled colours rules out a flat fill or a simple two-tone
    // placeholder.
    QVERIFY(sampledColours(image) > 50);
}

void TestSplashScreen::aboutBoxFrame() {
    QWidget mainWindow;
    // The main window is never shown here; the dialog only needs it as its parent.
    AboutDialog about(&mainWindow);
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    QCOMPARE(about.parentWidget(), &mainWindow);
    QVERIFY(about.isWindow());
    // Fixed at 420 x 137 by equal minimum and maximum sizes.
    QCOMPARE(about.minimumSize(), QSize(420, 137));
    QCOMPARE(about.maximumSize(), QSize(420, 137));
    const Qt::WindowFlags flags = about.windowFlags();
    // Masking with WindowType_Mask strips the hint bits, so this checks the window type is exactly
    // Dialog whatever hints are set.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

void TestSplashScreen::aboutBoxIsCentredOnTheDesktop() {
    // A main window away from the middle: the box must not centre on it.
    QWidget mainWindow;
    // At the top-left, with its centre at (110, 70), far from the middle of the desktop, so
    // centring on the parent would fail the check below.
    mainWindow.setGeometry(10, 10, 200, 120);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    AboutDialog about(&mainWindow);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.size(), QSize(420, 137));
    // Uses the client geometry; a Manhattan tolerance of 2 allows the centre to land a pixel off
    // in each direction through rounding.
    const QPoint offset = about.geometry().center() - availableDesktop().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));
}

void TestSplashScreen::aboutBoxCloses_data() {
    QTest::addColumn<QString>("how");

    QTest::newRow("click") << QStringLiteral("click");
    QTest::newRow("Enter on the default button") << QStringLiteral("enter");
    QTest::newRow("accelerator Alt+C") << QStringLiteral("alt+c");
}

void TestSplashScreen::aboutBoxCloses() {
    QFETCH(QString, how);

    QWidget mainWindow;
    AboutDialog about(&mainWindow);
    auto* btnClose = about.findChild<QPushButton*>(QStringLiteral("btnClose"));
    QVERIFY(btnClose);
    // The "&C" makes Alt+C the button's accelerator, which the third row uses.
    QCOMPARE(btnClose->text(), QStringLiteral("关闭(&C)"));
    // Being the default button is what lets Return close the dialog in the second row.
    QVERIFY(btnClose->isDefault());

    about.show();
    // Waits for activation, not just exposure, because key clicks are delivered to the active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(&about));
    if (how == QStringLiteral("click"))
        QTest::mouseClick(btnClose, Qt::LeftButton);
    else if (how == QStringLiteral("enter"))
        QTest::keyClick(&about, Qt::Key_Return);
    else
        QTest::keyClick(&about, Qt::Key_C, Qt::AltModifier);
    // An accelerator presses the button visibly, so the click comes a moment later.
    QTRY_VERIFY(!about.isVisible());
    // Every way of closing must accept the dialog, not reject it.
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void TestSplashScreen::aboutBoxLogoAndTitle() {
    QWidget mainWindow;
    AboutDialog about(&mainWindow);

    auto* imgLogo = about.findChild<QLabel*>(QStringLiteral("imgLogo"));
    QVERIFY(imgLogo);
    QCOMPARE(imgLogo->size(), QSize(166, 54));
    // Near the top-left corner: within 20 pixels of both the left and the top edge.
    QVERIFY(imgLogo->x() < 20 && imgLogo->y() < 20);
    QVERIFY(imgLogo->hasScaledContents());
    // toImage works in device pixels, so the sample points below are taken as fractions of the
    // image size and hold at any pixel ratio.
    const QImage logo = imgLogo->pixmap().toImage();
    QCOMPARE(imgLogo->pixmap().deviceIndependentSize().toSize(), QSize(166, 54));
    QVERIFY(logo.hasAlphaChannel());
    // Transparent round its mark and lettering, drawn on in between.
    QCOMPARE(qAlpha(logo.pixel(logo.width() - 1, logo.height() - 1)), 0);
    // One sixth across and half way down, e.g. (27, 27) in a 166 x 54 image, must be fully opaque.
    QCOMPARE(qAlpha(logo.pixel(logo.width() / 6, logo.height() / 2)), 255);

    auto* lblTitle = about.findChild<QLabel*>(QStringLiteral("lblTitle"));
    QVERIFY(lblTitle);
    QCOMPARE(lblTitle->text(), QStringLiteral("Quillon"));
    // The font must ask for exactly the family list Fonts::families gives for this name.
    QCOMPARE(lblTitle->font().families(), Fonts::families(QStringLiteral("华文隶书")));
    QCOMPARE(lblTitle->font().pixelSize(), 21);
    // The family actually resolved must also be one of that list, so a fallback to some other
    // installed font fails the test.
    QVERIFY(Fonts::families(QStringLiteral("华文隶书")).contains(QFontInfo(lblTitle->font()).family()));
    QVERIFY(lblTitle->y() >= imgLogo->geometry().bottom());
    QVERIFY(lblTitle->x() < 20);
}

void TestSplashScreen::aboutBoxBevelAndCredit() {
    QWidget mainWindow;
    AboutDialog about(&mainWindow);

    QFrame* bevel = nullptr;
    // QLabel also derives from QFrame, so the frame shape, not the type, picks out the bevel; when
    // several horizontal lines exist the last one found is kept.
    for (QFrame* frame : about.findChildren<QFrame*>()) {
        if (frame->frameShape() == QFrame::HLine)
            bevel = frame;
    }
    QVERIFY(bevel);
    // The bevel spans the dialog to within 20 pixels of its width.
    QVERIFY(bevel->width() >= about.width() - 20);

    QLabel* credit = nullptr;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        // The title label also holds this text, so it is excluded by object name; of the other
        // matches the last one found is kept.
        if (label->text().contains(QStringLiteral("Quillon")) && label->objectName() != QStringLiteral("lblTitle"))
            credit = label;
    }
    QVERIFY(credit);
    QVERIFY(credit->y() > bevel->y());
    QVERIFY(credit->alignment().testFlag(Qt::AlignRight));
    // Right-aligned, with its right edge within 20 pixels of the dialog's right edge.
    QVERIFY(credit->geometry().right() >= about.width() - 20);
}

void TestSplashScreen::aboutBoxFitsEverything() {
    QWidget mainWindow;
    AboutDialog about(&mainWindow);
    about.show();
    // Shown first so that layouts have given every child its final geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    for (QWidget* child : about.findChildren<QWidget*>()) {
        // The object name is the failure message, naming the child that sticks out of the dialog.
        QVERIFY2(about.rect().contains(child->geometry()), qPrintable(child->objectName()));
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
            const QFontMetrics metrics(label->font());
            // The text's width in the label's own font is measured against the area inside its
            // frame and margins; a wider text would be clipped.
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->text()));
            QVERIFY2(metrics.height() <= label->contentsRect().height(), qPrintable(label->text()));
        }
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            // The size hint, the room the button's text and frame need, must fit inside the size
            // the button was given.
            QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->text()));
            QVERIFY2(button->sizeHint().height() <= button->height(), qPrintable(button->text()));
        }
    }
}

GUI_TEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
