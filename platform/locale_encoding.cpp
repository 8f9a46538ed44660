/*
 * Sets the locale first, because nl_langinfo reads the current one.
 */
#include "platform/locale_encoding.h"

#include <clocale>
#include <langinfo.h>

TerminalEncoding processTerminalEncoding() {
  std::setlocale(LC_ALL, "");
  return terminalEncodingFor(::nl_langinfo(CODESET));
}
