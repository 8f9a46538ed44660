#include "platform/console_codec.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/character_forms.h"

namespace {

// Literals below are Shift-JIS (the tests are compiled like the programs); the UTF-8
// a terminal gets is spelled out in hex so the exact bytes are visible.

std::string encodeText(ScreenEncoder& encoder, const std::string& sjis) {
  std::vector<char> out(static_cast<std::size_t>(
      ScreenEncoder::encodedCapacity(static_cast<int>(sjis.size()))));
  const int n = encoder.encode(sjis.data(), static_cast<int>(sjis.size()), out.data(),
                               static_cast<int>(out.size()));
  return std::string(out.data(), static_cast<std::size_t>(n));
}

std::string flushHeld(ScreenEncoder& encoder) {
  char out[ScreenEncoder::encodedCapacity(0)];
  return std::string(out, static_cast<std::size_t>(encoder.flush(out, sizeof out)));
}

std::string endRun(ScreenEncoder& encoder) {
  char out[ScreenEncoder::encodedCapacity(0)];
  return std::string(out, static_cast<std::size_t>(encoder.endRun(out, sizeof out)));
}

std::string decodeKeys(KeyDecoder& decoder, const std::string& terminalBytes) {
  std::string keys;
  for (const char byte : terminalBytes) {
    unsigned char out[4];
    const int n = decoder.feed(static_cast<unsigned char>(byte), out);
    keys.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  }
  return keys;
}

std::string encodeOnce(const std::string& sjis) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  return encodeText(encoder, sjis);
}

std::string decodeOnce(const std::string& utf8) {
  KeyDecoder decoder(TerminalEncoding::utf8);
  return decodeKeys(decoder, utf8);
}

// Columns a UTF-8 terminal gives to `utf8`, measured independently of the encoder;
// -1 if any character is invalid or not printable.
int terminalColumns(const std::string& utf8) {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return -1;
  const locale_t previous = uselocale(locale);
  int columns = 0;
  mbstate_t state{};
  std::size_t offset = 0;
  while (offset < utf8.size()) {
    wchar_t wide = 0;
    const std::size_t n = mbrtowc(&wide, utf8.data() + offset, utf8.size() - offset, &state);
    const int width = (n == 0 || n > utf8.size()) ? -1 : wcwidth(wide);
    if (width < 0) {
      columns = -1;
      break;
    }
    columns += width;
    offset += n;
  }
  uselocale(previous);
  return columns;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += digits[b >> 4];
    text += digits[b & 15];
    text += ' ';
  }
  return text;
}

// ---- terminalEncodingFor -----------------------------------------------------------

TEST(TerminalEncodingFor, ShiftJisNamesInAnySpellingPassBytesEverythingElseIsUtf8) {
  struct Case {
    const char* codeset;
    TerminalEncoding expected;
  };
  const Case cases[] = {
      {"SHIFT_JIS", TerminalEncoding::shiftJis},   {"Shift-JIS", TerminalEncoding::shiftJis},
      {"shift_jis", TerminalEncoding::shiftJis},   {"SJIS", TerminalEncoding::shiftJis},
      {"CP932", TerminalEncoding::shiftJis},       {"cp-932", TerminalEncoding::shiftJis},
      {"WINDOWS-31J", TerminalEncoding::shiftJis}, {"windows_31j", TerminalEncoding::shiftJis},
      {"MS_KANJI", TerminalEncoding::shiftJis},    {"MS-Kanji", TerminalEncoding::shiftJis},
      {"SHIFT_JISX0213", TerminalEncoding::shiftJis}, {"IBM-943", TerminalEncoding::shiftJis},
      {"UTF-8", TerminalEncoding::utf8},           {"utf8", TerminalEncoding::utf8},
      {"ANSI_X3.4-1968", TerminalEncoding::utf8},  {"EUC-JP", TerminalEncoding::utf8},
      {"SJIS2", TerminalEncoding::utf8},           {"CP93", TerminalEncoding::utf8},
      {"", TerminalEncoding::utf8},                {nullptr, TerminalEncoding::utf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalEncodingFor(c.codeset), c.expected) << (c.codeset ? c.codeset : "null");
  }
}

