// TV_ASSERT as debug and sanitizer builds have it, and the trace channels
// that TALVERIN_TRACE turns on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

// Checked here whatever the build: this file tests the check.
#undef TALVERIN_ASSERTS
#define TALVERIN_ASSERTS 1
#include "platform/debug.h"

namespace {

TEST(Contract, BrokenOneAbortsNamingItselfAndItsPlace) {
  int slots = 2;
  EXPECT_DEATH(TV_ASSERT(slots > 3),
               "internal error at .*debug_test.cpp:[0-9]+ .*"
               "TV_ASSERT\\(slots > 3\\) failed");
  TV_ASSERT(slots == 2);  // a contract that holds costs nothing more
}

// What one run of the program writes to standard error with TALVERIN_TRACE
// set to channels (unset for null), tracing once on each channel.
std::string Traced(const char* channels) {
  if (channels)
    setenv("TALVERIN_TRACE", channels, 1);
  else
    unsetenv("TALVERIN_TRACE");
  PlatTraceReset();
  testing::internal::CaptureStderr();
  TV_TRACE(msg, "send WM_%s to %d", "CONTROL", 200);
  TV_TRACE(prf, "a write");
  TV_TRACE(msg, "post WM_COMMAND");
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("TALVERIN_TRACE");
  PlatTraceReset();
  return err;
}

TEST(Trace, ChannelsThatTheSettingNames) {
  const std::string msg = "trace:msg: send WM_CONTROL to 200\ntrace:msg: post WM_COMMAND\n";
  const std::string prf = "trace:prf: a write\n";
  const std::string all =
      "trace:msg: send WM_CONTROL to 200\ntrace:prf: a write\ntrace:msg: post WM_COMMAND\n";
  struct Case {
    const char* name;
    const char* channels;
    std::string err;
  } cases[] = {
      {"unset", nullptr, ""},
      {"empty", "", ""},
      {"one channel", "prf", prf},
      {"the other", "msg", msg},
      {"both", "msg,prf", all},
      {"all", "all", all},
      {"empty items between", ",prf,,", prf},
      {"a name that is no channel", "msg,frobs",
       "TALVERIN_TRACE: no channel \"frobs\" (the channels: msg, prf, all)\n" + msg},
      {"names are exact", "MSG",
       "TALVERIN_TRACE: no channel \"MSG\" (the channels: msg, prf, all)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Traced(c.channels), c.err) << c.name;
}

TEST(Trace, TheSettingIsReadOnce) {
  setenv("TALVERIN_TRACE", "prf", 1);
  PlatTraceReset();
  EXPECT_TRUE(PlatTraceOn(PLATTRACE_prf));
  unsetenv("TALVERIN_TRACE");
  EXPECT_TRUE(PlatTraceOn(PLATTRACE_prf)) << "a change after the first use is not seen";
  PlatTraceReset();
  EXPECT_FALSE(PlatTraceOn(PLATTRACE_prf));
}

}  // namespace
