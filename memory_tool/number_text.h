#pragma once
// The hex digits of the \xHH escapes. (Decimal numbers are text/decimal.h.)

// The value of a hex digit, upper or lower case; -1 for any other character.
int hexDigit(char c);
