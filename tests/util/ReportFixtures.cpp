#include "util/ReportFixtures.h"

#include "shell/UnitJrnlGlobal.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

PreparedPage blankPage(int paperWidth, int paperHeight) {
    PreparedPage p;
    p.paperWidth = paperWidth;
    p.paperHeight = paperHeight;
    p.landscape = paperWidth > paperHeight;
    p.width = ReportUnits::fromTenthsMm(paperWidth);
    p.height = ReportUnits::fromTenthsMm(paperHeight);
    return p;
}

QString pdfText(const QString& path) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return QStringLiteral("pdftotext (poppler-utils) is not installed");
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!process.waitForFinished() || process.exitCode() != 0)
        return QStringLiteral("pdftotext failed");
    // The CJK fonts map 页 and the radical ⻚ to one glyph, which pdftotext
    // gives back as the radical.
    return QString::fromUtf8(process.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(QChar(0x2EDA), QChar(0x9875));
}

DiaryReportsFixture::DiaryReportsFixture() {
    JrnlCommDataModule = &module;
    CurUser.Name = QStringLiteral("张工");
    CurUser.Project = QStringLiteral("滨江花园二期3#楼");
    CurUser.Position = QStringLiteral("施工员");
    ReportInfo = {QStringLiteral("A4"), true};
    QueryText = QStringLiteral("全部日记");
    CurFieldIndex = 1;
    module.OpenDiary();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
