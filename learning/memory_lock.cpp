#include "learning/memory_lock.h"

#include <cstdio>

#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// The fix names the folder: chmod or setfacl where the folder is the user's, a mount
// option where its file system keeps no modes of its own (FAT, NTFS, a share), another
// folder where it is somebody else's.
void describeFix(ForeignFolder& refusal, int why) {
  switch (why) {
  case FileSystem::kAnotherUsersFolder:
    std::snprintf(refusal.fix, sizeof refusal.fix,
                  "keep her memory in a folder of your own (kotoba --memory DIR makes one)");
    return;
  case FileSystem::kWritableThroughAcl:
    std::snprintf(refusal.fix, sizeof refusal.fix,
                  "remove its ACL so that you alone may write it (setfacl -b %s)", refusal.folder);
    return;
  case FileSystem::kGroupNotOwnersAlone:
    std::snprintf(refusal.fix, sizeof refusal.fix,
                  "make it writable by you alone (chmod g-w %s)", refusal.folder);
    return;
  default:
    std::snprintf(refusal.fix, sizeof refusal.fix,
                  "make it writable by you alone (chmod go-w %s), or, where chmod cannot help, "
                  "mount its drive with a mount option such as umask=077",
                  refusal.folder);
  }
}

} // namespace

int lockMemory(FileSystem& fileSystem) {
  const int folder = fileSystem.openFolder();
  if (folder < 0) return -1;
  if (fileSystem.lockExclusive(folder) < 0) {
    fileSystem.close(folder);
    return kMemoryInUse;
  }
  return folder;
}

int lockOwnMemory(FileSystem& fileSystem, ForeignFolder& refusal) {
  const int folder = lockMemory(fileSystem);
  if (folder < 0) return folder;
  const int own = fileSystem.checkOwnFolder(folder);
  if (own == 0) return folder;
  SjisText::copy(refusal.reason, sizeof refusal.reason, fileSystem.lastFailure());
  fileSystem.folderPath(refusal.folder, sizeof refusal.folder);
  describeFix(refusal, own);
  fileSystem.close(folder);
  return kMemoryNotOwn;
}
