// Editors at the same time on one profile pair: talverin-assoc processes,
// talverin-prf processes and the associations dialog (talverin-script, the
// whole program), editing the same entry, entries of their own, and giving
// new program files their handles. Afterwards the files are read without
// the store: every edit a program reported as done is there, and every
// handle names the program it was given.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/reliability/relutil.h"
#include "tests/support/sandbox.h"

using rel::Bytes;

namespace {

constexpr const char* kTypes = "PMWP_ASSOC_TYPE";
constexpr int kMost = 8;

std::string Hex(long h) {
  char text[16];
  snprintf(text, sizeof text, "0x%lX", h);
  return text;
}

// A program object of the user profile, class 2 as on OS/2 2.1 and later.
long Program(int i) {
  return 0x2B000 + i;
}

// The type of each editor of its own, and its new program file.
std::string OwnType(int i) {
  return "T" + std::to_string(i);
}
std::string NewFile(int i) {
  return "C:\\NEW\\P" + std::to_string(i) + ".EXE";
}

// What one editor does: its command line, the type it edits and what it
// adds there (a program object, or a new file by its path).
struct Editor {
  std::vector<std::string> argv;
  std::string stdinPath;
  std::string type;
  long program = 0;    // a program object's handle
  std::string file;    // or a file's OS/2 path
  std::string prfKey;  // talverin-prf: the key of "Other" it sets
};

class Editors : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = dir_.file("OS2.INI");
    system_ = dir_.file("OS2SYS.INI");
    setenv("USER_INI", user_.c_str(), 1);
    setenv("SYSTEM_INI", system_.c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    setenv("TALVERIN_DRIVES", ("C=" + dir_.file("c")).c_str(), 1);
    unsetenv("TALVERIN_RENDERER");
    ASSERT_EQ(mkdir(dir_.file("c").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir_.file("c/NEW").c_str(), 0755), 0);
    for (int i = 0; i < kMost; ++i) {
      ASSERT_TRUE(rel::WriteFile(dir_.file("c/NEW/P" + std::to_string(i) + ".EXE"), "MZ"));
      ASSERT_TRUE(rel::WriteFile(dir_.file("v" + std::to_string(i)), "value " + std::to_string(i)));
    }
  }

  // Fresh profiles: an empty "Executable", a type of each editor's own,
  // the program objects, a handles table that knows C:\NEW.
  void Fresh() {
    rel::GenApp types{kTypes, {{"Executable", Bytes(1, '\0')}}};
    rel::GenApp objects{"PM_Abstract:Objects", {}};
    for (int i = 0; i < kMost; ++i) {
      types.keys.push_back({OwnType(i), Bytes(1, '\0')});
      char key[8];
      snprintf(key, sizeof key, "%X", unsigned(Program(i) & 0xFFFF));
      objects.keys.push_back({key, rel::ProgramRecord("Program " + std::to_string(i))});
    }
    ASSERT_TRUE(rel::WriteFile(user_, rel::BuildIni({types, objects, {"Other", {{"k", "old"}}}})));
    Bytes block(4, '\0');
    block += "DRIV" + Bytes(16, '\0') + "C:" + '\0';
    for (auto [id, parent, name] : {std::tuple{1, 0, "C:"}, std::tuple{2, 1, "NEW"}}) {
      block += "NODE";
      block += Bytes(2, '\0');
      block += char(id);
      block += '\0';
      block += char(parent);
      block += '\0';
      block += Bytes(20, '\0');
      block += char(strlen(name));
      block += '\0';
      block += std::string(name) + '\0';
    }
    ASSERT_TRUE(
        rel::WriteFile(system_, rel::BuildIni({{"PM_Workplace:Handles", {{"BLOCK1", block}}}})));
  }

  Editor Tool(const std::string& type, long program, const std::string& file = "") {
    Editor e;
    e.argv = {std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc", "link", type,
              file.empty() ? Hex(program) : file};
    e.type = type;
    e.program = program;
    e.file = file;
    return e;
  }

