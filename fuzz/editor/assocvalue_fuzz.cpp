// Association values are outside bytes: any of them must parse without a
// read past the value, count and fill alike, and what parses must be
// written back as a value that parses to the same handles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/assoctable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // A copy of exactly the value's size, so that the sanitizer sees any
  // byte read past it.
  BYTE* value = static_cast<BYTE*>(malloc(size ? size : 1));
  if (size) memcpy(value, data, size);
  ULONG count = ParseAssocValue(value, (ULONG)size, NULL);
  std::vector<HOBJECT> handles(count + 1);
  if (ParseAssocValue(value, (ULONG)size, handles.data()) != count) abort();

  std::vector<BYTE> built(count * 12 + 1);
  ULONG cb = FormatAssocValue(handles.data(), count, built.data(), (ULONG)built.size());
  if (cb == 0) abort();
  std::vector<HOBJECT> again(count + 1);
  if (ParseAssocValue(built.data(), cb, again.data()) != count) abort();
  if (memcmp(handles.data(), again.data(), count * sizeof(HOBJECT)) != 0) abort();
  free(value);
  return 0;
}
