/*
 * Finds a help library file, reads it into memory and parses its text into panels, blocks, spans
 * and index terms. HelpLibSearch yields a path, HelpLibLoad reads that file within a size bound,
 * and HelpLibParse feeds it line by line to hlpLine, which dispatches on the first word. The parse
 * functions share one HlpParser, which carries the current line number, the open block and the
 * links still to be checked. Links are resolved and the index sorted only after the last line, and
 * a failure at any point leaves the library empty.
 */
#include "platform/help/helplib.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/progdir.h"

namespace {

const char kMagic[] = "talverin-help 1";
static_assert(HELPLIB_MAX_PANELS < 65536, "panel places must fit the USHORT slots");

// State of one parse. The block in open belongs to the latest panel; a blank line or a new panel
// sets it to null, so that the next text starts a block of its own.
struct HlpParser {
  HELPLIBRARY* lib;
  std::string* error;
  size_t line;                                   // 1-based number of the current line
  HELPBLOCK* open;                               // the block that continuation lines join, or null
  std::vector<std::pair<USHORT, size_t>> links;  // target and line, checked at the end
};

// The result is false in every case, so a caller can report and give up in one return statement. A
// null error drops the message.
bool hlpFail(HlpParser* p, const char* what) {
  if (p->error) *p->error = "line " + std::to_string(p->line) + ": " + what;
  return false;
}

// Length of the well-formed UTF-8 sequence at s (at most n bytes), 0 when
// it is not one: overlong forms, surrogates and values past U+10FFFF are
// refused.
size_t hlpUtf8Len(const unsigned char* s, size_t n) {
  unsigned char c = s[0];
  size_t len;
  unsigned long cp;
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2 and need no check
  // in the range test below.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to 0xD800 and
  // is refused as a surrogate.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

bool hlpIsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string hlpTrim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && hlpIsBlank(s[b])) b++;
  while (e > b && hlpIsBlank(s[e - 1])) e--;
  return s.substr(b, e - b);
}

