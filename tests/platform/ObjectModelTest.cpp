#include <gtest/gtest.h>

#include "ZelBaseUnknown.h"

TEST(ObjectModel, HandleReleasesOnce) {
  const long before = ZelBaseUnknown::LiveObjects();
  {
    ZelBaseUnknown_var a = ZelNew<ZelBaseUnknown>();
    ZelBaseUnknown_var b = a;
    EXPECT_EQ(a->GetRefCount(), 2u);
  }
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), before);
}
