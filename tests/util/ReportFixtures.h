#pragma once

#include "core/Session.h"
#include "reports/DiaryReports.h"
#include "reports/PreparedReport.h"
#include "util/DiaryFixture.h"

// An empty prepared page of a paper size in tenths of a millimetre, as the sheet
// lies; wider than high is landscape.
PreparedPage blankPage(int paperWidth, int paperHeight);

// The text of a PDF file as a reader's search and copying find it:
// pdftotext's output as it is; a message saying why instead when it cannot be read.
QString pdfText(const QString& path);

// The text of a PDF file as Ghostscript's text output gives it, which takes
// every character the fonts' text tables name (pdftotext drops a TAB).
QString ghostscriptText(const QString& path);

// An open diary, the report module, and a signed-in user (张工, 施工员) with a
// project; A4 sheets with the credit line, the listing of 本日记事 over all days.
struct DiaryReportsFixture : DiaryFixture {
    Session session;
    DiaryReports reports{module, session};

    DiaryReportsFixture();
    // The signed-in user's name and project changed.
    void setUser(const QString& name, const QString& project);
};

// Every file of a folder, hidden ones too: what a failed write left behind.
QStringList filesIn(const QString& folder);
