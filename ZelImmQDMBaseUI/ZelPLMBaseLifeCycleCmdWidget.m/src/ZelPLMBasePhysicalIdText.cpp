#include "ZelPLMBasePhysicalIdText.h"

#include "ZelIAdpPLMIdentificator.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelQDMNavPLMServices.h"

namespace {

// The physical id that has a text, or E_FAIL.
HRESULT TextedPhysicalId(const ZelPLMID& plmid, ZelPLMBasePhysicalIdText::Accept accept, ZelPLMID_Any& physicalId) {
  if (accept == ZelPLMBasePhysicalIdText::Accept::SimpleOnly) {
    int isSimple = 0;
    ZelPLMID_Simple simple;
    if (FAILED(plmid.IsSimple(isSimple, simple)) || isSimple != 1) return E_FAIL;
  }
  if (FAILED(plmid.GetPhysicalId(physicalId)) || physicalId.IsEmpty()) return E_FAIL;
  return S_OK;
}

}  // namespace

HRESULT ZelPLMBasePhysicalIdText::Of(const ZelPLMID& plmid, ZelUnicodeString& text, Accept accept) {
  ZelPLMID_Any physicalId;
  if (FAILED(TextedPhysicalId(plmid, accept, physicalId))) return E_FAIL;
  text = physicalId.ToString();
  return S_OK;
}

HRESULT ZelPLMBasePhysicalIdText::AppendOf(const ZelPLMID& plmid, std::string& out, Accept accept) {
  ZelPLMID_Any physicalId;
  if (FAILED(TextedPhysicalId(plmid, accept, physicalId))) return E_FAIL;
  AppendCanonical(physicalId, out);
  return S_OK;
}

void ZelPLMBasePhysicalIdText::AppendCanonical(const ZelPLMID_Any& physicalId, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const ZelPLMID_Any::Bytes& bytes = physicalId.GetBytes();
  char text[2 * sizeof(ZelPLMID_Any::Bytes)];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  out.append(text, sizeof text);
}

HRESULT ZelPLMBasePhysicalIdText::PLMIDOfComponentUnlocked(ZelIPLMComponent* component, ZelPLMID& plmid) {
  if (!component) return E_FAIL;
  ZelIAdpPLMIdentificator_var identificator;
  if (FAILED(ZelQDMNavPLMServices::GetAdpID(component, identificator.Put())) || !identificator) return E_FAIL;
  if (FAILED(ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid))) return E_FAIL;
  return S_OK;
}

HRESULT ZelPLMBasePhysicalIdText::OfComponent(ZelIPLMComponent* component, ZelPLMID& plmid,
                                              ZelUnicodeString& text) {
  if (!component) return E_FAIL;
  const ZelPLMExtendedNavigationUnlocker unlocker;
  if (FAILED(PLMIDOfComponentUnlocked(component, plmid))) return E_FAIL;
  return Of(plmid, text);
}
