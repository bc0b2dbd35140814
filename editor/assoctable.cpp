#include "editor/assoctable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/debug.h"
#include "platform/lasterror.h"
#include "wpdata/profile.h"

namespace {

// Every editing rule ends here, with an entry of the table it edits: its
// handles within their array, or deleted.
void AssocMarkChanged(AssocTable* table, AssocEntry* entry) {
  std::less<const AssocEntry*> before;
  TV_ASSERT(table->count <= table->capacity && !before(entry, table->entries) &&
            before(entry, table->entries + table->count));
  TV_ASSERT(entry->count <= entry->capacity || entry->count == ASSOC_DELETED);
  entry->changed = 1;
  table->changed = 1;
}

bool AssocIsLive(const AssocEntry* entry) {
  return entry && entry->count != ASSOC_DELETED;
}

void AssocForget(AssocRead* read) {
  free(read->bytes);
  *read = AssocRead{};
}

// What the user profile holds under app/key now. A value that cannot be
// read is not known; one that is not there is known absent.
bool AssocReadKey(PCSZ app, PCSZ key, AssocRead* out) {
  *out = AssocRead{};
  ULONG cb = 0;
  if (!PrfQueryProfileSize(HINI_USERPROFILE, app, key, &cb)) {
    out->known = ERRORIDERROR(PlatQueryLastError().id) == PMERR_NOT_IN_IDX;
    return true;
  }
  if (cb) {
    out->bytes = static_cast<PBYTE>(malloc(cb));
    if (!out->bytes) return false;
    if (!PrfQueryProfileData(HINI_USERPROFILE, app, key, out->bytes, &cb)) {
      AssocForget(out);
      return true;
    }
  }
  out->cb = cb;
  out->present = 1;
  out->known = 1;
  return true;
}

bool AssocSameRead(const AssocRead& a, const AssocRead& b) {
  return a.known && b.known && a.present == b.present && a.cb == b.cb &&
         (a.cb == 0 || memcmp(a.bytes, b.bytes, a.cb) == 0);
}

// Fills one entry from its key and value, with room for cSpare more
// handles; false only when memory runs out. The value's bytes stay with
// the entry as what was read.
bool AssocLoadEntry(AssocTable* table, AssocEntry* entry, PCSZ pszKey, ULONG cSpare) {
  size_t cchKey = strlen(pszKey);
  size_t cchName = CpCutLength(std::string_view(pszKey, cchKey), ASSOC_NAME_MAX);
  memcpy(entry->name, pszKey, cchName);
  entry->name[cchName] = '\0';
  if (cchName < cchKey) {
    entry->key = strdup(pszKey);
    if (!entry->key) return false;
  }
  entry->count = 0;

  ULONG cbValue = 0;
  PBYTE pbValue = GetProfileData(table->app, pszKey, HINI_USERPROFILE, &cbValue);
  ULONG count = pbValue ? ParseAssocValue(pbValue, cbValue, NULL) : 0;
  entry->capacity = count + cSpare;
  entry->handles = static_cast<HOBJECT*>(calloc(entry->capacity, sizeof(HOBJECT)));
  if (!entry->handles) {
    free(pbValue);
    return false;
  }
  if (pbValue) {
    entry->count = ParseAssocValue(pbValue, cbValue, entry->handles);
    TV_ASSERT(entry->count == count);  // the same bytes parse the same
    entry->read = AssocRead{pbValue, cbValue, 1, 1};
    return true;
  }
  // No value read: a key gone since the list was read, one of 0 bytes, or
  // one that cannot be read.
  return AssocReadKey(table->app, pszKey, &entry->read);
}

// Ends the save with what was written so far (the last error is left for
// the caller's message).
ULONG AssocEndSave() {
  if (PrfEndSave(TRUE)) return ASSOC_OK;
  return ERRORIDERROR(PlatQueryLastError().id) == PMERR_INI_CONFLICT ? ASSOC_CONFLICT
                                                                     : ASSOC_WRITE_FAILED;
}

// After a save refused for a conflict: flags each changed entry whose key
// the profile no longer holds as read, with what it holds now.
void AssocFlagConflicts(AssocTable* table) {
  for (ULONG i = 0; i < table->count; i++) {
    AssocEntry* entry = &table->entries[i];
    AssocForget(&entry->theirs);
    entry->conflict = 0;
    if (!entry->changed || !entry->read.known || (entry->added && !AssocIsLive(entry))) continue;
    AssocRead now;
    if (!AssocReadKey(table->app, AssocEntryKey(entry), &now)) continue;
    if (AssocSameRead(now, entry->read)) {
      AssocForget(&now);
      continue;
    }
    entry->theirs = now;
    entry->conflict = 1;
  }
}

}  // namespace

PCSZ AssocEntryKey(const AssocEntry* entry) {
  return entry->key ? entry->key : entry->name;
}

