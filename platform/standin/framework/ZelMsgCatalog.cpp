// The stand-in's message catalogs (ZelMsgCatalog.h): catalog files read from the resource
// folders, the texts the host controls set, and the building of messages with parameters.
#include "ZelMsgCatalog.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "ZelEnvironment.h"
#include "ZelHostControls.h"
#include "ZelPlatformReset.h"

namespace {

using Entries = ZelOmxOHMap<ZelString, ZelUnicodeString>;

// Every access takes `lock`; the functions ending in Locked expect their caller to hold it
// already.
struct Catalogs {
  std::mutex lock;
  std::map<std::string, Entries, std::less<>> files;  // catalogs read (empty when missing)
  std::map<std::pair<std::string, std::string>, ZelUnicodeString> set;  // texts set by tests
  std::string resourcePath;
};

Catalogs& TheCatalogs() {
  static Catalogs* catalogs = new Catalogs;  // lives for the whole process
  return *catalogs;
}

const bool g_ResetRegistered = [] {
  ZelRegisterReset([] {
    Catalogs& c = TheCatalogs();
    std::lock_guard lock(c.lock);
    // Dropping the catalogs read makes the next lookup go to the files again.
    c.files.clear();
    c.set.clear();
    c.resourcePath.clear();
  });
  return true;
}();

// A catalog name is a file name of its own: letters, digits, '_', '-', '.', not starting
// with '.', so that no name reaches outside the catalog folder.
bool IsCatalogName(std::string_view name) {
  // "app.en" passes, while "../app" fails on its leading dot and "sub/app" on the slash.
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool IsKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

void SkipSpaces(std::string_view line, std::size_t& i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
}

// One line: Key = "text";  Answers false for a malformed line.
bool ParseLine(std::string_view line, std::string& key, std::string& text) {
  // Strict from left to right: Title = "a\"b"; // note gives the key Title and the text a"b. On
  // failure `key` and `text` may hold partial results, so the caller must use them only when the
  // answer is true.
  std::size_t i = 0;
  SkipSpaces(line, i);
  const std::size_t keyStart = i;
  while (i < line.size() && IsKeyChar(line[i])) ++i;
  if (i == keyStart) return false;
  key.assign(line.substr(keyStart, i - keyStart));
  SkipSpaces(line, i);
  if (i >= line.size() || line[i] != '=') return false;
  ++i;
  SkipSpaces(line, i);
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  text.clear();
  for (;;) {
    if (i >= line.size()) return false;  // no closing quote
    const char c = line[i++];
    if (c == '"') break;
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (i >= line.size()) return false;
    const char e = line[i++];
    switch (e) {
      case 'n': text.push_back('\n'); break;
      case 't': text.push_back('\t'); break;
      case '"': text.push_back('"'); break;
      case '\\': text.push_back('\\'); break;
      // An unknown escape makes the whole line malformed rather than being kept literally.
      default: return false;
    }
  }
  SkipSpaces(line, i);
  if (i >= line.size() || line[i] != ';') return false;
  ++i;
  SkipSpaces(line, i);
  // After the semicolon only spaces and a // comment may follow.
  return i == line.size() || line.substr(i, 2) == "//";
}

std::string CatalogDirectoryLocked(const Catalogs& c) {
  // The path set through the host controls wins, then the environment variable, then the
  // installation's folder. Both "/res" and "/res/" give "/res/msgcatalog".
  std::string root = c.resourcePath;
  if (root.empty()) {
    // ZelGetEnv takes the environment's lock while the catalog lock is held. Code holding the
    // environment's lock must therefore not call into the catalogs, or the two could deadlock. A
    // variable defined as empty counts as not set.
    const char* fromEnvironment = ZelGetEnv("ZEL_RESOURCE_PATH");
    root = fromEnvironment && *fromEnvironment ? fromEnvironment : ZelGetHostInstallation().resourceFolder;
  }
  // No resource directory at all: no catalog file is read.
  if (root.empty()) return std::string();
  if (root.back() != '/') root.push_back('/');
  return root + "msgcatalog";
}

// The reference points into `files`, so it is good only until that map is cleared; use it under
// the same lock.
const Entries& CatalogLocked(Catalogs& c, std::string_view name) {
  auto found = c.files.find(name);
  if (found != c.files.end()) return found->second;
  // The empty entry is stored before anything is checked or read, so a refused name or a missing
  // file is remembered as empty. A file created later is not noticed until the cache is cleared.
  Entries& entries = c.files[std::string(name)];
  if (!IsCatalogName(name)) return entries;
  const std::string directory = CatalogDirectoryLocked(c);
  if (directory.empty()) return entries;
  std::ifstream file(directory + "/" + std::string(name) + ".msgcat", std::ios::binary);
  if (!file) return entries;
  std::ostringstream content;
  content << file.rdbuf();
  // The result is not looked at: the well-formed lines of a partly malformed catalog are still
  // served.
  ZelMsgCatalog::ParseCatalogText(content.str(), entries);
  return entries;
}

}  // namespace

HRESULT ZelMsgCatalog::ParseCatalogText(std::string_view text, Entries& entries) {
  (void)g_ResetRegistered;
  // A UTF-8 byte order mark is not a key character and would make the first line malformed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool malformed = false;
  std::string key, value;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; the rest of the text is then consumed, which ends the
    // loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    SkipSpaces(line, i);
    // The end-of-line test must come first, as it keeps line[i] in range.
    if (i == line.size() || line.substr(i, 2) == "//" || line[i] == '#') continue;
    if (!ParseLine(line, key, value)) {
      // A bad line is skipped and the rest still read; S_FALSE reports it while remaining a
      // success code.
      malformed = true;
      continue;
    }
    entries.Insert(ZelString(key), ZelUnicodeString(std::string_view(value)), 1);
  }
  return malformed ? S_FALSE : S_OK;
}