  // The whole program, its associations dialog adding to the type a
  // program object chosen by title, or a file by its path.
  Editor Dialog(int i, bool byPath) {
    Editor e;
    e.type = OwnType(i);
    std::string script = "menu 13\nselect 201 \"" + e.type + "\"\nclick 206\n";
    if (byPath) {
      e.file = NewFile(i);
      std::string typed;
      for (char c : e.file) typed += c == '\\' ? std::string("\\\\") : std::string(1, c);
      script += "click 402\ntype 405 \"" + typed + "\"\nclick 1\n";
    } else {
      e.program = Program(i);
      script += "select 404 \"Program " + std::to_string(i) + "\"\nclick 1\n";
    }
    script += "expect title \"Association types\"\nclick 1\nexpect title \"Talverin\"\nclose\n";
    const std::string path = dir_.file("dialog" + std::to_string(i) + ".script");
    EXPECT_TRUE(rel::WriteFile(path, script));
    e.argv = {std::string(TALVERIN_BINARY_DIR) + "/app/talverin-script", path};
    return e;
  }

  Editor Prf(int i) {
    Editor e;
    e.prfKey = "k" + std::to_string(i);
    e.argv = {rel::PrfTool(), user_, "set", "Other", e.prfKey};
    e.stdinPath = dir_.file("v" + std::to_string(i));
    return e;
  }

  // Starts every editor at once, waits for all, then reads both files
  // without the store and checks every edit reported as done.
  void RaceAndCheck(const std::vector<Editor>& editors) {
    std::vector<pid_t> pids;
    for (const Editor& e : editors) pids.push_back(rel::Spawn(e.argv, e.stdinPath));
    for (size_t i = 0; i < editors.size(); ++i) {
      ASSERT_GT(pids[i], 0);
      int status = rel::WaitFor(pids[i], 240000);
      ASSERT_NE(status, -1) << editors[i].argv[1] << " hung";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << editors[i].argv[0] << " " << editors[i].argv[1] << " " << editors[i].type << " exited "
          << status;
    }

    Bytes userBytes, systemBytes;
    std::vector<rel::GenApp> user, system;
    ASSERT_TRUE(rel::ReadFile(user_, &userBytes));
    ASSERT_TRUE(rel::ReadFile(system_, &systemBytes));
    ASSERT_TRUE(rel::ParseIni(userBytes, &user)) << "the user profile does not parse";
    ASSERT_TRUE(rel::ParseIni(systemBytes, &system)) << "the system profile does not parse";
    Bytes table, block;
    for (int n = 1;
         rel::FindValue(system, "PM_Workplace:Handles", "BLOCK" + std::to_string(n), &block); ++n)
      table += block;
    std::vector<std::pair<unsigned, std::string>> paths;
    ASSERT_TRUE(rel::HandlesPaths(table, &paths)) << "the handles table is damaged";
    std::map<unsigned, std::string> pathOf;
    for (const auto& [id, path] : paths)
      EXPECT_TRUE(pathOf.emplace(id, path).second) << "two nodes share the id " << id;

    std::map<std::string, std::vector<long>> listed;
    for (const Editor& e : editors) {
      if (!e.prfKey.empty()) {
        Bytes v;
        EXPECT_TRUE(rel::FindValue(user, "Other", e.prfKey, &v) && v.rfind("value ", 0) == 0)
            << "talverin-prf's " << e.prfKey << " is lost";
        continue;
      }
      Bytes v;
      ASSERT_TRUE(rel::FindValue(user, kTypes, e.type, &v)) << e.type << " is gone";
      listed[e.type] = rel::AssocHandles(v);
    }
    std::map<std::string, int> expected;  // per type, how many editors added to it
    for (const Editor& e : editors) {
      if (!e.prfKey.empty()) continue;
      ++expected[e.type];
      const std::vector<long>& hs = listed[e.type];
      if (e.file.empty()) {
        EXPECT_NE(std::find(hs.begin(), hs.end(), e.program), hs.end())
            << Hex(e.program) << " was linked to " << e.type << " and is lost";
        continue;
      }
      // The file's handle is in its type and names that file.
      bool found = false;
      for (long h : hs) {
        auto it = pathOf.find(unsigned(h & 0xFFFF));
        found |= (h >> 16) == 3 && it != pathOf.end() && it->second == e.file;
      }
      EXPECT_TRUE(found) << e.type << " has no handle naming " << e.file;
    }
    for (const auto& [type, n] : expected)
      EXPECT_EQ(listed[type].size(), size_t(n)) << type << ": handles lost or added twice";
  }