namespace {

AssocTable* AssocLoad(PCSZ pszApp, ULONG cSpareEntries, ULONG cSpareHandles, ULONG* pulOutcome);

}  // namespace

AssocTable* LoadAssocTable(PCSZ pszApp, ULONG* pulOutcome) {
  return LoadAssocTableWithRoom(pszApp, ASSOC_SPARE, ASSOC_SPARE, pulOutcome);
}

// The table's reads are one batch: the profile is looked at once.
AssocTable* LoadAssocTableWithRoom(PCSZ pszApp, ULONG cSpareEntries, ULONG cSpareHandles,
                                   ULONG* pulOutcome) {
  PrfBeginSnapshot();
  AssocTable* table = AssocLoad(pszApp, cSpareEntries, cSpareHandles, pulOutcome);
  PrfEndSnapshot();
  return table;
}

namespace {

AssocTable* AssocLoad(PCSZ pszApp, ULONG cSpareEntries, ULONG cSpareHandles, ULONG* pulOutcome) {
  *pulOutcome = ASSOC_NO_MEMORY;
  AssocTable* table = static_cast<AssocTable*>(calloc(1, sizeof(AssocTable)));
  if (!table) return NULL;
  table->app = pszApp;
  table->isTypes = strcmp(pszApp, WPS_ASSOC_FILTER_APP) != 0;

  ULONG cbNames = 0;
  PBYTE pbNames = GetAllProfileNames(pszApp, HINI_USERPROFILE, &cbNames);
  if (!pbNames) {
    free(table);
    *pulOutcome = ASSOC_NO_TABLE;
    return NULL;
  }

  // The list ends at its empty name; a name not ended within the block
  // (which the store never gives) is not taken, so nothing past it is read.
  ULONG cKeys = 0;
  for (ULONG off = 0; off < cbNames && pbNames[off] != '\0';) {
    const void* nul = memchr(pbNames + off, '\0', cbNames - off);
    if (!nul) break;
    cKeys++;
    off = (ULONG)(static_cast<const BYTE*>(nul) - pbNames) + 1;
  }

  table->count = cKeys;
  table->capacity = cKeys + cSpareEntries;
  table->entries = static_cast<AssocEntry*>(calloc(table->capacity, sizeof(AssocEntry)));
  if (!table->entries) {
    free(pbNames);
    free(table);
    return NULL;
  }

  PCSZ pszKey = reinterpret_cast<PCSZ>(pbNames);
  for (ULONG i = 0; i < cKeys; i++) {
    if (!AssocLoadEntry(table, &table->entries[i], pszKey, cSpareHandles)) {
      // One entry without memory gives up the whole load, as the others do.
      free(pbNames);
      FreeAssocTable(table);
      return NULL;
    }
    pszKey += strlen(pszKey) + 1;
  }
  free(pbNames);
  *pulOutcome = ASSOC_OK;
  return table;
}

}  // namespace

namespace {

// One table's part of a save, and what each entry it writes will hold.
struct AssocStaged {
  AssocTable* table = nullptr;
  PBYTE* written = nullptr;  // per entry
  ULONG* cbWritten = nullptr;
  ULONG done = 0;  // entries visited before a failure
};

// Stages the table's changed entries in array order, each only while the
// profile holds under its key what the table read there. ASSOC_OK, or the
// first failure (the entries before it staged).
ULONG AssocStage(AssocStaged* st) {
  AssocTable* table = st->table;
  ULONG slots = table->count ? table->count : 1;
  st->written = static_cast<PBYTE*>(calloc(slots, sizeof(PBYTE)));
  st->cbWritten = static_cast<ULONG*>(calloc(slots, sizeof(ULONG)));
  if (!st->written || !st->cbWritten) return ASSOC_NO_MEMORY;
  for (; st->done < table->count; st->done++) {
    AssocEntry* entry = &table->entries[st->done];
    if (!entry->changed || (entry->count == ASSOC_DELETED && entry->added)) continue;
    // A deleted entry added in this run never had a key: nothing to write.
    if (entry->read.known)
      PrfExpectProfileData(
          HINI_USERPROFILE, table->app, AssocEntryKey(entry),
          entry->read.present ? (entry->read.cb ? entry->read.bytes : (PBYTE) "") : NULL,
          entry->read.cb);
    if (entry->count != ASSOC_DELETED) {
      ULONG cbBuf = entry->count * ASSOC_HANDLE_TEXT_MAX + 1;
      PBYTE pbValue = static_cast<PBYTE>(calloc(1, cbBuf));
      if (!pbValue) return ASSOC_NO_MEMORY;
      ULONG cbValue = FormatAssocValue(entry->handles, entry->count, pbValue, cbBuf);
      TV_ASSERT(cbValue != 0);  // the buffer holds the longest handle texts
      if (!PrfWriteProfileData(HINI_USERPROFILE, table->app, AssocEntryKey(entry), pbValue,
                               cbValue)) {
        free(pbValue);
        return ASSOC_WRITE_FAILED;
      }
      st->written[st->done] = pbValue;
      st->cbWritten[st->done] = cbValue;
    } else if (!PrfWriteProfileData(HINI_USERPROFILE, table->app, AssocEntryKey(entry), NULL, 0)) {
      return ASSOC_DELETE_FAILED;
    }
  }
  return ASSOC_OK;
}

// After the save landed: what it wrote is what the next save of these
// entries writes over.
void AssocTakeWritten(AssocStaged* st) {
  if (!st->written) return;
  for (ULONG i = 0; i < st->done; i++) {
    AssocEntry* entry = &st->table->entries[i];
    if (!entry->changed || (entry->count == ASSOC_DELETED && entry->added)) continue;
    AssocForget(&entry->read);
    entry->read.known = 1;
    entry->read.present = entry->count != ASSOC_DELETED;
    entry->read.bytes = st->written[i];
    entry->read.cb = st->cbWritten[i];
    st->written[i] = NULL;
  }
}

void AssocFreeStaged(AssocStaged* st) {
  if (st->written)
    for (ULONG i = 0; i < st->table->count; i++) free(st->written[i]);
  free(st->written);
  free(st->cbWritten);
}

}  // namespace

