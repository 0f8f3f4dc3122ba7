// The limits of the work one page message may cause, and the traces that carry page texts.
//
// A page may post any message of any size the JSON reader accepts (64 MB). Each list that a
// message carries is bounded (MostListEntries): beyond it the message is refused with a
// trace beginning "Page message refused:" and nothing else happens. The context menus of the
// two dotted selection messages cost a menu document per distinct object, so they are bounded
// more tightly (MostMenuObjects). Sizes of buffers made from page data are added with a check
// (AddSize), never multiplied. Traces that hold page texts are written with every byte of
// them, NUL included (Trace).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

class ZelPLMBasePageMessageLimits {
 public:
  ZelPLMBasePageMessageLimits() = delete;

  // The most entries of one list of a page message ("objects_name", "objectIds", "Args",
  // "objectId", "ID", the array of "refreshsession").
  static constexpr int MostListEntries = 1 << 20;
  // The most distinct objects whose context menus one dotted selection message may ask for:
  // a menu document is built per object, and the page could not hold the script of many more.
  static constexpr int MostMenuObjects = 1000;

  // True when `entries` is at most `most`; otherwise writes the trace
  // "Page message refused: MESSAGE: KEY holds N entries, more than MOST\n" and answers false.
  [[nodiscard]] static bool AcceptsEntries(std::string_view message, std::string_view key, int entries,
                                           int most = MostListEntries);

  // sum += more; false, `sum` untouched, when the sum does not fit a size.
  [[nodiscard]] static bool AddSize(std::size_t& sum, std::size_t more);

  // One trace of the pieces written one after the other, every byte of each (a page text
  // holding a NUL is written whole, where "%s" would stop at it).
  static void Trace(std::initializer_list<std::string_view> pieces);
};
