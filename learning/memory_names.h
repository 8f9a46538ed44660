#pragma once
// The names her memory folder keeps for itself, in one list: what no export may write
// there, since a program that opens the memory would read, rename or remove it. Each
// name is declared by the one who owns it; the first run's own are here.

#include "learning/pair_backup.h"
#include "learning/pair_replacement.h"
#include "learning/record_formats.h"

// JYOGAI.TNG is given through this temporary, which the first run removes as a leftover.
inline constexpr char kListTempName[] = "JYOGAI.TNG.tmp";
// An older launcher made a new memory whole in first-run.tmp (discarded when a run was cut
// short), then renamed it first-run.new: decided, its files to be moved in where their
// names are free. The first run completes or removes both.
inline constexpr char kOlderStagingFolder[] = "first-run.tmp";
inline constexpr char kOlderDecidedFolder[] = "first-run.new";

// The files: the pair, the list, the pair replacement's temporaries and marker, the
// list's temporary.
inline constexpr const char* kMemoryOwnFiles[] = {kSentenceFileName, kIndexFileName,
                                                  kExclusionFileName, kSentenceTempName,
                                                  kIndexTempName, kPairMarkerName,
                                                  kListTempName};
// The folders: the backups, and the older first run's.
inline constexpr const char* kMemoryOwnFolders[] = {kBackupFolderName, kOlderStagingFolder,
                                                    kOlderDecidedFolder};
