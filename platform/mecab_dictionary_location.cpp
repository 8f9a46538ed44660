#include "platform/mecab_dictionary_location.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"
#include "text/sjis_text.h"

namespace {

// The files MeCab opens in the dictionary folder.
constexpr const char* kDictionaryFiles[] = {"dicrc", "sys.dic", "unk.dic", "matrix.bin",
                                            "char.bin"};

// A mecabrc longer than this is no configuration MeCab ships.
constexpr int kLongestConfiguration = 64 * 1024;

// Writes the reason for a failure: -1, for the caller to return.
struct Reason {
  char* text; // the caller's buffer
  int size;   // its bytes
  [[gnu::format(printf, 2, 3)]] int operator()(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, static_cast<std::size_t>(size), format, arguments);
    va_end(arguments);
    return -1;
  }
};

bool fits(const char* text, int size) { return std::strlen(text) < static_cast<std::size_t>(size); }

// 1 when `path` is a regular file (through symlinks), 0 when it is missing, -1 when it is
// something else, with `kind` its kind.
int regularFile(const char* path, FileKind& kind) {
  FileDescription description;
  const int described = posixFileSystem().describe(path, description);
  if (described != 0) return described == FileSystem::kNoSuchName ? 0 : -1;
  kind = description.kind;
  return kind == FileKind::regular ? 1 : -1;
}

const char* kindOf(FileKind kind) {
  switch (kind) {
  case FileKind::fifo: return "a FIFO";
  case FileKind::folder: return "a folder";
  case FileKind::device: return "a device";
  case FileKind::socket: return "a socket";
  case FileKind::regular:
  case FileKind::other: break;
  }
  return "no regular file";
}

// Whether the file can be opened for reading, as MeCab will open it.
bool isReadable(const char* path) {
  FileSystem& fileSystem = posixFileSystem();
  const int handle = fileSystem.open(path, FileOpenMode::readOnly);
  if (handle >= 0) fileSystem.close(handle);
  return handle >= 0;
}

// The configuration's text, NUL-terminated, into `text` (kLongestConfiguration + 1 bytes; a
// longer one is cut there): 0, or -1 with `why` filled. Opened without blocking and read
// only when it is a regular file, since it may have become a FIFO since it was looked at.
int readConfiguration(const char* configuration, char* text, const Reason& whyIs) {
  FileSystem& fileSystem = posixFileSystem();
  const int handle = fileSystem.open(configuration, FileOpenMode::readOnly);
  if (handle == FileSystem::kNotRegularFile) {
    return whyIs("cannot read %s as MeCab's configuration", configuration);
  }
  if (handle < 0) return whyIs("cannot read %s (%s)", configuration, fileSystem.lastFailure());
  const int length = fileSystem.readAt(handle, text, kLongestConfiguration, 0);
  fileSystem.close(handle);
  if (length < 0) return whyIs("cannot read %s as MeCab's configuration", configuration);
  text[length] = '\0';
  return 0;
}

bool isBlank(char byte) { return byte == ' ' || byte == '\t' || byte == '\r'; }

// The value of `dicdir` in the configuration's text, as MeCab reads it ("name = value"
// lines, ';' and '#' begin comments, the first one counts), or nullptr. Cuts the text.
const char* dicdirOf(char* text) {
  for (char* line = text; line != nullptr && *line != '\0';) {
    char* next = std::strchr(line, '\n');
    if (next != nullptr) *next++ = '\0';
    char* equals = std::strchr(line, '=');
    if (line[0] != ';' && line[0] != '#' && equals != nullptr) {
      char* nameEnd = equals;
      while (nameEnd > line && isBlank(nameEnd[-1])) --nameEnd;
      char* value = equals + 1;
      while (isBlank(*value)) ++value;
      char* valueEnd = value + std::strlen(value);
      while (valueEnd > value && isBlank(valueEnd[-1])) --valueEnd;
      *valueEnd = '\0';
      if (SjisText::equals("dicdir", line, static_cast<int>(nameEnd - line))) return value;
    }
    line = next;
  }
  return nullptr;
}