// Appends text to the last plain span of the block (or a new one), joining
// with one blank and folding runs of blanks into one.
void hlpAppendText(HELPBLOCK* b, const std::string& text) {
  // Without this return, two links side by side would get an empty plain span between them.
  if (text.empty()) return;
  // A blank right after a link separates it from the text that follows.
  bool afterLink = !b->spans.empty() && b->spans.back().idLink != 0;
  if (b->spans.empty() || afterLink) b->spans.push_back({std::string(), 0});
  std::string& out = b->spans.back().text;
  for (char c : text) {
    if (hlpIsBlank(c)) {
      // Blanks at the start of a block are dropped, while after a link one is kept: "a  b" becomes
      // "a b", and "  b" after a link becomes " b".
      if (out.empty() ? afterLink : out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
}

// The blank between two joined lines, unless the block ends in one.
void hlpAppendBreak(HELPBLOCK* b) {
  if (b->spans.empty()) return;
  HELPSPAN& last = b->spans.back();
  if (last.idLink != 0) {
    // The blank must not become part of the link's text, so it gets a plain span, which the next
    // line's text then joins.
    b->spans.push_back({" ", 0});
  } else if (!last.text.empty() && last.text.back() != ' ') {
    last.text += ' ';
  }
}

// A panel id: decimal digits only, no sign, within the library's range.
bool hlpParseId(const std::string& s, USHORT* id) {
  // Five digits keep v at 99999 or less, so the sum cannot overflow and the range test below sees
  // the true value.
  if (s.empty() || s.size() > 5) return false;
  unsigned long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (unsigned long)(c - '0');
  }
  if (s[0] == '0' || v < HELPLIB_MIN_PANEL || v > HELPLIB_MAX_PANEL) return false;
  *id = (USHORT)v;
  return true;
}

// Adds a line of body text, with its [[id]] and [[id|text]] links, to b.
bool hlpAddText(HlpParser* p, HELPBLOCK* b, const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find("[[", pos);
    if (open == std::string::npos) {
      hlpAppendText(b, text.substr(pos));
      break;
    }
    hlpAppendText(b, text.substr(pos, open - pos));
    size_t close = text.find("]]", open + 2);
    // Only one line of text is seen here, so a link has to close on the line that opens it.
    if (close == std::string::npos) return hlpFail(p, "a link \"[[\" is not closed by \"]]\"");
    std::string inner = text.substr(open + 2, close - open - 2);
    size_t bar = inner.find('|');
    std::string idText = hlpTrim(bar == std::string::npos ? inner : inner.substr(0, bar));
    std::string label = bar == std::string::npos ? std::string() : hlpTrim(inner.substr(bar + 1));
    USHORT id;
    if (!hlpParseId(idText, &id)) return hlpFail(p, "a link names no valid panel id");
    if (bar != std::string::npos && label.empty()) return hlpFail(p, "a link has an empty text");
    // The search for "]]" stops at the first one, so an inner link would leave its "[[" in the
    // label.
    if (label.find("[[") != std::string::npos) return hlpFail(p, "a link inside a link");
    // For a link without a bar the text stays empty and the span carries the id alone.
    HELPSPAN span{std::string(), id};
    for (char c : label) {
      if (hlpIsBlank(c)) {
        if (!span.text.empty() && span.text.back() != ' ') span.text += ' ';
      } else {
        span.text += c;
      }
    }
    b->spans.push_back(span);
    // The target may be a panel further down, so the check waits for the end of the text; the line
    // is kept for the message.
    p->links.push_back({id, p->line});
    pos = close + 2;
  }
  return true;
}

HELPPANEL* hlpCurrentPanel(HlpParser* p) {
  return p->lib->panels.empty() ? nullptr : &p->lib->panels.back();
}

bool hlpLine(HlpParser* p, const std::string& raw, bool* seenMagic) {
  std::string line = raw;
  // Done before the control character test, which would otherwise refuse every line that ends in
  // CR LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > HELPLIB_MAX_LINE) return hlpFail(p, "the line is too long");
  // Steps by whole sequences; continuation bytes are 0x80 or above, so testing the first byte for
  // control characters is enough.
  for (size_t i = 0; i < line.size();) {
    unsigned char c = (unsigned char)line[i];
    if (c < 0x20 && c != '\t') return hlpFail(p, "a control character");
    if (c == 0x7F) return hlpFail(p, "a control character");
    size_t n = hlpUtf8Len((const unsigned char*)line.data() + i, line.size() - i);
    if (n == 0) return hlpFail(p, "text that is not UTF-8");
    i += n;
  }

  std::string t = hlpTrim(line);
  // Comments may stand before the magic line, and one inside a paragraph does not end it, since
  // open is left alone.
  if (!t.empty() && t[0] == '#') return true;
  if (!*seenMagic) {
    if (t.empty()) return true;
    if (t != kMagic) return hlpFail(p, "not a help library (\"talverin-help 1\" expected)");
    *seenMagic = true;
    return true;
  }
  if (t.empty()) {
    p->open = nullptr;
    return true;
  }

  std::string word = t.substr(0, t.find_first_of(" \t"));
  std::string rest = hlpTrim(t.substr(word.size()));
  HELPPANEL* panel = hlpCurrentPanel(p);

  if (word == "panel") {
    size_t sp = rest.find_first_of(" \t");
    std::string idText = rest.substr(0, sp);
    std::string title = sp == std::string::npos ? std::string() : hlpTrim(rest.substr(sp));
    USHORT id;
    if (!hlpParseId(idText, &id)) return hlpFail(p, "a panel without a valid id");
    if (title.empty()) return hlpFail(p, "a panel without a title");
    if (title.size() > HELPLIB_MAX_TITLE) return hlpFail(p, "the panel title is too long");
    if (HelpLibFindPanel(p->lib, id)) return hlpFail(p, "a second panel with the same id");
    if (p->lib->panels.size() >= HELPLIB_MAX_PANELS) return hlpFail(p, "too many panels");
    p->lib->panels.push_back({id, title, {}});
    // The table reaches only as far as the highest id so far; new slots hold 0, which marks an id
    // without a panel.
    if (id >= p->lib->slotOf.size()) p->lib->slotOf.resize((size_t)id + 1, 0);
    // Places count from 1 to keep 0 free: the third panel, at panels[2], is stored as 3.
    p->lib->slotOf[id] = (USHORT)p->lib->panels.size();
    p->open = nullptr;
    return true;
  }
  // Once a panel exists, a line beginning with "title" is ordinary body text.
  if (word == "title" && !panel) {
    if (!p->lib->title.empty()) return hlpFail(p, "a second library title");
    if (rest.empty() || rest.size() > HELPLIB_MAX_TITLE) return hlpFail(p, "a bad library title");
    p->lib->title = rest;
    return true;
  }
  if (!panel) return hlpFail(p, "text before the first panel");
  // The term points to the latest panel. The open block stays open, so text after this line still
  // joins it.
  if (word == "index") {
    if (rest.empty()) return hlpFail(p, "an empty index term");
    if (rest.size() > HELPLIB_MAX_TITLE) return hlpFail(p, "the index term is too long");
    if (p->lib->index.size() >= HELPLIB_MAX_INDEX) return hlpFail(p, "too many index terms");
    std::string term;
    for (char c : rest) {
      if (!hlpIsBlank(c) || (!term.empty() && term.back() != ' ')) term += hlpIsBlank(c) ? ' ' : c;
    }
    p->lib->index.push_back({term, panel->id});
    return true;
  }

  // Body text. A leading backslash takes the rest of the line as text, so a
  // paragraph can begin with a word that is also a directive.
  std::string body = t;
  bool item = false;
  // Tested before the star, so "\* x" is the text "* x" and not an item; only the first backslash
  // is removed.
  if (body[0] == '\\') {
    body = body.substr(1);
  } else if (body == "*" || body.compare(0, 2, "* ") == 0 || body.compare(0, 2, "*\t") == 0) {
    item = true;
    body = hlpTrim(body.substr(1));
  }
  // An item starts a new block even while another is open; other text does so only when none is
  // open.
  if (item || !p->open) {
    panel->blocks.push_back({item ? (ULONG)HLB_ITEM : (ULONG)HLB_PARAGRAPH, {}});
    p->open = &panel->blocks.back();
  } else {
    hlpAppendBreak(p->open);
  }
  return hlpAddText(p, p->open, body);
}

int hlpFoldCompare(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str());
}

}  // namespace

