#pragma once
// Why a system call failed, in the C locale's words: the messages around it are English,
// and stay English whatever the user's locale.

// The reason for `number` (an errno value), "unknown error" when the system has none.
// Valid until the next call; errno is left as it was.
const char* systemReason(int number);
