// Handles blocks: the walk stays within the block, ends on every input,
// and a found path fits the buffer with its NUL.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wpdata/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  USHORT id = (USHORT)(data[0] | (data[1] << 8));
  USHORT bufferSize = data[2];
  std::vector<BYTE> block(data + 3, data + size);
  std::vector<char> buffer(bufferSize + 1, 'G');
  const BYTE* node = FindNodePath(block.data(), (ULONG)block.size(), id, buffer.data(), bufferSize);
  if (buffer[bufferSize] != 'G') abort();
  if (node) {
    if (node < block.data() || node + 32 > block.data() + block.size()) abort();
    if (bufferSize && !memchr(buffer.data(), 0, bufferSize)) abort();
  }
  return 0;
}