// The library is emptied at the start and again on failure, so a caller never gets a half-filled
// one. The error may be null and is not touched on success.
bool HelpLibParse(const char* data, size_t cb, HELPLIBRARY* lib, std::string* error) {
  *lib = HELPLIBRARY();
  HlpParser p{lib, error, 0, nullptr, {}};
  bool seenMagic = false;
  bool ok = true;

  if (cb > HELPLIB_MAX_BYTES) {
    if (error)
      *error = "the library is larger than " + std::to_string(HELPLIB_MAX_BYTES) + " bytes";
    return false;
  }
  size_t pos = 0;
  while (ok && pos < cb) {
    const char* nl = (const char*)memchr(data + pos, '\n', cb - pos);
    size_t end = nl ? (size_t)(nl - data) : cb;
    p.line++;
    // The extra byte allows for a carriage return, which hlpLine removes before it applies the
    // exact limit.
    if (end - pos > HELPLIB_MAX_LINE + 1) {
      ok = hlpFail(&p, "the line is too long");
      break;
    }
    ok = hlpLine(&p, std::string(data + pos, end - pos), &seenMagic);
    pos = nl ? end + 1 : cb;
  }
  if (ok && !seenMagic) {
    // Empty input never enters the loop, so the line number is still 0 and is raised to 1 for the
    // message.
    p.line = p.line ? p.line : 1;
    ok = hlpFail(&p, "not a help library (\"talverin-help 1\" expected)");
  }
  if (ok && lib->panels.empty()) ok = hlpFail(&p, "the library holds no panel");
  if (ok) {
    for (const auto& link : p.links) {
      if (!HelpLibFindPanel(lib, link.first)) {
        // By now p.line is the last line of the text, so the message needs the link's own.
        p.line = link.second;
        ok = hlpFail(
            &p, ("a link to panel " + std::to_string(link.first) + ", which is not there").c_str());
        break;
      }
    }
  }
  if (!ok) {
    *lib = HELPLIBRARY();
    return false;
  }
  // Stable, so terms that differ only in case keep the order they have in the text.
  std::stable_sort(lib->index.begin(), lib->index.end(),
                   [](const HELPINDEXENTRY& a, const HELPINDEXENTRY& b) {
                     return hlpFoldCompare(a.term, b.term) < 0;
                   });
  return true;
}

