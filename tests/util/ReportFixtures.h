#pragma once

#include "reports/PreparedReport.h"

// An empty prepared page of a paper size in tenths of a millimetre, as the sheet
// lies; wider than high is landscape.
PreparedPage blankPage(int paperWidth, int paperHeight);
