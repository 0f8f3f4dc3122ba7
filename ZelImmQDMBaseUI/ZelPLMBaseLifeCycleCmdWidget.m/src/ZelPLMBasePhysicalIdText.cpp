// The text by which the page knows an object (ZelPLMBasePhysicalIdText.h): the canonical
// text of its physical id, from its PLMID or from the component itself.
#include "ZelPLMBasePhysicalIdText.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZelIAdpPLMIdentificator.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelQDMNavPLMServices.h"

namespace {

// The physical id that has a text, or E_FAIL.
HRESULT TextedPhysicalId(const ZelPLMID& plmid, ZelPLMBasePhysicalIdText::Accept accept, ZelPLMID_Any& physicalId) {
  // The status and the flag are both tested: a call that succeeds but leaves isSimple at 0 still
  // refuses the PLMID. The simple form handed back is not used; the text comes from the physical
  // id read below, in either mode.
  if (accept == ZelPLMBasePhysicalIdText::Accept::SimpleOnly) {
    int isSimple = 0;
    ZelPLMID_Simple simple;
    if (FAILED(plmid.IsSimple(isSimple, simple)) || isSimple != 1) return E_FAIL;
  }
  // An empty physical id is refused even with AnyForm, so the page is not given 32 digits that
  // stand for no object.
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
  const ZelPLMID_Any::Bytes& bytes = physicalId.GetBytes();
  // Room for 32 digits and no closing NUL, hence the append by length at the end.
  char text[2 * sizeof(ZelPLMID_Any::Bytes)];
#if defined(__SSE2__)
  // All sixteen bytes at once: each byte's high and low halves side by side, then each half
  // made its digit ('0' + n, and 'A' - 10 + n from 10 on).
  __m128i value;
  // Copied rather than loaded through a cast pointer, because the byte array need not be aligned
  // to 16.
  std::memcpy(&value, bytes.data(), sizeof value);
  const __m128i low = _mm_set1_epi8(0x0F);
  // The shift works on 16-bit lanes, so bits of the neighbouring byte slide in and the mask must
  // remove them. Bytes 3A F1 form the lane F13A, which shifts to 0F13; masked, its bytes are 03
  // and 0F, the high halves of 3A and F1.
  const __m128i highs = _mm_and_si128(_mm_srli_epi16(value, 4), low);
  const __m128i lows = _mm_and_si128(value, low);
  // Each half is 0 to 15, so the signed comparison is exact. The letter step is 'A' - '0' - 10 =
  // 7: a half of 12 gives 48 + 12 + 7 = 67, which is 'C', while 9 gives 57, which is '9'.
  const auto digits = [](__m128i halves) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(halves, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(halves, _mm_set1_epi8('0')), letters);
  };
  // Interleaving puts each high half before its low half, in byte order: the first vector holds
  // the digits of bytes 0 to 7, the second those of bytes 8 to 15.
  const __m128i first = digits(_mm_unpacklo_epi8(highs, lows));
  const __m128i second = digits(_mm_unpackhi_epi8(highs, lows));
  std::memcpy(text, &first, sizeof first);
  std::memcpy(text + sizeof first, &second, sizeof second);
#else
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
#endif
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
  // Must outlive the reading of the identificator, so it is held to the end of the method.
  const ZelPLMExtendedNavigationUnlocker unlocker;
  // A composite PLMID passes this step and fails in Of, so the caller then has `plmid` set
  // although the answer is E_FAIL.
  if (FAILED(PLMIDOfComponentUnlocked(component, plmid))) return E_FAIL;
  return Of(plmid, text);
}
