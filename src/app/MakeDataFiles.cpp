// Creates the templates JrnlUsers.mdb and JrnlComm.mdb, empty and keyed with the
// default database password, in the folder given on the command line. A file
// that is there already is never replaced.
#include "core/AppSettings.h"
#include "core/DataError.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quillon-mkdb <CommData folder>\n");
        return 2;
    }
    const QString folder = QDir(args.at(1)).absolutePath() + QLatin1Char('/');
    const QString password = AppSettings::defaultDatabasePassword();
    try {
        const struct {
            QString file;
            void (*create)(Connection&);
        } files[] = {{Schema::RegistryFile(), Schema::createRegistry},
                     {Schema::DiaryTemplateFile(), Schema::createDiary}};
        for (const auto& f : files) {
            const QString path = folder + f.file;
            auto connection = SqlCipherConnection::create(path, password);
            f.create(*connection);
        }
    } catch (const DataError& e) {
        std::fprintf(stderr, "quillon-mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
