#include "editor/assoctable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "msg/msg.h"
#include "wpdata/profile.h"

namespace {

void AssocNoMemory() {
  ShowErrorBox("ERROR", "Not enough memory!", 0);
}

void AssocMarkChanged(AssocTable* table, AssocEntry* entry) {
  entry->changed = 1;
  table->changed = 1;
}

bool AssocIsLive(const AssocEntry* entry) {
  return entry && entry->count != ASSOC_DELETED;
}

// Fills one entry from its key and value, with room for cSpare more
// handles; false only when memory runs out.
bool AssocLoadEntry(AssocTable* table, AssocEntry* entry, PCSZ pszKey, ULONG cSpare) {
  size_t cchKey = strlen(pszKey);
  memcpy(entry->name, pszKey, cchKey < ASSOC_NAME_MAX ? cchKey : ASSOC_NAME_MAX);
  entry->name[cchKey < ASSOC_NAME_MAX ? cchKey : ASSOC_NAME_MAX] = '\0';
  if (cchKey > ASSOC_NAME_MAX) {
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
    free(pbValue);
  }
  return true;
}

}  // namespace

PCSZ AssocEntryKey(const AssocEntry* entry) {
  return entry->key ? entry->key : entry->name;
}

AssocTable* LoadAssocTable(PCSZ pszApp) {
  return LoadAssocTableWithRoom(pszApp, ASSOC_SPARE, ASSOC_SPARE);
}

AssocTable* LoadAssocTableWithRoom(PCSZ pszApp, ULONG cSpareEntries, ULONG cSpareHandles) {
  AssocTable* table = static_cast<AssocTable*>(calloc(1, sizeof(AssocTable)));
  if (!table) {
    AssocNoMemory();
    return NULL;
  }
  table->app = pszApp;
  table->isTypes = strcmp(pszApp, "PMWP_ASSOC_FILTER") != 0;

  ULONG cbNames = 0;
  PBYTE pbNames = GetAllProfileNames(pszApp, HINI_USERPROFILE, &cbNames);
  if (!pbNames) {
    free(table);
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
    AssocNoMemory();
    free(pbNames);
    free(table);
    return NULL;
  }

  PCSZ pszKey = reinterpret_cast<PCSZ>(pbNames);
  for (ULONG i = 0; i < cKeys; i++) {
    if (!AssocLoadEntry(table, &table->entries[i], pszKey, cSpareHandles)) {
      // One entry without memory gives up the whole load, as the others do.
      AssocNoMemory();
      free(pbNames);
      FreeAssocTable(table);
      return NULL;
    }
    pszKey += strlen(pszKey) + 1;
  }
  free(pbNames);
  return table;
}

// The entries go to the profile as one save, so that the profile holds all
// of them or none whatever happens to the program. A failing entry ends the
// save with what came before it, which then lands whole, and is reported.
ULONG SaveAssocTable(AssocTable* table) {
  if (!table) return 0;
  PrfBeginSave();
  for (ULONG i = 0; i < table->count; i++) {
    AssocEntry* entry = &table->entries[i];
    if (!entry->changed) continue;
    if (entry->count != ASSOC_DELETED) {
      ULONG cbBuf = entry->count * ASSOC_HANDLE_TEXT_MAX + 1;
      PBYTE pbValue = static_cast<PBYTE>(calloc(1, cbBuf));
      if (!pbValue) {
        PrfEndSave(TRUE);
        AssocNoMemory();
        return 0;
      }
      ULONG cbValue = FormatAssocValue(entry->handles, entry->count, pbValue, cbBuf);
      if (!PrfWriteProfileData(HINI_USERPROFILE, table->app, AssocEntryKey(entry), pbValue,
                               cbValue)) {
        PrfEndSave(TRUE);
        ShowErrorBox("ERROR", "Error on PrfWriteProfileData", 1);
        free(pbValue);
        return 0;
      }
      free(pbValue);
    } else if (!entry->added) {
      if (!PrfWriteProfileData(HINI_USERPROFILE, table->app, AssocEntryKey(entry), NULL, 0)) {
        PrfEndSave(TRUE);
        ShowErrorBox("ERROR", "Error on PrfWriteProfileData (0)", 1);
        return 0;
      }
    }
    // A deleted entry added in this run never had a key: nothing to write.
  }
  if (!PrfEndSave(TRUE)) {
    ShowErrorBox("ERROR", "Error on PrfWriteProfileData", 1);
    return 0;
  }
  return 1;
}

void FreeAssocTable(AssocTable* table) {
  if (!table) return;
  if (table->entries) {
    for (ULONG i = 0; i < table->count; i++) {
      free(table->entries[i].handles);
      free(table->entries[i].key);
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
