// The help window of the text renderer: "Talverin Help" with the panel's
// text wrapped to the window, links reached with Tab and followed with
// Enter, Back and Forward through what was shown, the library's index and
// the Help Manager's panel on using help. One window per help instance,
// reused for every request; it never blocks the program: F6 goes between
// it and the program's windows, Esc puts it away.
#include <curses.h>

#include <algorithm>
#include <cwctype>

#include "platform/codepage/codepage.h"
#include "platform/text/textint.h"

namespace {

// The order counts: a value is the index into kButtonLabels, the index of the button's hit, and
// its distance after the last link in Window::focus.
enum { kBack, kForward, kIndex, kUsing, kButtons };
const char32_t* const kButtonLabels[kButtons] = {U"~Back", U"~Forward", U"~Index", U"~Using help"};

struct Piece {
  std::u32string text;
  int link = -1;  // index into the window's links, -1 for plain text
};

struct Line {
  std::vector<Piece> pieces;
  bool heading = false;
};

// One help window with its history. lines and links are made by Build from the current panel and
// are valid only for builtWidth and builtPanel. With 3 links, focus 0 to 2 are the links, 3 is
// Back, 4 Forward, 5 Index and 6 Using help.
struct Window {
  HELPVIEW view;
  std::vector<ULONG> history;
  size_t pos = 0;
  bool shown = false;
  int scroll = 0;
  int focus = -1;  // links first, then the buttons; -1 for none
  std::vector<Line> lines;
  std::vector<USHORT> links;  // the panel each link leads to
  // Set to -1 to make the next Build lay the panel out again, whatever width it is given.
  int builtWidth = -1;
  ULONG builtPanel = 0;

