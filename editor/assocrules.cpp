#include "editor/assocrules.h"

#include <cstdlib>
#include <cstring>

#include "editor/assoctable.h"
#include "msg/msg.h"
#include "platform/codepage/codepage.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"

namespace {

// True when the profile holds a key of the candidate's name (ignoring case)
// that no entry deleted in this run, nor the entry being renamed, stands
// for: one another program added after the table was read, say. Taking it
// as new would write an empty list over that key's programs.
bool ProfileHoldsName(const AssocTable* table, PCSZ name, const AssocEntry* except) {
  ULONG cbNames = 0;
  PBYTE pbNames = GetAllProfileNames(table->app, HINI_USERPROFILE, &cbNames);
  if (!pbNames) return false;
  bool held = false;
  for (ULONG off = 0; !held && off < cbNames && pbNames[off] != '\0';) {
    const void* nul = memchr(pbNames + off, '\0', cbNames - off);
    if (!nul) break;
    PCSZ key = reinterpret_cast<PCSZ>(pbNames + off);
    if (CpSameIgnoringCase(key, name)) {
      held = !(except && strcmp(AssocEntryKey(except), key) == 0);
      for (ULONG i = 0; held && i < table->count; i++) {
        const AssocEntry* entry = &table->entries[i];
        if (entry->count == ASSOC_DELETED && strcmp(AssocEntryKey(entry), key) == 0) held = false;
      }
    }
    off = (ULONG)(static_cast<const BYTE*>(nul) - pbNames) + 1;
  }
  free(pbNames);
  return held;
}

// CheckNewAssocName, with the entry except (if any) taking no part.
ULONG CheckName(const AssocTable* table, PSZ pszName, const AssocEntry* except) {
  if (pszName[0] == '\0') return NEWNAME_EMPTY;
  if (!table->isTypes) CpUpperAscii(pszName);
  for (ULONG i = 0; i < table->count; i++) {
    const AssocEntry* entry = &table->entries[i];
    if (entry->count == ASSOC_DELETED || entry == except) continue;
    if (CpSameIgnoringCase(entry->name, pszName)) return NEWNAME_EXISTS;
  }
  return ProfileHoldsName(table, pszName, except) ? NEWNAME_EXISTS : NEWNAME_OK;
}

// A new added, changed entry of the name with room for capacity handles in
// the first free slot; NULL when there is none or after "Not enough
// memory!", the table unchanged either way.
AssocEntry* NewEntry(AssocTable* table, PCSZ pszName, ULONG capacity) {
  if (table->count >= table->capacity) return nullptr;
  HOBJECT* handles = (HOBJECT*)calloc(capacity, sizeof(HOBJECT));
  if (handles == nullptr) {
    ShowErrorBox("ERROR", "Not enough memory!", 0);
    return nullptr;
  }
  AssocEntry* entry = &table->entries[table->count];
  size_t cchName = CpCutLength(pszName, sizeof entry->name - 1);
  memcpy(entry->name, pszName, cchName);
  entry->name[cchName] = '\0';
  entry->handles = handles;
  entry->count = 0;
  entry->capacity = capacity;
  entry->changed = 1;
  entry->added = 1;
  // Read as absent, so that the save lands only while no other program
  // has added the key meanwhile; unless an entry deleted in this run
  // stands for the key, whose own expectation guards it (and before which
  // the key is gone, in the save).
  bool guarded = false;
  for (ULONG i = 0; i < table->count; i++) {
    const AssocEntry* other = &table->entries[i];
    guarded |= other->count == ASSOC_DELETED && !other->added &&
               strcmp(AssocEntryKey(other), entry->name) == 0;
  }
  if (!guarded) entry->read = AssocRead{nullptr, 0, 0, 1};
  table->changed = 1;
  table->count++;
  return entry;
}

}  // namespace

ULONG CheckNewAssocName(const AssocTable* table, PSZ pszName) {
  return CheckName(table, pszName, nullptr);
}

AssocEntry* AddAssocEntry(AssocTable* table, PCSZ pszName) {
  return NewEntry(table, pszName, ASSOC_SPARE);
}

AssocEntry* AddAssocEntryWithRoom(AssocTable* table, PCSZ pszName, ULONG cHandles) {
  return NewEntry(table, pszName, cHandles);
}

