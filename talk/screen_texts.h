#pragma once
// The fixed texts of the screen, in Shift-JIS.

extern const char kTitle[];
extern const char kPersonaName[];
extern const char kUserName[];
extern const char kHelpFormat[];
// The notice of too small a window: the columns and rows needed, then those there are.
extern const char kSmallWindowFormat[];
extern const char kSmallWindowEnglishFormat[];
// The notice's way out, on a line of its own: Enter ends the conversation there.
extern const char kSmallWindowLeave[];
extern const char kSmallWindowLeaveEnglish[];