  // pos is a valid index whenever history isn't empty; Go and Press keep it so.
  ULONG Current() const { return history.empty() ? 0 : history[pos]; }
  bool CanBack() const { return pos > 0; }
  bool CanForward() const { return !history.empty() && pos + 1 < history.size(); }
};

std::u32string FromUtf8(const std::string& s) {
  // Help texts are UTF-8 (docs/help-format.md).
  std::u32string out;
  CpDecodeUtf8(s, &out, U'?');
  return out;
}

// Lays the words of one block out on lines of width cells; a link keeps
// its index on every line it reaches.
void Flow(std::vector<Line>* lines, const std::vector<Piece>& runs, int width,
          const std::u32string& first, const std::u32string& rest) {
  // The line being filled. used counts its characters as cells, the lead included.
  Line line;
  int used = 0;
  auto start = [&](const std::u32string& lead) {
    line = Line{};
    if (!lead.empty()) line.pieces.push_back(Piece{lead, -1});
    used = int(lead.size());
  };
  auto put = [&](const std::u32string& text, int link) {
    // Text with the same link joins the last piece, so a link's words and blanks on one line are
    // drawn as one piece and make one hit.
    if (!line.pieces.empty() && line.pieces.back().link == link)
      line.pieces.back().text += text;
    else
      line.pieces.push_back(Piece{text, link});
    used += int(text.size());
  };
  start(first);
  bool atStart = true;
  for (const Piece& run : runs) {
    size_t i = 0;
    while (i < run.text.size()) {
      if (run.text[i] == U' ' || run.text[i] == U'\n') {
        // Blanks before the block's first word are dropped, and so are those that would run past a
        // full line.
        if (!atStart && used < width) put(U" ", run.link);
        i++;
        continue;
      }
      size_t end = i;
      while (end < run.text.size() && run.text[end] != U' ' && run.text[end] != U'\n') end++;
      std::u32string word = run.text.substr(i, end - i);
      i = end;
      while (!word.empty()) {
        int room = width - used;
        if (int(word.size()) <= room) {
          put(word, run.link);
          word.clear();
          break;
        }
        // The word moves to a new line only if it fits there whole: with a width of 10 and a rest
        // of 2, a word of 8 moves and one of 9 is split where it stands. Before the first word the
        // line holds only its lead, and breaking there would leave an empty line.
        if (!atStart && int(word.size()) <= width - int(rest.size())) {
          // Trailing blanks of the full line go.
          while (!line.pieces.empty() && !line.pieces.back().text.empty() &&
                 line.pieces.back().text.back() == U' ')
            line.pieces.back().text.pop_back();
          lines->push_back(line);
          start(rest);
          continue;
        }
        // At least one character is taken, so the loop ends even when no room is left. With a
        // width of 10, 4 cells used and a rest of 2, a word of 25 is cut into 6, 8, 8 and 3.
        int take = std::max(1, room);
        put(word.substr(0, size_t(take)), run.link);
        word.erase(0, size_t(take));
        lines->push_back(line);
        start(rest);
      }
      atStart = false;
    }
  }
  // The last line is added even when it is empty, so a block without words still takes a line.
  lines->push_back(line);
}

// Does nothing while panel and width are the same, so drawing and key handling can both call it
// first. A new layout also resets focus and scroll, which is how a page just opened starts at its
// top.
void Build(Window& w, int width) {
  ULONG id = w.Current();
  if (w.builtWidth == width && w.builtPanel == id) return;
  w.builtWidth = width;
  w.builtPanel = id;
  w.lines.clear();
  w.links.clear();
  // Focus is a number into links and the buttons after them; once links is emptied the old number
  // would point at something else.
  w.focus = -1;
  w.scroll = 0;
  const HELPPANEL* panel = HelpViewFindPanel(w.view, id);
  std::u32string title = id == HELPPANEL_INDEX ? U"Index" : panel ? FromUtf8(panel->title) : U"";
  if (w.view.fShowPanelId && id != HELPPANEL_INDEX && id != HELPPANEL_USING)
    title += U" (" + FromUtf8(std::to_string(id)) + U")";
  for (const std::u32string& t : LayWrap(title, width)) {
    Line l;
    l.heading = true;
    l.pieces.push_back(Piece{t, -1});
    w.lines.push_back(l);
  }
  w.lines.push_back(Line{});
  if (id == HELPPANEL_INDEX) {
    for (const HELPINDEXENTRY& e : w.view.lib->index) {
      // The link is added before its text is laid out, since the piece carries its index, the size
      // less one.
      w.links.push_back(e.idPanel);
      Flow(&w.lines, {Piece{FromUtf8(e.term), int(w.links.size()) - 1}}, width, U"", U"  ");
    }
    return;
  }
  // A panel that isn't found leaves only the title lines and the blank one after them.
  if (!panel) return;
  bool lastItem = false;
  bool firstBlock = true;
  for (const HELPBLOCK& block : panel->blocks) {
    bool item = block.kind == HLB_ITEM;
    // A blank line parts two blocks, except between one list item and the next, which stay
    // together.
    if (!firstBlock && !(item && lastItem)) w.lines.push_back(Line{});
    firstBlock = false;
    lastItem = item;
    std::vector<Piece> runs;
    for (const HELPSPAN& span : block.spans) {
      Piece p;
      p.text = FromUtf8(span.text);
      // An idLink of 0 marks plain text, which keeps link at -1.
      if (span.idLink) {
        // A link without text of its own shows the title of its panel.
        if (p.text.empty()) {
          const HELPPANEL* target = HelpViewFindPanel(w.view, span.idLink);
          p.text = target ? FromUtf8(target->title) : FromUtf8(std::to_string(span.idLink));
        }
        w.links.push_back(span.idLink);
        p.link = int(w.links.size()) - 1;
      }
      runs.push_back(p);
    }
    std::u32string bullet = U" ";
    bullet[0] = TxGlyph(TXG_BULLET);
    // Both leads are two cells wide, so an item's further lines stand under its text and not under
    // its bullet.
    Flow(&w.lines, runs, width, item ? bullet + U" " : U"", item ? U"  " : U"");
  }
}

}  // namespace

