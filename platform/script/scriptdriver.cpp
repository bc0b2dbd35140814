/*
 * Plays a written script as the person at the program's windows. Parse turns text into checked
 * lines, and next_ walks over them once, first to last, shared by the calls that consume them.
 * WaitForInput runs expectations until it has carried out one action; MessageBox runs expectations
 * until an answer line closes the box; Finish runs the expectations left at the end. Expect
 * compares a line with the window state, and Act performs a line through the Inp calls. The first
 * mismatch stays in failure_, whatever goes wrong after it.
 */
#include "platform/script/scriptdriver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/help/helpdisplay.h"
#include "platform/win/input.h"
#include "platform/win/winstate.h"

namespace {

// The driver that help panels are noted to: the one constructed last, or null once that one is
// destroyed.
ScriptDriver* g_script = nullptr;

// Help under a script is noted to it; no window opens.
class ScriptHelpDisplay : public HelpDisplay {
 public:
  void Show(const HELPVIEW&, ULONG idPanel) override { ScriptNoteHelpPanel(idPanel); }
  void Dismiss(HWND) override {}
  void Forget(HWND) override {}
};
ScriptHelpDisplay g_helpDisplay;

// num holds the value of a NUM or POS. s holds the unescaped text of a STR and the token as
// written for the other kinds ("#3", "0x10"), which is what failure messages show.
struct Arg {
  enum Kind { NUM, STR, POS, WORD } kind;
  long num;
  std::string s;
};

struct NameValue {
  const char* name;
  ULONG value;
};

constexpr NameValue kKeys[] = {
    {"ENTER", VK_ENTER},       {"NEWLINE", VK_NEWLINE}, {"ESC", VK_ESC}, {"F1", VK_F1},
    {"TAB", VK_TAB},           {"BACKTAB", VK_BACKTAB}, {"UP", VK_UP},   {"DOWN", VK_DOWN},
    {"SPACE", VK_SPACE},       {"HOME", VK_HOME},       {"END", VK_END}, {"PAGEUP", VK_PAGEUP},
    {"PAGEDOWN", VK_PAGEDOWN},
};
constexpr NameValue kAnswers[] = {
    {"OK", MBID_OK},       {"CANCEL", MBID_CANCEL}, {"ABORT", MBID_ABORT},
    {"RETRY", MBID_RETRY}, {"IGNORE", MBID_IGNORE}, {"YES", MBID_YES},
    {"NO", MBID_NO},       {"HELP", MBID_HELP},     {"ENTER", MBID_ENTER},
};
constexpr NameValue kPointers[] = {{"ARROW", SPTR_ARROW}, {"TEXT", SPTR_TEXT}, {"WAIT", SPTR_WAIT}};

// The buttons of each MB_ button style, as MBID_ values.
constexpr ULONG kBoxButtons[][3] = {
    {MBID_OK, 0, 0},
    {MBID_OK, MBID_CANCEL, 0},
    {MBID_RETRY, MBID_CANCEL, 0},
    {MBID_ABORT, MBID_RETRY, MBID_IGNORE},
    {MBID_YES, MBID_NO, 0},
    {MBID_YES, MBID_NO, MBID_CANCEL},
    {MBID_CANCEL, 0, 0},
    {MBID_ENTER, 0, 0},
    {MBID_ENTER, MBID_CANCEL, 0},
};

// Case matters: "enter" does not find ENTER. *value is left alone when the name is missing.
template <size_t N>
bool Lookup(const NameValue (&table)[N], const std::string& name, ULONG* value) {
  for (const NameValue& nv : table)
    if (name == nv.name) return *value = nv.value, true;
  return false;
}

// Quotes and backslashes inside s are not escaped; the result is for messages, not for reading
// back.
std::string Quote(const std::string& s) {
  return "\"" + s + "\"";
}

// Control id of the active window: a dialog's control, or one of a
// standard frame's or of its client's (where a program puts its own).
HWND ControlOf(HWND active, ULONG id) {
  if (HWND h = WinWindowFromID(active, id)) return h;
  HWND client = WinWindowFromID(active, FID_CLIENT);
  return client ? WinWindowFromID(client, id) : 0;
}

std::string Describe(HWND hwnd) {
  const WINREC* r = WinStateFind(hwnd);
  if (!r) return "no window";
  return Quote(r->text) + " (id " + std::to_string(r->id) + ")";
}

// Splits a line into words, numbers, "strings" (with \" \\ \n escapes) and
// #positions. False with the reason for a malformed token.
bool Tokenize(const std::string& line, std::vector<Arg>* out, std::string* why) {
  // As an example, type 101 "a\"b" gives the WORD type, the NUM 101 and the STR a"b. Tokens found
  // before a malformed one stay in *out.
  size_t i = 0, n = line.size();
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    if (c == '"') {
      std::string s;
      i++;
      bool closed = false;
      while (i < n) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // \n and \t stand for a newline and a tab; any other character after the backslash stands
        // for itself, which covers \" and \\. A backslash that ends the line is kept as it is, and
        // the string then counts as unterminated.
        if (d == '\\' && i < n) {
          char e = line[i++];
          s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          s += d;
        }
      }
      if (!closed) return *why = "unterminated string", false;
      out->push_back(Arg{Arg::STR, 0, s});
      continue;
    }
    // The character here is neither a blank nor a quote, so the token has at least one character
    // and w[0] exists. A quote ends a token too: ab"c" is a word and then a string.
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"') i++;
    std::string w = line.substr(start, i - start);
    bool pos = w[0] == '#';
    std::string digits = pos ? w.substr(1) : w;
    char* end = nullptr;
    long v = 0;
    // Tested before strtol, which would also take a leading plus sign: +5 stays a word.
    bool number = !digits.empty() && (isdigit((unsigned char)digits[0]) || digits[0] == '-');
    if (number) {
      // strtol reports overflow only through errno and never clears it, so an old value would
      // spoil a good number.
      errno = 0;
      v = strtol(digits.c_str(), &end, 0);
      // The whole token must be used up, so 12x and a lone - are words. The range takes negative
      // coordinates as well as full unsigned 32-bit values such as 0xFFFFFFFF. Base 0 above reads
      // 0x10 as 16 and 010 as 8.
      number = end && *end == '\0' && errno == 0 && v >= -0x7fffffffL && v <= 0xffffffffL;
    }
    if (pos) {
      if (!number || v < 0) return *why = "bad position " + w, false;
      out->push_back(Arg{Arg::POS, v, w});
    } else if (number) {
      out->push_back(Arg{Arg::NUM, v, w});
    } else {
      out->push_back(Arg{Arg::WORD, 0, w});
    }
  }
  return true;
}

}  // namespace

