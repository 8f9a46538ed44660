/*
 * Copies the reason into the failure but keeps only the name's pointer.
 */
#include "learning/pair_failure.h"

#include "platform/file_system.h"
#include "text/sjis_text.h"

// `file` must outlive `failure`.
void noteFailure(FileSystem& fileSystem, PairFailure& failure, const char* file) {
  failure.file = file;
  SjisText::copy(failure.reason, sizeof failure.reason, fileSystem.lastFailure());
}