bool HelpLibLoad(const char* path, HELPLIBRARY* lib, std::string* error) {
  *lib = HELPLIBRARY();
  // O_NONBLOCK: a FIFO put where the library is expected must not hang us.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (error) *error = std::string(path) + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  // Asks about the open descriptor, so the file checked is the one read even if the path changes
  // meanwhile. A directory can be opened for reading and is refused here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = std::string(path) + ": not a regular file";
    close(fd);
    return false;
  }
  if (st.st_size > HELPLIB_MAX_BYTES) {
    if (error)
      *error = std::string(path) + ": larger than " + std::to_string(HELPLIB_MAX_BYTES) + " bytes";
    close(fd);
    return false;
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = std::string(path) + ": " + strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, (size_t)n);
    // The file may grow while we read it; the bound holds all the same.
    if (data.size() > HELPLIB_MAX_BYTES) break;
  }
  close(fd);
  std::string why;
  // Data that broke off at the bound is already larger than HELPLIB_MAX_BYTES, so the parser
  // refuses it instead of taking a part for the whole.
  if (!HelpLibParse(data.data(), data.size(), lib, &why)) {
    if (error) *error = std::string(path) + ": " + why;
    return false;
  }
  return true;
}

namespace {

bool hlpIsRegular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file in dir named name, exactly or but for case.
bool hlpFindIn(const std::string& dir, PCSZ name, std::string* path) {
  // An empty entry, such as the one in "a;;b", names no directory and is skipped.
  if (dir.empty()) return false;
  std::string base = dir.back() == '/' ? dir : dir + "/";
  // The exact name wins over one that differs in case, and a hit saves reading the directory.
  if (hlpIsRegular(base + name)) {
    *path = base + name;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name) == 0 && hlpIsRegular(base + e->d_name)) {
      *path = base + e->d_name;
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

bool HelpLibSearch(PCSZ pszName, PCSZ pszHelpPath, const std::vector<std::string>& extraDirs,
                   std::string* path) {
  if (!pszName || !*pszName) return false;
  // A name with a slash is taken as a path as it stands: no directory is searched and case counts.
  if (strchr(pszName, '/')) {
    if (!hlpIsRegular(pszName)) return false;
    *path = pszName;
    return true;
  }
  // The directories of pszHelpPath come before extraDirs, and the first hit ends the search.
  if (pszHelpPath) {
    const char* s = pszHelpPath;
    for (;;) {
      const char* semi = strchr(s, ';');
      std::string dir = semi ? std::string(s, (size_t)(semi - s)) : std::string(s);
      dir = hlpTrim(dir);
      if (hlpFindIn(dir, pszName, path)) return true;
      if (!semi) break;
      s = semi + 1;
    }
  }
  for (const std::string& dir : extraDirs)
    if (hlpFindIn(dir, pszName, path)) return true;
  return false;
}

// The program's own directory is listed before the data directory; one that comes back empty is
// left out.
std::vector<std::string> HelpLibDefaultDirs() {
  std::vector<std::string> dirs;
  std::string own = PlatProgramDir();
  if (!own.empty()) dirs.push_back(own);
  // Found from the program's own place, not fixed when it was built, so
  // that an installed program has help wherever it was installed.
  std::string data = PlatDataDir();
  if (!data.empty()) dirs.push_back(data);
  return dirs;
}
