// MeCab behind the Tokenizer interface.
//
// The library is opened with dlopen (KOTOBA_MECAB_LIBRARY, libmecab.so.2), so that talk
// starts without it and loads nothing of it unless segmentation is asked for; its
// dictionary is the one MeCab's own configuration names (~/.mecabrc, MECABRC,
// KOTOBA_MECAB_RC), checked before MeCab opens it (platform/mecab_dictionary_location.h),
// and it must be a UTF-8 one whose features are the IPA dictionary's (Debian's
// mecab-ipadic-utf8): the spacing reads the part of speech from them. A line goes to
// MeCab as UTF-8, converted character by character (CP932, as the console converts), so
// that every character's UTF-8 offset is known and a token's end maps back to a byte
// offset of the Shift-JIS line; a line that does not come back to the same bytes is not
// tokenized at all.
//
// Stretches to be taken whole are given to MeCab as boundary constraints of the lattice:
// a token boundary at their ends, none inside. (Partial parsing and feature constraints
// are left alone: both crashed this MeCab.)

#include "platform/mecab_tokenizer.h"

#include <cstdio>

#ifdef KOTOBA_HAS_MECAB

#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <mecab.h>
#include <strings.h>

#include "platform/character_conversion.h"
#include "platform/mecab_dictionary_location.h"
#include "text/sjis_character.h"
#include "text/sjis_text.h"

