#pragma once
// What talk says when it cannot start, one table for the unit tests (the logic, on a
// Shift-JIS console) and the end-to-end tests (the real program in a UTF-8 terminal):
// each failure's Japanese line, and the English line after it (the file, the reason, the
// fix).

// A Japanese line in both encodings, written once: g++ turns the narrow literal into the
// Shift-JIS bytes talk writes, the u8 one stays the UTF-8 a terminal shows.
struct StartupHeadline {
  const char* sjis;
  const char8_t* utf8;
};
#define KOTOBA_STARTUP_HEADLINE(text) StartupHeadline{text, u8##text}

inline constexpr StartupHeadline kExclusionUnopened =
    KOTOBA_STARTUP_HEADLINE("除外単語ファイルがオープンできません");
inline constexpr StartupHeadline kSentencesUnopened =
    KOTOBA_STARTUP_HEADLINE("辞書ファイルがオープンできません");
inline constexpr StartupHeadline kSentencesInUse =
    KOTOBA_STARTUP_HEADLINE("辞書ファイルは他のプログラムが使用中です");
inline constexpr StartupHeadline kSentencesDamaged =
    KOTOBA_STARTUP_HEADLINE("辞書ファイルが異常です");
inline constexpr StartupHeadline kIndexUnopened =
    KOTOBA_STARTUP_HEADLINE("マトリックスファイルがオープンできません");
inline constexpr StartupHeadline kIndexDamaged =
    KOTOBA_STARTUP_HEADLINE("インデックスファイルが異常です");

#undef KOTOBA_STARTUP_HEADLINE

struct StartupMessage {
  StartupHeadline headline;
  const char* detail; // the English line, ASCII
};

inline constexpr StartupMessage kNoExclusionFile{
    kExclusionUnopened,
    "JYOGAI.TNG: No such file or directory - copy the shipped JYOGAI.TNG (share/kotoba/ where "
    "installed, data/ in the source) here"};
inline constexpr StartupMessage kEmptyExclusionFile{
    kExclusionUnopened,
    "JYOGAI.TNG: empty - copy the shipped JYOGAI.TNG (share/kotoba/ where installed, data/ in "
    "the source) here"};
inline constexpr StartupMessage kExclusionFolder{
    kExclusionUnopened,
    "JYOGAI.TNG: Is a directory - make it a file that you may read (chmod u+r)"};
// With the partner left, the hint warns that seeddict would replace it.
inline constexpr StartupMessage kNoSentenceFile{
    kSentencesUnopened,
    "BUN.DAT: No such file or directory - restore it from a backup; seeddict would start her "
    "memory over, replacing MATRIX.DAT"};
inline constexpr StartupMessage kNoPair{
    kSentencesUnopened,
    "BUN.DAT: No such file or directory - run seeddict in this folder to make a fresh memory"};
inline constexpr StartupMessage kMemoryInUseMessage{
    kSentencesInUse,
    "BUN.DAT: in use by another talk - end the other talk or seeddict on this memory first"};
inline constexpr StartupMessage kSentenceFileUnreadable{
    kSentencesDamaged,
    "BUN.DAT: Input/output error - talk cannot read it; move it away and restore a backup"};
inline constexpr StartupMessage kOddSentenceFile{
    kSentencesDamaged,
    "BUN.DAT: not a regular file - it must be a regular file; move it away and restore a "
    "backup"};
inline constexpr StartupMessage kNoIndexFile{
    kIndexUnopened,
    "MATRIX.DAT: No such file or directory - restore it from a backup; seeddict would start "
    "her memory over, replacing BUN.DAT"};
inline constexpr StartupMessage kReadOnlyIndexFile{
    kIndexUnopened,
    "MATRIX.DAT: Permission denied - make it a file that you may read and write (chmod u+rw)"};
inline constexpr StartupMessage kIndexFolder{
    kIndexUnopened,
    "MATRIX.DAT: Is a directory - make it a file that you may read and write (chmod u+rw)"};
inline constexpr StartupMessage kIndexFileUnreadable{
    kIndexDamaged,
    "MATRIX.DAT: Input/output error - talk cannot read it; move it away and restore a backup"};
inline constexpr StartupMessage kOddIndexFile{
    kIndexDamaged,
    "MATRIX.DAT: not a regular file - it must be a regular file; move it away and restore a "
    "backup"};
