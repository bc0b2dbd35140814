/*
 * A recursive-descent parser: ParseJson puts a Reader over the text, and Value picks a branch from
 * the next character, calling itself for array items and object members. The methods share the
 * position at, which moves forward as input is taken, and a false result passes straight up
 * through the callers. On failure the output may hold the part read so far, so the result must be
 * checked before the value is used.
 */
#include "tests/tools/json.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Reader {
  const std::string& s;
  size_t at = 0;
  std::string error;

  // Keeps the first message, so a second Fail on the way up does not hide the place where reading
  // stopped.
  bool Fail(const char* what) {
    if (error.empty()) error = std::string(what) + " at offset " + std::to_string(at);
    return false;
  }
  void Space() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r')) at++;
  }
  bool Literal(const char* word) {
    size_t n = strlen(word);
    // compare stops at the end of the text, so a cut "tru" is simply unequal. In "truex" the word
    // matches and the x is left for the caller to reject.
    if (s.compare(at, n, word) != 0) return Fail("an unknown word");
    at += n;
    return true;
  }
  // Writes the shortest UTF-8 form of a code point: 0xE9 gives 0xE9 >> 6 = 3 and low bits 0x29,
  // hence the bytes C3 A9.
  static void Put(std::string* out, unsigned long c) {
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
  bool Hex4(unsigned long* v) {
    if (at + 4 > s.size()) return Fail("a short \\u escape");
    *v = 0;
    for (int i = 0; i < 4; i++) {
      char c = s[at++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return Fail("a bad \\u escape");
      *v = *v * 16 + (unsigned long)d;
    }
    return true;
  }
  // One UTF-8 character copied whole; false for a malformed one.
  bool Utf8(std::string* out) {
    unsigned char b = (unsigned char)s[at];
    // n is the number of bytes that follow the lead byte; a continuation byte in lead position
    // gets -1.
    int n = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) return Fail("a byte that is not UTF-8");
    // The mask keeps the lead byte's payload bits. For E2 82 AC, n is 2 and the mask 0x0F, so c
    // goes 0x2, 0x82, 0x20AC.
    unsigned long c = b & (0x3F >> n);
    for (int k = 1; k <= n; k++) {
      if (at + (size_t)k >= s.size() || ((unsigned char)s[at + (size_t)k] & 0xC0) != 0x80)
        return Fail("a cut UTF-8 sequence");
      c = (c << 6) | ((unsigned char)s[at + (size_t)k] & 0x3F);
    }
    // The smallest code point that needs n following bytes. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    static const unsigned long kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
      return Fail("an overlong or invalid UTF-8 sequence");
    out->append(s, at, (size_t)n + 1);
    at += (size_t)n + 1;
    return true;
  }
  bool String(std::string* out) {
    if (at >= s.size() || s[at] != '"') return Fail("no string");
    at++;
    while (true) {
      if (at >= s.size()) return Fail("an unended string");
      unsigned char c = (unsigned char)s[at];
      if (c == '"') {
        at++;
        return true;
      }
      if (c < 0x20) return Fail("a control character in a string");
      // Utf8 expects at to be still on the lead byte, so this comes before the step forward below.
      if (c >= 0x80) {
        if (!Utf8(out)) return false;
        continue;
      }
      at++;
      if (c != '\\') {
        out->push_back((char)c);
        continue;
      }
      if (at >= s.size()) return Fail("an unended escape");
      char e = s[at++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out->push_back(e);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          unsigned long v = 0;
          if (!Hex4(&v)) return false;
          if (v >= 0xD800 && v < 0xDC00) {
            unsigned long low = 0;
            if (s.compare(at, 2, "\\u") != 0) return Fail("a lone surrogate");
            at += 2;
            if (!Hex4(&low) || low < 0xDC00 || low >= 0xE000) return Fail("a lone surrogate");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
          } else if (v >= 0xDC00 && v < 0xE000) {
            return Fail("a lone surrogate");
          }
          Put(out, v);
          break;
        }
        default:
          return Fail("an unknown escape");
      }
    }
  }
  bool Number(double* out) {
    size_t start = at;
    if (at < s.size() && s[at] == '-') at++;
    if (at >= s.size() || !(s[at] >= '0' && s[at] <= '9')) return Fail("a bad number");
    // "0" and "0.5" pass this check, "01" does not.
    if (s[at] == '0' && at + 1 < s.size() && s[at + 1] >= '0' && s[at + 1] <= '9')
      return Fail("a leading zero");
    while (at < s.size() && ((s[at] >= '0' && s[at] <= '9') || s[at] == '.' || s[at] == 'e' ||
                             s[at] == 'E' || s[at] == '+' || s[at] == '-'))
      at++;
    *out = strtod(s.substr(start, at - start).c_str(), nullptr);
    return true;
  }
  bool Value(JsonValue* v, int depth) {
    // The outermost value has depth 0. The bound keeps hostile or broken nesting from using up the
    // stack.
    if (depth > 64) return Fail("nesting too deep");
    Space();
    if (at >= s.size()) return Fail("no value");
    char c = s[at];
    if (c == '{') {
      v->kind = JsonValue::kObject;
      at++;
      Space();
      if (at < s.size() && s[at] == '}') {
        at++;
        return true;
      }
      while (true) {
        Space();
        std::string name;
        if (!String(&name)) return false;
        // Must come before members[name] below, which would itself create the entry.
        if (v->members.count(name)) return Fail("a member named twice");
        Space();
        if (at >= s.size() || s[at] != ':') return Fail("no colon");
        at++;
        if (!Value(&v->members[name], depth + 1)) return false;
        Space();
        if (at < s.size() && s[at] == ',') {
          // Back at the top a name is required, so a comma before the closing brace fails.
          at++;
          continue;
        }
        if (at < s.size() && s[at] == '}') {
          at++;
          return true;
        }
        return Fail("no comma or closing brace");
      }
    }
    if (c == '[') {
      v->kind = JsonValue::kArray;
      at++;
      Space();
      if (at < s.size() && s[at] == ']') {
        at++;
        return true;
      }
      while (true) {
        v->items.emplace_back();
        // The reference to the last item stays valid during the call, since the nested Value fills
        // that item's own vectors and not this one.
        if (!Value(&v->items.back(), depth + 1)) return false;
        Space();
        if (at < s.size() && s[at] == ',') {
          at++;
          continue;
        }
        if (at < s.size() && s[at] == ']') {
          at++;
          return true;
        }
        return Fail("no comma or closing bracket");
      }
    }
    if (c == '"') {
      v->kind = JsonValue::kString;
      return String(&v->text);
    }
    if (c == 't' || c == 'f') {
      v->kind = JsonValue::kBool;
      v->boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      v->kind = JsonValue::kNull;
      return Literal("null");
    }
    // Whatever starts no other kind lands here, so a stray character is reported as a bad number.
    v->kind = JsonValue::kNumber;
    return Number(&v->number);
  }
};

}  // namespace

bool ParseJson(const std::string& text, JsonValue* out, std::string* error) {
  Reader r{text, 0, {}};
  *out = JsonValue();
  bool ok = r.Value(out, 0);
  if (ok) {
    r.Space();
    // Compared with the size and not with a zero byte, so a NUL after the value is an error too.
    if (r.at != text.size()) ok = r.Fail("text after the value");
  }
  if (!ok && error) *error = r.error;
  return ok;
}
