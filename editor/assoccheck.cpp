/*
 * Checks the entries of the type and filter tables against the user profile, the handles table and
 * the mapped drives, then words the findings or prunes by them. FindAssocProblems walks both
 * tables and appends AssocFinding records, looking handles up through the caller's cache. The
 * wording functions work from those records alone and pass profile and host text through the
 * caller's AssocWording. FindDeadAssociations picks the prunable findings, AssocPruneRefusal says
 * whether pruning must stop, and RemoveDeadAssociations changes the tables. The picked list points
 * into the findings vector, which in turn points to tables and entries, so the vector must stay
 * unchanged until the removal is done.
 */
#include "editor/assoccheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/assocorder.h"
#include "editor/assocrules.h"
#include "editor/assoctable.h"
#include "platform/wps/drives.h"
#include "platform/wps/handles.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"

namespace {

// Room for any OS/2 path (the display name holds only 199 characters).
const USHORT kPathBuffer = 4096;

// Indexed by the ASSOCFIND_ kind, so the order here must follow the constants; the assertion below
// checks only the number of names.
const PCSZ kFindingNames[] = {
    "no-object",   "missing-file",     "unmapped-drive",        "unseen-file",
    "not-program", "duplicate",        "no-programs",           "bad-value",
    "unreadable",  "no-handles-table", "damaged-handles-table",
};
static_assert(sizeof kFindingNames / sizeof kFindingNames[0] == ASSOCFIND_KINDS,
              "one name per kind of finding");

// True when the user profile holds a record for the abstract handle, read
// or not: GetProfileData gives none both when there is no record and when
// it cannot read the one there (which it reports).
bool RecordIsThere(HOBJECT h) {
  // Only the low 16 bits of the handle form the key, in upper-case hex without padding: 0x2ABCD
  // gives "ABCD". Four digits and the NUL fit easily.
  char key[8];
  snprintf(key, sizeof key, "%X", (unsigned)LOUSHORT(h));
  ULONG cb = 0;
  // Asking for the size does not read the data, so a record that cannot be read still counts as
  // there.
  return PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", key, &cb) != FALSE;
}

// Whether path lookups can be trusted: ASSOCFIND_KINDS when they can, else
// the kind that says why. A system profile without a handles table, or with
// one that does not parse whole, leaves file-system handles unresolved that
// may well name files.
ULONG HandlesTableKind(AssocFinding* f) {
  ULONG cb = 0;
  const BYTE* block = QueryHandlesBlock(HINI_SYSTEMPROFILE, &cb);
  char app[100];
  GetHandlesAppName(HINI_SYSTEMPROFILE, app, sizeof app);
  // Set before the first return, because the wording of both a missing and a damaged table names
  // this application.
  f->text = app;
  if (!block) return ASSOCFIND_NO_HANDLES_TABLE;
  WpsHandlesTable parsed;
  if (!WpsParseHandlesTable(std::string((const char*)block, cb), &parsed, &f->error))
    return ASSOCFIND_DAMAGED_HANDLES_TABLE;
  // One past the last kind, so it is no finding: the caller must test for it before using it as a
  // kind.
  return ASSOCFIND_KINDS;
}

// What is wrong with an entry's value as the profile holds it: what the
// lenient reader drops or reads differently from what a save writes, or a
// handle no object can have. Nothing when the value is exactly the list a
// save would write.
void CheckValue(const AssocTable* table, const AssocEntry* e, std::vector<AssocFinding>* out) {
  // The test is a round trip: the raw bytes are parsed, the handles are formatted again, and the
  // two byte strings must be equal. At most one finding is added for each entry.
  AssocFinding f;
  f.table = table;
  f.entry = e;
  f.kind = ASSOCFIND_BAD_VALUE;
  ULONG cb = 0;
  PBYTE raw = GetProfileData(table->app, AssocEntryKey(e), HINI_USERPROFILE, &cb);
  if (!raw) {
    f.reason = ASSOCWHY_VALUE_UNREAD;
    out->push_back(f);
    return;
  }
  // The first call, without a buffer, only counts; the second fills the array, which has at least
  // one element so that it has a valid address even for no handles.
  ULONG count = ParseAssocValue(raw, cb, nullptr);
  std::vector<HOBJECT> handles(count ? count : 1);
  ParseAssocValue(raw, cb, handles.data());
  std::string canon(count * ASSOC_HANDLE_TEXT_MAX + 1, '\0');
  // Cut to the length written, or the unused zero bytes of the buffer would make every comparison
  // fail.
  canon.resize(FormatAssocValue(handles.data(), count, (PBYTE)canon.data(), (ULONG)canon.size()));
  std::string value((const char*)raw, cb);
  free(raw);
  if (value != canon) {
    // The value begins with the whole canonical list and goes on: 11 bytes against a canonical 8
    // give 3 ignored. A count of zero is kept out, as there is then no list for bytes to trail.
    if (count > 0 && value.size() > canon.size() && value.compare(0, canon.size(), canon) == 0) {
      f.reason = ASSOCWHY_TRAILING;
      f.ignored = (ULONG)(value.size() - canon.size());
      f.handles = count;
    } else if (count == 0) {
      f.reason = value.empty() ? ASSOCWHY_EMPTY : ASSOCWHY_NO_HANDLE;
    } else {
      f.reason = ASSOCWHY_NOT_PLAIN;
    }
    out->push_back(f);
    return;
  }
  for (ULONG i = 0; i < count; i++) {
    // Reached only by a value in canonical form. A handle with its top bit set turns negative as a
    // LONG; the first one is reported, with its position counted from 1.
    if ((LONG)handles[i] < 0) {
      f.reason = ASSOCWHY_NEGATIVE;
      f.first = i + 1;
      f.text = std::to_string((long)(LONG)handles[i]);
      out->push_back(f);
      return;
    }
  }
}

// Adds the finding about the value first, then those about the handles in list order;
// FindDeadAssociations relies on this. The value is read from the profile, while count and handles
// come from the entry in memory. One handle can give several findings, such as a duplicate whose
// file is also missing.
void CheckEntry(const AssocTable* table, const AssocEntry* e, BOOL strict, AssocObjectCache* cache,
                std::vector<AssocFinding>* out) {
  CheckValue(table, e, out);
  if (e->count == 0) {
    AssocFinding f;
    f.table = table;
    f.entry = e;
    f.kind = ASSOCFIND_NO_PROGRAMS;
    // The finding is added either way; strict decides only whether it counts as a problem.
    f.problem = strict;
    out->push_back(f);
  }
  for (ULONG i = 0; i < e->count; i++) {
    HOBJECT h = e->handles[i];
    // The returned reference points into the vector, so its fields must be filled in before the
    // next finding is added, which may move the elements.
    auto add = [&](ULONG kind, ULONG reason) -> AssocFinding& {
      AssocFinding f;
      f.table = table;
      f.entry = e;
      f.position = i + 1;
      f.handle = h;
      f.kind = kind;
      f.reason = reason;
      out->push_back(f);
      return out->back();
    };
    // Looks only at earlier positions and stops at the first match: in A, B, A the third handle
    // gets position 3 and first 1. The repeated handle is still resolved below.
    for (ULONG j = 0; j < i; j++) {
      if (e->handles[j] == h) {
        add(ASSOCFIND_DUPLICATE, ASSOCWHY_NONE).first = j + 1;
        break;
      }
    }
    // Found in the value's check: no object has such a handle.
    if ((LONG)h < 0) continue;
    const AssocObject& o = ResolveAssocObject(cache, h);
    // Must come before the test of exists: a record that is there but cannot be read has exists
    // unset, and would otherwise be reported as no object and become prunable.
    if (o.unreadable) {
      AssocFinding& f =
          add(ASSOCFIND_UNREADABLE, o.exists ? ASSOCWHY_CUT_SHORT : ASSOCWHY_READ_FAILED);
      f.recordLength = o.recordLength;
    } else if (!o.exists) {
      add(ASSOCFIND_NO_OBJECT, o.fs ? ASSOCWHY_FILE : ASSOCWHY_OBJECT);
    } else if (!o.program) {
      AssocFinding& f = add(ASSOCFIND_NOT_PROGRAM, o.fs ? ASSOCWHY_FILE : ASSOCWHY_OBJECT);
      if (o.fs) {
        f.path = o.path;
      } else {
        f.text = o.cls;
        if (o.named) f.title = o.name;
      }
    }
    // Files that are not programs are looked for too. A path without a drive letter and colon,
    // such as a network path, has no drive to check and is left alone.
    if (o.fs && o.exists) {
      bool drive = o.path.size() >= 2 && isalpha((unsigned char)o.path[0]) && o.path[1] == ':';
      if (!drive) continue;
      char letter = (char)toupper((unsigned char)o.path[0]);
      std::string folder = WpsDriveFolder(letter);
      if (folder.empty()) {
        AssocFinding& f = add(ASSOCFIND_UNMAPPED_DRIVE, ASSOCWHY_NONE);
        f.drive = letter;
        f.path = o.path;
      } else {
        FILESTATUS3 st;
        if (DosQueryPathInfo(o.path.c_str(), FIL_STANDARD, &st, sizeof st) != NO_ERROR) {
          // A folder that cannot be listed hides its files: not missing,
          // and so never pruned as missing.
          bool cannotTell = false;
          std::string why = WpsWhyNotFound(o.path.c_str(), &cannotTell);
          AssocFinding& f =
              add(cannotTell ? ASSOCFIND_UNSEEN_FILE : ASSOCFIND_MISSING_FILE, ASSOCWHY_NONE);
          f.drive = letter;
          f.path = o.path;
          f.folder = folder;
          if (cannotTell) f.error = why;
        }
      }
    }
  }
}

}  // namespace

