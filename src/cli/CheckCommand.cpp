#include "cli/CheckCommand.h"

#include "cli/SignatureReport.h"
#include "store/DiaryFiles.h"
#include "store/SqlCipherConnection.h"

QString CheckCommand::name() const {
    return QStringLiteral("check");
}

QString CheckCommand::description() const {
    return QStringLiteral("用导入日记时的检查检查 FILE：可以导入则输出 ok，再检查它的签认（同 signatures）；"
                          "不能导入时在标准错误上给出原因。");
}

QList<CommandArgument> CheckCommand::arguments() const {
    return {{QStringLiteral("FILE"), QStringLiteral("要检查的日记文件（.mdb）。")}};
}

// Only the database password of the settings is needed: the data folder is
// read, never made. The file's signatures are checked without the registry:
// the file may come from another computer.
void CheckCommand::run(const Invocation& invocation) const {
    const QString file = invocation.parser().positionalArguments().constFirst();
    const QString password = invocation.dataFolder().settings().databasePassword();
    DiaryFiles::checkDiaryFile(file, password);
    printOut(QStringLiteral("ok"));
    requireIntactSignatures(printSignatureReport(*SqlCipherConnection::openReadOnly(file, password), nullptr));
}
