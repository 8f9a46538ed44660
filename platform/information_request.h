#pragma once
// --help, -h and --version: what a user types first to learn about a program. Their
// texts go to standard output, in the console's encoding, and touch no file.

enum class InformationRequest {
  none,    // no arguments
  help,    // --help or -h, wherever it stands
  version, // --version, wherever it stands
  other,   // arguments, none of them one of the above
};

// The first --help, -h or --version among the arguments decides.
InformationRequest findInformationRequest(int argc, const char* const argv[]);

// --help answered with `usage`, --version with `version`, on standard output: the exit
// status, 0, or 1 when not all of the text could be written. -1, with nothing written,
// for a request of neither (none or other): the program goes on.
int answerInformationRequest(InformationRequest request, const char* usage, const char* version);

// Writes Shift-JIS text to the descriptor (1 or 2), converted to the encoding of the
// locale's console as talk's screen is (UTF-8 unless the locale speaks Shift-JIS). Line
// feeds stay line feeds: the text may go to a file or a pager. 0, or -1 when not all of
// it could be written (a full disk, a closed pipe).
int writeInConsoleEncoding(int descriptor, const char* text);
