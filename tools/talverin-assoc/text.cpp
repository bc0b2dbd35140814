// The texts of talverin-assoc: profile bytes are in the OS/2 code page, the
// terminal and the command line UTF-8.
#include "text.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "codepage.h"

namespace assoc {

ULONG g_cp = CP_DEFAULT;

void SetUpCodePage(std::string* warning) {
  g_cp = CpFromEnvironment(warning);
}

void PutUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else if (c < 0x800) {
    out->push_back((char)(0xC0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back((char)(0xE0 | (c >> 12)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out->push_back((char)(0xF0 | (c >> 18)));
    out->push_back((char)(0x80 | ((c >> 12) & 0x3F)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  }
}

bool DecodeUtf8(std::string_view s, std::u32string* out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = (unsigned char)s[i];
    int n = b < 0x80             ? 0
            : (b & 0xE0) == 0xC0 ? 1
            : (b & 0xF0) == 0xE0 ? 2
            : (b & 0xF8) == 0xF0 ? 3
                                 : -1;
    if (n < 0) return false;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= n; k++) {
      if (i + (size_t)k >= s.size()) return false;
      unsigned char t = (unsigned char)s[i + (size_t)k];
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    out->push_back(c);
    i += (size_t)n + 1;
  }
  return true;
}

std::string Shown(std::string_view bytes) {
  std::u16string text = CpToUnicode(g_cp, bytes);
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) PutUtf8(&out, c < 0x20 || c == 0x7F ? U'?' : c);
  return out;
}

std::string Utf8(std::string_view bytes) {
  std::u16string text = CpToUnicode(g_cp, bytes);
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) PutUtf8(&out, c);
  return out;
}

std::string HostShown(std::string_view bytes) {
  std::u32string decoded;
  if (!DecodeUtf8(bytes, &decoded)) return Shown(bytes);
  std::string out;
  for (char32_t c : decoded)
    PutUtf8(&out, c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ? U'?' : c);
  return out;
}

std::string Json(std::string_view bytes) {
  std::u16string text = CpToUnicode(g_cp, bytes);
  std::string out = "\"";
  for (char16_t c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          snprintf(esc, sizeof esc, "\\u%04X", (unsigned)c);
          out += esc;
        } else {
          PutUtf8(&out, c);
        }
    }
  }
  return out + "\"";
}

bool FromArgument(const char* arg, std::string* bytes, std::string* why) {
  std::u32string decoded;
  if (!DecodeUtf8(arg, &decoded)) {
    *why = "is not valid UTF-8";
    return false;
  }
  std::u16string text;
  for (char32_t c : decoded) {
    if (c > 0xFFFF) {
      std::string ch;
      PutUtf8(&ch, c);
      *why = "holds " + ch + ", which code page " + std::to_string(g_cp) + " cannot hold";
      return false;
    }
    text.push_back((char16_t)c);
  }
  char32_t missing = 0;
  if (!CpFromUnicode(g_cp, text, bytes, &missing)) {
    std::string ch;
    PutUtf8(&ch, missing);
    *why = "holds " + ch + ", which code page " + std::to_string(g_cp) + " cannot hold";
    return false;
  }
  return true;
}

}  // namespace assoc
