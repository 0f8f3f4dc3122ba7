// PLM identifiers.
// - ZelPLMID_Any: an object's physical identifier, a 16-byte uuid. Its canonical text
//   (ToString) is the 32 hexadecimal digits of the 16 bytes in order, upper case, with no
//   separator, e.g. "0123456789ABCDEF0123456789ABCDEF". FromString reads that text in either
//   case (and the 36-character form with hyphens after digits 8, 12, 16 and 20); any other
//   text leaves the identifier empty (all zero bytes) and answers E_INVALIDARG.
// - ZelPLMID: the identity of a PLM object in the session, a plain value. The default one is
//   null (ZelPLMID_Null). A simple PLMID stands for one object by its physical id; a composite
//   one (a path through an assembly, say) is not simple but still knows the physical id of
//   the object it ends on.
// - ZelPLMID_Simple: the simple view of a PLMID (ZelPLMID::IsSimple), with the physical id.
// Identifiers are values: copy them freely; they compare, order and hash by content, so
// they key the host's maps.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelUnicodeString.h"

class ZelDbBinary;
class ZelIAdpPLMIdentificator;

class ZEL_PLATFORM_API ZelPLMID_Any {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  ZelPLMID_Any() = default;
  explicit ZelPLMID_Any(const Bytes& uuid) : _Uuid(uuid) {}

  // Reads the canonical text (either case); on failure the identifier becomes empty.
  HRESULT FromString(const ZelUnicodeString& text);
  HRESULT FromString(std::string_view text);
  HRESULT FromString(const char* text) { return FromString(text ? std::string_view(text) : std::string_view()); }
  // The canonical text: 32 upper-case hexadecimal digits.
  HRESULT ToString(ZelUnicodeString& text) const;
  ZelUnicodeString ToString() const;
  // The uuid as a 16-byte block; E_FAIL for the empty identifier.
  HRESULT GetZelUuid(ZelDbBinary& uuid) const;

  // All sixteen bytes zero.
  bool IsEmpty() const;
  const Bytes& GetBytes() const { return _Uuid; }

  friend bool operator==(const ZelPLMID_Any&, const ZelPLMID_Any&) = default;
  friend auto operator<=>(const ZelPLMID_Any&, const ZelPLMID_Any&) = default;

 private:
  Bytes _Uuid{};
};

class ZEL_PLATFORM_API ZelPLMID_Simple {
 public:
  ZelPLMID_Simple() = default;
  explicit ZelPLMID_Simple(const ZelPLMID_Any& physicalId) : _PhysicalId(physicalId) {}

  // E_FAIL when there is no physical id (a simple view that was never filled).
  HRESULT GetPhysicalId(ZelPLMID_Any& physicalId) const;

 private:
  ZelPLMID_Any _PhysicalId;
};

class ZEL_PLATFORM_API ZelPLMID {
 public:
  enum class Form : std::uint8_t { Null = 0, Simple = 1, Composite = 2 };

  ZelPLMID() = default;
  // The PLMID of the object with this physical id (null for the empty physical id).
  static ZelPLMID MakeSimple(const ZelPLMID_Any& physicalId);
  // A non-simple PLMID that ends on the object with this physical id.
  static ZelPLMID MakeComposite(const ZelPLMID_Any& physicalId);

  // The PLMID that an adaptor identificator stands for. E_INVALIDARG for a null
  // identificator, E_FAIL when it stands for nothing; `plmid` is null on failure.
  static HRESULT GetPLMIDFromAdpIdentificator(ZelIAdpPLMIdentificator* identificator,
                                              ZelPLMID& plmid);

  bool IsNull() const { return _Form == Form::Null; }
  Form GetForm() const { return _Form; }
  // S_OK with 1 and the simple view for a simple PLMID, S_OK with 0 for a composite one,
  // E_FAIL for the null PLMID.
  HRESULT IsSimple(int& isSimple, ZelPLMID_Simple& simple) const;
  // The physical id of the object the PLMID stands for (or ends on); E_FAIL when null.
  HRESULT GetPhysicalId(ZelPLMID_Any& physicalId) const;

  friend bool operator==(const ZelPLMID&, const ZelPLMID&) = default;
  friend auto operator<=>(const ZelPLMID&, const ZelPLMID&) = default;

 private:
  friend struct std::hash<ZelPLMID>;
  Form _Form = Form::Null;
  ZelPLMID_Any _PhysicalId;
};

// The empty identifier.
extern ZEL_PLATFORM_API const ZelPLMID ZelPLMID_Null;

using ZelListValZelPLMID = ZelListVal<ZelPLMID>;
using ZelListValZelPLMID_Any = ZelListVal<ZelPLMID_Any>;

// Hashes by the sixteen bytes read as two words and mixed (a multiply and shifts): every
// byte reaches every bit of the answer, so open-addressing tables use it as it is.
namespace zelplmid_detail {
inline std::size_t HashBytes(const ZelPLMID_Any::Bytes& bytes, std::uint64_t form) noexcept {
  std::uint64_t a, b;
  std::memcpy(&a, bytes.data(), sizeof a);
  std::memcpy(&b, bytes.data() + sizeof a, sizeof b);
  std::uint64_t h = a ^ ((b ^ form) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}
}  // namespace zelplmid_detail

template <>
struct std::hash<ZelPLMID_Any> {
  using is_avalanching = std::true_type;
  std::size_t operator()(const ZelPLMID_Any& id) const noexcept {
    return zelplmid_detail::HashBytes(id.GetBytes(), 0);
  }
};

template <>
struct std::hash<ZelPLMID> {
  using is_avalanching = std::true_type;
  std::size_t operator()(const ZelPLMID& id) const noexcept {
    return zelplmid_detail::HashBytes(id._PhysicalId.GetBytes(), static_cast<std::uint64_t>(id.GetForm()));
  }
};
