// The thread's error information: the last error as WinGetLastError and
// WinGetErrorInfo give it.
#include <cstdlib>
#include <cstring>

#include "platform/lasterror.h"
#include "platform/win/winint.h"

ERRORID WinGetLastError(HAB hab) {
  ERRORID id = PlatQueryLastError().id;
  PlatClearLastError();
  return id;
}

// The block: the fixed part, then at offaoffszMsg two 16-bit offsets (from
// the start of the block) of the detail texts, then the first text and,
// right behind its NUL, the second. Reading it clears the error, as
// WinGetLastError does, so that a later report shows no stale details.
PERRINFO WinGetErrorInfo(HAB hab) {
  PlatLastError e = PlatQueryLastError();
  if (!e.id) return nullptr;
  size_t n1 = strlen(e.detail1) + 1, n2 = strlen(e.detail2) + 1;
  size_t offArray = sizeof(ERRINFO);
  size_t offText = offArray + 2 * sizeof(USHORT);
  size_t size = offText + n1 + n2;
  auto* p = static_cast<PERRINFO>(calloc(1, size));
  if (!p) return nullptr;
  p->cbFixedErrInfo = sizeof(ERRINFO);
  p->idError = e.id;
  p->cDetailLevel = 2;
  p->offaoffszMsg = (ULONG)offArray;
  p->offBinaryData = (ULONG)size;
  auto* base = reinterpret_cast<char*>(p);
  USHORT offs[2] = {(USHORT)offText, (USHORT)(offText + n1)};
  memcpy(base + offArray, offs, sizeof offs);
  memcpy(base + offText, e.detail1, n1);
  memcpy(base + offText + n1, e.detail2, n2);
  PlatClearLastError();
  return p;
}

BOOL WinFreeErrorInfo(PERRINFO perrinfo) {
  if (!perrinfo) return FALSE;
  free(perrinfo);
  return TRUE;
}
