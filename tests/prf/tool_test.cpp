// talverin-prf run as a user runs it: its commands, exit codes and the
// dump text that load reads back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "prf/inifile.h"
#include "prfutil.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool with stdin from the given bytes.
Result Tool(const std::vector<std::string>& args, const std::string& input = "") {
  prftest::TempDir io;
  std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
  prftest::WriteFile(in, input);
  Result r;
  pid_t pid = fork();
  if (pid == 0) {
    int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT, 0600),
        e = open(err.c_str(), O_WRONLY | O_CREAT, 0600);
    dup2(i, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-prf";
    std::vector<char*> argv = {tool.data()};
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  r.out = prftest::Slurp(out);
  r.err = prftest::Slurp(err);
  return r;
}

class PrfTool : public ::testing::Test {
 protected:
  std::string Copy(const std::string& name) {
    std::string to = dir_.file(name);
    EXPECT_TRUE(prftest::WriteFile(to, prftest::Slurp(prftest::Fixture(name))));
    return to;
  }
  prftest::TempDir dir_;
};

TEST_F(PrfTool, DumpIntoLoadGivesTheSameBytes) {
  for (const std::string& name : prftest::RealFiles()) {
    SCOPED_TRACE(name);
    std::string original = prftest::Slurp(prftest::Fixture(name));
    Result dump = Tool({prftest::Fixture(name), "dump"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::string copy = dir_.file("copy-" + name);
    Result load = Tool({copy, "load"}, dump.out);
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(prftest::Slurp(copy), original);
    // Loading over an existing file replaces all of its content.
    std::string other = Copy("KR2.INI");
    ASSERT_EQ(Tool({other, "load"}, dump.out).status, 0);
    EXPECT_EQ(prftest::Slurp(other), original);
  }
}

// Profiles OS/2 updated in place hold free space (a free-list block, an old
// value no record refers to): set and load write them in the sequential
// layout of a fresh file, with the same content.
TEST_F(PrfTool, ProfilesWithFreeSpaceAreWrittenAsFreshFiles) {
  auto fresh = [](const std::string& bytes, const char* app, const char* key,
                  const std::string& value) {
    IniFile f;
    IniParseReport r;
    EXPECT_TRUE(IniParse(bytes, &f, &r)) << r.error;
    if (app) IniSetValue(f, app, key, value);
    std::string out;
    EXPECT_TRUE(IniSerialize(f, &out));
    return out;
  };
  std::string football = Copy("FOOTBALL.INI");
  const std::string original = prftest::Slurp(football);
  std::string value("9-7\0", 4);
  Result set = Tool({football, "set", "AFC Western", "Denver"}, value);
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(prftest::Slurp(football), fresh(original, "AFC Western", "Denver", value));
  EXPECT_EQ(Tool({football, "get", "AFC Western", "Denver"}).out, value);

  for (const char* name : {"FOOTBALL.INI", "INPLACE.INI"}) {
    SCOPED_TRACE(name);
    Result dump = Tool({prftest::Fixture(name), "dump"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::string copy = dir_.file(std::string("copy-") + name);
    Result load = Tool({copy, "load"}, dump.out);
    ASSERT_EQ(load.status, 0) << load.err;
    std::string loaded = prftest::Slurp(copy);
    EXPECT_EQ(loaded, fresh(prftest::Slurp(prftest::Fixture(name)), nullptr, nullptr, ""));
    EXPECT_LT(loaded.size(), prftest::Slurp(prftest::Fixture(name)).size());
    EXPECT_EQ(Tool({copy, "dump"}).out, dump.out);
  }
}

TEST_F(PrfTool, DumpText) {
  Result r = Tool({prftest::Fixture("CDDB.INI"), "dump"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.out.starts_with("app \"cddb\"\nkey \"cddbserver1\" \"de.freedb.org:888\\x00\"\nkey \"c"))
      << r.out;
  std::string file = dir_.file("odd.INI");
  ASSERT_EQ(Tool({file, "set", "A\"\\", "k\x01\xff"}, std::string("\0\n\"\\~", 5)).status, 0);
  r = Tool({file, "dump"});
  EXPECT_EQ(r.out, "app \"A\\\"\\\\\"\nkey \"k\\x01\\xFF\" \"\\x00\\x0A\\\"\\\\~\"\n");
  std::string back = dir_.file("back.INI");
  ASSERT_EQ(Tool({back, "load"}, "# comment\n\n" + r.out).status, 0);
  EXPECT_EQ(prftest::Slurp(back), prftest::Slurp(file));
}

TEST_F(PrfTool, ListGetSetDelete) {
  std::string file = Copy("LANG.INI");
  Result r = Tool({file, "list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "DE\nEN\n");
  r = Tool({file, "list", "DE"});
  EXPECT_TRUE(r.out.starts_with("installed\nok\nerrortext\nerror\n")) << r.out;
  r = Tool({file, "get", "DE", "ok"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "~Ok");

  std::string value("bin\0ary\xff", 8);
  EXPECT_EQ(Tool({file, "set", "New", "Key"}, value).status, 0);
  EXPECT_EQ(Tool({file, "get", "New", "Key"}).out, value);
  EXPECT_EQ(Tool({file, "set", "New", "Empty"}).status, 0);
  r = Tool({file, "get", "New", "Empty"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Tool({file, "delete", "New", "Key"}).status, 0);
  EXPECT_EQ(Tool({file, "delete", "New", "Empty"}).status, 0);
  EXPECT_EQ(Tool({file, "list"}).out, "DE\nEN\n");
  EXPECT_EQ(prftest::Slurp(file), prftest::Slurp(prftest::Fixture("LANG.INI")));
}

TEST_F(PrfTool, ExitCodesAndMessages) {
  std::string file = Copy("KR2.INI");
  std::string cut = dir_.file("cut.INI");
  prftest::WriteFile(cut, prftest::Slurp(file).substr(0, 100));
  std::string odd = dir_.file("odd.INI");  // two name lengths differ: read-only
  std::string oddBytes = prftest::Slurp(file);
  oddBytes[0x22] = 9;
  prftest::WriteFile(odd, oddBytes);
  std::string big(65536, 'x');
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;  // part of the one-line message
  } rows[] = {
      {"missing key",
       {file, "get", "KR2", "Nope"},
       "",
       1,
       "no key \"Nope\" in application \"KR2\""},
      {"missing application", {file, "list", "Nope"}, "", 1, "no application \"Nope\""},
      {"delete missing key", {file, "delete", "KR2", "Nope"}, "", 1, "no key"},
      {"missing file", {dir_.file("none.INI"), "list"}, "", 2, "none.INI"},
      {"broken file", {cut, "list"}, "", 2, "cut.INI: not a valid profile: offset 0x8"},
      {"write to broken file", {cut, "set", "A", "k"}, "v", 2, "not a valid profile"},
      {"too long a value", {file, "set", "KR2", "Big"}, big, 2, "65535"},
      {"write to read-only file",
       {odd, "delete", "KR2", "DB"},
       "",
       2,
       "odd.INI: read-only: the two name lengths"},
      {"load into read-only file", {odd, "load"}, "app \"A\"\n", 2, "read-only"},
      {"no command", {file}, "", 2, "COMMAND"},
      {"unknown command", {file, "frob"}, "", 2, "unknown command frob"},
      {"too few arguments", {file, "get", "KR2"}, "", 2, "wrong arguments"},
      {"empty name", {file, "get", "", "k"}, "", 2, "empty"},
      {"bad dump text",
       {file, "load"},
       "app \"A\"\nkey \"k\" \"v\\q\"\n",
       2,
       "line 2: an unknown escape"},
      {"key before application", {file, "load"}, "key \"k\" \"v\"\n", 2, "line 1"},
      {"key given twice",
       {file, "load"},
       "app \"A\"\nkey \"k\" \"\"\nkey \"k\" \"\"\n",
       2,
       "line 3"},
  };
  const std::string before = prftest::Slurp(file);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Result got = Tool(r.args, r.input);
    EXPECT_EQ(got.status, r.status) << got.err;
    EXPECT_NE(got.err.find(r.err), std::string::npos) << got.err;
    EXPECT_EQ(std::count(got.err.begin(), got.err.end(), '\n'), 1) << "one line: " << got.err;
  }
  EXPECT_EQ(prftest::Slurp(file), before);
  EXPECT_EQ(prftest::Slurp(cut), prftest::Slurp(file).substr(0, 100));
  EXPECT_EQ(prftest::Slurp(odd), oddBytes);
  Result read = Tool({odd, "get", "KR2", "DB"});
  EXPECT_EQ(read.status, 0) << "a read-only profile is still read";
  EXPECT_EQ(read.out, "H:\\UTL\\KR2\\tandes5.pwx");

  Result help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("talverin-prf FILE COMMAND"), std::string::npos);
  // A name that looks like an option is a name.
  EXPECT_EQ(Tool({file, "set", "KR2", "--help"}, "h").status, 0);
  Result got = Tool({file, "get", "KR2", "--help"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "h");
}

}  // namespace
