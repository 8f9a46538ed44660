/*
 * Prints the backups of the memory folder, and the lines that say which backup a replacement made
 * and which old ones stayed. listBackups fills the static list and then checks the backups in it
 * one at a time, writing a whole one with its counts and a broken one with the text of
 * describeMissing. Listings go to the output, failures to reportError.
 */
#include "memory_tool/memory_backups.h"

#include <cstdio>

#include "learning/pair_backup.h"
#include "memory_tool/listing_lines.h"
#include "memory_tool/memory_tool.h"
#include "memory_tool/text_output.h"
#include "platform/file_system.h"

namespace {

BackupList listed; // its kBackupsListed names in static storage

} // namespace

// Puts the file's name between two fixed parts: "no " and MATRIX.DAT give "no MATRIX.DAT". A check
// without a file adds no name, and snprintf cuts what is longer than the array.
void describeMissing(const BackupCheck& check, char (&text)[kMissingTextCapacity]) {
  const char* before = "";
  const char* after = "";
  switch (check.state) {
  case BackupState::whole: break;
  case BackupState::missing: before = "no "; break;
  case BackupState::notRegular: after = " is not a regular file"; break;
  case BackupState::torn: after = " is not of whole records"; break;
  case BackupState::notAFolder: after = "not a folder but a link or a file"; break;
  }
  std::snprintf(text, sizeof text, "%s%s%s", before, check.file != nullptr ? check.file : "", after);
}

int listBackups(MemoryTool& tool) {
  const int scanned = listBackupFolder(tool.fileSystem, listed);
  if (scanned == kBackupsNotAFolder) {
    reportError(tool, kBackupFolderName, ": ", kBackupsNotAFolderReason);
    return kStatusError;
  }
  if (scanned != 0) {
    reportError(tool, "cannot list backups: ", tool.fileSystem.lastFailure());
    return kStatusError;
  }
  TextOutput& out = tool.out;
  if (listed.older > 0) {
    out.put("(");
    out.putNumber(listed.older);
    out.put(" older backups are not listed)\n");
  }
  for (int i = 0; i < listed.count; ++i) {
    const char* name = listed.entries[i].name;
    // Checked as it is listed; an incomplete backup is a line of the listing and leaves the exit
    // status as it is.
    const BackupCheck check = checkBackup(tool.fileSystem, name);
    out.put(name);
    if (check.state != BackupState::whole) {
      char missing[kMissingTextCapacity];
      describeMissing(check, missing);
      out.put("  incomplete: ");
      out.put(missing);
      out.put("\n");
      continue;
    }
    out.put("  ");
    out.putNumber(check.sentences);
    out.put(" sentences  ");
    out.putNumber(check.wordEntries);
    out.put(" word entries\n");
  }
  const int status = finishListing(tool, kStatusSuccess);
  // An empty list is no failure, but it is said: a listing of nothing looks like a fault.
  if (status == kStatusSuccess && listed.count == 0 && listed.older == 0) {
    reportError(tool, "no backups in ", tool.folder);
  }
  return status;
}

void reportKeptBackup(MemoryTool& tool, const PairBackup& backup) {
  if (backup.made[0] != '\0') {
    tool.out.put("kept the memory it replaced in ");
    tool.out.put(kBackupFolderName);
    tool.out.put("/");
    tool.out.put(backup.made);
    tool.out.put("\n");
  }
  for (int i = 0; i < backup.unremovedCount && i <= kUnremovedNoted; ++i) {
    char line[kUnremovedLineCapacity];
    unremovedLine(backup, i, line);
    // Sends out the lines waiting in the output first, so they come before the error where both go
    // to one terminal.
    tool.out.flush();
    reportError(tool, line);
  }
}
