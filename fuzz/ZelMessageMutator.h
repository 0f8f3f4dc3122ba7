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
  // `identifiers`: physical id texts the world knows; `names`: message names; `keys`: the
  // payloads' keys; `texts`: values the handlers compare with (action names and the like).
  MessageMutator(std::vector<std::string> identifiers, std::vector<std::string> names, std::vector<std::string> keys,
                 std::vector<std::string> texts)
      : _Identifiers(std::move(identifiers)), _Names(std::move(names)), _Keys(std::move(keys)),
        _Texts(std::move(texts)) {}

  std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
    _Random.seed(seed);
    if (size < 2 || Chance(10)) return LLVMFuzzerMutate(data, size, maxSize);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t equals = text.find('=');
    std::string name(equals == std::string_view::npos ? std::string_view() : text.substr(0, equals));
    std::string payload(equals == std::string_view::npos ? text : text.substr(equals + 1));
    const bool escaped = payload.find("%7B") != std::string::npos || payload.find("%5B") != std::string::npos;
    if (escaped) Unescape(payload);
    nlohmann::json tree = nlohmann::json::parse(payload, nullptr, false);
    if (tree.is_discarded()) return LLVMFuzzerMutate(data, size, maxSize);

    if (Chance(5) && !_Names.empty()) name = Pick(_Names);
    const int changes = 1 + static_cast<int>(Below(3));
    for (int i = 0; i < changes; ++i) Change(tree, maxSize, 0);

    std::string out;
    out += static_cast<char>(data[0]);
    out += name;
    out += "=";
    std::string json = tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (escaped ^ Chance(10)) Escape(json);
    out += json;
    if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, out.data(), out.size());
    return out.size();
  }

 private:
  bool Chance(unsigned percent) { return Below(100) < percent; }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(_Random); }
  const std::string& Pick(const std::vector<std::string>& from) { return from[Below(from.size())]; }

  // One change somewhere in the tree: deeper with some chance, else at this node.
  void Change(nlohmann::json& node, std::size_t maxSize, int depth) {
    if (depth < 8 && (node.is_array() || node.is_object()) && !node.empty() && Chance(60)) {
      auto at = node.begin();
      std::advance(at, static_cast<std::ptrdiff_t>(Below(node.size())));
      Change(*at, maxSize, depth + 1);
      return;
    }
    if (node.is_array()) return ChangeArray(node, maxSize);
    if (node.is_object()) return ChangeObject(node);
    if (node.is_string()) return ChangeString(node);
    if (node.is_number()) return ChangeNumber(node);
    node = AnyValue();
  }

  void ChangeArray(nlohmann::json& array, std::size_t maxSize) {
    switch (Below(5)) {
      case 0:
      case 1: {  // one entry repeated, up to thousands of times, within the size budget
        if (array.empty()) {
          array.push_back(Chance(50) ? nlohmann::json{{"id", Pick(_Identifiers)}} : nlohmann::json(Pick(_Identifiers)));
        }
        const nlohmann::json entry = array[Below(array.size())];
        const std::size_t entrySize = std::max<std::size_t>(entry.dump().size() + 1, 1);
        const std::size_t most = std::min<std::size_t>(maxSize / 2 / entrySize, 20000);
        const std::size_t copies = Below(most + 1);
        for (std::size_t i = 0; i < copies; ++i) array.push_back(entry);
        return;
      }
      case 2: {  // many distinct entries of the same shape: the world's identifiers
        if (array.empty()) array.push_back(nlohmann::json{{"id", Pick(_Identifiers)}});
        const nlohmann::json shape = array[Below(array.size())];
        const std::size_t count = Below(std::min<std::size_t>(_Identifiers.size(), 5000) + 1);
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
      default:
        array.push_back(AnyValue());
    }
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

  void ChangeObject(nlohmann::json& object) {
    if (!object.empty() && Chance(30)) {
      auto at = object.begin();
      std::advance(at, static_cast<std::ptrdiff_t>(Below(object.size())));
      object.erase(at);
      return;
    }
    if (!_Keys.empty()) object[Pick(_Keys)] = AnyValue();
  }

  void ChangeString(nlohmann::json& node) {
    std::string text = node.get<std::string>();
    switch (Below(6)) {
      case 0: text = Pick(_Identifiers); break;
      case 1: if (!_Texts.empty()) text = Pick(_Texts); break;
      case 2: text += HostileText(); break;
      case 3: text.assign(Below(65536) + 1, static_cast<char>('a' + Below(26))); break;
      case 4: text.clear(); break;
      default: text.insert(Below(text.size() + 1), HostileText());
    }
    node = text;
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

  nlohmann::json AnyValue() {
    switch (Below(8)) {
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

  std::minstd_rand _Random;
  std::vector<std::string> _Identifiers, _Names, _Keys, _Texts;
};

}  // namespace zelfuzz