ULONG SaveAssocTable(AssocTable* table, void (*pfnAlso)(PVOID), PVOID pAlso) {
  return SaveAssocTables(&table, 1, pfnAlso, pAlso);
}

// The entries go to the profile as one save, so that the profile holds all
// of them or none whatever happens to the program, and each only while its
// key holds what the table read (so that no other program's change of it is
// lost unseen). A failing entry ends the save with what came before it,
// which then lands whole.
ULONG SaveAssocTables(AssocTable* const* tables, ULONG cTables, void (*pfnAlso)(PVOID),
                      PVOID pAlso) {
  for (ULONG t = 0; t < cTables; t++)
    if (!tables[t]) return ASSOC_WRITE_FAILED;
  PrfBeginSave();
  std::vector<AssocStaged> staged(cTables);
  ULONG outcome = ASSOC_OK;
  for (ULONG t = 0; t < cTables && outcome == ASSOC_OK; t++) {
    staged[t].table = tables[t];
    outcome = AssocStage(&staged[t]);
  }
  if (outcome == ASSOC_OK && pfnAlso) pfnAlso(pAlso);
  // The writes before a failure land (the last error stays the failure's,
  // for the caller's message), unless another program's change stops the
  // whole save.
  ULONG ended = AssocEndSave();
  if (outcome == ASSOC_OK || ended == ASSOC_CONFLICT) outcome = ended;
  for (AssocStaged& st : staged) {
    if (!st.table) continue;
    if (ended == ASSOC_CONFLICT)
      AssocFlagConflicts(st.table);
    else if (ended == ASSOC_OK)  // a save that failed as it ended wrote nothing
      AssocTakeWritten(&st);
    AssocFreeStaged(&st);
  }
  return outcome;
}

void AcceptAssocConflicts(AssocTable* table) {
  for (ULONG i = 0; i < table->count; i++) {
    AssocEntry* entry = &table->entries[i];
    if (!entry->conflict) continue;
    AssocForget(&entry->read);
    entry->read = entry->theirs;
    entry->theirs = AssocRead{};
    entry->conflict = 0;
  }
}

void FreeAssocTable(AssocTable* table) {
  if (!table) return;
  if (table->entries) {
    for (ULONG i = 0; i < table->count; i++) {
      free(table->entries[i].handles);
      free(table->entries[i].key);
      AssocForget(&table->entries[i].read);
      AssocForget(&table->entries[i].theirs);
    }
    free(table->entries);
  }
  free(table);
}

void DeleteAssocEntry(AssocTable* table, AssocEntry* entry) {
  if (!AssocIsLive(entry)) return;
  entry->count = ASSOC_DELETED;
  AssocMarkChanged(table, entry);
}

void RemoveAssocHandle(AssocTable* table, AssocEntry* entry, ULONG i) {
  if (!AssocIsLive(entry) || i >= entry->count) return;
  memmove(&entry->handles[i], &entry->handles[i + 1], (entry->count - i - 1) * sizeof(HOBJECT));
  entry->count--;
  // The freed slot goes back to zero, as a free slot starts.
  entry->handles[entry->count] = 0;
  AssocMarkChanged(table, entry);
}

void MakeDefaultHandle(AssocTable* table, AssocEntry* entry, ULONG i) {
  if (!AssocIsLive(entry) || i == 0 || i >= entry->count) return;
  HOBJECT hDefault = entry->handles[0];
  entry->handles[0] = entry->handles[i];
  entry->handles[i] = hDefault;
  AssocMarkChanged(table, entry);
}