// ---- Shift-JIS terminal ------------------------------------------------------------

TEST(ShiftJisTerminal, EveryKeyBytePassesAtOnce) {
  KeyDecoder decoder(TerminalEncoding::shiftJis);
  for (int b = 0; b < 256; ++b) {
    unsigned char out[4];
    ASSERT_EQ(decoder.feed(static_cast<unsigned char>(b), out), 1) << b;
    EXPECT_EQ(out[0], b);
  }
}

// Only text reaches a Shift-JIS terminal: every byte value alone, and every lead byte
// with every byte after it, is either passed as a whole character or a mark per byte.
TEST(ShiftJisTerminal, OnlyWholeCharactersPass) {
  const auto isLead = [](int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
  const auto isTrail = [](int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
  for (int b = 0; b < 256; ++b) {
    if (b == '\n' || b == '\b') continue;
    ScreenEncoder encoder(TerminalEncoding::shiftJis);
    const std::string alone(1, static_cast<char>(b));
    const bool single = (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
    EXPECT_EQ(encodeText(encoder, alone + " "), (single ? alone : "?") + " ") << b;
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLead(lead)) continue;
    for (int next = 0; next < 256; ++next) {
      if (next == '\n' || next == '\b') continue;
      ScreenEncoder encoder(TerminalEncoding::shiftJis);
      const std::string pair{static_cast<char>(lead), static_cast<char>(next)};
      const std::string shown = encodeText(encoder, pair);
      if (isTrail(next)) {
        EXPECT_EQ(shown, pair) << lead << " " << next;
      } else {
        EXPECT_EQ(shown.substr(0, 1), "?") << lead << " " << next;
      }
    }
  }
  ScreenEncoder encoder(TerminalEncoding::shiftJis);
  EXPECT_EQ(encodeText(encoder, "ねこ\n\b \b\x1b[2J\x7f\x03"), "ねこ\r\n\b \b?[2J??");
  EXPECT_EQ(encodeText(encoder, "\x9b" "2J\xff\x80\xa0\xfd"), "?2J????");
}

// The line editor echoes a character byte by byte: a lead byte is held until its trail
// comes, a blank while a key is awaited, and given up as a mark at a cursor move, so it
// never pairs with the ESC that follows.
TEST(ShiftJisTerminal, ALeadByteWaitsForItsTrail) {
  ScreenEncoder encoder(TerminalEncoding::shiftJis);
  EXPECT_EQ(encodeText(encoder, "\x82"), "");
  EXPECT_EQ(encodeText(encoder, "\xcb"), "ね");
  EXPECT_EQ(encodeText(encoder, "\x82"), "");
  EXPECT_EQ(flushHeld(encoder), " ");
  EXPECT_EQ(encodeText(encoder, "\xb1"), "\bこ");
  EXPECT_EQ(encodeText(encoder, "\x82"), "");
  EXPECT_EQ(endRun(encoder), "?");
  EXPECT_EQ(encodeText(encoder, "\xcb"), "\xcb"); // alone now: a half-width katakana
}

// ---- Keys from a UTF-8 terminal ----------------------------------------------------

TEST(Utf8Keys, CharactersBecomeShiftJisOrTheGetaMarkAndTheRestIsDropped) {
  struct Case {
    const char* what;
    std::string terminal;
    std::string keys;
  };
  const Case cases[] = {
      {"ASCII", "abc 1\r\b\x1b", "abc 1\r\b\x1b"},
      {"hiragana", "\xe3\x81\xad\xe3\x81\x93", "ねこ"},
      {"kanji", "\xe7\x8c\xab", "猫"},
      {"half-width katakana", "\xef\xbd\xb1\xef\xbe\x9f", "\xb1\xdf"},
      {"full-width tilde U+FF5E", "\xef\xbd\x9e", "\x81\x60"},
      {"wave dash U+301C", "\xe3\x80\x9c", "\x81\x60"},
      {"emoji has no Shift-JIS form", "a\xf0\x9f\x98\x80" "b", "a〓b"},
      {"e acute has no Shift-JIS form", "a\xc3\xa9" "b", "a〓b"},
      {"U+20BB7 (the other yoshi) has none", "\xf0\xa0\xae\xb7", "〓"},
      {"Hangul has none", "\xed\x95\x9c", "〓"},
      {"a variation selector is dropped", "\xe2\x9d\xa4\xef\xb8\x8f", "〓"},
      {"a combining mark is dropped", "e\xcc\x81", "e"},
      {"zero width space and joiner are dropped", "a\xe2\x80\x8b\xe2\x80\x8d" "b", "ab"},
      {"a C1 control is dropped", "a\xc2\x9b" "b", "ab"},
      {"stray continuation bytes", "a\x80\xbf" "b", "ab"},
      {"overlong two-byte forms", "\xc0\xaf\xc1\x81" "a", "a"},
      {"overlong three-byte form", "\xe0\x80\xaf" "a", "a"},
      {"overlong four-byte form", "\xf0\x80\x80\xaf" "a", "a"},
      {"surrogate", "\xed\xa0\x80" "a", "a"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80" "a", "a"},
      {"bytes that never occur", "\xfe\xff" "a", "a"},
      {"ASCII breaks off a sequence", "\xe7\x8c" "a", "a"},
      {"a new start breaks off a sequence", "\xe7\xe3\x81\xad", "ね"},
      {"a lone start byte at the end", "a\xe7", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeOnce(c.terminal), c.keys) << c.what;
  }
}

TEST(Utf8Keys, ACharacterComesOutWithItsLastByte) {
  KeyDecoder decoder(TerminalEncoding::utf8);
  unsigned char out[4];
  EXPECT_EQ(decoder.feed(0xE7, out), 0);
  EXPECT_EQ(decoder.feed(0x8C, out), 0);
  ASSERT_EQ(decoder.feed(0xAB, out), 2);
  EXPECT_EQ(out[0], 0x94);
  EXPECT_EQ(out[1], 0x4C);
}

TEST(Utf8Keys, ResetDropsAnUnfinishedCharacter) {
  KeyDecoder decoder(TerminalEncoding::utf8);
  EXPECT_EQ(decodeKeys(decoder, "\xe7\x8c"), "");
  decoder.reset();
  EXPECT_EQ(decodeKeys(decoder, "\xab" "a"), "a");
}

// Whatever came before, an ASCII key is never swallowed or delayed: the decoder waits
// for no more than the bytes of one character.
TEST(Utf8Keys, AnyTwoBytesThenAsciiGiveTheAsciiAtOnce) {
  KeyDecoder decoder(TerminalEncoding::utf8);
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      unsigned char out[4];
      EXPECT_LE(decoder.feed(static_cast<unsigned char>(a), out), 2);
      EXPECT_LE(decoder.feed(static_cast<unsigned char>(b), out), 2);
      ASSERT_EQ(decoder.feed('x', out), 1) << a << ' ' << b;
      ASSERT_EQ(out[0], 'x');
    }
  }
}

// ---- Screen output to a UTF-8 terminal ---------------------------------------------

TEST(Utf8Screen, EveryShiftJisByteKeepsItsColumn) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string terminal;
  };
  const Case cases[] = {
      {"ASCII", "abc", "abc"},
      {"line feed", "a\nb", "a\r\nb"},
      {"backspace erase", "\b \b", "\b \b"},
      {"control bytes", "\x1b[2J\x01\t\r\x7f", "?[2J????"},
      {"kanji, not padded", "猫", "\xe7\x8c\xab"},
      {"hiragana, not padded", "ねこ", "\xe3\x81\xad\xe3\x81\x93"},
      {"full-width tilde, not padded", "\x81\x60", "\xef\xbd\x9e"},
      {"reference mark padded", "※", "\xe2\x80\xbb "},
      {"circled one padded", "①", "\xe2\x91\xa0 "},
      {"horizontal bar padded", "―", "\xe2\x80\x95 "},
      {"Greek padded", "α", "\xce\xb1 "},
      {"box drawing padded", "─", "\xe2\x94\x80 "},
      {"half-width katakana", "\xb1\xdf", "\xef\xbd\xb1\xef\xbe\x9f"},
      {"unassigned double-byte code", "\x85\x40", "??"},
      {"bytes that are no character", "\x80\xa0\xfd\xfe\xff", "?????"},
      {"lead before a space", "\x82 a", "? a"},
      {"lead before a line feed", "\x82\n", "?\r\n"},
      {"lead before 0x7F", "\x82\x7f", "??"},
      {"trail in the lead range", "\x81\x81", "\xef\xbc\x9d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(encodeOnce(c.sjis)), hex(c.terminal)) << c.what;
  }
}

