// Message boxes of the text renderer: modal, centred over the owner's
// window, with the buttons of the MB_ style, its default button, the icon
// as a glyph, and Esc only where the box has a Cancel button (or just one
// button): a Yes/No question must be answered.
#include <curses.h>

#include <algorithm>
#include <cwctype>

#include "platform/text/textint.h"

// Runs a modal box as an event loop of its own inside the caller's call. TxMessageBox fills this
// record on its stack, hangs it on tx.box and then alternates between drawing and reading events
// until a key or click yields a nonzero button id. TxBoxDraw works from tx.box: it lays the box
// out anew through Place, paints it and registers hit areas, which the loop uses to turn a click
// into a button index. Keys go through BoxKey, which moves the focus that the next drawing shows.
struct TxBoxState {
  struct Button {
    std::u32string label;  // with PM's '~' mark
    ULONG mbid;
  };
  HWND owner = 0;
  std::u32string caption;
  std::u32string text;
  std::u32string icon;
  std::vector<Button> buttons;
  int focus = 0;
  int escape = -1;  // the button Esc presses, -1 for none
  int safe = 0;     // the answer when the terminal goes away
};

namespace {

struct StyleButtons {
  ULONG style;
  std::vector<TxBoxState::Button> buttons;
};

// The buttons of each MB_ style, in PM's order, with what each returns.
const std::vector<StyleButtons>& StyleTable() {
  static const std::vector<StyleButtons> table = {
      {MB_OK, {{U"~OK", MBID_OK}}},
      {MB_OKCANCEL, {{U"~OK", MBID_OK}, {U"~Cancel", MBID_CANCEL}}},
      {MB_RETRYCANCEL, {{U"~Retry", MBID_RETRY}, {U"~Cancel", MBID_CANCEL}}},
      {MB_ABORTRETRYIGNORE,
       {{U"~Abort", MBID_ABORT}, {U"~Retry", MBID_RETRY}, {U"~Ignore", MBID_IGNORE}}},
      {MB_YESNO, {{U"~Yes", MBID_YES}, {U"~No", MBID_NO}}},
      {MB_YESNOCANCEL, {{U"~Yes", MBID_YES}, {U"~No", MBID_NO}, {U"~Cancel", MBID_CANCEL}}},
      {MB_CANCEL, {{U"~Cancel", MBID_CANCEL}}},
      {MB_ENTER, {{U"~Enter", MBID_ENTER}}},
      {MB_ENTERCANCEL, {{U"~Enter", MBID_ENTER}, {U"~Cancel", MBID_CANCEL}}},
  };
  return table;
}

const char32_t* IconOf(ULONG style) {
  switch (style & 0x00F0) {
    case MB_ICONQUESTION:
      return U"[?]";
    case MB_ICONEXCLAMATION:
      return U"[!]";
    case MB_ICONASTERISK:
      return U"[i]";
    case MB_ICONHAND:
      return U"[X]";
  }
  return U"";
}

int IndexOf(const TxBoxState& box, ULONG mbid) {
  for (size_t i = 0; i < box.buttons.size(); i++)
    if (box.buttons[i].mbid == mbid) return int(i);
  return -1;
}

// The place of the box and of what is in it.
struct BoxPlace {
  TXRECT rect;
  std::vector<std::u32string> lines;
  int textCol = 0;
  std::vector<TXRECT> buttons;
};

BoxPlace Place(TxImpl& tx, const TxBoxState& box) {
  BoxPlace p;
  int cols = std::max(1, COLS), deskRows = std::max(1, LINES - 1);
  int iconCols = box.icon.empty() ? 0 : int(box.icon.size()) + 2;
  int buttonsCols = 0;
  for (const auto& b : box.buttons) buttonsCols += int(LayLabel(b.label).text.size()) + 6;
  int maxText = std::max(10, std::min(60, cols - 4 - iconCols));
  std::vector<std::u32string> natural = LayWrap(box.text, maxText);
  int textCols = 0;
  for (const auto& l : natural) textCols = std::max(textCols, int(l.size()));
  int inner = std::max({textCols + iconCols + 2, buttonsCols + 2, int(box.caption.size()) + 8, 24});
  p.rect.cols = std::min(inner + 2, cols);
  // Wrapped again because the final box may be wider than the text needed. With a 3-column icon
  // and a widest line of 30 that sets the width, inner is 37, the box 39, and the width here is 39
  // - 4 - 5 = 30 again.
  p.lines = LayWrap(box.text, std::max(1, p.rect.cols - 4 - iconCols));
  // Six rows go to the title bar, the blank row under it, two blank rows below the text, the
  // button row and the bottom border.
  int maxLines = std::max(1, deskRows - 6);
  if (int(p.lines.size()) > maxLines) {
    p.lines.resize(size_t(maxLines));
    // Two characters more against a limit of one more: the string is one too long, so TxCut has to
    // shorten even a last line that would have fitted.
    p.lines.back() = TxCut(p.lines.back() + U"  ", int(p.lines.back().size()) + 1);
  }
  p.rect.rows = std::min(int(p.lines.size()) + 6, deskRows);
  // Centred over the owner's window, as PM puts it; then onto the terminal.
  TXRECT over{0, 0, deskRows, cols};
  if (const TXFRAME* f = TxFrameOf(tx, WinStateFrameOf(box.owner))) over = f->outer;
  p.rect.col = over.col + (over.cols - p.rect.cols) / 2;
  p.rect.row = over.row + (over.rows - p.rect.rows) / 2;
  p.rect.col = std::clamp(p.rect.col, 0, std::max(0, cols - p.rect.cols));
  p.rect.row = std::clamp(p.rect.row, 0, std::max(0, deskRows - p.rect.rows));
  p.textCol = p.rect.col + 2 + iconCols;
  int row = p.rect.row + p.rect.rows - 2;
  int total = 0;
  std::vector<int> widths;
  for (const auto& b : box.buttons) {
    // The six extra columns are the brackets, focus marks and spaces that TxBoxDraw puts around
    // the label; change both together.
    int w = int(LayLabel(b.label).text.size()) + 6;
    widths.push_back(w);
    total += w + 2;
  }
  // No gap follows the last button: OK and Cancel give 8 + 2 + 12 + 2 - 2 = 22.
  total -= 2;
  int col = p.rect.col + std::max(1, (p.rect.cols - total) / 2);
  for (int w : widths) {
    p.buttons.push_back(TXRECT{row, col, 1, w});
    col += w + 2;
  }
  return p;
}

ULONG Press(const TxBoxState& box, int i) {
  return box.buttons[size_t(i)].mbid;
}

// One key in the box: the answer, or 0 while it stays open.
ULONG BoxKey(TxImpl& tx, TxBoxState& box, const TXEVENT& ev) {
  // Never 0, since each row of StyleTable has a button; the remainders below rely on that.
  int n = int(box.buttons.size());
  if (ev.isKey) {
    switch (ev.code) {
      case KEY_RIGHT:
      case KEY_DOWN:
        box.focus = (box.focus + 1) % n;
        return 0;
      case KEY_LEFT:
      case KEY_UP:
      case KEY_BTAB:
        // Adding n first keeps the sum from going negative: from button 0 of 3 this gives (0 + 3 -
        // 1) % 3 = 2.
        box.focus = (box.focus + n - 1) % n;
        return 0;
      case KEY_ENTER:
        return Press(box, box.focus);
    }
    return 0;
  }
  switch (ev.code) {
    case '\t':
      box.focus = (box.focus + 1) % n;
      return 0;
    case '\r':
    case '\n':
    case ' ':
      return Press(box, box.focus);
    case 27:
      if (box.escape >= 0) return Press(box, box.escape);
      beep();
      return 0;
  }
  // Only characters the switch did not take get here. Both sides are lowered, so C and c alike
  // press ~Cancel.
  char32_t want = char32_t(std::towlower(wint_t(ev.code)));
  for (int i = 0; i < n; i++) {
    LAYLABEL label = LayLabel(box.buttons[size_t(i)].label);
    if (label.mnemonic >= 0 &&
        char32_t(std::towlower(wint_t(label.text[size_t(label.mnemonic)]))) == want)
      return Press(box, i);
  }
  beep();
  return 0;
}

}  // namespace

