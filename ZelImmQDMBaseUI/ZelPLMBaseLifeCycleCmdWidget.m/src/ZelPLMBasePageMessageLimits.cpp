// The limits of the work one page message may cause (ZelPLMBasePageMessageLimits.h): the
// checks of list sizes and the traces that carry page texts whole.
#include "ZelPLMBasePageMessageLimits.h"

#include <string>

#include "ZelTrace.h"

bool ZelPLMBasePageMessageLimits::AcceptsEntries(std::string_view message, std::string_view key, int entries,
                                                 int most) {
  // The limit is inclusive: with most = 1000, 1000 entries pass and 1001 are refused.
  if (entries <= most) return true;
  const std::string count = std::to_string(entries);
  const std::string limit = std::to_string(most);
  Trace({"Page message refused: ", message, ": ", key, " holds ", count, " entries, more than ", limit, "\n"});
  return false;
}

bool ZelPLMBasePageMessageLimits::AddSize(std::size_t& sum, std::size_t more) {
  std::size_t result = 0;
  if (__builtin_add_overflow(sum, more, &result)) return false;
  sum = result;
  return true;
}

void ZelPLMBasePageMessageLimits::Trace(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  // Sizing first lets one reserve cover every append; if the total overflows, nothing is traced.
  for (std::string_view piece : pieces)
    if (!AddSize(size, piece.size())) return;
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text.append(piece);
  ZelTraceText(text);
}
