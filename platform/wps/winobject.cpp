// WinQueryObject and WinSetObjectData over the profiles' Workplace Shell
// records: the handles table of the system profile and the abstract object
// records of the user profile.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/prfstore.h"
#include "platform/wps/drives.h"
#include "platform/wps/handles.h"
#include "platform/wps/wpstest.h"

namespace {

// A table of records is written back in values of at most this many bytes,
// each holding whole records (the first one also the 4-byte header).
constexpr size_t kWpsBlockMax = 65535;

// The program's display-name walk (wpdata/names.cpp) reads these records
// too, with the same sizes, and stays a reader of its own: it is the
// program's code above the layer, which reaches the shell only through its
// calls. It is also meant to be lenient: it shows what it can and ends
// quietly at the first record it does not know. This reader appends to the
// table, and a record appended behind one of unknown kind, or behind one
// cut short, would never be reached by a walk or would be read as part of
// the damaged one; so it takes only a table of whole DRIV and NODE records,
// the byte after each name included. fuzz/wpdata/handlestable_fuzz.cpp
// checks that a path found here is the path the walk reads.
constexpr size_t kWpsDrivFixed = 20;  // signature and the 16 bytes before the text
constexpr size_t kWpsNodeFixed = 32;  // signature to the name length, inclusive

// What a read of the system profile found under one key, so that a write
// based on it can expect it still there (PrfExpectProfileData).
struct WpsRead {
  std::string app, key;
  bool present = false;
  std::string value;
};

// The handles table of the active handles application, as read.
struct WpsTable {
  std::string app;
  std::string bytes;               // BLOCK1 + BLOCK2 + ...
  std::vector<size_t> blockSizes;  // the size of each block, in order
  WpsHandlesTable parsed;
  std::vector<WpsRead> reads;  // every key the table was read from
};

USHORT WpsU16(const std::string& b, size_t at) {
  return (USHORT)((unsigned char)b[at] | ((unsigned char)b[at + 1] << 8));
}

void WpsPutU16(std::string* b, USHORT v) {
  b->push_back((char)(v & 0xFF));
  b->push_back((char)(v >> 8));
}

// Reads a value; with reads given, records what was found (a key that is
// not there too).
bool WpsReadValue(HINI hini, const char* app, const char* key, std::string* out,
                  std::vector<WpsRead>* reads = nullptr) {
  bool found = PrfQueryProfileValue(hini, app, key, out);
  if (reads) reads->push_back(WpsRead{app, key, found, found ? *out : std::string()});
  return found;
}

// The active handles application of the system profile, as the Workplace
// Shell names it. Read as the display-name lookup reads it (an empty value
// counts as none there), so that both see the same table.
std::string WpsHandlesApp(std::vector<WpsRead>* reads = nullptr) {
  std::string value;
  if (!WpsReadValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName", &value,
                    reads) ||
      value.empty()) {
    return "PM_Workplace:Handles";
  }
  size_t nul = value.find('\0');
  if (nul != std::string::npos) value.resize(nul);
  if (value.size() > 99) value.resize(99);
  return value;
}

// Reads and checks the whole table: every byte after the header must belong
// to a whole DRIV or NODE record. False, with the last error set, when a
// block cannot be read or the table does not parse; such a table is never
// written.
bool WpsLoadTable(WpsTable* t) {
  t->app = WpsHandlesApp(&t->reads);
  for (unsigned n = 1;; n++) {
    char key[16];
    snprintf(key, sizeof key, "BLOCK%u", n);
    ULONG size = 0;
    // The table ends at the first missing block; an empty one counts as
    // missing, as it does for the display-name lookup.
    if (!PrfQueryProfileSize(HINI_SYSTEMPROFILE, t->app.c_str(), key, &size) || size == 0) {
      std::string none;
      WpsReadValue(HINI_SYSTEMPROFILE, t->app.c_str(), key, &none, &t->reads);
      break;
    }
    std::string part;
    if (!WpsReadValue(HINI_SYSTEMPROFILE, t->app.c_str(), key, &part, &t->reads)) {
      PlatSetLastError(SEVERITY_ERROR, PMERR_INI_FILE_CORRUPT,
                       "WinQueryObject: cannot read the handles table",
                       (t->app + " " + key).c_str());
      return false;
    }
    t->bytes += part;
    t->blockSizes.push_back(part.size());
  }
  if (t->bytes.empty() && t->blockSizes.empty()) return true;  // no table yet

  std::string error;
  if (!WpsParseHandlesTable(t->bytes, &t->parsed, &error)) {
    PlatSetLastError(SEVERITY_ERROR, PMERR_INI_FILE_CORRUPT,
                     "WinQueryObject: the handles table is damaged",
                     (t->app + ": " + error).c_str());
    return false;
  }
  return true;
}

