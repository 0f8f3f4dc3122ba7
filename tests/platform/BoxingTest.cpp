/*
 * Checks how values are boxed into objects and read back, and how byte blocks and UUIDs behave.
 * The boxing tests hold a set of boxes against each Unbox, so a success with the wrong type would
 * show as well as a failure with the right one. The byte block tests cover hexadecimal text,
 * sharing between copies, and UUIDs that repeat after a platform reset.
 */
#include <gtest/gtest.h>

#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelHostTestFixture.h"

namespace {

class Boxing : public ZelHostTest {};

TEST_F(Boxing, EachTypeRoundTripsAndRefusesTheOthers) {
  const ZelListValZelUnicodeString list{"a", "\xC3\xA9t\xC3\xA9", ""};
  const ZelBinary block("\x00\x01\xFF", 3);
  // A box's index decides which Unbox may succeed; the plain object at 4 and the null at 5 must be
  // refused by the four of them.
  const ZelBaseUnknown_var boxes[] = {
      ZelBoxingOfZelUnicodeString::Box("Caf\xC3\xA9"), ZelBoxingOfint::Box(-7),
      ZelBoxingOfZelBinary::Box(block), ZelBoxingOfZelListOfZelUnicodeString::Box(list),
      ZelNew<ZelBaseUnknown>(), nullptr};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // Outputs start with other values, so the checks below prove that a refused Unbox clears them.
    ZelUnicodeString text = "stale";
    int number = 99;
    ZelBinary bytes("stale", 5);
    ZelListValZelUnicodeString texts{"stale"};
    EXPECT_EQ(SUCCEEDED(ZelBoxingOfZelUnicodeString::Unbox(boxes[i], text)), i == 0);
    EXPECT_EQ(SUCCEEDED(ZelBoxingOfint::Unbox(boxes[i], number)), i == 1);
    EXPECT_EQ(SUCCEEDED(ZelBoxingOfZelBinary::Unbox(boxes[i], bytes)), i == 2);
    EXPECT_EQ(SUCCEEDED(ZelBoxingOfZelListOfZelUnicodeString::Unbox(boxes[i], texts)), i == 3);
    EXPECT_EQ(text, i == 0 ? ZelUnicodeString("Caf\xC3\xA9") : ZelUnicodeString());
    EXPECT_EQ(number, i == 1 ? -7 : 0);
    EXPECT_EQ(bytes, i == 2 ? block : ZelBinary());
    EXPECT_EQ(texts.Items(), i == 3 ? list.Items() : ZelListValZelUnicodeString().Items());
  }
}

TEST_F(Boxing, BoxedObjectsNameTheirType) {
  EXPECT_STREQ(ZelBoxingOfint::Box(1)->IsA(), "ZelBoxedint");
  EXPECT_TRUE(ZelBoxingOfZelUnicodeString::Box("x")->IsAKindOf("ZelBaseUnknown"));
}

struct HexaCase {
  std::string bytes;
  const char* hexa;
};

TEST(ByteBlocks, HexaValueIsUpperCaseTwoDigitsPerByte) {
  const HexaCase cases[] = {{"", ""},
                            {std::string("\x00", 1), "00"},
                            {"\x0A\xBC\xFF", "0ABCFF"},
                            {"\x12\x34\x56\x78\x9a\xbc\xde\xf0", "123456789ABCDEF0"}};
  for (const HexaCase& c : cases) {
    ZelDbBinary block(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                      static_cast<int>(c.bytes.size()));
    EXPECT_EQ(block.getLength(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(block.GetHexaValue(), c.hexa);
  }
}

TEST(ByteBlocks, CopiesShareBytesAndSetBytesDetaches) {
  ZelBinary a("abc", 3);
  ZelBinary b = a;
  EXPECT_EQ(a.getArray(), b.getArray());
  b.SetBytes(reinterpret_cast<const unsigned char*>("xy"), 2);
  EXPECT_EQ(a.View(), "abc");
  EXPECT_EQ(b.View(), "xy");
  // A null source gives an empty block despite the length 5, and getArray still returns a pointer.
  b.SetBytes(nullptr, 5);
  EXPECT_EQ(b.getLength(), 0);
  EXPECT_NE(b.getArray(), nullptr);
}

TEST(ByteBlocks, UuidsAreDistinctVersion4AndReproducibleAfterReset) {
  ZelResetPlatform();
  const ZelUuid first, second;
  EXPECT_NE(first, second);
  EXPECT_FALSE(first.IsNull());
  // The high four bits of byte 6 hold the version of a UUID.
  EXPECT_EQ(first.GetBytes()[6] >> 4, 4);
  EXPECT_EQ(first.GetHexaValue().GetLengthInChar(), 32);
  ZelBinary block;
  EXPECT_EQ(first.GetBinary(block), S_OK);
  EXPECT_EQ(block.getLength(), 16);
  ZelResetPlatform();
  // The reset starts the sequence again, so the next UUID equals the first one made after the
  // earlier reset.
  EXPECT_EQ(ZelUuid(), first);
  EXPECT_TRUE(ZelUuid::Null().IsNull());
}

}  // namespace