// A terminal that draws ambiguous-width characters two columns wide needs no padding;
// the others keep their form.
TEST(Utf8Screen, AnAmbiguousWideTerminalGetsNoPadding) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  encoder.setAmbiguousWide(true);
  EXPECT_EQ(hex(encodeText(encoder, "ね①※―α─a")),
            hex("\xe3\x81\xad\xe2\x91\xa0\xe2\x80\xbb\xe2\x80\x95\xce\xb1\xe2\x94\x80"
                "a"));
  EXPECT_EQ(hex(encodeText(encoder, "\x85\x40")), hex("??"));
}

TEST(Utf8Screen, ALeadByteAtTheEndWaitsForItsTrail) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  EXPECT_EQ(encodeText(encoder, "a\x82"), "a");
  EXPECT_EQ(hex(encodeText(encoder, "\xcb" "b")), hex("\xe3\x81\xad" "b"));
}

TEST(Utf8Screen, AHeldLeadWithoutATrailBecomesAMark) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  EXPECT_EQ(encodeText(encoder, "\x82"), "");
  EXPECT_EQ(encodeText(encoder, " a"), "? a"); // a space is no trail byte ('a' would be)
}

TEST(Utf8Screen, FlushShowsTheHeldLeadAndTheTrailRedrawsTheWholeCharacter) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  EXPECT_EQ(encodeText(encoder, "\x82"), "");
  EXPECT_EQ(flushHeld(encoder), " ");
  EXPECT_EQ(flushHeld(encoder), ""); // shown once
  EXPECT_EQ(hex(encodeText(encoder, "\xcb")), hex("\b\xe3\x81\xad"));

  // The redrawn character keeps its padding.
  EXPECT_EQ(encodeText(encoder, "\x81"), "");
  EXPECT_EQ(flushHeld(encoder), " ");
  EXPECT_EQ(hex(encodeText(encoder, "\xa6")), hex("\b\xe2\x80\xbb "));
}

