/*
 * Finds folders from the program's own path, which the kernel gives through /proc/self/exe. The
 * data folder and the build-tree test both start from that folder. A relative data path is joined
 * to it and tidied as text, without looking at the disk.
 */
#include "platform/progdir.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#ifndef TALVERIN_DATADIR_FROM_BINDIR
#define TALVERIN_DATADIR_FROM_BINDIR "../share/talverin"
#endif
#ifndef TALVERIN_BUILD_PROGRAM_DIR
#define TALVERIN_BUILD_PROGRAM_DIR ""
#endif

namespace {

// path with "name/.." pairs taken out, so that a folder found from the
// program's reads as the user would write it.
std::string PlatTidy(const std::string& path) {
  std::string out;
  size_t at = 0;
  while (at < path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(at, slash - at);
    at = slash + 1;
    if (name.empty() || name == ".") continue;
    // Each name is stored with a leading slash, so cutting at the last slash drops one name:
    // /usr/bin/../share/talverin gives /usr/share/talverin.
    if (name == ".." && !out.empty()) {
      out.erase(out.rfind('/'));
      continue;
    }
    out += "/" + name;
  }
  return out.empty() ? "/" : out;
}

const char* g_dataDirFromProgram = TALVERIN_DATADIR_FROM_BINDIR;

}  // namespace

void PlatSetDataDirFromProgram(const char* pszRelative) {
  // Only the pointer is kept, so the string must outlive every later PlatDataDir call.
  g_dataDirFromProgram = pszRelative;
}

std::string PlatProgramDir() {
  char exe[PATH_MAX];
  // readlink adds no terminating NUL; one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  std::string path = exe;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PlatDataDir() {
  std::string dir = PlatProgramDir();
  if (dir.empty()) return "";
  std::string rel = g_dataDirFromProgram;
  if (!rel.empty() && rel[0] == '/') return rel;  // installed with an absolute data folder
  return PlatTidy(dir + "/" + rel);
}

bool PlatRunsFromBuildTree() {
  std::string dir = PlatProgramDir();
  char built[PATH_MAX];
  if (dir.empty() || !realpath(TALVERIN_BUILD_PROGRAM_DIR, built)) return false;
  return dir == built;
}
