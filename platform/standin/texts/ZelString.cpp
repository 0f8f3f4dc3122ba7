// The stand-in's 8-bit texts (ZelString.h): the operations not written in the header.
#include "ZelString.h"

// Works on byte offsets into one std::string: positions start at 0, -1 means not found, and a
// range outside the text gives an empty result.
int ZelString::SearchSubString(const ZelString& sub, int start) const {
  if (start < 0 || static_cast<std::size_t>(start) > _Text.size()) return -1;
  const std::size_t at = _Text.find(sub._Text, static_cast<std::size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

ZelString ZelString::SubString(int start, int length) const {
  if (start < 0 || static_cast<std::size_t>(start) >= _Text.size() || length <= 0) return {};
  return ZelString(_Text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
}

int ZelString::ReplaceAll(const ZelString& from, const ZelString& to) {
  // An empty pattern is found everywhere without moving the search on, so the loop below would
  // never end.
  if (from._Text.empty()) return 0;
  std::size_t at = _Text.find(from._Text);
  if (at == std::string::npos) return 0;
  std::string out;
  out.reserve(_Text.size());
  std::size_t done = 0;
  int count = 0;
  // Matches don't overlap: replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
  while (at != std::string::npos) {
    out.append(_Text, done, at - done);
    out.append(to._Text);
    done = at + from._Text.size();
    ++count;
    at = _Text.find(from._Text, done);
  }
  out.append(_Text, done, std::string::npos);
  _Text.swap(out);
  return count;
}
