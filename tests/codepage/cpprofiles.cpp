/*
 * Turns tables of UTF-8 names into code page bytes and writes them through Profile as two INI
 * files in a sandbox, beside a drive map and an optional CONFIG.SYS. Names from the tables pass
 * through In on their way into the profiles, so one that the page cannot hold stops the run
 * instead of leaving a wrong fixture. RunProgram sends a child's output to files, which ReadWhole
 * can load. WinSession932 changes the process-wide code page and driver, so two sessions must not
 * overlap.
 */
#include "tests/codepage/cpprofiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/codepage/codepage.h"
#include "platform/win/driver.h"
#include "res/resources.h"
#include "tests/dialogs/fixture.h"

extern char** environ;

namespace {

// Here n counts repeats, not bytes: 55 of "Я" take 110 bytes in UTF-8 but 55 in page 866.
std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

}  // namespace

const CpNames& Names866() {
  static const CpNames names = {
      866,         "Документы", "Таблицы", Times("Я", 55), Times("Я", 50),  "*.ДОК",
      "*.док",     "*.bак",     "*.Bак",   "Редактор",     Times("Ш", 205), Times("Ш", 199),
      "ПРОГРАММЫ", "ВИД.EXE",   "Новый",   Times("Ц", 55), Times("Ц", 49),  "€",
  };
  return names;
}

// Names sort as in 866. "ア" and "ヂ" differ only in their trail bytes, 0x41 and 0x61, which look
// like "A" and "a"; so do "Ｂ" and "Ｂ" upper-cased byte by byte (0x82 0x61,
// 0x82 0x41, which is no character). The trail byte of "表" is 0x5C, a
// backslash, and "亜" (0x88 0x9F) ends in a byte that could start one.
const CpNames& Names932() {
  // The half-width "ｱ" is one byte and "亜" two, so the long key has 1 + 25 * 2 = 51 bytes; a cut
  // at 50 would split the last "亜", which leaves 24 of them and 49 bytes. Likewise 100 of "表" are
  // 200 bytes, and 99 of them (198) fit in 199.
  static const CpNames names = {
      932,
      "アイコン",
      "画像",
      "ｱ" + Times("亜", 25),
      "ｱ" + Times("亜", 24),
      "*.ア",
      "*.ヂ",
      "*.Ｂb",
      "*.ＢB",
      "エディタ",
      Times("表", 100),
      Times("表", 99),
      "アプリ",
      "表示.EXE",
      "新しい型",
      Times("亜", 25),
      Times("亜", 24),
      "한",
  };
  return names;
}

std::string In(ULONG cp, const std::string& utf8) {
  std::u32string points;
  std::u16string units;
  std::string bytes;
  char32_t missing = 0;
  if (!CpDecodeUtf8(utf8, &points)) abort();
  for (char32_t c : points) units.push_back(char16_t(c));  // the fixture's lie in the BMP
  if (!CpFromUnicode(cp, units, &bytes, &missing)) {
    fprintf(stderr, "code page %u lacks U+%04X of the fixture\n", unsigned(cp), unsigned(missing));
    abort();
  }
  return bytes;
}

// Only a reference to n is kept, so it must outlive the fixture; the tables above are static.
CpProfiles::CpProfiles(const CpNames& n, const std::string& configSysLine) : names(n) {
  ULONG cp = n.cp;
  user = dir.file("OS2.INI");
  system = dir.file("OS2SYS.INI");
  std::filesystem::create_directories(dir.file("drive_c"));
  std::ofstream(dir.file("drives.map")) << "C=drive_c\n";
  if (!configSysLine.empty())
    std::ofstream(dir.file("drive_c/CONFIG.SYS"), std::ios::binary)
        << "IFS=C:\\OS2\\HPFS.IFS /CACHE:2048\r\n"
        << configSysLine << "\r\nCOUNTRY=001,C:\\OS2\\SYSTEM\\COUNTRY.SYS\r\n";

  Profile u;
  // The key is the low half of the handle in hex: 2A1 under class 2 is kCpEditor, 0x202A1.
  u.Set("PM_Abstract:Objects", "2A1", AbstractRecord("WPProgram", In(cp, n.editor).c_str()));
  u.Set("PM_Abstract:Objects", "2A2", AbstractRecord("WPProgram", In(cp, n.longTitle).c_str()));
  u.Set("PMWP_ASSOC_TYPE", In(cp, n.type), AssocValue({kCpEditor}));
  u.Set("PMWP_ASSOC_TYPE", In(cp, n.fsType), AssocValue({kCpProgram}));
  u.Set("PMWP_ASSOC_TYPE", In(cp, n.longKey), AssocValue({}));
  u.Set("PMWP_ASSOC_FILTER", In(cp, n.filter), AssocValue({kCpEditor}));
  u.Set("PMWP_ASSOC_FILTER", "*.TXT", AssocValue({kCpEditor}));
  Profile s;
  // The length 22 takes in the terminating NUL after the 21 characters.
  s.Set("PM_Workplace:ActiveHandles", "HandlesAppName", std::string("PM_Workplace:Handles0", 22));
  // Each node names its parent: 3 lies in 2, which lies in 1, the drive. Node 3 is the low half of
  // kCpProgram.
  s.Set("PM_Workplace:Handles0", "BLOCK1",
        HandlesBlock({{1, 0, "C:"}, {2, 1, In(cp, n.folder)}, {3, 2, In(cp, n.program)}}));
  written = u.Write(user) && s.Write(system);
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& out, const std::string& err) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; e++) {
    std::string v = *e, name = v.substr(0, v.find('='));
    bool changed = false;
    // A bare NAME has no '=', so find gives npos and substr keeps it whole; the inherited entry is
    // dropped and nothing replaces it.
    for (const std::string& mine : env) changed |= mine.substr(0, mine.find('=')) == name;
    if (!changed) vars.push_back(v);
  }
  for (const std::string& mine : env)
    if (mine.find('=') != std::string::npos) vars.push_back(mine);
  std::vector<char*> envp, args;
  // These pointers go into the strings of vars, which must not grow or change from here until the
  // spawn.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // No PATH search is made, so argv must be non-empty and start with a path.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is told apart as in a shell: signal 11 gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened reads as empty.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

WinSession932::WinSession932(WinDriver* driver) {
  CpSetProcessCp(932);
  RegisterProgramResources();
  WinSetDriver(driver);
  hab = WinInitialize(0);
  hmq = hab ? WinCreateMsgQueue(hab, 0) : 0;
}

// Undoes the constructor in reverse, skipping whatever failed to open.
WinSession932::~WinSession932() {
  if (hmq) WinDestroyMsgQueue(hmq);
  if (hab) WinTerminate(hab);
  WinSetDriver(nullptr);
  CpSetProcessCp(CP_DEFAULT);
}
