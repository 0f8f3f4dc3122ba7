// JavaScript that both page engines install in a page before its own scripts, spliced into
// each engine's script. The pieces use the names their script gives in scope: `stringify`
// (JSON.stringify) and `seed` (an integer).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace zelpagescript {

// text(v): a value as the host is shown it (a string as it is, undefined as 'undefined',
// anything else as JSON); show(v): a value as a console line shows it.
inline constexpr std::string_view kValueTexts = R"JS(  function text(v) {
    if (typeof v === 'string') { return v; }
    if (v === undefined) { return 'undefined'; }
    var s = stringify(v);
    return s === undefined ? 'undefined' : s;
  }
  function show(v) {
    if (typeof v === 'string') { return v; }
    if (v !== null && typeof v === 'object') { try { return text(v); } catch (e) { } }
    return String(v);
  }
)JS";

// Math.random as a generator seeded per run (xorshift32), so that a run replays exactly.
inline constexpr std::string_view kSeededRandom = R"JS(  Math.random = function () {
    seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
    return (seed >>> 0) / 4294967296;
  };
)JS";

// A script made of its pieces, in order.
inline std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string script;
  for (const std::string_view piece : pieces) script += piece;
  return script;
}

}  // namespace zelpagescript
