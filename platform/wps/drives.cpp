// The drive map and the control program's path query.
#include "wps/drives.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "os2.h"
#include "prf/prfpaths.h"

namespace {

std::string WpsTrim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

std::string WpsDirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// One "X=folder" entry of the setting, for the letter; a relative folder is
// taken from base. False when the entry is for another letter or malformed.
bool WpsParseEntry(const std::string& entry, char letter, const std::string& base,
                   std::string* folder) {
  std::string e = WpsTrim(entry);
  if (e.empty() || toupper((unsigned char)e[0]) != letter) return false;
  size_t eq = e.find_first_not_of(" \t", 1);
  if (eq == std::string::npos || e[eq] != '=') return false;
  std::string f = WpsTrim(e.substr(eq + 1));
  if (f.empty()) return false;
  *folder = f[0] == '/' ? f : base + "/" + f;
  return true;
}

// The folder of the real path p lies within the real root.
bool WpsInside(const std::string& root, const std::string& p) {
  if (root == "/") return true;
  return p == root ||
         (p.size() > root.size() && p.compare(0, root.size(), root) == 0 && p[root.size()] == '/');
}

std::string WpsRealPath(const std::string& p) {
  char* r = realpath(p.c_str(), nullptr);
  if (!r) return "";
  std::string s(r);
  free(r);
  return s;
}

// The entry of dir whose name equals name without regard to case, an exact
// match first, else the first in byte order; "" when none.
std::string WpsFindEntry(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string best;
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (name == e->d_name) {
      best = e->d_name;
      break;
    }
    if (best.empty() || strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  return best;
}

// The map file beside the system profile, "" when that profile has no path.
std::string WpsDriveMapFile() {
  std::string profile = PrfProfilePath(HINI_SYSTEMPROFILE);
  return profile.empty() ? "" : WpsDirName(profile) + "/drives.map";
}

// The variable, when set and not empty, is the whole map.
const char* WpsDrivesSetting() {
  const char* env = getenv("TALVERIN_DRIVES");
  return env && *env ? env : nullptr;
}

}  // namespace

std::string WpsDriveMapSource() {
  if (WpsDrivesSetting()) return "TALVERIN_DRIVES";
  std::string map = WpsDriveMapFile();
  struct stat st;
  return !map.empty() && stat(map.c_str(), &st) == 0 ? map : "";
}

std::string WpsDriveFolder(char letter) {
  letter = (char)toupper((unsigned char)letter);
  if (letter < 'A' || letter > 'Z') return "";
  std::string folder;
  if (const char* env = WpsDrivesSetting()) {
    std::string text(env);
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      if (WpsParseEntry(text.substr(start, end - start), letter, ".", &folder)) return folder;
      start = end + 1;
    }
    return "";
  }
  // Else the map file beside the system profile.
  std::string map = WpsDriveMapFile();
  if (map.empty()) return "";
  std::string base = WpsDirName(map);
  std::ifstream in(map);
  std::string line;
  while (std::getline(in, line)) {
    std::string l = WpsTrim(line);
    if (l.empty() || l[0] == '#') continue;
    if (WpsParseEntry(l, letter, base, &folder)) return folder;
  }
  return "";
}

namespace {

// The drive map's walk of an OS/2 path (see WpsMapPath); when it fails and
// why is given, *why says in a line where the path stops.
bool WpsWalk(const char* path, std::string* hostPath, std::string* os2Path, std::string* why) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (!path || !isalpha((unsigned char)path[0]) || path[1] != ':')
    return fail("the path does not start with a drive letter and a colon (C:\\...)");
  char letter = (char)toupper((unsigned char)path[0]);
  std::string drive = std::string(1, letter) + ":";
  std::string folder = WpsDriveFolder(letter);
  if (folder.empty())
    return fail("drive " + drive + " is not mapped (map it in drives.map or TALVERIN_DRIVES)");
  std::string root = WpsRealPath(folder);
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("drive " + drive + " is mapped to " + folder + ", which is not a folder");
  std::string where = " (drive " + drive + " is " + folder + ")";

  // The names, with "." dropped and ".." taken back; above the root fails.
  std::vector<std::string> names;
  const char* p = path + 2;
  while (*p) {
    while (*p == '\\' || *p == '/') p++;
    const char* q = p;
    while (*q && *q != '\\' && *q != '/') q++;
    std::string name(p, q);
    p = q;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (names.empty()) return fail("the path climbs above the root of drive " + drive);
      names.pop_back();
      continue;
    }
    names.push_back(name);
  }

  std::string host = root;
  std::string os2 = drive;
  for (size_t i = 0; i < names.size(); i++) {
    const std::string& name = names[i];
    std::string entry = WpsFindEntry(host, name);
    if (entry.empty()) {
      // st is the last step's: what the path has reached so far.
      if (!S_ISDIR(st.st_mode)) return fail(os2 + " is a file, not a folder");
      // A name before the last is a folder; the last is what was asked for.
      std::string kind = i + 1 < names.size() ? "folder " : "";
      return fail("there is no " + kind + name + " in " + (i == 0 ? drive + "\\" : os2) + where);
    }
    std::string next = (host == "/" ? "" : host) + "/" + entry;
    // Every step stays within the drive's folder, symbolic links resolved.
    std::string real = WpsRealPath(next);
    if (real.empty() || !WpsInside(root, real))
      return fail(os2 + "\\" + entry + " leads out of drive " + drive + where);
    host = next;
    os2 += "\\" + entry;
    if (stat(host.c_str(), &st) != 0) return fail(os2 + " cannot be read");
  }
  if (names.empty()) os2 += "\\";
  // A file or a directory passes; a device, a pipe or a socket does not.
  if (stat(host.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
    return fail(os2 + " is neither a file nor a folder");
  if (hostPath) *hostPath = host;
  if (os2Path) *os2Path = os2;
  return true;
}

}  // namespace

bool WpsMapPath(const char* path, std::string* hostPath, std::string* os2Path) {
  return WpsWalk(path, hostPath, os2Path, nullptr);
}

std::string WpsWhyNotFound(const char* path) {
  std::string why;
  return WpsWalk(path, nullptr, nullptr, &why) ? std::string() : why;
}

ULONG WpsExplainPath(PCSZ pszPath, PSZ pszBuffer, ULONG cbBuffer) {
  std::string why = WpsWhyNotFound(pszPath);
  if (!pszBuffer || cbBuffer == 0) return ULONG(why.size());
  size_t n = std::min(why.size(), size_t(cbBuffer - 1));
  memcpy(pszBuffer, why.data(), n);
  pszBuffer[n] = '\0';
  return ULONG(n);
}

APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
  if (ulInfoLevel != FIL_STANDARD) return ERROR_INVALID_PARAMETER;
  if (pInfoBuf && cbInfoBuf < sizeof(FILESTATUS3)) return ERROR_INVALID_PARAMETER;
  std::string host;
  if (!WpsMapPath(pszPathName, &host, nullptr)) return ERROR_PATH_NOT_FOUND;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
  if (pInfoBuf) {
    FILESTATUS3 info{};
    info.cbFile = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (ULONG)st.st_size;
    info.cbFileAlloc = info.cbFile;
    info.attrFile = S_ISDIR(st.st_mode) ? 0x10 : 0;  // FILE_DIRECTORY
    memcpy(pInfoBuf, &info, sizeof info);
  }
  return NO_ERROR;
}
