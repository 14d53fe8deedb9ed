#pragma once

#include "reports/ReportTemplate.h"

// The three printed forms of the diary: the one-day sheet on two A4 sheets, the
// one-day sheet on one A3 landscape sheet, and the listing of one section over
// many days. Their texts name the bindings dayFields and crewRowFields and the
// data sets of the diary. The one-day sheets print who signed the day last
// (udSignedBy, udSignPrint) on a line of its own under their last boxes.
namespace ReportLayouts {

ReportTemplate daySheetA4();
ReportTemplate daySheetA3();
ReportTemplate sectionListing();

} // namespace ReportLayouts
