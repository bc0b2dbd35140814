// The demo profile pair, built with the store's own model and serializer
// and the record layouts the Workplace Shell reads.
#include "platform/wps/demo.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os2def.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prfpaths.h"
#include "platform/wps.h"

namespace {

// Builds a pair of profiles as IniFile models and writes them to a folder, together with a small
// drive_c tree and a drive map. The helpers append little-endian fields to strings, which nest
// from item to class block to object record, and, for the handles table, from node to block. The
// file helpers then put each result in place under a name not yet taken. errno is the state they
// share: DemoFail adds its text to the message, so callers clear it before a step that might fail
// without setting it.
void DemoU16(std::string* b, unsigned v) {
  b->push_back((char)(v & 0xFF));
  b->push_back((char)((v >> 8) & 0xFF));
}

void DemoU32(std::string* b, unsigned long v) {
  for (int i = 0; i < 4; i++) b->push_back((char)((v >> (8 * i)) & 0xFF));
}

// ---- abstract object records

std::string DemoItem(unsigned word, unsigned tag, const std::string& data) {
  // The size field counts the data alone, not the six header bytes. DemoItem(2, 1,
  // DemoText("Printer")) gives 02 00 01 00 08 00 and then eight bytes, the NUL included. The field
  // has 16 bits, so data must stay below 65536 bytes.
  std::string r;
  DemoU16(&r, word);
  DemoU16(&r, tag);
  DemoU16(&r, (unsigned)data.size());
  return r + data;
}

std::string DemoClassBlock(const std::string& name, const std::string& items) {
  std::string r;
  DemoU16(&r, 0);  // not read
  // Counts the items only; the name and its NUL lie between this field and the items. A WPObject
  // block with one 4-byte item has 10 here and is 4 + 9 + 10 = 23 bytes long.
  DemoU16(&r, (unsigned)items.size());
  r += name;
  r.push_back('\0');
  return r + items;
}

std::string DemoRecord(const std::string& objectClass, const std::string& blocks) {
  std::string body = objectClass;
  body.push_back('\0');
  body.append(16, '\0');  // not read
  body += blocks;
  std::string r;
  // The length includes its own four bytes, so it equals the size of the whole returned string.
  DemoU32(&r, 4 + body.size());  // the class blocks end with the record
  return r + body;
}

// Adding the character '\0', not a string literal, makes the terminator part of the string's size,
// and so of the item sizes computed from it.
std::string DemoText(const char* s) {
  return std::string(s) + '\0';
}

// A program object: a WPObject block with an item of tag 1 of its own (which
// must not be taken for the title), the title in WPAbstract, and the
// program's path in WPProgram.
std::string DemoProgram(const char* title, const char* path) {
  // The explicit length 4 keeps the zero bytes; without it the string would end after \x01.
  std::string abstractItems = DemoItem(3, 11, std::string("\x01\x00\x00\x00", 4));
  // With a null title the item is left out altogether, so the record's only item of tag 1 is the
  // one in WPObject.
  if (title) abstractItems = DemoItem(2, 1, DemoText(title)) + abstractItems;
  return DemoRecord("WPProgram",
                    DemoClassBlock("WPObject", DemoItem(1, 1, std::string("\x10\x00\x00\x00", 4))) +
                        DemoClassBlock("WPAbstract", abstractItems) +
                        DemoClassBlock("WPProgram", DemoItem(4, 2, DemoText(path))));
}

std::string DemoOther(const char* objectClass, const char* title) {
  return DemoRecord(objectClass,
                    DemoClassBlock("WPObject", DemoItem(1, 1, std::string("\x10\x00\x00\x00", 4))) +
                        DemoClassBlock("WPAbstract", DemoItem(2, 1, DemoText(title))));
}

// ---- the handles table

std::string DemoDriv(const char* text) {
  std::string r = "DRIV";
  r.append(16, '\0');
  return r + DemoText(text);
}

std::string DemoNode(unsigned id, unsigned parent, const char* name) {
  // The fixed part is 32 bytes, then come the name and its NUL. Unlike DemoItem's size, the length
  // field leaves the NUL out: "OS2" stores 3 and the node takes 36 bytes.
  std::string r = "NODE";
  DemoU16(&r, 0);
  DemoU16(&r, id);
  DemoU16(&r, parent);
  r.append(20, '\0');
  DemoU16(&r, (unsigned)strlen(name));
  return r + DemoText(name);
}

std::string DemoHandles(const std::vector<unsigned>& handles) {
  std::string v;
  // Handles are written in decimal, each closed by a NUL: {0x202A1, 0x30003} becomes "131745",
  // NUL, "196611", NUL. Nothing further marks the end of a list that has entries.
  for (unsigned h : handles) v += DemoText(std::to_string(h).c_str());
  if (handles.empty()) v.push_back('\0');  // an empty list is one NUL
  return v;
}

struct DemoAssoc {
  const char* name;
  std::vector<unsigned> handles;
};

// The low digits are the object's key in DemoUserProfile, 0x202A1 for "2A1", so both must change
// together. demo.h repeats some of these values for tests.
constexpr unsigned kEditor = 0x202A1, kEpm = 0x202A2, kIconEd = 0x202A3, kBrowser = 0x202A4,
                   kNoTitle = 0x202A5, kViewer = 0x202A6;
// The low 16 bits are a node id from DemoSystemProfile: 0x3000A is node 10, HTMLVIEW.EXE. kMissing
// would need node 77, which neither block has.
constexpr unsigned kEExe = 0x30003, kEpmExe = 0x30004, kIconExe = 0x30005, kCmdExe = 0x30006,
                   kViewerExe = 0x30008, kHtmlExe = 0x3000A, kMissing = 0x3004D;

// The lists cover the cases a reader meets: empty ones, a handle without a node, an untitled
// object, and under "Bitmap" both a program object and a file handle that lead to VIEWER.EXE.
const DemoAssoc kDemoTypes[] = {
    {"Plain Text", {kEditor, kEpm, kEExe}},
    {"C Code", {kEpm, kEpmExe}},
    {"OS/2 Command File", {kEditor, kCmdExe}},
    {"DOS Command File", {}},
    {"Bitmap", {kIconEd, kViewerExe, kViewer}},
    {"HTML", {kBrowser, kHtmlExe}},
    {"Icon", {kIconEd, kIconExe}},
    {"Executable", {}},
    {"Metafile", {kViewer}},
    {"REXX Program", {kEditor, kMissing}},
    {"Makefile", {kNoTitle, kEpm}},
    {"Binary Data", {}},
};

const DemoAssoc kDemoFilters[] = {
    {"*.TXT", {kEditor, kEExe}},
    {"*.C", {kEpm, kEpmExe}},
    {"*.H", {kEpm}},
    {"*.CMD", {kEditor, kCmdExe}},
    {"*.BMP", {kIconEd, kViewerExe}},
    {"*.HTM", {kBrowser, kHtmlExe}},
    {"*.HTML", {kBrowser}},
    {"README", {kEditor}},
    {"*.ICO", {kIconEd, kIconExe}},
    {"*.DOC", {}},
    {"MAKEFILE", {kEpm}},
    {"*.LOG", {}},
};

// The files of drive C:; those named by the handles table and a few that a
// user can add by path or try as a refusal.
const char* const kDemoFiles[] = {
    "OS2/E.EXE",        "OS2/EPM.EXE",     "OS2/ICONEDIT.EXE",   "OS2/CMD.EXE",
    "TOOLS/VIEWER.EXE", "TOOLS/BUILD.CMD", "TOOLS/HTMLVIEW.EXE", "TOOLS/ZIP.EXE",
    "TOOLS/NOTES.TXT",  "APPS/PAINT.EXE",  "README.TXT",         "CONFIG.SYS",
};

IniFile DemoUserProfile() {
  IniFile f;
  for (const DemoAssoc& a : kDemoTypes)
    IniSetValue(f, WPS_ASSOC_TYPE_APP, a.name, DemoHandles(a.handles));
  for (const DemoAssoc& a : kDemoFilters)
    IniSetValue(f, WPS_ASSOC_FILTER_APP, a.name, DemoHandles(a.handles));
  const char* app = "PM_Abstract:Objects";
  IniSetValue(f, app, "2A1", DemoProgram("System Editor", "C:\\OS2\\E.EXE"));
  IniSetValue(f, app, "2A2", DemoProgram("Enhanced Editor", "C:\\OS2\\EPM.EXE"));
  IniSetValue(f, app, "2A3", DemoProgram("Icon Editor", "C:\\OS2\\ICONEDIT.EXE"));
  IniSetValue(f, app, "2A4", DemoProgram("Web\nBrowser", "C:\\TOOLS\\HTMLVIEW.EXE"));
  IniSetValue(f, app, "2A5", DemoProgram(nullptr, "C:\\TOOLS\\BUILD.CMD"));
  IniSetValue(f, app, "2A6", DemoProgram("Picture Viewer", "C:\\TOOLS\\VIEWER.EXE"));
  IniSetValue(f, app, "2A7", DemoProgram("OS/2 Window", "C:\\OS2\\CMD.EXE"));
  IniSetValue(f, app, "2B0", DemoOther("WPPrinter", "Printer"));
  IniSetValue(f, app, "2B1", DemoOther("WPShredder", "Shredder"));
  IniSetValue(f, app, "2B2", DemoOther("WPClock", "System Clock"));
  return f;
}

IniFile DemoSystemProfile() {
  IniFile f;
  // This value names the application that holds the table in use, so it must match the one BLOCK1
  // and BLOCK2 are stored under below.
  IniSetValue(f, "PM_Workplace:ActiveHandles", "HandlesAppName", DemoText("PM_Workplace:Handles0"));
  std::string header(4, '\0');
  std::string block1 = header + DemoDriv("C:") + DemoNode(1, 0, "C:") + DemoNode(2, 1, "OS2") +
                       DemoNode(3, 2, "E.EXE") + DemoNode(4, 2, "EPM.EXE") +
                       DemoNode(5, 2, "ICONEDIT.EXE") + DemoNode(6, 2, "CMD.EXE");
  // BLOCK2 has no header or DRIV entry, and node 7 hangs from node 1 in BLOCK1, so the two only
  // make sense read as one table. Handle 0x30008 goes from node 8 to 7 to 1, which gives
  // C:\TOOLS\VIEWER.EXE.
  std::string block2 = DemoNode(7, 1, "TOOLS") + DemoNode(8, 7, "VIEWER.EXE") +
                       DemoNode(9, 7, "BUILD.CMD") + DemoNode(10, 7, "HTMLVIEW.EXE");
  IniSetValue(f, "PM_Workplace:Handles0", "BLOCK1", block1);
  IniSetValue(f, "PM_Workplace:Handles0", "BLOCK2", block2);
  // The shell keeps a second, inactive copy; an older one here.
  IniSetValue(f, "PM_Workplace:Handles1", "BLOCK1",
              header + DemoDriv("C:") + DemoNode(1, 0, "C:") + DemoNode(2, 1, "OS2"));
  return f;
}

bool DemoFail(std::string* error, const std::string& what) {
  if (error) *error = what + (errno ? std::string(": ") + strerror(errno) : std::string());
  return false;
}

bool DemoMakeDirs(const std::string& path) {
  std::string p;
  size_t start = 0;
  // Makes every prefix in turn: "/home/u" yields "", which is skipped, then "/home" and "/home/u".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    p = path.substr(0, end);
    if (!p.empty() && mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return false;
    start = end + 1;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so the full path is checked
  // to be a directory. An empty path fails here.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Flushing a file does not cover its directory entry, so the folder is flushed too. Failure is
// ignored, since the file is already in place.
void DemoSyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

bool DemoExistsPath(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link counts as an existing name.
  return lstat(path.c_str(), &st) == 0;
}

// Writes bytes as a new file: to a temporary file in the same folder,
// flushed, then linked under its name, which fails when the name exists.
bool DemoWriteNew(const std::string& folder, const std::string& name, const std::string& bytes,
                  std::string* error) {
  std::string path = folder + "/" + name;
  // The same folder means the same file system, which both link and rename require.
  std::string tmp = path + ".XXXXXX";
  // mkstemp writes the chosen name into its argument, so it needs a writable buffer ending in NUL.
  std::vector<char> tmpl(tmp.begin(), tmp.end());
  tmpl.push_back('\0');
  errno = 0;
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return DemoFail(error, "cannot create a file in " + folder);
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, or the loop might never end.
    if (n <= 0)
      ok = false;
    else
      done += (size_t)n;
  }
  // mkstemp creates the file for its owner alone; this opens it for reading by others.
  fchmod(fd, 0644);
  if (ok && fsync(fd) != 0) ok = false;
  // Closes after a failed write as well, and catches an error reported only at close.
  if (close(fd) != 0) ok = false;
  // link() puts the file in place only where no file of that name exists;
  // a file system without hard links gets a rename after a check instead.
  bool renamed = false;
  if (ok && link(tmpl.data(), path.c_str()) != 0) {
    // EEXIST is not among these codes, so a name already taken ends in failure and not in a
    // rename.
    renamed = (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) && !DemoExistsPath(path) &&
              rename(tmpl.data(), path.c_str()) == 0;
    ok = renamed;
  }
  // unlink can change errno, and the message below needs the code of the step that failed.
  int saved = errno;
  // After a successful link the file has two names and this drops the temporary one; after a
  // rename that name is already gone.
  if (!renamed) unlink(tmpl.data());
  errno = saved;
  if (!ok) return DemoFail(error, "cannot write " + path);
  DemoSyncFolder(folder);
  return true;
}

bool DemoWriteProfile(const std::string& folder, const char* name, const IniFile& model,
                      std::string* error) {
  std::string bytes;
  errno = 0;
  if (!IniSerialize(model, &bytes)) return DemoFail(error, std::string("cannot build ") + name);
  return DemoWriteNew(folder, name, bytes, error);
}

bool DemoExists(const std::string& path) {
  return DemoExistsPath(path);
}

}  // namespace

bool WpsWriteDemoProfiles(const std::string& folder, std::string* error) {
  errno = 0;
  if (folder.empty() || !DemoMakeDirs(folder)) return DemoFail(error, "cannot create " + folder);
  // Both names are checked before any file is written, so a refusal leaves no half-made demo
  // behind.
  for (const char* name : {"OS2.INI", "OS2SYS.INI"}) {
    if (DemoExists(folder + "/" + name)) {
      // DemoMakeDirs may have left EEXIST in errno, which DemoFail would otherwise append.
      errno = 0;
      return DemoFail(error, folder + "/" + name + " exists already");
    }
  }
  for (const char* file : kDemoFiles) {
    std::string rel = file;
    // "OS2/E.EXE" splits into the folder drive_c/OS2 and the name E.EXE; "README.TXT" has no slash
    // and goes straight into drive_c.
    size_t slash = rel.rfind('/');
    std::string dir =
        folder + "/drive_c" + (slash == std::string::npos ? "" : "/" + rel.substr(0, slash));
    std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    errno = 0;
    if (!DemoMakeDirs(dir)) return DemoFail(error, "cannot create " + dir);
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a few files, at a first start
    if (DemoExists(dir + "/" + base)) continue;
    std::string os2 = "C:\\" + rel;
    for (char& c : os2) c = c == '/' ? '\\' : c;
    if (!DemoWriteNew(dir, base, "Talverin demo file, standing in for " + os2 + "\n", error))
      return false;
  }
  if (!DemoExists(folder + "/drives.map") &&
      !DemoWriteNew(folder, "drives.map",
                    "# The drive map: each line maps a drive letter to a host folder;\n"
                    "# a relative folder is taken from this file's folder.\n"
                    "C=drive_c\n",
                    error)) {
    return false;
  }
  // The profiles come last: if a program file or the map fails, the folder still has no .INI from
  // this run, so the next start tries again and keeps the files already made.
  if (!DemoWriteProfile(folder, "OS2SYS.INI", DemoSystemProfile(), error)) return false;
  return DemoWriteProfile(folder, "OS2.INI", DemoUserProfile(), error);
}

bool WpsEnsureDemoProfiles(std::string* error) {
  const char* user = getenv("USER_INI");
  const char* system = getenv("SYSTEM_INI");
  // One variable with a value is enough to leave everything alone. True here means that nothing
  // went wrong, not that a demo was written.
  if ((user && *user) || (system && *system)) return true;
  // Looking only: nothing is made, not even the demo.
  if (PrfReadOnlyRequested()) return true;
  std::string folder = PrfDataFolder();
  if (folder.empty()) {
    if (error) *error = "no data folder (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  // A folder that cannot be opened, such as one not made yet, counts as holding no profile, and
  // the writer below creates it or reports why it cannot.
  if (DIR* d = opendir(folder.c_str())) {
    bool profile = false;
    while (struct dirent* e = readdir(d)) {
      size_t n = strlen(e->d_name);
      // The name must be longer than the suffix, so a file called just ".INI" does not count.
      // Temporary names such as OS2.INI.XXXXXX do not end in .INI and are not taken for a profile
      // either.
      if (n > 4 && strcasecmp(e->d_name + n - 4, ".INI") == 0) profile = true;
    }
    closedir(d);
    if (profile) return true;
  }
  return WpsWriteDemoProfiles(folder, error);
}
