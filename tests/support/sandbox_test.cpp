// The sandbox every test keeps its files in: where it is made, that it goes
// whole, and the profiles it places.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(Sandbox, IsMadeUnderTmpdirAndGoesWholeReadOnlyPartsToo) {
  tvtest::Sandbox outer;
  ASSERT_FALSE(outer.path().empty());
  std::string inner;
  {
    tvtest::ScopedEnv tmpdir("TMPDIR", outer.path());
    tvtest::Sandbox sandbox;
    inner = sandbox.path();
    ASSERT_EQ(inner.rfind(outer.path() + "/", 0), 0u) << inner;
    struct stat st;
    ASSERT_EQ(stat(inner.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "no other user may look in";
    ASSERT_EQ(mkdir(sandbox.file("locked").c_str(), 0755), 0);
    std::ofstream(sandbox.file("locked/OS2.INI")) << "x";
    chmod(sandbox.file("locked").c_str(), 0500);
  }
  EXPECT_FALSE(Exists(inner));
}

TEST(Sandbox, PlacesFixturesAndPointsTheProfilesAtThem) {
  tvtest::Sandbox sandbox;
  ASSERT_TRUE(sandbox.PlaceIni("KR2.INI", "OS2.INI"));
  EXPECT_EQ(Slurp(sandbox.file("OS2.INI")), Slurp(tvtest::IniFixture("KR2.INI")));
  EXPECT_FALSE(sandbox.PlaceIni("NO SUCH.INI"));

  // A profile already there is kept; a missing one is made empty.
  ASSERT_TRUE(sandbox.UseProfiles());
  EXPECT_EQ(Env("USER_INI"), sandbox.file("OS2.INI"));
  EXPECT_EQ(Env("SYSTEM_INI"), sandbox.file("OS2SYS.INI"));
  EXPECT_EQ(Slurp(sandbox.file("OS2.INI")), Slurp(tvtest::IniFixture("KR2.INI")));
  EXPECT_TRUE(Exists(sandbox.file("OS2SYS.INI")));
  EXPECT_NE(Slurp(sandbox.file("OS2SYS.INI")), "");

  sandbox.UseHomeFolders("", "state");
  EXPECT_EQ(Env("XDG_DATA_HOME"), sandbox.path());
  EXPECT_EQ(Env("XDG_STATE_HOME"), sandbox.path() + "/state");
  EXPECT_EQ(sandbox.file("/elsewhere/x"), "/elsewhere/x");
}

// A death test's child ends inside the program, past every destructor.
TEST(SandboxDeathTest, AProcessThatExitsRemovesItsOwnFoldersOnly) {
  GTEST_FLAG_SET(death_test_style, "fast");  // a forked child shares the parent's list
  tvtest::Sandbox parent;
  std::string note = parent.file("child");
  EXPECT_EXIT(
      {
        tvtest::Sandbox child;
        std::ofstream(note) << child.path();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Exists(parent.path()));
  std::string child = Slurp(note);
  ASSERT_FALSE(child.empty());
  EXPECT_FALSE(Exists(child));
}
