/*
 * Writes the tool's messages to the error output, turns failures into exit statuses and typed
 * arguments into Shift-JIS bytes. A ToolMessage writes its prefix when constructed and each part
 * as it is chained, and end() closes and flushes the line. As parts are not collected first, one
 * message has to be ended before another begins, or their texts would mix. The report functions
 * below are built on this chain, and several also return the status for their caller to pass on.
 */
#include "memory_tool/memory_tool.h"

#include "learning/failure_line.h"
#include "learning/memory_lock.h"
#include "learning/pair_replacement.h"
#include "memory_tool/record_text.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"
#include "text/sjis_character.h"
#include "text/sjis_text.h"

ToolMessage::ToolMessage(MemoryTool& tool) : tool_(tool) {
  tool_.errors.put(tool_.name);
  tool_.errors.put(": ");
}

ToolMessage& ToolMessage::text(const char* part) {
  for (const char* p = part; p != nullptr && *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    // The test is made byte by byte, so a line feed inside a file name comes out escaped and
    // cannot split the message into two lines.
    if (SjisText::isControlByte(byte)) {
      tool_.errors.putEscapedByte(byte);
    } else {
      tool_.errors.put(*p);
    }
  }
  return *this;
}

ToolMessage& ToolMessage::number(std::int64_t value) {
  tool_.errors.putNumber(value);
  return *this;
}

ToolMessage& ToolMessage::shown(const unsigned char* bytes, int count) {
  writeShownText(tool_, tool_.errors, bytes, count);
  return *this;
}

ToolMessage& ToolMessage::makeMemoryFix() {
  // Without --memory the folder is the one kotoba itself uses, so running kotoba makes the memory
  // in the right place.
  if (tool_.folderOption == nullptr) return text("; run kotoba once to make her memory");
  // A folder given by hand may be a mistyped one: a memory made there would not be hers.
  text("; no memory there");
  if (tool_.usualFolder != nullptr) text(" (kotoba keeps hers in ").text(tool_.usualFolder).text(")");
  return *this;
}

ToolMessage& ToolMessage::usageFix() {
  // Only noted here: the help line has to follow the line feed, which end() writes.
  usage_ = true;
  return *this;
}

void ToolMessage::end() {
  tool_.errors.put('\n');
  // tryHelp flushes both lines together, so this path needs no flush of its own.
  if (usage_) {
    tryHelp(tool_);
    return;
  }
  tool_.errors.flush();
}

void ToolMessage::tryHelp(MemoryTool& tool) {
  tool.errors.put("Try 'kotoba-memory --help'.\n");
  tool.errors.flush();
}

void reportError(MemoryTool& tool, const char* first, const char* second, const char* third) {
  ToolMessage(tool).text(first).text(second).text(third).end();
}

void reportFileFailure(MemoryTool& tool, const char* action, const char* file) {
  ToolMessage(tool)
      .text("cannot ")
      .text(action)
      .text(" ")
      .text(file)
      .text(" in ")
      .text(tool.folder)
      .text(": ")
      .text(tool.fileSystem.lastFailure())
      .end();
}

int lockForReplacement(MemoryTool& tool, int& status) {
  ForeignFolder refusal;
  const int folder = lockOwnMemory(tool.fileSystem, refusal);
  if (folder >= 0) return folder;
  // `status` is set only on failure; after a success the caller's value stands. Of the failures,
  // just a lock held elsewhere gets the status that invites a later try; a foreign folder and a
  // folder that cannot be opened are plain errors.
  status = folder == kMemoryInUse ? kStatusInUse : kStatusError;
  // The foreign folder has its own report because its reason and fix are in `refusal`, while the
  // other report relies on the lock's result and the file system's last failure.
  if (folder == kMemoryNotOwn) {
    reportForeignFolder(tool, refusal, "nothing changed");
  } else {
    reportLockFailure(tool, folder, "nothing changed");
  }
  return -1;
}

