#pragma once
// export [FILE]: the whole pair as the text of export_format.h.

struct MemoryTool;

// export [FILE]: to standard output, or to the file, replaced whole
// (whole_file_replacement.h) or left as it was; never to a file of the memory's own. The
// pair is read under the memory's lock: kStatusInUse while a talk or seeddict holds it.
int exportMemory(MemoryTool& tool, const char* file);
