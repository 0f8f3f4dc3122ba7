// The stand-in's byte blocks (ZelBinary.h): binaries, their hexadecimal text, and new uuids from a
// reproducible sequence that starts again at each reset.
#include "ZelBinary.h"

#include <atomic>

#include "ZelPlatformReset.h"

namespace {

// getArray returns this when no bytes are held, so its result is never null; only getLength tells
// an empty block from a block of one zero byte.
const unsigned char kNoBytes[1] = {0};

// Two digits a byte, high half first, so 0x4F becomes "4F"; no bytes give an empty text.
std::string HexaText(const unsigned char* bytes, std::size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text(length * 2, '0');
  for (std::size_t i = 0; i < length; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return text;
}

// A reproducible sequence of identifiers: each is a counter passed through splitmix64, so
// identifiers differ in every byte and a scenario prints the same ones on every run.
std::atomic<std::uint64_t> g_UuidCounter{0};

// Each step can be undone, so different inputs always give different results.
std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Registered while statics are initialised; after a reset the next uuid is again made from n = 1.
const bool g_UuidResetRegistered = [] {
  ZelRegisterReset([] { g_UuidCounter.store(0); });
  return true;
}();

}  // namespace

ZelBinary::ZelBinary(const unsigned char* bytes, int length) { SetBytes(bytes, length); }

ZelBinary::ZelBinary(const char* bytes, std::size_t length) {
  if (bytes && length > 0) _Bytes = std::make_shared<const std::string>(bytes, length);
}

ZelBinary::ZelBinary(std::string bytes) {
  if (!bytes.empty()) _Bytes = std::make_shared<const std::string>(std::move(bytes));
}

const unsigned char* ZelBinary::getArray() const {
  return _Bytes ? reinterpret_cast<const unsigned char*>(_Bytes->data()) : kNoBytes;
}

void ZelBinary::SetBytes(const unsigned char* bytes, int length) {
  // Null or a length of zero or less drops the bytes held before.
  if (!bytes || length <= 0) {
    _Bytes.reset();
    return;
  }
  // A new string replaces the old one instead of changing it, so whoever shares the old one keeps
  // its bytes.
  _Bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes),
                                               static_cast<std::size_t>(length));
}

ZelUnicodeString ZelDbBinary::GetHexaValue() const {
  return ZelUnicodeString(std::string_view(HexaText(getArray(), static_cast<std::size_t>(getLength()))));
}

ZelUuid::ZelUuid() {
  (void)g_UuidResetRegistered;
  // Each uuid takes two inputs no other uses until a reset: n = 1 takes 2 and 3, n = 2 takes 4 and
  // 5. The atomic step keeps this true across threads.
  const std::uint64_t n = g_UuidCounter.fetch_add(1) + 1;
  const std::uint64_t high = SplitMix(2 * n);
  const std::uint64_t low = SplitMix(2 * n + 1);
  for (int i = 0; i < 8; ++i) {
    _Bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    _Bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  // Marks a version 4 uuid of the standard variant: 0xC7 becomes 0x47 here, and 0xFF becomes 0xBF
  // in byte 8.
  _Bytes[6] = static_cast<std::uint8_t>((_Bytes[6] & 0x0F) | 0x40);
  _Bytes[8] = static_cast<std::uint8_t>((_Bytes[8] & 0x3F) | 0x80);
}

HRESULT ZelUuid::GetBinary(ZelBinary& out) const {
  out.SetBytes(_Bytes.data(), static_cast<int>(_Bytes.size()));
  return S_OK;
}

ZelUnicodeString ZelUuid::GetHexaValue() const {
  return ZelUnicodeString(std::string_view(HexaText(_Bytes.data(), _Bytes.size())));
}