// One checked script line. args no longer contains the command, nor the word after expect, so
// args[0] is the first real argument.
struct ScriptDriver::Line {
  int number;
  std::string source;
  std::string cmd;   // "menu", ..., or "expect"
  std::string what;  // for expect: "title", "items", ...
  std::vector<Arg> args;
  bool IsExpect() const { return cmd == "expect"; }
  // Lines that make sense only while a message box is open. MessageBox consumes them; WaitForInput
  // and Finish fail on them.
  bool IsBoxLine() const { return cmd == "answer" || (cmd == "expect" && what == "msgbox"); }
};

namespace {

// Checks the arguments of a line against a pattern: N number, S string,
// P number-or-position-or-string (list item), W word, '+' one or more of
// the previous, '*' any number of the previous, '?' the rest optional.
bool Matches(const std::vector<Arg>& a, const char* pat) {
  // Walks pattern and arguments together and needs both used up. For "NS*" and 101 "A" "B", N
  // takes 101, S* takes both strings, and i ends at 3, the argument count. A repeat takes as many
  // as fit and never gives one back, so the letter after it must be of another kind.
  size_t i = 0;
  bool optional = false;
  auto fits = [&](char p, const Arg& x) {
    switch (p) {
      case 'N':
        return x.kind == Arg::NUM;
      case 'S':
        return x.kind == Arg::STR;
      case 'P':
        // A bare number does not fit: the third item is written #2, not 2.
        return x.kind == Arg::POS || x.kind == Arg::STR;
      case 'W':
        return x.kind == Arg::WORD;
    }
    return false;
  };
  for (const char* p = pat; *p; p++) {
    if (*p == '?') {
      // Holds for the rest of the pattern: the arguments may stop at any later letter. "SS?WN"
      // thus passes with two, three or four arguments, and code reading the optional ones must
      // check the size first.
      optional = true;
      continue;
    }
    char next = p[1];
    if (next == '+' || next == '*') {
      size_t count = 0;
      while (i < a.size() && fits(*p, a[i])) i++, count++;
      if (next == '+' && count == 0) return false;
      p++;
      continue;
    }
    if (i >= a.size()) return optional;
    if (!fits(*p, a[i])) return false;
    i++;
  }
  return i == a.size();
}

struct Grammar {
  const char* cmd;
  const char* pattern;
};

// Act handles these by name, except answer, which belongs to MessageBox. Whatever Act does not
// name is treated there as a list box selection, so a new command needs its own branch before that
// point.
constexpr Grammar kActions[] = {
    {"menu", "N"},    {"click", "N"},  {"focus", "N"},    {"select", "NP"}, {"enter", "NP"},
    {"type", "NS"},   {"key", "W"},    {"close", ""},     {"answer", "W"},  {"move", "NN"},
    {"minimize", ""}, {"restore", ""}, {"menuhelp", "N"},
};
// Expect has a branch for each of these; a word it does not name ends in its last case and is
// tested as "hidden".
constexpr Grammar kExpects[] = {
    {"title", "S"},       {"items", "NS*"}, {"enabled", "N+"}, {"disabled", "N+"},
    {"active", "N"},      {"text", "NS"},   {"checked", "N+"}, {"unchecked", "N+"},
    {"selected", "NP"},   {"pointer", "W"}, {"help", "N"},     {"msgbox", "SS?WN"},
    {"nomsgbox", ""},     {"focus", "N"},   {"visible", "N+"}, {"hidden", "N+"},
    {"noselection", "N"},
};

// What a script reads of each kind of control, one row per kind: a list
// box's items and selection ("select", "enter", "expect items", "selected",
// "noselection") and a button's check state ("expect checked",
// "unchecked"). A kind without them has no items, no selection, and is
// never checked.
struct ScriptKind {
  WINKIND kind;
  bool items;
  bool check;
};
// Indexed directly by WINKIND, so the rows must stay in the order of that enum.
constexpr ScriptKind kKinds[] = {
    {WK_FRAME, false, false},      {WK_CLIENT, false, false},  {WK_PUSHBUTTON, false, true},
    {WK_RADIOBUTTON, false, true}, {WK_CHECKBOX, false, true}, {WK_TEXT, false, false},
    {WK_GROUPBOX, false, false},   {WK_ICON, false, false},    {WK_ENTRYFIELD, false, false},
    {WK_LISTBOX, true, false},     {WK_OTHER, false, false},
};
static_assert(WinKindsInOrder(kKinds), "one row per kind, in the order of WIN_KINDS");

const WINLISTITEMS& ItemsOf(const WINREC* r) {
  // An empty list that lives on, so that a reference can be returned for kinds without items.
  static const WINLISTITEMS kNone;
  return kKinds[r->kind].items ? WinStateListItems(r->hwnd) : kNone;
}
LONG SelectionOf(const WINREC* r) {
  return kKinds[r->kind].items ? WinStateListSelection(r->hwnd) : LIT_NONE;
}
// A control without a check state counts as unchecked, so "expect unchecked" passes on an entry
// field.
bool CheckedOf(const WINREC* r) {
  return kKinds[r->kind].check && WinStateButtonChecked(r->hwnd);
}

}  // namespace

