// transcode_literals IN OUT: copies a UTF-8 C++ source, turning every non-ASCII character
// inside a narrow string or character literal into its CP932 bytes as octal escapes.
//
// Why: the programs are built with -fexec-charset=CP932, so "私" is two bytes in them;
// clang has no such option, and a UTF-8 "私" (three bytes) would break the byte bounds the
// logic relies on. The copy gives clang the same bytes gcc would produce. Octal escapes
// always have three digits, so a digit that follows cannot join them (a hex escape would
// swallow a following "a"). Comments, code and prefixed literals (u8"", u"", U"", L"")
// stay as they are; a raw string literal with non-ASCII text cannot be escaped and is an
// error. The output is written only when it differs from what is there, so an unchanged
// source does not rebuild its dependents.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <string>

namespace {

class Transcoder {
public:
  Transcoder() : converter_(iconv_open("CP932", "UTF-8")) {}
  ~Transcoder() {
    if (valid()) iconv_close(converter_);
  }
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  bool valid() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

  // The CP932 bytes of one UTF-8 character, or false when it has none.
  bool convert(const std::string& utf8, std::string& cp932) {
    char in[8];
    char out[8];
    std::memcpy(in, utf8.data(), utf8.size());
    char* inPointer = in;
    char* outPointer = out;
    std::size_t inLeft = utf8.size();
    std::size_t outLeft = sizeof out;
    const std::size_t result = iconv(converter_, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv(converter_, nullptr, nullptr, nullptr, nullptr);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    cp932.assign(out, static_cast<std::size_t>(outPointer - out));
    return true;
  }

private:
  iconv_t converter_;
};

int utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct Source {
  const std::string& text;
  std::size_t at = 0;
  int line = 1;
};

class Rewriter {
public:
  Rewriter(const std::string& text, const char* name) : source_{text}, name_(name) {}

  bool run(std::string& out) {
    const std::string& text = source_.text;
    std::string word; // the identifier or number just before the current position
    while (source_.at < text.size()) {
      const char c = text[source_.at];
      if (c == '/' && peek(1) == '/') {
        copyUntil(out, "\n");
      } else if (c == '/' && peek(1) == '*') {
        copyUntil(out, "*/");
      } else if (c == '"' || (c == '\'' && !startsWithDigit(word))) {
        const std::string prefix = word.empty() ? word : word.substr(0, word.size() - 1);
        const bool raw = c == '"' && !word.empty() && word.back() == 'R' &&
                         (prefix.empty() || isEncodingPrefix(prefix));
        if (raw) {
          if (!copyRaw(out)) return false;
        } else if (!copyLiteral(out, c, !isEncodingPrefix(word))) {
          return false;
        }
        word.clear();
        continue;
      } else {
        out += c;
        if (c == '\n') ++source_.line;
        ++source_.at;
      }
      if (isIdentifierChar(c) || (c == '.' && startsWithDigit(word))) {
        word += c;
      } else if (c != '\'') {
        word.clear();
      }
    }
    return true;
  }

private:
  char peek(std::size_t ahead) const {
    const std::size_t at = source_.at + ahead;
    return at < source_.text.size() ? source_.text[at] : '\0';
  }

  static bool startsWithDigit(const std::string& word) {
    return !word.empty() && word[0] >= '0' && word[0] <= '9';
  }

  static bool isEncodingPrefix(const std::string& prefix) {
    return prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L";
  }

  void copyUntil(std::string& out, const char* end) {
    const std::string& text = source_.text;
    const std::size_t found = text.find(end, source_.at + 2);
    const std::size_t stop =
        found == std::string::npos ? text.size() : found + std::strlen(end);
    for (; source_.at < stop; ++source_.at) {
      if (text[source_.at] == '\n') ++source_.line;
      out += text[source_.at];
    }
  }

  bool fail(const char* what) {
    std::cerr << name_ << ":" << source_.line << ": " << what << "\n";
    return false;
  }

  // R"delimiter( ... )delimiter": copied as it is; it must be ASCII.
  bool copyRaw(std::string& out) {
    const std::string& text = source_.text;
    const std::size_t open = text.find('(', source_.at);
    if (open == std::string::npos) return fail("unterminated raw string literal");
    const std::string close = ")" + text.substr(source_.at + 1, open - source_.at - 1) + "\"";
    const std::size_t end = text.find(close, open);
    if (end == std::string::npos) return fail("unterminated raw string literal");
    for (; source_.at < end + close.size(); ++source_.at) {
      const char c = text[source_.at];
      if (static_cast<unsigned char>(c) >= 0x80) {
        return fail("non-ASCII text in a raw string literal cannot be escaped");
      }
      if (c == '\n') ++source_.line;
      out += c;
    }
    return true;
  }

  bool copyLiteral(std::string& out, char quote, bool narrow) {
    const std::string& text = source_.text;
    out += text[source_.at++];
    while (source_.at < text.size()) {
      const char c = text[source_.at];
      if (c == '\n') return fail("unterminated literal");
      if (c == '\\') {
        out += c;
        out += peek(1);
        source_.at += 2;
        continue;
      }
      if (c == quote) {
        out += c;
        ++source_.at;
        return true;
      }
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80 || !narrow) {
        out += c;
        ++source_.at;
        continue;
      }
      const std::size_t length = static_cast<std::size_t>(utf8Length(byte));
      std::string cp932;
      if (source_.at + length > text.size() ||
          !transcoder_.convert(text.substr(source_.at, length), cp932)) {
        return fail("a character in a literal has no CP932 form");
      }
      for (const char b : cp932) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(b));
        out += escape;
      }
      source_.at += length;
    }
    return fail("unterminated literal");
  }

  Source source_;
  const char* name_;
  Transcoder transcoder_;
};

bool readFile(const char* name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

} // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: transcode_literals IN OUT\n";
    return 2;
  }
  std::string text;
  if (!readFile(argv[1], text)) {
    std::cerr << argv[1] << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::string out;
  if (!Rewriter(text, argv[1]).run(out)) return 1;
  std::string existing;
  if (readFile(argv[2], existing) && existing == out) return 0;
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