ZelUnicodeString ZelMsgCatalog::Substitute(const ZelUnicodeString& text,
                                           const ZelListValZelUnicodeString& parameters) {
  const std::string_view in = text.Utf8();
  // Without parameters the marks stay in the text as written.
  if (parameters.IsEmpty() || in.find("/p") == std::string_view::npos) return text;
  std::string out;
  out.reserve(in.size() + 16);
  std::size_t i = 0;
  while (i < in.size()) {
    const std::size_t at = in.find("/p", i);
    if (at == std::string_view::npos) break;
    out.append(in.substr(i, at - i));
    std::size_t digits = at + 2;
    long number = 0;
    // All digits are read together, so /p12 never means /p1 followed by a 2. The bound stops the
    // number at 1000009 at most, well before it could overflow.
    while (digits < in.size() && in[digits] >= '0' && in[digits] <= '9' && number <= 100000)
      number = number * 10 + (in[digits++] - '0');
    // Parameters count from 1. "Copy /p1 to /p2, /p3" with the parameters A and B becomes "Copy A
    // to B, /p3".
    if (digits > at + 2 && number >= 1 && number <= parameters.Size()) {
      out.append(parameters[static_cast<int>(number)].Utf8());
      // The search resumes behind the mark in the input, so a "/p1" inside a parameter's own text
      // is not replaced.
      i = digits;
    } else {
      out.append("/p");
      // Only the "/p" is copied here; the digits after it follow as ordinary text.
      i = at + 2;
    }
  }
  out.append(in.substr(i));
  return ZelUnicodeString(std::string_view(out));
}

ZelUnicodeString ZelMsgCatalog::BuildMessage(const ZelString& catalog, const ZelString& key,
                                             const ZelListValZelUnicodeString& parameters,
                                             const ZelUnicodeString& defaultText) {
  // The default stands unless a set text or, failing that, a catalog entry replaces it, and it
  // gets its parameters filled in as well.
  ZelUnicodeString text = defaultText;
  {
    Catalogs& c = TheCatalogs();
    std::lock_guard lock(c.lock);
    auto set = c.set.find({catalog.Str(), key.Str()});
    if (set != c.set.end()) {
      // Copied while the lock is held, so the substitution can run after it is released, whatever
      // happens to the maps.
      text = set->second;
    } else if (const ZelUnicodeString* found = CatalogLocked(c, catalog.View()).Find(key)) {
      text = *found;
    }
  }
  return Substitute(text, parameters);
}

ZelUnicodeString ZelMsgCatalog::BuildMessage(const ZelString& catalog, const ZelString& key,
                                             const ZelUnicodeString& defaultText) {
  return BuildMessage(catalog, key, ZelListValZelUnicodeString(), defaultText);
}

void ZelSetCatalogText(const ZelString& catalog, const ZelString& key, const ZelUnicodeString& text) {
  Catalogs& c = TheCatalogs();
  std::lock_guard lock(c.lock);
  // The names are not checked here, so a text can be set for a catalog that has no file.
  c.set[{catalog.Str(), key.Str()}] = text;
}

void ZelSetCatalogResourcePath(const ZelString& directory) {
  Catalogs& c = TheCatalogs();
  std::lock_guard lock(c.lock);
  c.resourcePath = directory.Str();
  // Catalogs read from the previous folder must not answer for the new one. Texts set through
  // ZelSetCatalogText stay.
  c.files.clear();
}

// Answers an empty string when no resource folder is known.
ZelString ZelGetCatalogDirectory() {
  Catalogs& c = TheCatalogs();
  std::lock_guard lock(c.lock);
  return ZelString(CatalogDirectoryLocked(c));
}
