#pragma once
// talk's command line, read once by main, and the exit statuses talk ends with.

// 0 after the farewell; kExitWriteFailure after the write-error message; kExitStartupFailure
// (-1 as an 8-bit status) when a start-up step failed, after its message, nothing drawn;
// kExitSegmentationUnavailable when --segment was asked for and MeCab cannot be used.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitWriteFailure = 1;
inline constexpr int kExitSegmentationUnavailable = 2;
inline constexpr int kExitStartupFailure = 255;

enum class Segmentation {
  off,          // neither option
  asked,        // --segment: without MeCab, talk does not start
  whenAvailable // --segment=auto: without MeCab, talk goes on unsegmented and says why
};

// What the arguments ask of a conversation (--help, -h and --version, shared with
// seeddict, are findInformationRequest's).
struct TalkOptions {
  bool swapPronouns = true;                      // no argument begins with /S or /s
  Segmentation segmentation = Segmentation::off; // --segment wins over --segment=auto
};

// Every argument looked at; any other is ignored.
TalkOptions readTalkOptions(int argc, const char* const argv[]);
