#include "memory_tool/memory_forget.h"

#include "memory_tool/memory_tool.h"

// Not built yet: its own branch brings it.
int runForget(MemoryTool& tool, const CommandArguments&) {
  reportError(tool, "forget is not built yet; nothing changed");
  return kStatusError;
}
