// A structure-aware mutator for page messages, for libFuzzer's LLVMFuzzerCustomMutator.
//
// An input is a selector byte, then the message text NAME "=" PAYLOAD (see fuzz_intake.cpp).
// Most of the time the payload is decoded (the eight escapes), parsed as JSON, changed as a
// tree and written back, so that it stays valid JSON of its message's shape while its
// values, lengths and repetitions change: a list grown to thousands of entries, one entry
// repeated, the world's identifiers, extreme numbers, long and hostile texts, members
// dropped or given another type. The rest of the time, and for payloads that are not JSON,
// libFuzzer's own byte mutations run.
//
// Every mutation keeps to libFuzzer's budget: what it adds to the tree is counted in bytes of
// the written text against the room the input leaves below the size it may return, and it
// never makes the tree deeper than kMostDepth (inputs deeper than that are left to the byte
// mutations, unparsed). A tree in memory is many times its text, so without the count a few
// repetitions of a large entry would take gigabytes. Lists at and past the page messages'
// limit of entries are written as text straight into the output (one short entry repeated),
// never as a tree.
//
// Debian has no maintained structure-aware mutator for JSON (libprotobuf-mutator is not
// packaged), so this one is written here, on nlohmann::json for the tree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace zelfuzz {

class MessageMutator {
 public:
  // The deepest tree the mutator parses or makes; the page messages' reader refuses deeper
  // documents long before, so deeper inputs only matter to the reader (byte mutations).
  static constexpr int kMostDepth = 48;
  // The most entries a page message's list may hold: long lists are made at, just below and
  // just past it.
  static constexpr std::size_t kListLimit = std::size_t{1} << 20;

  // `identifiers`: physical id texts the world knows; `names`: message names; `keys`: the
  // payloads' keys; `texts`: values the handlers compare with (action names and the like).
  MessageMutator(std::vector<std::string> identifiers, std::vector<std::string> names, std::vector<std::string> keys,
                 std::vector<std::string> texts)
      : _Identifiers(std::move(identifiers)), _Names(std::move(names)), _Keys(std::move(keys)),
        _Texts(std::move(texts)) {}

  std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    // libFuzzer's seeds may come close together; mixed, so that neighbouring seeds do not
    // start neighbouring sequences.
    std::uint64_t mixed = seed + 0x9E3779B97F4A7C15ull;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    _Random.seed(static_cast<std::uint32_t>(mixed ^ (mixed >> 31)));
    if (size < 2 || Chance(10)) return LLVMFuzzerMutate(data, size, maxSize);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t equals = text.find('=');
    std::string name(equals == std::string_view::npos ? std::string_view() : text.substr(0, equals));
    std::string payload(equals == std::string_view::npos ? text : text.substr(equals + 1));
    const bool escaped = payload.find("%7B") != std::string::npos || payload.find("%5B") != std::string::npos;
    if (escaped) Unescape(payload);
    if (Depth(payload) > kMostDepth) return LLVMFuzzerMutate(data, size, maxSize);
    nlohmann::json tree = nlohmann::json::parse(payload, nullptr, false);
    if (tree.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);

    if (Chance(5) && !_Names.empty()) name = Pick(_Names);
    const bool escape = escaped ^ Chance(10);
    // Room for what the changes add, in bytes of the unescaped text (an escape takes up to
    // three bytes for one).
    const std::size_t fixed = 1 + name.size() + 1 + payload.size();
    _Room = maxSize > fixed ? (maxSize - fixed) / (escape ? 3 : 1) : 0;
    const bool longList = Chance(1);
    if (longList && !MarkList(tree)) return LLVMFuzzerMutate(data, size, maxSize);
    const int changes = longList ? 0 : 1 + static_cast<int>(Below(3));
    for (int i = 0; i < changes; ++i) Change(tree, 0);

    std::string json = tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    tree = nullptr;
    if (longList && !WriteList(json, maxSize - std::min(maxSize, 2 + name.size()), escape))
      return LLVMFuzzerMutate(data, size, maxSize);
    if (escape) Escape(json);
    if (2 + name.size() + json.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::uint8_t* at = data + 1;
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '=';
    std::memcpy(at, json.data(), json.size());
    return 2 + name.size() + json.size();
  }