// Failed lookups are cached like successful ones, so a handle shared by many entries is resolved
// once, and later changes to the profiles are not seen through the same cache.
const AssocObject& ResolveAssocObject(AssocObjectCache* cache, HOBJECT h) {
  auto it = cache->find(h);
  if (it != cache->end()) return it->second;
  AssocObject o;
  o.fs = IsFileSystemHandle(h);
  char name[CCH_OBJECTNAME] = "";
  if (o.fs) {
    o.named = GetObjectName(h, name, sizeof name);
    std::vector<char> path(kPathBuffer, '\0');
    o.exists = GetPathFromHandle(HINI_SYSTEMPROFILE, h, path.data(), kPathBuffer);
    if (o.exists) o.path = path.data();
    o.program = o.exists && IsProgramPath(o.path.c_str());
  } else {
    // GetObjectName's two steps, the record kept for its class.
    ULONG cb = 0;
    PBYTE record = GetObjectRecord(h, &cb);
    if (record) {
      o.exists = TRUE;
      o.recordLength = cb;
      o.named = GetObjectTitle(record, cb, name, sizeof name) != 0;
      char cls[64];
      // A record of 2 or 4 bytes, or one whose class name has no NUL, is
      // no object of any class.
      o.unreadable = !GetRecordClassName(record, cb, cls, sizeof cls);
      o.cls = cls;
      o.program = IsProgramRecord(record, cb);
      free(record);
    } else {
      // No record came back: this tells one that cannot be read from one that is absent. In both
      // cases exists is not set.
      o.unreadable = RecordIsThere(h);
    }
  }
  if (o.named) o.name = name;
  return cache->emplace(h, std::move(o)).first->second;
}

