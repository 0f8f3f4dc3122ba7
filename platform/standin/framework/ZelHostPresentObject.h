// One object of the host that the host makes on first use and that the host controls can make
// absent (the session, the editor): what its getter answers, and its return to the start (a new
// object at the next use, present again) at each ZelResetPlatform. Private to the stand-in.
#pragma once

#include <utility>

#include "ZelBaseUnknown.h"
#include "ZelPlatformReset.h"

template <class T>
class ZelHostPresentObject {
 public:
  // The one of the process, made (and its reset registered) at the first call. Never destroyed:
  // the object it holds may be released by other statics' destructors.
  static ZelHostPresentObject& Get() {
    static ZelHostPresentObject* the = [] {
      auto* made = new ZelHostPresentObject;
      ZelRegisterReset([made] {
        // Taken out before release: its destructor may ask for the object again.
        ZelVar<T> old = std::move(made->_Object);
        made->_Present = true;
        old = nullptr;
      });
      return made;
    }();
    return *the;
  }

  // The object, made now if need be; null while absent.
  T* Object() {
    if (!_Present) return nullptr;
    if (!_Object) _Object = ZelNew<T>();
    return _Object.Get();
  }
  void SetPresent(bool present) { _Present = present; }

 private:
  ZelHostPresentObject() = default;
  ZelVar<T> _Object;
  bool _Present = true;
};
