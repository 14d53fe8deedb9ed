#pragma once

#include <QIcon>
#include <QPixmap>

// Pictures of the program: the 16 x 16 command images (numbered as in the main
// window's image list), the application icon and the small pictures of the
// dialogs and the query panel.
namespace Artwork {

// An empty icon for a number that has no image.
QIcon commandImage(int index);
// The icon of the desktop's theme that the installed program put there, else
// the same icon built into the program.
QIcon applicationIcon();
QPixmap plusSign();
QPixmap loginPicture();

} // namespace Artwork
