#include "learning/memory_lock.h"

#include "platform/file_system.h"

int lockMemory(FileSystem& fileSystem) {
  const int folder = fileSystem.openFolder();
  if (folder < 0) return -1;
  if (fileSystem.lockExclusive(folder) < 0) {
    fileSystem.close(folder);
    return kMemoryInUse;
  }
  return folder;
}
