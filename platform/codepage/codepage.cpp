#include "platform/codepage/codepage.h"

#include <iconv.h>

#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// The Unicode side of every descriptor: UTF-16 in the host's byte order.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const char kUtf16[] = "UTF-16LE";
#else
const char kUtf16[] = "UTF-16BE";
#endif

const iconv_t kNoIconv = (iconv_t)-1;

// One code page's converters, kept for the run. A descriptor keeps state
// between calls; each conversion starts by resetting it.
struct CpConverter {
  ULONG cp = 0;
  bool supported = false;
  iconv_t toUnicode = kNoIconv;
  iconv_t fromUnicode = kNoIconv;
  std::bitset<256> lead;   // bytes that start a character of two bytes
  std::bitset<128> same;   // bytes below 0x80 that stand for the same code point
  bool holdsBack = false;  // a letter is given only once the next byte is seen
  ~CpConverter() {
    if (toUnicode != kNoIconv) iconv_close(toUnicode);
    if (fromUnicode != kNoIconv) iconv_close(fromUnicode);
  }
};

std::vector<std::unique_ptr<CpConverter>> g_converters;
ULONG g_processCp = CP_DEFAULT;
ULONG g_processCpOrigin = CPFROM_DEFAULT;

// One call of iconv from a fresh state, ending with the shift back; the
// result of the call (not of the shift) with errno as it left it.
size_t CpIconv(iconv_t cd, const char** in, size_t* inLeft, char** out, size_t* outLeft) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, const_cast<char**>(in), inLeft, out, outLeft);
  int saved = errno;
  iconv(cd, nullptr, nullptr, out, outLeft);
  errno = saved;
  return r;
}

// What one to four bytes of the code page read as: the number of UTF-16
// units written to unit (at most 2), 0 with *incomplete set when the bytes
// end inside a character, 0 when they stand for none.
int CpProbe(iconv_t cd, const char* bytes, size_t n, char16_t unit[2], bool* incomplete) {
  char16_t out[8];
  char* op = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  size_t inLeft = n;
  *incomplete = false;
  if (CpIconv(cd, &bytes, &inLeft, &op, &outLeft) == (size_t)-1) {
    *incomplete = errno == EINVAL;
    return 0;
  }
  int units = int((sizeof out - outLeft) / 2);
  if (units < 1 || units > 2) return 0;
  unit[0] = out[0];
  unit[1] = units > 1 ? out[1] : 0;
  return units;
}

// True when the byte alone gives nothing until the shift back: the
// converter holds a letter back for a mark that might follow (1255, 1258).
bool CpHoldsBack(iconv_t cd, char byte) {
  char16_t out[4];
  char* op = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  size_t inLeft = 1;
  const char* in = &byte;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return iconv(cd, const_cast<char**>(&in), &inLeft, &op, &outLeft) != (size_t)-1 &&
         outLeft == sizeof out;
}

