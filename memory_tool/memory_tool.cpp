#include "memory_tool/memory_tool.h"

#include "learning/memory_lock.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"

ToolMessage::ToolMessage(MemoryTool& tool) : errors_(tool.errors) {
  errors_.put("kotoba-memory: ");
}

ToolMessage& ToolMessage::text(const char* part) {
  for (const char* p = part; p != nullptr && *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7F) {
      errors_.putEscapedByte(byte);
    } else {
      errors_.put(*p);
    }
  }
  return *this;
}

ToolMessage& ToolMessage::number(std::int64_t value) {
  errors_.putNumber(value);
  return *this;
}

void ToolMessage::end() {
  errors_.put('\n');
  errors_.flush();
}

void reportError(MemoryTool& tool, const char* first, const char* second, const char* third) {
  ToolMessage(tool).text(first).text(second).text(third).end();
}

int lockForReplacement(MemoryTool& tool, int& status) {
  ForeignFolder refusal;
  const int folder = lockOwnMemory(tool.fileSystem, refusal);
  if (folder >= 0) return folder;
  status = folder == kMemoryInUse ? kStatusInUse : kStatusError;
  if (folder == kMemoryNotOwn) {
    ToolMessage(tool)
        .text(refusal.folder)
        .text(": ")
        .text(refusal.reason)
        .text(" - ")
        .text(refusal.fix)
        .text("; nothing changed")
        .end();
  } else {
    reportError(tool, folder == kMemoryInUse
                          ? "the memory is in use (a talk or seeddict runs on it); nothing changed"
                          : "cannot open the memory folder; nothing changed");
  }
  return -1;
}

int reportUsageError(MemoryTool& tool, const char* first, const char* second) {
  reportError(tool, first, second, " (kotoba-memory --help shows the usage)");
  return kStatusError;
}

void writeShownText(MemoryTool& tool, TextOutput& out, const unsigned char* bytes, int count) {
  writeText(out, bytes, count, tool.forms,
            tool.encoding == TerminalEncoding::shiftJis ? TextForm::shiftJisListing
                                                        : TextForm::utf8Listing);
}

int readArgument(MemoryTool& tool, const char* argument, unsigned char* out, int capacity) {
  int length = 0;
  while (argument[length] != '\0') ++length;
  if (tool.encoding == TerminalEncoding::shiftJis) {
    if (length > capacity) {
      reportError(tool, "an argument is longer than the field it is looked for in");
      return -1;
    }
    for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(argument[i]);
    return length;
  }
  const char* problem = nullptr;
  const int count = readText(argument, length, out, capacity, tool.decoder, problem);
  if (count < 0) reportError(tool, "an argument holds ", problem);
  return count;
}

bool sameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
