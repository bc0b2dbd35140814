// TV_ASSERT as release builds have it: compiled, never evaluated.
#include <gtest/gtest.h>

#undef TALVERIN_ASSERTS
#define TALVERIN_ASSERTS 0
#include "platform/debug.h"

namespace {

TEST(Contract, ReleaseBuildsNeverEvaluateTheCondition) {
  int evaluated = 0;
  TV_ASSERT(++evaluated == 5);
  EXPECT_EQ(evaluated, 0);
}

}  // namespace
