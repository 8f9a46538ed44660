/*
 * Looks for a help or version request among the arguments, picks its text and writes it in the
 * terminal's encoding. What findInformationRequest returns is the input of
 * answerInformationRequest, which sends the text through writeInConsoleEncoding to descriptor 1.
 */
#include "platform/information_request.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "platform/locale_encoding.h"
#include "platform/whole_transfer.h"
#include "text/sjis_text.h"

InformationRequest findInformationRequest(int argc, const char* const argv[]) {
  // Starts past the program's name: with the arguments `x --version --help` the loop ends at i = 2
  // with version.
  for (int i = 1; i < argc; ++i) {
    if (SjisText::equals(argv[i], "--help") || SjisText::equals(argv[i], "-h")) {
      return InformationRequest::help;
    }
    if (SjisText::equals(argv[i], "--version")) return InformationRequest::version;
  }
  return argc > 1 ? InformationRequest::other : InformationRequest::none;
}

int answerInformationRequest(InformationRequest request, const char* usage, const char* version) {
  const char* text = nullptr;
  switch (request) {
  case InformationRequest::help: text = usage; break;
  case InformationRequest::version: text = version; break;
  case InformationRequest::none:
  case InformationRequest::other: return -1;
  }
  return writeInConsoleEncoding(1, text) == 0 ? 0 : 1;
}

int writeInConsoleEncoding(int descriptor, const char* text) {
  std::size_t left = std::strlen(text);
  const iconv_t converter = processTerminalEncoding() == TerminalEncoding::utf8
                                ? ::iconv_open("UTF-8", "CP932")
                                : reinterpret_cast<iconv_t>(-1);
  // Also taken when iconv_open fails: the Shift-JIS bytes then go out unconverted.
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    const int length = static_cast<int>(left);
    return writeAll(descriptor, text, length) == length ? 0 : -1;
  }
  bool written = true;
  char* in = const_cast<char*>(text);
  while (left > 0) {
    char out[512];
    char* next = out;
    std::size_t room = sizeof out;
    // Advances in and next, shrinks left and room, and stops when out is full: 1100 bytes of ASCII
    // go out as 512, 512 and 76.
    const std::size_t result = ::iconv(converter, &in, &left, &next, &room);
    const int converted = static_cast<int>(next - out);
    // writeAll stands before written, so later pieces are still tried after one fails, yet the
    // failure sticks.
    written = writeAll(descriptor, out, converted) == converted && written;
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) { // not ours to fail on
      ++in;
      --left;
    }
  }
  ::iconv_close(converter);
  return written ? 0 : -1;
}
