/*
 * Supplies the wording screen.cpp draws; its snprintf calls fix the order of every %d.
 */
#include "talk/screen_texts.h"

// 12 + 8 = 20 Shift-JIS bytes, the width kTitleColumn centres.
const char kTitle[] = "ルミナコトバ Ver1.00";
const char kPersonaName[] = "汐凪ミオ";
const char kUserName[] = "あなた";
const char kHelpFormat[] =
    "・品詞ごとにスペース（全角／半角 どちらでもよい）で 区切って下さい。\n"
    "\n"
    "    例：きょう　は　いい　てんき　だね\n"
    "\n"
    "・終了は、リターンのみを入力して下さい。\n"
    "・１行の最大入力可能数は、%d 文字（全角 %d 文字）です。\n"
    "・終了するときは、リターンのみを入力。\n";
// Formatted into 128 bytes, then wrapped to the window's width.
const char kSmallWindowFormat[] = "画面を %dx%d 以上に広げてください（いま %dx%d）";
const char kSmallWindowEnglishFormat[] = "Please make the window at least %dx%d (now %dx%d)";
const char kSmallWindowLeave[] = "Enter キーで会話を終了します";
const char kSmallWindowLeaveEnglish[] = "Press Enter to end the conversation";
