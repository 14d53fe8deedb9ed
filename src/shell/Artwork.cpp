/*
 * Hands out the shell's bundled images from the Qt resource system under ":/images/", registering
 * the "shell" resource bundle once before the first lookup.
 */
#include "shell/Artwork.h"

#include <QFile>

static void initShellResources() {
    Q_INIT_RESOURCE(shell);
}

namespace {

QString imagePath(const QString& name) {
    // The function-local static runs initShellResources exactly once, on the first call.
    static const bool loaded = (initShellResources(), true);
    Q_UNUSED(loaded);
    return QStringLiteral(":/images/") + name;
}

} // namespace

QIcon Artwork::commandImage(int index) {
    // Index 7 gives "cmd07.png"; a missing image yields a null icon.
    const QString path = imagePath(QStringLiteral("cmd%1.png").arg(index, 2, 10, QLatin1Char('0')));
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon Artwork::applicationIcon() {
    QIcon icon(imagePath(QStringLiteral("app16.png")));
    icon.addFile(imagePath(QStringLiteral("app32.png")));
    return icon;
}

QPixmap Artwork::plusSign() {
    return QPixmap(imagePath(QStringLiteral("plus.png")));
}

QPixmap Artwork::loginPicture() {
    return QPixmap(imagePath(QStringLiteral("login32.png")));
}
