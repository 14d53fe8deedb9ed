#include "core/Session.h"

UserProfile CurUser;
int CurFieldIndex = 0;
QString QueryText;
ReportOptions ReportInfo;