// A display set by someone else (a renderer, a test) stays: it was chosen
// on purpose.
ScriptDriver::ScriptDriver() {
  g_script = this;
  if (!HelpQueryDisplay()) HelpSetDisplay(&g_helpDisplay);
}
ScriptDriver::~ScriptDriver() {
  // A driver constructed later has taken over; it and the help display are then left as they are.
  if (g_script != this) return;
  g_script = nullptr;
  if (HelpQueryDisplay() == &g_helpDisplay) HelpSetDisplay(nullptr);
}

void ScriptNoteHelpPanel(ULONG idPanel) {
  if (g_script) g_script->NoteHelpPanel(idPanel);
}

bool ScriptDriver::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // A folder opens, and reads as an empty script would.
  std::error_code ec;
  // The overload with an error code does not throw. A path that does not exist gives false here
  // and is reported through the stream instead.
  bool folder = std::filesystem::is_directory(path, ec);
  if (!in || folder) {
    if (error) *error = path + (folder ? ": a folder, not a script" : ": cannot be read");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  if (!Parse(ss.str(), &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

// Appends to the lines already there, all or nothing: on an error lines_ goes back to its old
// size. Numbers count from 1 within this text, blank and comment lines included, so they match
// what an editor shows.
bool ScriptDriver::Parse(const std::string& text, std::string* error) {
  size_t before = lines_.size();
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    number++;
    std::string why;
    size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos || raw[first] == '#') continue;
    std::vector<Arg> args;
    if (!Tokenize(raw, &args, &why) || args.empty() || args[0].kind != Arg::WORD) {
      // why is empty when Tokenize succeeded but the line begins with a number, string or
      // position.
      if (why.empty()) why = "a line starts with a command";
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
      if (error) *error = "line " + std::to_string(number) + ": " + why + ": " + raw;
      lines_.resize(before);
      return false;
    }
    Line l{number, raw.substr(first), args[0].s, "", {}};
    args.erase(args.begin());
    const Grammar* g = nullptr;
    // An expect with nothing after it, or with something other than a word, leaves g null and is
    // reported as an unknown command.
    if (l.cmd == "expect") {
      if (!args.empty() && args[0].kind == Arg::WORD) {
        l.what = args[0].s;
        args.erase(args.begin());
        for (const Grammar& e : kExpects)
          if (l.what == e.cmd) g = &e;
      }
    } else {
      for (const Grammar& a : kActions)
        if (l.cmd == a.cmd) g = &a;
    }
    // Only a place for Lookup to write to. Names are checked here so that the lookups made while
    // the script runs cannot miss. The order of the tests matters: args[0] may be read only after
    // Matches has shown that it is there.
    ULONG v;
    if (!g) {
      why = "unknown command";
    } else if (!Matches(args, g->pattern)) {
      why = std::string("expected arguments: ") + g->pattern;
    } else if (l.cmd == "key" && !Lookup(kKeys, args[0].s, &v)) {
      why = "unknown key " + args[0].s;
    } else if (l.cmd == "answer" && !Lookup(kAnswers, args[0].s, &v)) {
      why = "unknown button " + args[0].s;
    } else if (l.what == "pointer" && !Lookup(kPointers, args[0].s, &v)) {
      why = "unknown pointer " + args[0].s;
    } else if (l.what == "msgbox" && args.size() > 2 && args[2].s != "style") {
      why = "expected style after the text";
    }
    if (!why.empty()) {
      if (error) *error = "line " + std::to_string(number) + ": " + why + ": " + l.source;
      lines_.resize(before);
      return false;
    }
    l.args = std::move(args);
    lines_.push_back(std::move(l));
  }
  return true;
}

bool ScriptDriver::Add(const std::string& line, std::string* error) {
  size_t before = lines_.size();
  if (!Parse(line, error)) return false;
  // Keep the numbering of lines added one by one: the n-th line added is line n.
  for (size_t i = before; i < lines_.size(); i++) lines_[i].number = (int)i + 1;
  return true;
}

// Only the first failure is kept, since later ones tend to follow from it. The result is false
// each time, so a caller can return it directly.
bool ScriptDriver::Fail(const Line& l, const std::string& why) {
  if (failure_.empty())
    failure_ = "line " + std::to_string(l.number) + ": " + l.source + ": " + why;
  return false;
}

// Says only that each line was taken, not that it passed: next_ moves on before a line is checked.
bool ScriptDriver::Finished() const {
  return next_ == lines_.size();
}

// For use after the program has stopped asking. Expectations left over still run against the final
// state; an action or box line left over is a failure, as nothing remains to take it.
bool ScriptDriver::Finish() {
  while (!Failed() && next_ < lines_.size()) {
    const Line& l = lines_[next_];
    if (!l.IsExpect() || l.IsBoxLine()) {
      Fail(l, "never taken: the program asked for no more input");
      break;
    }
    next_++;
    // The result can be ignored: a mismatch is recorded by Fail, and the loop condition looks for
    // it.
    Expect(l, nullptr);
  }
  return !Failed();
}

// True means that one action was carried out and the program has something to process.
// Expectations before that action run first, so they see the state the previous action led to.
bool ScriptDriver::WaitForInput() {
  if (Failed()) return false;
  while (next_ < lines_.size()) {
    const Line& l = lines_[next_];
    if (l.IsBoxLine())
      return Fail(l, "no message box is open; the active window is " + Describe(WinStateActive()));
    // Moved on before the line runs, so that a message box opened from within Act reads on from
    // the next line and not from this one again.
    next_++;
    if (l.IsExpect()) {
      if (!Expect(l, nullptr)) return false;
      continue;
    }
    return Act(l);
  }
  // Running out of lines here is a failure: the script has to bring the program to its end.
  if (failure_.empty())
    failure_ =
        "the script ended while the program waits for input in " + Describe(WinStateActive());
  return false;
}

ULONG ScriptDriver::MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                               ULONG flStyle) {
  // Recorded before anything can fail, with MBID_ERROR as the answer until a button is accepted.
  boxes_.push_back(ScriptMsgBox{pszCaption ? pszCaption : "", pszText ? pszText : "", flStyle,
                                hwndOwner, MBID_ERROR});
  if (Failed()) return MBID_ERROR;
  // A copy, because a reference into boxes_ would not survive another push_back. The answer is
  // therefore written to boxes_.back() below, not to box.
  ScriptMsgBox box = boxes_.back();
  std::string desc = "the message box " + Quote(box.caption) + " " + Quote(box.text);
  while (next_ < lines_.size()) {
    const Line& l = lines_[next_];
    next_++;
    if (l.IsExpect()) {
      if (!Expect(l, &box)) return MBID_ERROR;
      continue;
    }
    if (l.cmd != "answer") {
      Fail(l, desc + " is open and must be answered first");
      return MBID_ERROR;
    }
    ULONG id = 0;
    Lookup(kAnswers, l.args[0].s, &id);
    // The low four bits of the style pick the row: 4 gives Yes and No. Values from 9 up have no
    // row and fall back to row 0, OK alone.
    const ULONG* buttons = kBoxButtons[(flStyle & 0x000F) < 9 ? (flStyle & 0x000F) : 0];
    // Help is not in the table, as its own style bit can add it to any row.
    bool has = (id == MBID_HELP && (flStyle & MB_HELP));
    for (int i = 0; i < 3; i++) has = has || buttons[i] == id;
    if (!has) {
      Fail(l, desc + " has no button " + l.args[0].s);
      return MBID_ERROR;
    }
    boxes_.back().answer = id;
    return id;
  }
  if (failure_.empty()) failure_ = "the script ended while " + desc + " asks";
  return MBID_ERROR;
}