void TxBoxDraw(TxImpl& tx) {
  if (!tx.box) return;
  TxBoxState& box = *tx.box;
  BoxPlace p = Place(tx, box);
  TXRECT screen = TxScreen();
  TxFill(p.rect, TXR_WINDOW, screen);
  TxBox(p.rect, TXR_WINDOW, screen);
  // Covers the whole box, so that the loop can tell a click beside a button, which it ignores,
  // from one outside, which beeps.
  TxAddHit(tx, p.rect, TXH_BOXAREA);
  TXRECT bar{p.rect.row, p.rect.col + 1, 1, p.rect.cols - 2};
  TxFill(bar, TXR_TITLE_ACTIVE, screen, TxGlyph(TXG_H));
  if (!box.caption.empty()) {
    std::u32string title = U" " + TxCut(box.caption, bar.cols - 4) + U" ";
    TxPut(bar.row, bar.col + (bar.cols - int(title.size())) / 2, title, TXR_TITLE_ACTIVE, screen);
  }
  TXRECT inner{p.rect.row + 1, p.rect.col + 1, p.rect.rows - 2, p.rect.cols - 2};
  if (!box.icon.empty()) TxPut(p.rect.row + 2, p.rect.col + 2, box.icon, TXR_TEXT, inner);
  for (size_t i = 0; i < p.lines.size(); i++)
    TxPut(p.rect.row + 2 + int(i), p.textCol, p.lines[i], TXR_TEXT, inner);
  for (size_t i = 0; i < box.buttons.size(); i++) {
    LAYLABEL label = LayLabel(box.buttons[i].label);
    bool focus = int(i) == box.focus;
    // Both faces are equally wide, so moving the focus shifts nothing; the label starts at column
    // 3, hence the mnemonic's offset below.
    std::u32string face = focus ? U"[> " + label.text + U" <]" : U"[  " + label.text + U"  ]";
    TxPut(p.buttons[i].row, p.buttons[i].col, face, focus ? TXR_FOCUS : TXR_TEXT, inner, -1,
          label.mnemonic >= 0 ? label.mnemonic + 3 : -1);
    // Only the part inside the border can be clicked. The index comes back as hit->index and goes
    // straight to Press.
    TxAddHit(tx, TxIntersect(p.buttons[i], inner), TXH_BOXBUTTON, 0, int(i));
  }
}