// The display behind TxHelpDisplay. windows keeps a Window for each instance, current names the
// one that may be on screen, and focused tells whether it takes the keys. Each request marks tx
// dirty and leaves the drawing to TxDraw.
struct TxHelpState : public HelpDisplay {
  explicit TxHelpState(TxImpl& impl) : tx(impl) {}

  // The view must be stored before Go, which looks the panel up in it. If the panel isn't found
  // the window still opens, on the page its history stood at.
  void Show(const HELPVIEW& view, ULONG idPanel) override {
    Window& w = windows[view.hwndInstance];
    w.view = view;
    Go(w, idPanel);
    w.shown = true;
    current = view.hwndInstance;
    focused = true;
    tx.dirty = true;
  }
  // Only hides the window: its history stays, and a later Show goes on from there.
  void Dismiss(HWND hwndInstance) override {
    auto it = windows.find(hwndInstance);
    if (it == windows.end()) return;
    it->second.shown = false;
    if (current == hwndInstance) focused = false;
    tx.dirty = true;
  }
  // Drops the window with its history. References and pointers to it, such as one from Shown, end
  // here.
  void Forget(HWND hwndInstance) override {
    windows.erase(hwndInstance);
    if (current == hwndInstance) current = 0, focused = false;
    tx.dirty = true;
  }

  // A new step of the history, dropping the steps ahead of the current one.
  void Go(Window& w, ULONG idPanel) {
    if (idPanel != HELPPANEL_INDEX && !HelpViewFindPanel(w.view, idPanel)) return;
    // Asking for the panel already on view adds no step, so Back never leads to the same page; the
    // page is laid out anew and returns to its top.
    if (!w.history.empty() && w.history[w.pos] == idPanel) {
      w.builtWidth = -1;
      return;
    }
    // With A, B, C in the history and pos at A, going to D leaves A, D with pos at 1; B and C
    // can't be reached with Forward any more.
    if (!w.history.empty()) w.history.resize(w.pos + 1);
    w.history.push_back(idPanel);
    w.pos = w.history.size() - 1;
    w.builtWidth = -1;
  }

  // Null when nothing is on screen, whether dismissed, forgotten or not yet shown. The pointer is
  // into a std::map, so adding other windows doesn't move it.
  Window* Shown() {
    auto it = windows.find(current);
    return it != windows.end() && it->second.shown ? &it->second : nullptr;
  }

  TxImpl& tx;
  std::map<HWND, Window> windows;
  HWND current = 0;
  bool focused = false;
};

