/*
 * Builds talk's options in one pass over the arguments, starting from the defaults in TalkOptions.
 */
#include "talk/talk_options.h"

#include "text/sjis_text.h"

TalkOptions readTalkOptions(int argc, const char* const argv[]) {
  TalkOptions options;
  bool segmentationForced = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] == '/' && (argument[1] == 'S' || argument[1] == 's')) {
      options.swapPronouns = false;
    }
    if (SjisText::equals(argument, "--segment")) segmentationForced = true;
    if (SjisText::equals(argument, "--segment=auto")) {
      options.segmentation = Segmentation::whenAvailable;
    }
  }
  // Applied after the loop, so "--segment --segment=auto" gives asked in either order.
  if (segmentationForced) options.segmentation = Segmentation::asked;
  return options;
}
