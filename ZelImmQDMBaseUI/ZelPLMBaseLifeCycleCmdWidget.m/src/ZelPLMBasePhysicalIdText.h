// The text by which the page knows an object: the canonical text of its physical id (32
// upper-case hexadecimal digits), from its PLMID or from the component itself.
#pragma once

#include <string>

#include "ZelIPLMComponent.h"
#include "ZelPLMID.h"
#include "ZelStatus.h"
#include "ZelUnicodeString.h"

class ZelPLMBasePhysicalIdText {
 public:
  ZelPLMBasePhysicalIdText() = delete;

  // Which PLMIDs have a text: only simple ones (an object of the session by itself), or any
  // that is not null (a composite PLMID gives the physical id of the object it ends on).
  enum class Accept { SimpleOnly, AnyForm };

  // E_FAIL, `text` untouched, for a PLMID that has no text.
  [[nodiscard]] static HRESULT Of(const ZelPLMID& plmid, ZelUnicodeString& text,
                                  Accept accept = Accept::SimpleOnly);
  // The PLMID of a component (from its adaptor identificator, read under the extended
  // navigation unlocker) and the text of a simple one. E_FAIL for a null component or one
  // that cannot be identified; `plmid` is then null or the PLMID found.
  [[nodiscard]] static HRESULT OfComponent(ZelIPLMComponent* component, ZelPLMID& plmid,
                                           ZelUnicodeString& text);

  // The same texts written at the end of a script being built, with no text made on the
  // way. AppendOf: E_FAIL, `out` untouched, for a PLMID that has no text (as Of).
  [[nodiscard]] static HRESULT AppendOf(const ZelPLMID& plmid, std::string& out,
                                        Accept accept = Accept::SimpleOnly);
  // The canonical text of a physical id: the 32 digits of its 16 bytes, as ToString gives.
  static void AppendCanonical(const ZelPLMID_Any& physicalId, std::string& out);
  // The PLMID of a component from its adaptor identificator, for a caller that holds the
  // extended navigation unlocker itself (one for a whole list). E_FAIL as OfComponent.
  [[nodiscard]] static HRESULT PLMIDOfComponentUnlocked(ZelIPLMComponent* component, ZelPLMID& plmid);
};