namespace {

// A line of at most this many Shift-JIS bytes is tokenized; a byte becomes at most three
// bytes of UTF-8 (a half-width katakana).
constexpr int kLongestLine = 255;
constexpr int kUtf8Capacity = 3 * kLongestLine;

// The functions of the library that are used, looked up once it is opened.
struct MecabFunctions {
  decltype(&::mecab_model_new) modelNew = nullptr;
  decltype(&::mecab_model_new_tagger) newTagger = nullptr;
  decltype(&::mecab_model_new_lattice) newLattice = nullptr;
  decltype(&::mecab_model_dictionary_info) dictionaryInfo = nullptr;
  decltype(&::mecab_lattice_set_sentence2) setSentence = nullptr;
  decltype(&::mecab_lattice_set_boundary_constraint) setBoundary = nullptr;
  decltype(&::mecab_parse_lattice) parse = nullptr;
  decltype(&::mecab_lattice_get_bos_node) firstNode = nullptr;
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

// Field `index` of a MeCab feature ("名詞,一般,*,..."): its bytes and length.
struct Field {
  const char* bytes = ""; // within the feature, not NUL-ended
  int length = 0; // of bytes
  bool is(const char8_t* name) const {
    return SjisText::equals(reinterpret_cast<const char*>(name), bytes, length);
  }
};

Field fieldOf(const char* feature, int index) {
  Field field;
  for (int i = 0; feature != nullptr; ++i) {
    const char* comma = std::strchr(feature, ',');
    const int length = comma != nullptr ? static_cast<int>(comma - feature)
                                        : static_cast<int>(std::strlen(feature));
    if (i == index) return Field{feature, length};
    feature = comma != nullptr ? comma + 1 : nullptr;
  }
  return field;
}

bool surfaceIs(const mecab_node_t& node, const char8_t* text) {
  return Field{node.surface, node.length}.is(text);
}

bool isCopulaType(const Field& type) { return type.is(u8"特殊・ダ") || type.is(u8"特殊・デス"); }

// What the first three fields of a feature say; the rest comes from the token's own text.
// Those fields are the same for every word of one part-of-speech id, so they are read once
// an id: reading each token's feature would bring a page of sys.dic in for each.
enum class Part : std::uint8_t {
  noun, dependentNoun, auxiliaryStem, nounSuffix, numeral, verbalNoun, pronoun, prefix,
  independentVerb, dependentVerbOrAdjective, auxiliary, boundParticle, questionParticle,
  roleParticle, other
};

Part partOf(const char* feature) {
  const Field part = fieldOf(feature, 0);
  const Field detail = fieldOf(feature, 1);
  if (part.is(u8"名詞")) {
    if (detail.is(u8"非自立")) return Part::dependentNoun;
    if (detail.is(u8"特殊")) return Part::auxiliaryStem; // そう of そうだ
    if (detail.is(u8"接尾")) return Part::nounSuffix;
    if (detail.is(u8"数")) return Part::numeral;
    if (detail.is(u8"サ変接続")) return Part::verbalNoun;
    if (detail.is(u8"代名詞")) return Part::pronoun;
    return Part::noun;
  }
  if (part.is(u8"接頭詞")) return Part::prefix;
  if (part.is(u8"動詞") || part.is(u8"形容詞")) {
    if (!detail.is(u8"自立")) return Part::dependentVerbOrAdjective;
    return part.is(u8"動詞") ? Part::independentVerb : Part::other;
  }
  if (part.is(u8"助動詞")) return Part::auxiliary;
  if (part.is(u8"助詞")) {
    if (detail.is(u8"終助詞") || detail.is(u8"接続助詞") || detail.is(u8"副詞化") ||
        detail.is(u8"特殊") || fieldOf(feature, 2).is(u8"連語")) {
      return Part::boundParticle; // って of かわいいってね is 格助詞,連語
    }
    if (detail.is(u8"副助詞／並立助詞／終助詞")) return Part::questionParticle;
    return Part::roleParticle;
  }
  return Part::other;
}

bool surfaceIsOneOf(const mecab_node_t& node, std::initializer_list<const char8_t*> texts) {
  for (const char8_t* text : texts) {
    if (surfaceIs(node, text)) return true;
  }
  return false;
}

// The class of a token of that part, from its text where the part is not enough: the forms
// of the copula (特殊・ダ, 特殊・デス) and of する (サ変・スル) are few.
WordClass classify(Part part, const mecab_node_t& node) {
  switch (part) {
  case Part::noun:
  case Part::dependentNoun:
    if (surfaceIsOneOf(node, {u8"こと", u8"もの"})) return WordClass::thing;
    if (part == Part::noun) return WordClass::noun;
    return surfaceIsOneOf(node, {u8"ん", u8"の"}) ? WordClass::bound : WordClass::word;
  case Part::auxiliaryStem: return WordClass::bound;
  case Part::nounSuffix: return WordClass::nounSuffix;
  case Part::numeral: return WordClass::number;
  case Part::verbalNoun: return WordClass::verbalNoun;
  case Part::pronoun: return WordClass::word; // なんですか: a copula stays on it
  case Part::prefix: return WordClass::prefix;
  case Part::independentVerb:
    return surfaceIsOneOf(node, {u8"する", u8"し", u8"しよ", u8"さ", u8"せ", u8"す", u8"すれ",
                                 u8"しろ", u8"せよ"})
               ? WordClass::suru
               : WordClass::word;
  case Part::dependentVerbOrAdjective: return WordClass::bound;
  case Part::auxiliary:
    // な (しずかな) stays on its word like any auxiliary.
    return surfaceIsOneOf(node, {u8"だ", u8"だっ", u8"だろ", u8"で", u8"なら", u8"です", u8"でし",
                                 u8"でしょ"})
               ? WordClass::copula
               : WordClass::bound;
  case Part::boundParticle: return WordClass::bound;
  case Part::questionParticle: return WordClass::question;
  case Part::roleParticle: return surfaceIs(node, u8"だって") ? WordClass::copula : WordClass::role;
  case Part::other: return WordClass::word;
  }
  return WordClass::word;
}

// The part of each part-of-speech id: the IPA dictionary's own ids (its pos-id.def), when the
// probe at start-up finds them; else each id's part as its first feature read tells it.
class PartsById {
public:
  enum class Ids { ipa, readOnce, none };
  Ids ids = Ids::none; // how a node's id tells its part

  // Whether the ids of ねこ, が, すき, だ and よ are those of the IPA dictionary.
  static bool areIpaIds(const unsigned short probe[5]) {
    return probe[0] == 38 && probe[1] == 13 && probe[2] == 38 && probe[3] == 25 && probe[4] == 17;
  }