std::string WpsDrivRecord(const std::string& text) {
  std::string r = "DRIV";
  r.append(16, '\0');  // not read by the walk; zeros
  r += text;
  r.push_back('\0');
  return r;
}

std::string WpsNodeRecord(USHORT id, USHORT parent, const std::string& name) {
  std::string r = "NODE";
  WpsPutU16(&r, 0);  // not read by the walk; zeros
  WpsPutU16(&r, id);
  WpsPutU16(&r, parent);
  r.append(20, '\0');  // not read by the walk; zeros
  WpsPutU16(&r, (USHORT)name.size());
  r += name;
  r.push_back('\0');
  return r;
}

// Writes the records appended to the table: into the last block while it
// has room, then into new blocks, each of whole records. Stale blocks right
// above the new last one are removed first (they would join the table
// otherwise). All of it is one save, so that the profile holds the whole
// new table or the old one whatever happens. False, with nothing written,
// when a write fails.
bool WpsWriteAppended(const WpsTable& t, const std::vector<std::string>& records) {
  std::vector<std::string> blocks;
  size_t offset = 0;
  for (size_t size : t.blockSizes) {
    blocks.push_back(t.bytes.substr(offset, size));
    offset += size;
  }
  size_t firstChanged = blocks.size();
  if (blocks.empty()) {
    blocks.emplace_back(4, '\0');  // the header of a new table; not read by the walk
    firstChanged = 0;
  }
  for (const std::string& r : records) {
    if (blocks.back().size() + r.size() > kWpsBlockMax) {
      blocks.emplace_back();
    }
    if (blocks.size() - 1 < firstChanged) firstChanged = blocks.size() - 1;
    blocks.back() += r;
  }

  PrfBeginSave();
  // Blocks past the old end of the table were not part of it; those that
  // follow the new last block without a gap would join it now.
  if (blocks.size() > t.blockSizes.size()) {
    for (size_t n = blocks.size() + 1;; n++) {
      char key[32];
      snprintf(key, sizeof key, "BLOCK%zu", n);
      ULONG size = 0;
      if (!PrfQueryProfileSize(HINI_SYSTEMPROFILE, t.app.c_str(), key, &size)) break;
      if (!PrfWriteProfileData(HINI_SYSTEMPROFILE, t.app.c_str(), key, nullptr, 0)) {
        PrfEndSave(FALSE);
        return false;
      }
    }
  }
  for (size_t i = blocks.size(); i-- > firstChanged;) {
    char key[32];
    snprintf(key, sizeof key, "BLOCK%zu", i + 1);
    if (!PrfWriteProfileData(HINI_SYSTEMPROFILE, t.app.c_str(), key, blocks[i].data(),
                             (ULONG)blocks[i].size())) {
      PrfEndSave(FALSE);
      return false;
    }
  }
  return PrfEndSave(TRUE) != FALSE;
}

