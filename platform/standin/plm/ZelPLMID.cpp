// The stand-in's PLM identifiers (ZelPLMID.h): physical ids and their texts, and PLMIDs simple
// and composite.
#include "ZelPLMID.h"

#include <string>

#include "ZelBinary.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelPLMWorldState.h"

// Converts 16-byte physical ids to and from hexadecimal text and wraps them as simple or composite
// PLMIDs. An id whose bytes are all zero counts as empty: both Make functions then return a
// default PLMID, and the getters that need an id fail. Getters that fail on an empty or null id
// leave their output id as it was.
const ZelPLMID ZelPLMID_Null{};

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hyphens of the 36-character form stand between groups of 8, 4, 4, 4 and 12 digits.
bool IsHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

HRESULT ZelPLMID_Any::FromString(const ZelUnicodeString& text) { return FromString(text.Utf8()); }

// Accepts 32 digits, or 36 characters with hyphens, in either letter case. The bytes are collected
// apart and stored only at the end, so malformed text leaves the id empty, not half filled.
HRESULT ZelPLMID_Any::FromString(std::string_view s) {
  _Uuid = {};
  const bool hyphenated = s.size() == 36;
  if (s.size() != 32 && !hyphenated) return E_INVALIDARG;
  Bytes read{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (hyphenated && IsHyphenPosition(i)) {
      if (s[i] != '-') return E_INVALIDARG;
      continue;
    }
    const int v = HexValue(s[i]);
    if (v < 0) return E_INVALIDARG;
    // An even digit fills the high half of a byte and an odd one the low half: "A3" gives 0xA0,
    // then 0xA3. `digit` does not count hyphens, so it ends at 32 in both forms.
    read[digit / 2] = static_cast<std::uint8_t>(read[digit / 2] | (digit % 2 ? v : v << 4));
    ++digit;
  }
  _Uuid = read;
  return S_OK;
}

HRESULT ZelPLMID_Any::ToString(ZelUnicodeString& text) const {
  text = ToString();
  return S_OK;
}

// Gives 32 upper-case digits without hyphens, high half first, so the byte 0x0F becomes "0F".
std::string zelplm::PhysicalIdText(const ZelPLMID_Any& id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(32, '0');
  std::size_t at = 0;
  for (std::uint8_t byte : id.GetBytes()) {
    text[at++] = kDigits[byte >> 4];
    text[at++] = kDigits[byte & 0xF];
  }
  return text;
}

ZelUnicodeString ZelPLMID_Any::ToString() const { return ZelUnicodeString::Adopt(zelplm::PhysicalIdText(*this)); }

HRESULT ZelPLMID_Any::GetZelUuid(ZelDbBinary& uuid) const {
  if (IsEmpty()) return E_FAIL;
  uuid = ZelDbBinary(_Uuid.data(), static_cast<int>(_Uuid.size()));
  return S_OK;
}

bool ZelPLMID_Any::IsEmpty() const {
  for (std::uint8_t b : _Uuid)
    if (b) return false;
  return true;
}

HRESULT ZelPLMID_Simple::GetPhysicalId(ZelPLMID_Any& physicalId) const {
  if (_PhysicalId.IsEmpty()) return E_FAIL;
  physicalId = _PhysicalId;
  return S_OK;
}

ZelPLMID ZelPLMID::MakeSimple(const ZelPLMID_Any& physicalId) {
  ZelPLMID id;
  if (physicalId.IsEmpty()) return id;
  id._Form = Form::Simple;
  id._PhysicalId = physicalId;
  return id;
}

ZelPLMID ZelPLMID::MakeComposite(const ZelPLMID_Any& physicalId) {
  ZelPLMID id;
  if (physicalId.IsEmpty()) return id;
  id._Form = Form::Composite;
  id._PhysicalId = physicalId;
  return id;
}

HRESULT ZelPLMID::GetPLMIDFromAdpIdentificator(ZelIAdpPLMIdentificator* identificator,
                                               ZelPLMID& plmid) {
  plmid = ZelPLMID_Null;
  if (!identificator) return E_INVALIDARG;
  ZelPLMID found;
  // A call that succeeds but yields a null PLMID is treated as a failure as well, so S_OK
  // guarantees a usable `plmid`.
  if (FAILED(identificator->GetIdentity(found)) || found.IsNull()) return E_FAIL;
  plmid = found;
  return S_OK;
}

// A composite PLMID is a valid answer: S_OK with `isSimple` 0 and `simple` untouched. Only a null
// PLMID fails.
HRESULT ZelPLMID::IsSimple(int& isSimple, ZelPLMID_Simple& simple) const {
  isSimple = 0;
  if (IsNull()) return E_FAIL;
  if (_Form == Form::Simple) {
    isSimple = 1;
    simple = ZelPLMID_Simple(_PhysicalId);
  }
  return S_OK;
}

HRESULT ZelPLMID::GetPhysicalId(ZelPLMID_Any& physicalId) const {
  if (IsNull()) return E_FAIL;
  physicalId = _PhysicalId;
  return S_OK;
}
