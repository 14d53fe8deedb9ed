#pragma once

// Asks "删除记录吗？" before a row is deleted; true when the user answers Ok.
bool confirmRecordDelete();
