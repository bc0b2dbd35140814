// The user stories of the editing dialogs, each a script file run through
// talverin-script on a fresh copy of the demo profile, then the profile's
// bytes checked through the store. Lines of a story that start with
// "#profile" (comments to the script) say what the user profile must hold
// afterwards:
//   #profile same [APP]             every application but TALVERIN (or APP)
//                                   as before the run
//   #profile value APP KEY [H ...]  the key holds exactly these handles
//                                   (decimal or 0x hex; "fs" is any handle of
//                                   class 3); none means the empty list
//   #profile nokey APP KEY          the key is not there
//   #profile keys APP N             the application has N keys
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/wps/demo.h"
#include "tests/dialogs/fixture.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

std::vector<std::string> StoryFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(TALVERIN_STORIES_DIR))
    if (e.path().extension() == ".script") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Words and "strings" (with \n, \" and \\ escapes) of a check line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      i++;
    } else if (line[i] == '"') {
      std::string s;
      for (i++; i < line.size() && line[i] != '"'; i++) {
        if (line[i] == '\\' && i + 1 < line.size()) {
          i++;
          s += line[i] == 'n' ? '\n' : line[i];
        } else {
          s += line[i];
        }
      }
      i++;
      words.push_back(s);
    } else {
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') i++;
      words.push_back(line.substr(start, i - start));
    }
  }
  return words;
}

std::string AppBytes(const IniFile& ini, const std::string& app) {
  IniFile only;
  long a = IniFindApp(ini, app);
  if (a >= 0)
    for (const IniKey& k : ini.apps[a].keys)
      IniSetValue(only, app, IniText(ini, k.name), IniText(ini, k.value));
  std::string bytes;
  IniSerialize(only, &bytes);
  return bytes;
}

std::string AllButPositions(IniFile ini) {
  IniDeleteApp(ini, "TALVERIN");
  std::string bytes;
  IniSerialize(ini, &bytes);
  return bytes;
}

// The handles of an association value, or false when it is malformed.
bool ValueHandles(const std::string& value, std::vector<unsigned long>* out) {
  if (value == std::string(1, '\0')) return true;
  size_t start = 0;
  while (start < value.size()) {
    size_t nul = value.find('\0', start);
    if (nul == std::string::npos) return false;
    out->push_back(strtoul(value.substr(start, nul - start).c_str(), nullptr, 10));
    start = nul + 1;
  }
  return true;
}

// Checks one "#profile" line; returns what is wrong, empty when it holds.
std::string CheckLine(const std::vector<std::string>& w, const IniFile& before,
                      const IniFile& after) {
  if (w.size() >= 2 && w[1] == "same") {
    if (w.size() == 2)
      return AllButPositions(before) == AllButPositions(after) ? "" : "the profile changed";
    return AppBytes(before, w[2]) == AppBytes(after, w[2]) ? "" : w[2] + " changed";
  }
  if (w.size() >= 4 && (w[1] == "value" || w[1] == "nokey")) {
    std::string value;
    bool has = ProfileValue(after, w[2], w[3], &value);
    if (w[1] == "nokey") return has ? "the key is there" : "";
    if (!has) return "the key is not there";
    std::vector<unsigned long> got;
    if (!ValueHandles(value, &got)) return "the value is malformed";
    if (got.size() != w.size() - 4) return "it holds " + std::to_string(got.size()) + " handles";
    for (size_t i = 4; i < w.size(); i++) {
      unsigned long h = got[i - 4];
      bool ok = w[i] == "fs" ? (h >> 16) == 3 : h == strtoul(w[i].c_str(), nullptr, 0);
      if (!ok) return "handle " + std::to_string(i - 4) + " is " + std::to_string(h);
    }
    return "";
  }
  if (w.size() == 4 && w[1] == "keys") {
    size_t n = ProfileKeys(after, w[2]).size();
    return n == strtoul(w[3].c_str(), nullptr, 10) ? "" : "it has " + std::to_string(n) + " keys";
  }
  return "malformed check";
}

// Runs talverin-script on the story with the given environment (NAME=value
// sets, a NAME alone removes); returns
// its exit status, with its standard error in *err.
int RunScript(const std::string& script, const std::vector<std::string>& env,
              const std::string& errFile, std::string* err) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string v = *e;
    std::string name = v.substr(0, v.find('='));
    bool replaced = false;
    for (const std::string& mine : env)
      if (mine.substr(0, mine.find('=')) == name) replaced = true;
    if (!replaced) vars.push_back(v);
  }
  for (const std::string& mine : env)
    if (mine.find('=') != std::string::npos) vars.push_back(mine);
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string exe = TALVERIN_SCRIPT_EXE;
  char* argv[] = {exe.data(), const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *err = "cannot start " + exe;
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(errFile);
  std::stringstream ss;
  ss << in.rdbuf();
  *err = ss.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class StoryTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StoryTest, Runs) {
  const std::string script = std::string(TALVERIN_STORIES_DIR) + "/" + GetParam();
  tvtest::Sandbox dir;
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(dir.path(), &error)) << error;
  IniFile before;
  ASSERT_TRUE(ReadProfile(dir.file("OS2.INI"), &before));

  std::string err;
  int status =
      RunScript(script,
                {"USER_INI=" + dir.file("OS2.INI"), "SYSTEM_INI=" + dir.file("OS2SYS.INI"),
                 "XDG_DATA_HOME=" + dir.file("data"), "XDG_STATE_HOME=" + dir.file("state"),
                 "HELP=" TALVERIN_BINARY_DIR "/app", "TALVERIN_DRIVES"},
                dir.file("stderr.txt"), &err);
  ASSERT_EQ(status, 0) << err;

  IniFile after;
  ASSERT_TRUE(ReadProfile(dir.file("OS2.INI"), &after));
  std::ifstream in(script);
  std::string line;
  int number = 0, checks = 0;
  while (std::getline(in, line)) {
    number++;
    if (line.rfind("#profile", 0) != 0) continue;
    checks++;
    std::string wrong = CheckLine(Words(line), before, after);
    EXPECT_EQ(wrong, "") << GetParam() << ":" << number << ": " << line;
  }
  EXPECT_GT(checks, 0) << "a story ends with a check of the profile";
}