// ---- expectations

bool ScriptDriver::Expect(const Line& l, const ScriptMsgBox* box) {
  const std::string& w = l.what;
  const auto& a = l.args;
  // The checks down to "help" need no active window, so they come before the test for one.
  if (w == "msgbox") {
    if (!box) return Fail(l, "no message box is open");
    if (box->caption != a[0].s) return Fail(l, "the caption is " + Quote(box->caption));
    if (box->text != a[1].s) return Fail(l, "the text is " + Quote(box->text));
    // Without a style number in the script, the style is not compared. With one, all bits must
    // agree, not just those for the buttons.
    if (a.size() > 3 && box->style != (ULONG)a[3].num) {
      char buf[32];
      snprintf(buf, sizeof buf, "0x%X", box->style);
      return Fail(l, std::string("the style is ") + buf);
    }
    return true;
  }
  if (w == "nomsgbox") {
    if (box)
      return Fail(l,
                  "the message box " + Quote(box->caption) + " " + Quote(box->text) + " is open");
    return true;
  }
  if (w == "pointer") {
    ULONG want = 0;
    Lookup(kPointers, a[0].s, &want);
    if ((ULONG)WinStatePointer() != want)
      return Fail(l, "the pointer is " + std::to_string(WinStatePointer()));
    return true;
  }
  if (w == "help") {
    // panelsSeen_ is how many panels earlier checks have used up. If 10 and then 11 were shown
    // since, "expect help 11" passes, 10 is passed over, and a second "expect help 11" fails until
    // a panel is shown again.
    if (panels_.size() == panelsSeen_) return Fail(l, "no help panel was shown");
    ULONG shown = panels_.back();
    panelsSeen_ = panels_.size();
    if (shown != (ULONG)a[0].num)
      return Fail(l, "help panel " + std::to_string(shown) + " was shown");
    return true;
  }
  HWND active = WinStateActive();
  const WINREC* act = WinStateFind(active);
  if (!act) return Fail(l, "no window is active");
  if (w == "title") {
    if (act->text != a[0].s) return Fail(l, "the active window is " + Describe(active));
    return true;
  }
  if (w == "active") {
    if (act->id != (ULONG)a[0].num) return Fail(l, "the active window is " + Describe(active));
    return true;
  }
  if (w == "focus") {
    const WINREC* f = WinStateFind(WinStateFocus());
    // The frame is compared too, because a control of another window may have the same id.
    if (!f || WinStateFrameOf(f->hwnd) != active || f->id != (ULONG)a[0].num)
      return Fail(l, f ? "the focus is on " + Describe(f->hwnd) : "nothing has the focus");
    return true;
  }
  // The rest name controls of the active window.
  for (const Arg& x : a) {
    // Makes sure the controls exist before their records are read below. Only the words listed
    // here take several control ids; for the others the first argument is the control and the rest
    // is what to compare.
    if (x.kind != Arg::NUM) break;
    if (!ControlOf(active, (ULONG)x.num))
      return Fail(l, "no control " + x.s + " in the active window " + Describe(active));
    if (w != "enabled" && w != "disabled" && w != "checked" && w != "unchecked" && w != "visible" &&
        w != "hidden")
      break;
  }
  const WINREC* c = WinStateFind(ControlOf(active, (ULONG)a[0].num));
  if (w == "items") {
    const WINLISTITEMS& items = ItemsOf(c);
    std::string got;
    // a[0] is the control, so three arguments ask for exactly two items, and "expect items 101"
    // asks for an empty list. The loop runs on after a mismatch to collect all items for the
    // message.
    bool same = items.size() == a.size() - 1;
    for (size_t i = 0; i < items.size(); i++) {
      got += (i ? " " : "") + Quote(items[i].text);
      if (same && items[i].text != a[i + 1].s) same = false;
    }
    if (!same) return Fail(l, "the items are " + (got.empty() ? std::string("none") : got));
    return true;
  }
  if (w == "text") {
    if (c->text != a[1].s) return Fail(l, "the text is " + Quote(c->text));
    return true;
  }
  if (w == "selected" || w == "noselection") {
    LONG sel = SelectionOf(c);
    const WINLISTITEMS& items = ItemsOf(c);
    // LIT_NONE is not an index, so it is ruled out before items is read, here and in the test for
    // "selected".
    std::string now = sel == LIT_NONE ? "nothing is selected"
                                      : "item #" + std::to_string(sel) + " " +
                                            Quote(items[(size_t)sel].text) + " is selected";
    if (w == "noselection") return sel == LIT_NONE ? true : Fail(l, now);
    // Positions count from 0: #0 is the first item. A string is compared with the text of the
    // selected item, so with equal texts either one will do.
    bool ok = sel != LIT_NONE &&
              (a[1].kind == Arg::POS ? sel == a[1].num : items[(size_t)sel].text == a[1].s);
    return ok ? true : Fail(l, now);
  }
  // All controls named must pass; the first that does not is reported. The last case of the chain
  // is "hidden".
  for (const Arg& x : a) {
    HWND h = ControlOf(active, (ULONG)x.num);
    const WINREC* r = WinStateFind(h);
    bool ok = w == "enabled"     ? r->enabled
              : w == "disabled"  ? !r->enabled
              : w == "checked"   ? CheckedOf(r)
              : w == "unchecked" ? !CheckedOf(r)
              : w == "visible"   ? WinStateIsShowing(h)
                                 : !WinStateIsShowing(h);
    if (!ok) return Fail(l, "control " + x.s + " is not " + w);
  }
  return true;
}

