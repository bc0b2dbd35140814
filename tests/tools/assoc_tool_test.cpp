// talverin-assoc run as a user runs it, on profiles made with the store:
// every command, its refusals and exit codes, the JSON read back, and the
// bytes of both profiles afterwards.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/dialogs/fixture.h"
#include "tests/support/sandbox.h"
#include "tests/tools/json.h"

namespace {

const char kUserApp[] = "PMWP_ASSOC_TYPE";
const char kFilterApp[] = "PMWP_ASSOC_FILTER";
const char kObjects[] = "PM_Abstract:Objects";

// Program objects (class 2: the emulated system is later than 2.0).
const HOBJECT kEditor = 0x202A1, kTwinA = 0x202A2, kPrinter = 0x202A4, kUntitled = 0x202A5,
              kOdd = 0x202A6, kNoRecord = 0x202FF;
// Files: C:\TOOLS\RUN.EXE, GONE.EXE (not on disk), NOTES.TXT; D:\APP.EXE
// (drive D: not mapped); node 4D is not in the table.
const HOBJECT kRun = 0x30003, kGone = 0x30004, kNotes = 0x30005, kApp = 0x30007, kNoNode = 0x3004D;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A user and a system profile with one of each problem check knows, the
// drive C: they map, and the tool run on them.
class AssocTool : public ::testing::Test {
 protected:
  void SetUp() override {
    user = dir.file("OS2.INI");
    system = dir.file("OS2SYS.INI");
    std::filesystem::create_directories(dir.file("drive_c/Tools"));
    for (const char* f :
         {"drive_c/Tools/Run.exe", "drive_c/Tools/Notes.txt", "drive_c/Tools/New.exe"})
      std::ofstream(dir.file(f)) << "x";
    std::ofstream(dir.file("drives.map")) << "C=drive_c\n";

    Profile u;
    u.Set(kObjects, "2A1", AbstractRecord("WPProgram", "Editor"));
    u.Set(kObjects, "2A2", AbstractRecord("WPProgram", "Twin"));
    u.Set(kObjects, "2A3", AbstractRecord("WPProgram", "Twin"));
    u.Set(kObjects, "2A4", AbstractRecord("WPPrinter", "Printer"));
    u.Set(kObjects, "2A5", AbstractRecord("WPProgram", nullptr));
    // A title in code page 850 (0x9A is U with diaeresis) with a line feed.
    u.Set(kObjects, "2A6",
          AbstractRecord("WPProgram",
                         "\x9A"
                         "ber\nTool"));
    types = {
        {"Clean", AssocValue({kEditor, kRun})},
        {"Dead", AssocValue({kEditor, kNoRecord, kNoNode})},
        {"Empty", AssocValue({})},
        {"Missing", AssocValue({kGone, kEditor})},
        {"Printer", AssocValue({kPrinter})},
        {"Notes", AssocValue({kNotes})},
        {"Trailing", std::string("131745\0"
                                 "0\0"
                                 "12345\0",
                                 15)},
        {"Twice", AssocValue({kEditor, kTwinA, kEditor})},
        {"Unmapped", AssocValue({kApp})},
        {"Untitled", AssocValue({kUntitled})},
        {"README", AssocValue({kOdd})},
        {"Odd\x01Name", AssocValue({kOdd})},
        {"\x9A"
         "bersicht",
         AssocValue({kEditor})},  // code page 850
    };
    filters = {
        {"*.TXT", AssocValue({kEditor, kRun})},
        {"README", AssocValue({kEditor})},
        {"*.c", AssocValue({kTwinA})},
    };
    for (auto& t : types) u.Set(kUserApp, t.first, t.second);
    // A key without a name, as real profiles hold: left out of every list,
    // its bytes kept by every edit.
    u.Set(kUserApp, "", AssocValue({kNoRecord}));
    for (auto& f : filters) u.Set(kFilterApp, f.first, f.second);
    u.Set("TALVERIN", "MAINPOS", std::string("\x01\x02\x00", 3));
    ASSERT_TRUE(u.Write(user));

    Profile s;
    s.Set("PM_Workplace:ActiveHandles", "HandlesAppName", std::string("PM_Workplace:Handles0", 22));
    s.Set("PM_Workplace:Handles0", "BLOCK1",
          HandlesBlock({{1, 0, "C:"},
                        {2, 1, "TOOLS"},
                        {3, 2, "RUN.EXE"},
                        {4, 2, "GONE.EXE"},
                        {5, 2, "NOTES.TXT"},
                        {6, 0, "D:"},
                        {7, 6, "APP.EXE"}}));
    ASSERT_TRUE(s.Write(system));
  }

  // Where standard output goes: the file out, a full disk, or a pipe
  // nobody reads.
  enum Stdout { kToFile, kToFullDisk, kToClosedPipe };

  Result Run(std::vector<std::string> args, bool byOption = true, const char* version = nullptr,
             Stdout to = kToFile, const std::string& input = "/dev/null") {
    pid_t pid = Start(std::move(args), byOption, version, to, input);
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = Slurp(dir.file("out"));
    r.err = Slurp(dir.file("err"));
    return r;
  }

