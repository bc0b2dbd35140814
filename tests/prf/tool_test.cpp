// talverin-prf run as a user runs it: its commands, exit codes and the
// dump text that load reads back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/prf/inifile.h"
#include "platform/prf/initext.h"
#include "tests/prf/prfutil.h"
#include "tests/support/sandbox.h"

namespace {

// What one run of the tool left behind. A status of 0 to 255 is the code it exited with, 127 also
// stands for a tool that could not be started, and 128 for a run that ended without exiting, as by
// a signal. out and err hold raw bytes, NUL included, so values can be compared exactly.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the tool with stdin from the given bytes, and with the standard
// file closed descriptor 0 or 1 when given.
Result Tool(const std::vector<std::string>& args, const std::string& input = "", int closed = -1) {
  tvtest::Sandbox io;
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
    if (closed >= 0) close(closed);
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

// Each test gets a new object and so its own two sandboxes: dir_ for profiles, state_ for the
// backups the tool keeps. With the two apart, a backup never shows up among the files of dir_.
class PrfTool : public ::testing::Test {
 protected:
  // The child inherits the environment through execv, so its backups go below state_ and not into
  // the state folder of the user who runs the tests.
  void SetUp() override { setenv("XDG_STATE_HOME", state_.path().c_str(), 1); }
  // Puts a fixture into dir_ under its own name and returns the path. Tests that write go through
  // here, which leaves the fixture itself as the expected value to compare with.
  std::string Copy(const std::string& name) {
    EXPECT_TRUE(dir_.PlaceIni(name)) << name;
    return dir_.file(name);
  }
  tvtest::Sandbox dir_;
  tvtest::Sandbox state_;
};

TEST_F(PrfTool, DumpIntoLoadGivesTheSameBytes) {
  for (const std::string& name : prftest::RealFiles()) {
    SCOPED_TRACE(name);
    std::string original = prftest::Slurp(tvtest::IniFixture(name));
    Result dump = Tool({tvtest::IniFixture(name), "dump"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // This path does not exist on the first load, so the test also covers load creating a file.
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

// The dump is written in pieces: values of every byte and names far longer
// than a piece, empty names among them, come back byte for byte.
TEST_F(PrfTool, DumpOfValuesLongerThanItsPiecesLoadsBack) {
  IniFile f;
  std::string every(kIniMaxValue, '\0');
  // 7 is odd and so shares no factor with 256: each run of 256 bytes holds every byte value once,
  // in mixed order. Byte 1 is 7, byte 36 is 252 and byte 37 is 259 % 256 = 3.
  for (size_t i = 0; i < every.size(); ++i) every[i] = char(i * 7 % 256);
  std::string printable(kIniMaxValue, 'p');
  for (int a = 0; a < 6; ++a) {
    // Pass 0 makes the application with the empty name. The others have names of 9000 letters B up
    // to 45000 letters F, so the names differ and the breaks between pieces fall at different
    // places.
    std::string app = a == 0 ? std::string() : std::string(size_t(a) * 9000, char('A' + a));
    IniSetValue(f, app, "", every);
    IniSetValue(f, app, std::string(kIniMaxName, 'k'), printable);
    // 1000 plain characters followed by 3000 bytes of all kinds, so that the dump passes from text
    // that stands for itself to escapes inside one value.
    IniSetValue(f, app, "mixed", printable.substr(0, 1000) + every.substr(0, 3000));
  }
  std::string bytes;
  ASSERT_TRUE(IniSerialize(f, &bytes));
  std::string file = dir_.file("long.INI");
  ASSERT_TRUE(prftest::WriteFile(file, bytes));
  Result dump = Tool({file, "dump"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The library's text, built in one string in this process, is the reference for what the tool
  // wrote in pieces.
  EXPECT_EQ(dump.out, IniDumpText(f));
  std::string copy = dir_.file("copy.INI");
  ASSERT_EQ(Tool({copy, "load"}, dump.out).status, 0);
  EXPECT_EQ(prftest::Slurp(copy), bytes);
}

// Profiles OS/2 updated in place hold free space (a free-list block, an old
// value no record refers to): set and load write them in the sequential
// layout of a fresh file, with the same content.
TEST_F(PrfTool, ProfilesWithFreeSpaceAreWrittenAsFreshFiles) {
  // Gives the bytes a newly serialized file would have: parse, set one value if app is not null,
  // serialize. A null app leaves the content alone, which is what a dump followed by a load must
  // amount to.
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
  // Taken before the set, since the set replaces the content that the expected bytes are computed
  // from.
  const std::string original = prftest::Slurp(football);
  // The explicit length keeps the closing NUL in the value. Without it the string would stop after
  // three characters.
  std::string value("9-7\0", 4);
  Result set = Tool({football, "set", "AFC Western", "Denver"}, value);
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(prftest::Slurp(football), fresh(original, "AFC Western", "Denver", value));
  EXPECT_EQ(Tool({football, "get", "AFC Western", "Denver"}).out, value);

  for (const char* name : {"FOOTBALL.INI", "INPLACE.INI"}) {
    SCOPED_TRACE(name);
    Result dump = Tool({tvtest::IniFixture(name), "dump"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::string copy = dir_.file(std::string("copy-") + name);
    Result load = Tool({copy, "load"}, dump.out);
    ASSERT_EQ(load.status, 0) << load.err;
    std::string loaded = prftest::Slurp(copy);
    EXPECT_EQ(loaded, fresh(prftest::Slurp(tvtest::IniFixture(name)), nullptr, nullptr, ""));
    // The content is the same, so a smaller file shows that the free space was left out.
    EXPECT_LT(loaded.size(), prftest::Slurp(tvtest::IniFixture(name)).size());
    // The bytes of these two files do change on the way, so the content is compared through a
    // second dump.
    EXPECT_EQ(Tool({copy, "dump"}).out, dump.out);
  }
}

TEST_F(PrfTool, DumpText) {
  Result r = Tool({tvtest::IniFixture("CDDB.INI"), "dump"});
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.out.starts_with("app \"cddb\"\nkey \"cddbserver1\" \"de.freedb.org:888\\x00\"\nkey \"c"))
      << r.out;
  std::string file = dir_.file("odd.INI");
  // The file does not exist yet: set creates it. The names and the value bring together a quote, a
  // backslash, control bytes, 0xFF and the tilde, the last printable ASCII character.
  ASSERT_EQ(Tool({file, "set", "A\"\\", "k\x01\xff"}, std::string("\0\n\"\\~", 5)).status, 0);
  r = Tool({file, "dump"});
  // A quote and a backslash get a backslash before them. The bytes that do not print become \x and
  // two uppercase hex digits, so the newline is \x0A and cannot break the line. The tilde stays as
  // it is.
  EXPECT_EQ(r.out, "app \"A\\\"\\\\\"\nkey \"k\\x01\\xFF\" \"\\x00\\x0A\\\"\\\\~\"\nend\n");
  std::string back = dir_.file("back.INI");
  // Comment lines and empty lines before the first application are skipped by load.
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

  // Eight bytes with a NUL in the middle and 0xFF at the end: set must take all of its input, and
  // get must add nothing, not even a newline.
  std::string value("bin\0ary\xff", 8);
  EXPECT_EQ(Tool({file, "set", "New", "Key"}, value).status, 0);
  EXPECT_EQ(Tool({file, "get", "New", "Key"}).out, value);
  // With no input given, set stores an empty value. The key then exists, so get exits 0 with no
  // output, where a missing key would exit 1.
  EXPECT_EQ(Tool({file, "set", "New", "Empty"}).status, 0);
  r = Tool({file, "get", "New", "Empty"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Tool({file, "delete", "New", "Key"}).status, 0);
  EXPECT_EQ(Tool({file, "delete", "New", "Empty"}).status, 0);
  // Deleting the last key of New took the application away as well. The next check goes further:
  // the file is again the fixture byte for byte.
  EXPECT_EQ(Tool({file, "list"}).out, "DE\nEN\n");
  EXPECT_EQ(prftest::Slurp(file), prftest::Slurp(tvtest::IniFixture("LANG.INI")));
}

TEST_F(PrfTool, ExitCodesAndMessages) {
  std::string file = Copy("KR2.INI");
  std::string cut = dir_.file("cut.INI");
  prftest::WriteFile(cut, prftest::Slurp(file).substr(0, 100));
  std::string odd = dir_.file("odd.INI");  // two name lengths differ: read-only
  std::string oddBytes = prftest::Slurp(file);
  // One byte is changed and the rest stays intact, which is why the get further down can still
  // read a value from this file.
  oddBytes[0x22] = 9;
  prftest::WriteFile(odd, oddBytes);
  // One byte more than the 65535 that the message names as the limit.
  std::string big(65536, 'x');
  // Status 1 means that the named application or key is not there, and 2 covers the other
  // failures: bad arguments, bad text, or a file that cannot be read or written. An empty name is
  // a valid name that may be missing, so it gives 1 and not 2.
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
      {"load into read-only file", {odd, "load"}, "app \"A\"\nend\n", 2, "read-only"},
      {"no command", {file}, "", 2, "COMMAND"},
      {"unknown command", {file, "frob"}, "", 2, "unknown command frob"},
      {"too few arguments", {file, "get", "KR2"}, "", 2, "wrong arguments"},
      {"empty application name", {file, "get", "", "k"}, "", 1, "no application \"\""},
      {"empty key name", {file, "get", "KR2", ""}, "", 1, "no key \"\""},
      {"bad dump text",
       {file, "load"},
       "app \"A\"\nkey \"k\" \"v\\q\"\nend\n",
       2,
       "line 2: an unknown escape"},
      {"key before application", {file, "load"}, "key \"k\" \"v\"\nend\n", 2, "line 1"},
      {"key given twice",
       {file, "load"},
       "app \"A\"\nkey \"k\" \"\"\nkey \"k\" \"\"\nend\n",
       2,
       "line 3"},
  };
  // The rows share these files and none of them may change a byte, so one comparison after the
  // loop covers them all, the broken and the read-only file included.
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

// Started with standard input or output closed, the tool fails as it
// would on a file it cannot read or write: no empty value is set, no
// output is lost without a word, and the profile keeps its bytes.
TEST_F(PrfTool, ClosedStandardFilesAreReported) {
  std::string file = Copy("KR2.INI");
  const std::string before = prftest::Slurp(file);
  struct {
    std::vector<std::string> args;
    int closed;
    std::string err;
  } rows[] = {
      {{file, "set", "KR2", "DB"}, 0, "standard input cannot be read"},
      {{file, "load"}, 0, "standard input"},
      {{file, "get", "KR2", "DB"}, 1, "standard output"},
      {{file, "dump"}, 1, "standard output"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args[1]);
    Result got = Tool(r.args, "", r.closed);
    EXPECT_EQ(got.status, 2) << got.err;
    EXPECT_NE(got.err.find(r.err), std::string::npos) << got.err;
  }
  EXPECT_EQ(prftest::Slurp(file), before);
}

// Text that does not say where it ends is not a whole dump (a dump that
// failed, an empty input, a dump cut after a line): load refuses it and
// leaves the file as it was.
TEST_F(PrfTool, LoadRefusesTextThatDoesNotEnd) {
  std::string file = Copy("LANG.INI");
  const std::string before = prftest::Slurp(file);
  std::string broken = dir_.file("broken.INI");
  ASSERT_TRUE(prftest::WriteFile(broken, before.substr(0, 60)));
  // Its output, whatever was written before the failure, is the first text given to load below.
  // This is what a shell pipe would pass on.
  Result failed = Tool({broken, "dump"});
  ASSERT_EQ(failed.status, 2);
  Result whole = Tool({file, "dump"});
  ASSERT_EQ(whole.status, 0);
  EXPECT_TRUE(whole.out.ends_with("\nend\n")) << "the dump's last line says where it ends";
  // The text ends in a newline, "end" and a newline, so size() - 6 is the last character before
  // that closing part. The search back from there finds the newline in front of the last content
  // line, and both that line and the end go. For "a\nb\nend\n", of 8 characters, it starts at 2,
  // finds 1 and keeps "a\n".
  std::string cut = whole.out.substr(0, whole.out.rfind('\n', whole.out.size() - 6) + 1);
  struct Row {
    const char* what;
    std::string text;
  } rows[] = {{"the output of a dump that failed", failed.out},
              {"nothing", ""},
              {"a dump cut after a whole line", cut},
              {"a dump cut inside its end", whole.out.substr(0, whole.out.size() - 2)},
              {"text after the end", whole.out + "app \"More\"\n"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Result got = Tool({file, "load"}, r.text);
    EXPECT_EQ(got.status, 2) << got.err;
    EXPECT_NE(got.err.find("end"), std::string::npos) << got.err;
    // Compared with EXPECT_TRUE so that a failure prints two sizes and not two whole binary files.
    std::string now = prftest::Slurp(file);
    EXPECT_TRUE(now == before) << "the file changed: " << now.size() << " bytes instead of "
                               << before.size();
  }
  // A profile with nothing in it dumps as its end alone, and loads again.
  std::string empty = dir_.file("empty.INI");
  ASSERT_EQ(Tool({empty, "load"}, "end\n").status, 0);
  EXPECT_EQ(Tool({empty, "dump"}).out, "end\n");
  // A profile without applications still takes 20 bytes on disk; it is not an empty file.
  EXPECT_EQ(prftest::Slurp(empty).size(), 20u);
}

// Keys and applications with empty names (real OS/2 profiles hold them)
// are listed (an empty line), read, written and deleted with an empty
// argument, and dump into load gives the same bytes.
TEST_F(PrfTool, EmptyNamesAreReached) {
  IniFile f;
  IniSetValue(f, "App", "first", "1");
  // The empty key stands between two named ones, so the lists below show its place as well as its
  // presence.
  IniSetValue(f, "App", "", "hidden");
  IniSetValue(f, "App", "last", "3");
  IniSetValue(f, "", "k", "nameless application");
  std::string bytes;
  ASSERT_TRUE(IniSerialize(f, &bytes));
  std::string file = dir_.file("EMPTY.INI");
  ASSERT_TRUE(prftest::WriteFile(file, bytes));

  // The second newline is the line of the nameless application.
  EXPECT_EQ(Tool({file, "list"}).out, "App\n\n");
  EXPECT_EQ(Tool({file, "list", "App"}).out, "first\n\nlast\n");
  EXPECT_EQ(Tool({file, "list", ""}).out, "k\n");
  EXPECT_EQ(Tool({file, "get", "App", ""}).out, "hidden");
  EXPECT_EQ(Tool({file, "get", "", "k"}).out, "nameless application");

  Result dump = Tool({file, "dump"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::string copy = dir_.file("COPY.INI");
  Result load = Tool({copy, "load"}, dump.out);
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(prftest::Slurp(copy), bytes);

  EXPECT_EQ(Tool({file, "set", "App", ""}, "new").status, 0);
  EXPECT_EQ(Tool({file, "get", "App", ""}).out, "new");
  EXPECT_EQ(Tool({file, "list", "App"}).out, "first\n\nlast\n") << "the key keeps its place";
  EXPECT_EQ(Tool({file, "set", "", ""}, "both").status, 0);
  EXPECT_EQ(Tool({file, "get", "", ""}).out, "both");
  EXPECT_EQ(Tool({file, "delete", "App", ""}).status, 0);
  EXPECT_EQ(Tool({file, "delete", "", ""}).status, 0);
  // The nameless application held two keys, k and the empty one set above. It leaves the list only
  // when both are deleted.
  EXPECT_EQ(Tool({file, "delete", "", "k"}).status, 0);
  EXPECT_EQ(Tool({file, "delete", "App", ""}).status, 1) << "no longer there";
  EXPECT_EQ(Tool({file, "list"}).out, "App\n");
  EXPECT_EQ(Tool({file, "list", "App"}).out, "first\nlast\n");
}

// A profile reached through symbolic links is written only when every link
// on the way and the file are the user's: the store's rule, for every
// program. A link to a folder on the way is one of them: another user's,
// named in the path or met through the user's own link, could make a write
// land in a file the user never named.
TEST_F(PrfTool, WritesThroughLinksOnlyWhenAllAreTheUsers) {
  std::string file = Copy("KR2.INI");
  const std::string theirs = dir_.file("theirs.lnk"), mine = dir_.file("mine.lnk");
  const std::string theirFolder = dir_.file("theirs.dir"), through = dir_.file("through.lnk");
  ASSERT_EQ(symlink(file.c_str(), theirs.c_str()), 0);
  ASSERT_EQ(symlink(theirs.c_str(), mine.c_str()), 0);
  ASSERT_EQ(symlink(dir_.path().c_str(), theirFolder.c_str()), 0);
  ASSERT_EQ(symlink("theirs.dir/KR2.INI", through.c_str()), 0);
  EXPECT_EQ(Tool({mine, "set", "KR2", "MainTop"}, "5").status, 0);
  EXPECT_EQ(Tool({through, "set", "KR2", "MainTop"}, "5").status, 0);
  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  ASSERT_EQ(lchown(theirs.c_str(), 65534, 65534), 0);
  ASSERT_EQ(lchown(theirFolder.c_str(), 65534, 65534), 0);
  const std::string before = prftest::Slurp(file);
  for (const std::string& named : {theirs, mine, theirFolder + "/KR2.INI", through}) {
    SCOPED_TRACE(named);
    Result r = Tool({named, "set", "KR2", "MainTop"}, "6");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("link of another user (uid 65534), so nothing is written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(prftest::Slurp(file), before);
  }
  EXPECT_EQ(Tool({mine, "get", "KR2", "MainTop"}).out, "5") << "reading through links is no risk";
}

// TALVERIN_READONLY=1: every command that writes is refused as bad usage.
TEST_F(PrfTool, ReadOnlyRefusesEveryWrite) {
  std::string file = Copy("KR2.INI");
  const std::string before = prftest::Slurp(file);
  setenv("TALVERIN_READONLY", "1", 1);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{file, "set", "KR2", "MainTop"},
                                             {file, "delete", "KR2", "MainTop"},
                                             {file, "load"},
                                             {file, "restore"}}) {
    SCOPED_TRACE(args[1]);
    Result r = Tool(args, "end\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("opened read-only"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Tool({file, "get", "KR2", "MainTop"}).status, 0);
  unsetenv("TALVERIN_READONLY");
  EXPECT_EQ(prftest::Slurp(file), before);
}

// set of the bytes already stored writes nothing: the file keeps its inode.
TEST_F(PrfTool, SetOfTheSameBytesWritesNothing) {
  std::string file = Copy("KR2.INI");
  struct stat before;
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  // "1000" is what the fixture already holds for this key, so there is nothing to change.
  EXPECT_EQ(Tool({file, "set", "KR2", "MainTop"}, "1000").status, 0);
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // Equal bytes alone would not show that nothing was written, since a new file with the same
  // content would have them too. The inode tells the two apart.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(prftest::Slurp(file), prftest::Slurp(tvtest::IniFixture("KR2.INI")));
  // Only the profile itself is in the folder: no second file was left beside it.
  EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u);
}

// The backups of a profile listed, put back and refused.
TEST_F(PrfTool, BackupsListedAndRestored) {
  std::string file = Copy("KR2.INI");
  const std::string original = prftest::Slurp(file);
  Result r = Tool({file, "backups"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no backups of " + file), std::string::npos) << r.err;
  r = Tool({file, "restore"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nothing restored"), std::string::npos) << r.err;

  ASSERT_EQ(Tool({file, "set", "KR2", "MainTop"}, "5").status, 0);
  const std::string afterSet = prftest::Slurp(file);
  ASSERT_EQ(Tool({file, "set", "New", "k"}, "v").status, 0);
  r = Tool({file, "backups"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Newest first: the second backup holds the file after the set, and the
  // file now has one application and one key more; the first was followed
  // by one changed key.
  std::vector<std::string> lines;
  for (size_t at = 0; at < r.out.size();) {
    size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("apps +1 -0 ~0, keys +1 -0 ~0"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find(std::to_string(afterSet.size())), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("apps +0 -0 ~1, keys +0 -0 ~1"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find(std::to_string(original.size())), std::string::npos) << lines[3];
  EXPECT_TRUE(lines[2].starts_with("  1  ")) << lines[2];
  std::string newest = lines[2].substr(lines[2].rfind(' ') + 1);
  ASSERT_TRUE(lines[3].ends_with("  (original)")) << "the oldest is not marked: " << lines[3];
  std::string oldest = lines[3].substr(0, lines[3].size() - 12);
  oldest = oldest.substr(oldest.rfind(' ') + 1);

  // Back to the oldest: the file as it was, and the file it replaced kept.
  const std::string beforeRestore = prftest::Slurp(file);
  r = Tool({file, "restore", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(prftest::Slurp(file), original);
  EXPECT_NE(
      r.out.find("restored " + file + " from " + oldest + "; the file it replaced is kept as"),
      std::string::npos)
      << r.out;
  r = Tool({file, "restore"});  // the newest: what restore replaced
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(prftest::Slurp(file), beforeRestore);
  r = Tool({file, "restore", newest});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(prftest::Slurp(file), afterSet);
  // A restore that changes nothing says so and fails.
  r = Tool({file, "restore", newest});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("already holds"), std::string::npos) << r.err;
  EXPECT_EQ(prftest::Slurp(file), afterSet);

  // A profile that was removed comes back from its backup.
  ASSERT_EQ(unlink(file.c_str()), 0);
  r = Tool({file, "restore", oldest});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(prftest::Slurp(file), original);
}

TEST_F(PrfTool, RestoreRefusals) {
  std::string file = Copy("KR2.INI"), other = Copy("CDDB.INI");
  ASSERT_EQ(Tool({file, "set", "KR2", "MainTop"}, "5").status, 0);
  ASSERT_EQ(Tool({other, "set", "cddb", "usecddb"}, "0").status, 0);
  std::string folder = state_.file("talverin/backups");
  std::string mine, theirs;
  // Both profiles keep their backups in this one folder, under names that start with the profile's
  // file name. The first letter is enough to tell KR2.INI from CDDB.INI.
  for (const std::string& n : prftest::ListDir(folder)) (n[0] == 'K' ? mine : theirs) = n;
  ASSERT_FALSE(mine.empty());
  ASSERT_FALSE(theirs.empty());
  // A broken backup under a name of this profile, newer than the real one.
  std::string broken = mine.substr(0, 8) + "99991231T235959.999999Z" + mine.substr(31);
  ASSERT_TRUE(prftest::WriteFile(folder + "/" + broken, prftest::Slurp(file).substr(0, 60)));
  ASSERT_EQ(chmod((folder + "/" + broken).c_str(), 0600), 0);
  const std::string before = prftest::Slurp(file);
  // This profile now has two backups, the real one and the broken one, so 3 is the first number
  // that does not exist; the other profile's backup is not counted. A well-formed name with an
  // unused time gets as far as opening the file and fails there, while "KR2.INI" is refused as a
  // name.
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {"the newest does not parse", {file, "restore"}, broken + ": not a valid profile"},
      {"by name", {file, "restore", broken}, "not a valid profile"},
      {"another profile's", {file, "restore", theirs}, "give its path: " + folder + "/" + theirs},
      {"no such backup",
       {file, "restore", mine.substr(0, 8) + "20000101T000000.000000Z" + mine.substr(31)},
       "No such file"},
      {"no such number", {file, "restore", "3"}, "there is no backup number 3"},
      {"number 0", {file, "restore", "0"}, "there is no backup number 0"},
      {"not a name", {file, "restore", "KR2.INI"}, "no backup's name"},
      {"a path to nothing", {file, "restore", dir_.file("none")}, "none"},
      {"a folder", {file, "restore", dir_.path() + "/"}, "not a regular file"},
      {"too many arguments", {file, "restore", "1", "2"}, "one BACKUP at most"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result r = Tool(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_TRUE(prftest::Slurp(file) == before) << "the profile changed";
  }
  // One backup that does not parse is marked in the list and does not stop the listing.
  Result r = Tool({file, "backups"});
  EXPECT_NE(r.out.find("does not parse"), std::string::npos) << r.out;
  // Named by its path, another profile's backup goes in all the same.
  r = Tool({file, "restore", folder + "/" + theirs});
  EXPECT_EQ(r.status, 0) << r.err;
  // That backup was made before usecddb was set, so it equals the untouched fixture.
  EXPECT_EQ(prftest::Slurp(file), prftest::Slurp(tvtest::IniFixture("CDDB.INI")));
}

// What a write killed after its backup leaves (the newest backup holds
// the file as it is) never poisons restore: without an argument it puts
// back the newest backup that differs, and says when none does (exit 1).
// "original" is the oldest. A huge file under a backup's name is refused
// unread.
TEST_F(PrfTool, RestoreTakesTheNewestThatDiffers) {
  std::string file = Copy("KR2.INI");
  const std::string original = prftest::Slurp(file);
  ASSERT_EQ(Tool({file, "set", "KR2", "MainTop"}, "5").status, 0);
  ASSERT_EQ(Tool({file, "set", "KR2", "MainTop"}, "6").status, 0);
  const std::string now = prftest::Slurp(file);
  std::string folder = state_.file("talverin/backups");
  std::vector<std::string> names = prftest::ListDir(folder);
  std::sort(names.begin(),
            names.end());  // by time: the original, then the file after the first set
  ASSERT_EQ(names.size(), 2u);
  const std::string copyOfNow =
      names[1].substr(0, 8) + "99991231T235959.999999Z" + names[1].substr(31);
  ASSERT_TRUE(prftest::WriteFile(folder + "/" + copyOfNow, now));
  ASSERT_EQ(chmod((folder + "/" + copyOfNow).c_str(), 0600), 0);

  Result r = Tool({file, "restore"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("from " + names[1]), std::string::npos) << r.out;
  EXPECT_NE(prftest::Slurp(file), now);
  r = Tool({file, "restore", "original"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(prftest::Slurp(file), original);

  // Every backup the file as it is: nothing to put back.
  for (const std::string& n : prftest::ListDir(folder))
    ASSERT_EQ(unlink((folder + "/" + n).c_str()), 0);
  ASSERT_TRUE(prftest::WriteFile(folder + "/" + copyOfNow, original));
  ASSERT_EQ(chmod((folder + "/" + copyOfNow).c_str(), 0600), 0);
  r = Tool({file, "restore"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("holds what the file holds now"), std::string::npos) << r.err;
  EXPECT_EQ(prftest::Slurp(file), original);

  // 200 GB that take no room, under a backup's name.
  const std::string huge =
      folder + "/" + names[0].substr(0, 8) + "99991231T235959.999998Z" + names[0].substr(31);
  int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  bool sparse = ftruncate(fd, 200LL << 30) == 0;
  close(fd);
  if (!sparse) GTEST_SKIP() << "no sparse file of 200 GB here";
  r = Tool({file, "backups"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("larger than a profile can be"), std::string::npos) << r.out;
  r = Tool({file, "restore"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("larger than a profile can be"), std::string::npos) << r.err;
  EXPECT_EQ(prftest::Slurp(file), original);
}

// A profile that OS/2 updated in place (free space in it, as a real
// OS2.INI holds) goes back from its backups too: the same applications,
// keys and values, in the layout any write gives it. Whether the file
// already holds a backup is a matter of what it holds, not of its layout.
TEST_F(PrfTool, AProfileWithFreeSpaceGoesBackFromItsBackups) {
  std::string file = Copy("FOOTBALL.INI");
  const std::string asOs2Left = Tool({file, "dump"}).out;
  ASSERT_EQ(Tool({file, "set", "New", "k"}, "v").status, 0);
  const std::string edited = Tool({file, "dump"}).out;
  ASSERT_NE(edited, asOs2Left);
  struct Step {
    std::vector<std::string> args;
    int status;
    const std::string& holds;
  } steps[] = {
      {{file, "restore", "original"}, 0, asOs2Left},
      {{file, "restore", "original"}, 1, asOs2Left},  // already there
      {{file, "restore"}, 0, edited},                 // what the first restore replaced
      {{file, "restore"}, 0, asOs2Left},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args.size() == 3 ? "restore " + step.args[2] : "restore");
    Result r = Tool(step.args);
    EXPECT_EQ(r.status, step.status) << r.err;
    EXPECT_TRUE(Tool({file, "dump"}).out == step.holds) << "the file holds another version";
  }
}

// diff on a table of pairs: exit 0 for the same, 1 with the lines for
// different files, 2 when one cannot be read.
TEST_F(PrfTool, Diff) {
  // Builds a profile from dump text by running load, and adds the end line that load insists on,
  // so the rows below leave it out.
  auto make = [&](const std::string& name, const std::string& text) {
    std::string path = dir_.file(name);
    EXPECT_EQ(Tool({path, "load"}, text + "end\n").status, 0) << name;
    return path;
  };
  const std::string a = make("A.INI",
                             "app \"A\"\nkey \"k1\" \"1\"\nkey \"k2\" \"2\"\n"
                             "app \"R\"\nkey \"r\" \"x\"\n");
  std::string cut = dir_.file("cut.INI");
  prftest::WriteFile(cut, prftest::Slurp(a).substr(0, 30));
  // In the expected lines - and + mark what only the first or only the second file has, ~ a key
  // whose value differs, and @ a changed order; two spaces introduce an application found in both.
  // Applications only in the second file come last. An application line without keys still makes
  // an application, so in the third row R is common to both and just its key is removed.
  struct Row {
    const char* name;
    std::string text;  // of the second file
    int status;
    std::string out;  // after the two header lines
  } rows[] = {
      {"same", "app \"A\"\nkey \"k1\" \"1\"\nkey \"k2\" \"2\"\napp \"R\"\nkey \"r\" \"x\"\n", 0,
       ""},
      {"key added, changed, application removed and added",
       "app \"A\"\nkey \"k1\" \"1\"\nkey \"k2\" \"two\\x00\"\nkey \"k3\" \"3\"\n"
       "app \"N\"\nkey \"n\" \"\"\n",
       1,
       "  app \"A\"\n~   key \"k2\"\n-     \"2\"\n+     \"two\\x00\"\n+   key \"k3\" \"3\"\n"
       "- app \"R\"\n-   key \"r\" \"x\"\n+ app \"N\"\n+   key \"n\" \"\"\n"},
      {"key removed, keys in another order", "app \"A\"\nkey \"k2\" \"2\"\napp \"R\"\n", 1,
       "  app \"A\"\n-   key \"k1\" \"1\"\n  app \"R\"\n-   key \"r\" \"x\"\n"},
      {"applications in another order",
       "app \"R\"\nkey \"r\" \"x\"\napp \"A\"\nkey \"k2\" \"2\"\nkey \"k1\" \"1\"\n", 1,
       "@ the applications in another order\n  app \"A\"\n@   the keys in another order\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string b = make("B.INI", row.text);
    Result r = Tool({"diff", a, b});
    EXPECT_EQ(r.status, row.status) << r.err;
    // Equal files print nothing at all, not even the two header lines.
    EXPECT_EQ(r.out, row.status ? "--- " + a + "\n+++ " + b + "\n" + row.out : "");
    // The next row then creates B.INI anew and does not replace an existing profile.
    unlink(b.c_str());
  }
  // An unreadable file and a wrong number of files both give 2, so that 1 always means a real
  // difference. In the last case the two files are the same and the system profile alone cannot be
  // read.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"diff", a, dir_.file("none.INI")},
                                             {"diff", cut, a},
                                             {"diff", a},
                                             {"diff", a, a, a},
                                             {"diff", "--system", dir_.file("none.INI"), a, a}}) {
    Result r = Tool(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }

  // The real files: each the same as itself, and two different ones.
  for (const char* name : {"CDDB.INI", "KR2.INI", "LANG.INI", "FOOTBALL.INI"})
    EXPECT_EQ(Tool({"diff", tvtest::IniFixture(name), tvtest::IniFixture(name)}).status, 0) << name;
  Result r = Tool({"diff", tvtest::IniFixture("CDDB.INI"), tvtest::IniFixture("KR2.INI")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("- app \"cddb\"\n-   key \"cddbserver1\" \"de.freedb.org:888\\x00\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("+ app \"KR2\"\n"), std::string::npos) << r.out;
}

// Association values decoded, and their objects named through a system
// profile whose handles block holds C:\TOOLS with two programs.
TEST_F(PrfTool, DiffDecodesAssociations) {
  auto u16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto node = [&](unsigned id, unsigned parent, const std::string& name) {
    return "NODE" + u16(0) + u16(id) + u16(parent) + std::string(20, '\0') +
           u16(unsigned(name.size())) + name + std::string(1, '\0');
  };
  std::string block = std::string(4, '\0') + node(5, 0, "C:") + node(9, 5, "TOOLS") +
                      node(11, 9, "EDIT.EXE") + node(12, 9, "VIEW.EXE");
  std::string sys = dir_.file("OS2SYS.INI");
  ASSERT_EQ(Tool({sys, "set", "PM_Workplace:Handles", "BLOCK1"}, block).status, 0);
  // 196617 (0x30009) C:\TOOLS, 196619 (0x3000B) EDIT.EXE, 196620 (0x3000C) VIEW.EXE; 196621
  // (0x3000D) is unknown.
  std::string a = dir_.file("A.INI"), b = dir_.file("B.INI");
  ASSERT_EQ(Tool({a, "load"},
                 "app \"PMWP_ASSOC_TYPE\"\nkey \"Plain Text\" \"196619\\x00196620\\x00\"\n"
                 "app \"PMWP_ASSOC_FILTER\"\nkey \"*.TXT\" \"196619\\x00196620\\x00196621\\x00\"\n"
                 "key \"*.DOC\" \"196620\\x00\"\nend\n")
                .status,
            0);
  ASSERT_EQ(Tool({b, "load"},
                 "app \"PMWP_ASSOC_TYPE\"\nkey \"Plain Text\" \"196620\\x00196619\\x00\"\n"
                 "key \"Batch\" \"196617\\x00\"\n"
                 "app \"PMWP_ASSOC_FILTER\"\nkey \"*.TXT\" \"196621\\x00196619\\x00\"\n"
                 "key \"*.DOC\" \"196620\\x00196619\\x00\"\nend\n")
                .status,
            0);
  const std::string named =
      "  app \"PMWP_ASSOC_TYPE\"\n"
      "~   key \"Plain Text\"\n"
      "-     \"196619\\x00196620\\x00\"\n"
      "+     \"196620\\x00196619\\x00\"\n"
      "        new default 0x3000C \"C:\\TOOLS\\VIEW.EXE\", was 0x3000B \"C:\\TOOLS\\EDIT.EXE\"\n"
      "        moved 0x3000B \"C:\\TOOLS\\EDIT.EXE\" from 1 to 2\n"
      "+   key \"Batch\" \"196617\\x00\"\n"
      "        objects 0x30009 \"C:\\TOOLS\"\n"
      "  app \"PMWP_ASSOC_FILTER\"\n"
      "~   key \"*.TXT\"\n"
      "-     \"196619\\x00196620\\x00196621\\x00\"\n"
      "+     \"196621\\x00196619\\x00\"\n"
      "        new default 0x3000D (unknown object), was 0x3000B \"C:\\TOOLS\\EDIT.EXE\"\n"
      "        removed 0x3000C \"C:\\TOOLS\\VIEW.EXE\"\n"
      "        moved 0x3000B \"C:\\TOOLS\\EDIT.EXE\" from 1 to 2\n"
      "~   key \"*.DOC\"\n"
      "-     \"196620\\x00\"\n"
      "+     \"196620\\x00196619\\x00\"\n"
      "        added 0x3000B \"C:\\TOOLS\\EDIT.EXE\"\n";
  Result r = Tool({"diff", "--system", sys, a, b});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "--- " + a + "\n+++ " + b + "\n" + named);
  EXPECT_EQ(r.err, "");
  // Without the system profile, the handles alone.
  r = Tool({"diff", a, b});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.out.find("        new default 0x3000C, was 0x3000B\n        moved 0x3000B from 1 to 2\n"),
      std::string::npos)
      << r.out;
}

}  // namespace
