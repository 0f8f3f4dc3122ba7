// Inside of the stand-in: whether two short texts (an attribute's name, a JSON member's key)
// are the same. Such names are a few bytes long, shorter than a call to compare them costs,
// so they are compared here byte by byte, after their lengths, which tell most pairs apart.
#pragma once

#include <cstddef>
#include <string_view>

namespace zeltext {

inline bool SameShortText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace zeltext
