// The texts of talverin-assoc: profile bytes are in the OS/2 code page, the
// terminal and the command line UTF-8.
#include "tools/talverin-assoc/text.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"
#include "platform/wps/syscp.h"

namespace assoc {

// Converts text between the profiles' code page, UTF-8 and JSON, always by way of decoded code
// points. Output functions decode the bytes, then mask, keep or escape control characters;
// FromArgument goes the other way, from UTF-8 to code page bytes. They share g_cp, so
// SetUpCodePage must run before any text is converted.
ULONG g_cp = CP_DEFAULT;

void SetUpCodePage(std::string* warning) {
  g_cp = WpsChooseCodePage(warning);
}

std::string JsonCodePage() {
  return "\"codepage\":" + std::to_string(g_cp) + ",";
}

namespace {

// C0, DEL and C1: a terminal acts on them (some code pages' converters
// give C1 for bytes 0x80 to 0x9F, and U+009B is CSI).
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

std::string Shown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // The test is on decoded characters, not bytes: byte 0x81 is ü in code page 850 and has to stay.
  for (char32_t c : CpToCodePoints(g_cp, bytes)) CpPutUtf8(&out, IsControl(c) ? U'?' : c);
  return out;
}

std::string Utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char32_t c : CpToCodePoints(g_cp, bytes)) CpPutUtf8(&out, c);
  return out;
}

std::string HostShown(std::string_view bytes) {
  std::u32string decoded;
  // One malformed sequence sends the whole text, not just the bad bytes, through the code page.
  if (!CpDecodeUtf8(bytes, &decoded)) return Shown(bytes);
  std::string out;
  for (char32_t c : decoded) CpPutUtf8(&out, IsControl(c) ? U'?' : c);
  return out;
}

namespace {

std::string JsonOf(const std::u32string& text) {
  std::string out = "\"";
  for (char32_t c : text) {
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
        if (IsControl(c)) {
          char esc[8];
          snprintf(esc, sizeof esc, "\\u%04X", (unsigned)c);
          out += esc;
        } else {
          CpPutUtf8(&out, c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string Json(std::string_view bytes) {
  return JsonOf(CpToCodePoints(g_cp, bytes));
}

std::string JsonUtf8(std::string_view utf8) {
  std::u32string decoded;
  // The result is ignored, so invalid UTF-8 still yields a JSON string.
  CpDecodeUtf8(utf8, &decoded, U'\uFFFD');
  return JsonOf(decoded);
}

bool FromArgument(const char* arg, std::string* bytes, std::string* why) {
  std::u32string decoded;
  if (!CpDecodeUtf8(arg, &decoded)) {
    *why = "is not valid UTF-8";
    return false;
  }
  std::u16string text;
  for (char32_t c : decoded) {
    // One char16_t cannot hold these: the cast below would turn U+1F600 into U+F600, a different
    // character.
    if (c > 0xFFFF) {
      std::string ch;
      CpPutUtf8(&ch, c);
      *why = "holds " + ch + ", which code page " + std::to_string(g_cp) + " cannot hold";
      return false;
    }
    text.push_back((char16_t)c);
  }
  // Receives the character that failed to convert, so that the message can name it.
  char32_t missing = 0;
  if (!CpFromUnicode(g_cp, text, bytes, &missing)) {
    std::string ch;
    CpPutUtf8(&ch, missing);
    *why = "holds " + ch + ", which code page " + std::to_string(g_cp) + " cannot hold";
    return false;
  }
  return true;
}

}  // namespace assoc