namespace {

TXRECT HelpRect() {
  int deskRows = std::max(1, LINES - 1);
  int cols = std::min(COLS, 78);
  // Two desktop rows are left free if at least 10 remain. With 24 desktop rows the window has 22
  // and starts at row 1; with 8 it takes all 8.
  int rows = std::max(std::min(deskRows, 10), deskRows - 2);
  return TXRECT{(deskRows - rows) / 2, (COLS - cols) / 2, rows, cols};
}

// The text's rows inside the window.
TXRECT TextRect(const TXRECT& r) {
  // The 5 rows taken off are the two borders, a blank row, the line above the buttons and the
  // buttons. Of 22 rows, 1 to 17 hold text, 18 is blank, 19 is the line and 20 the buttons.
  return TXRECT{r.row + 1, r.col + 2, std::max(1, r.rows - 5), std::max(1, r.cols - 4)};
}

bool ButtonEnabled(const Window& w, int b) {
  return b == kBack ? w.CanBack() : b == kForward ? w.CanForward() : true;
}

// Back and Forward only move pos through the history, while Index and Using help add a step to it
// through Go. The caller sets tx.dirty.
void Press(TxHelpState& h, Window& w, int b) {
  switch (b) {
    case kBack:
      if (w.CanBack()) w.pos--, w.builtWidth = -1;
      break;
    case kForward:
      if (w.CanForward()) w.pos++, w.builtWidth = -1;
      break;
    case kIndex:
      h.Go(w, HELPPANEL_INDEX);
      break;
    case kUsing:
      h.Go(w, HELPPANEL_USING);
      break;
  }
}

// The first line that holds link i, -1 for none.
int LineOfLink(const Window& w, int link) {
  for (size_t i = 0; i < w.lines.size(); i++)
    for (const Piece& p : w.lines[i].pieces)
      if (p.link == link) return int(i);
  return -1;
}

// Goes round the links and then the buttons, and scrolls just far enough to show the first line of
// a link it lands on.
void MoveFocus(Window& w, bool forward, int textRows) {
  int links = int(w.links.size());
  int total = links + kButtons;
  int at = w.focus;
  for (int k = 0; k < total; k++) {
    // From -1 forward leads to 0 and backward to the last button. With 2 links and no history to
    // go through, Tab on link 1 passes 2 and 3, the disabled Back and Forward, and stops at 4.
    // Index and Using help are enabled at all times, so there is a place to stop.
    at = forward ? (at + 1) % total : (at < 0 ? total - 1 : (at + total - 1) % total);
    if (at < links || ButtonEnabled(w, at - links)) break;
  }
  w.focus = at;
  if (at >= 0 && at < links) {
    int line = LineOfLink(w, at);
    if (line < w.scroll) w.scroll = line;
    if (line >= w.scroll + textRows) w.scroll = line - textRows + 1;
  }
}

void Activate(TxHelpState& h, Window& w) {
  int links = int(w.links.size());
  if (w.focus < 0) return;
  if (w.focus < links)
    h.Go(w, w.links[size_t(w.focus)]);
  else if (ButtonEnabled(w, w.focus - links))
    Press(h, w, w.focus - links);
  else
    beep();
}

}  // namespace

// Made at the first request and owned by tx until TxHelpFree; the pointer returned must not be
// used after that.
HelpDisplay* TxHelpDisplay(TxImpl& tx) {
  if (!tx.help) tx.help = new TxHelpState(tx);
  return tx.help;
}

void TxHelpFree(TxImpl& tx) {
  delete tx.help;
  tx.help = nullptr;
}

bool TxHelpShown(const TxImpl& tx) {
  return tx.help && tx.help->Shown();
}

bool TxHelpFocused(const TxImpl& tx) {
  return TxHelpShown(tx) && tx.help->focused;
}

// Focus is refused while no window is shown, so F6 can't send the keys to a hidden one.
void TxHelpFocus(TxImpl& tx, bool focus) {
  if (!tx.help) return;
  tx.help->focused = focus && tx.help->Shown();
  tx.dirty = true;
}

