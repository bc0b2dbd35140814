// Abstract object records: the lookups read only the record's bytes (the
// sanitizers check) and write only within the buffer's size.
#include <cstdlib>
#include <vector>

#include "wpdata/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  USHORT tag = (USHORT)(data[0] | (data[1] << 8));
  USHORT bufferSize = (USHORT)(data[2] | ((data[3] & 0x03) << 8));
  const char* cls = (data[3] & 0x80) ? "WPObject" : "WPAbstract";
  std::vector<BYTE> record(data + 4, data + size);  // exactly the bytes, for the sanitizer
  std::vector<char> buffer(bufferSize + 1, 'G');
  USHORT word =
      GetObjectClassData(record.data(), (ULONG)record.size(), cls, tag, buffer.data(), bufferSize);
  if (buffer[bufferSize] != 'G') abort();  // written past the size
  // Called again with a smaller buffer, a match is the same item or none.
  if (word && bufferSize) {
    std::vector<char> smaller(bufferSize);
    USHORT again = GetObjectClassData(record.data(), (ULONG)record.size(), cls, tag, smaller.data(),
                                      (USHORT)(bufferSize - 1));
    if (again && again != word) abort();
  }
  // The title lookup finds what the lookup finds whatever the buffer, and
  // always leaves a NUL-terminated text within it.
  std::vector<char> title(bufferSize + 1, 'G');
  USHORT titled = GetObjectTitle(record.data(), (ULONG)record.size(), title.data(), bufferSize);
  if (title[bufferSize] != 'G') abort();
  if (bufferSize && title[bufferSize - 1] != 0) abort();
  bool titleLookup = !(data[3] & 0x80) && tag == 1;
  if (titleLookup && word && bufferSize && titled != word) abort();
  return 0;
}
