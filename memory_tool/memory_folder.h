#pragma once
// Which folder holds her memory, chosen as the launcher chooses it.

// The --memory option when given, else the variable KOTOBA_MEMORY, else
// ${XDG_DATA_HOME:-$HOME/.local/share}/kotoba (a relative XDG_DATA_HOME counts as
// unset, as the XDG rules say; an empty value counts as unset everywhere). Writes the
// path with its NUL into `out`; its length, or -1 when there is none (no HOME) or it
// does not fit.
int chooseMemoryFolder(const char* option, const char* memoryVariable, const char* dataHome,
                       const char* home, char* out, int capacity);
