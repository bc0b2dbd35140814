// The drive map and the control program's path query.
#include "platform/wps/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/os2.h"
#include "platform/prf/prfpaths.h"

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
// A name of the code page in UTF-8, as the host most likely names files
// (a disk mounted with iocharset=utf8, a copy made under Linux).
std::string WpsUtf8Name(const std::string& name) {
  std::string utf8;
  for (char32_t c : CpToCodePoints(CpQueryProcessCp(), name)) CpPutUtf8(&utf8, c);
  return utf8;
}

// The entry of dir that is the OS/2 name (code page bytes): its bytes or
// their UTF-8, ASCII letters without regard to case. *os2Name is the
// entry's own spelling in the code page. Empty when there is none.
std::string WpsFindEntry(const std::string& dir, const std::string& name, std::string* os2Name) {
  std::string utf8 = WpsUtf8Name(name);
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string best;
  bool bestAsUtf8 = false;
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    bool asBytes = CpSameIgnoringCase(e->d_name, name);
    bool asUtf8 = !asBytes && utf8 != name && strcasecmp(e->d_name, utf8.c_str()) == 0;
    if (!asBytes && !asUtf8) continue;
    if (name == e->d_name || utf8 == e->d_name) {
      best = e->d_name;
      bestAsUtf8 = asUtf8;
      break;
    }
    if (best.empty() || strcmp(e->d_name, best.c_str()) < 0) {
      best = e->d_name;
      bestAsUtf8 = asUtf8;
    }
  }
  closedir(d);
  *os2Name = best;
  if (bestAsUtf8) {
    // The entry's spelling back in the code page: its letters' case, the
    // rest as the name has it.
    *os2Name = name;
    for (size_t i = 0, j = 0; i < name.size() && j < best.size();) {
      size_t n = CpCharLength(name, i);
      if (n == 1 && (unsigned char)name[i] < 0x80) (*os2Name)[i] = best[j];
      i += n;
      j += 1;
      while (j < best.size() && ((unsigned char)best[j] & 0xC0) == 0x80) j++;
    }
  }
  return best;
}

// The map file beside the system profile, "" when that profile has no path.
std::string WpsDriveMapFile() {
  std::string profile = PrfProfilePath(HINI_SYSTEMPROFILE);
  return profile.empty() ? "" : WpsDirName(profile) + "/drives.map";
}

// The map file's text: only a regular file is read (a FIFO or a device
// there would hang the program or fill the memory), and no more of it than
// any map needs. Empty when there is no such file.
std::string WpsReadMapFile(const std::string& map) {
  constexpr size_t kMost = size_t(64) * 1024;
  int fd = open(map.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    ssize_t n;
    while (text.size() < kMost &&
           ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) text.append(buf, size_t(n));
  }
  close(fd);
  return text;
}

// The installation --root named (its real path): a map whose C: is that
// folder is --root's, not the user's own setting, in this process and in
// a program it starts with the same --root and the variable it set.
std::string& RootDir() {
  static std::string dir;
  return dir;
}

// The variable, when set and not empty, is the whole map.
const char* WpsDrivesSetting() {
  const char* env = getenv("TALVERIN_DRIVES");
  return env && *env ? env : nullptr;
}

}  // namespace