ULONG TxMessageBox(TxImpl& tx, HWND hwndOwner, const std::string& text, const std::string& caption,
                   ULONG flStyle) {
  TxBoxState box;
  box.owner = hwndOwner;
  box.caption = TxText(tx, caption);
  box.text = TxText(tx, text);
  box.icon = IconOf(flStyle);
  ULONG kind = flStyle & 0x000F;
  // The table's first row, a lone OK, stands in for a style that matches no row.
  box.buttons = StyleTable().front().buttons;
  for (const StyleButtons& s : StyleTable())
    if (s.style == kind) box.buttons = s.buttons;
  int n = int(box.buttons.size());
  int def = (flStyle & MB_DEFBUTTON3) ? 2 : (flStyle & MB_DEFBUTTON2) ? 1 : 0;
  // A default the box does not have falls back to the first button: MB_DEFBUTTON3 on a Yes/No box
  // gives def 2 with n 2, so focus 0.
  box.focus = def < n ? def : 0;
  box.escape = IndexOf(box, MBID_CANCEL);
  if (box.escape < 0 && n == 1) box.escape = 0;
  // Nobody is there to answer: the answer that changes least.
  if (IndexOf(box, MBID_CANCEL) >= 0)
    box.safe = IndexOf(box, MBID_CANCEL);
  else if (IndexOf(box, MBID_NO) >= 0)
    box.safe = IndexOf(box, MBID_NO);
  else if (IndexOf(box, MBID_ABORT) >= 0)
    box.safe = IndexOf(box, MBID_ABORT);

  // Kept so that a box opened while another is up hands tx.box back to it at the end.
  TxBoxState* outer = tx.box;
  TxMenuClose(tx);
  tx.box = &box;
  tx.dirty = true;
  ULONG answer = 0;
  while (!answer) {
    // Tested on each pass before drawing, as handling an event may have ended the session; the
    // caller still gets a real button id.
    if (tx.gone || !tx.open) {
      answer = Press(box, box.safe);
      break;
    }
    TxDraw(tx);
    TXEVENT ev = TxTermNext(-1);
    switch (ev.kind) {
      case TXE_KEY:
        if (!tx.note.empty()) tx.note.clear();
        tx.dirty = true;
        // A question the terminal is too small to show takes no answer.
        if (tx.tooSmall) break;
        answer = BoxKey(tx, box, ev);
        break;
      case TXE_MOUSE: {
        if (!(ev.buttons & (TXM_CLICK | TXM_DOUBLE))) break;
        const TXHIT* hit = TxHitAt(tx, ev.row, ev.col);
        if (hit && hit->kind == TXH_BOXBUTTON)
          answer = Press(box, hit->index);
        else if (!hit || hit->kind != TXH_BOXAREA)
          beep();
        break;
      }
      default:
        TxHandleEvent(tx, ev);  // resize, redraw, hang-up, a signal
        break;
    }
  }
  // box dies with this call, so tx.box must stop pointing to it before the return.
  tx.box = outer;
  tx.dirty = true;
  return answer;
}