// Erased while still being typed, the lead was never a mark; followed by a byte that is
// no trail, it is one.
TEST(Utf8Screen, AFlushedLeadIsErasedAsABlankOrBecomesAMark) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  encodeText(encoder, "\x82");
  EXPECT_EQ(flushHeld(encoder), " ");
  EXPECT_EQ(encodeText(encoder, "\b \b"), "\b \b");
  encodeText(encoder, "\x82");
  EXPECT_EQ(flushHeld(encoder), " ");
  EXPECT_EQ(encodeText(encoder, " a"), "\b? a");
}

TEST(Utf8Screen, EndRunShowsTheHeldLeadForGood) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  EXPECT_EQ(endRun(encoder), ""); // nothing held
  encodeText(encoder, "\x82");
  EXPECT_EQ(endRun(encoder), "?");
  // 0xCB no longer joins the lead: on its own it is half-width katakana.
  EXPECT_EQ(hex(encodeText(encoder, "\xcb")), hex("\xef\xbe\x8b"));

  encodeText(encoder, "\x82");
  EXPECT_EQ(flushHeld(encoder), " ");
  EXPECT_EQ(endRun(encoder), "\b?"); // over the blank
  EXPECT_EQ(hex(encodeText(encoder, "\xcb")), hex("\xef\xbe\x8b"));
}

TEST(Utf8Screen, TheWorstCaseFitsTheStatedCapacity) {
  ScreenEncoder encoder(TerminalEncoding::utf8);
  std::string marks(100, '\x81');
  for (std::size_t i = 1; i < marks.size(); i += 2) marks[i] = '\xa6'; // ※ x 50
  const std::string out = encodeText(encoder, marks);
  EXPECT_EQ(out.size(), 50u * 4u);
  EXPECT_EQ(terminalColumns(out), 100);
}

// ---- Every double-byte code ----------------------------------------------------------

