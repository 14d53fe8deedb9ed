#pragma once

#include "reports/DMJrnlReprot.h"
#include "reports/PreparedReport.h"
#include "util/DiaryFixture.h"

// An empty prepared page of a paper size in tenths of a millimetre, as the sheet
// lies; wider than high is landscape.
PreparedPage blankPage(int paperWidth, int paperHeight);

// An open diary, the report module, and a signed-in user (张工, 施工员) with a
// project; A4 sheets with the credit line, the listing of 本日记事 over all days.
struct DiaryReportsFixture : DiaryFixture {
    TJrnlReportDataModule reports;

    DiaryReportsFixture();
};
