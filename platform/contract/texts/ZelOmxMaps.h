// The host's maps.
// - ZelOmxOMap<K,V>: ordered by key (K needs operator<).
// - ZelOmxOHMap<K,V>: hashed (std::hash<K> and operator==), iterated in insertion order, so
//   that URLs and documents built from it are reproducible. Up to eight entries it holds one
//   array and nothing else; beyond, an open-addressing index (boost::unordered_flat_map).
// Insert rule of both: with both flags 0 (the default), inserting a key that is already
// there keeps the first value and answers S_FALSE; with `replace` set it replaces the value.
// Locate answers S_OK and the value, or E_FAIL and leaves the value untouched.
#pragma once

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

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
  HRESULT Insert(const K& key, const V& value, int replace = 0, int /*flag*/ = 0) {
    if (V* found = Find(key)) {
      if (!replace) return S_FALSE;
      *found = value;
      return S_OK;
    }
    _Entries.emplace_back(key, value);
    if (!_Index.empty() || _Entries.size() > kScanned) IndexLast();
    return S_OK;
  }
  HRESULT Insert(K&& key, V&& value, int replace = 0, int /*flag*/ = 0) {
    if (V* found = Find(key)) {
      if (!replace) return S_FALSE;
      *found = std::move(value);
      return S_OK;
    }
    _Entries.emplace_back(std::move(key), std::move(value));
    if (!_Index.empty() || _Entries.size() > kScanned) IndexLast();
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
    if (!_Index.empty()) {
      _Index.erase(key);
      for (auto& [k, position] : _Index)
        if (position > at) --position;
    }
    return S_OK;
  }
  void RemoveAll() {
    _Entries.clear();
    _Index.clear();
  }
  void Reserve(int count) {
    if (count <= 0) return;
    _Entries.reserve(static_cast<std::size_t>(count));
    if (static_cast<std::size_t>(count) > kScanned) _Index.reserve(static_cast<std::size_t>(count));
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
  // index to allocate and fill. Larger ones index their keys in an open-addressing table
  // (one probe in a flat array rather than a chain of nodes), built when the map outgrows
  // the scan.
  static constexpr std::size_t kScanned = 8;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t PositionOf(const K& key) const {
    if (_Index.empty()) {
      for (std::size_t i = 0; i < _Entries.size(); ++i)
        if (_Entries[i].first == key) return i;
      return kNone;
    }
    const auto it = _Index.find(key);
    return it == _Index.end() ? kNone : it->second;
  }
  // Indexes the entry just appended (and every earlier one when the index starts now).
  void IndexLast() {
    if (_Index.empty())
      for (std::size_t i = 0; i + 1 < _Entries.size(); ++i) _Index.emplace(_Entries[i].first, i);
    _Index.emplace(_Entries.back().first, _Entries.size() - 1);
  }

  std::vector<std::pair<K, V>> _Entries;
  boost::unordered_flat_map<K, std::size_t, std::hash<K>> _Index;
};