  Part of(const mecab_node_t& node) {
    if (ids == Ids::ipa && node.posid < kIpaIdCount) return kIpaParts[node.posid];
    if (ids == Ids::none || node.posid >= kIds) return partOf(node.feature);
    if (!seen_[node.posid]) {
      parts_[node.posid] = partOf(node.feature);
      seen_[node.posid] = true;
    }
    return parts_[node.posid];
  }

private:
  static constexpr int kIpaIdCount = 69;
  // Ids 0 to 68 in order: その他, フィラー, 感動詞, 記号 (7), 形容詞 自立, 接尾, 非自立, 助詞 格助詞
  // 一般, 引用, 連語, 係助詞, 終助詞, 接続助詞, 特殊, 副詞化, 副助詞, 副助詞／並立助詞／終助詞,
  // 並立助詞, 連体化, 助動詞, 接続詞, 接頭詞 (4), 動詞 自立, 接尾, 非自立, 副詞 (2), 名詞 サ変接続,
  // ナイ形容詞語幹, 一般, 引用文字列, 形容動詞語幹, 固有名詞 (7), 数, 接続詞的, 接尾 (9), 代名詞 (2),
  // 動詞非自立的, 特殊, 非自立 (4), 副詞可能, 連体詞.
  static constexpr Part kIpaParts[kIpaIdCount] = {
      Part::other, Part::other, Part::other, Part::other, Part::other, Part::other, Part::other,
      Part::other, Part::other, Part::other, Part::other, Part::dependentVerbOrAdjective,
      Part::dependentVerbOrAdjective, Part::roleParticle, Part::roleParticle, Part::boundParticle,
      Part::roleParticle, Part::boundParticle, Part::boundParticle, Part::boundParticle,
      Part::boundParticle, Part::roleParticle, Part::questionParticle, Part::roleParticle,
      Part::roleParticle, Part::auxiliary, Part::other, Part::prefix, Part::prefix, Part::prefix,
      Part::prefix, Part::independentVerb, Part::dependentVerbOrAdjective,
      Part::dependentVerbOrAdjective, Part::other, Part::other, Part::verbalNoun, Part::noun,
      Part::noun, Part::noun, Part::noun, Part::noun, Part::noun, Part::noun, Part::noun,
      Part::noun, Part::noun, Part::noun, Part::numeral, Part::noun, Part::nounSuffix,
      Part::nounSuffix, Part::nounSuffix, Part::nounSuffix, Part::nounSuffix, Part::nounSuffix,
      Part::nounSuffix, Part::nounSuffix, Part::nounSuffix, Part::pronoun, Part::pronoun,
      Part::noun, Part::auxiliaryStem, Part::dependentNoun, Part::dependentNoun,
      Part::dependentNoun, Part::dependentNoun, Part::noun, Part::other};
  static constexpr int kIds = 1024;
  Part parts_[kIds] = {}; // by id, once read (readOnce)
  bool seen_[kIds] = {}; // parts_[id] was read
};

class MecabTokenizer final : public Tokenizer {
public:
  // Opens the library and loads the dictionary: 0, or -1 with `why` filled.
  int open(char* why, int whySize, const char*& fix) {
    MecabDictionaryLocation location;
    if (findMecabDictionary(KOTOBA_MECAB_RC, location, why, whySize, fix) != 0) return -1;
    fix = "install libmecab2";
    void* library = ::dlopen(KOTOBA_MECAB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::snprintf(why, static_cast<std::size_t>(whySize), "MeCab cannot be loaded (%s)",
                    ::dlerror());
      return -1;
    }
    if (!lookUp(library, "mecab_model_new", mecab_.modelNew) ||
        !lookUp(library, "mecab_model_new_tagger", mecab_.newTagger) ||
        !lookUp(library, "mecab_model_new_lattice", mecab_.newLattice) ||
        !lookUp(library, "mecab_model_dictionary_info", mecab_.dictionaryInfo) ||
        !lookUp(library, "mecab_lattice_set_sentence2", mecab_.setSentence) ||
        !lookUp(library, "mecab_lattice_set_boundary_constraint", mecab_.setBoundary) ||
        !lookUp(library, "mecab_parse_lattice", mecab_.parse) ||
        !lookUp(library, "mecab_lattice_get_bos_node", mecab_.firstNode) ||
        !lookUp(library, "mecab_strerror", mecab_.error)) {
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "%s lacks the MeCab functions talk uses", KOTOBA_MECAB_LIBRARY);
      return -1;
    }
    // The very configuration and folder checked above, whatever the environment says.
    char program[] = "talk";
    char configurationOption[] = "--rcfile";
    char folderOption[] = "--dicdir";
    char* arguments[] = {program, configurationOption, location.configuration, folderOption,
                         location.folder, nullptr};
    fix = "install mecab-ipadic-utf8 again";
    mecab_model_t* model = mecab_.modelNew(5, arguments);
    if (model == nullptr) {
      const char* error = mecab_.error(nullptr);
      if (error == nullptr || error[0] == '\0') error = "no reason given";
      std::size_t length = std::strlen(error);
      while (length > 0 && (error[length - 1] == ' ' || error[length - 1] == '\n')) --length;
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab cannot load the dictionary in %s (%.*s)", location.folder,
                    static_cast<int>(length), error);
      return -1;
    }
    fix = "install mecab-ipadic-utf8 and choose it (update-alternatives --config "
          "mecab-dictionary)";
    const mecab_dictionary_info_t* dictionary = mecab_.dictionaryInfo(model);
    if (dictionary == nullptr || !isUtf8Name(dictionary->charset)) {
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab's dictionary %s is in %s, not UTF-8",
                    dictionary != nullptr ? dictionary->filename : location.folder,
                    dictionary != nullptr ? dictionary->charset : "no known encoding");
      return -1;
    }
    tagger_ = mecab_.newTagger(model);
    lattice_ = mecab_.newLattice(model);
    toUtf8_ = openConverter("UTF-8", "CP932");
    back_ = openConverter("CP932", "UTF-8");
    if (tagger_ == nullptr || lattice_ == nullptr || toUtf8_ == nullptr || back_ == nullptr) {
      fix = "install libmecab2 again";
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab or the CP932 conversion cannot be set up");
      return -1;
    }
    if (!speaksIpaFeatures()) {
      std::snprintf(why, static_cast<std::size_t>(whySize),
                    "MeCab's dictionary %s does not give the parts of speech of the IPA "
                    "dictionary", dictionary->filename);
      return -1;
    }
    return 0;
  }

  int tokenize(const char* line, int count, const WholeStretch whole[], int wholeCount,
               Token tokens[], int capacity) override {
    if (count > kLongestLine || !toUtf8(line, count)) return -1;
    mecab_.setSentence(lattice_, utf8_, static_cast<size_t>(utf8Count_));
    for (int i = 0; i < wholeCount; ++i) {
      if (whole[i].start < 0 || whole[i].end > count || whole[i].start >= whole[i].end) return -1;
      const int from = utf8OffsetAt_[whole[i].start];
      const int to = utf8OffsetAt_[whole[i].end];
      if (from < 0 || to < 0) return -1; // inside a character
      mecab_.setBoundary(lattice_, static_cast<size_t>(from), MECAB_TOKEN_BOUNDARY);
      for (int at = from + 1; at < to; ++at) {
        mecab_.setBoundary(lattice_, static_cast<size_t>(at), MECAB_INSIDE_TOKEN);
      }
      mecab_.setBoundary(lattice_, static_cast<size_t>(to), MECAB_TOKEN_BOUNDARY);
    }
    if (mecab_.parse(tagger_, lattice_) == 0) return -1;
    int written = 0;
    for (const mecab_node_t* node = mecab_.firstNode(lattice_);
         node != nullptr && written < capacity; node = node->next) {
      if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE) continue;
      const long end = node->surface - utf8_ + node->length;
      if (end <= 0 || end > utf8Count_) continue;
      const int at = lineOffsetAt_[end];
      const Token token{at, classify(parts_.of(*node), *node), node->stat == MECAB_UNK_NODE};
      // An end inside a character, or one already given, is no end of a token here: the
      // token is part of the one after it.
      if (at > 0 && (written == 0 || at > tokens[written - 1].end)) tokens[written++] = token;
    }
    if (written == 0 || tokens[written - 1].end != count) return -1;
    return written;
  }

