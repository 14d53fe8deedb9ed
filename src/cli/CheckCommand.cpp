#include "cli/CheckCommand.h"

#include "store/DiaryFiles.h"

QString CheckCommand::name() const {
    return QStringLiteral("check");
}

QString CheckCommand::description() const {
    return QStringLiteral("用导入日记时的检查检查 FILE：可以导入则输出 ok，否则在标准错误上给出原因。");
}

QList<CommandArgument> CheckCommand::arguments() const {
    return {{QStringLiteral("FILE"), QStringLiteral("要检查的日记文件（.mdb）。")}};
}

// Only the database password of the settings is needed: the data folder is
// read, never made.
void CheckCommand::run(const Invocation& invocation) const {
    const QString file = invocation.parser().positionalArguments().constFirst();
    DiaryFiles::checkDiaryFile(file, invocation.dataFolder().settings().databasePassword());
    printOut(QStringLiteral("ok"));
}
