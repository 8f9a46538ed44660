// MeCab behind the Tokenizer interface.
//
// The library is opened with dlopen (KOTOBA_MECAB_LIBRARY, libmecab.so.2), so that talk
// starts without it and loads nothing of it unless segmentation is asked for; its
// dictionary is the one MeCab's own configuration names (MECABRC, ~/.mecabrc,
// /etc/mecabrc), and it must be a UTF-8 one (Debian's mecab-ipadic-utf8). A line goes to
// MeCab as UTF-8, converted character by character (CP932, as the console converts), so
// that every character's UTF-8 offset is known and a token's end maps back to a byte
// offset of the Shift-JIS line; a line that does not come back to the same bytes is not
// tokenized at all.

#include "platform/mecab_tokenizer.h"

#include <cstdio>

#ifdef KOTOBA_HAS_MECAB

#include <cstring>
#include <dlfcn.h>
#include <mecab.h>
#include <strings.h>

#include "platform/character_conversion.h"
#include "text/byte_class.h"

namespace {

// A line of at most this many Shift-JIS bytes is tokenized; a byte becomes at most three
// bytes of UTF-8 (a half-width katakana).
constexpr int kLongestLine = 255;
constexpr int kUtf8Capacity = 3 * kLongestLine;

// The functions of the library that are used, looked up once it is opened.
struct MecabFunctions {
  decltype(&::mecab_model_new2) modelNew = nullptr;
  decltype(&::mecab_model_new_tagger) newTagger = nullptr;
  decltype(&::mecab_model_dictionary_info) dictionaryInfo = nullptr;
  decltype(&::mecab_sparse_tonode2) parseToNode = nullptr;
  decltype(&::mecab_strerror) error = nullptr;
};

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

bool isUtf8Name(const char* charset) {
  return charset != nullptr &&
         (::strcasecmp(charset, "UTF-8") == 0 || ::strcasecmp(charset, "UTF8") == 0);
}

class MecabTokenizer final : public Tokenizer {
public:
  // Opens the library and loads the dictionary: 0, or -1 with `why` filled.
  int open(char* why, int whySize) {
    void* library = ::dlopen(KOTOBA_MECAB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::snprintf(why, static_cast<std::size_t>(whySize), "MeCab cannot be loaded (%s)",
                    ::dlerror());
      return -1;
    }
    if (!lookUp(library, "mecab_model_new2", mecab_.modelNew) ||
        !lookUp(library, "mecab_model_new_tagger", mecab_.newTagger) ||
        !lookUp(library, "mecab_model_dictionary_info", mecab_.dictionaryInfo) ||
        !lookUp(library, "mecab_sparse_tonode2", mecab_.parseToNode) ||
        !lookUp(library, "mecab_strerror", mecab_.error)) {
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "%s lacks the MeCab functions talk uses", KOTOBA_MECAB_LIBRARY);
      return -1;
    }
    mecab_model_t* model = mecab_.modelNew("");
    if (model == nullptr) {
      const char* error = mecab_.error(nullptr);
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab's dictionary cannot be loaded (%s)",
                    error != nullptr && error[0] != '\0' ? error : "no reason given");
      return -1;
    }
    const mecab_dictionary_info_t* dictionary = mecab_.dictionaryInfo(model);
    if (dictionary == nullptr || !isUtf8Name(dictionary->charset)) {
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab's dictionary %s is in %s, not UTF-8 (install mecab-ipadic-utf8)",
                    dictionary != nullptr ? dictionary->filename : "",
                    dictionary != nullptr ? dictionary->charset : "no known encoding");
      return -1;
    }
    tagger_ = mecab_.newTagger(model);
    toUtf8_ = openConverter("UTF-8", "CP932");
    back_ = openConverter("CP932", "UTF-8");
    if (tagger_ == nullptr || toUtf8_ == nullptr || back_ == nullptr) {
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab or the CP932 conversion cannot be set up");
      return -1;
    }
    return 0;
  }

  int tokenEnds(const char* line, int count, int ends[], int capacity) override {
    if (count > kLongestLine || !toUtf8(line, count)) return -1;
    const mecab_node_t* node = mecab_.parseToNode(tagger_, utf8_, static_cast<size_t>(utf8Count_));
    if (node == nullptr) return -1;
    int written = 0;
    for (; node != nullptr && written < capacity - 1; node = node->next) {
      if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE) continue;
      const long end = node->surface - utf8_ + node->length;
      if (end <= 0 || end >= utf8Count_) continue;
      const int at = lineOffsetAt_[end];
      // An end inside a character, or one already given, is no end of a token here.
      if (at > 0 && (written == 0 || at > ends[written - 1])) ends[written++] = at;
    }
    if (capacity > 0) ends[written++] = count;
    return written;
  }

private:
  // The line in UTF-8 (utf8_, utf8Count_), with lineOffsetAt_ filled: true when it comes
  // back to the same bytes.
  bool toUtf8(const char* line, int count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    utf8Count_ = 0;
    for (int& offset : lineOffsetAt_) offset = -1;
    for (int at = 0; at < count;) {
      const int length = at + 1 < count && ByteClass::isSjisLead(bytes[at]) &&
                                   ByteClass::isSjisTrail(bytes[at + 1]) ? 2 : 1;
      lineOffsetAt_[utf8Count_] = at;
      const int written = convertCharacter(toUtf8_, bytes + at, length, utf8_ + utf8Count_,
                                           kUtf8Capacity - utf8Count_);
      if (written <= 0) return false;
      utf8Count_ += written;
      at += length;
    }
    lineOffsetAt_[utf8Count_] = count;
    char again[kLongestLine];
    int used = 0;
    const int back = convertRun(back_, reinterpret_cast<const unsigned char*>(utf8_), utf8Count_,
                                again, sizeof again, used);
    return used == utf8Count_ && back == count && std::memcmp(again, line, static_cast<size_t>(count)) == 0;
  }

  MecabFunctions mecab_;
  mecab_t* tagger_ = nullptr;
  void* toUtf8_ = nullptr;                  // CP932 to UTF-8, one character at a time
  void* back_ = nullptr;                    // UTF-8 to CP932, the whole line
  char utf8_[kUtf8Capacity];                // the line in UTF-8, as MeCab reads it
  int utf8Count_ = 0;                       // bytes in utf8_
  int lineOffsetAt_[kUtf8Capacity + 1];     // per UTF-8 offset: the line's, or -1 mid-character
};

MecabTokenizer tokenizer;

} // namespace

Tokenizer* openMecabTokenizer(char* why, int whySize) {
  return tokenizer.open(why, whySize) == 0 ? &tokenizer : nullptr;
}

#else

Tokenizer* openMecabTokenizer(char* why, int whySize) {
  std::snprintf(why, static_cast<std::size_t>(whySize),
                "this talk was built without MeCab (libmecab-dev was not found)");
  return nullptr;
}

#endif
