// Two programs writing different keys of one profile at the same time: the
// companion tool in a loop in one process, the store's PrfWriteProfileData
// in this one. Every write of both must be in the file afterwards.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os2.h"
#include "platform/prf/prftest.h"
#include "tests/reliability/relutil.h"
#include "tests/support/sandbox.h"

using rel::Bytes;

namespace {

std::string ToolValue(int i) {
  return "tool value " + std::to_string(i) + std::string(i % 50, 't');
}
std::string OwnValue(int i) {
  return "own value " + std::to_string(i) + std::string(i % 70, 'o');
}

// Reads app/key through a fresh open of the file.
bool Query(HINI h, const std::string& app, const std::string& key, std::string* out) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(h, app.c_str(), key.c_str(), &size)) return false;
  out->assign(size, '\0');
  ULONG len = size;
  if (size && !PrfQueryProfileData(h, app.c_str(), key.c_str(), out->data(), &len)) return false;
  out->resize(len);
  return true;
}

TEST(ConcurrentWriters, EveryWriteOfBothProgramsSurvives) {
  PrfTestReset();
  tvtest::Sandbox dir, state;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string ini = dir.file("OS2.INI");
  // Large enough (about 200 KB) that the two writers' writes overlap.
  const std::vector<rel::GenApp> apps = rel::MakeApps(8, 50, 500, 11);
  ASSERT_TRUE(rel::WriteFile(ini, rel::BuildIni(apps)));
  constexpr int kRounds = 300;

  // The tool's values, prepared before the race starts.
  for (int i = 0; i < kRounds; ++i)
    ASSERT_TRUE(rel::WriteFile(dir.file("v" + std::to_string(i)), ToolValue(i)));

  pid_t tool = fork();
  if (tool == 0) {
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      if (rel::Run({rel::PrfTool(), ini, "set", "Tool", "K" + std::to_string(i)},
                   dir.file("v" + std::to_string(i))) != 0)
        ++failures;
    }
    _exit(failures > 100 ? 100 : failures);
  }
  ASSERT_GT(tool, 0);

  // This process writes its own kRounds keys over and over (a new value
  // each time) for as long as the tool runs, and each at least once.
  HINI h = PrfOpenProfile(0, ini.c_str());
  ASSERT_NE(h, (HINI)0);
  int ownFailures = 0, ownWrites = 0, whileToolRan = 0, status = 0;
  bool toolDone = false;
  long long deadline = rel::NowUs() + 600LL * 1000000;
  while (!toolDone || ownWrites < kRounds) {
    std::string v = OwnValue(ownWrites);
    if (!PrfWriteProfileData(h, "Own", ("K" + std::to_string(ownWrites % kRounds)).c_str(),
                             v.data(), ULONG(v.size())))
      ++ownFailures;
    ++ownWrites;
    // A program, not a tight loop: the lock is not fair, and a writer that
    // takes the lock back at once can keep a waiting one out for long.
    usleep(1000);
    if (!toolDone) {
      ++whileToolRan;
      toolDone = waitpid(tool, &status, WNOHANG) == tool;
    }
    ASSERT_LT(rel::NowUs(), deadline) << "the tool's loop hung";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "talverin-prf set failures";
  EXPECT_EQ(ownFailures, 0);
  // Only that the race was run: how many of this process's writes fall
  // within the tool's run depends on how fast each is on this machine (the
  // tool's 300 starts took about as long as 145 writes here on one run).
  EXPECT_GT(whileToolRan, kRounds / 10) << "the two writers hardly overlapped";
  PrfCloseProfile(h);

  // Every value of both writers, and everything that was there before,
  // read through a fresh open.
  h = PrfOpenProfile(0, ini.c_str());
  ASSERT_NE(h, (HINI)0);
  int lostTool = 0, lostOwn = 0, lostOld = 0;
  std::string got;
  for (int i = 0; i < kRounds; ++i)
    if (!Query(h, "Tool", "K" + std::to_string(i), &got) || got != ToolValue(i)) ++lostTool;
  // Each own key holds the value of its last write.
  for (int i = 0; i < kRounds; ++i) {
    int last = i + (ownWrites - 1 - i) / kRounds * kRounds;
    if (!Query(h, "Own", "K" + std::to_string(i), &got) || got != OwnValue(last)) ++lostOwn;
  }
  for (const rel::GenApp& app : apps)
    for (const rel::GenKey& key : app.keys)
      if (!Query(h, app.name, key.name, &got) || got != key.value) ++lostOld;
  PrfCloseProfile(h);
  EXPECT_EQ(lostTool, 0) << "of " << kRounds << " tool writes";
  EXPECT_EQ(lostOwn, 0) << "of " << ownWrites << " in-process writes";
  std::printf("%d tool writes, %d in-process writes (%d while the tool ran); lost %d, %d, %d\n",
              kRounds, ownWrites, whileToolRan, lostTool, lostOwn, lostOld);
  EXPECT_EQ(lostOld, 0) << "keys that were there before";
}

}  // namespace