// A kind out of range, ASSOCFIND_KINDS included, gives an empty string.
PCSZ AssocFindingName(ULONG kind) {
  return kind < ASSOCFIND_KINDS ? kFindingNames[kind] : "";
}

// Calls pfnEntry, when given, before each entry is checked, and once more with null pointers after
// the last. Findings already in the vector are kept.
void FindAssocProblems(const AssocTable* types, const AssocTable* filters, BOOL strict,
                       AssocObjectCache* cache, std::vector<AssocFinding>* out,
                       PFNCHECKENTRY pfnEntry, PVOID pUser) {
  size_t start = out->size();
  bool anyFs = false;
  for (const AssocTable* table : {types, filters}) {
    for (const AssocEntry* e : SortedAssocEntries(table)) {
      if (pfnEntry) pfnEntry(table, e, pUser);
      CheckEntry(table, e, strict, cache, out);
      for (ULONG i = 0; i < e->count; i++) anyFs |= IsFileSystemHandle(e->handles[i]) != 0;
    }
  }
  if (pfnEntry) pfnEntry(nullptr, nullptr, pUser);
  AssocFinding f;
  f.kind = HandlesTableKind(&f);
  // A damaged table is always reported, a missing one only when some entry uses a file-system
  // handle. It goes in front of this call's findings, and FindDeadAssociations looks for it only
  // at index 0, so the vector must be empty before the call if the list is meant for pruning.
  if (f.kind == ASSOCFIND_DAMAGED_HANDLES_TABLE || (f.kind == ASSOCFIND_NO_HANDLES_TABLE && anyFs))
    out->insert(out->begin() + (long)start, f);
}

