#include "prf/initext.h"

#include <unordered_set>

namespace {

void Quote(std::string* to, std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  to->push_back('"');
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      to->push_back('\\');
      to->push_back(char(c));
    } else if (c >= 0x20 && c < 0x7F) {
      to->push_back(char(c));
    } else {
      to->append("\\x");
      to->push_back(hex[c >> 4]);
      to->push_back(hex[c & 15]);
    }
  }
  to->push_back('"');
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

std::string IniDumpText(const IniFile& f) {
  std::string text;
  for (const IniApp& app : f.apps) {
    text.append("app ");
    Quote(&text, IniText(f, app.name));
    text.push_back('\n');
    for (const IniKey& key : app.keys) {
      text.append("key ");
      Quote(&text, IniText(f, key.name));
      text.push_back(' ');
      Quote(&text, IniText(f, key.value));
      text.push_back('\n');
    }
  }
  text.append(kEndLine).push_back('\n');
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