  tvtest::Sandbox dir_;
  std::string user_, system_;
};

// Two to eight links of the same entry at once, each read, change and save
// against the others.
TEST_F(Editors, LinksOfTheSameEntryAllLand) {
  for (int n : {2, kMost}) {
    SCOPED_TRACE(std::to_string(n) + " editors");
    Fresh();
    std::vector<Editor> editors;
    for (int i = 0; i < n; ++i) editors.push_back(Tool("Executable", Program(i)));
    RaceAndCheck(editors);
  }
}

// New program files given their handles at once, by the tool and by the
// dialog: no two share a node id, each entry names its own file.
TEST_F(Editors, NewFilesEachGetAHandleOfTheirOwn) {
  for (int n : {2, kMost}) {
    SCOPED_TRACE(std::to_string(n) + " editors");
    Fresh();
    std::vector<Editor> editors;
    for (int i = 0; i < n; ++i)
      editors.push_back(i % 4 == 3 ? Dialog(i, true) : Tool(OwnType(i), 0, NewFile(i)));
    RaceAndCheck(editors);
  }
}

// Every editing program on entries of its own, and talverin-prf on keys of
// its own, all at once.
TEST_F(Editors, EveryProgramOnEntriesOfItsOwn) {
  Fresh();
  std::vector<Editor> editors;
  for (int i = 0; i < kMost; ++i) {
    if (i % 4 == 0)
      editors.push_back(Dialog(i, false));
    else if (i % 4 == 1)
      editors.push_back(Prf(i));
    else
      editors.push_back(Tool(OwnType(i), Program(i)));
  }
  RaceAndCheck(editors);
}

// An editor stopped between its read and its save while others edit the
// same entry: once it goes on, its edit lands on theirs, or it refuses
// what no longer makes sense, and every edit reported as done is there.
TEST_F(Editors, AnEditorStoppedAfterItsReadLandsOnWhatCameMeanwhile) {
  const std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-assoc";
  struct Case {
    const char* what;
    std::vector<std::string> stopped;  // stops before its first write step
    std::vector<std::vector<std::string>> meanwhile;
    int exit;  // the stopped editor's, once it goes on
    const char* app;
    const char* key;
    std::vector<long> holds;
  };
  const std::vector<Case> cases = {
      {"two links of one entry",
       {"link", "Executable", Hex(Program(0))},
       {{"link", "Executable", Hex(Program(1))}},
       0,
       kTypes,
       "Executable",
       {Program(1), Program(0)}},
      {"a type added, and linked, meanwhile",
       {"add-type", "New"},
       {{"add-type", "New"}, {"link", "New", Hex(Program(1))}},
       1,
       kTypes,
       "New",
       {Program(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), c.stopped.begin(), c.stopped.end());
    setenv("TALVERIN_TEST_STOP_AT_STEP", "1", 1);
    pid_t pid = rel::Spawn(argv, "");
    unsetenv("TALVERIN_TEST_STOP_AT_STEP");
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "it ended before its save";
    for (const std::vector<std::string>& m : c.meanwhile) {
      std::vector<std::string> other = {tool};
      other.insert(other.end(), m.begin(), m.end());
      ASSERT_EQ(rel::Run(other, ""), 0) << m[0] << " " << m[1];
    }
    kill(pid, SIGCONT);
    status = rel::WaitFor(pid, 120000);
    ASSERT_NE(status, -1) << "hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit) << "exited " << status;

    Bytes bytes, value;
    std::vector<rel::GenApp> user;
    ASSERT_TRUE(rel::ReadFile(user_, &bytes));
    ASSERT_TRUE(rel::ParseIni(bytes, &user));
    ASSERT_TRUE(rel::FindValue(user, c.app, c.key, &value)) << c.key << " is gone";
    EXPECT_EQ(rel::AssocHandles(value), c.holds) << "an edit reported as done is lost";
  }
}

}  // namespace
