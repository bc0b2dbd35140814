#include "app/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/wps/drives.h"

#ifndef TALVERIN_VERSION
#define TALVERIN_VERSION "?"
#endif

namespace {

// Nothing written at all: the store reads the setting, here and in the
// renderer's program.
bool TakeReadOnly(const char*, std::string*) {
  setenv("TALVERIN_READONLY", "1", 1);
  return true;
}

// A mounted OS/2 installation whose profiles and drive C: are used.
bool TakeRoot(const char* dir, std::string* why) {
  if (!*dir) {
    *why = "needs a DIR";
    return false;
  }
  return WpsUseRoot(dir, why);
}

// talverin's own options (talverin-qt takes the same), beyond --help and
// --version, which every program has.
const APPOPTION kTalverinOptions[] = {
    {"--read-only", nullptr, "look only: nothing is written, not even window positions",
     TakeReadOnly},
    {"--root", "DIR", "a mounted OS/2 installation, DIR the root of its drive C:", TakeRoot},
    {nullptr, nullptr, nullptr, nullptr},
};

const char kTalverinAbout[] =
    "Views and edits the file associations of an OS/2 Workplace Shell: the\n"
    "types and filters of the user profile (USER_INI) and their programs.\n"
    "On a display it opens its windows there, else in this terminal.";

std::string Usage(const APPCOMMANDLINE& line) {
  std::string text = std::string("usage: ") + line.program + " [OPTIONS]";
  if (*line.operands) text += std::string(" ") + line.operands;
  text += "\n\n" + std::string(line.about) + "\n\noptions:\n";
  auto row = [&](const std::string& left, const char* help) {
    std::string pad = left.size() < 20 ? std::string(20 - left.size(), ' ') : " ";
    text += "  " + left + pad + help + "\n";
  };
  for (const APPOPTION* o = line.options; o->name; o++)
    row(std::string(o->name) + (o->arg ? std::string(" ") + o->arg : ""), o->help);
  row("--help, -h", "this text");
  row("--version", "the program's version");
  return text;
}

// A reason as a terminal may show it: it can name what a mounted disk holds
// (a folder of its drives.map), so control characters and bytes that are
// not UTF-8 are shown as '?', as talverin-assoc shows them.
std::string Shown(const std::string& why) {
  std::u32string decoded;
  CpDecodeUtf8(why, &decoded, U'?');
  std::string out;
  for (char32_t c : decoded)
    CpPutUtf8(&out, c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ? U'?' : c);
  return out;
}

int Refuse(const APPCOMMANDLINE& line, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n%s", line.program, Shown(why).c_str(), Usage(line).c_str());
  return 2;
}

const APPOPTION* Find(const APPCOMMANDLINE& line, const std::string& name) {
  for (const APPOPTION* o = line.options; o->name; o++)
    if (name == o->name) return o;
  return nullptr;
}

}  // namespace

const APPCOMMANDLINE kTalverinCommandLine = {
    "talverin", "", kTalverinAbout, kTalverinOptions, 0,
};
const APPCOMMANDLINE kTalverinQtCommandLine = {
    "talverin-qt", "", kTalverinAbout, kTalverinOptions, 0,
};

int AppParseCommandLine(const APPCOMMANDLINE& line, int argc, char** argv,
                        std::vector<std::string>* operands) {
  operands->clear();
  // Taken once the whole line is read: a refused line changes nothing, and
  // an option given twice counts as last given (a second --root replaces the
  // first whole, its drive C: with it).
  std::vector<std::pair<const APPOPTION*, const char*>> given;
  bool options = true;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (!options || a.size() < 2 || a[0] != '-') {
      operands->push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(Usage(line).c_str(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s %s\n", line.program, TALVERIN_VERSION);
      return 0;
    }
    size_t eq = a.find('=');
    std::string name = a.substr(0, eq);
    const APPOPTION* o = Find(line, name);
    if (!o) return Refuse(line, "unknown option " + name);
    const char* value = nullptr;
    if (eq != std::string::npos) {
      if (!o->arg) return Refuse(line, name + " takes no value");
      value = argv[i] + eq + 1;
    } else if (o->arg) {
      if (i + 1 >= argc) return Refuse(line, name + " needs " + o->arg);
      value = argv[++i];
    }
    given.emplace_back(o, value);
  }
  if (operands->size() != line.cOperands) {
    if (line.cOperands == 0)
      return Refuse(line, "takes no arguments, not \"" + operands->front() + "\"");
    return Refuse(line, "needs " + std::string(line.operands) + ", nothing more");
  }
  for (size_t i = 0; i < given.size(); i++) {
    const APPOPTION* o = given[i].first;
    if (std::any_of(given.begin() + long(i) + 1, given.end(),
                    [o](const auto& later) { return later.first == o; }))
      continue;
    std::string why, name = o->name;
    // A reason that names the option already is said as it is.
    if (!o->take(given[i].second, &why))
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      return Refuse(line, why.rfind(name + " ", 0) == 0 ? why : name + ": " + why);
  }
  return -1;
}