// The names of an OS/2 path, split where a backslash is a character of its
// own, never the trail byte of a double-byte character.
void WpsSplitPath(const std::string& os2Path, std::vector<std::string>* names) {
  size_t start = 0;
  while (start < os2Path.size()) {
    size_t end = start;
    while (end < os2Path.size() && os2Path[end] != '\\') end += CpCharLength(os2Path, end);
    if (end > start) names->push_back(os2Path.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

bool WpsParseHandlesTable(const std::string& b, WpsHandlesTable* t, std::string* error) {
  t->nodes.clear();
  t->drives.clear();
  size_t at = 4;
  auto damaged = [&](const char* what) {
    *error = std::string(what) + " at offset " + std::to_string(at);
    return false;
  };
  if (b.size() < 4) {
    at = 0;
    return damaged("no header");
  }
  while (at < b.size()) {
    if (at + 4 > b.size()) return damaged("a record crosses the end");
    if (strncasecmp(b.data() + at, "DRIV", 4) == 0) {
      size_t nul =
          at + kWpsDrivFixed < b.size() ? b.find('\0', at + kWpsDrivFixed) : std::string::npos;
      if (nul == std::string::npos) return damaged("a DRIV record crosses the end");
      t->drives.push_back(b.substr(at + kWpsDrivFixed, nul - at - kWpsDrivFixed));
      at = nul + 1;
    } else if (strncasecmp(b.data() + at, "NODE", 4) == 0) {
      if (at + kWpsNodeFixed > b.size()) return damaged("a NODE record crosses the end");
      USHORT n = WpsU16(b, at + 30);
      if (at + kWpsNodeFixed + n + 1 > b.size()) return damaged("a NODE record crosses the end");
      std::string name = b.substr(at + kWpsNodeFixed, n);
      size_t nul = name.find('\0');
      if (nul != std::string::npos) name.resize(nul);
      t->nodes.push_back(WpsHandleNode{at, WpsU16(b, at + 6), WpsU16(b, at + 8), name});
      at += kWpsNodeFixed + n + 1;
    } else {
      return damaged("a record of unknown kind");
    }
  }
  return true;
}

size_t WpsMatchPath(const WpsHandlesTable& t, const std::vector<std::string>& names, USHORT* id) {
  // Only the first record of an id is reached by a walk: a match through a
  // later one would give a handle that names another path.
  std::unordered_map<USHORT, const WpsHandleNode*> first;
  std::unordered_map<USHORT, std::vector<const WpsHandleNode*>> children;
  for (const WpsHandleNode& n : t.nodes) {
    if (first.emplace(n.id, &n).second && n.id != 0 && n.id != n.parent)
      children[n.parent].push_back(&n);
  }
  USHORT current = 0;
  size_t matched = 0;
  for (; matched < names.size(); matched++) {
    const WpsHandleNode* found = nullptr;
    auto it = children.find(current);
    if (it != children.end()) {
      for (const WpsHandleNode* c : it->second) {
        if (CpSameIgnoringCase(c->name, names[matched])) {
          found = c;
          break;
        }
      }
    }
    if (!found) break;
    current = found->id;
  }
  *id = current;
  return matched;
}

namespace {

// Looks the path up in the handles table and, when it is not there yet,
// appends its records in a save that lands only while the table is as it
// was read. *known tells that nothing needed writing. 0 with the last error
// set on failure; a conflict with another writer shows as
// PMERR_INI_CONFLICT from the save's end.
HOBJECT WpsQueryOrAdd(const std::vector<std::string>& names, PCSZ pszObjectID, bool* known) {
  *known = false;
  WpsTable t;
  if (!WpsLoadTable(&t)) return 0;
  USHORT current = 0;
  size_t i = WpsMatchPath(t.parsed, names, &current);
  if (i == names.size()) {
    *known = true;  // known already: nothing written
    return MAKEULONG(current, 3);
  }

  std::vector<bool> used(65536, false);
  size_t maxId = 0;
  for (const WpsHandleNode& n : t.parsed.nodes) {
    used[n.id] = true;
    if (n.id > maxId) maxId = n.id;
  }

  std::vector<std::string> records;
  if (i == 0) {
    bool hasDrive = false;
    for (const std::string& d : t.parsed.drives)
      hasDrive |= strcasecmp(d.c_str(), names[0].c_str()) == 0;
    if (!hasDrive) records.push_back(WpsDrivRecord(names[0]));
  }
  size_t nextId = maxId + 1;
  for (; i < names.size(); i++) {
    if (nextId > 0xFFFF || used[nextId]) {
      // The ids above the highest are used up: the lowest free one.
      nextId = 1;
      while (nextId <= 0xFFFF && used[nextId]) nextId++;
      if (nextId > 0xFFFF) {
        PlatSetLastError(SEVERITY_ERROR, WPERR_INVALID_OBJECT,
                         "WinQueryObject: the handles table is full", pszObjectID);
        return 0;
      }
    }
    USHORT id = (USHORT)nextId;
    records.push_back(WpsNodeRecord(id, current, names[i]));
    used[id] = true;
    current = id;
    nextId++;
  }
  // The new id is free only in the table as read: another program that
  // adds a path at the same time must not give its own file the same one.
  for (const WpsRead& r : t.reads)
    PrfExpectProfileData(HINI_SYSTEMPROFILE, r.app.c_str(), r.key.c_str(),
                         r.present ? r.value.data() : nullptr, ULONG(r.value.size()));
  if (!WpsWriteAppended(t, records)) return 0;
  return MAKEULONG(current, 3);
}

}  // namespace

// A path that is new to the table gets its records in one step against
// other writers: read, allocated and written in a save that expects the
// table as read, tried again when another program's change came between.
// Inside an enclosing save the expectation goes with it, and a conflict
// shows when that save ends.
HOBJECT WinQueryObject(PCSZ pszObjectID) {
  std::string os2Path;
  if (!pszObjectID || !WpsMapPath(pszObjectID, nullptr, &os2Path)) {
    PlatSetLastError(SEVERITY_ERROR, WPERR_INVALID_OBJECT,
                     "WinQueryObject: no such file or directory",
                     pszObjectID ? pszObjectID : "(null)");
    return 0;
  }
  std::vector<std::string> names;  // "C:", then the path's names
  WpsSplitPath(os2Path, &names);
  constexpr int kTries = 50;
  for (int tries = 1;; ++tries) {
    PrfBeginSave();
    bool known = false;
    HOBJECT h = WpsQueryOrAdd(names, pszObjectID, &known);
    if (!h || known) {
      PrfEndSave(FALSE);
      return h;
    }
    if (PrfEndSave(TRUE)) return h;
    if (ERRORIDERROR(PlatQueryLastError().id) != PMERR_INI_CONFLICT || tries == kTries) return 0;
    // Another writer of the table came first: a moment, then read it again.
    usleep(1000 * (1 + (unsigned)(tries * 7919 + getpid()) % 10));
  }
}

namespace {
ULONG probeCalls = 0;
bool probeForced = false;
BOOL probeResult = FALSE;
USHORT probeError = 0;
}  // namespace

void WpsTestForceSetObjectData(BOOL result, USHORT errorCode) {
  probeForced = true;
  probeResult = result;
  probeError = errorCode;
}

void WpsTestResetSetObjectData() {
  probeForced = false;
  probeCalls = 0;
}

ULONG WpsTestSetObjectDataCalls() {
  return probeCalls;
}

BOOL WinSetObjectData(HOBJECT hObject, PCSZ pszSetupString) {
  probeCalls++;
  if (probeForced) {
    if (!probeResult) PlatSetLastError(SEVERITY_ERROR, probeError, "WinSetObjectData: forced", "");
    return probeResult;
  }
  USHORT cls = HIUSHORT(hObject);
  ULONG version[2] = {20, 45};
  DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, version, sizeof version);
  // A later shell files abstract objects under class 2; 2.0 under class 1.
  USHORT abstractClass = (version[1] & 0xFF) != 0 ? 2 : 1;
  bool exists = false;
  if (cls == abstractClass) {
    char key[8];
    snprintf(key, sizeof key, "%X", (unsigned)LOUSHORT(hObject));
    ULONG size = 0;
    exists = PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", key, &size);
  } else if (cls == 3) {
    WpsTable t;
    if (WpsLoadTable(&t)) {
      for (const WpsHandleNode& n : t.parsed.nodes) exists |= n.id == LOUSHORT(hObject);
    }
  }
  if (!exists) {
    char handle[16];
    snprintf(handle, sizeof handle, "%lX", (unsigned long)hObject);
    PlatSetLastError(SEVERITY_ERROR, WPERR_INVALID_OBJECT, "WinSetObjectData: no such object",
                     handle);
    return FALSE;
  }
  // The setup string's keys are the object's business; one it does not
  // know changes nothing, as on the shell.
  (void)pszSetupString;
  return TRUE;
}
