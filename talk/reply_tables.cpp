/*
 * Holds the persona's fixed replies as tables of pointers, plus the farewell and write-error
 * texts. A table's size is found by walking to its empty row, so a reply added after that row is
 * never counted, and an empty one in the middle cuts the table short.
 */
#include "talk/reply_tables.h"

const char* const hourMessages[] = {
    "日付が変わったわ",                   // 0
    "もう、寝たら？",                     // 1
    "草木も眠る丑三つ時",                 // 2
    "まだ起きてるの？",                   // 3
    "徹夜　感謝の言葉　初めての言葉",     // 4
    "おはよ",                             // 5
    "朝食は麦ご飯",                       // 6
    "学校に行く時間",                     // 7
    "１時間目　睡眠",                     // 8
    "２時間目　睡眠",                     // 9
    "３時間目　睡眠",                     // 10
    "４時間目　睡眠",                     // 11
    "昼休み　昼食はキャベツ",             // 12
    "５時間目　睡眠",                     // 13
    "６時間目　睡眠",                     // 14
    "３時　大須ういろうの時間",           // 15
    "放課後　ぞうきん絞り",               // 16
    "ミックスパイください",               // 17
    "夕食はレタス",                       // 18
    "夜は読書よ",                         // 19
    "読んでる本は、３匹の仔ブタ",         // 20
    "夜食はキュウリ",                     // 21
    "宿題？　分からない。私、３人目だから", // 22
    "１日の終わり",                       // 23
    "",
};

const char* const fallbackReplies[] = {
    "よく わからない",
    "・・・",
    "そうね",
    "なら そうすれば",
    "そう ？",
    "",
};

const char kFarewellFormat[] = "覚えた新しい 言葉 は %u 個 。じゃ さよなら";
const char kFarewellNoWords[] = "新しい 言葉 は 無かった。じゃ さよなら";
const char kWriteErrorMessage[] = "\n書き込みエラーが発生しました\n";

// The closing row is not counted: fallbackReplies gives 5, so its valid indexes are 0 to 4.
int countRows(const char* const table[]) {
  int rows = 0;
  while (table[rows][0] != '\0') ++rows;
  return rows;
}
