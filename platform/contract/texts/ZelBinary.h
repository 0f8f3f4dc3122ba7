// Byte blocks of the host.
// - ZelBinary: an immutable block of bytes (a page's message as it arrived, a boxed value).
//   Copies share the bytes, so handing a 3 MB message around copies nothing.
// - ZelDbBinary: a byte block as stored by the PLM database; GetHexaValue gives its bytes as
//   upper-case hexadecimal text, two digits per byte.
// - ZelUuid: a 16-byte identifier. A default-constructed ZelUuid is a new identifier, unique
//   in the process; the sequence is reproducible and starts again at ZelResetPlatform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelBinary {
 public:
  ZelBinary() = default;
  ZelBinary(const unsigned char* bytes, int length);
  ZelBinary(const char* bytes, std::size_t length);
  explicit ZelBinary(std::string bytes);

  // The bytes (never null: an empty block answers a pointer to an empty array).
  const unsigned char* getArray() const;
  int getLength() const { return _Bytes ? static_cast<int>(_Bytes->size()) : 0; }
  bool IsEmpty() const { return getLength() == 0; }
  std::string_view View() const { return _Bytes ? std::string_view(*_Bytes) : std::string_view(); }

  // Replaces the bytes (other copies keep theirs).
  void SetBytes(const unsigned char* bytes, int length);

  friend bool operator==(const ZelBinary& a, const ZelBinary& b) { return a.View() == b.View(); }

 private:
  std::shared_ptr<const std::string> _Bytes;
};

class ZEL_PLATFORM_API ZelDbBinary : public ZelBinary {
 public:
  // The argument is the host's storage hint; the block starts empty whatever it is.
  explicit ZelDbBinary(int /*hint*/ = 0) {}
  ZelDbBinary(const unsigned char* bytes, int length) : ZelBinary(bytes, length) {}

  // Upper-case hexadecimal text of the bytes ("" for an empty block).
  ZelUnicodeString GetHexaValue() const;
};

class ZEL_PLATFORM_API ZelUuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // A new identifier (version 4 layout).
  ZelUuid();
  explicit ZelUuid(const Bytes& bytes) : _Bytes(bytes) {}
  static ZelUuid Null() { return ZelUuid(Bytes{}); }

  const Bytes& GetBytes() const { return _Bytes; }
  bool IsNull() const { return _Bytes == Bytes{}; }
  // Fills a byte block with the 16 bytes.
  HRESULT GetBinary(ZelBinary& out) const;
  // 32 upper-case hexadecimal digits.
  ZelUnicodeString GetHexaValue() const;

  friend bool operator==(const ZelUuid&, const ZelUuid&) = default;

 private:
  Bytes _Bytes{};
};