// ---- actions

bool ScriptDriver::Act(const Line& l) {
  // Performs one line on the active window. An action that is refused fails the script, so a
  // script cannot go on past a step that had no effect.
  HWND active = WinStateActive();
  if (!WinStateFind(active)) return Fail(l, "no window is active");
  const std::string& cmd = l.cmd;
  const auto& a = l.args;
  if (cmd == "close") {
    // InpCloseWindow is not tried on a frame without a system menu, since a person would have no
    // Close to choose there.
    if (!(WinStateFind(active)->flCreate & FCF_SYSMENU))
      return Fail(l, Describe(active) + " has no system menu to close it with");
    return InpCloseWindow(active) ? true : Fail(l, Describe(active) + " cannot be closed now");
  }
  if (cmd == "move")
    return InpMoveWindow(active, (LONG)a[0].num, (LONG)a[1].num)
               ? true
               : Fail(l, Describe(active) + " cannot be moved now");
  if (cmd == "minimize" || cmd == "restore")
    return InpMinimizeWindow(active, cmd == "minimize")
               ? true
               : Fail(l, Describe(active) + " cannot be " + cmd + "d");
  if (cmd == "key") {
    ULONG vk = 0;
    Lookup(kKeys, a[0].s, &vk);
    HWND focus = WinStateFocus();
    // The focus may be nowhere or in another window; the key then goes to the active window
    // itself.
    if (WinStateFrameOf(focus) != active) focus = active;
    return InpPressKey(focus, vk) ? true : Fail(l, Describe(focus) + " takes no keys now");
  }
  if (cmd == "menu" || cmd == "menuhelp") {
    if (WinStateFrameMenu(active).empty())
      return Fail(l, "the active window " + Describe(active) + " has no menu");
    BOOL ok = cmd == "menu" ? InpChooseMenuItem(active, (ULONG)a[0].num)
                            : InpHelpOnMenuItem(active, (ULONG)a[0].num);
    return ok ? true : Fail(l, "no enabled item " + a[0].s + " in the menu of " + Describe(active));
  }
  // The rest aim at a control of the active window.
  HWND h = ControlOf(active, (ULONG)a[0].num);
  const WINREC* r = WinStateFind(h);
  if (!r) return Fail(l, "no control " + a[0].s + " in the active window " + Describe(active));
  std::string name = "control " + a[0].s + " of " + Describe(active);
  // Tested for every command from here on, so a script cannot work a control a person could not
  // reach. The message tells hidden from disabled.
  if (!WinStateTakesInput(h))
    return Fail(l, name + (WinStateIsShowing(h) ? " is disabled" : " is hidden"));
  if (cmd == "click") return InpClickButton(h) ? true : Fail(l, name + " is not a button");
  if (cmd == "focus") return InpSetFocus(h) ? true : Fail(l, name + " cannot take the focus");
  if (cmd == "type")
    return InpTypeText(h, a[1].s.c_str())
               ? true
               : Fail(l, name + " is not an entry field one can type into");
  // select / enter
  if (!kKinds[r->kind].items) return Fail(l, name + " is not a list box");
  const WINLISTITEMS& items = ItemsOf(r);
  // Stays -1 when nothing matches. With three items #3 is out of range, as positions run from #0
  // to #2. A text takes the first item equal to it, so a later duplicate can be reached only by
  // position.
  LONG index = -1;
  if (a[1].kind == Arg::POS) {
    index = a[1].num < (long)items.size() ? (LONG)a[1].num : -1;
  } else {
    for (size_t i = 0; i < items.size() && index < 0; i++)
      if (items[i].text == a[1].s) index = (LONG)i;
  }
  if (index < 0) return Fail(l, "no item " + a[1].s + " in " + name);
  BOOL ok = cmd == "enter" ? InpEnterListItem(h, index) : InpSelectListItem(h, index);
  return ok ? true : Fail(l, name + " takes no selection now");
}