bool isDuplicateCode(int lead, int trail) {
  const int code = lead << 8 | trail;
  return lead == 0xED || lead == 0xEE                // NEC-selected IBM extensions
         || (code >= 0x8790 && code <= 0x879C)       // NEC math symbols, also in row 2
         || (code >= 0xFA4A && code <= 0xFA5B);      // IBM symbols, also in the NEC rows
}

// Each code takes exactly its two columns; each character a terminal can send comes
// back as its own two bytes, except where CP932 has the same character twice and the
// key decoder gives the preferred code, which must then show the same character.
TEST(Utf8Screen, EveryDoubleByteCodeTakesTwoColumnsAndComesBackAsTyped) {
  if (terminalColumns("a") != 1) GTEST_SKIP() << "no C.UTF-8 locale";
  int shown = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string screen = encodeOnce(code);
      ASSERT_LE(static_cast<int>(screen.size()), ScreenEncoder::encodedCapacity(2));
      ASSERT_EQ(terminalColumns(screen), 2) << hex(code) << "-> " << hex(screen);
      if (screen == "??") continue;
      ++shown;

      std::string character = screen;
      if (character.back() == ' ') character.pop_back();
      const std::string typed = decodeOnce(character);
      if (typed == code) continue;
      EXPECT_TRUE(isDuplicateCode(lead, trail)) << hex(code) << "-> " << hex(typed);
      EXPECT_EQ(typed.size(), 2u) << hex(code);
      EXPECT_EQ(hex(encodeOnce(typed)), hex(screen)) << hex(code);
    }
  }
  EXPECT_GT(shown, 7000); // the whole table converted, not just a corner of it
}

TEST(Utf8Keys, HalfWidthKatakanaComeBackAsTyped) {
  for (int b = 0xA1; b <= 0xDF; ++b) {
    const std::string code(1, static_cast<char>(b));
    EXPECT_EQ(hex(decodeOnce(encodeOnce(code))), hex(code));
  }
}

// ---- CharacterForms -----------------------------------------------------------------

// One character through iconv on its own: false when it has no form.
bool convertAlone(const char* to, const char* from, const std::string& bytes, std::string& out) {
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = bytes;
  char buffer[16];
  char* inPointer = in.data();
  std::size_t inLeft = in.size();
  char* outPointer = buffer;
  std::size_t outLeft = sizeof buffer;
  const bool done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) !=
                        static_cast<std::size_t>(-1) && inLeft == 0;
  iconv_close(converter);
  out.assign(buffer, static_cast<std::size_t>(outPointer - buffer));
  return done;
}

// A row is converted at once when its first pair is asked for; whichever pair that is,
// every pair's form is the one its own conversion gives: none without a printable
// UTF-8 form, exact when that form comes back as the same two bytes, shown otherwise.
TEST(CharacterForms, EveryPairAsItsOwnConversionGivesIt) {
  if (terminalColumns("a") != 1) GTEST_SKIP() << "no C.UTF-8 locale";
  CharacterForms forms;
  int exact = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int step = 0; step < 256; ++step) {
      const int trail = (lead * 37 + step) % 256; // each row first asked at another place
      const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      const CharacterForm& form = forms.pair(static_cast<unsigned char>(lead),
                                             static_cast<unsigned char>(trail));
      std::string utf8;
      std::string back;
      CharacterKind expected = CharacterKind::none;
      if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
          trail >= 0x40 && trail <= 0xFC && trail != 0x7F &&
          convertAlone("UTF-8", "CP932", code, utf8) && utf8.size() <= 4 &&
          terminalColumns(utf8) >= 1) {
        expected = convertAlone("CP932", "UTF-8", utf8, back) && back == code
                       ? CharacterKind::exact
                       : CharacterKind::shown;
      }
      ASSERT_EQ(static_cast<int>(form.kind), static_cast<int>(expected)) << hex(code);
      if (expected == CharacterKind::none) continue;
      exact += expected == CharacterKind::exact;
      EXPECT_EQ(hex(std::string(form.utf8, form.length)), hex(utf8)) << hex(code);
    }
  }
  EXPECT_GT(exact, 7000); // the whole table, not just a corner of it
}

} // namespace
