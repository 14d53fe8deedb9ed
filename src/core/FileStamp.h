#pragma once

#include <QString>

// Eight digits from today's day number times the time of day: the stamp that
// names a new user's diary file.
QString makeFileStamp();
