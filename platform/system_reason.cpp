/*
 * Turns errno values into C-locale text, copied because the next call may overwrite it.
 */
#include "platform/system_reason.h"

#include <cerrno>
#include <cstring>
#include <locale.h>

#include "text/sjis_text.h"

const char* systemReason(int number) {
  // openAt and others still test errno after noting a failure.
  const int saved = errno;
  static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* reason = plain != static_cast<locale_t>(0) ? ::strerror_l(number, plain) : nullptr;
  errno = saved;
  return reason != nullptr ? reason : "unknown error";
}

void FailureReason::note(const char* reason) { SjisText::copy(text_, kCapacity, reason); }
