#include "shell/UnitJrnlGlobal.h"
#include "store/DMJrnlComm.h"
#include "users/DMJrnlUsers.h"

#include <QCoreApplication>
#include <cstdio>

// The data modules without windows: the main window and the dialogs that drive
// them are built on top of this.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    QueryText = QStringLiteral("全部日记");
    TJrnlCommDataModule comm;
    JrnlCommDataModule = &comm;
    TJrnlUsersDataModule users;
    JrnlUsersDataModule = &users;
    std::fprintf(stderr, "Quillon: %d registered user(s); the main window is not part of this build yet.\n",
                 users.UserCount());
    return 0;
}
