#pragma once
// The built-in tables of texts and rules are constant arrays closed by an empty row and
// walked up to it.

// The empty text that closes a table of texts; a table of another row type gives its own
// isEndRow beside its type.
inline bool isEndRow(const char* row) { return row[0] == '\0'; }

// The rows of a table, up to its closing empty row.
template <typename Row>
int countRows(const Row* rows) {
  int count = 0;
  while (!isEndRow(rows[count])) ++count;
  return count;
}
