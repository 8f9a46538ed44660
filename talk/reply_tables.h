#pragma once
// The persona's replies that do not depend on the user's words. Each table is closed by
// an empty row and walked up to it (countRows, talk/table_rows.h).

#include "talk/table_rows.h"

extern const char* const hourMessages[]; // 24 rows, one per hour of the day
extern const char* const fallbackReplies[];

extern const char kFarewellFormat[];   // with the number of new words as %u
extern const char kFarewellNoWords[];
extern const char kWriteErrorMessage[];

