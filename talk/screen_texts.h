#pragma once
// The fixed texts of the screen, in Shift-JIS.

extern const char kTitle[];
extern const char kPersonaName[];
extern const char kUserName[];
extern const char kHelpFormat[];
