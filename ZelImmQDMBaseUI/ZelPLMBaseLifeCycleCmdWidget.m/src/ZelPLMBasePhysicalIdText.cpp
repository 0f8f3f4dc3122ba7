#include "ZelPLMBasePhysicalIdText.h"

#include "ZelIAdpPLMIdentificator.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelQDMNavPLMServices.h"

HRESULT ZelPLMBasePhysicalIdText::Of(const ZelPLMID& plmid, ZelUnicodeString& text, Accept accept) {
  if (accept == Accept::SimpleOnly) {
    int isSimple = 0;
    ZelPLMID_Simple simple;
    if (FAILED(plmid.IsSimple(isSimple, simple)) || isSimple != 1) return E_FAIL;
  }
  ZelPLMID_Any physicalId;
  if (FAILED(plmid.GetPhysicalId(physicalId)) || physicalId.IsEmpty()) return E_FAIL;
  text = physicalId.ToString();
  return S_OK;
}

HRESULT ZelPLMBasePhysicalIdText::OfComponent(ZelIPLMComponent* component, ZelPLMID& plmid,
                                              ZelUnicodeString& text) {
  if (!component) return E_FAIL;
  const ZelPLMExtendedNavigationUnlocker unlocker;
  ZelIAdpPLMIdentificator_var identificator;
  if (FAILED(ZelQDMNavPLMServices::GetAdpID(component, identificator.Put())) || !identificator) return E_FAIL;
  if (FAILED(ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid))) return E_FAIL;
  return Of(plmid, text);
}