private:
  // Whether the dictionary names the parts of speech of a plain sentence as the IPA
  // dictionary does; another dictionary's names would make the spacing arbitrary.
  bool speaksIpaFeatures() {
    static const char kProbe[] = "ねこがすきだよ";
    static const char8_t* const kExpected[][2] = {{u8"名詞", u8"一般"}, {u8"助詞", u8"格助詞"},
                                                 {u8"名詞", u8"一般"}, {u8"助動詞", u8"*"},
                                                 {u8"助詞", u8"終助詞"}};
    const int probeCount = static_cast<int>(sizeof kProbe - 1);
    if (!toUtf8(kProbe, probeCount)) return false;
    mecab_.setSentence(lattice_, utf8_, static_cast<size_t>(utf8Count_));
    if (mecab_.parse(tagger_, lattice_) == 0) return false;
    int seen = 0;
    unsigned short ids[5] = {};
    for (const mecab_node_t* node = mecab_.firstNode(lattice_); node != nullptr;
         node = node->next) {
      if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE) continue;
      if (seen >= 5 || !fieldOf(node->feature, 0).is(kExpected[seen][0]) ||
          !fieldOf(node->feature, 1).is(kExpected[seen][1])) {
        return false;
      }
      if (seen == 3 && !isCopulaType(fieldOf(node->feature, 4))) return false;
      ids[seen++] = node->posid;
    }
    // ねこ and すき share their part; が, だ and よ each have one of their own, or the ids
    // stand for nothing.
    const bool distinct = ids[0] == ids[2] && ids[0] != ids[1] && ids[0] != ids[3] &&
                          ids[1] != ids[3] && ids[1] != ids[4] && ids[3] != ids[4];
    parts_.ids = PartsById::areIpaIds(ids) ? PartsById::Ids::ipa
                 : distinct                ? PartsById::Ids::readOnce
                                           : PartsById::Ids::none;
    return seen == 5;
  }

  // The line in UTF-8 (utf8_, utf8Count_), with lineOffsetAt_ and utf8OffsetAt_ filled:
  // true when it comes back to the same bytes.
  bool toUtf8(const char* line, int count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    utf8Count_ = 0;
    for (int& offset : lineOffsetAt_) offset = -1;
    for (int& offset : utf8OffsetAt_) offset = -1;
    for (int at = 0; at < count;) {
      const int length = SjisText::characterLength(bytes, at, count);
      lineOffsetAt_[utf8Count_] = at;
      utf8OffsetAt_[at] = utf8Count_;
      const int written = convertCharacter(toUtf8_, bytes + at, length, utf8_ + utf8Count_,
                                           kUtf8Capacity - utf8Count_);
      if (written <= 0) return false;
      utf8Count_ += written;
      at += length;
    }
    lineOffsetAt_[utf8Count_] = count;
    utf8OffsetAt_[count] = utf8Count_;
    char again[kLongestLine];
    int used = 0;
    const int back = convertRun(back_, reinterpret_cast<const unsigned char*>(utf8_), utf8Count_,
                                again, sizeof again, used);
    return used == utf8Count_ && back == count &&
           std::memcmp(again, line, static_cast<size_t>(count)) == 0;
  }

  MecabFunctions mecab_; // libmecab, opened with dlopen
  PartsById parts_; // the part of speech of each id
  mecab_t* tagger_ = nullptr; // the analyser, with its dictionary
  mecab_lattice_t* lattice_ = nullptr; // one analysis, reused line after line
  void* toUtf8_ = nullptr;                  // CP932 to UTF-8, one character at a time
  void* back_ = nullptr;                    // UTF-8 to CP932, the whole line
  char utf8_[kUtf8Capacity];                // the line in UTF-8, as MeCab reads it
  int utf8Count_ = 0;                       // bytes in utf8_
  int lineOffsetAt_[kUtf8Capacity + 1];     // per UTF-8 offset: the line's, or -1 mid-character
  int utf8OffsetAt_[kLongestLine + 1];      // per offset of the line: UTF-8's, or -1 mid-character
};

MecabTokenizer tokenizer;

} // namespace

Tokenizer* openMecabTokenizer(char* why, int whySize, const char*& fix) {
  return tokenizer.open(why, whySize, fix) == 0 ? &tokenizer : nullptr;
}

#else

Tokenizer* openMecabTokenizer(char* why, int whySize, const char*& fix) {
  std::snprintf(why, static_cast<std::size_t>(whySize),
                "this talk was built without MeCab (libmecab-dev was not found)");
  fix = "build kotoba again with libmecab-dev installed";
  return nullptr;
}

#endif