ULONG RenameAssocEntry(AssocTable* table, AssocEntry* entry, PSZ pszNewName, ULONG cSpare,
                       AssocEntry** ppRenamed) {
  *ppRenamed = nullptr;
  ULONG rc = CheckName(table, pszNewName, entry);
  if (rc != NEWNAME_OK) return rc;
  if (strcmp(pszNewName, AssocEntryKey(entry)) == 0) return NEWNAME_SAME;
  AssocEntry* renamed = NewEntry(table, pszNewName, entry->count + cSpare);
  if (renamed == nullptr) return table->count >= table->capacity ? NEWNAME_FULL : NEWNAME_NO_MEMORY;
  memcpy(renamed->handles, entry->handles, entry->count * sizeof(HOBJECT));
  renamed->count = entry->count;
  // Saved in array order: the old key is deleted before the new one is
  // written, so a rename that changes only case ends with the new key.
  DeleteAssocEntry(table, entry);
  *ppRenamed = renamed;
  return NEWNAME_OK;
}

// The ending is that of the file name, the last name of the path (OS/2
// takes \ and / alike), from its last ".": a dot in a folder name, as in
// C:\MY.APPS\TOOL.EXE, does not count.
BOOL IsProgramPath(PCSZ pszPath) {
  PCSZ name = pszPath;
  for (PCSZ p = pszPath; *p; p++)
    if (*p == '\\' || *p == '/') name = p + 1;
  PCSZ dot = strrchr(name, '.');
  if (dot == nullptr) return FALSE;
  static const PCSZ kEndings[] = {".BAT", ".CMD", ".EXE", ".COM"};
  for (PCSZ ending : kEndings)
    if (CpSameIgnoringCase(dot, ending)) return TRUE;
  return FALSE;
}

ULONG QueryProgramHandle(PCSZ pszPath, HOBJECT* phobj) {
  *phobj = 0;
  if (pszPath[0] == '\0') return PROGPATH_EMPTY;
  FILESTATUS3 status;
  if (DosQueryPathInfo(pszPath, FIL_STANDARD, &status, sizeof status) != NO_ERROR)
    return PROGPATH_NOT_FOUND;
  if (!IsProgramPath(pszPath)) return PROGPATH_NOT_PROGRAM;
  HOBJECT hobj = WinQueryObject(pszPath);
  if (hobj == 0) return PROGPATH_NO_HANDLE;
  // The shell may have added a node for the file: the next path lookup
  // must see its latest handles block.
  FreeHandlesBlock();
  *phobj = hobj;
  return PROGPATH_OK;
}

ULONG AppendAssocHandle(AssocTable* table, AssocEntry* entry, HOBJECT hobj) {
  for (ULONG i = 0; i < entry->count; i++)
    if (entry->handles[i] == hobj) return APPEND_PRESENT;
  if (entry->count >= entry->capacity) return APPEND_FULL;
  entry->handles[entry->count] = hobj;
  entry->count++;
  entry->changed = 1;
  table->changed = 1;
  return APPEND_OK;
}

namespace {

void EnumPrograms(PFNPROGRAMOBJECT pfn, PVOID pUser) {
  ULONG cbNames = 0;
  PBYTE names = GetAllProfileNames("PM_Abstract:Objects", HINI_USERPROFILE, &cbNames);
  if (names == nullptr) return;
  USHORT handleClass = 0;  // once the first program object's probe has told
  for (PCSZ key = (PCSZ)names; *key; key += strlen(key) + 1) {
    ULONG cbRecord = 0;
    PBYTE record = GetProfileData("PM_Abstract:Objects", key, HINI_USERPROFILE, &cbRecord);
    if (record == nullptr) continue;
    if (IsProgramRecord(record, cbRecord)) {
      USHORT id = (USHORT)(strtoul(key, nullptr, 16) & 0xFFFF);
      HOBJECT hobj = handleClass ? MAKEULONG(id, handleClass) : MakeAbstractHandle(id);
      handleClass = HIUSHORT(hobj);
      // The title as the associations dialog will show it once chosen:
      // a display name, cut to 199 characters however long it is.
      char title[CCH_OBJECTNAME] = "";
      if (GetObjectTitle(record, cbRecord, title, sizeof title)) {
        for (char* p = title; *p; p++)
          if (*p == '\n') *p = ' ';
        pfn(hobj, title, pUser);
      }
    }
    free(record);
  }
  free(names);
}

}  // namespace

// The records are read as one batch: the profile is looked at once.
void EnumProgramObjects(PFNPROGRAMOBJECT pfn, PVOID pUser) {
  PrfBeginSnapshot();
  EnumPrograms(pfn, pUser);
  PrfEndSnapshot();
}
