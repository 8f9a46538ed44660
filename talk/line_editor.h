#pragma once
// The line editor of the input row: stores, echoes and erases key bytes itself, aware of
// Shift-JIS double-byte characters by the classes of single bytes alone. Ctrl-L, and a
// terminal that lost the screen, have the whole screen drawn again with the line so far.

class Console;

// The most bytes a line may have: one sentence record of her memory.
inline constexpr int kLineLimit = 68;

// Reads one line of at most `limit` bytes into `buffer` (limit + 1 bytes), echoing it.
// Returns the byte count, 0 to limit; the text ends with a NUL at that count.
int editLine(Console& console, char* buffer, int limit);

// What is done to a line once it is typed, before the transcript shows it (talk
// --segment's word segmentation): the line's new byte count, at most kLineLimit.
class TypedLineFilter {
public:
  virtual int filterLine(char* buffer, int count) = 0;

protected:
  ~TypedLineFilter() = default;
};

// Blanks the input row and reads a line of at most kLineLimit bytes into `buffer`, then
// hands a non-empty one to `filter`, if there is one.
int readLine(Console& console, char* buffer, TypedLineFilter* filter = nullptr);
