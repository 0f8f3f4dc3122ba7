// The host's maps.
// - ZelOmxOMap<K,V>: ordered by key (K needs operator<).
// - ZelOmxOHMap<K,V>: hashed (std::hash<K> and operator==), iterated in insertion order, so
//   that URLs and documents built from it are reproducible.
// Insert rule of both: with both flags 0 (the default), inserting a key that is already
// there keeps the first value and answers S_FALSE; with `replace` set it replaces the value.
// Locate answers S_OK and the value, or E_FAIL and leaves the value untouched.
#pragma once

#include <cstddef>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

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
    auto [it, inserted] = _Index.try_emplace(key, _Entries.size());
    if (inserted) {
      _Entries.emplace_back(key, value);
      return S_OK;
    }
    if (replace) {
      _Entries[it->second].second = value;
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT Locate(const K& key, V& value) const {
    auto it = _Index.find(key);
    if (it == _Index.end()) return E_FAIL;
    value = _Entries[it->second].second;
    return S_OK;
  }
  const V* Find(const K& key) const {
    auto it = _Index.find(key);
    return it == _Index.end() ? nullptr : &_Entries[it->second].second;
  }
  V* Find(const K& key) {
    auto it = _Index.find(key);
    return it == _Index.end() ? nullptr : &_Entries[it->second].second;
  }
  bool Contains(const K& key) const { return _Index.count(key) != 0; }
  // Keeps the insertion order of the other entries.
  HRESULT Remove(const K& key) {
    auto it = _Index.find(key);
    if (it == _Index.end()) return E_FAIL;
    const std::size_t at = it->second;
    _Entries.erase(_Entries.begin() + static_cast<std::ptrdiff_t>(at));
    _Index.erase(it);
    for (auto& [k, position] : _Index)
      if (position > at) --position;
    return S_OK;
  }
  void RemoveAll() {
    _Entries.clear();
    _Index.clear();
  }
  void Reserve(int count) {
    if (count <= 0) return;
    _Entries.reserve(static_cast<std::size_t>(count));
    _Index.reserve(static_cast<std::size_t>(count));
  }
  int Size() const { return static_cast<int>(_Entries.size()); }
  bool IsEmpty() const { return _Entries.empty(); }

  // Entries as (key, value) pairs in insertion order.
  auto begin() const { return _Entries.begin(); }
  auto end() const { return _Entries.end(); }
  auto begin() { return _Entries.begin(); }
  auto end() { return _Entries.end(); }

 private:
  std::vector<std::pair<K, V>> _Entries;
  std::unordered_map<K, std::size_t> _Index;
};
