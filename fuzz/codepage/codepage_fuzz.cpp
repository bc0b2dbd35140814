// Names in a profile are outside bytes in whatever code page the system
// had: every conversion and cut must stay within them, and what converts
// back must read back as the same characters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace {

// The pages the installations we meet use, single- and double-byte, and
// those whose converters hold a letter back for a mark.
const ULONG kPages[] = {437,  850,  852,  855,  857,  860,  861,  862,  863,  864,  865,
                        866,  869,  874,  932,  943,  949,  950,  1250, 1251, 1252, 1253,
                        1254, 1255, 1256, 1257, 1258, 1004, 1275, 813,  912,  915};

std::u16string Utf16(const std::u32string& points) {
  std::u16string out;
  for (char32_t c : points) {
    if (c < 0x10000) {
      out += (char16_t)c;
    } else {
      out += (char16_t)(0xD800 + ((c - 0x10000) >> 10));
      out += (char16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  ULONG cp = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  if (!CpIsSupported(cp)) return 0;
  // A copy of exactly the text's size, so that the sanitizer sees any byte
  // read past it.
  std::string owned((const char*)data + 1, size - 1);
  std::string_view text(owned);

  std::u16string units = CpToUnicode(cp, text);
  if (units != Utf16(CpToCodePoints(cp, text))) abort();

  std::string back;
  char32_t missing = 0;
  if (CpFromUnicode(cp, units, &back, &missing) && CpToUnicode(cp, back) != units) abort();

  for (size_t max = 0; max <= text.size() + 1; max++) {
    size_t cut = CpCutLength(text, max, cp);
    if (cut > max || cut > text.size()) abort();
    if (max >= text.size() ? cut != text.size() : cut + 1 < max) abort();
  }
  for (size_t at = 0; at < text.size();) {
    size_t n = CpCharLength(text, at, cp);
    if (n < 1 || n > 2 || at + n > text.size()) abort();
    at += n;
  }

  std::string upper(owned);
  CpUpperAscii(upper.data(), cp);
  if (upper.size() != owned.size() || !CpSameIgnoringCase(upper, text, cp)) abort();
  return 0;
}