// The line at or after *from that holds each of parts in turn; its index
// after it goes to *from. False when there is none.
bool FindLine(const std::vector<std::string>& lines, size_t* from,
              const std::vector<std::string>& parts) {
  for (size_t i = *from; i < lines.size(); i++) {
    size_t at = 0;
    bool all = true;
    for (const std::string& part : parts) {
      at = lines[i].find(part, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += part.size();
    }
    if (all) return *from = i + 1, true;
  }
  return false;
}

// A short story, a type deleted and saved, run on a fresh demo profile with
// TALVERIN_TRACE set to trace (unset for null); its standard error in *err,
// the user profile's path in *userIni.
int RunShortStory(const char* trace, std::string* err, std::string* userIni) {
  tvtest::Sandbox dir;
  std::string error;
  if (!WpsWriteDemoProfiles(dir.path(), &error)) return *err = error, -1;
  const std::string story = dir.file("delete.script");
  std::ofstream(story) << "menu 13\n"
                          "select 201 \"Metafile\"\n"
                          "click 204\n"
                          "answer YES\n"
                          "click 1\n"
                          "menu 11\n";
  *userIni = dir.file("OS2.INI");
  std::vector<std::string> env = {
      "USER_INI=" + *userIni,
      "SYSTEM_INI=" + dir.file("OS2SYS.INI"),
      "XDG_DATA_HOME=" + dir.file("data"),
      "XDG_STATE_HOME=" + dir.file("state"),
      "HELP=" TALVERIN_BINARY_DIR "/app",
      "TALVERIN_DRIVES",
      trace ? std::string("TALVERIN_TRACE=") + trace : "TALVERIN_TRACE"};
  return RunScript(story, env, dir.file("stderr.txt"), err);
}

// Traced on both channels, the story's messages show by name and in
// order, each with the window it goes to, and the save's write of the user
// profile among them; nothing else comes on standard error. Untraced, the
// same story writes no trace at all.
TEST(StoryTrace, MessagesByNameAndTheSavesWrite) {
  std::string err, userIni;
  ASSERT_EQ(RunShortStory("msg,prf", &err, &userIni), 0) << err;
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.rfind("trace:msg: ", 0) == 0 || line.rfind("trace:prf: ", 0) == 0) << line;
    lines.push_back(line);
  }
  // Menu command 13 (mp1 0xD, CMDSRC_MENU) to the main window, which hands
  // it to its client; the dialog; the choice of a type (LN_SELECT from list
  // 201, 0x100C9); "~Delete" (204, 0xCC) and "~OK" (1) pressed.
  const std::vector<std::vector<std::string>> expected = {
      {"trace:msg: post WM_COMMAND to ", " (frame 10), mp1 0xD, mp2 0x2"},
      {"trace:msg: dispatch WM_COMMAND to ", " (frame 10), mp1 0xD, mp2 0x2"},
      {"trace:msg: send WM_COMMAND to ", " (client ", "), mp1 0xD, mp2 0x2"},
      {"trace:msg: send WM_INITDLG to ", " (frame 200), "},
      {"trace:msg: send WM_CONTROL to ", " (frame 200), mp1 0x100C9, "},
      {"trace:msg: post WM_COMMAND to ", " (frame 200), mp1 0xCC, "},
      {"trace:msg: dispatch WM_COMMAND to ", " (frame 200), mp1 0xCC, "},
      {"trace:msg: post WM_COMMAND to ", " (frame 200), mp1 0x1, "},
      {"trace:msg: dispatch WM_COMMAND to ", " (frame 200), mp1 0x1, "},
      // The table's change and the dialog's position, in one write.
      {"trace:prf: PrfEndSave wrote " + userIni + ": 2 changes, ", " bytes"},
      {"trace:msg: send WM_DESTROY to ", " (frame 200), "},
  };
  size_t from = 0;
  for (const std::vector<std::string>& want : expected)
    ASSERT_TRUE(FindLine(lines, &from, want))
        << "no line with \"" << want[0] << "\" after line " << from << " of\n"
        << err;

  ASSERT_EQ(RunShortStory(nullptr, &err, &userIni), 0) << err;
  EXPECT_EQ(err, "");
}

INSTANTIATE_TEST_SUITE_P(Stories, StoryTest, ::testing::ValuesIn(StoryFiles()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string name = p.param.substr(0, p.param.find('.'));
                           for (char& c : name)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return name;
                         });

}  // namespace
