// Files of commands (batch) and of associations (export, apply): read
// whole, split into words as a shell splits a command line, and written
// with quotes a shell reads back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/codepage.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

namespace {

// What a shell would do with a character outside quotes that is neither
// plain nor a blank: these end the command or start another, expand or
// redirect, or make several words of one ({a,b}). Taken as text they would
// mean something else than in a shell, so they are refused unless quoted.
bool ShellSpecial(char c) {
  return strchr(";&|<>()`${}", c) != nullptr;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a $'...' word from just after its opening quote; false when
// it is not closed. Escapes as bash reads them.
bool AnsiQuoted(std::string_view text, size_t* at, std::string* word, int* line) {
  size_t i = *at;
  while (i < text.size() && text[i] != '\'') {
    char c = text[i++];
    if (c == '\n') ++*line;
    if (c != '\\' || i >= text.size()) {
      word->push_back(c);
      continue;
    }
    char e = text[i++];
    static const char kFrom[] = "abeEfnrtv\\'\"?";
    static const char kTo[] = "\a\b\x1B\x1B\f\n\r\t\v\\'\"?";
    // \xHH, \uHHHH and \UHHHHHHHH: up to so many hexadecimal digits.
    size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (const char* p = strchr(kFrom, e); p && e) {
      word->push_back(kTo[p - kFrom]);
    } else if (digits && i < text.size() && HexDigit(text[i]) >= 0) {
      char32_t v = 0;
      for (size_t k = 0; k < digits && i < text.size() && HexDigit(text[i]) >= 0; k++)
        v = v * 16 + (char32_t)HexDigit(text[i++]);
      if (e == 'x')
        word->push_back((char)v);
      else
        CpPutUtf8(word, v);  // a character as UTF-8, as bash writes it
    } else if (e == 'c' && i < text.size() && text[i] != '\'') {
      // A control character: \cA and \ca are 0x01 (the five low bits are
      // the same in either case), \c? is DEL.
      char x = text[i++];
      if (x == '\n') ++*line;
      word->push_back(x == '?' ? '\x7F' : (char)(x & 0x1F));
    } else if (e >= '0' && e <= '7') {
      int v = e - '0';
      for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; k++)
        v = v * 8 + (text[i++] - '0');
      word->push_back((char)(v & 0xFF));
    } else {
      word->push_back('\\');
      word->push_back(e);
    }
  }
  if (i >= text.size()) return false;
  *at = i + 1;
  return true;
}

}  // namespace

// Each word costs its string and its share of a line's list, many times
// its own bytes when words are short: the words are counted so that no
// input of the byte limit's size holds memory by the gigabyte.
constexpr size_t kMaxWords = 1000000;
const char kTooManyWords[] = "more than a million words, more than any batch or export";

bool SplitCommands(std::string_view text, std::vector<WordLine>* out, std::string* error) {
  int line = 1;
  WordLine current;
  std::string word;
  bool inWord = false;
  size_t words = 0;
  auto fail = [&](int at, const std::string& why) {
    *error = "line " + std::to_string(at) + ": " + why;
    return false;
  };
  // A command's line is that of its first word's first character.
  auto startWord = [&] {
    if (!inWord && current.words.empty()) current.line = line;
    inWord = true;
  };
  auto endWord = [&] {
    if (!inWord) return;
    current.words.push_back(word);
    word.clear();
    inWord = false;
    words++;
  };
  auto endCommand = [&] {
    endWord();
    if (!current.words.empty()) out->push_back(current);
    current = WordLine();
  };
  for (size_t i = 0; i < text.size();) {
    if (words > kMaxWords) return fail(line, kTooManyWords);
    char c = text[i];
    int at = line;
    if (c == '\0') return fail(line, "holds a NUL byte");
    if (c == '\n') {
      endCommand();
      line++;
      i++;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      endWord();
      i++;
    } else if (c == '#' && !inWord) {
      while (i < text.size() && text[i] != '\n') i++;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return fail(line, "ends in a \\");
      if (text[i + 1] == '\n') {
        line++;  // a line continued
      } else {
        startWord();
        word.push_back(text[i + 1]);
      }
      i += 2;
    } else if (c == '\'') {
      size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return fail(at, "a ' is not closed");
      startWord();
      std::string_view quoted = text.substr(i + 1, close - i - 1);
      for (char q : quoted) line += q == '\n';
      word.append(quoted);
      i = close + 1;
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
      startWord();
      i += 2;
      if (!AnsiQuoted(text, &i, &word, &line)) return fail(at, "a $' is not closed");
    } else if (c == '"') {
      startWord();
      for (i++;; i++) {
        if (i >= text.size()) return fail(at, "a \" is not closed");
        char d = text[i];
        if (d == '"') break;
        if (d == '$' || d == '`')
          return fail(line, std::string("a ") + d + " within \"...\" is expanded by a shell: " +
                                "write it within '...'");
        if (d == '\\' && i + 1 < text.size() && strchr("$`\"\\\n", text[i + 1])) {
          d = text[++i];
          if (d == '\n') {
            line++;  // a line continued
            continue;
          }
        } else if (d == '\n') {
          line++;
        }
        word.push_back(d);
      }
      i++;
    } else if (ShellSpecial(c) ||
               (c == '~' && (!inWord || text[i - 1] == '=' || text[i - 1] == ':'))) {
      // A ~ that starts a word (or follows = or : in one) names a home folder.
      return fail(
          line, std::string(1, c) + " means something else to a shell: write it within " + "'...'");
    } else {
      startWord();
      word.push_back(c);
      i++;
    }
  }
  endCommand();
  if (words > kMaxWords) return fail(line, kTooManyWords);
  // $'\0' and the like.
  for (const WordLine& l : *out)
    for (const std::string& w : l.words)
      if (w.find('\0') != std::string::npos) return fail(l.line, "holds a NUL byte");
  return true;
}

// An export of the largest real profiles is a few megabytes; an endless
// input (a pipe, /dev/zero) must end in a refusal, not in running out of
// memory.
constexpr size_t kMaxCommandText = size_t(64) << 20;

int ReadCommands(const std::string& name, std::vector<WordLine>* lines) {
  FILE* f = name == "-" ? stdin : fopen(name.c_str(), "rb");
  std::string shown = name == "-" ? std::string("standard input") : HostShown(name);
  int err = errno;
  std::string text;
  if (f) {
    char buf[65536];
    size_t n;
    while (text.size() <= kMaxCommandText && (n = fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    err = ferror(f) ? errno : 0;
    if (f != stdin) fclose(f);
  }
  if (!f || err) {
    Say("cannot read " + shown + ": " + strerror(err));
    return kFailed;
  }
  if (text.size() > kMaxCommandText) {
    Say("cannot read " + shown + ": longer than 64 MiB, more than any batch or export");
    return kFailed;
  }
  std::string error;
  if (!SplitCommands(text, lines, &error)) return Usage(shown + ": " + error);
  return kDone;
}

std::string ShellQuote(std::string_view text) {
  bool plain = !text.empty();
  bool control = false;
  for (char c : text) {
    unsigned char u = (unsigned char)c;
    plain &= (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
             strchr("_@%+=:,./-", c) != nullptr;
    control |= u < 0x20 || u == 0x7F;
  }
  if (plain) return std::string(text);
  if (!control) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  std::string out = "$'";
  for (char c : text) {
    unsigned char u = (unsigned char)c;
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02X", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace assoc