void TxHelpDraw(TxImpl& tx) {
  Window* w = tx.help ? tx.help->Shown() : nullptr;
  if (!w) return;
  TXRECT r = HelpRect();
  TXRECT screen = TxScreen();
  TXRECT text = TextRect(r);
  // One column less than the text area is used, so the text stays clear of its right edge.
  // TxHelpKey must pass the same width, or each key would lay the page out again and lose scroll
  // and focus.
  Build(*w, text.cols - 1);
  int rows = text.rows;
  int maxScroll = std::max(0, int(w->lines.size()) - rows);
  // The keys and the wheel change scroll without a limit; it is brought into range here. End, for
  // one, sets it to the number of lines, and this turns it into the last full page.
  w->scroll = std::clamp(w->scroll, 0, maxScroll);
  bool focused = tx.help->focused;

  TxAddHit(tx, r, TXH_HELPAREA);
  TxFill(r, TXR_WINDOW, screen);
  TxBox(r, TXR_WINDOW, screen);
  TXRECT bar{r.row, r.col + 1, 1, r.cols - 2};
  TXROLE titleRole = focused && !tx.box ? TXR_TITLE_ACTIVE : TXR_TITLE;
  TxFill(bar, titleRole, screen, TxGlyph(TXG_H));
  // Taking 8 off keeps a centred title clear of the close box. In a bar of 76 the text has at most
  // 68 cells, 70 with its blanks; it starts at 3 and ends just before the box at 73.
  std::u32string title = U" " + TxCut(FromUtf8(w->view.title), bar.cols - 8) + U" ";
  TxPut(bar.row, bar.col + (bar.cols - int(title.size())) / 2, title, titleRole, screen);
  TxPut(bar.row, bar.col + bar.cols - 3, U"[x]", titleRole, screen);
  TxAddHit(tx, TXRECT{bar.row, bar.col + bar.cols - 3, 1, 3}, TXH_HELPCLOSE);

  int links = int(w->links.size());
  for (int i = 0; i < rows && w->scroll + i < int(w->lines.size()); i++) {
    const Line& line = w->lines[size_t(w->scroll) + size_t(i)];
    int col = text.col;
    for (const Piece& p : line.pieces) {
      TXROLE role = line.heading                      ? TXR_HEADING
                    : p.link < 0                      ? TXR_TEXT
                    : (focused && p.link == w->focus) ? TXR_LINK_FOCUS
                                                      : TXR_LINK;
      TxPut(text.row + i, col, p.text, role, text);
      if (p.link >= 0)
        TxAddHit(tx, TxIntersect(TXRECT{text.row + i, col, 1, int(p.text.size())}, text),
                 TXH_HELPLINK, 0, p.link);
      col += int(p.text.size());
    }
  }
  // The right border doubles as the scroll mark: an arrow at the top or bottom where more text
  // lies that way, the plain border line where it doesn't.
  if (int(w->lines.size()) > rows) {
    int col = r.col + r.cols - 1;
    TxPutChar(text.row, col, TxGlyph(w->scroll > 0 ? TXG_UP : TXG_V), TXR_WINDOW, screen);
    TxPutChar(text.row + rows - 1, col, TxGlyph(w->scroll < maxScroll ? TXG_DOWN : TXG_V),
              TXR_WINDOW, screen);
  }
  int sep = r.row + r.rows - 3;
  TxPutChar(sep, r.col, TxGlyph(TXG_LT), TXR_WINDOW, screen);
  for (int c = r.col + 1; c < r.col + r.cols - 1; c++)
    TxPutChar(sep, c, TxGlyph(TXG_H), TXR_WINDOW, screen);
  TxPutChar(sep, r.col + r.cols - 1, TxGlyph(TXG_RT), TXR_WINDOW, screen);

  int col = r.col + 2;
  TXRECT inside{r.row + 1, r.col + 1, r.rows - 2, r.cols - 2};
  for (int b = 0; b < kButtons; b++) {
    LAYLABEL label = LayLabel(kButtonLabels[b]);
    bool enabled = ButtonEnabled(*w, b);
    bool focus = focused && w->focus == links + b;
    // Blanks take the place of the brackets on a disabled button, so the row doesn't shift when
    // Back or Forward changes state.
    std::u32string face = (enabled ? U"[ " : U"  ") + label.text + (enabled ? U" ]" : U"  ");
    TXROLE role = !enabled ? TXR_DISABLED : focus ? TXR_FOCUS : TXR_TEXT;
    // The mnemonic's place moves by 2 for the bracket and blank before the label; -1 marks none on
    // a disabled button.
    TxPut(r.row + r.rows - 2, col, face, role, inside, -1, enabled ? label.mnemonic + 2 : -1);
    TxAddHit(tx, TxIntersect(TXRECT{r.row + r.rows - 2, col, 1, int(face.size())}, inside),
             TXH_HELPBUTTON, 0, b);
    col += int(face.size()) + 2;
  }
}

