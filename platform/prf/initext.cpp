#include "prf/initext.h"

#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>

namespace {

// How each byte is written inside quotes: 1 (itself), 2 (\" or \\) or 4
// (\xHH) characters, packed as length and text.
struct QuoteTable {
  unsigned char len[256];
  char text[256][4];
  QuoteTable() {
    static const char hex[] = "0123456789ABCDEF";
    for (int c = 0; c < 256; ++c) {
      if (c == '"' || c == '\\') {
        len[c] = 2;
        text[c][0] = '\\';
        text[c][1] = char(c);
      } else if (c >= 0x20 && c < 0x7F) {
        len[c] = 1;
        text[c][0] = char(c);
      } else {
        len[c] = 4;
        text[c][0] = '\\';
        text[c][1] = 'x';
        text[c][2] = hex[c >> 4];
        text[c][3] = hex[c & 15];
      }
    }
  }
};

const QuoteTable kQuote;

// Text written in pieces to a sink through a buffer of its own.
class TextOut {
 public:
  explicit TextOut(std::function<bool(std::string_view)> sink) : sink_(std::move(sink)) {}
  bool Flush() {
    if (ok_ && used_) ok_ = sink_(std::string_view(buf_, used_));
    used_ = 0;
    return ok_;
  }
  void Put(std::string_view s) {
    if (used_ + s.size() > sizeof buf_ && !Flush()) return;
    if (s.size() > sizeof buf_) {
      ok_ = ok_ && sink_(s);
      return;
    }
    memcpy(buf_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  // Quoted, a piece at a time that fits the buffer even if every byte
  // takes four characters: each byte's text is copied whole (four bytes)
  // and the end moved by its length, without a branch per byte.
  void Quote(std::string_view bytes) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    Room(1);
    buf_[used_++] = '"';
    while (p < end) {
      if (sizeof buf_ - used_ < 64) Flush();
      size_t n = (sizeof buf_ - used_) / 4;
      if (n > size_t(end - p)) n = size_t(end - p);
      char* d = buf_ + used_;
      for (const unsigned char* stop = p + n; p < stop; ++p) {
        memcpy(d, kQuote.text[*p], 4);
        d += kQuote.len[*p];
      }
      used_ = size_t(d - buf_);
    }
    Room(1);
    buf_[used_++] = '"';
  }
  bool ok() const { return ok_; }

 private:
  void Room(size_t n) {
    if (used_ + n > sizeof buf_) Flush();
  }
  std::function<bool(std::string_view)> sink_;
  bool ok_ = true;
  size_t used_ = 0;
  char buf_[1 << 16];
};

void Quote(std::string* to, std::string_view bytes) {
  TextOut out([to](std::string_view s) {
    to->append(s);
    return true;
  });
  out.Quote(bytes);
  out.Flush();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads one quoted string at *at in line; false with *why on bad text.
bool Unquote(const std::string& line, size_t* at, std::string* out, std::string* why) {
  size_t i = *at;
  if (i >= line.size() || line[i] != '"') {
    *why = "a quoted text was expected";
    return false;
  }
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= line.size()) break;
    if (line[i] == '"' || line[i] == '\\') {
      out->push_back(line[i]);
    } else if (line[i] == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 &&
               HexDigit(line[i + 2]) >= 0) {
      out->push_back(char(HexDigit(line[i + 1]) << 4 | HexDigit(line[i + 2])));
      i += 2;
    } else {
      *why = "an unknown escape";
      return false;
    }
  }
  *why = "a quoted text is not closed";
  return false;
}

constexpr char kEndLine[] = "end";

bool IniTextParseImpl(const std::string& text, IniFile* f, std::string* why) {
  size_t lineNo = 0;
  long app = -1;
  bool ended = false;
  // Names seen so far, so that a long text is not searched once per line.
  // Keys only ever go to the latest application, as one is never reopened.
  std::unordered_set<std::string> appNames, keyNames;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    std::string problem;
    std::string name, value;
    size_t i = 4;
    if (ended) {
      *why = "line " + std::to_string(lineNo) + ": text after the line '" + kEndLine + "'";
      return false;
    }
    if (line == kEndLine) {
      ended = true;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 4, "app ") == 0) {
      if (Unquote(line, &i, &name, &problem)) {
        if (i != line.size())
          problem = "unexpected text after the name";
        else if (!appNames.insert(name).second)
          problem = "the application is given twice";
        else {
          f->apps.push_back(IniApp{IniStore(*f, name), {}});
          app = long(f->apps.size() - 1);
          keyNames.clear();
        }
      }
    } else if (line.compare(0, 4, "key ") == 0) {
      if (app < 0) {
        problem = "a key before any application";
      } else if (Unquote(line, &i, &name, &problem)) {
        if (i >= line.size() || line[i] != ' ') {
          problem = "a value was expected after the key name";
        } else if (++i, Unquote(line, &i, &value, &problem)) {
          IniApp& rec = f->apps[size_t(app)];
          if (i != line.size())
            problem = "unexpected text after the value";
          else if (value.size() > kIniMaxValue)
            problem = "a value holds at most 65535 bytes";
          else if (!keyNames.insert(name).second)
            problem = "the key is given twice";
          else
            rec.keys.push_back(IniKey{IniStore(*f, name), IniStore(*f, value)});
        }
      }
    } else {
      problem = "a line must start with 'app ' or 'key ', or be the last line 'end'";
    }
    if (problem.empty() && name.find('\0') != std::string::npos)
      problem = "a name cannot hold a NUL";
    if (problem.empty() && name.size() > kIniMaxName) problem = "a name holds at most 65534 bytes";
    if (!problem.empty()) {
      *why = "line " + std::to_string(lineNo) + ": " + problem;
      return false;
    }
  }
  if (!ended) {
    *why = std::string("the text does not end with the line '") + kEndLine +
           "' (cut short, or not a whole dump)";
    return false;
  }
  return true;
}

}  // namespace

bool IniDumpTextTo(const IniFile& f, const std::function<bool(std::string_view)>& sink) {
  auto out = std::make_unique<TextOut>(sink);
  for (const IniApp& app : f.apps) {
    out->Put("app ");
    out->Quote(IniText(f, app.name));
    out->Put("\n");
    for (const IniKey& key : app.keys) {
      out->Put("key ");
      out->Quote(IniText(f, key.name));
      out->Put(" ");
      out->Quote(IniText(f, key.value));
      out->Put("\n");
    }
    if (!out->ok()) return false;
  }
  out->Put(kEndLine);
  out->Put("\n");
  return out->Flush();
}

std::string IniDumpText(const IniFile& f) {
  std::string text;
  IniDumpTextTo(f, [&text](std::string_view s) {
    text.append(s);
    return true;
  });
  return text;
}

std::string IniQuoteText(std::string_view bytes) {
  std::string text;
  Quote(&text, bytes);
  return text;
}

bool IniParseText(const std::string& text, IniFile* out, std::string* why) {
  IniFile f;
  if (!IniTextParseImpl(text, &f, why)) return false;
  *out = std::move(f);
  return true;
}
