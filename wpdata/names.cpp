// File-system object paths from the handles block, and display names.
#include "wpdata/names.h"

#include <strings.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "msg/msg.h"
#include "platform/codepage/codepage.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"

namespace {

// The handles-block cache: the only profile data kept between calls.
struct HandlesCache {
  PBYTE block = nullptr;  // the concatenated BLOCKn values, or none
  ULONG length = 0;
  char appName[100] = "";  // the application the block belongs to
  // For each id, 1 + the offset of the NODE record a walk from the start of
  // the block finds for it, 0 for none: built with the block, dropped with
  // it, so that a lookup does not walk the block once per level.
  std::vector<uint32_t> index;
};

HandlesCache handlesCache;

constexpr ULONG kDrivFixed = 20;  // signature and the 16 bytes before the text
constexpr ULONG kNodeFixed = 32;  // signature to the name length, inclusive

USHORT NamesReadUShort(const BYTE* p) {
  return (USHORT)(p[0] | (p[1] << 8));
}

// One step of every walk over the block: the next NODE record from *offset
// on, passing over DRIV records, with *offset moved past it. NULL when the
// walk ends: at the end of the block, at a record of another kind, or at one
// that would cross the end (a DRIV text without its NUL, a NODE whose fixed
// fields or name do not fit; the byte after a name is not read).
const BYTE* NamesNextNode(const BYTE* block, ULONG length, uint64_t* offset) {
  while (*offset < length) {
    if (*offset + 4 > length) return nullptr;
    const BYTE* rec = block + *offset;
    if (strncasecmp((const char*)rec, "DRIV", 4) == 0) {
      if (*offset + kDrivFixed >= length) return nullptr;
      const void* nul = memchr(rec + kDrivFixed, 0, length - (*offset + kDrivFixed));
      if (!nul) return nullptr;
      *offset = (const BYTE*)nul - block + 1;
      continue;
    }
    if (strncasecmp((const char*)rec, "NODE", 4) != 0) return nullptr;
    if (*offset + kNodeFixed > length) return nullptr;
    USHORT nameLength = NamesReadUShort(rec + 30);
    if (*offset + kNodeFixed + nameLength > length) return nullptr;
    *offset += kNodeFixed + nameLength + 1;
    return rec;
  }
  return nullptr;
}

// The first record with the id, walking the block from its start; NULL when
// the walk ends without it.
const BYTE* NamesFindNode(const BYTE* block, ULONG length, USHORT id) {
  uint64_t offset = 4;
  while (const BYTE* rec = NamesNextNode(block, length, &offset))
    if (NamesReadUShort(rec + 6) == id) return rec;
  return nullptr;
}

// Copies text of at most n bytes (ending early at a NUL) to the buffer from
// *pos on, keeping the last byte of the buffer for the NUL. False when it
// did not fit whole: it is then cut where a character ends, and nothing
// more may follow it.
bool NamesAppend(PSZ buffer, USHORT size, ULONG* pos, const char* text, ULONG n) {
  std::string_view piece(text, strnlen(text, n));
  size_t room = *pos + 1 < size ? size - 1 - *pos : 0;
  size_t kept = CpCutLength(piece, room);
  memcpy(buffer + *pos, piece.data(), kept);
  *pos += (ULONG)kept;
  return kept == piece.size();
}

// Reads BLOCK1, BLOCK2, ... of the application and joins them; NULL when
// there is no BLOCK1.
PBYTE NamesReadHandlesBlock(PCSZ app, HINI hini, PULONG total) {
  ULONG length = 0;
  PBYTE block = GetProfileData(app, "BLOCK1", hini, &length);
  if (!block) return nullptr;
  *total = length;
  for (unsigned n = 2;; n++) {
    char key[16];
    snprintf(key, sizeof key, "BLOCK%u", n);
    ULONG more = 0;
    PBYTE part = GetProfileData(app, key, hini, &more);
    if (!part) break;
    PBYTE joined = (PBYTE)realloc(block, (size_t)*total + more);
    if (!joined) {
      free(part);
      free(block);
      DisplayMessage("GetPathFromHandle", "Not enough memory for profile data!");
      return nullptr;
    }
    block = joined;
    memcpy(block + *total, part, more);
    *total += more;
    free(part);
  }
  return block;
}

}  // namespace