void reportForeignFolder(MemoryTool& tool, const ForeignFolder& refusal, const char* outcome) {
  // Room for the three fields whole, and the separators.
  char line[sizeof refusal.folder + sizeof refusal.reason + sizeof refusal.fix + 8];
  formatFailureLine(line, sizeof line, refusal.folder, refusal.reason, refusal.fix);
  ToolMessage(tool).text(line).text("; ").text(outcome).end();
}

int reportReplacementFailure(MemoryTool& tool, PairReplacement result, const PairFailure& failure,
                             const char* what) {
  // A linked pair is described by a complete line of its own, so neither the failure's reason nor
  // the state of the memory is added to it.
  if (result == PairReplacement::linkedPair) {
    char line[kLinkedPairLineCapacity];
    linkedPairLine(failure, line);
    ToolMessage(tool).text(line).end();
    return kStatusError;
  }
  ToolMessage message(tool);
  if (failure.file != nullptr) message.text(failure.file).text(": ");
  // An empty reason gets a general text, so the message still says what failed.
  message.text(failure.reason[0] != '\0' ? failure.reason : "cannot write the new pair");
  // Once the marker is whole the new pair is decided: the next start completes it.
  const bool decided =
      result == PairReplacement::writeFailed && replacementPending(tool.fileSystem);
  if (decided) message.text("; ").text(what).text(" is decided, and the next start of talk completes it");
  else message.text("; her memory is as it was");
  message.end();
  return kStatusError;
}

void reportLockFailure(MemoryTool& tool, int result, const char* outcome) {
  ToolMessage message(tool);
  if (result == kMemoryInUse) {
    message.text("the memory in ").text(tool.folder)
        .text(" is in use (a talk or seeddict runs on it); ").text(outcome)
        .text(", try again once it ends");
  } else {
    // The reason is the file system's last failure, so this has to be called before another file
    // operation can replace it.
    message.text("cannot open the memory folder ").text(tool.folder).text(": ")
        .text(tool.fileSystem.lastFailure()).text("; ").text(outcome);
  }
  message.end();
}

int reportUsageError(MemoryTool& tool, const char* first, const char* second) {
  ToolMessage(tool).text(first).text(second).usageFix().end();
  return kStatusError;
}

void writeShownText(MemoryTool& tool, TextOutput& out, const unsigned char* bytes, int count) {
  writeText(out, bytes, count, tool.forms,
            tool.encoding == TerminalEncoding::shiftJis ? TextForm::shiftJisListing
                                                        : TextForm::utf8Listing);
}

namespace {

void reportTooLong(MemoryTool& tool, const char* argument) {
  ToolMessage(tool)
      .text("the argument ")
      .text(argument)
      .text(" is too long to be found in her memory")
      .end();
}

} // namespace

int readArgument(MemoryTool& tool, const char* argument, unsigned char* out, int capacity) {
  int length = 0;
  while (argument[length] != '\0') ++length;
  // On a Shift-JIS terminal the bytes are taken as typed, with no escapes read. An argument of
  // exactly `capacity` bytes still fits; no NUL is added, so callers must keep the returned
  // length.
  if (tool.encoding == TerminalEncoding::shiftJis) {
    if (length > capacity) {
      reportTooLong(tool, argument);
      return -1;
    }
    for (int i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(argument[i]);
    return length;
  }
  const char* problem = nullptr;
  const int count = readText(argument, length, out, capacity, tool.decoder, problem);
  // The problem is compared by address, not by its characters, so this works only while readText
  // hands back these very constants. Any other problem is quoted together with the argument.
  if (count < 0 && problem == kMoreThanTheField) {
    reportTooLong(tool, argument);
  } else if (count < 0 && problem == kNotUtf8) {
    // Not quoted: its raw bytes could drive the terminal.
    reportError(tool, "an argument holds ", problem);
  } else if (count < 0) {
    ToolMessage(tool).text("the argument ").text(argument).text(": ").text(problem).end();
  }
  return count;
}

