// A writer killed at any moment leaves the profile as it was or as it would
// be after the write, never a mix, and what it leaves behind does not get
// in the way of the next write.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/prf/inifile.h"
#include "tests/reliability/relutil.h"
#include "tests/support/sandbox.h"

using rel::Bytes;

namespace {

constexpr const char* kApp = "Target";
constexpr const char* kKey = "Value";

// The value of app/key in a parsed profile; false when it is not there.
bool FindValue(const IniFile& f, const char* app, const char* key, std::string* out) {
  long a = IniFindApp(f, app);
  if (a < 0) return false;
  long k = IniFindKey(f, f.apps[a], key);
  if (k < 0) return false;
  *out = std::string(IniText(f, f.apps[a].keys[k].value));
  return true;
}

// Checks that bytes parse, hold value at Target/Value, and keep every
// generated value.
::testing::AssertionResult HoldsProfile(const Bytes& bytes, const std::vector<rel::GenApp>& apps,
                                        const Bytes& value) {
  IniFile f;
  IniParseReport rep;
  if (!IniParse(bytes, &f, &rep) || !rep.ok)
    return ::testing::AssertionFailure()
           << "does not parse: " << rep.error << " at " << rep.errorOffset;
  std::string got;
  if (!FindValue(f, kApp, kKey, &got) || got != value)
    return ::testing::AssertionFailure() << "Target/Value is not the value written";
  for (const rel::GenApp& app : apps) {
    for (const rel::GenKey& key : app.keys) {
      if (!FindValue(f, app.name.c_str(), key.name.c_str(), &got) || got != key.value)
        return ::testing::AssertionFailure() << app.name << "/" << key.name << " lost or changed";
    }
  }
  return ::testing::AssertionSuccess();
}

void SleepUs(long long us) {
  struct timespec ts = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

TEST(CrashSafety, KilledWriterLeavesOldOrNewProfile) {
  tvtest::Sandbox dir, state;
  ASSERT_FALSE(dir.path().empty());
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const std::string ini = dir.file("OS2.INI");
  const std::string tool = rel::PrfTool();

  // About 4 MB: 64 applications of 64 keys of 1000 bytes, and the target.
  std::vector<rel::GenApp> apps = rel::MakeApps(64, 64, 1000, 7);
  const Bytes valueA(1000, 'a');
  Bytes valueB(60000, '\0');
  for (size_t i = 0; i < valueB.size(); ++i) valueB[i] = static_cast<char>(i * 31 + 7);
  std::vector<rel::GenApp> withTarget = apps;
  withTarget.push_back({kApp, {{kKey, valueA}}});
  ASSERT_TRUE(rel::WriteFile(ini, rel::BuildIni(withTarget)));
  const std::string fileA = dir.file("value-a"), fileB = dir.file("value-b");
  ASSERT_TRUE(rel::WriteFile(fileA, valueA));
  ASSERT_TRUE(rel::WriteFile(fileB, valueB));
  // The value files live beside the profile; whatever else turns up there
  // comes from the writer.
  const std::set<std::string> ours = {"OS2.INI", "value-a", "value-b"};

  // The two states the file may be in, as the store writes them, and the
  // time one whole write takes.
  const std::vector<std::string> setArgs = {tool, ini, "set", kApp, kKey};
  ASSERT_EQ(rel::Run(setArgs, fileB), 0);
  Bytes bytesB;
  ASSERT_TRUE(rel::ReadFile(ini, &bytesB));
  ASSERT_TRUE(HoldsProfile(bytesB, apps, valueB));
  ASSERT_EQ(rel::Run(setArgs, fileA), 0);
  Bytes bytesA;
  ASSERT_TRUE(rel::ReadFile(ini, &bytesA));
  ASSERT_TRUE(HoldsProfile(bytesA, apps, valueA));
  ASSERT_GT(bytesA.size(), 4u << 20);

  std::vector<long long> runs;
  for (int i = 0; i < 6; ++i) {
    const std::string& v = i % 2 ? fileA : fileB;
    long long t0 = rel::NowUs();
    ASSERT_EQ(rel::Run(setArgs, v), 0);
    runs.push_back(rel::NowUs() - t0);
  }
  // The fastest write: a loaded machine only makes later writes slower, so
  // the kills below stay mostly inside a write however the load changes.
  std::sort(runs.begin(), runs.end());
  const long long whole = runs.front();
  Bytes now;
  ASSERT_TRUE(rel::ReadFile(ini, &now));
  ASSERT_TRUE(now == bytesA) << "the last whole write was not stored";

  // 200 kills spread over 0 to 1.25 times one whole write, in a scattered
  // order so that neighbouring kills do not share a moment.
  constexpr int kKills = 200;
  int killed = 0, finished = 0, keptOld = 0, tookNew = 0, listFailures = 0;
  size_t mostLeftovers = 0;
  std::set<std::string> leftoverNames;
  bool isA = true;
  for (int i = 0; i < kKills; ++i) {
    const long long delay = whole * 5 / 4 * ((i * 73) % kKills) / kKills;
    const std::string& target = isA ? fileB : fileA;
    pid_t pid = rel::Spawn(setArgs, target);
    ASSERT_GT(pid, 0);
    SleepUs(delay);
    kill(pid, SIGKILL);
    int status = rel::WaitFor(pid, 60000);
    ASSERT_NE(status, -1) << "writer hung after kill " << i;
    if (WIFSIGNALED(status)) {
      ++killed;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed, kill " << i;
      ++finished;
    }

    ASSERT_TRUE(rel::ReadFile(ini, &now)) << "profile unreadable after kill " << i;
    const Bytes& oldBytes = isA ? bytesA : bytesB;
    const Bytes& newBytes = isA ? bytesB : bytesA;
    if (now == oldBytes) {
      ++keptOld;
    } else if (now == newBytes) {
      ++tookNew;
      isA = !isA;
    } else {
      FAIL() << "kill " << i << " after " << delay << " us left a torn profile of " << now.size()
             << " bytes: " << HoldsProfile(now, apps, isA ? valueA : valueB).message();
    }
    ASSERT_TRUE(!WIFEXITED(status) || now == newBytes)
        << "a finished write was not stored, kill " << i;

    // The store itself still opens it, with whatever was left beside it.
    Bytes listed;
    if (rel::Run({tool, ini, "list"}, "", &listed) != 0 || listed.find(kApp) == Bytes::npos)
      ++listFailures;
    size_t leftovers = 0;
    for (const std::string& name : rel::ListDir(dir.path())) {
      if (!ours.count(name)) {
        ++leftovers;
        leftoverNames.insert(name);
      }
    }
    mostLeftovers = std::max(mostLeftovers, leftovers);
  }
  EXPECT_EQ(listFailures, 0);

  // And at every step of a write and its backup, however busy the machine:
  // the writer stops itself there and is killed while stopped.
  int stoppedAt = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 100) << "the write never ended";
    const std::string& target = isA ? fileB : fileA;
    int status = 0;
    bool stopped = rel::KillAtStep(setArgs, target, n, &status);
    ASSERT_NE(status, -1) << "writer hung at step " << n;
    stoppedAt += stopped;
    ASSERT_TRUE(rel::ReadFile(ini, &now));
    const Bytes& newBytes = isA ? bytesB : bytesA;
    if (!stopped) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << n;
      ASSERT_TRUE(now == newBytes) << "a finished write was not stored";
      isA = !isA;
      break;
    }
    if (now == newBytes)
      isA = !isA;
    else
      ASSERT_TRUE(now == (isA ? bytesA : bytesB)) << "killed at step " << n << ": a torn profile";
  }
  EXPECT_GE(stoppedAt, 5) << "fewer steps than a write takes";

  // Make sure something is left beside the profile (kill early and often
  // until a killed write leaves its file), then a write that runs to its
  // end must store exactly its value all the same.
  auto leftoverCount = [&] {
    size_t n = 0;
    for (const std::string& name : rel::ListDir(dir.path())) n += !ours.count(name);
    return n;
  };
  for (int i = 0; i < 500 && leftoverCount() == 0; ++i) {
    const std::string& target = isA ? fileB : fileA;
    pid_t pid = rel::Spawn(setArgs, target);
    ASSERT_GT(pid, 0);
    SleepUs(whole * (i % 10 + 1) / 12);
    kill(pid, SIGKILL);
    ASSERT_NE(rel::WaitFor(pid, 60000), -1);
    ASSERT_TRUE(rel::ReadFile(ini, &now));
    if (now == (isA ? bytesB : bytesA))
      isA = !isA;
    else
      ASSERT_TRUE(now == (isA ? bytesA : bytesB)) << "torn profile while making a leftover";
  }
  const size_t leftBefore = leftoverCount();
  const std::string& last = isA ? fileB : fileA;
  ASSERT_EQ(rel::Run(setArgs, last), 0);
  ASSERT_TRUE(rel::ReadFile(ini, &now));
  EXPECT_TRUE(now == (isA ? bytesB : bytesA))
      << "the write after a leftover did not store its value";
  EXPECT_LE(leftoverCount(), leftBefore) << "leftovers pile up";

  std::printf(
      "one write %lld us; %d kills: %d killed, %d finished; old kept %d, new stored %d; "
      "at most %zu files left beside the profile (%zu names in all, e.g. %s); %zu before the "
      "last write\n",
      whole, kKills, killed, finished, keptOld, tookNew, mostLeftovers, leftoverNames.size(),
      leftoverNames.empty() ? "none" : leftoverNames.begin()->c_str(), leftBefore);
  RecordProperty("killed", killed);
  RecordProperty("kept_old", keptOld);
  RecordProperty("took_new", tookNew);
  // Leftovers must not pile up: a killed write may leave its files behind,
  // the next write clears or reuses them.
  EXPECT_LE(mostLeftovers, 2u);

  // Writers killed while they made their backups: whatever carries a
  // backup's name is a whole version of the profile, and the last write's
  // rotation kept 20 and the first.
  const std::string backups = state.file("talverin/backups");
  const Bytes first = rel::BuildIni(withTarget);
  size_t kept = 0;
  for (const std::string& name : rel::ListDir(backups)) {
    if (name[0] == '.') continue;  // a copy in the making
    ++kept;
    Bytes b;
    ASSERT_TRUE(rel::ReadFile(backups + "/" + name, &b));
    EXPECT_TRUE(b == first || b == bytesA || b == bytesB) << name << " is a torn backup";
  }
  EXPECT_EQ(kept, 21u);
}

