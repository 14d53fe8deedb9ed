/*
 * Maps picture names to paths in the program's Qt resources and registers each resource bundle
 * once, on first use, through a function-local static. Command images are looked up by a two-digit
 * number and give an empty icon when no such file exists; the application icon prefers the desktop
 * theme's entry and falls back to the sizes built into the program.
 */
#include "gui/widgets/Artwork.h"

#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace, hence these file-level functions called from
// the code inside the namespace.
static void initShellResources() {
    Q_INIT_RESOURCE(widgets);
}

static void initAppIconResources() {
    Q_INIT_RESOURCE(appicon);
}

namespace {

QString imagePath(const QString& name) {
    // The comma expression runs the registration once; C++ makes the initialisation of a
    // function-local static happen only once, even with several threads.
    static const bool loaded = (initShellResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/images/") + name;
}

} // namespace

QIcon Artwork::commandImage(int index) {
    // The number is padded to two digits: 7 gives cmd07.png and 12 gives cmd12.png.
    const QString path = imagePath(QStringLiteral("cmd%1.png").arg(index, 2, 10, QLatin1Char('0')));
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon Artwork::applicationIcon() {
    // The build renders the shipped sizes from the icon it installs in the theme.
    static const bool loaded = (initAppIconResources(), true);
    Q_UNUSED(loaded);
    QIcon shipped;
    for (const int size : {16, 32, 48, 128, 256})
        shipped.addFile(QStringLiteral(":/appicon/%1.png").arg(size), QSize(size, size));
    // fromTheme returns the built-in icon whenever the theme has no icon of this name.
    return QIcon::fromTheme(QStringLiteral(QUILLON_APP_ID), shipped);
}

QPixmap Artwork::plusSign() {
    return QPixmap(imagePath(QStringLiteral("plus.png")));
}

QPixmap Artwork::loginPicture() {
    return QPixmap(imagePath(QStringLiteral("login32.png")));
}