// The dictionary folder the configuration names, with $(rcpath) made the configuration's
// own folder as MeCab makes it, into `folder`: 0, or -1 with `why` filled.
int readFolder(const char* configuration, char* folder, const Reason& whyIs) {
  static char text[kLongestConfiguration + 1];
  if (readConfiguration(configuration, text, whyIs) != 0) return -1;
  const char* value = dicdirOf(text);
  if (value == nullptr || value[0] == '\0') {
    return whyIs("%s names no dictionary folder (dicdir)", configuration);
  }
  const char* slash = std::strrchr(configuration, '/');
  const int rcpathLength = slash != nullptr ? static_cast<int>(slash - configuration) : 1;
  const char* rcpath = slash != nullptr ? configuration : ".";
  const char* marker = std::strstr(value, "$(rcpath)");
  const int written =
      marker == nullptr
          ? std::snprintf(folder, MecabDictionaryLocation::kPathSize, "%s", value)
          : std::snprintf(folder, MecabDictionaryLocation::kPathSize, "%.*s%.*s%s",
                          static_cast<int>(marker - value), value, rcpathLength, rcpath,
                          marker + std::strlen("$(rcpath)"));
  if (written >= MecabDictionaryLocation::kPathSize) {
    return whyIs("the dictionary folder named in %s is too long", configuration);
  }
  return 0;
}

} // namespace

int findMecabDictionary(const char* systemConfiguration, MecabDictionaryLocation& location,
                        char* why, int whySize, const char*& fix) {
  const Reason whyIs{why, whySize};
  char* configuration = location.configuration;
  configuration[0] = '\0';
  FileKind kind = FileKind::other;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    std::snprintf(configuration, MecabDictionaryLocation::kPathSize, "%s/.mecabrc", home);
    const int found = regularFile(configuration, kind);
    fix = "remove ~/.mecabrc or make it a file that names the dictionary (dicdir = ...)";
    if (found < 0) return whyIs("%s is %s, not MeCab's configuration", configuration, kindOf(kind));
    // MeCab passes over a ~/.mecabrc it cannot open.
    if (found == 0 || !isReadable(configuration)) configuration[0] = '\0';
  }
  const char* variable = std::getenv("MECABRC");
  if (configuration[0] == '\0' && variable != nullptr && variable[0] != '\0') {
    fix = "unset MECABRC, or set it to MeCab's configuration file";
    if (!fits(variable, MecabDictionaryLocation::kPathSize)) return whyIs("MECABRC is too long");
    std::snprintf(configuration, MecabDictionaryLocation::kPathSize, "%s", variable);
    const int found = regularFile(configuration, kind);
    if (found == 0) return whyIs("MECABRC=%s names no file", variable);
    if (found < 0)
      return whyIs("MECABRC=%s names %s, not MeCab's configuration", variable, kindOf(kind));
  }
  if (configuration[0] == '\0') {
    std::snprintf(configuration, MecabDictionaryLocation::kPathSize, "%s", systemConfiguration);
    fix = "install libmecab2 and mecab-ipadic-utf8";
    const int found = regularFile(configuration, kind);
    if (found == 0) return whyIs("MeCab's configuration %s is missing", configuration);
    if (found < 0) return whyIs("%s is %s, not MeCab's configuration", configuration, kindOf(kind));
  }
  fix = "make it a readable file with a line dicdir = FOLDER, the dictionary's folder";
  if (readFolder(configuration, location.folder, whyIs) != 0) return -1;
  fix = "install mecab-ipadic-utf8, or name its folder in the dicdir line of the configuration";
  for (const char* name : kDictionaryFiles) {
    char path[MecabDictionaryLocation::kPathSize + 16];
    std::snprintf(path, sizeof path, "%s/%s", location.folder, name);
    const int found = regularFile(path, kind);
    if (found == 0)
      return whyIs("the dictionary folder %s (from %s) has no %s", location.folder, configuration,
                   name);
    if (found < 0)
      return whyIs("%s in the dictionary folder %s is %s", name, location.folder, kindOf(kind));
  }
  return 0;
}