namespace {

// The path of the node with the id, its records found by find(id).
template <typename Find>
const BYTE* NamesNodePath(Find find, USHORT id, PSZ pszBuffer, USHORT cbBuffer) {
  const BYTE* node = find(id);
  if (!node) return nullptr;

  // The chain from the node up to its top node, each id visited once: a
  // parent id met again means a loop, which ends the search with none.
  auto visited = std::make_unique<std::bitset<65536>>();
  visited->set(id);
  std::vector<const BYTE*> chain{node};
  for (USHORT parent = NamesReadUShort(node + 8); parent != 0;
       parent = NamesReadUShort(chain.back() + 8)) {
    if (visited->test(parent)) return nullptr;
    visited->set(parent);
    const BYTE* up = find(parent);
    if (!up) return nullptr;
    chain.push_back(up);
  }

  if (cbBuffer) {
    ULONG pos = 0;
    bool whole = true;
    for (size_t i = chain.size(); whole && i-- > 0;) {
      if (i + 1 != chain.size()) whole = NamesAppend(pszBuffer, cbBuffer, &pos, "\\", 1);
      whole = whole && NamesAppend(pszBuffer, cbBuffer, &pos, (const char*)chain[i] + kNodeFixed,
                                   NamesReadUShort(chain[i] + 30));
    }
    pszBuffer[pos] = '\0';
  }
  return node;
}

// The index of the cached block: the walk of NamesFindNode, once, noting
// the first record of every id until the walk ends.
void NamesBuildIndex(const BYTE* block, ULONG length, std::vector<uint32_t>* index) {
  index->assign(65536, 0);
  uint64_t offset = 4;
  while (const BYTE* rec = NamesNextNode(block, length, &offset)) {
    uint32_t& slot = (*index)[NamesReadUShort(rec + 6)];
    if (!slot) slot = (uint32_t)(rec - block) + 1;
  }
}

}  // namespace

PBYTE GetObjectRecord(HOBJECT hObject, PULONG pulLength) {
  char key[8];
  snprintf(key, sizeof key, "%X", (unsigned)LOUSHORT(hObject));
  return GetProfileData("PM_Abstract:Objects", key, HINI_USERPROFILE, pulLength);
}

BOOL GetObjectName(HOBJECT hObject, PSZ pszBuffer, USHORT cbBuffer) {
  if (IsFileSystemHandle(hObject)) {
    return GetPathFromHandle(HINI_SYSTEMPROFILE, hObject, pszBuffer, cbBuffer) ? 1 : 0;
  }
  ULONG length = 0;
  PBYTE record = GetObjectRecord(hObject, &length);
  if (!record) return 0;
  // A title longer than the buffer is cut, as a long path is, rather than
  // taken for no title: the object would then be listed as unknown.
  USHORT word = GetObjectTitle(record, length, pszBuffer, cbBuffer);
  free(record);
  return word ? 1 : 0;
}

void FreeHandlesBlock() {
  free(handlesCache.block);
  handlesCache.block = nullptr;
  handlesCache.length = 0;
  handlesCache.index.clear();
  handlesCache.index.shrink_to_fit();
}

BOOL GetHandlesAppName(HINI hini, PSZ pszBuffer, USHORT cbBuffer) {
  if (!cbBuffer) return 1;
  ULONG length = 0;
  PBYTE value = GetProfileData("PM_Workplace:ActiveHandles", "HandlesAppName", hini, &length);
  const char* text = value ? (const char*)value : "PM_Workplace:Handles";
  ULONG n = value ? length : (ULONG)strlen(text);
  ULONG pos = 0;
  NamesAppend(pszBuffer, cbBuffer, &pos, text, n);
  pszBuffer[pos] = '\0';
  free(value);
  return 1;
}

namespace {

// Drops the cache when the active handles application has another name.
void NamesCheckHandlesApp(HINI hini) {
  char name[100];
  GetHandlesAppName(hini, name, sizeof name);
  if (strcmp(name, handlesCache.appName) != 0) {
    FreeHandlesBlock();
    strcpy(handlesCache.appName, name);
  }
}

// Reads the block into the cache when none is cached; false without one.
bool NamesFillCache(HINI hini) {
  if (handlesCache.block) return true;
  handlesCache.block = NamesReadHandlesBlock(handlesCache.appName, hini, &handlesCache.length);
  if (!handlesCache.block) return false;
  NamesBuildIndex(handlesCache.block, handlesCache.length, &handlesCache.index);
  return true;
}

}  // namespace

const BYTE* QueryHandlesBlock(HINI hini, PULONG pulLength) {
  NamesCheckHandlesApp(hini);
  if (!NamesFillCache(hini)) return nullptr;
  *pulLength = handlesCache.length;
  return handlesCache.block;
}

BOOL GetPathFromHandle(HINI hini, HOBJECT hObject, PSZ pszBuffer, USHORT cbBuffer) {
  NamesCheckHandlesApp(hini);
  if (!IsFileSystemHandle(hObject)) return 0;
  if (!NamesFillCache(hini)) return 0;
  if (cbBuffer) memset(pszBuffer, 0, cbBuffer);
  // The same search as FindNodePath on the cached block, through its index.
  auto find = [](USHORT want) -> const BYTE* {
    uint32_t at = handlesCache.index[want];
    return at ? handlesCache.block + (at - 1) : nullptr;
  };
  return NamesNodePath(find, LOUSHORT(hObject), pszBuffer, cbBuffer) != nullptr;
}

const BYTE* FindNodePath(const BYTE* pBlock, ULONG ulLength, USHORT id, PSZ pszBuffer,
                         USHORT cbBuffer) {
  if (!pBlock) return nullptr;
  return NamesNodePath([&](USHORT want) { return NamesFindNode(pBlock, ulLength, want); }, id,
                       pszBuffer, cbBuffer);
}
