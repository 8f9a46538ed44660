// kotoba-memory: her memory looked into, checked, searched, exported and imported.

#include "memory_tool/command_line.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"
#include "platform/standard_descriptors.h"
#include "platform/tool_process.h"

namespace {

CharacterForms forms;
TextOutput out(standardOutput());
TextOutput errors(standardError());

} // namespace

int main(int argc, char** argv) {
  // Before any file is opened: no learning file may become a standard stream.
  if (guardStandardDescriptors() != 0) return 2;
  ignoreFileSizeSignal();
  TextDecoder decoder;
  MemoryTool tool{posixFileSystem(), out, errors, forms, decoder, processTerminalEncoding()};
  const ToolProcess process{environmentValue("KOTOBA_MEMORY"), environmentValue("XDG_DATA_HOME"),
                            environmentValue("HOME"),
                            "kotoba-memory (kotoba) " KOTOBA_VERSION "\n"};
  return runMemoryTool(tool, process, argc, argv);
}