#ifdef TALVERIN_HAVE_SCRIPT_TOOL
// Talverin itself killed while it saves a table of three changed types:
// the save lands whole, so the profile holds all three new lists or all
// three old ones, nothing else in it changes, and the file always parses.
TEST(CrashSafety, KilledTalverinLeavesEveryTypeOldOrNew) {
  tvtest::Sandbox dir;
  const std::string user = dir.file("OS2.INI");
  const std::string script = dir.file("save.script");
  setenv("USER_INI", user.c_str(), 1);
  setenv("SYSTEM_INI", dir.file("OS2SYS.INI").c_str(), 1);
  setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
  setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);

  // Three types of two handles; the user makes the second one the default
  // of each and presses OK. About 2 MB of other data makes each write last.
  auto value = [](std::initializer_list<long> hs) {
    Bytes v;
    for (long h : hs) v += std::to_string(h) + '\0';
    return v;
  };
  std::vector<rel::GenApp> apps = rel::MakeApps(32, 64, 1000, 3);
  rel::GenApp typeApp{"PMWP_ASSOC_TYPE", {}};
  std::vector<Bytes> oldValue, newValue;
  std::string actions = "menu 13\n";
  for (int t = 0; t < 3; ++t) {
    std::string name = "Type " + std::to_string(t);
    oldValue.push_back(value({0x30001 + t, 0x30011 + t}));
    newValue.push_back(value({0x30011 + t, 0x30001 + t}));
    typeApp.keys.push_back({name, oldValue.back()});
    actions += "select 201 \"" + name + "\"\nselect 202 #1\nclick 207\n";
  }
  actions += "click 1\nclose\n";
  apps.insert(apps.begin(), typeApp);
  const Bytes original = rel::BuildIni(apps);
  ASSERT_TRUE(rel::WriteFile(script, actions));
  ASSERT_TRUE(rel::WriteFile(dir.file("OS2SYS.INI"), rel::BuildIni({})));
  const std::vector<std::string> argv = {std::string(TALVERIN_BINARY_DIR) + "/app/talverin-script",
                                         script};

  // The fastest of three whole runs, for the spread of the kills.
  long long whole = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(rel::WriteFile(user, original));
    long long t0 = rel::NowUs();
    ASSERT_EQ(rel::Run(argv, ""), 0);
    const long long run = rel::NowUs() - t0;
    whole = i == 0 ? run : std::min(whole, run);
  }

  // The profile after a run killed (or ended): parses, holds each type old
  // or new, and everything else as it was. Returns how many types are new.
  auto check = [&](const std::string& when) -> int {
    Bytes bytes;
    EXPECT_TRUE(rel::ReadFile(user, &bytes));
    IniFile f;
    IniParseReport rep;
    EXPECT_TRUE(IniParse(bytes, &f, &rep)) << when << ": " << rep.error;
    int types = 0;
    for (int t = 0; t < 3; ++t) {
      std::string got;
      EXPECT_TRUE(FindValue(f, "PMWP_ASSOC_TYPE", ("Type " + std::to_string(t)).c_str(), &got));
      EXPECT_TRUE(got == oldValue[t] || got == newValue[t]) << when << ": type " << t << " torn";
      types += got == newValue[t];
    }
    for (size_t a = 1; a < apps.size(); ++a)
      for (const rel::GenKey& k : apps[a].keys) {
        std::string got;
        EXPECT_TRUE(FindValue(f, apps[a].name.c_str(), k.name.c_str(), &got) && got == k.value)
            << when << ": " << apps[a].name << "/" << k.name << " lost";
      }
    return types;
  };

  // Killed at moments spread over a whole run...
  constexpr int kKills = 60;
  int killed = 0, mixed = 0, saved = 0;  // mixed: some types saved, the others not
  for (int i = 0; i < kKills && !HasFailure(); ++i) {
    ASSERT_TRUE(rel::WriteFile(user, original));
    pid_t pid = rel::Spawn(argv, "");
    ASSERT_GT(pid, 0);
    SleepUs(whole * 6 / 5 * ((i * 37) % kKills) / kKills);
    kill(pid, SIGKILL);
    int status = rel::WaitFor(pid, 120000);
    ASSERT_NE(status, -1) << "Talverin hung, kill " << i;
    killed += WIFSIGNALED(status);
    int types = check("kill " + std::to_string(i));
    mixed += types == 1 || types == 2;
    saved += types == 3;
  }
  // ...and at every step of its writes (the table's save, its backup, the
  // window positions), however busy the machine: it stops itself there and
  // is killed while stopped.
  int stopped = 0;
  for (int n = 1; !HasFailure(); ++n) {
    ASSERT_LT(n, 200) << "the run never ended";
    ASSERT_TRUE(rel::WriteFile(user, original));
    int status = 0;
    bool wasStopped = rel::KillAtStep(argv, "", n, &status);
    ASSERT_NE(status, -1) << "Talverin hung at step " << n;
    int types = check("step " + std::to_string(n));
    mixed += types == 1 || types == 2;
    if (!wasStopped) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << n;
      EXPECT_EQ(types, 3) << "a run to its end did not save";
      break;
    }
    ++stopped;
  }
  EXPECT_GE(stopped, 8) << "fewer steps than a save and its backup take";
  std::printf("one run %lld us; %d runs, %d killed, %d saved whole, %d with part of the save\n",
              whole, kKills, killed, saved, mixed);
  RecordProperty("half_applied", mixed);
  EXPECT_EQ(mixed, 0) << "saves left half applied";
}
#endif

}  // namespace