std::string WpsDriveMapSource() {
  if (WpsDrivesSetting())
    return !RootDir().empty() && WpsDriveFolder('C') == RootDir() ? "--root" : "TALVERIN_DRIVES";
  std::string map = WpsDriveMapFile();
  struct stat st;
  return !map.empty() && stat(map.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? map : "";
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
  std::istringstream in(WpsReadMapFile(map));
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
// why is given, *why says in a line where the path stops, and *cannotTell
// (when given) whether that was a folder or a name it could not look at.
bool WpsWalk(const char* path, std::string* hostPath, std::string* os2Path, std::string* why,
             bool* cannotTell = nullptr) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  auto unseen = [&fail, cannotTell](const std::string& text) {
    if (cannotTell) *cannotTell = true;
    return fail(text);
  };
  if (!path || !isalpha((unsigned char)path[0]) || path[1] != ':')
    return fail("the path does not start with a drive letter and a colon (C:\\...)");
  char letter = (char)toupper((unsigned char)path[0]);
  std::string drive = std::string(1, letter) + ":";
  std::string folder = WpsDriveFolder(letter);
  if (folder.empty())
    return fail("drive " + drive + " is not mapped (map it in drives.map or TALVERIN_DRIVES)");
  std::string root = WpsRealPath(folder);
  const int rootError = errno;  // before the conversion below sets its own
  // The texts are the windows': the host's folder in the code page.
  const std::string shown = CpFromHostText(CpQueryProcessCp(), folder);
  struct stat st;
  if (root.empty() && rootError == EACCES)
    return unseen("drive " + drive + " is mapped to " + shown +
                  ", which cannot be reached: " + strerror(EACCES));
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("drive " + drive + " is mapped to " + shown + ", which is not a folder");
  std::string where = " (drive " + drive + " is " + shown + ")";

  // The names, with "." dropped and ".." taken back; above the root fails.
  // A separator is never the trail byte of a double-byte character.
  std::vector<std::string> names;
  const std::string_view text(path);
  size_t at = 2;
  auto separator = [&](size_t i) { return text[i] == '\\' || text[i] == '/'; };
  while (at < text.size()) {
    while (at < text.size() && separator(at)) at++;
    size_t end = at;
    while (end < text.size() && !separator(end)) end += CpCharLength(text, end);
    std::string name(text.substr(at, end - at));
    at = end;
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
    std::string os2Name;
    std::string entry = WpsFindEntry(host, name, &os2Name);
    if (entry.empty()) {
      // st is the last step's: what the path has reached so far.
      if (!S_ISDIR(st.st_mode)) return fail(os2 + " is a file, not a folder");
      std::string folderShown = i == 0 ? drive + "\\" : os2;
      // A name is found without regard to case by listing the folder: in
      // one that cannot be listed, nothing is found, missing or not.
      if (DIR* d = opendir(host.c_str()))
        closedir(d);
      else
        return unseen(folderShown + " cannot be listed: " + strerror(errno));
      // A name before the last is a folder; the last is what was asked for.
      std::string kind = i + 1 < names.size() ? "folder " : "";
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      return fail("there is no " + kind + name + " in " + folderShown + where);
    }
    std::string next = (host == "/" ? "" : host) + "/" + entry;
    // Every step stays within the drive's folder, symbolic links resolved.
    std::string real = WpsRealPath(next);
    // A folder that can be listed but not passed through.
    if (real.empty() && errno == EACCES)
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      return unseen(os2 + "\\" + os2Name + " cannot be read: " + strerror(EACCES));
    if (real.empty() || !WpsInside(root, real))
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      return fail(os2 + "\\" + os2Name + " leads out of drive " + drive + where);
    host = next;
    os2 += "\\" + os2Name;
    if (stat(host.c_str(), &st) != 0) return unseen(os2 + " cannot be read");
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

std::string WpsWhyNotFound(const char* path, bool* cannotTell) {
  if (cannotTell) *cannotTell = false;
  std::string why;
  return WpsWalk(path, nullptr, nullptr, &why, cannotTell) ? std::string() : why;
}

ULONG WpsExplainPath(PCSZ pszPath, PSZ pszBuffer, ULONG cbBuffer) {
  std::string why = WpsWhyNotFound(pszPath);
  if (!pszBuffer || cbBuffer == 0) return ULONG(why.size());
  size_t n = CpCutLength(why, size_t(cbBuffer - 1));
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

namespace {

// The real path of name found in the folder real (a real path inside
// root), without regard to case; false with *error otherwise.
bool WpsFindInside(const std::string& root, const std::string& real, const std::string& name,
                   const std::string& shown, std::string* found, std::string* error) {
  std::string os2Name;
  std::string entry = WpsFindEntry(real, name, &os2Name);
  if (entry.empty()) {
    // Found by listing the folder: one that cannot be listed is not empty.
    DIR* d = opendir(real.c_str());
    if (!d) {
      *error = std::string(real == root ? "it" : "its OS2 folder") + " cannot be listed (" +
               strerror(errno) + ")";
      return false;
    }
    closedir(d);
    *error = "there is no " + shown + " in it";
    return false;
  }
  *found = WpsRealPath(real + "/" + entry);
  if (found->empty() || !WpsInside(root, *found)) {
    *error = shown + " leads out of it (a symbolic link), so it is not taken";
    return false;
  }
  return true;
}

}  // namespace

bool WpsUseRoot(const char* dir, std::string* error) {
  std::string head = std::string("--root ") + dir + ": ";
  std::string root = WpsRealPath(dir);
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *error = head + (root.empty() ? strerror(errno) : "not a folder");
    return false;
  }
  std::string os2, user, system;
  if (!WpsFindInside(root, root, "OS2", "OS2 folder", &os2, error) ||
      !WpsFindInside(root, os2, "OS2.INI", "OS2\\OS2.INI", &user, error) ||
      !WpsFindInside(root, os2, "OS2SYS.INI", "OS2\\OS2SYS.INI", &system, error)) {
    *error = head + *error + " (DIR is the root of drive C:, the folder that holds OS2)";
    return false;
  }
  for (const std::string* p : {&user, &system}) {
    if (stat(p->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      *error = head + *p + " is not a regular file";
      return false;
    }
  }
  // The map as it would be read beside this system profile, with C: added
  // unless it maps C: itself, then carried whole by the variable (a map
  // that needs nothing added is left where it is, so that it is shown as
  // the user's).
  const char* was = getenv("SYSTEM_INI");
  std::string wasValue = was ? was : "";
  setenv("SYSTEM_INI", system.c_str(), 1);
  std::string map, bad;
  bool addC = false;
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    std::string folder = WpsDriveFolder(letter);
    if (letter == 'C' && folder.empty()) {
      folder = root;
      addC = true;
    }
    if (folder.empty()) continue;
    // The variable's reader splits at ; and trims each folder.
    if (folder.find(';') != std::string::npos)
      bad = "holds a ;";
    else if (WpsTrim(folder) != folder)
      bad = "ends in a blank";
    if (!bad.empty()) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      bad = "the folder " + folder + " " + bad;
      break;
    }
    map += std::string(map.empty() ? "" : ";") + letter + "=" + folder;
  }
  if (!bad.empty()) {
    if (was)
      setenv("SYSTEM_INI", wasValue.c_str(), 1);
    else
      unsetenv("SYSTEM_INI");
    *error = head + bad + ", which TALVERIN_DRIVES cannot carry";
    return false;
  }
  setenv("USER_INI", user.c_str(), 1);
  if (addC) setenv("TALVERIN_DRIVES", map.c_str(), 1);
  RootDir() = root;
  return true;
}
