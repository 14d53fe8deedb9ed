// Creates CommData/JrnlUsers.mdb and CommData/JrnlComm.mdb, empty and keyed
// with the database password, in the folder given on the command line.
#include "shell/AppSettings.h"
#include "shell/UnitGlobal.h"
#include "store/DataError.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quillon-mkdb <CommData folder>\n");
        return 2;
    }
    const QString folder = QDir(args.at(1)).absolutePath() + QLatin1Char('/');
    // The files are keyed as the program beside CommData will read them.
    SetProgramFolder(QDir::cleanPath(folder + QStringLiteral("..")));
    const QString password = AppSettings::databasePassword();
    try {
        const struct {
            QString file;
            void (*create)(Connection&);
        } files[] = {{Schema::RegistryFile(), Schema::createRegistry},
                     {Schema::DiaryTemplateFile(), Schema::createDiary}};
        for (const auto& f : files) {
            const QString path = folder + f.file;
            QFile::remove(path);
            auto connection = SqlCipherConnection::create(path, password);
            f.create(*connection);
        }
    } catch (const DataError& e) {
        std::fprintf(stderr, "quillon-mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