  // The tool started in the test's folder, its output in out and err there.
  pid_t Start(std::vector<std::string> args, bool byOption = true, const char* version = nullptr,
              Stdout to = kToFile, const std::string& input = "/dev/null") {
    std::string out = dir.file("out"), err = dir.file("err");
    if (byOption) {
      args.insert(args.begin(), {"--user", user, "--system", system});
    }
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      int o = -1;
      if (to == kToFile) o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (to == kToFullDisk) o = open("/dev/full", O_WRONLY);
      if (to == kToClosedPipe) {
        int fds[2];
        if (pipe(fds) != 0) _exit(126);
        close(fds[0]);
        o = fds[1];
      }
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // No input: started with standard input closed.
      if (input.empty()) {
        close(0);
      } else {
        int i = open(input.c_str(), O_RDONLY);
        dup2(i, 0);
      }
      dup2(o, 1);
      dup2(e, 2);
      // root lists every folder; nobody is held back by the modes.
      if (asUserWhoCannotList && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
      unsetenv("TALVERIN_DRIVES");
      if (version)
        setenv("TALVERIN_OS2_VERSION", version, 1);
      else
        unsetenv("TALVERIN_OS2_VERSION");
      unsetenv("TALVERIN_CODEPAGE");
      setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
      setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
      if (byOption) {
        unsetenv("USER_INI");
        unsetenv("SYSTEM_INI");
      } else {
        setenv("USER_INI", user.c_str(), 1);
        setenv("SYSTEM_INI", system.c_str(), 1);
      }
      std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc";
      // A copy nobody may run, wherever the build folder is.
      if (asUserWhoCannotList) tool = dir.file("talverin-assoc");
      std::vector<char*> argv = {tool.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }

  JsonValue RunJson(const std::vector<std::string>& args, int status = 0, bool byOption = true) {
    Result r = Run(args, byOption);
    EXPECT_EQ(r.status, status) << r.err;
    JsonValue v;
    std::string error;
    EXPECT_TRUE(ParseJson(r.out, &v, &error)) << error << "\n" << r.out;
    return v;
  }

  std::string Value(const std::string& app, const std::string& key) {
    IniFile f;
    std::string v;
    if (!ReadProfile(user, &f) || !ProfileValue(f, app, key, &v)) return "(none)";
    return v;
  }

  tvtest::Sandbox dir;
  std::string user, system;
  bool asUserWhoCannotList = false;  // the tool run as nobody when the test is root
  std::vector<std::pair<std::string, std::string>> types, filters;
};

TEST_F(AssocTool, ListsTypesAndFilters) {
  Result r = Run({"filters"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "*.c: Twin\n"
            "*.TXT: Editor, C:\\TOOLS\\RUN.EXE\n"
            "README: Editor\n");
  r = Run({"--handles", "types"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Clean: Editor (0x202A1), C:\\TOOLS\\RUN.EXE (0x30003)\n"),
            std::string::npos)
      << r.out;
  // Unresolved handles, a title with a line feed in code page 850, and a
  // control character in a name, as a terminal may safely show them.
  EXPECT_NE(r.out.find("Dead: Editor (0x202A1), unknown object 0x202FF, unknown object 0x3004D\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Untitled: untitled object 0x202A5\n"), std::string::npos);
  EXPECT_NE(r.out.find("Odd?Name: \xC3\x9C"
                       "ber Tool (0x202A6)\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Empty: (no programs)\n"), std::string::npos);
  // Sorted as the dialog sorts: case ignored.
  EXPECT_LT(r.out.find("Missing:"), r.out.find("Notes:"));
  // The profiles named by the environment instead of options.
  Result env = Run({"--handles", "types"}, false);
  EXPECT_EQ(env.out, r.out);
}

// The order of the dialogs' lists, which sort as their list boxes do: "_"
// before the letters, whose case is ignored.
TEST_F(AssocTool, ListsSortAsTheDialogsLists) {
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  for (const char* f : {"*.DRV", "*.DR_", "*.dr1", "*.Drv"}) u.Set(kFilterApp, f, AssocValue({}));
  ASSERT_TRUE(u.Write(user));
  Result r = Run({"filters"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "*.c: Twin\n"
            "*.dr1: (no programs)\n"
            "*.DR_: (no programs)\n"
            "*.DRV: (no programs)\n"
            "*.Drv: (no programs)\n"
            "*.TXT: Editor, C:\\TOOLS\\RUN.EXE\n"
            "README: Editor\n");
}

// Code page 819 (ISO 8859-1) has the C1 control characters at 0x80 to
// 0x9F: a name's 0x9B, which a terminal takes for the start of an escape
// sequence (CSI) as it takes ESC [, is shown as "?" as other control
// characters are, and JSON escapes it.
TEST_F(AssocTool, ControlCharactersOfTheCodePageReachNoTerminal) {
  std::ofstream(dir.file("drive_c/CONFIG.SYS")) << "CODEPAGE=819\r\n";
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp,
        "Red\x9b"
        "31m",
        AssocValue({kEditor}));
  ASSERT_TRUE(u.Write(user));
  Result r = Run({"types"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Red?31m: Editor\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << "U+009B written as it is";
  r = Run({"types", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"Red\\u009B31m\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << "U+009B written as it is";
}

// Code page 943 holds some characters twice: "Ⅰ" is 87 54 (NEC's row) and
// FA 4A (IBM's), and glibc writes it as FA 4A. A type a profile names with
// 87 54 is shown as "Ⅰ", and named so it is found.
TEST_F(AssocTool, ANameShownIsANameFound) {
  std::ofstream(dir.file("drive_c/CONFIG.SYS")) << "CODEPAGE=943\r\n";
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp, "Part\x87\x54", AssocValue({kEditor}));
  ASSERT_TRUE(u.Write(user));
  Result r = Run({"types"});
  EXPECT_NE(r.out.find("Part\xE2\x85\xA0: Editor\n"), std::string::npos) << r.out;
  r = Run({"show", "Part\xE2\x85\xA0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "type \"Part\xE2\x85\xA0\"\n  1 Editor, the default\n");
}

TEST_F(AssocTool, JsonOfTypesShowAndUses) {
  JsonValue v = RunJson({"types", "--json"});
  EXPECT_EQ(v["table"].text, "type");
  EXPECT_EQ(v["application"].text, kUserApp);
  ASSERT_EQ(v["entries"].size(), types.size());
  std::map<std::string, const JsonValue*> byName;
  for (const JsonValue& e : v["entries"].items) byName[e["name"].text] = &e;
  ASSERT_TRUE(byName.count("Odd\x01Name"));
  const JsonValue& odd = (*byName["Odd\x01Name"])["programs"][0];
  EXPECT_EQ(odd["name"].text,
            "\xC3\x9C"
            "ber\nTool");
  EXPECT_EQ(odd["hex"].text, "0x202A6");
  EXPECT_EQ(odd["handle"].number, (double)kOdd);
  EXPECT_EQ(odd["class"].number, 2);
  EXPECT_EQ(odd["kind"].text, "abstract");
  EXPECT_TRUE(odd["resolved"].boolean);
  const JsonValue& dead = (*byName["Dead"])["programs"];
  ASSERT_EQ(dead.size(), 3u);
  EXPECT_FALSE(dead[2]["resolved"].boolean);
  EXPECT_EQ(dead[2]["name"].kind, JsonValue::kNull);
  EXPECT_EQ(dead[2]["kind"].text, "file");
  EXPECT_EQ(dead[2]["path"].kind, JsonValue::kNull);
  EXPECT_EQ(dead[2]["position"].number, 3);

  EXPECT_EQ(Run({"show", "--json", "clean"}).status, 1);  // a type's case counts
  JsonValue show = RunJson({"show", "--json", "Clean"});
  EXPECT_EQ(show["name"].text, "Clean");
  EXPECT_EQ(show["programs"][1]["path"].text, "C:\\TOOLS\\RUN.EXE");

  JsonValue uses = RunJson({"uses", "--json", "0x202A1"});
  std::set<std::string> where;
  for (const JsonValue& u : uses["uses"].items)
    where.insert(u["table"].text + ":" + u["name"].text + ":" +
                 std::to_string((int)u["position"].number));
  EXPECT_EQ(where, (std::set<std::string>{"type:Clean:1", "type:Dead:1", "type:Missing:2",
                                          "type:Trailing:1", "type:Twice:1", "type:Twice:3",
                                          "type:\xC3\x9C"
                                          "bersicht:1",
                                          "filter:*.TXT:1", "filter:README:1"}));
}

TEST_F(AssocTool, ShowAndUsesFindWhatTheUserNames) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole of standard output, or a part of the message
  } cases[] = {
      {{"show", "Clean"}, 0, "type \"Clean\"\n  1 Editor, the default\n  2 C:\\TOOLS\\RUN.EXE\n"},
      {{"show", "*.C"}, 0, "filter \"*.c\"\n  1 Twin, the default\n"},  // case ignored
      {{"show", "--handles", "Empty"}, 0, "type \"Empty\"\n  (no programs)\n"},
      {{"show", "README"}, 1, "both a type and a filter"},
      {{"show", "--filter", "readme"}, 0, "filter \"README\"\n  1 Editor, the default\n"},
      {{"show", "clean"}, 1, "there is \"Clean\""},
      {{"show", "Nope"}, 1, "no type or filter \"Nope\""},
      {{"show",
        "\xC3\x9C"
        "bersicht"},
       0,
       "type \"\xC3\x9C"
       "bersicht\"\n  1 Editor, the default\n"},
      {{"show", "\xE2\x82\xAC"}, 1, "NAME holds \xE2\x82\xAC, which code page 850 cannot hold"},
      {{"uses", "Editor"}, 0, ""},
      {{"uses", "c:/tools/run.exe"},
       0,
       "type \"Clean\" (position 2)\nfilter \"*.TXT\" (position 2)\n"},
      {{"uses", "C:\\Tools\\.\\Old\\..\\\\Run.exe"},
       0,
       "type \"Clean\" (position 2)\nfilter \"*.TXT\" (position 2)\n"},
      {{"uses", "196611"}, 0, "type \"Clean\" (position 2)\nfilter \"*.TXT\" (position 2)\n"},
      {{"uses", "--handles", "0x3004d"}, 0, "type \"Dead\" (position 3) 0x3004D\n"},
      {{"uses", "Twin"}, 0, "type \"Twice\" (position 2)\nfilter \"*.c\" (default)\n"},
      {{"uses", "No Such"}, 1, "no program object is titled \"No Such\""},
      {{"uses", "--title", "0x202A1"}, 1, "no program object is titled \"0x202A1\""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0 && !c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    } else if (c.status != 0) {
      EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  std::string editor = Run({"uses", "Editor"}).out;
  EXPECT_EQ(std::count(editor.begin(), editor.end(), '\n'), 9) << editor;
}

TEST_F(AssocTool, CheckReportsEachKindOfProblem) {
  // Values and records the lenient readers take in their own way.
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp, "Negative", std::string("-5\0", 3));
  u.Set(kObjects, "2B0", std::string("\x01\x02", 2));
  u.Set(kObjects, "2B1", std::string("\x09\0\0\0", 4));
  u.Set(kObjects, "2B2", std::string("\x0E\0\0\0WPProgram", 13));  // no NUL after the class
  u.Set(kUserApp, "Cut", AssocValue({0x202B0, 0x202B1, 0x202B2}));
  ASSERT_TRUE(u.Write(user));
  JsonValue v = RunJson({"check", "--json"}, 1);
  EXPECT_FALSE(v["clean"].boolean);
  std::multiset<std::string> got;
  for (const JsonValue& p : v["problems"].items) {
    std::string where = p["position"].kind == JsonValue::kNull
                            ? "-"
                            : std::to_string((int)p["position"].number) + " " + p["hex"].text;
    got.insert(p["table"].text + " " + p["name"].text + " " + where + " " + p["problem"].text +
               (p["kind"].text == "note" ? " (note)" : ""));
  }
  EXPECT_EQ(got, (std::multiset<std::string>{
                     "type Cut 1 0x202B0 unreadable",
                     "type Cut 2 0x202B1 unreadable",
                     "type Cut 3 0x202B2 unreadable",
                     "type Dead 2 0x202FF no-object",
                     "type Dead 3 0x3004D no-object",
                     "type Empty - no-programs (note)",
                     "type Missing 1 0x30004 missing-file",
                     "type Negative - bad-value",
                     "type Notes 1 0x30005 not-program",
                     "type Printer 1 0x202A4 not-program",
                     "type Trailing - bad-value",
                     "type Twice 3 0x202A1 duplicate",
                     "type Unmapped 1 0x30007 unmapped-drive",
                 }));
  Result text = Run({"check"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), (long)got.size());
  EXPECT_NE(text.out.find("type \"Unmapped\": 0x30007 at 1: drive D: is not mapped"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("type \"Trailing\": the value does not parse as a handle list: 8 bytes "
                          "after its 1 handle are ignored"),
            std::string::npos);
  EXPECT_NE(text.out.find("type \"Printer\": 0x202A4 at 1: not a program: a WPPrinter object "
                          "\"Printer\""),
            std::string::npos);
  EXPECT_NE(text.out.find("note: type \"Empty\": no programs\n"), std::string::npos);
  EXPECT_NE(text.out.find("type \"Negative\": the value does not parse as a handle list: the "
                          "handle at position 1 is -5, and no object has a negative handle"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("type \"Cut\": 0x202B0 at 1: its object record is cut short (2 bytes, "
                          "without a whole class name)"),
            std::string::npos)
      << text.out;
  // Prune leaves a bad value alone, and removes no record it cannot read.
  ASSERT_EQ(Run({"prune"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Negative"), std::string("-5\0", 3));
  EXPECT_EQ(Value(kUserApp, "Cut"), AssocValue({0x202B0, 0x202B1, 0x202B2}));

  // Mended with the tool itself, the profile checks clean.
  for (std::vector<std::string> fix :
       std::vector<std::vector<std::string>>{{"prune", "--missing-files"},
                                             {"remove", "Cut"},
                                             {"remove", "Negative"},
                                             {"remove", "Notes"},
                                             {"remove", "Printer"},
                                             {"remove", "Trailing"},
                                             {"remove", "Unmapped"},
                                             {"unlink", "Twice", "Editor"}}) {
    Result r = Run(fix);
    ASSERT_EQ(r.status, 0) << fix[0] << ": " << r.err;
  }
  // An entry without programs is a note, as on a stock system, unless
  // --strict.
  Result clean = Run({"check"});
  EXPECT_EQ(clean.status, 0) << clean.out;
  EXPECT_EQ(clean.out, "note: type \"Empty\": no programs\n");
  EXPECT_TRUE(RunJson({"check", "--json"})["clean"].boolean);
  EXPECT_EQ(Run({"check", "--strict"}).status, 1);
  JsonValue strict = RunJson({"check", "--strict", "--json"}, 1);
  EXPECT_FALSE(strict["clean"].boolean);
  EXPECT_EQ(strict["problems"][0]["kind"].text, "problem");
}

// check --json words each finding in its "text" as the text output does,
// in UTF-8 once (a name in the code page was converted twice).
TEST_F(AssocTool, CheckJsonTextIsTheLineInUtf8) {
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp,
        "\x9A"
        "ber\x01",
        AssocValue({kNoRecord}));
  ASSERT_TRUE(u.Write(user));
  JsonValue v = RunJson({"check", "--json"}, 1);
  std::string text;
  for (const JsonValue& p : v["problems"].items)
    if (p["hex"].text == "0x202FF" && p["name"].text != "Dead") text = p["text"].text;
  EXPECT_EQ(text,
            "type \"\xC3\x9C"
            "ber\x01\": 0x202FF at 1: no such object (no record 2FF in "
            "PM_Abstract:Objects)");
}

// A folder the user may pass through but not list (a disk mounted for
// another user, say) hides whether its files are there: check says it
// cannot tell, and prune --missing-files leaves them.
TEST_F(AssocTool, FilesInAFolderThatCannotBeListedAreNotCalledMissing) {
  for (const std::string& open : {dir.path(), dir.file("drive_c"), dir.file("state")}) {
    std::filesystem::create_directories(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  }
  for (const std::string& file : {user, system, dir.file("drives.map")})
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(chmod(dir.file("drive_c/Tools").c_str(), 0311), 0);
  std::filesystem::copy_file(std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc",
                             dir.file("talverin-assoc"));
  ASSERT_EQ(chmod(dir.file("talverin-assoc").c_str(), 0755), 0);
  asUserWhoCannotList = true;
  JsonValue v = RunJson({"check", "--json"}, 1);
  Result text = Run({"check"});
  Result prune = Run({"prune", "--missing-files", "--dry-run"});
  asUserWhoCannotList = false;
  chmod(dir.file("drive_c/Tools").c_str(), 0755);

  std::multiset<std::string> files;
  for (const JsonValue& p : v["problems"].items)
    if (p["problem"].text == "missing-file" || p["problem"].text == "unseen-file")
      files.insert(p["name"].text + " " + p["hex"].text + " " + p["problem"].text);
  EXPECT_EQ(files, (std::multiset<std::string>{
                       "Clean 0x30003 unseen-file", "*.TXT 0x30003 unseen-file",
                       "Missing 0x30004 unseen-file", "Notes 0x30005 unseen-file"}));
  EXPECT_NE(text.out.find("type \"Missing\": 0x30004 at 1: C:\\TOOLS\\GONE.EXE cannot be looked "
                          "for: C:\\Tools cannot be listed: Permission denied (drive C: is " +
                          dir.file("drive_c") + ")\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(prune.status, 0) << prune.err;
  EXPECT_EQ(prune.out.find("0x3000"), std::string::npos) << prune.out;

  // A folder that can be listed but not passed through (its listing still
  // shows GONE.EXE missing), and a drive whose folder lies in one that
  // cannot be passed through: a file that is there is not called missing.
  std::filesystem::create_directory(dir.file("outer"));
  // The link's name holds a letter code page 850 lacks.
  std::filesystem::create_directory_symlink("../drive_c", dir.file("outer/\xD0\xB6"));
  struct {
    std::string locked;
    mode_t mode;
    std::string map, says;
  } cases[] = {
      {"drive_c/Tools", 0744, "C=drive_c\n",
       "C:\\TOOLS\\RUN.EXE cannot be looked for: C:\\Tools\\Run.exe cannot be read"},
      {"outer", 0700, "C=outer/\xD0\xB6\n",
       "C:\\TOOLS\\RUN.EXE cannot be looked for: drive C: is mapped to " + dir.file("outer/?") +
           ", which cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked);
    std::ofstream(dir.file("drives.map"), std::ios::trunc) << c.map;
    ASSERT_EQ(chmod(dir.file(c.locked).c_str(), c.mode), 0);
    asUserWhoCannotList = true;
    Result check = Run({"check"});
    Result dry = Run({"prune", "--missing-files", "--dry-run"});
    asUserWhoCannotList = false;
    chmod(dir.file(c.locked).c_str(), 0755);
    EXPECT_NE(check.out.find("type \"Clean\": 0x30003 at 2: " + c.says), std::string::npos)
        << check.out;
    EXPECT_EQ(check.out.find("file missing: C:\\TOOLS\\RUN.EXE"), std::string::npos) << check.out;
    EXPECT_EQ(dry.out.find("type \"Clean\""), std::string::npos) << dry.out;
  }
}

// for: the filters that match a file name, most specific first, each with
// its programs; objects: what the add dialog lists, in its order.
TEST_F(AssocTool, ForAFileAndTheObjectsToLink) {
  Result none = Run({"for", "x.doc"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no filter matches x.doc"), std::string::npos) << none.err;
  // The type's programs are shown, and the exit still says no filter does.
  Result typeOnly = Run({"for", "x.doc", "--type", "Clean"});
  EXPECT_EQ(typeOnly.status, 1);
  EXPECT_NE(typeOnly.out.find("type \"Clean\""), std::string::npos) << typeOnly.out;

  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  for (const char* f : {"*", "*.*", "READ*.TXT", "*.T?T", "README.TXT", "*.TXTX", "?.TXT"})
    u.Set(kFilterApp, f, AssocValue({kTwinA}));
  ASSERT_TRUE(u.Write(user));
  Result r = Run({"for", "ReadMe.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "filter \"README.TXT\": Twin\n"
            "filter \"READ*.TXT\": Twin\n"
            "filter \"*.TXT\": Editor, C:\\TOOLS\\RUN.EXE\n"
            "filter \"*.T?T\": Twin\n"
            "filter \"*.*\": Twin\n"
            "filter \"*\": Twin\n");
  // A path names its file; --type adds the type's programs.
  Result typed = Run({"for", "--handles", "C:\\DOCS\\x.c", "--type", "Clean"});
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(typed.out,
            "filter \"*.c\": Twin (0x202A2)\n"
            "filter \"*.*\": Twin (0x202A2)\n"
            "filter \"*\": Twin (0x202A2)\n"
            "type \"Clean\": Editor (0x202A1), C:\\TOOLS\\RUN.EXE (0x30003)\n");
  JsonValue v = RunJson({"for", "--json", "a.txt"});
  EXPECT_EQ(v["file"].text, "a.txt");
  ASSERT_EQ(v["matches"].size(), 5u);
  EXPECT_EQ(v["matches"][0]["name"].text, "?.TXT");
  EXPECT_EQ(v["matches"][1]["programs"][1]["path"].text, "C:\\TOOLS\\RUN.EXE");
  EXPECT_EQ(Run({"for", "a.txt", "--type", "Nope"}).status, 1);
  EXPECT_EQ(Run({"for", "a.txt", "Clean"}).status, 2);

  Result objects = Run({"objects"});
  EXPECT_EQ(objects.status, 0) << objects.err;
  EXPECT_EQ(objects.out,
            "Editor (0x202A1)\n"
            "Twin (0x202A2)\n"
            "Twin (0x202A3)\n"
            "\xC3\x9C"
            "ber Tool (0x202A6)\n");
  JsonValue o = RunJson({"objects", "--json"});
  ASSERT_EQ(o["objects"].size(), 4u);
  EXPECT_EQ(o["objects"][3]["title"].text,
            "\xC3\x9C"
            "ber Tool");
  EXPECT_EQ(o["objects"][3]["handle"].number, (double)kOdd);
  EXPECT_EQ(o["objects"][3]["hex"].text, "0x202A6");
}

// rename keeps the programs in order and refuses a name that is taken,
// case ignored, as the add dialog does; a type's own name may change case.
TEST_F(AssocTool, RenameKeepsTheProgramsAndRefusesATakenName) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* app;
    std::string gone, key, value;  // the old key goes, the new one holds value
    std::string says = "";
  } cases[] = {
      {{"rename", "Clean", "Spotless"},
       0,
       kUserApp,
       "Clean",
       "Spotless",
       AssocValue({kEditor, kRun})},
      {{"rename", "Clean", "clean"}, 0, kUserApp, "Clean", "clean", AssocValue({kEditor, kRun})},
      {{"rename", "*.txt", "*.text"},
       0,
       kFilterApp,
       "*.TXT",
       "*.TEXT",
       AssocValue({kEditor, kRun})},
      {{"rename", "Clean", "twice"},
       1,
       kUserApp,
       "",
       "Clean",
       AssocValue({kEditor, kRun}),
       "Type \"twice\" already exists (as \"Twice\")"},
      {{"rename", "*.c", "*.txt"},
       1,
       kFilterApp,
       "",
       "*.c",
       AssocValue({kTwinA}),
       "Filter \"*.TXT\" already exists"},
      {{"rename", "Clean", ""},
       1,
       kUserApp,
       "",
       "Clean",
       AssocValue({kEditor, kRun}),
       "a type name cannot be empty"},
      {{"rename", "Nope", "X"},
       1,
       kUserApp,
       "",
       "Clean",
       AssocValue({kEditor, kRun}),
       "no type or filter \"Nope\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " -> " + c.args[2]);
    SetUp();
    const std::string before = Slurp(user);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (!c.gone.empty()) {
      EXPECT_EQ(Value(c.app, c.gone), "(none)");
    }
    EXPECT_EQ(Value(c.app, c.key), c.value);
    if (c.status != 0) {
      EXPECT_EQ(Slurp(user), before);
    }
  }
  SetUp();
  const std::string before = Slurp(user);
  EXPECT_EQ(Run({"rename", "*.TXT", "*.txt"}).out, "nothing to change\n");
  EXPECT_EQ(Slurp(user), before);
}

int BackupsOf(const std::string& dir, const std::string& name) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    n += e.path().filename().string().starts_with(name + ".");
  return n;
}

// batch: edits a line each, quoted as on a command line, written as one
// save with one backup, or not at all.
TEST_F(AssocTool, BatchAppliesEveryLineAsOneSaveOrNone) {
  const std::string batch = dir.file("edits");
  std::ofstream(batch) << "# tidy the types\n"
                          "add-type 'New Type'\n"
                          "link \"New Type\" 'C:\\TOOLS\\RUN.EXE'   # a path in quotes\n"
                          "link 'New Type' c:/tools/new.exe\n"
                          "rename Clean \\\n"
                          "  Spotless\n"
                          "unlink --title Spotless Editor\n"
                          "add-filter $'*.n\\x65w'\n"
                          "\n"
                          "remove --filter README\n";
  Result dry = Run({"batch", "--dry-run", batch});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("type \"New Type\"\n  old: (no key)\n  new: C:\\TOOLS\\RUN.EXE (0x30003), "
                         "C:\\TOOLS\\New.exe (0x30008)\n"),
            std::string::npos)
      << dry.out;
  EXPECT_TRUE(dry.out.ends_with("dry run: nothing written\n")) << dry.out;
  EXPECT_EQ(Value(kUserApp, "New Type"), "(none)");

  const std::string state = dir.file("state/talverin/backups");
  Result r = Run({"batch", batch});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Value(kUserApp, "New Type"), AssocValue({kRun, 0x30008}));
  EXPECT_EQ(Value(kUserApp, "Clean"), "(none)");
  EXPECT_EQ(Value(kUserApp, "Spotless"), AssocValue({kRun}));
  EXPECT_EQ(Value(kFilterApp, "*.NEW"), std::string(1, '\0'));
  EXPECT_EQ(Value(kFilterApp, "README"), "(none)");
  EXPECT_EQ(BackupsOf(state, "OS2.INI"), 1);
  EXPECT_EQ(BackupsOf(state, "OS2SYS.INI"), 1);

  // A refusal or a line a shell would read otherwise: its line and why,
  // and nothing of the batch is written.
  struct Case {
    std::string text;
    int status;
    std::string says;
  } cases[] = {
      {"add-type A\nadd-type B\nlink Nope Editor\n", 1, "line 3: no type or filter \"Nope\""},
      {"add-type A\n\nadd-type a\n", 1, "line 3: Type \"a\" already exists (as \"A\")"},
      {"add-type A\ntypes\n", 2, "line 2: batch takes edit commands, one a line; types is none"},
      {"add-type A\nbatch other\n", 2, "line 2: batch takes edit commands"},
      {"add-type A --dry-run\n", 2, "line 1: an option of the whole batch"},
      {"add-type A --root /\n", 2, "line 1: an option of the whole batch"},
      {"add-type A\nlink A 'C:\\TOOLS\\RUN.EXE\n", 2, "line 2: a ' is not closed"},
      {"add-type A; remove Clean\n", 2, "line 1: ; means something else to a shell"},
      {"add-type \"$HOME\"\n", 2, "line 1: a $ within \"...\" is expanded by a shell"},
      {"add-type A\nfrob\n", 2, "line 2: unknown command frob"},
      {"link A\n", 2, "line 1: link takes 2 arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(batch, std::ios::trunc) << c.text;
    const std::string userBefore = Slurp(user), systemBefore = Slurp(system);
    Result bad = Run({"batch", batch});
    EXPECT_EQ(bad.status, c.status) << bad.err;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(Slurp(user), userBefore);
    EXPECT_EQ(Slurp(system), systemBefore);
  }

  Result none = Run({"batch", dir.file("none")});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("cannot read " + dir.file("none") + ": No such file"), std::string::npos)
      << none.err;

  // An endless input is refused once it has outgrown any real batch.
  Result endless = Run({"batch", "/dev/zero"});
  EXPECT_EQ(endless.status, 2);
  EXPECT_NE(endless.err.find("cannot read /dev/zero: longer than 64 MiB"), std::string::npos)
      << endless.err;
  // Started with standard input closed: no file the tool opens is read as
  // its input, and the closed input is refused as before.
  Result closed = Run({"batch", "-"}, true, nullptr, kToFile, "");
  EXPECT_EQ(closed.status, 2);
  EXPECT_NE(closed.err.find("cannot read standard input: Bad file descriptor"), std::string::npos)
      << closed.err;
  // Short words cost many times their bytes: a text within the limit that
  // holds more words than any batch is refused before it is run.
  {
    std::ofstream words(batch, std::ios::trunc);
    for (int i = 0; i < 250001; i++) words << "add-type a b c\n";
  }
  Result wordy = Run({"batch", batch});
  EXPECT_EQ(wordy.status, 2);
  EXPECT_NE(wordy.err.find("more than a million words"), std::string::npos) << wordy.err;
  EXPECT_EQ(wordy.out, "");

  // From standard input; more additions than the dialogs allow in one run.
  std::string many;
  for (int i = 0; i < 30; i++) many += "add-type 'T " + std::to_string(i) + "'\n";
  std::ofstream(batch, std::ios::trunc) << many << "link 'T 0' Twin\n";  // two objects of the title
  Result twins = Run({"batch", "-"}, true, nullptr, kToFile, batch);
  EXPECT_EQ(twins.status, 1);
  EXPECT_NE(twins.err.find("line 31: 2 program objects are titled \"Twin\""), std::string::npos)
      << twins.err;
  EXPECT_EQ(Value(kUserApp, "T 0"), "(none)");
  std::ofstream(batch, std::ios::trunc) << many;
  Result lots = Run({"batch", "-"}, true, nullptr, kToFile, batch);
  EXPECT_EQ(lots.status, 0) << lots.err;
  EXPECT_EQ(Value(kUserApp, "T 29"), std::string(1, '\0'));
}

// A batch line means what it means typed at a shell, or is refused: bash's
// escapes of $'...' read as bash reads them, and no word a shell would
// expand (a brace list, a ~ that names a home folder) taken as text.
TEST_F(AssocTool, BatchLinesMeanWhatAShellReads) {
  const std::string batch = dir.file("edits");
  struct Case {
    std::string line;
    int status;
    std::string says;  // on standard output for status 0, else on standard error
  } cases[] = {
      {"add-type $'\\u00e9t\\u00C9'", 0, "type \"\xC3\xA9t\xC3\x89\"\n  old: (no key)"},
      {"add-type $'\\U000000e9'", 0, "type \"\xC3\xA9\"\n  old: (no key)"},
      {"remove $'Odd\\cAName'", 0, "type \"Odd?Name\"\n"},
      {"add-type $'\\E[1m'", 1, "line 1: a type name cannot hold control characters"},
      {"add-type {a,b}", 2, "line 1: { means something else to a shell"},
      {"add-type x{a..c}", 2, "line 1: { means something else to a shell"},
      {"add-type ~", 2, "line 1: ~ means something else to a shell"},
      {"add-type ~root", 2, "line 1: ~ means something else to a shell"},
      {"add-type '{a,b}'", 0, "type \"{a,b}\"\n"},
      {"add-type a~b", 0, "type \"a~b\"\n"},
  };
  const std::string userBefore = Slurp(user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(batch, std::ios::trunc) << c.line << "\n";
    Result r = Run({"batch", "--dry-run", batch});
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string& said = c.status == 0 ? r.out : r.err;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(Slurp(user), userBefore);
  }
}

// export names programs by title and path; applied to the same pair it
// changes nothing, not even the files' times, and makes no backup.
TEST_F(AssocTool, ExportAppliedToItsOwnPairWritesNothing) {
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp, "It's \"quoted\" $HOME", AssocValue({kEditor}));
  ASSERT_TRUE(u.Write(user));
  Result exported = Run({"export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string& text = exported.out;
  EXPECT_NE(text.find("type Clean\n  program Editor\n  file 'C:\\TOOLS\\RUN.EXE'\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("type Dead\n  program Editor\n  # not carried: unknown object 0x202FF\n"),
            std::string::npos);
  EXPECT_NE(text.find("type $'Odd\\x01Name'\n  program '\xC3\x9C"
                      "ber Tool'\n"),
            std::string::npos);
  EXPECT_NE(text.find("type Twice\n  program Editor\n  program Twin\n  program Editor\n"),
            std::string::npos);
  EXPECT_NE(text.find("type 'It'\\''s \"quoted\" $HOME'\n"), std::string::npos) << text;
  EXPECT_NE(exported.err.find("are left out"), std::string::npos) << exported.err;
  std::ofstream(dir.file("assoc.txt")) << text;

  struct stat userBefore, systemBefore;
  ASSERT_EQ(stat(user.c_str(), &userBefore), 0);
  ASSERT_EQ(stat(system.c_str(), &systemBefore), 0);
  const std::string userBytes = Slurp(user), systemBytes = Slurp(system);
  for (bool stdinToo : {false, true}) {
    Result r = stdinToo ? Run({"apply", "-"}, true, nullptr, kToFile, dir.file("assoc.txt"))
                        : Run({"apply", dir.file("assoc.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nothing to change\n");
    EXPECT_EQ(r.err, "");
  }
  struct stat userAfter, systemAfter;
  ASSERT_EQ(stat(user.c_str(), &userAfter), 0);
  ASSERT_EQ(stat(system.c_str(), &systemAfter), 0);
  EXPECT_EQ(Slurp(user), userBytes);
  EXPECT_EQ(Slurp(system), systemBytes);
  EXPECT_EQ(userAfter.st_mtim.tv_sec, userBefore.st_mtim.tv_sec);
  EXPECT_EQ(userAfter.st_mtim.tv_nsec, userBefore.st_mtim.tv_nsec);
  EXPECT_EQ(systemAfter.st_mtim.tv_nsec, systemBefore.st_mtim.tv_nsec);
  EXPECT_EQ(BackupsOf(dir.file("state/talverin/backups"), "OS2.INI"), 0);
  EXPECT_EQ(BackupsOf(dir.file("state/talverin/backups"), "OS2SYS.INI"), 0);

  // What is not in the file's words is refused before anything is read.
  struct Case {
    std::string text, says;
  } cases[] = {
      {"program Editor\n", "line 1: program before any type or filter"},
      {"type A\n  link A B\n", "line 2: apply takes type, filter, program and file lines"},
      {"type A B\n", "line 1: type takes one word"},
      {"type 'A\n", "line 1: a ' is not closed"},
      // Cut short: an export that failed, a pipe broken; --replace would
      // have removed everything after the cut.
      {"type A\n  program Editor\n", "does not end with its line \"end\""},
      {"", "does not end with its line \"end\""},
      {"end\ntype A\n", "line 2: a line after the line \"end\""},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.file("bad.txt"), std::ios::trunc) << c.text;
    Result bad = Run({"apply", dir.file("bad.txt")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
  }
}

// A's export applied to a copy of B gives B A's associations for every
// program B has: by title and by path, under B's handles, a file B's
// handles table lacks given a handle as link gives one.
TEST_F(AssocTool, ExportOfOneSystemAppliedToAnother) {
  ASSERT_EQ(Run({"export"}).status, 0);
  std::ofstream(dir.file("a.txt")) << Slurp(dir.file("out"));

  std::filesystem::create_directories(dir.file("b"));
  std::ofstream(dir.file("b/drives.map")) << "C=../drive_c\n";
  const HOBJECT kEditorB = 0x20310, kTwinB = 0x20311, kUberB = 0x20312;
  const HOBJECT kNotesB = 0x30015, kAppB = 0x30019, kRunB = 0x3001A;  // RUN.EXE: new
  Profile u;
  u.Set(kObjects, "310", AbstractRecord("WPProgram", "Editor"));
  u.Set(kObjects, "311", AbstractRecord("WPProgram", "Twin"));
  u.Set(kObjects, "312",
        AbstractRecord("WPProgram",
                       "\x9A"
                       "ber\nTool"));
  u.Set(kUserApp, "Clean", AssocValue({kTwinB}));
  u.Set(kUserApp, "Extra", AssocValue({kEditorB}));
  u.Set(kFilterApp, "*.TXT", AssocValue({}));
  Profile s;
  s.Set("PM_Workplace:Handles", "BLOCK1",
        HandlesBlock({{1, 0, "C:"},
                      {2, 1, "TOOLS"},
                      {21, 2, "NOTES.TXT"},
                      {24, 0, "D:"},
                      {25, 24, "APP.EXE"}}));
  const std::string userB = dir.file("b/OS2.INI"), systemB = dir.file("b/OS2SYS.INI");
  auto writeB = [&] {
    ASSERT_TRUE(u.Write(userB));
    ASSERT_TRUE(s.Write(systemB));
  };
  writeB();
  const std::string before = Slurp(userB), systemBefore = Slurp(systemB);
  user = userB;
  system = systemB;

  // Three names B cannot resolve: nothing is written.
  Result strict = Run({"apply", dir.file("a.txt")});
  EXPECT_EQ(strict.status, 1);
  for (const char* says :
       {"file C:\\TOOLS\\GONE.EXE of type \"Missing\": C:\\TOOLS\\GONE.EXE not found",
        "program \"Printer\" of type \"Printer\": no program object has this title here",
        "type \"Odd?Name\" cannot be added: a type name cannot hold control characters",
        "3 names cannot be resolved here, so nothing is written (--partial writes the rest)"})
    EXPECT_NE(strict.err.find(says), std::string::npos) << says << "\n" << strict.err;
  EXPECT_EQ(Slurp(userB), before);
  EXPECT_EQ(Slurp(systemB), systemBefore);

  struct Want {
    const char* app;
    const char* key;
    std::string value;
  };
  const std::vector<Want> common = {
      {kUserApp, "Dead", AssocValue({kEditorB})},
      {kUserApp, "Empty", AssocValue({})},
      {kUserApp, "Missing", AssocValue({kEditorB})},
      {kUserApp, "Printer", AssocValue({})},
      {kUserApp, "Notes", AssocValue({kNotesB})},
      {kUserApp, "Twice", AssocValue({kEditorB, kTwinB})},
      {kUserApp, "Unmapped", AssocValue({kAppB})},
      {kUserApp, "README", AssocValue({kUberB})},
      {kUserApp, "Odd\x01Name", "(none)"},
      {kFilterApp, "*.TXT", AssocValue({kEditorB, kRunB})},
      {kFilterApp, "*.C", AssocValue({kTwinB})},  // a new filter, upper-cased
  };
  Result partial = Run({"apply", "--partial", dir.file("a.txt")});
  ASSERT_EQ(partial.status, 0) << partial.err;
  EXPECT_NE(partial.err.find("left out: line "), std::string::npos) << partial.err;
  EXPECT_NE(partial.out.find("the system profile's handles table gets C:\\TOOLS\\Run.exe as "
                             "0x3001A"),
            std::string::npos)
      << partial.out;
  for (const Want& w : common) EXPECT_EQ(Value(w.app, w.key), w.value) << w.key;
  // What B lists already stays, first; what A adds comes after.
  EXPECT_EQ(Value(kUserApp, "Clean"), AssocValue({kTwinB, kEditorB, kRunB}));
  EXPECT_EQ(Value(kUserApp, "Extra"), AssocValue({kEditorB}));

  // With --replace, B holds what A's file says, and no more.
  writeB();
  Result replaced = Run({"apply", "--partial", "--replace", dir.file("a.txt")});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  for (const Want& w : common) EXPECT_EQ(Value(w.app, w.key), w.value) << w.key;
  EXPECT_EQ(Value(kUserApp, "Clean"), AssocValue({kEditorB, kRunB}));
  EXPECT_EQ(Value(kUserApp, "Extra"), "(none)");
}

// Names written alike but for case: a line names the entry of exactly its
// name when there is one, so export | apply on a pair holding both writes
// nothing; where only one of them is here, both lines name it, and their
// programs, in the file's order, are its list.
TEST_F(AssocTool, ApplyTakesNamesAlikeButForCaseAsTheTargetHoldsThem) {
  const std::string withoutTwins = Slurp(user);
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kFilterApp, "*.txt", AssocValue({kTwinA}));
  u.Set(kUserApp, "CLEAN", AssocValue({kTwinA}));
  ASSERT_TRUE(u.Write(user));
  ASSERT_EQ(Run({"export"}).status, 0);
  std::ofstream(dir.file("assoc.txt")) << Slurp(dir.file("out"));

  const std::string withTwins = Slurp(user);
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "--replace" : "plain");
    Result r = replace ? Run({"apply", "--replace", dir.file("assoc.txt")})
                       : Run({"apply", dir.file("assoc.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    if (!replace) {
      EXPECT_EQ(r.out, "nothing to change\n");
      EXPECT_EQ(Slurp(user), withTwins);
    }
    EXPECT_EQ(r.out.find("\"*.TXT\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"*.txt\""), std::string::npos) << r.out;
    EXPECT_EQ(Value(kFilterApp, "*.TXT"), AssocValue({kEditor, kRun}));
    EXPECT_EQ(Value(kFilterApp, "*.txt"), AssocValue({kTwinA}));
    EXPECT_EQ(Value(kUserApp, "Clean"), AssocValue({kEditor, kRun}));
    EXPECT_EQ(Value(kUserApp, "CLEAN"), AssocValue({kTwinA}));
    std::ofstream(user, std::ios::binary | std::ios::trunc) << withTwins;
  }

  std::ofstream(user, std::ios::binary | std::ios::trunc) << withoutTwins;
  Result r = Run({"apply", "--replace", dir.file("assoc.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Value(kFilterApp, "*.TXT"), AssocValue({kEditor, kRun, kTwinA}));
  // In the file's order: CLEAN sorts before Clean.
  EXPECT_EQ(Value(kUserApp, "Clean"), AssocValue({kTwinA, kEditor, kRun}));
  EXPECT_EQ(Value(kFilterApp, "*.txt"), "(none)");
  EXPECT_EQ(Value(kUserApp, "CLEAN"), "(none)");
}

// A title names a program object without regard to case when none has it
// exactly: the program the entry lists under "Editor" is present for
// "EDITOR", and --replace keeps it in its place.
TEST_F(AssocTool, ApplyReplaceKeepsAProgramTitledAlikeButForCase) {
  std::ofstream(dir.file("assoc.txt")) << "type Clean\n"
                                          "  program EDITOR\n"
                                          "  file 'C:\\TOOLS\\RUN.EXE'\n"
                                          "filter '*.TXT'\n"
                                          "  program editor\n"
                                          "end\n";
  Result r = Run({"apply", "--replace", dir.file("assoc.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("type \"Clean\""), std::string::npos) << r.out;
  EXPECT_EQ(Value(kUserApp, "Clean"), AssocValue({kEditor, kRun}));
  EXPECT_EQ(Value(kFilterApp, "*.TXT"), AssocValue({kEditor}));
}

// An entry the file would grow past the 65535 bytes a profile value holds
// is refused as link refuses it, before anything is written; --partial
// writes the rest and leaves that entry as it is.
TEST_F(AssocTool, ApplyRefusesAValueThatWouldNotFit) {
  // 9362 handles of 6 digits fill 65534 bytes: one more does not fit.
  std::vector<HOBJECT> full;
  for (HOBJECT h = 0x21000; full.size() < 9362; h++) full.push_back(h);
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp, "Full", AssocValue(full));
  ASSERT_TRUE(u.Write(user));
  std::ofstream(dir.file("assoc.txt")) << "type Full\n  program Editor\n"
                                          "type Empty\n  program Editor\nend\n";
  const std::string before = Slurp(user);
  Result r = Run({"apply", dir.file("assoc.txt")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("line 1: type \"Full\" has no room for its programs: its value would be "
                       "65541 bytes, and a profile value holds at most 65535"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(user), before);

  Result partial = Run({"apply", "--partial", dir.file("assoc.txt")});
  EXPECT_EQ(partial.status, 0) << partial.err;
  EXPECT_NE(partial.err.find("left out: line 1: type \"Full\" has no room"), std::string::npos)
      << partial.err;
  EXPECT_EQ(Value(kUserApp, "Full"), AssocValue(full));
  EXPECT_EQ(Value(kUserApp, "Empty"), AssocValue({kEditor}));
}

// --root DIR: a mounted installation, its profiles found under OS2 without
// regard to case and its drive C: at DIR unless a drive map says otherwise.
TEST_F(AssocTool, RootTakesAMountedInstallation) {
  const std::string mnt = dir.file("mnt");
  std::filesystem::create_directories(mnt + "/os2");
  std::filesystem::create_directories(mnt + "/Tools");
  std::filesystem::copy_file(user, mnt + "/os2/Os2.Ini");
  std::filesystem::copy_file(system, mnt + "/os2/OS2SYS.INI");
  for (const char* f : {"/Tools/Run.exe", "/Tools/New.exe"}) std::ofstream(mnt + f) << "x";
  // No drive C: of the test's own: only --root maps it.
  std::filesystem::remove(dir.file("drives.map"));

  JsonValue v = RunJson({"check", "--json", "--root", mnt}, 1, false);
  std::set<std::string> kinds;
  for (const JsonValue& p : v["problems"].items)
    kinds.insert(p["name"].text + " " + p["problem"].text);
  EXPECT_TRUE(kinds.count("Missing missing-file")) << "GONE.EXE is looked for on C:";
  EXPECT_TRUE(kinds.count("Notes missing-file")) << "NOTES.TXT is not in mnt/Tools";
  EXPECT_TRUE(kinds.count("Unmapped unmapped-drive"));
  EXPECT_FALSE(kinds.count("Clean missing-file")) << "RUN.EXE is mnt/Tools/Run.exe";

  const std::string userBefore = Slurp(user);
  Result link = Run({"--root=" + mnt, "link", "Empty", "c:/tools/new.exe"}, false);
  ASSERT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(Slurp(user), userBefore) << "USER_INI is not the profile --root names";
  IniFile f;
  std::string value;
  ASSERT_TRUE(ReadProfile(mnt + "/os2/Os2.Ini", &f));
  ASSERT_TRUE(ProfileValue(f, kUserApp, "Empty", &value));
  EXPECT_EQ(value, AssocValue({0x30008}));
  EXPECT_NE(Slurp(mnt + "/os2/OS2SYS.INI"), Slurp(system));

  // A drive map beside the profiles that maps C: itself wins.
  std::filesystem::create_directories(dir.file("elsewhere"));
  std::ofstream(mnt + "/os2/drives.map") << "C=../../elsewhere\n";
  v = RunJson({"check", "--json", "--root", mnt}, 1, false);
  kinds.clear();
  for (const JsonValue& p : v["problems"].items)
    kinds.insert(p["name"].text + " " + p["problem"].text);
  EXPECT_TRUE(kinds.count("Clean missing-file"));

  // Refused: no folder, no profiles, a profile that leads out of DIR, and
  // --root beside the options it stands for.
  std::filesystem::create_directories(dir.file("bare/OS2"));
  std::filesystem::create_directories(dir.file("linked/OS2"));
  std::filesystem::create_symlink(user, dir.file("linked/OS2/OS2.INI"));
  std::filesystem::copy_file(system, dir.file("linked/OS2/OS2SYS.INI"));
  // The drive map trims its folders: "mnt " would give drive C: to mnt.
  std::filesystem::copy(mnt, mnt + " ", std::filesystem::copy_options::recursive);
  std::filesystem::remove(mnt + " /os2/drives.map");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--root", dir.file("nowhere"), "types"}, "nowhere: No such file or directory"},
      {{"--root", dir.file("OS2.INI"), "types"}, "OS2.INI: not a folder"},
      {{"--root", dir.file("data"), "types"}, "there is no OS2 folder in it"},
      {{"--root", dir.file("bare"), "types"}, "there is no OS2\\OS2.INI in it"},
      {{"--root", dir.file("linked"), "types"}, "OS2\\OS2.INI leads out of it"},
      {{"--root", mnt, "--user", user, "types"}, "--root names both profiles"},
      {{"--root", mnt + " ", "types"}, "ends in a blank, which TALVERIN_DRIVES cannot carry"},
  };
  std::filesystem::create_directories(dir.file("data"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Result r = Run(c.args, false);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Slurp(user), userBefore);

  // Talverin itself takes --root as the tool does, and refuses alike.
  for (const char* root : {"nowhere", "bare"}) {
    std::string talverin =
        std::string(TALVERIN_BINARY_DIR) + "/app/talverin --root " + dir.file(root) + " 2>&1";
    FILE* p = popen(talverin.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    std::string said;
    while (fgets(buf, sizeof buf, p)) said += buf;
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 2) << said;
    EXPECT_TRUE(said.starts_with("talverin: --root " + dir.file(root) + ": ")) << said;
  }
}

// Every edit, what it leaves under its key, and that nothing else in either
// profile changed: the other keys and the system profile keep their bytes.
TEST_F(AssocTool, EditsWriteTheirKeyAndNothingElse) {
  struct Case {
    std::vector<std::string> args;
    const char* app;
    std::string key;
    std::string value;  // "(none)" for a removed key
    bool systemChanges = false;
  } cases[] = {
      {{"add-type", "New Type"}, kUserApp, "New Type", std::string(1, '\0')},
      {{"add-filter", "*.new"}, kFilterApp, "*.NEW", std::string(1, '\0')},
      {{"remove", "Dead"}, kUserApp, "Dead", "(none)"},
      {{"remove", "*.txt"}, kFilterApp, "*.TXT", "(none)"},
      {{"link", "Empty", "Editor"}, kUserApp, "Empty", AssocValue({kEditor})},
      {{"link", "Empty", "0x202A1"}, kUserApp, "Empty", AssocValue({kEditor})},
      {{"link", "Empty", "C:\\TOOLS\\RUN.EXE"}, kUserApp, "Empty", AssocValue({kRun})},
      {{"link", "Empty", "196611"}, kUserApp, "Empty", AssocValue({kRun})},
      {{"link", "Empty", "c:/tools/new.exe"}, kUserApp, "Empty", AssocValue({0x30008}), true},
      {{"link", "--filter", "README", "C:\\TOOLS\\RUN.EXE"},
       kFilterApp,
       "README",
       AssocValue({kEditor, kRun})},
      {{"unlink", "Clean", "Editor"}, kUserApp, "Clean", AssocValue({kRun})},
      {{"unlink", "Twice", "0x202A1"}, kUserApp, "Twice", AssocValue({kTwinA})},
      {{"unlink", "Dead", "0x3004D"}, kUserApp, "Dead", AssocValue({kEditor, kNoRecord})},
      {{"default", "Clean", "c:\\tools\\run.exe"}, kUserApp, "Clean", AssocValue({kRun, kEditor})},
      // A swap, as the dialog's Make default: the old default takes its place.
      {{"default", "Dead", "0x3004D"}, kUserApp, "Dead", AssocValue({kNoNode, kNoRecord, kEditor})},
      {{"prune"}, kUserApp, "Dead", AssocValue({kEditor})},
  };
  const std::string systemBefore = Slurp(system);
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    SetUp();
    IniFile before;
    ASSERT_TRUE(ReadProfile(user, &before));
    Result r = Run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Value(c.app, c.key), c.value);
    IniFile after;
    ASSERT_TRUE(ReadProfile(user, &after));
    for (const char* app : {kUserApp, kFilterApp, kObjects, "TALVERIN"}) {
      for (const std::string& key : ProfileKeys(before, app)) {
        if (app == std::string(c.app) && key == c.key) continue;
        std::string b, a;
        ProfileValue(before, app, key, &b);
        EXPECT_TRUE(ProfileValue(after, app, key, &a)) << app << " " << key;
        EXPECT_EQ(a, b) << app << " " << key;
      }
    }
    if (c.systemChanges)
      EXPECT_NE(Slurp(system), systemBefore);
    else
      EXPECT_EQ(Slurp(system), systemBefore) << "the system profile is written only for a new path";
  }
}

// A dry run shows the change and writes nothing, a new handle included.
TEST_F(AssocTool, DryRunWritesNothing) {
  const std::string userBefore = Slurp(user), systemBefore = Slurp(system);
  struct Case {
    std::vector<std::string> args;
    std::string shows;
  } cases[] = {
      {{"add-type", "--dry-run", "New"}, "type \"New\"\n  old: (no key)\n  new: (no programs)\n"},
      {{"remove", "--dry-run", "Clean"}, "  new: (key removed)\n"},
      {{"link", "--dry-run", "Empty", "C:\\Tools\\New.exe"},
       "type \"Empty\"\n  old: (no programs)\n  new: C:\\TOOLS\\New.exe (0x30008)\n"
       "the system profile's handles table gets C:\\TOOLS\\New.exe as 0x30008\n"},
      {{"unlink", "--dry-run", "Clean", "Editor"},
       "  old: Editor (0x202A1), C:\\TOOLS\\RUN.EXE (0x30003)\n  new: C:\\TOOLS\\RUN.EXE "
       "(0x30003)\n"},
      {{"default", "--dry-run", "Clean", "0x30003"}, "  new: C:\\TOOLS\\RUN.EXE (0x30003), Editor"},
      {{"prune", "--dry-run", "--missing-files"},
       "type \"Missing\"\n  old: C:\\TOOLS\\GONE.EXE (0x30004), Editor (0x202A1)\n  new: Editor "
       "(0x202A1)\n"},
  };
  auto showAll = [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args[0]);
      Result r = Run(c.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
      EXPECT_TRUE(r.out.ends_with("dry run: nothing written\n")) << r.out;
      EXPECT_EQ(Slurp(user), userBefore);
      EXPECT_EQ(Slurp(system), systemBefore);
    }
  };
  showAll();
  // Profiles that cannot be written (on a read-only mount, say) show the
  // same, looked at only (TALVERIN_READONLY) or not.
  ASSERT_EQ(chmod(user.c_str(), 0444), 0);
  ASSERT_EQ(chmod(system.c_str(), 0444), 0);
  for (bool lookingOnly : {false, true}) {
    SCOPED_TRACE(lookingOnly ? "read-only files, looking only" : "read-only files");
    if (lookingOnly) setenv("TALVERIN_READONLY", "1", 1);
    showAll();
    unsetenv("TALVERIN_READONLY");
  }
  ASSERT_EQ(chmod(user.c_str(), 0644), 0);
  ASSERT_EQ(chmod(system.c_str(), 0644), 0);
}

// Each refusal says why on one line, exits 1 and writes nothing.
TEST_F(AssocTool, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"add-type", "Clean"}, "Type \"Clean\" already exists"},
      {{"add-type", "clean"}, "Type \"clean\" already exists (as \"Clean\")"},
      {{"add-filter", "*.txt"}, "Filter \"*.TXT\" already exists"},
      {{"add-type", ""}, "a type name cannot be empty"},
      {{"add-type", std::string(50, 'x')}, "at most 49 characters"},
      {{"add-type", "Tab\there"}, "control characters"},
      {{"add-type", "\xE2\x82\xAC uro"}, "code page 850 cannot hold"},
      {{"remove", "Nope"}, "no type or filter \"Nope\""},
      {{"remove", "README"}, "both a type and a filter"},
      {{"link", "Clean", "Twin"}, "2 program objects are titled \"Twin\" (0x202A2, 0x202A3)"},
      {{"link", "Clean", "Editor"}, "Editor (0x202A1) is already a program of type \"Clean\""},
      {{"link", "Clean", "c:\\tools\\run.exe"}, "is already a program"},
      {{"link", "Empty", "C:\\TOOLS\\NOTES.TXT"}, "is not a program"},
      {{"link", "Empty", "C:\\TOOLS\\NOPE.EXE"}, "C:\\TOOLS\\NOPE.EXE not found"},
      {{"link", "Empty", "D:\\APP.EXE"}, "drive D: is not mapped"},
      {{"link", "Empty", "0x202A4"}, "not the handle of a program object"},
      {{"link", "Empty", "0x102A1"}, "that is 0x202A1"},
      {{"link", "Empty", "0x3004D"}, "names no file"},
      {{"link", "Empty", "0"}, "0 is no object handle"},
      {{"link", "Empty", "C:\\" + std::string(260, 'A') + ".EXE"}, "at most 255 characters"},
      {{"unlink", "Clean", "Printer"}, "no program object is titled \"Printer\""},
      {{"unlink", "Clean", "0x202A4"}, "0x202A4 is not a program of type \"Clean\""},
      {{"default", "Empty", "Editor"}, "Editor is not a program of type \"Empty\""},
  };
  // 9362 handles of 6 digits fill 65534 bytes: one more does not fit.
  std::vector<HOBJECT> full;
  for (HOBJECT h = 0x21000; full.size() < 9362; h++) full.push_back(h);
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp, "Full", AssocValue(full));
  ASSERT_TRUE(u.Write(user));
  ASSERT_EQ(Value(kUserApp, "Full").size(), 65534u);
  const Case more[] = {
      {{"link", "Full", "Editor"},
       "type \"Full\" has no room for another program: its value "
       "would be 65541 bytes"},
      {{"link", "--dry-run", "Full", "Editor"}, "has no room for another program"},
  };
  const std::string userBefore = Slurp(user), systemBefore = Slurp(system);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(more), std::end(more));
  for (const Case& c : all) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Slurp(user), userBefore);
    EXPECT_EQ(Slurp(system), systemBefore);
  }
  // Nothing to do is no refusal, and writes nothing either.
  Result same = Run({"default", "Clean", "Editor"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "nothing to change\n");
  EXPECT_EQ(Slurp(user), userBefore);
}

// Prune removes exactly the handles that resolve to nothing, and refuses
// when the handles table is gone, since then no file-system handle can be
// told dead.
TEST_F(AssocTool, PruneRemovesExactlyTheDeadHandles) {
  Result r = Run({"prune"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Value(kUserApp, "Dead"), AssocValue({kEditor}));
  EXPECT_EQ(Value(kUserApp, "Missing"), AssocValue({kGone, kEditor}));
  EXPECT_EQ(Value(kUserApp, "Trailing"), std::string("131745\0"
                                                     "0\0"
                                                     "12345\0",
                                                     15));
  EXPECT_EQ(Run({"prune"}).out, "nothing to change\n");
  // A dead handle in a value with bytes after its list: writing the list
  // back would drop them, so prune leaves the key and says why.
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  const std::string junk = AssocValue({kEditor, kNoRecord}) + std::string(
                                                                  "0\0"
                                                                  "77\0",
                                                                  5);
  u.Set(kUserApp, "Junk", junk);
  u.Set(kUserApp, "Dead", AssocValue({kNoNode, kEditor}));
  ASSERT_TRUE(u.Write(user));
  r = Run({"prune"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Value(kUserApp, "Junk"), junk);
  EXPECT_EQ(Value(kUserApp, "Dead"), AssocValue({kEditor}));
  EXPECT_EQ(r.err,
            "talverin-assoc: type \"Junk\" is left as it is: its value is not a plain handle list "
            "(see check); unlink its dead programs one by one, which writes the list plain\n");
  ASSERT_EQ(Run({"unlink", "Junk", "0x202FF"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Junk"), AssocValue({kEditor}));
  ASSERT_EQ(Run({"prune", "--missing-files"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Missing"), AssocValue({kEditor}));
  EXPECT_EQ(Value(kUserApp, "Unmapped"), AssocValue({kApp})) << "it may exist on OS/2";

  SetUp();
  Profile s;
  s.Set("PM_Workplace:ActiveHandles", "HandlesAppName", std::string("PM_Workplace:Handles0", 22));
  ASSERT_TRUE(s.Write(system));
  const std::string userBefore = Slurp(user);
  r = Run({"prune"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no handles table"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(user), userBefore);
  Result check = Run({"check"});
  EXPECT_TRUE(check.out.starts_with("the system profile has no handles table")) << check.out;
}

TEST_F(AssocTool, ProfilesThatCannotBeReadAndBadUsage) {
  std::string cut = dir.file("cut.INI");
  std::ofstream(cut, std::ios::binary) << Slurp(user).substr(0, 40);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--user", dir.file("none.INI"), "types"}, 2, "none.INI: No such file"},
      {{"--system", dir.file("none.INI"), "check"}, 2, "the system profile"},
      {{"--user", cut, "check"}, 2, "cut.INI: not a valid profile"},
      {{"--user", cut, "add-type", "X"}, 2, "not a valid profile"},
      {{"--system", user, "types"}, 2, "the user and the system profile are the same file"},
      {{"frob"}, 2, "unknown command frob"},
      {{}, 2, "a COMMAND is needed"},
      {{"show"}, 2, "show takes one argument"},
      {{"types", "--dry-run"}, 2, "an option that types does not take"},
      {{"check", "--bogus"}, 2, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(Slurp(cut), Slurp(user).substr(0, 40));

  // A profile that cannot be written: the store's reason, and nothing of
  // the edit lands in either profile, although the handle a new file gets
  // is written to the system profile before the user profile fails.
  struct Failing {
    const std::string* readOnly;
    std::vector<std::string> args;
    std::string says;
  } failing[] = {
      {&user, {"add-type", "New"}, "OS2.INI: the file is read-only"},
      {&user, {"link", "Empty", "C:\\TOOLS\\NEW.EXE"}, "OS2.INI: the file is read-only"},
      {&user, {"prune", "--missing-files"}, "OS2.INI: the file is read-only"},
      {&system, {"link", "Empty", "C:\\TOOLS\\NEW.EXE"}, "OS2SYS.INI: the file is read-only"},
  };
  for (const Failing& f : failing) {
    SCOPED_TRACE(f.args[0] + " with " + *f.readOnly + " read-only");
    const std::string userBefore = Slurp(user), systemBefore = Slurp(system);
    ASSERT_EQ(chmod(f.readOnly->c_str(), 0444), 0);
    Result ro = Run(f.args);
    ASSERT_EQ(chmod(f.readOnly->c_str(), 0644), 0);
    EXPECT_EQ(ro.status, 2);
    EXPECT_NE(ro.err.find(f.says), std::string::npos) << ro.err;
    EXPECT_EQ(Slurp(user), userBefore);
    EXPECT_EQ(Slurp(system), systemBefore);
  }
  // Writable again, the same edit lands in both.
  const std::string systemBefore = Slurp(system);
  ASSERT_EQ(Run({"link", "Empty", "C:\\TOOLS\\NEW.EXE"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Empty"), AssocValue({0x30008}));
  EXPECT_NE(Slurp(system), systemBefore);

  // An edit that landed exits 0 though its summary cannot be shown, and
  // says so; a dry run whose output is lost fails, and writes nothing.
  for (Stdout to : {kToFullDisk, kToClosedPipe}) {
    SCOPED_TRACE(to == kToFullDisk ? "full disk" : "closed pipe");
    const std::string name = to == kToFullDisk ? "Full Disk" : "Closed Pipe";
    const std::string userBefore = Slurp(user);
    Result dry = Run({"add-type", "--dry-run", name}, true, nullptr, to);
    // Exit status 2, or ended by SIGPIPE as a listing is.
    EXPECT_TRUE(dry.status == 2 || dry.status == 128 + SIGPIPE) << dry.status;
    EXPECT_EQ(Slurp(user), userBefore);
    Result done = Run({"add-type", name}, true, nullptr, to);
    EXPECT_EQ(done.status, 0);
    EXPECT_NE(done.err.find("the edit is written, but its summary cannot be shown"),
              std::string::npos)
        << done.err;
    EXPECT_EQ(Value(kUserApp, name), std::string(1, '\0'));
  }

  // A FILE that looks like an option is refused, not taken: here a file
  // named --dry-run would have been edited for real.
  std::filesystem::copy_file(user, dir.file("--dry-run"));
  const std::string optionLike = Slurp(dir.file("--dry-run"));
  Result looks = Run({"--user", "--dry-run", "remove", "Clean"}, false);
  EXPECT_EQ(looks.status, 2);
  EXPECT_NE(looks.err.find("--user needs a FILE, not --dry-run (a file of that name is "
                           "./--dry-run)"),
            std::string::npos)
      << looks.err;
  EXPECT_EQ(Slurp(dir.file("--dry-run")), optionLike);
  ASSERT_EQ(Run({"--user", "./--dry-run", "remove", "Clean"}, false).status, 0);
  EXPECT_NE(Slurp(dir.file("--dry-run")), optionLike);

  // A profile without the association tables is no clean profile: check
  // says so, though it finds no problem in tables that are not there.
  Profile bare;
  bare.Set("TALVERIN", "MAINPOS", "x");
  ASSERT_TRUE(bare.Write(dir.file("BARE.INI")));
  Result none = Run({"--user", dir.file("BARE.INI"), "check"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no types (PMWP_ASSOC_TYPE): is it an OS/2 user profile?"),
            std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find("no filters (PMWP_ASSOC_FILTER)"), std::string::npos) << none.err;

  Result help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: talverin-assoc")) << help.out;
  // A name that looks like an option, after "--".
  ASSERT_EQ(Run({"add-type", "--", "--help"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "--help"), std::string(1, '\0'));
}

// TALVERIN_READONLY=1: every edit refused as bad usage, nothing written;
// reading and dry runs as always.
TEST_F(AssocTool, ReadOnlyRefusesEveryEdit) {
  const std::string userBefore = Slurp(user), systemBefore = Slurp(system);
  setenv("TALVERIN_READONLY", "1", 1);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"add-type", "New"},
                                             {"link", "Empty", "C:\\TOOLS\\NEW.EXE"},
                                             {"remove", "Empty"},
                                             {"prune"}}) {
    SCOPED_TRACE(args[0]);
    Result r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("opened read-only"), std::string::npos) << r.err;
  }
  Result dry = Run({"add-type", "New", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(Run({"types"}).status, 0);
  unsetenv("TALVERIN_READONLY");
  EXPECT_EQ(Slurp(user), userBefore);
  EXPECT_EQ(Slurp(system), systemBefore);
}

// A profile that is a symbolic link: reads follow it, and an edit goes where
// it leads only when the link and the file are both the user's own.
TEST_F(AssocTool, LinkedProfileIsEditedOnlyWhenAllOfItIsTheUsers) {
  const std::string link = dir.file("LINK.INI"), sysLink = dir.file("LINKSYS.INI");
  ASSERT_EQ(symlink(user.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink(system.c_str(), sysLink.c_str()), 0);
  ASSERT_EQ(Run({"--user", link, "add-type", "Via Link"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Via Link"), std::string(1, '\0'));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";

  if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  const uid_t other = 65534;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {"file of another user",
       {"--user", link, "add-type", "Other"},
       "LINK.INI is a symbolic link to " + user +
           ", which belongs to another user (uid 65534), "
           "so nothing is written: to edit that file, name it with --user"},
      {"link of another user",
       {"--user", link, "add-type", "Other"},
       "LINK.INI is a symbolic link of another user (uid 65534), so nothing is written"},
      {"system link of another user",
       {"--system", sysLink, "link", "Empty", "C:\\TOOLS\\NEW.EXE"},
       "LINKSYS.INI: is a symbolic link of another user (uid 65534), so nothing is written"},
      {"the user's link to a link of another user",
       {"--user", dir.file("MINE.INI"), "add-type", "Other"},
       "MINE.INI is a symbolic link by way of " + link + ", a link of another user (uid 65534)"},
  };
  ASSERT_EQ(symlink(link.c_str(), dir.file("MINE.INI").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool ofFile = std::string(c.what) == "file of another user";
    const std::string& linkPath = c.args[1] == dir.file("MINE.INI") ? link : c.args[1];
    ASSERT_EQ(ofFile ? chown(user.c_str(), other, other) : lchown(linkPath.c_str(), other, other),
              0);
    const std::string userBefore = Slurp(user), systemBefore = Slurp(system);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(user), userBefore);
    EXPECT_EQ(Slurp(system), systemBefore);
    // Reading through the link is no risk.
    EXPECT_EQ(Run({"--user", link, "--system", sysLink, "types"}).status, 0);
    ASSERT_EQ(ofFile ? chown(user.c_str(), 0, 0) : lchown(linkPath.c_str(), 0, 0), 0);
  }
  // The system profile is looked at only when the edit writes it.
  ASSERT_EQ(lchown(sysLink.c_str(), other, other), 0);
  EXPECT_EQ(Run({"--system", sysLink, "link", "Empty", "Editor"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Empty"), AssocValue({kEditor}));
}

// A prune killed at any moment leaves the user profile as it was or pruned
// whole: its changes to types and filters land as one replacement.
TEST_F(AssocTool, KilledPruneLeavesTheProfileOldOrPrunedWhole) {
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kFilterApp, "*.DEAD", AssocValue({kNoRecord, kEditor}));
  // About 2 MB of other data, so that each write lasts.
  for (int k = 0; k < 64; k++) u.Set("Filler", "Key " + std::to_string(k), std::string(32000, 'f'));
  ASSERT_TRUE(u.Write(user));
  const std::string original = Slurp(user), systemBefore = Slurp(system);
  Result once = Run({"prune"});
  ASSERT_EQ(once.status, 0) << once.err;
  const std::string pruned = Slurp(user);
  ASSERT_EQ(Value(kFilterApp, "*.DEAD"), AssocValue({kEditor}));
  ASSERT_EQ(Value(kUserApp, "Dead"), AssocValue({kEditor}));

  auto restore = [&] { std::ofstream(user, std::ios::binary | std::ios::trunc) << original; };
  // The fastest of three whole runs, for the spread of the kills.
  long long whole = 0;
  for (int i = 0; i < 3; i++) {
    restore();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"prune"}).status, 0);
    long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    whole = i == 0 ? us : std::min(whole, us);
  }
  // Killed at moments spread over a whole run (reading, pruning, writing)...
  const int kKills = 30;
  for (int i = 0; i < kKills; i++) {
    restore();
    pid_t pid = Start({"prune"});
    ASSERT_GT(pid, 0);
    usleep((useconds_t)(whole * 6 / 5 * ((i * 37) % kKills) / kKills));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string now = Slurp(user);
    ASSERT_TRUE(now == original || now == pruned) << "kill " << i << ": part of the prune landed";
    ASSERT_TRUE(WIFSIGNALED(status) || now == pruned) << "kill " << i;
    ASSERT_EQ(Slurp(system), systemBefore);
  }
  // ...and at every step of the write and its backup, however busy the
  // machine: the tool stops itself there and is killed while stopped.
  int stopped = 0;
  for (int n = 1;; n++) {
    ASSERT_LT(n, 100) << "the prune never ended";
    restore();
    setenv("TALVERIN_TEST_STOP_AT_STEP", std::to_string(n).c_str(), 1);
    pid_t pid = Start({"prune"});
    unsetenv("TALVERIN_TEST_STOP_AT_STEP");
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << n;
      EXPECT_EQ(Slurp(user), pruned);
      break;
    }
    ++stopped;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    const std::string now = Slurp(user);
    ASSERT_TRUE(now == original || now == pruned) << "step " << n << ": part of the prune landed";
    ASSERT_EQ(Slurp(system), systemBefore);
  }
  EXPECT_GE(stopped, 8) << "fewer steps than a write and its backup take";
}

// What the data routines report reaches standard error in the tool's words,
// with what it was doing, instead of a message box that cannot be shown.
TEST_F(AssocTool, DataRoutinesReportOnStandardError) {
  Profile u;
  ASSERT_TRUE(ReadProfile(user, &u.ini));
  u.Set(kUserApp, "Zero", "");  // a value of 0 bytes cannot be read
  u.Set(kObjects, "2A7", "");   // nor can a record of 0 bytes
  u.Set(kUserApp, "Unreadable", AssocValue({0x202A7}));
  ASSERT_TRUE(u.Write(user));
  Result r = Run({"types"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Zero: (no programs)\n"), std::string::npos);
  EXPECT_NE(r.err.find("talverin-assoc: reading the types: GetProfileData: "), std::string::npos)
      << r.err;
  Result check = Run({"check"});
  EXPECT_NE(check.out.find("type \"Zero\": its value cannot be read"), std::string::npos)
      << check.out;
  // A record that is there but cannot be read is no dead handle.
  EXPECT_NE(check.out.find("type \"Unreadable\": 0x202A7 at 1: its object record cannot be read"),
            std::string::npos)
      << check.out;
  ASSERT_EQ(Run({"prune"}).status, 0);
  EXPECT_EQ(Value(kUserApp, "Unreadable"), AssocValue({0x202A7}));

  // Building a program object's handle on an unsupported system ends the
  // process, as in Talverin, after the message; nothing is written.
  const std::string before = Slurp(user);
  Result old = Run({"link", "Empty", "Editor"}, true, "30.0");
  EXPECT_EQ(old.status, 1);
  EXPECT_NE(old.err.find("talverin-assoc: reading the program objects: ERROR!: This version of "
                         "OS/2 is not supported (3.0)!"),
            std::string::npos)
      << old.err;
  EXPECT_EQ(Slurp(user), before);
}

}  // namespace

namespace {

// The man page renders without a warning and, like --help, names every
// command the tool takes.
TEST(AssocToolDocs, ManPageAndHelpNameEveryCommand) {
  std::string page = std::string(TALVERIN_SOURCE_DIR) + "/docs/man/talverin-assoc.1";
  std::string cmd = "groff -man -Tutf8 -ww -z '" + page + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string warnings;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) warnings += buf;
  int rc = pclose(p);
  ASSERT_NE(WEXITSTATUS(rc), 127) << "groff is needed (tools/install-deps.sh installs it)";
  EXPECT_EQ(rc, 0) << warnings;
  EXPECT_EQ(warnings, "");

  std::string man = Slurp(page);
  std::string help = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc --help";
  FILE* h = popen(help.c_str(), "r");
  ASSERT_NE(h, nullptr);
  std::string out;
  while (fgets(buf, sizeof buf, h)) out += buf;
  EXPECT_EQ(pclose(h), 0);
  for (const char* c :
       {"types", "filters", "show", "uses", "for", "objects", "check", "export", "add-type",
        "add-filter", "remove", "rename", "link", "unlink", "default", "prune", "batch", "apply"}) {
    SCOPED_TRACE(c);
    std::string name = std::string(c);
    EXPECT_TRUE(man.find("\n.B " + name + "\n") != std::string::npos ||
                man.find("\n.BI " + name + " ") != std::string::npos)
        << "the man page lacks " << name;
    EXPECT_NE(out.find("\n  " + name + " "), std::string::npos) << "--help lacks " << name;
  }
}

}  // namespace
