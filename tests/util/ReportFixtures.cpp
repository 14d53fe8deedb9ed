#include "util/ReportFixtures.h"

#include "shell/UnitJrnlGlobal.h"

PreparedPage blankPage(int paperWidth, int paperHeight) {
    PreparedPage p;
    p.paperWidth = paperWidth;
    p.paperHeight = paperHeight;
    p.landscape = paperWidth > paperHeight;
    p.width = ReportUnits::fromTenthsMm(paperWidth);
    p.height = ReportUnits::fromTenthsMm(paperHeight);
    return p;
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