// Opens the converters and learns the lead bytes: a byte alone that iconv
// finds incomplete starts a longer character, which must then end with the
// next byte (a code page of three- or four-byte characters is not taken).
void CpOpen(CpConverter* c) {
  for (const char* prefix : {"IBM", "CP"}) {
    char name[32];
    snprintf(name, sizeof name, "%s%lu", prefix, (unsigned long)c->cp);
    c->toUnicode = iconv_open(kUtf16, name);
    if (c->toUnicode == kNoIconv) continue;
    c->fromUnicode = iconv_open(name, kUtf16);
    if (c->fromUnicode != kNoIconv) break;
    iconv_close(c->toUnicode);
    c->toUnicode = kNoIconv;
  }
  if (c->toUnicode == kNoIconv) {
    // Without glibc's converters ASCII still reads as itself.
    c->same.set();
    return;
  }

  char16_t unit[2];
  bool incomplete;
  for (int b = 1; b < 0x80; b++) {
    char byte = char(b);
    c->same[size_t(b)] = CpProbe(c->toUnicode, &byte, 1, unit, &incomplete) == 1 && unit[0] == b;
  }
  c->same[0] = true;
  // The characters that names, paths and filters are made of must be ASCII
  // (not so in EBCDIC, say); a few others (864's "%") may differ.
  static const char kNeeded[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .:\\/*?";
  for (const char* p = kNeeded; *p; p++)
    if (!c->same[size_t(*p)]) return;
  for (int b = 0x80; b < 0x100; b++) {
    char bytes[2] = {char(b), 0};
    CpProbe(c->toUnicode, bytes, 1, unit, &incomplete);
    if (!incomplete) continue;
    c->lead[size_t(b)] = true;
    for (char trail : {'\x30', '\x41', '\x81', '\xA1'}) {
      bytes[1] = trail;
      CpProbe(c->toUnicode, bytes, 2, unit, &incomplete);
      if (incomplete) return;
    }
  }
  for (int b = 1; b < 0x100 && !c->holdsBack; b++)
    if (!c->lead[size_t(b)]) c->holdsBack = CpHoldsBack(c->toUnicode, char(b));
  c->supported = true;
}

// The converters of the code page, opened on its first use; those of
// CP_DEFAULT stand in for a code page that is not supported.
const CpConverter& CpFind(ULONG cp) {
  for (const auto& c : g_converters)
    if (c->cp == cp) return c->supported || cp == CP_DEFAULT ? *c : CpFind(CP_DEFAULT);
  auto c = std::make_unique<CpConverter>();
  c->cp = cp;
  CpOpen(c.get());
  g_converters.push_back(std::move(c));
  const CpConverter& made = *g_converters.back();
  return made.supported || cp == CP_DEFAULT ? made : CpFind(CP_DEFAULT);
}

char CpUpper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// True when every byte stands for the same code point, as in most texts
// (plain ASCII): they need no call of iconv.
bool CpIsPlain(const CpConverter& c, std::string_view bytes) {
  for (char b : bytes)
    if ((unsigned char)b >= 0x80 || !c.same[(unsigned char)b]) return false;
  return true;
}

// The code point at text[*i] (a surrogate pair joined), *i moved past it.
char32_t CpNextCodePoint(std::u16string_view text, size_t* i) {
  char32_t c = text[(*i)++];
  if (c >= 0xD800 && c < 0xDC00 && *i < text.size() && text[*i] >= 0xDC00 && text[*i] < 0xE000)
    c = 0x10000 + ((c - 0xD800) << 10) + (text[(*i)++] - 0xDC00);
  return c;
}

// The bytes of text, when each of its characters has them and reads back
// as itself.
bool CpEncode(const CpConverter& c, std::u16string_view text, std::string* bytes) {
  std::string out(text.size() * 4 + 8, '\0');
  const char* in = reinterpret_cast<const char*>(text.data());
  size_t inLeft = text.size() * 2;
  char* op = out.data();
  size_t outLeft = out.size();
  if (CpIconv(c.fromUnicode, &in, &inLeft, &op, &outLeft) == (size_t)-1) return false;
  out.resize(out.size() - outLeft);
  if (CpToUnicode(c.cp, out) != text) return false;
  *bytes = std::move(out);
  return true;
}

std::string CpReadConfigSys(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // CONFIG.SYS is a few kilobytes; more is not read.
  char buf[4096];
  while (in && text.size() < (1u << 20)) {
    in.read(buf, sizeof buf);
    text.append(buf, size_t(in.gcount()));
  }
  return text;
}

}  // namespace

bool CpIsSupported(ULONG cp) {
  const CpConverter& c = CpFind(cp);
  return c.cp == cp && c.supported;
}

ULONG CpQueryProcessCp() {
  return g_processCp;
}

BOOL CpSetProcessCp(ULONG cp) {
  if (!CpIsSupported(cp)) return FALSE;
  g_processCp = cp;
  return TRUE;
}

ULONG CpQueryProcessCpOrigin() {
  return g_processCpOrigin;
}

ULONG CpFromConfigSys(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos) continue;
    static const char kWord[] = "CODEPAGE";
    size_t k = 0;
    while (kWord[k] && i + k < line.size() && CpUpper(line[i + k]) == kWord[k]) k++;
    if (kWord[k]) continue;  // another statement, REM among them
    i = line.find_first_not_of(" \t", i + k);
    if (i == std::string_view::npos || line[i] != '=') continue;
    i = line.find_first_not_of(" \t", i + 1);
    ULONG cp = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && cp < 100000)
      cp = cp * 10 + ULONG(line[i++] - '0');
    return cp < 100000 ? cp : 0;
  }
  return 0;
}

ULONG CpChooseProcessCp(const std::string& configSys, std::string* warning) {
  warning->clear();
  const char* value = std::getenv("TALVERIN_CODEPAGE");
  if (value && *value) {
    char* end = nullptr;
    unsigned long cp = std::strtoul(value, &end, 10);
    if (value[0] >= '0' && value[0] <= '9' && *end == '\0' && cp < 100000 &&
        CpSetProcessCp(ULONG(cp))) {
      g_processCpOrigin = CPFROM_SETTING;
      return g_processCp;
    }
    *warning = std::string("TALVERIN_CODEPAGE=") + value +
               " is not a code page Talverin can convert (a number such as 850, 866 or 932)";
  }
  ULONG cp = configSys.empty() ? 0 : CpFromConfigSys(CpReadConfigSys(configSys));
  if (cp && CpSetProcessCp(cp)) {
    g_processCpOrigin = CPFROM_CONFIGSYS;
    if (!warning->empty()) *warning += "; using " + std::to_string(cp) + " from C:\\CONFIG.SYS";
    return g_processCp;
  }
  if (cp) {
    if (!warning->empty()) *warning += "; ";
    *warning +=
        "C:\\CONFIG.SYS names code page " + std::to_string(cp) + ", which Talverin cannot convert";
  }
  g_processCp = CP_DEFAULT;
  g_processCpOrigin = CPFROM_DEFAULT;
  if (!warning->empty()) *warning += "; using " + std::to_string(g_processCp);
  return g_processCp;
}

std::u16string CpToUnicode(ULONG cp, std::string_view bytes) {
  const CpConverter& c = CpFind(cp);
  if (CpIsPlain(c, bytes)) return std::u16string(bytes.begin(), bytes.end());

  // Two units a byte hold any character of one or two bytes. The whole
  // text at once, with the letter a converter holds back given at its end.
  std::u16string text(bytes.size() * 2 + 2, u'\0');
  const char* in = bytes.data();
  size_t inLeft = bytes.size();
  char* op = reinterpret_cast<char*>(text.data());
  size_t outLeft = text.size() * 2;
  iconv(c.toUnicode, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(c.toUnicode, const_cast<char**>(&in), &inLeft, &op, &outLeft);
  if (r != (size_t)-1 && c.holdsBack) r = iconv(c.toUnicode, nullptr, nullptr, &op, &outLeft);
  if (r != (size_t)-1) {
    text.resize(text.size() - outLeft / 2);
    return text;
  }
  // Else a character at a time, since where a converter stops on a failure
  // cannot be trusted (949's takes up the pair A2 E8 as it fails on it): a
  // byte that stands for nothing, or a lead byte without its trail, becomes
  // one replacement character, and on from the next byte.
  text.clear();
  for (size_t i = 0; i < bytes.size();) {
    size_t n = i + 1 < bytes.size() && c.lead[(unsigned char)bytes[i]] ? 2 : 1;
    char16_t unit[2];
    bool incomplete;
    int units = CpProbe(c.toUnicode, bytes.data() + i, n, unit, &incomplete);
    if (units == 0) {
      text.push_back(0xFFFD);
      i++;
      continue;
    }
    text.append(unit, size_t(units));
    i += n;
  }
  return text;
}

std::u32string CpToCodePoints(ULONG cp, std::string_view bytes) {
  if (CpIsPlain(CpFind(cp), bytes)) return std::u32string(bytes.begin(), bytes.end());
  std::u16string units = CpToUnicode(cp, bytes);
  std::u32string text;
  text.reserve(units.size());
  for (size_t i = 0; i < units.size();) text.push_back(CpNextCodePoint(units, &i));
  return text;
}

bool CpFromUnicode(ULONG cp, std::u16string_view text, std::string* bytes, char32_t* missing) {
  const CpConverter& c = CpFind(cp);
  bool plain = true;
  for (char16_t u : text) {
    if (u == 0) {
      if (missing) *missing = 0;
      return false;
    }
    plain = plain && u < 0x80 && c.same[u];
  }
  if (plain) {
    *bytes = std::string(text.begin(), text.end());
    return true;
  }
  if (CpEncode(c, text, bytes)) return true;
  // The first character that cannot be had, found one at a time.
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t ch = CpNextCodePoint(text, &i);
    std::string one;
    if (!CpEncode(c, text.substr(start, i - start), &one)) {
      if (missing) *missing = ch;
      return false;
    }
  }
  // Each character alone has bytes, but not all of them together: taken as
  // the first character's fault.
  size_t first = 0;
  if (missing) *missing = text.empty() ? 0 : CpNextCodePoint(text, &first);
  return false;
}

size_t CpCutLength(std::string_view text, size_t max, ULONG cp) {
  if (text.size() <= max) return text.size();
  const CpConverter& c = CpFind(cp);
  if (c.lead.none()) return max;
  size_t i = 0;
  while (i < max) {
    size_t step = c.lead[(unsigned char)text[i]] ? 2 : 1;
    if (i + step > max) break;
    i += step;
  }
  return i;
}

size_t CpCharLength(std::string_view text, size_t at, ULONG cp) {
  const CpConverter& c = CpFind(cp);
  return at + 1 < text.size() && c.lead[(unsigned char)text[at]] ? 2 : 1;
}

void CpUpperAscii(PSZ text, ULONG cp) {
  const CpConverter& c = CpFind(cp);
  for (char* p = text; *p; p++) {
    if (c.lead[(unsigned char)*p]) {
      if (!*++p) break;  // the trail byte stays as it is
    } else {
      *p = CpUpper(*p);
    }
  }
}

bool CpSameIgnoringCase(std::string_view a, std::string_view b, ULONG cp) {
  if (a.size() != b.size()) return false;
  const CpConverter& c = CpFind(cp);
  for (size_t i = 0; i < a.size(); i++) {
    if (c.lead[(unsigned char)a[i]]) {
      // Equal so far, so both stand at the start of a character.
      if (a[i] != b[i] || (i + 1 < a.size() && a[i + 1] != b[i + 1])) return false;
      i++;
    } else if (CpUpper(a[i]) != CpUpper(b[i])) {
      return false;
    }
  }
  return true;
}

void CpPutUtf8Beyond(std::string* out, char32_t c) {
  if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (c >> 18)));
    out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

bool CpDecodeUtf8(std::string_view s, std::u32string* out, char32_t replacement) {
  bool whole = true;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = (unsigned char)s[i];
    int n = b < 0x80             ? 0
            : (b & 0xE0) == 0xC0 ? 1
            : (b & 0xF0) == 0xE0 ? 2
            : (b & 0xF8) == 0xF0 ? 3
                                 : -1;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0;
    for (int k = 1; ok && k <= n; k++) {
      if (i + size_t(k) >= s.size() || ((unsigned char)s[i + size_t(k)] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | ((unsigned char)s[i + size_t(k)] & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) ok = false;
    if (!ok) {
      if (!replacement) return false;
      whole = false;
      out->push_back(replacement);
      i++;
      continue;
    }
    out->push_back(c);
    i += size_t(n) + 1;
  }
  return whole;
}

std::string CpFromHostText(ULONG cp, std::string_view utf8) {
  std::u32string points;
  CpDecodeUtf8(utf8, &points, U'?');
  auto put = [](std::u16string* text, char32_t c) {
    if (c < 0x10000) {
      text->push_back(char16_t(c));
      return;
    }
    text->push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
    text->push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
  };
  std::u16string text;
  for (char32_t c : points) put(&text, c);
  std::string out;
  char32_t missing = 0;
  if (CpFromUnicode(cp, text, &out, &missing)) return out;
  // A character at a time, '?' for each the code page lacks.
  out.clear();
  for (char32_t c : points) {
    std::u16string one;
    put(&one, c);
    std::string bytes;
    out += c && CpFromUnicode(cp, one, &bytes, &missing) ? bytes : std::string("?");
  }
  return out;
}
