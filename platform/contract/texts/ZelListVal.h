// The host's lists, indexed from 1 as the host's are.
// - ZelListVal<T>: values (ZelListValZelUnicodeString, ZelListValZelBaseUnknown_var, ...).
// - ZelListPtr<T>: counted objects. The list holds one reference on each element it holds
//   (Append adds one, removal and destruction release it); operator[] hands out the plain
//   pointer for use during the caller's work. Null elements may be held.
// - ZelRawCollint: integers. ZelOmxList<T>: a list of counted objects, as ZelListPtr<T>.
// Out-of-range positions answer a default value (lists of values) or null, never crash.
#pragma once

#include <cstddef>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

template <class T>
class ZelListVal {
 public:
  ZelListVal() = default;
  ZelListVal(std::initializer_list<T> values) : _Items(values) {}

  int Size() const { return static_cast<int>(_Items.size()); }
  bool IsEmpty() const { return _Items.empty(); }
  void Append(const T& value) { _Items.push_back(value); }
  void Append(T&& value) { _Items.push_back(std::move(value)); }
  void Append(const ZelListVal& other) { _Items.insert(_Items.end(), other._Items.begin(), other._Items.end()); }
  void Reserve(int count) { if (count > 0) _Items.reserve(static_cast<std::size_t>(count)); }

  // 1-based. A position outside 1..Size() answers a shared default value.
  const T& operator[](int position) const {
    if (position < 1 || position > Size()) return Empty();
    return _Items[static_cast<std::size_t>(position - 1)];
  }
  T& operator[](int position) {
    if (position < 1 || position > Size()) {
      _Scratch = T();
      return _Scratch;
    }
    return _Items[static_cast<std::size_t>(position - 1)];
  }
  // Position of the first equal value, 0 when absent.
  int Locate(const T& value) const {
    for (std::size_t i = 0; i < _Items.size(); ++i)
      if (_Items[i] == value) return static_cast<int>(i + 1);
    return 0;
  }
  void RemovePosition(int position) {
    if (position >= 1 && position <= Size()) _Items.erase(_Items.begin() + (position - 1));
  }
  void RemoveAll() { _Items.clear(); }

  auto begin() { return _Items.begin(); }
  auto end() { return _Items.end(); }
  auto begin() const { return _Items.begin(); }
  auto end() const { return _Items.end(); }
  std::vector<T>& Items() { return _Items; }
  const std::vector<T>& Items() const { return _Items; }

 private:
  static const T& Empty() {
    static const T empty{};
    return empty;
  }
  std::vector<T> _Items;
  T _Scratch{};
};

template <class T>
class ZelListPtr {
 public:
  int Size() const { return static_cast<int>(_Items.size()); }
  bool IsEmpty() const { return _Items.empty(); }
  // Adds a reference on the object.
  void Append(T* object) { _Items.emplace_back(object); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  void Append(const ZelVar<U>& object) { _Items.emplace_back(object); }
  void Reserve(int count) { if (count > 0) _Items.reserve(static_cast<std::size_t>(count)); }

  // 1-based; null outside 1..Size().
  T* operator[](int position) const {
    if (position < 1 || position > Size()) return nullptr;
    return _Items[static_cast<std::size_t>(position - 1)].Get();
  }
  int Locate(const T* object) const {
    for (std::size_t i = 0; i < _Items.size(); ++i)
      if (_Items[i].Get() == object) return static_cast<int>(i + 1);
    return 0;
  }
  void RemovePosition(int position) {
    if (position >= 1 && position <= Size()) _Items.erase(_Items.begin() + (position - 1));
  }
  void RemoveAll() { _Items.clear(); }

  auto begin() const { return _Items.begin(); }
  auto end() const { return _Items.end(); }
  const std::vector<ZelVar<T>>& Items() const { return _Items; }

 private:
  std::vector<ZelVar<T>> _Items;
};

using ZelRawCollint = ZelListVal<int>;
template <class T>
using ZelOmxList = ZelListPtr<T>;

using ZelListValZelBaseUnknown_var = ZelListVal<ZelBaseUnknown_var>;
using ZelListValZelUnicodeString = ZelListVal<ZelUnicodeString>;
using ZelListValZelString = ZelListVal<ZelString>;
using ZelListPtrZelBaseUnknown = ZelListPtr<ZelBaseUnknown>;
