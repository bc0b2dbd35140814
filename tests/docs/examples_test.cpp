// Every example in the README, docs/ and the manual pages runs, on a fresh
// demo profile, and does what its text says. Each code block (a fenced one
// in Markdown, .nf to .fi in a manual page) is marked by the line before it,
// "<!-- example: KIND -->" or ".\" example: KIND":
//   script      a talverin-script story: it runs whole
//   transcript  "$ command" lines, each followed by what it prints (standard
//               output and error); a line "..." stands for any lines; the
//               commands run in order, in one shell
//   commands    one shell command a line, run in order: each ends with 0,
//               or with N when a comment on its line says "exit status N"
//   dump        a dump text: load and dump give it back
//   file PATH   the file PATH (~ for HOME) of the demo holds exactly this
//   none (why)  not run, for the reason given (a synopsis, a setting)
// A block without a mark fails, so that a new example is run as soon as it
// is written. The demo is in the data folder and in ~/os2, the folder the
// commands start in; HOME is a folder of the test's, shown as /home/ann.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/wps/demo.h"
#include "tests/support/process.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

struct Example {
  std::string where;  // docs/talverin-prf.md:131
  std::string name;   // the test's name: docs_talverin_prf_md_131
  std::string kind;   // empty when the block has no mark
  std::string why;    // of "none"
  std::vector<std::string> lines;
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The kind a mark names and what follows it (the reason of "none"); false
// when the line is no mark.
bool Mark(const std::string& line, bool man, std::string* kind, std::string* rest) {
  std::string t = Trim(line);
  std::string head = man ? ".\\\" example:" : "<!-- example:";
  if (t.compare(0, head.size(), head) != 0) return false;
  std::string words = Trim(t.substr(head.size()));
  if (!man && words.size() >= 3 && words.compare(words.size() - 3, 3, "-->") == 0)
    words = Trim(words.substr(0, words.size() - 3));
  size_t end = words.find(' ');
  *kind = words.substr(0, end);
  *rest = end == std::string::npos ? "" : Trim(words.substr(end));
  return true;
}

// A manual page's line as it reads.
std::string Unroff(std::string s) {
  const std::pair<const char*, const char*> escapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}, {"\\e", "\\"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [from, to] : escapes) {
      size_t n = std::strlen(from);
      if (s.compare(i, n, from) == 0) {
        out += to;
        i += n;
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

// Every code block of the file, with its mark.
void Blocks(const fs::path& file, const std::string& shown, std::vector<Example>* out) {
  bool man = file.extension() == ".1";
  std::vector<std::string> lines = ReadLines(file);
  for (size_t i = 0; i < lines.size(); i++) {
    std::string t = Trim(lines[i]);
    if (man ? t != ".nf" : t.compare(0, 3, "```") != 0) continue;
    Example e;
    e.where = shown + ":" + std::to_string(i + 1);
    e.name = shown + "_" + std::to_string(i + 1);
    for (char& c : e.name)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    size_t before = i;
    while (before > 0 && Trim(lines[before - 1]).empty()) before--;
    if (before > 0) Mark(lines[before - 1], man, &e.kind, &e.why);
    // A fenced block may be indented (in a list): its lines lose as much.
    size_t indent = lines[i].find_first_not_of(' ');
    for (i++; i < lines.size(); i++) {
      std::string body = Trim(lines[i]);
      if (man ? body == ".fi" : body.compare(0, 3, "```") == 0) break;
      size_t cut = std::min(indent, std::min(lines[i].find_first_not_of(' '), lines[i].size()));
      std::string line = lines[i].substr(cut);
      e.lines.push_back(man ? Unroff(line) : line);
    }
    out->push_back(e);
  }
}

std::vector<fs::path> DocFiles() {
  fs::path root = TALVERIN_SOURCE_DIR;
  std::vector<fs::path> files = {root / "README.md"};
  for (const char* dir : {"docs", "docs/man"})
    for (const auto& entry : fs::directory_iterator(root / dir))
      if (entry.path().extension() == ".md" || entry.path().extension() == ".1")
        files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<Example> AllBlocks() {
  std::vector<Example> all;
  for (const fs::path& file : DocFiles())
    Blocks(file, fs::relative(file, TALVERIN_SOURCE_DIR).string(), &all);
  return all;
}

const char* const kKinds[] = {"script", "transcript", "commands", "dump", "file"};

std::vector<Example> RunnableExamples() {
  std::vector<Example> runnable;
  for (const Example& e : AllBlocks())
    if (std::find(std::begin(kKinds), std::end(kKinds), e.kind) != std::end(kKinds))
      runnable.push_back(e);
  return runnable;
}

// Runs a bash script in the folder with the environment; its standard
// output and error together, and its exit status.
std::string RunScript(const std::string& script, const std::string& folder,
                      const std::vector<std::string>& env, int* status) {
  std::string path = folder + "/.example.sh";
  std::ofstream(path) << script;
  return tvtest::RunProgram({"/bin/sh", "-c", "cd '" + folder + "' && exec bash '" + path + "'"},
                            &env, true, status);
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What may differ between two runs: the times of backups, and blanks that
// line up columns around them.
std::string Shape(std::string line) {
  static const std::regex stamp("[0-9]{8}T[0-9]{6}\\.[0-9]{6}Z\\.[0-9a-f]+");
  static const std::regex time(
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}");
  static const std::regex blanks(" +");
  line = std::regex_replace(line, stamp, "STAMP");
  line = std::regex_replace(line, time, "TIME");
  line = std::regex_replace(line, blanks, " ");
  return Trim(line);
}

// Whether got matches want, where a line "..." in want stands for any
// number of lines.
bool Matches(const std::vector<std::string>& want, size_t w, const std::vector<std::string>& got,
             size_t g) {
  if (w == want.size()) return g == got.size();
  if (want[w] == "...") {
    for (size_t k = g; k <= got.size(); k++)
      if (Matches(want, w + 1, got, k)) return true;
    return false;
  }
  return g < got.size() && Shape(want[w]) == Shape(got[g]) && Matches(want, w + 1, got, g + 1);
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  | " + l + "\n";
  return s;
}

class Examples : public ::testing::TestWithParam<Example> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    home = dir.file("home");
    std::string error;
    ASSERT_TRUE(WpsWriteDemoProfiles(home + "/.local/share/talverin", &error)) << error;
    ASSERT_TRUE(WpsWriteDemoProfiles(home + "/os2", &error)) << error;
    env = {"HOME=" + home, "LC_ALL=C.UTF-8", "TALVERIN_POPUP_STDERR=1",
           std::string("PATH=") + TALVERIN_PROGRAM_PATH + ":/usr/bin:/bin"};
  }
  // The output with the test's home shown as /home/ann.
  std::string Run(const std::string& script, int* status) {
    std::string text = RunScript(script, home + "/os2", env, status);
    for (size_t at; (at = text.find(home)) != std::string::npos;)
      text.replace(at, home.size(), "/home/ann");
    return text;
  }

  tvtest::Sandbox dir;
  std::string home;
  std::vector<std::string> env;
};

TEST_P(Examples, DoWhatTheTextSays) {
  const Example& e = GetParam();
  std::string body;
  for (const std::string& line : e.lines) body += line + "\n";
  int status = -1;
  if (e.kind == "script") {
    std::ofstream(home + "/os2/example.script") << body;
    std::string out = Run("talverin-script example.script\n", &status);
    EXPECT_EQ(status, 0) << e.where << ": the story fails:\n" << out;
  } else if (e.kind == "dump") {
    std::ofstream(home + "/os2/example.txt") << body;
    std::string out =
        Run("talverin-prf NEW.INI load < example.txt && talverin-prf NEW.INI dump\n", &status);
    EXPECT_EQ(status, 0) << e.where << ":\n" << out;
    EXPECT_EQ(out, body) << e.where << ": load and dump do not give the text back";
  } else if (e.kind == "file") {
    std::string path = e.why.compare(0, 2, "~/") == 0 ? home + e.why.substr(1) : e.why;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << e.where << ": no file " << e.why;
    EXPECT_EQ(text.str(), body) << e.where << ": " << e.why << " holds another text";
  } else if (e.kind == "commands") {
    static const std::regex exitStatus("#.*exit status ([0-9]+)");
    std::string script = "set -o pipefail\n";
    for (size_t i = 0; i < e.lines.size(); i++) {
      if (Trim(e.lines[i]).empty()) continue;
      std::smatch m;
      std::string want = std::regex_search(e.lines[i], m, exitStatus) ? m[1].str() : "0";
      script += e.lines[i] + "\n__s=$?; [ $__s -eq " + want + " ] || { echo \"@@ line " +
                std::to_string(i + 1) + " ends with $__s, not " + want + "\"; exit 1; }\n";
    }
    std::string out = Run(script, &status);
    EXPECT_EQ(status, 0) << e.where << ": a command fails:\n" << out;
  } else if (e.kind == "transcript") {
    // The commands (a "\" at the end goes on on the next line) and what
    // each prints, apart by a marker line; $? stays the last command's.
    std::vector<std::string> commands;
    std::vector<std::vector<std::string>> want;
    for (size_t i = 0; i < e.lines.size(); i++) {
      const std::string& line = e.lines[i];
      if (line.compare(0, 2, "$ ") == 0) {
        std::string command = line.substr(2);
        while (!command.empty() && command.back() == '\\' && i + 1 < e.lines.size())
          command += "\n" + e.lines[++i];
        commands.push_back(command);
        want.emplace_back();
      } else if (!commands.empty() &&
                 !(line.empty() &&
                   (i + 1 == e.lines.size() || e.lines[i + 1].compare(0, 2, "$ ") == 0))) {
        want.back().push_back(line);
      }
    }
    ASSERT_FALSE(commands.empty()) << e.where << ": a transcript without a \"$ \" line";
    std::string script = "__s=0\n";
    for (size_t i = 0; i < commands.size(); i++)
      script += "echo @@@" + std::to_string(i) + "\n(exit $__s); " + commands[i] + "\n__s=$?\n";
    std::string out = Run(script, &status);
    std::vector<std::vector<std::string>> got(commands.size());
    long at = -1;
    for (const std::string& line : Split(out)) {
      if (line.compare(0, 3, "@@@") == 0)
        at = std::stol(line.substr(3));
      else if (at >= 0)
        got[size_t(at)].push_back(line);
    }
    for (size_t i = 0; i < commands.size(); i++)
      EXPECT_TRUE(Matches(want[i], 0, got[i], 0))
          << e.where << ": $ " << commands[i] << "\nprints\n"
          << Join(got[i]) << "where the text shows\n"
          << Join(want[i]);
  } else {
    ADD_FAILURE() << e.where << ": no example kind \"" << e.kind << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Docs, Examples, ::testing::ValuesIn(RunnableExamples()),
                         [](const ::testing::TestParamInfo<Example>& p) { return p.param.name; });

// A block that is not run says why; any other has a kind the test knows.
TEST(ExampleMarks, EveryCodeBlockIsMarked) {
  std::vector<std::string> wrong;
  size_t runnable = 0;
  for (const Example& e : AllBlocks()) {
    bool known = std::find(std::begin(kKinds), std::end(kKinds), e.kind) != std::end(kKinds);
    runnable += known;
    if (!known &&
        !(e.kind == "none" && e.why.size() > 2 && e.why.front() == '(' && e.why.back() == ')'))
      wrong.push_back(e.where + (e.kind.empty() ? ": no mark" : ": " + e.kind + " " + e.why));
  }
  EXPECT_EQ(wrong, std::vector<std::string>{})
      << "each code block needs <!-- example: KIND --> (in a manual page .\\\" example: KIND) "
         "on the line before it: script, transcript, commands, dump, or none (why)";
  EXPECT_GT(runnable, 10u);
}

}  // namespace
