#include "seeddict/seed_tables.h"

// The position in this table is the sentence number.
const char seedSentences[][kSeedSentenceRowSize] = {
    "こんにちは",         // 1
    "なにか 用なの ？",   // 2
    "・・・",             // 3
    "そうね",             // 4
    "そうなの",           // 5
    "そう？",             // 6
    "うん",               // 7
    "一号艇の船長さん",   // 8
    "",
};

namespace {
constexpr std::uint16_t kName = 8; // every name form recalls the captain
} // namespace

const WordEntry seedWordEntries[] = {
    // Short answers recall the replies 4 to 6.
    {"よい", {4, 5, 6}},
    {"わるい", {4, 5, 6}},
    {"だめ", {4, 5, 6}},
    {"いや", {4, 5, 6}},
    {"そう", {4, 5, 6}},
    {"ううん", {4, 5, 6}},
    {"うん", {4, 5, 6}},
    {"はい", {4, 5, 6, 7}},
    {"いいえ", {4, 5, 6}},
    {"いい", {4, 5, 6}},
    // Greetings recall the sentences 1 to 3.
    {"こんにちは", {1, 2, 3}},
    {"こんにちわ", {1, 2, 3}},
    // The person the persona knows, by six bases, each alone and with six suffixes.
    {"こうた", {kName}},
    {"こうたさん", {kName}},
    {"こうたちゃん", {kName}},
    {"こうたくん", {kName}},
    {"こうた君", {kName}},
    {"こうたせんぱい", {kName}},
    {"こうた先輩", {kName}},
    {"コウタ", {kName}},
    {"コウタさん", {kName}},
    {"コウタちゃん", {kName}},
    {"コウタくん", {kName}},
    {"コウタ君", {kName}},
    {"コウタせんぱい", {kName}},
    {"コウタ先輩", {kName}},
    {"つばきこうた", {kName}},
    {"つばきこうたさん", {kName}},
    {"つばきこうたちゃん", {kName}},
    {"つばきこうたくん", {kName}},
    {"つばきこうた君", {kName}},
    {"つばきこうたせんぱい", {kName}},
    {"つばきこうた先輩", {kName}},
    {"つばきコウタ", {kName}},
    {"つばきコウタさん", {kName}},
    {"つばきコウタちゃん", {kName}},
    {"つばきコウタくん", {kName}},
    {"つばきコウタ君", {kName}},
    {"つばきコウタせんぱい", {kName}},
    {"つばきコウタ先輩", {kName}},
    {"椿こうた", {kName}},
    {"椿こうたさん", {kName}},
    {"椿こうたちゃん", {kName}},
    {"椿こうたくん", {kName}},
    {"椿こうた君", {kName}},
    {"椿こうたせんぱい", {kName}},
    {"椿こうた先輩", {kName}},
    {"椿コウタ", {kName}},
    {"椿コウタさん", {kName}},
    {"椿コウタちゃん", {kName}},
    {"椿コウタくん", {kName}},
    {"椿コウタ君", {kName}},
    {"椿コウタせんぱい", {kName}},
    {"椿コウタ先輩", {kName}},
    // Seven further forms.
    {"こうちゃん", {kName}},
    {"コウちゃん", {kName}},
    {"つばき", {kName}},
    {"つばきせんぱい", {kName}},
    {"つばき先輩", {kName}},
    {"椿せんぱい", {kName}},
    {"椿先輩", {kName}},
    {},
};