// Handles a key while the help window has the focus. The page is built first, because focus and
// scroll mean something only against the current lines and links.
void TxHelpKey(TxImpl& tx, const TXEVENT& ev) {
  Window* w = tx.help ? tx.help->Shown() : nullptr;
  if (!w || ev.kind != TXE_KEY) return;
  TxHelpState& h = *tx.help;
  tx.dirty = true;
  TXRECT text = TextRect(HelpRect());
  Build(*w, text.cols - 1);
  int rows = text.rows;
  if (ev.isKey) {
    switch (ev.code) {
      case KEY_LEFT:
        if (ev.alt) Press(h, *w, kBack);
        return;
      case KEY_RIGHT:
        if (ev.alt) Press(h, *w, kForward);
        return;
      case KEY_UP:
        w->scroll--;
        return;
      case KEY_DOWN:
        w->scroll++;
        return;
      case KEY_PPAGE:
        // A page step keeps one line of the old page in view; the minimum of 1 keeps the keys
        // working when only one row of text shows.
        w->scroll -= std::max(1, rows - 1);
        return;
      case KEY_NPAGE:
        w->scroll += std::max(1, rows - 1);
        return;
      case KEY_HOME:
        w->scroll = 0;
        return;
      case KEY_END:
        w->scroll = int(w->lines.size());
        return;
      case KEY_BTAB:
        MoveFocus(*w, false, rows);
        return;
      case KEY_ENTER:
        Activate(h, *w);
        return;
      case KEY_BACKSPACE:
        Press(h, *w, kBack);
        return;
      case KEY_F(1):
        Press(h, *w, kUsing);
        return;
    }
    return;
  }
  switch (ev.code) {
    case 27:
      h.Dismiss(h.current);
      return;
    case '\t':
      MoveFocus(*w, true, rows);
      return;
    case '\r':
    case '\n':
    case ' ':
      Activate(h, *w);
      return;
    case 127:
    case 8:
      Press(h, *w, kBack);
      return;
  }
  // Other characters are matched with the buttons' mnemonics, in either case and without Alt. A
  // letter whose button is disabled beeps, as does one that belongs to no button.
  char32_t want = char32_t(std::towlower(wint_t(ev.code)));
  for (int b = 0; b < kButtons; b++) {
    LAYLABEL label = LayLabel(kButtonLabels[b]);
    if (char32_t(std::towlower(wint_t(label.text[size_t(label.mnemonic)]))) != want) continue;
    if (ButtonEnabled(*w, b))
      Press(h, *w, b);
    else
      beep();
    return;
  }
  beep();
}

void TxHelpClick(TxImpl& tx, const TXHIT& hit, const TXEVENT& ev) {
  Window* w = tx.help ? tx.help->Shown() : nullptr;
  if (!w) return;
  TxHelpState& h = *tx.help;
  tx.dirty = true;
  // The wheel scrolls by three lines and returns before the focus is set, so the program's window
  // keeps the keys.
  if (ev.buttons & (TXM_WHEELUP | TXM_WHEELDOWN)) {
    w->scroll += (ev.buttons & TXM_WHEELUP) ? -3 : 3;
    return;
  }
  h.focused = true;
  switch (hit.kind) {
    case TXH_HELPCLOSE:
      h.Dismiss(h.current);
      return;
    case TXH_HELPLINK:
      // If Go opens a page, its new layout clears this focus again; if the link's panel isn't
      // found, the page stays and the link keeps it.
      w->focus = hit.index;
      if (hit.index >= 0 && size_t(hit.index) < w->links.size())
        h.Go(*w, w->links[size_t(hit.index)]);
      return;
    case TXH_HELPBUTTON:
      if (ButtonEnabled(*w, hit.index))
        Press(h, *w, hit.index);
      else
        beep();
      return;
    // A click on any other part of the window only gives it the focus.
    default:
      return;
  }
}