namespace {

std::string CheckPlural(ULONG n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words of a finding about an entry or a handle, after the entry and
// the handle are named.
std::string CheckFindingText(const AssocFinding& f, const AssocWording& w) {
  // The same low 16 bits in hex serve as the node in the handles table and as the record key in
  // PM_Abstract:Objects.
  char key[8];
  snprintf(key, sizeof key, "%X", (unsigned)LOUSHORT(f.handle));
  std::string drive = std::string(1, f.drive) + ":";
  std::string value = "the value does not parse as a handle list: ";
  switch (f.kind) {
    case ASSOCFIND_BAD_VALUE:
      switch (f.reason) {
        case ASSOCWHY_VALUE_UNREAD:
          return "its value cannot be read";
        case ASSOCWHY_TRAILING:
          return value + std::to_string(f.ignored) + " bytes after its " +
                 CheckPlural(f.handles, "handle", "handles") + " are ignored";
        case ASSOCWHY_EMPTY:
          return value + "it is empty (no programs is a single NUL byte)";
        case ASSOCWHY_NO_HANDLE:
          return value + "no handle can be read from it";
        case ASSOCWHY_NEGATIVE:
          return value + "the handle at position " + std::to_string(f.first) + " is " + f.text +
                 ", and no object has a negative handle";
        default:
          return value + "its handles are not all plain decimal numbers, each ended by a NUL byte";
      }
    case ASSOCFIND_NO_PROGRAMS:
      return "no programs";
    case ASSOCFIND_DUPLICATE:
      return "listed twice (first at position " + std::to_string(f.first) + ")";
    case ASSOCFIND_UNREADABLE:
      if (f.reason == ASSOCWHY_CUT_SHORT)
        return "its object record is cut short (" + CheckPlural(f.recordLength, "byte", "bytes") +
               ", without a whole class name)";
      return "its object record cannot be read";
    case ASSOCFIND_NO_OBJECT:
      return f.reason == ASSOCWHY_FILE
                 ? "no such object (no path for node " + std::string(key) + " in the handles table)"
                 : "no such object (no record " + std::string(key) + " in PM_Abstract:Objects)";
    case ASSOCFIND_NOT_PROGRAM:
      if (f.reason == ASSOCWHY_FILE) return "not a program: " + w.profile(f.path);
      return "not a program: a " + w.profile(f.text) + " object" +
             (f.title.empty() ? "" : " \"" + w.profile(f.title) + "\"");
    case ASSOCFIND_UNMAPPED_DRIVE:
      return "drive " + drive + " is not mapped, so " + w.profile(f.path) +
             " cannot be looked for (it may exist on OS/2)";
    case ASSOCFIND_UNSEEN_FILE:
      return w.profile(f.path) + " cannot be looked for: " + w.profile(f.error) + " (drive " +
             drive + " is " + w.host(f.folder) + ")";
    case ASSOCFIND_MISSING_FILE:
      return "file missing: " + w.profile(f.path) + " (drive " + drive + " is " + w.host(f.folder) +
             ")";
  }
  // Kinds without words of their own here fall back to their short name.
  return AssocFindingName(f.kind);
}

}  // namespace

// Any kind other than ASSOCFIND_NO_HANDLES_TABLE is worded as damage, so only findings about the
// handles table belong here.
std::string AssocHandlesTableWords(const AssocFinding& f, const AssocWording& w) {
  if (f.kind == ASSOCFIND_NO_HANDLES_TABLE)
    return "the system profile has no handles table (BLOCK1 of " + w.profile(f.text) + ")";
  return "the handles table (" + w.profile(f.text) + ") is damaged: " + f.error;
}

std::string AssocFindingLine(const AssocFinding& f, const AssocWording& w) {
  // A finding without a table is the one about the handles table, and has no entry to name.
  if (!f.table)
    return AssocHandlesTableWords(f, w) + ": file-system programs cannot all be resolved";
  char handle[16];
  snprintf(handle, sizeof handle, "0x%lX", (unsigned long)f.handle);
  std::string line = std::string(f.table->isTypes ? "type" : "filter") + " \"" +
                     w.profile(AssocEntryKey(f.entry)) + "\": ";
  // Position 0 marks a finding about the whole entry, so no handle is named.
  if (f.position) line += std::string(handle) + " at " + std::to_string(f.position) + ": ";
  return line + CheckFindingText(f, w);
}

// Handles without an object are chosen, and missing files only when fMissingFiles is set. Unmapped
// drives, unseen files and unreadable records are never chosen, since the object may still exist.
void FindDeadAssociations(const std::vector<AssocFinding>& found, BOOL fMissingFiles,
                          AssocDeadList* out) {
  *out = AssocDeadList{};
  // An entry's bad value is found before its handles.
  std::vector<const AssocEntry*> badValue;
  bool fsDead = false;
  for (const AssocFinding& f : found) {
    if (f.kind == ASSOCFIND_BAD_VALUE) badValue.push_back(f.entry);
    if (f.kind != ASSOCFIND_NO_OBJECT && !(fMissingFiles && f.kind == ASSOCFIND_MISSING_FILE))
      continue;
    // Handles of an entry with a bad value go to the skipped list, so that the removal leaves that
    // entry as it is.
    if (std::find(badValue.begin(), badValue.end(), f.entry) != badValue.end()) {
      out->skipped.push_back(&f);
      continue;
    }
    out->dead.push_back(&f);
    // Only file-system handles are resolved through the handles table, so dead abstract objects
    // alone do not make the list untrusted.
    fsDead |= IsFileSystemHandle(f.handle) != 0;
  }
  // The handles table's finding comes first, when there is one.
  if (fsDead && !found.empty() && !found[0].table) out->untrusted = &found[0];
}

// An empty result means that pruning may go ahead. RemoveDeadAssociations does not look at
// untrusted itself, so the caller must ask here first.
std::string AssocPruneRefusal(const AssocDeadList& list, const AssocWording& w) {
  if (!list.untrusted) return "";
  return AssocHandlesTableWords(*list.untrusted, w) +
         ", so a file-system program that resolves to nothing need not be gone";
}

void RemoveDeadAssociations(const AssocDeadList& list) {
  // Within an entry from the last position down, so that each position
  // still names its handle when it is removed.
  std::vector<const AssocFinding*> dead = list.dead;
  // With positions 2 and 5 dead, 5 goes first; removing 2 first would move the other handle to 4.
  // The order by entry address only brings the findings of one entry together.
  std::sort(dead.begin(), dead.end(), [](const AssocFinding* a, const AssocFinding* b) {
    return a->entry != b->entry ? a->entry < b->entry : a->position > b->position;
  });
  const AssocFinding* last = nullptr;
  for (const AssocFinding* f : dead) {
    // Findings for the same position are neighbours after the sort. A second removal would take
    // out the handle that has moved into the place.
    if (last && last->entry == f->entry && last->position == f->position) continue;
    // Positions count from 1, the handle index from 0. The findings hold const pointers, but the
    // tables themselves are changed here.
    RemoveAssocHandle(const_cast<AssocTable*>(f->table), const_cast<AssocEntry*>(f->entry),
                      f->position - 1);
    last = f;
  }
}
