// The host's maps.
// - ZelOmxOMap<K,V>: ordered by key (K needs operator<).
// - ZelOmxOHMap<K,V>: hashed (std::hash<K> and operator==), iterated in insertion order, so
//   that URLs and documents built from it are reproducible. Up to eight entries it holds one
//   array and nothing else; beyond, an open-addressing index of the entries' positions
//   (boost::unordered_flat_set).
// Insert rule of both: with both flags 0 (the default), inserting a key that is already
// there keeps the first value and answers S_FALSE; with `replace` set it replaces the value.
// Locate answers S_OK and the value, or E_FAIL and leaves the value untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>

#include "ZelStatus.h"

template <class K, class V>
class ZelOmxOMap {
 public:
  HRESULT Insert(const K& key, const V& value, int replace = 0, int /*flag*/ = 0) {
    auto [it, inserted] = _Map.try_emplace(key, value);
    if (inserted) return S_OK;
    if (replace) {
      it->second = value;
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT Locate(const K& key, V& value) const {
    auto it = _Map.find(key);
    if (it == _Map.end()) return E_FAIL;
    value = it->second;
    return S_OK;
  }
  const V* Find(const K& key) const {
    auto it = _Map.find(key);
    return it == _Map.end() ? nullptr : &it->second;
  }
  V* Find(const K& key) {
    auto it = _Map.find(key);
    return it == _Map.end() ? nullptr : &it->second;
  }
  bool Contains(const K& key) const { return _Map.count(key) != 0; }
  HRESULT Remove(const K& key) { return _Map.erase(key) ? S_OK : E_FAIL; }
  void RemoveAll() { _Map.clear(); }
  int Size() const { return static_cast<int>(_Map.size()); }
  bool IsEmpty() const { return _Map.empty(); }

  auto begin() const { return _Map.begin(); }
  auto end() const { return _Map.end(); }
  auto begin() { return _Map.begin(); }
  auto end() { return _Map.end(); }

 private:
  std::map<K, V> _Map;
};

template <class K, class V>
class ZelOmxOHMap {
 public:
  ZelOmxOHMap() = default;
  ZelOmxOHMap(const ZelOmxOHMap& other) : _Entries(other._Entries) {
    if (other._Anchor) Reindex();
  }
  ZelOmxOHMap(ZelOmxOHMap&& other) noexcept { MoveFrom(other); }
  ZelOmxOHMap& operator=(const ZelOmxOHMap& other) {
    if (this != &other) {
      ZelOmxOHMap copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ZelOmxOHMap& operator=(ZelOmxOHMap&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }
  ~ZelOmxOHMap() = default;

  HRESULT Insert(const K& key, const V& value, int replace = 0, int /*flag*/ = 0) {
    if (V* found = Find(key)) {
      if (!replace) return S_FALSE;
      *found = value;
      return S_OK;
    }
    _Entries.emplace_back(key, value);
    if (_Anchor || _Entries.size() > kScanned) IndexLast();
    return S_OK;
  }
  HRESULT Insert(K&& key, V&& value, int replace = 0, int /*flag*/ = 0) {
    if (V* found = Find(key)) {
      if (!replace) return S_FALSE;
      *found = std::move(value);
      return S_OK;
    }
    _Entries.emplace_back(std::move(key), std::move(value));
    if (_Anchor || _Entries.size() > kScanned) IndexLast();
    return S_OK;
  }
  HRESULT Locate(const K& key, V& value) const {
    const V* found = Find(key);
    if (!found) return E_FAIL;
    value = *found;
    return S_OK;
  }
  const V* Find(const K& key) const {
    const std::size_t at = PositionOf(key);
    return at == kNone ? nullptr : &_Entries[at].second;
  }
  V* Find(const K& key) {
    const std::size_t at = PositionOf(key);
    return at == kNone ? nullptr : &_Entries[at].second;
  }
  bool Contains(const K& key) const { return PositionOf(key) != kNone; }
  // Keeps the insertion order of the other entries.
  HRESULT Remove(const K& key) {
    const std::size_t at = PositionOf(key);
    if (at == kNone) return E_FAIL;
    _Entries.erase(_Entries.begin() + static_cast<std::ptrdiff_t>(at));
    if (_Anchor) Reindex();  // the later entries moved down one place
    return S_OK;
  }
  void RemoveAll() {
    _Entries.clear();
    if (_Anchor) _Index.clear();
  }
  void Reserve(int count) {
    if (count <= 0) return;
    _Entries.reserve(static_cast<std::size_t>(count));
    if (static_cast<std::size_t>(count) > kScanned) {
      if (!_Anchor) Reindex();
      _Index.reserve(static_cast<std::size_t>(count));
    }
  }
  int Size() const { return static_cast<int>(_Entries.size()); }
  bool IsEmpty() const { return _Entries.empty(); }

  // Entries as (key, value) pairs in insertion order.
  auto begin() const { return _Entries.begin(); }
  auto end() const { return _Entries.end(); }
  auto begin() { return _Entries.begin(); }
  auto end() { return _Entries.end(); }

 private:
  // Small maps (an object's attributes, a URL's options) are searched entry by entry: no
  // index to allocate and fill. Larger ones index their entries in an open-addressing table
  // (one probe in a flat array rather than a chain of nodes), built when the map outgrows
  // the scan. The table holds only each entry's position (four bytes), hashed and compared
  // through the entry's key: a small table, and the one entry a lookup reads is the entry it
  // answers.
  static constexpr std::size_t kScanned = 8;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  using Entries = std::vector<std::pair<K, V>>;
  using Position = std::uint32_t;
  // Where the table's functions find the entries: kept apart from the map (which may move)
  // and pointed at the map's entries again when the map moves.
  struct Anchor {
    const Entries* entries = nullptr;
  };
  struct PositionHash {
    using is_transparent = void;
    const Anchor* anchor = nullptr;
    std::size_t operator()(Position at) const { return std::hash<K>()((*anchor->entries)[at].first); }
    std::size_t operator()(const K& key) const { return std::hash<K>()(key); }
  };
  struct PositionEqual {
    using is_transparent = void;
    const Anchor* anchor = nullptr;
    bool operator()(Position a, Position b) const { return a == b; }
    bool operator()(const K& key, Position at) const { return (*anchor->entries)[at].first == key; }
    bool operator()(Position at, const K& key) const { return (*anchor->entries)[at].first == key; }
  };
  using Index = boost::unordered_flat_set<Position, PositionHash, PositionEqual>;

  std::size_t PositionOf(const K& key) const {
    if (!_Anchor) {
      for (std::size_t i = 0; i < _Entries.size(); ++i)
        if (_Entries[i].first == key) return i;
      return kNone;
    }
    const auto it = _Index.find(key);
    return it == _Index.end() ? kNone : static_cast<std::size_t>(*it);
  }
  // Indexes the entry just appended (every entry when the index starts now).
  void IndexLast() {
    if (!_Anchor) {
      Reindex();
      return;
    }
    _Index.insert(PositionFor(_Entries.size() - 1));
  }
  // A new index of every entry.
  void Reindex() {
    if (!_Anchor) _Anchor = std::make_unique<Anchor>();
    _Anchor->entries = &_Entries;
    _Index = Index(_Entries.size(), PositionHash{_Anchor.get()}, PositionEqual{_Anchor.get()});
    for (std::size_t i = 0; i < _Entries.size(); ++i) _Index.insert(PositionFor(i));
  }
  static Position PositionFor(std::size_t at) {
    if (at > std::numeric_limits<Position>::max()) throw std::length_error("ZelOmxOHMap: too many entries");
    return static_cast<Position>(at);
  }
  void MoveFrom(ZelOmxOHMap& other) noexcept {
    _Entries = std::move(other._Entries);
    _Anchor = std::move(other._Anchor);
    _Index = std::move(other._Index);
    if (_Anchor) _Anchor->entries = &_Entries;
    // The map moved from is empty and unindexed: its table's functions went with the index.
    other._Entries.clear();
    other._Index = Index();
  }

  Entries _Entries;
  std::unique_ptr<Anchor> _Anchor;  // null while the map is searched entry by entry
  Index _Index;
};