  // How deep the JSON text nests (brackets outside strings); texts that are not JSON may
  // give any figure, which only decides whether they are parsed.
  static int Depth(std::string_view text) {
    int depth = 0, most = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (inString) {
        if (c == '\\') ++i;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        most = std::max(most, ++depth);
      } else if (c == ']' || c == '}') {
        --depth;
      }
    }
    return most;
  }

 private:
  bool Chance(unsigned percent) { return Below(100) < percent; }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(_Random); }
  const std::string& Pick(const std::vector<std::string>& from) { return from[Below(from.size())]; }

  // One change somewhere in the tree: deeper with some chance, else at this node.
  void Change(nlohmann::json& node, int depth) {
    if (depth < 8 && (node.is_array() || node.is_object()) && !node.empty() && Chance(60)) {
      auto at = node.begin();
      std::advance(at, static_cast<std::ptrdiff_t>(Below(node.size())));
      Change(*at, depth + 1);
      return;
    }
    if (node.is_array()) return ChangeArray(node, depth);
    if (node.is_object()) return ChangeObject(node, depth);
    if (node.is_string()) return ChangeString(node);
    if (node.is_number()) return ChangeNumber(node);
    node = AnyValue(depth);
  }

  // Takes `bytes` of the room when there is that much; false, and nothing taken, when not.
  bool Take(std::size_t bytes) {
    if (bytes > _Room) return false;
    _Room -= bytes;
    return true;
  }
  static std::size_t TextSize(const nlohmann::json& node) {
    return node.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  }
  // Adds `copies` of `entry` within the room: as many as the room holds.
  std::size_t Fit(std::size_t copies, std::size_t entrySize) {
    copies = std::min(copies, _Room / entrySize);
    _Room -= copies * entrySize;
    return copies;
  }

  void ChangeArray(nlohmann::json& array, int depth) {
    switch (Below(5)) {
      case 0:
      case 1: {  // one entry repeated, up to thousands of times, within the room
        if (array.empty()) {
          nlohmann::json first = Chance(50) && depth + 1 < kMostDepth ? nlohmann::json{{"id", Pick(_Identifiers)}}
                                                                      : nlohmann::json(Pick(_Identifiers));
          if (!Take(TextSize(first) + 1)) return;
          array.push_back(std::move(first));
        }
        const nlohmann::json entry = array[Below(array.size())];
        const std::size_t copies = Fit(Below(20001), TextSize(entry) + 1);
        for (std::size_t i = 0; i < copies; ++i) array.push_back(entry);
        return;
      }
      case 2: {  // many distinct entries of the same shape: the world's identifiers
        if (array.empty()) {
          if (depth + 1 >= kMostDepth || !Take(44)) return;
          array.push_back(nlohmann::json{{"id", Pick(_Identifiers)}});
        }
        const nlohmann::json shape = array[Below(array.size())];
        const std::size_t count = Fit(Below(std::min<std::size_t>(_Identifiers.size(), 5000) + 1), TextSize(shape) + 1);
        for (std::size_t i = 0; i < count; ++i) {
          nlohmann::json entry = shape;
          SetIdentifiers(entry, _Identifiers[i % _Identifiers.size()]);
          array.push_back(std::move(entry));
        }
        return;
      }
      case 3:
        if (!array.empty()) array.erase(array.begin() + static_cast<std::ptrdiff_t>(Below(array.size())));
        return;
      default: {
        nlohmann::json value = AnyValue(depth + 1);
        if (Take(TextSize(value) + 1)) array.push_back(std::move(value));
      }
    }
  }

  // A long list: some array of the tree (or the whole payload, when it has none) becomes a
  // mark that WriteList replaces with the list's text.
  bool MarkList(nlohmann::json& tree) {
    std::vector<nlohmann::json*> arrays;
    CollectArrays(tree, arrays, 0);
    if (arrays.empty()) return false;
    nlohmann::json& array = *arrays[Below(arrays.size())];
    _ListEntry = "{}";
    if (!array.empty()) {
      const std::string entry = array[Below(array.size())].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (entry.size() <= 40) _ListEntry = entry;
    }
    if (Chance(30)) _ListEntry = Chance(50) ? "\"\"" : "0";
    array = kListMark;
    return true;
  }
  static void CollectArrays(nlohmann::json& node, std::vector<nlohmann::json*>& arrays, int depth) {
    if (node.is_array()) arrays.push_back(&node);
    if (depth < 8 && (node.is_array() || node.is_object()))
      for (auto& child : node) CollectArrays(child, arrays, depth + 1);
  }
  // Writes the marked list into `json`: just below, at or just past the limit of entries when
  // the size it may return allows, else as many as it allows. False when the mark is gone.
  bool WriteList(std::string& json, std::size_t most, bool escape) {
    const std::string mark = std::string("\"") + kListMark + "\"";
    const std::size_t at = json.find(mark);
    if (at == std::string::npos) return false;
    std::string entry = _ListEntry + ",";
    std::size_t rest = json.size() - mark.size() + 2;
    if (escape) {
      Escape(entry);
      std::string restText = json.substr(0, at) + json.substr(at + mark.size());
      Escape(restText);
      rest = restText.size() + 6;
    }
    if (rest >= most) return false;
    const std::size_t fit = (most - rest) / entry.size();
    std::size_t count = kListLimit - 1 + Below(3);
    if (count > fit || Chance(20)) count = fit == 0 ? 0 : 1 + Below(fit);
    if (count == 0) return false;
    std::string list;
    list.reserve(2 + count * (_ListEntry.size() + 1));
    list += '[';
    for (std::size_t i = 0; i < count; ++i) {
      if (i) list += ',';
      list += _ListEntry;
    }
    list += ']';
    json.replace(at, mark.size(), list);
    return true;
  }

  // Every text in an entry that looks like an identifier becomes `id`.
  static void SetIdentifiers(nlohmann::json& entry, const std::string& id) {
    if (entry.is_string()) {
      if (entry.get_ref<const std::string&>().size() == 32) entry = id;
      return;
    }
    if (entry.is_array() || entry.is_object())
      for (auto& child : entry) SetIdentifiers(child, id);
  }

  void ChangeObject(nlohmann::json& object, int depth) {
    if (!object.empty() && Chance(30)) {
      auto at = object.begin();
      std::advance(at, static_cast<std::ptrdiff_t>(Below(object.size())));
      object.erase(at);
      return;
    }
    if (_Keys.empty()) return;
    const std::string& key = Pick(_Keys);
    nlohmann::json value = AnyValue(depth + 1);
    if (Take(key.size() + 4 + TextSize(value))) object[key] = std::move(value);
  }

  void ChangeString(nlohmann::json& node) {
    std::string text = node.get<std::string>();
    switch (Below(6)) {
      case 0: text = Pick(_Identifiers); break;
      case 1: if (!_Texts.empty()) text = Pick(_Texts); break;
      case 2: text += HostileText(); break;
      case 3: text.assign(std::min<std::size_t>(Below(65536) + 1, _Room + text.size()), static_cast<char>('a' + Below(26))); break;
      case 4: text.clear(); break;
      default: text.insert(Below(text.size() + 1), HostileText());
    }
    nlohmann::json changed = std::move(text);
    const std::size_t before = TextSize(node), after = TextSize(changed);
    if (after > before && !Take(after - before)) return;
    node = std::move(changed);
  }

  void ChangeNumber(nlohmann::json& node) {
    static const std::int64_t kExtremes[] = {0, -1, 1, 2147483647, 2147483648LL, -2147483648LL,
                                             4294967297LL, 9223372036854775807LL, INT64_MIN};
    if (Chance(20))
      node = 1e308 * (Chance(50) ? 1 : -1);
    else
      node = kExtremes[Below(std::size(kExtremes))];
  }

  std::string HostileText() {
    static const char* const kTexts[] = {"'", "\"", "\\", "</script>", "\xE2\x80\xA8", "\xE2\x80\xA9", "%s%n",
                                         "\x1B[2J", "\r\n", "%22%7D", "\xF0\x9F\x98\x80", "\xC3\xA9"};
    if (Chance(20)) return std::string(1, '\0');
    return kTexts[Below(std::size(kTexts))];
  }

  // A value to put at `depth`: containers only where the tree may still grow that deep.
  nlohmann::json AnyValue(int depth) {
    switch (Below(depth + 2 < kMostDepth ? 8 : 5)) {
      case 0: return nullptr;
      case 1: return Chance(50);
      case 2: return static_cast<std::int64_t>(Below(1000)) - 500;
      case 3: return Pick(_Identifiers);
      case 4: return _Texts.empty() ? nlohmann::json("") : nlohmann::json(Pick(_Texts));
      case 5: return nlohmann::json::array({nlohmann::json{{"id", Pick(_Identifiers)}}});
      case 6: return nlohmann::json{{"name", "physicalid"}, {"value", Pick(_Identifiers)}};
      default: return nlohmann::json::object();
    }
  }

  // The page's eight escapes, both ways.
  static void Unescape(std::string& text) {
    static const char* const kFrom[] = {"%3A", "%2F", "%7B", "%2C", "%7D", "%22", "%5B", "%5D"};
    static const char kTo[] = {':', '/', '{', ',', '}', '"', '[', ']'};
    for (int i = 0; i < 8; ++i) {
      std::string out;
      std::size_t from = 0;
      for (std::size_t at; (at = text.find(kFrom[i], from)) != std::string::npos; from = at + 3) {
        out.append(text, from, at - from);
        out += kTo[i];
      }
      out.append(text, from, std::string::npos);
      text = std::move(out);
    }
  }
  static void Escape(std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
      switch (c) {
        case ':': out += "%3A"; break;
        case '/': out += "%2F"; break;
        case '{': out += "%7B"; break;
        case ',': out += "%2C"; break;
        case '}': out += "%7D"; break;
        case '"': out += "%22"; break;
        case '[': out += "%5B"; break;
        case ']': out += "%5D"; break;
        default: out += c;
      }
    }
    text = std::move(out);
  }

  static constexpr const char* kListMark = "zel-long-list-mark-7f3a";

  std::minstd_rand _Random;
  std::vector<std::string> _Identifiers, _Names, _Keys, _Texts;
  std::size_t _Room = 0;       // bytes the current mutation may still add
  std::string _ListEntry;      // the entry a long list repeats
};

}  // namespace zelfuzz
