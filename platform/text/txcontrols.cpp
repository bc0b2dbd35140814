// The controls of the text renderer, one set of functions per kind: what a
// control needs on the terminal, how it is drawn, and what it does with a
// key or a click. Each turns the person's action into the layer's input
// calls; the state stays in the layer.
#include <curses.h>

#include <algorithm>
#include <cwctype>

#include "platform/codepage/codepage.h"
#include "platform/text/textint.h"
#include "platform/win/input.h"

namespace {

LAYLABEL Label(TxImpl& tx, const WINREC& rec) {
  return LayLabel(TxText(tx, rec.text));
}

// Keeps out function keys, Alt combinations, control codes and DEL, so that KeyEntry and KeyList
// can take what passes as typed text.
bool IsChar(const TXEVENT& ev) {
  return ev.kind == TXE_KEY && !ev.isKey && !ev.alt && ev.code >= 0x20 && ev.code != 0x7F;
}

// ---- needs

void NeedsButton(TxImpl& tx, const WINREC& rec, int* need, int* tight, int* rows) {
  // The label with brackets, with and without a blank on each side: "OK" needs 6 cells as "[ OK ]"
  // and 4 as "[OK]".
  int n = int(Label(tx, rec).text.size());
  *need = n + 4, *tight = n + 2, *rows = 1;
}

void NeedsCheck(TxImpl& tx, const WINREC& rec, int* need, int* tight, int* rows) {
  // Three cells for the box and one blank before the label, the same offset of 4 that DrawCheck
  // uses.
  int n = int(Label(tx, rec).text.size());
  *need = *tight = n + 4, *rows = 1;
}

void NeedsText(TxImpl& tx, const WINREC& rec, int* need, int* tight, int* rows) {
  // With DT_MNEMONIC the label is measured as it is drawn; without it the text is taken literally,
  // as in DrawText.
  int n = int(((rec.style & DT_MNEMONIC) ? Label(tx, rec).text : TxText(tx, rec.text)).size());
  // Wrapping text can go on in further rows, so it asks for no more than 12 cells of width.
  if (rec.style & DT_WORDBREAK) n = std::min(n, 12);
  *need = *tight = n, *rows = 1;
}

void NeedsGroup(TxImpl& tx, const WINREC& rec, int* need, int* tight, int* rows) {
  // Three rows leave one row inside the box between its top and bottom border.
  int n = int(Label(tx, rec).text.size());
  *need = n + 4, *tight = n + 2, *rows = 3;
}

void NeedsIcon(TxImpl&, const WINREC&, int* need, int* tight, int* rows) {
  *need = *tight = 1, *rows = 1;
}

void NeedsEntry(TxImpl&, const WINREC&, int* need, int* tight, int* rows) {
  *need = 10, *tight = 4, *rows = 1;
}

void NeedsList(TxImpl&, const WINREC&, int* need, int* tight, int* rows) {
  *need = 14, *tight = 6, *rows = 4;
}

// ---- drawing

// A push button's face in width cells: "[ Cancel ]", the default one (the
// button Enter presses) as "[> OK <]", a disabled one without brackets.
std::u32string ButtonFace(const std::u32string& label, int width, bool isDefault, bool enabled,
                          int* labelAt) {
  int n = int(label.size());
  std::u32string open = isDefault ? U"[>" : U"[", close = isDefault ? U"<]" : U"]";
  // Blanks of the same length take the place of the brackets, so the label does not shift when the
  // button is disabled.
  if (!enabled)
    open = std::u32string(open.size(), U' '), close = std::u32string(close.size(), U' ');
  // A default button short of room gives up its brackets first and keeps its mark: "OK" in 5 cells
  // needs 6 with both, so it becomes ">OK <".
  if (width < n + int(open.size() + close.size()) && isDefault) {
    open = enabled ? U">" : U" ", close = enabled ? U"<" : U" ";  // the mark before the brackets
  }
  int inner = width - int(open.size() + close.size());
  std::u32string text = label;
  // Not even one cell is left between the marks, so the label is shown alone and its mnemonic
  // offset starts at 0.
  if (inner < 1) {
    *labelAt = 0;
    return TxCut(label, width);
  }
  if (n > inner) text = TxCut(label, inner);
  // An odd blank goes to the right of the label. labelAt tells the caller where the label begins,
  // so that it can place the mnemonic.
  int pad = inner - int(text.size());
  int left = pad / 2;
  *labelAt = int(open.size()) + left;
  return open + std::u32string(size_t(left), U' ') + text +
         std::u32string(size_t(pad - left), U' ') + close;
}

void DrawButton(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool focus, const TXRECT& clip) {
  LAYLABEL label = Label(tx, rec);
  bool enabled = TxLooksEnabled(rec.hwnd);
  // The mark follows the focus, since TxEnterButton prefers a focused push button to the frame's
  // default one. A disabled button is not marked even if it is the default.
  bool isDefault = enabled && TxEnterButton(WinStateFrameOf(rec.hwnd)) == rec.hwnd;
  // No wider than its face needs, in the middle of its place, so that
  // buttons side by side keep a gap.
  int n = int(label.text.size()), marks = isDefault ? 4 : 2;
  // The 2 is for one blank on each side. "Cancel" in a place of 14 cells gets a width of 10 and
  // starts 2 cells in.
  int width = std::min(at.rect.cols, n + marks + 2);
  // In a place of 9 cells "Cancel" would have a single blank to share, so the width drops to 8 and
  // the face is "[Cancel]".
  if (width > n + marks && (width - n - marks) % 2) width--;  // as many blanks each side
  int col = at.rect.col + (at.rect.cols - width) / 2;
  int labelAt = 0;
  std::u32string face = ButtonFace(label.text, width, isDefault, enabled, &labelAt);
  TXROLE role = !enabled ? TXR_DISABLED : focus ? TXR_FOCUS : TXR_TEXT;
  // The mnemonic counts from the start of the label but TxPut counts from the start of the face,
  // so the label's offset is added; -1 means none.
  int mnemonic = label.mnemonic >= 0 && enabled ? labelAt + label.mnemonic : -1;
  TxPut(at.line, col, face, role, clip, width, mnemonic);
}

void DrawCheck(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool focus, const TXRECT& clip) {
  LAYLABEL label = Label(tx, rec);
  bool enabled = TxLooksEnabled(rec.hwnd);
  bool radio = rec.kind == WK_RADIOBUTTON;
  std::u32string box = radio ? U"( )" : U"[ ]";
  // Index 1 is the blank between the brackets, so the box stays three cells wide whether it is
  // checked or not.
  if (WinStateButtonChecked(rec.hwnd)) box[1] = TxGlyph(radio ? TXG_RADIO : TXG_CHECK);
  TXROLE role = enabled ? TXR_TEXT : TXR_DISABLED;
  TxPut(at.line, at.rect.col, box, role, clip, at.rect.cols);
  int room = at.rect.cols - 4;
  // In a place of four cells or fewer only the box is drawn.
  if (room <= 0) return;
  std::u32string text = TxCut(label.text, room);
  // The focus is shown on the label and not on the box, which keeps the plain role.
  TxPut(at.line, at.rect.col + 4, text, focus && enabled ? TXR_FOCUS : role, clip, room,
        enabled ? label.mnemonic : -1);
}

void DrawText(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool, const TXRECT& clip) {
  LAYLABEL label;
  if (rec.style & DT_MNEMONIC)
    label = Label(tx, rec);
  else
    label.text = TxText(tx, rec.text);
  TXROLE role = TxLooksEnabled(rec.hwnd) ? TXR_TEXT : TXR_DISABLED;
  std::vector<std::u32string> lines;
  if (rec.style & DT_WORDBREAK)
    lines = LayWrap(label.text, at.rect.cols);
  else
    lines = {label.text};
  int rows = at.rect.rows;
  // Lines that do not fit in the place are dropped from the end; the first ones stay.
  int used = std::min(int(lines.size()), rows);
  int first = at.rect.row;
  // Two lines in five rows start 3 rows down with DT_BOTTOM and 1 row down with DT_VCENTER.
  // DT_BOTTOM is tested first and wins if both bits are set.
  if (rec.style & DT_BOTTOM)
    first = at.rect.row + rows - used;
  else if (rec.style & DT_VCENTER)
    first = at.rect.row + (rows - used) / 2;
  for (int i = 0; i < used; i++) {
    std::u32string line = TxCut(lines[size_t(i)], at.rect.cols);
    int pad = at.rect.cols - int(line.size());
    int col = at.rect.col;
    if (rec.style & DT_CENTER) col += pad / 2;
    if (rec.style & DT_RIGHT) col += pad;
    // The mnemonic's index belongs to the whole text, so it is passed for the first line only.
    TxPut(first + i, col, line, role, clip, at.rect.cols, i == 0 ? label.mnemonic : -1);
  }
}

void DrawGroup(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool, const TXRECT& clip) {
  LAYLABEL label = Label(tx, rec);
  TXROLE role = TxLooksEnabled(rec.hwnd) ? TXR_TEXT : TXR_DISABLED;
  // A border needs a top and a bottom row; in a single row the title stands alone.
  if (at.rect.rows >= 2) TxBox(at.rect, TXR_WINDOW, clip);
  int room = at.rect.cols - 4;
  if (room <= 0 || label.text.empty()) return;
  // The blanks set the title off from the border line it is drawn over, and the 2 cells they take
  // come off the room for the text. The box must therefore be drawn first.
  std::u32string title = U" " + TxCut(label.text, room - 2) + U" ";
  TxPut(at.rect.row, at.rect.col + 1, title, role, clip, room, label.mnemonic + 1);
}

void DrawIcon(TxImpl&, const WINREC& rec, const TXPLACE& at, bool, const TXRECT& clip) {
  TxPutChar(at.line, at.rect.col + at.rect.cols / 2, TxGlyph(TXG_ICON), TXR_TEXT, clip);
}

void DrawEntry(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool focus, const TXRECT& clip) {
  TXVIEW& view = TxView(tx, rec.hwnd);
  std::u32string text = TxText(tx, rec.text);
  bool enabled = TxLooksEnabled(rec.hwnd);
  int width = at.rect.cols;
  // Until a key or a click has placed the cursor it follows the end of the text; it also goes
  // there when the layer has set a text shorter than the cursor's position.
  if (!view.cursorSet || view.cursor > text.size()) view.cursor = text.size();
  // Scrolled so that the cursor is always in the field.
  if (view.cursor < view.scroll) view.scroll = view.cursor;
  // The cursor needs a cell of its own, even behind the last character. In a field 10 wide, a
  // cursor at 12 sets the scroll to 3 and so stands in the last cell.
  if (width > 0 && view.cursor >= view.scroll + size_t(width))
    view.scroll = view.cursor - size_t(width) + 1;
  if (view.scroll > text.size()) view.scroll = text.size();
  TXROLE role = enabled ? TXR_ENTRY : TXR_DISABLED;
  TXRECT field{at.line, at.rect.col, 1, width};
  TxFill(field, role, clip);
  std::u32string shown = text.substr(view.scroll, size_t(std::max(width, 0)));
  TxPut(at.line, at.rect.col, shown, role, clip, width);
  // The marks for hidden text cover the first and last cell of the field, so they are drawn after
  // the text.
  if (view.scroll > 0) TxPutChar(at.line, at.rect.col, TxGlyph(TXG_LEFT), role, clip);
  if (text.size() > view.scroll + size_t(width) && width > 1)
    TxPutChar(at.line, at.rect.col + width - 1, TxGlyph(TXG_RIGHT), role, clip);
  (void)focus;
}

// The rows of a list: inside its box when there is room for one.
TXRECT ListInner(const TXRECT& rect, bool* boxed) {
  *boxed = rect.rows >= 3 && rect.cols >= 4;
  // Below 3 rows or 4 columns a border would leave too little inside, so the items get the whole
  // place.
  if (!*boxed) return rect;
  return TXRECT{rect.row + 1, rect.col + 1, rect.rows - 2, rect.cols - 2};
}

// Counts the bytes of the stored texts without converting them. It sets the limit for horizontal
// scrolling, and DrawList calls it only for lists that have LS_HORZSCROLL.
int ListWidest(TxImpl& tx, const WINREC& rec) {
  size_t widest = 0;
  for (const WINLISTITEM& item : WinStateListItems(rec.hwnd))
    widest = std::max(widest, item.text.size());
  return int(widest);
}

void DrawList(TxImpl& tx, const WINREC& rec, const TXPLACE& at, bool focus, const TXRECT& clip) {
  TXVIEW& view = TxView(tx, rec.hwnd);
  bool boxed = false;
  TXRECT inner = ListInner(at.rect, &boxed);
  bool enabled = TxLooksEnabled(rec.hwnd);
  const WINLISTITEMS& items = WinStateListItems(rec.hwnd);
  const LONG selection = WinStateListSelection(rec.hwnd);
  const LONG topIndex = WinStateListTopIndex(rec.hwnd);
  LONG n = LONG(items.size());
  LONG rows = std::max(inner.rows, 1);
  // TxScrollList and QueryListRowsShown use this number between draws.
  view.rowsShown = int(rows);
  // The layer's top index is taken over only when it has changed. Copying it at each draw would
  // undo what TxScrollList did to view.top.
  if (topIndex != view.seenTopIndex) {
    view.top = topIndex;
    view.seenTopIndex = topIndex;
  }
  // Likewise a selection is brought into view once, when it changes, so a person can scroll away
  // from it. With 5 rows from top 0, selecting item 7 moves the top to 3.
  if (selection != view.seenSelection) {
    if (selection >= 0) {
      if (selection < view.top) view.top = selection;
      if (selection >= view.top + rows) view.top = selection - rows + 1;
    }
    view.seenSelection = selection;
  }
  // Items may have gone since the last draw. With 20 items and 5 rows the top stays within 0 to
  // 15; a list that fits starts at 0.
  view.top = std::clamp<LONG>(view.top, 0, std::max<LONG>(0, n - rows));

  TxFill(at.rect, TXR_WINDOW, clip);
  if (boxed) TxBox(at.rect, TXR_WINDOW, clip, focus);
  int widest = (rec.style & LS_HORZSCROLL) ? ListWidest(tx, rec) : 0;
  if (!(rec.style & LS_HORZSCROLL)) view.hscroll = 0;
  // KeyList adds to hscroll without an upper limit, and this is where it is held: a widest item of
  // 30 in 20 columns allows 12.
  view.hscroll = std::clamp(view.hscroll, 0, std::max(0, widest - inner.cols + 2));
  TXROLE plain = enabled ? TXR_TEXT : TXR_DISABLED;
  // A blank before the items where there is room; the scroll marks take
  // the last column of a list without a box.
  int pad = inner.cols >= 8 ? 1 : 0;
  int textCols = inner.cols - pad - (!boxed && n > rows ? 1 : 0);
  for (LONG i = 0; i < rows && view.top + i < n; i++) {
    LONG index = view.top + i;
    std::u32string text = TxText(tx, items[size_t(index)].text);
    // An item shorter than the scroll becomes an empty text; without the min, substr would throw
    // for a start behind the end.
    text = text.substr(std::min(text.size(), size_t(view.hscroll)));
    TXROLE role = plain;
    if (index == selection) role = focus && enabled ? TXR_SELECTED_FOCUS : TXR_SELECTED;
    int row = inner.row + int(i);
    TXRECT line{row, inner.col, 1, inner.cols};
    // Fills the whole row first, so that the selection bar also covers the blank before the text
    // and the rest behind it.
    if (role != plain) TxFill(line, role, clip);
    TxPut(row, inner.col + pad, TxCut(text, textCols), role, clip, textCols);
    // Only the visible part of the row can be clicked; TxAddHit drops an empty rectangle.
    TxAddHit(tx, TxIntersect(line, clip), TXH_LISTROW, rec.hwnd, int(index));
  }
  // The scroll marks: on the box's right side (the last column without one).
  if (n > rows) {
    int col = boxed ? at.rect.col + at.rect.cols - 1 : inner.col + inner.cols - 1;
    int top = inner.row, bottom = inner.row + inner.rows - 1;
    // The two marks need a row each. In a list of one row neither they nor their hits are added.
    if (bottom > top) {
      for (int r = top + 1; r < bottom; r++) TxPutChar(r, col, TxGlyph(TXG_TRACK), plain, clip);
      int track = bottom - top - 1;
      if (track > 0) {
        LONG range = n - rows;
        // Spreads the possible tops over the track between the two marks. With 16 items in 6 rows
        // the track has 4 cells and the range is 10: top 0 gives its first cell, top 5 the second
        // and top 10 the last.
        int thumb = top + 1 + int((track - 1) * view.top / std::max<LONG>(range, 1));
        TxPutChar(thumb, col, TxGlyph(TXG_THUMB), plain, clip);
      }
      TxPutChar(top, col, TxGlyph(TXG_UP), plain, clip);
      TxPutChar(bottom, col, TxGlyph(TXG_DOWN), plain, clip);
      // Added after the rows on purpose: without a box the marks lie inside the row rectangles,
      // and TxHitAt returns the hit added last.
      TxAddHit(tx, TXRECT{top, col, 1, 1}, TXH_LISTUP, rec.hwnd);
      TxAddHit(tx, TXRECT{bottom, col, 1, 1}, TXH_LISTDOWN, rec.hwnd);
    }
  }
  // These marks sit on the bottom border, so a list without a box does not show them although it
  // still scrolls.
  if ((rec.style & LS_HORZSCROLL) && boxed && widest > inner.cols) {
    int row = at.rect.row + at.rect.rows - 1;
    if (view.hscroll > 0) TxPutChar(row, inner.col, TxGlyph(TXG_LEFT), plain, clip);
    if (view.hscroll < widest - inner.cols)
      TxPutChar(row, inner.col + inner.cols - 1, TxGlyph(TXG_RIGHT), plain, clip);
  }
}

void DrawNothing(TxImpl&, const WINREC&, const TXPLACE&, bool, const TXRECT&) {}

// ---- keys

// The next (or previous) control of hwnd's group that can take the focus,
// as PM's arrow keys move within a group in a dialog; 0 for none.
HWND GroupNeighbour(HWND hwnd, bool forward) {
  const WINREC* rec = WinStateFind(hwnd);
  const WINREC* parent = rec ? WinStateFind(rec->parent) : nullptr;
  if (!parent) return 0;
  const std::vector<HWND>& kids = parent->children;
  auto at = std::find(kids.begin(), kids.end(), hwnd);
  if (at == kids.end()) return 0;
  // A group runs from a control with WS_GROUP up to the one before the next WS_GROUP; the ends of
  // the child list close it too. With the style on the first and fourth of five children, the
  // second belongs to a group of children one to three.
  size_t i = size_t(at - kids.begin()), start = i, end = i;
  while (start > 0 && !(WinStateFind(kids[start])->style & WS_GROUP)) start--;
  while (end + 1 < kids.size() && !(WinStateFind(kids[end + 1])->style & WS_GROUP)) end++;
  size_t count = end - start + 1;
  // Tries each other member once, nearest first, and stops before it comes back to the control
  // itself.
  for (size_t step = 1; step < count; step++) {
    // Adding count before taking step off keeps the unsigned value from going below zero. Backward
    // from the first of three members, step 1 gives (0 + 3 - 1) % 3 = 2, the last one.
    size_t k =
        forward ? start + (i - start + step) % count : start + (i - start + count - step) % count;
    const WINREC* c = WinStateFind(kids[k]);
    bool button = c->kind == WK_PUSHBUTTON || c->kind == WK_RADIOBUTTON || c->kind == WK_CHECKBOX;
    // Members that are no buttons or take no input are passed over, and the search goes on behind
    // them.
    if (button && WinStateTakesInput(kids[k])) return kids[k];
  }
  return 0;
}

bool ArrowForward(const TXEVENT& ev, bool* forward) {
  if (ev.kind != TXE_KEY || !ev.isKey || ev.alt) return false;
  // The comma expression stores the direction and then yields true as the result.
  if (ev.code == KEY_LEFT || ev.code == KEY_UP) return *forward = false, true;
  if (ev.code == KEY_RIGHT || ev.code == KEY_DOWN) return *forward = true, true;
  return false;
}

bool KeyButton(TxImpl& tx, const WINREC& rec, const TXEVENT& ev, bool* used) {
  bool forward;
  if (ArrowForward(ev, &forward)) {
    *used = true;
    // The arrow counts as used even when no neighbour is found, and then the layer gets no input.
    HWND next = GroupNeighbour(rec.hwnd, forward);
    if (!next) return false;
    // An automatic radio button is checked as the focus reaches it.
    const WINREC* n = WinStateFind(next);
    bool autoRadio = n->kind == WK_RADIOBUTTON &&
                     (n->style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON &&
                     rec.kind == WK_RADIOBUTTON;
    // A click on the radio button stands in for the plain focus change; other targets, and moves
    // that start from a push button or check box, only get the focus.
    return autoRadio ? InpClickButton(next) != FALSE : InpSetFocus(next) != FALSE;
  }
  if (ev.kind == TXE_KEY && !ev.isKey && !ev.alt && ev.code == ' ') {
    *used = true;
    return InpPressKey(rec.hwnd, VK_SPACE) != FALSE;
  }
  return false;
}

// Replaces the entry field's text with bytes and puts the cursor at cursor.
bool EntrySet(TxImpl& tx, const WINREC& rec, const std::string& bytes, size_t cursor) {
  // The handle is copied and the view looked up after the call, so nothing read before the layer
  // ran is used afterwards. If the layer refuses the text, the cursor stays where it was.
  HWND hwnd = rec.hwnd;
  if (!InpTypeText(hwnd, bytes.c_str())) return false;
  TXVIEW& view = TxView(tx, hwnd);
  view.cursor = cursor;
  view.cursorSet = true;
  return true;
}

bool KeyEntry(TxImpl& tx, const WINREC& rec, const TXEVENT& ev, bool* used) {
  TXVIEW& view = TxView(tx, rec.hwnd);
  std::string text = rec.text;
  // The same rule as in DrawEntry, repeated because the layer may have changed the text since the
  // last draw. It keeps the cursor within the text for the insert and substr calls below.
  if (!view.cursorSet || view.cursor > text.size())
    view.cursor = text.size(), view.cursorSet = true;
  size_t at = view.cursor;
  bool readOnly = (rec.style & ES_READONLY) != 0;
  if (IsChar(ev)) {
    *used = true;
    char byte;
    if (!TxCharToByte(tx, char32_t(ev.code), &byte)) return false;
    // A read-only field still uses up the key, with a beep, but its text is not sent to the layer.
    if (readOnly) return beep(), false;
    std::string next = text;
    // With the cursor at 1 in "abc", typing X gives "aXc" when overwriting and "aXbc" when
    // inserting. At the end of the text there is nothing to overwrite, so the character is added.
    if (view.overwrite && at < next.size())
      next[at] = byte;
    else
      next.insert(at, 1, byte);
    ULONG limit = WinStateTextLimit(rec.hwnd);
    // The limit is checked on the finished text, so a full field can still be overwritten, as that
    // does not make it longer.
    if (next.size() > limit) {
      TxNote(tx, U"The field holds at most " + TxText(tx, std::to_string(limit)) + U" characters");
      return false;
    }
    return EntrySet(tx, rec, next, at + 1);
  }
  if (ev.kind != TXE_KEY || ev.alt) return false;
  // Backspace may arrive as a curses key or as the plain code 127 or 8, so both forms are
  // accepted.
  bool backspace = ev.isKey ? ev.code == KEY_BACKSPACE : (ev.code == 127 || ev.code == 8);
  if (backspace || (ev.isKey && ev.code == KEY_DC)) {
    *used = true;
    if (readOnly) return beep(), false;
    if (backspace && at == 0) return false;
    if (!backspace && at >= text.size()) return false;
    // In "abcd" with the cursor at 2, Backspace removes the b and leaves the cursor at 1; Delete
    // removes the c and leaves it at 2. The checks above make sure that there is a character at
    // from.
    size_t from = backspace ? at - 1 : at;
    return EntrySet(tx, rec, text.substr(0, from) + text.substr(from + 1), from);
  }
  if (!ev.isKey) return false;
  // These keys change only the view, so the result is false and dirty asks for the redraw. Any
  // other key returns before used is set, which leaves it to the caller.
  switch (ev.code) {
    case KEY_LEFT:
      if (view.cursor > 0) view.cursor--;
      break;
    case KEY_RIGHT:
      if (view.cursor < text.size()) view.cursor++;
      break;
    case KEY_HOME:
      view.cursor = 0;
      break;
    case KEY_END:
      view.cursor = text.size();
      break;
    case KEY_IC:
      view.overwrite = !view.overwrite;
      break;
    default:
      return false;
  }
  *used = true;
  tx.dirty = true;
  return false;
}

// The first item from start on (wrapping) whose text begins with prefix,
// compared without regard to case; -1 for none.
LONG FindPrefix(TxImpl& tx, const WINREC& rec, const std::u32string& prefix, LONG start) {
  const WINLISTITEMS& items = WinStateListItems(rec.hwnd);
  LONG n = LONG(items.size());
  // Looks at each item once: with 5 items and start 3 the order is 3, 4, 0, 1, 2. start must not
  // be negative; an empty list skips the loop and gives -1.
  for (LONG k = 0; k < n; k++) {
    LONG i = (start + k) % n;
    std::u32string text = TxText(tx, items[size_t(i)].text);
    if (text.size() < prefix.size()) continue;
    bool same = true;
    for (size_t j = 0; j < prefix.size() && same; j++)
      same = std::towlower(wint_t(text[j])) == std::towlower(wint_t(prefix[j]));
    if (same) return i;
  }
  return -1;
}

bool KeyList(TxImpl& tx, const WINREC& rec, const TXEVENT& ev, bool* used) {
  TXVIEW& view = TxView(tx, rec.hwnd);
  LONG n = LONG(WinStateListItems(rec.hwnd).size());
  LONG sel = WinStateListSelection(rec.hwnd);
  // A space is not taken as type-ahead; it falls through to the end with used left unset.
  if (IsChar(ev) && ev.code != ' ') {
    *used = true;
    // Leaving here also keeps the start % n below from dividing by zero.
    if (n == 0) return beep(), false;
    // Letters typed in quick succession find an item by its beginning; the
    // same letter again goes on to the next item with it.
    if (ev.ms - view.typedAt > 1000) view.typed.clear();
    view.typedAt = ev.ms;
    view.typed.push_back(char32_t(ev.code));
    // A single letter counts as a repeat too. "a" and "aa" both look for "a" from the item after
    // the selection, while "ab" looks for "ab" from the selection itself, so an item that still
    // matches is kept.
    bool repeat = view.typed.find_first_not_of(view.typed[0]) == std::u32string::npos;
    std::u32string prefix = repeat ? view.typed.substr(0, 1) : view.typed;
    LONG start = sel < 0 ? 0 : (repeat ? sel + 1 : sel);
    // From the last item, sel + 1 equals n; the remainder takes the search back to the first item.
    LONG found = FindPrefix(tx, rec, prefix, start % n);
    if (found < 0) return beep(), false;
    // The item found is already selected, so there is nothing to tell the layer.
    if (found == sel) return false;
    return InpSelectListItem(rec.hwnd, found) != FALSE;
  }
  // The cursor keys are the layer's (it moves the selection as PM does);
  // only the horizontal scrolling is the terminal's.
  if (ev.kind != TXE_KEY || !ev.isKey || ev.alt) return false;
  if (ev.code != KEY_LEFT && ev.code != KEY_RIGHT) return false;
  if (!(rec.style & LS_HORZSCROLL)) return false;
  *used = true;
  // Moves four cells at a time. Only the lower end is held here; the upper one depends on the
  // drawn width and is applied by DrawList.
  view.hscroll += ev.code == KEY_LEFT ? -4 : 4;
  if (view.hscroll < 0) view.hscroll = 0;
  tx.dirty = true;
  return false;
}

bool KeyNone(TxImpl&, const WINREC&, const TXEVENT&, bool*) {
  return false;
}

// ---- clicks

bool ClickButton(TxImpl&, const WINREC& rec, const TXHIT&, const TXEVENT&) {
  if (InpClickButton(rec.hwnd)) return true;
  beep();
  return false;
}

bool ClickEntry(TxImpl& tx, const WINREC& rec, const TXHIT& hit, const TXEVENT& ev) {
  HWND hwnd = rec.hwnd;
  size_t size = rec.text.size();
  TXVIEW& view = TxView(tx, hwnd);
  // In a field scrolled by 3, a click on its fifth cell gives position 7. A click behind the text
  // is brought back to its end by the min below.
  size_t at = view.scroll + size_t(std::max(0, ev.col - hit.rect.col));
  view.cursor = std::min(at, size);
  view.cursorSet = true;
  tx.dirty = true;
  // The focus is already here, so the layer gets no input and only the cursor is redrawn.
  if (WinStateFocus() == hwnd) return false;
  if (InpSetFocus(hwnd)) return true;
  beep();
  return false;
}

bool ClickList(TxImpl& tx, const WINREC& rec, const TXHIT& hit, const TXEVENT& ev) {
  HWND hwnd = rec.hwnd;
  switch (hit.kind) {
    case TXH_LISTROW:
      // A double click is tested first, so it enters the item even when that row is already
      // selected and has the focus.
      if (ev.buttons & TXM_DOUBLE) return InpEnterListItem(hwnd, hit.index) != FALSE;
      if (WinStateListSelection(hwnd) == hit.index && WinStateFocus() == hwnd) return false;
      return InpSelectListItem(hwnd, hit.index) != FALSE;
    case TXH_LISTUP:
      // The scroll marks move the view only; the selection and the focus stay, and the layer takes
      // no input.
      TxScrollList(tx, hwnd, -1);
      return false;
    case TXH_LISTDOWN:
      TxScrollList(tx, hwnd, 1);
      return false;
    default:
      // A click elsewhere in the list, such as on its border, does no more than give it the focus.
      if (WinStateFocus() == hwnd) return false;
      return InpSetFocus(hwnd) != FALSE;
  }
}

bool ClickNone(TxImpl&, const WINREC&, const TXHIT&, const TXEVENT&) {
  return false;
}

// TxKind uses the kind's value as the index, so the rows must stand in the order of WINKIND. A new
// kind needs its row at the same position here.
const TXKIND kKinds[] = {
    // WK_FRAME, WK_CLIENT: drawn by the frame
    {NeedsIcon, DrawNothing, KeyNone, ClickNone, true},
    {NeedsIcon, DrawNothing, KeyNone, ClickNone, true},
    {NeedsButton, DrawButton, KeyButton, ClickButton, true},  // WK_PUSHBUTTON
    {NeedsCheck, DrawCheck, KeyButton, ClickButton, true},    // WK_RADIOBUTTON
    {NeedsCheck, DrawCheck, KeyButton, ClickButton, true},    // WK_CHECKBOX
    {NeedsText, DrawText, KeyNone, ClickNone, false},         // WK_TEXT
    {NeedsGroup, DrawGroup, KeyNone, ClickNone, false},       // WK_GROUPBOX
    {NeedsIcon, DrawIcon, KeyNone, ClickNone, true},          // WK_ICON
    {NeedsEntry, DrawEntry, KeyEntry, ClickEntry, true},      // WK_ENTRYFIELD
    {NeedsList, DrawList, KeyList, ClickList, false},         // WK_LISTBOX
    {NeedsIcon, DrawNothing, KeyNone, ClickNone, true},       // WK_OTHER
};
// This checks the number of rows and not their order.
static_assert(sizeof kKinds / sizeof kKinds[0] == kWinKinds, "one row per kind");

}  // namespace

const TXKIND& TxKind(WINKIND kind) {
  // A value outside the table gets the WK_OTHER row, which draws nothing and takes neither keys
  // nor clicks.
  return kKinds[size_t(kind) < kWinKinds ? kind : WK_OTHER];
}

void TxScrollList(TxImpl& tx, HWND hwnd, LONG delta) {
  const WINREC* rec = WinStateFind(hwnd);
  if (!rec) return;
  TXVIEW& view = TxView(tx, hwnd);
  LONG n = LONG(WinStateListItems(hwnd).size());
  // Works with the rows of the last draw. The seen values in the view are left alone, so the next
  // DrawList keeps this top unless the layer's top index or selection has changed.
  view.top = std::clamp<LONG>(view.top + delta, 0, std::max<LONG>(0, n - view.rowsShown));
  tx.dirty = true;
}

bool TxCharToByte(TxImpl& tx, char32_t c, char* byte) {
  std::string bytes;
  char32_t missing = 0;
  std::u16string text;
  // Characters above 0xFFFF need two UTF-16 units: 0x1F600 less 0x10000 is 0xF600, which splits
  // into 0xD83D and 0xDE00. c is restored afterwards because the message below shows it.
  if (c >= 0x10000) {
    c -= 0x10000;
    text = {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
    c += 0x10000;
  } else {
    text = {char16_t(c)};
  }
  // In a locale without UTF-8 nothing says which character a byte beyond
  // ASCII stands for: it is refused rather than guessed.
  bool known = TxTermUtf8() || c < 0x80;
  bool held = known && CpFromUnicode(tx.codePage, text, &bytes, &missing);
  // A character that the code page holds in two bytes is refused as well, since the caller has
  // room for one.
  if (held && bytes.size() == 1) {
    *byte = bytes[0];
    return true;
  }
  // A control code would disturb the status row, so a question mark is shown in its place.
  std::u32string shown = c >= 0x20 ? std::u32string(1, c) : U"?";
  std::u32string page = TxText(tx, std::to_string(tx.codePage));
  // The fields here are edited a byte at a time.
  std::u32string why =
      held    ? U"\" cannot be typed in the terminal: it takes two bytes in code page " + page
      : known ? U"\" cannot be typed here: code page " + page + U" has no such character"
              : U"\" cannot be typed here: the locale is not UTF-8";
  // The note is laid out in cells and needs the mark behind a wide character; the copy kept in
  // lastRefusal becomes UTF-8 text and goes without it.
  TxNote(tx, U"\"" + shown + (TxIsWide(c) ? std::u32string(1, kLayWideMark) : U"") + why);
  const std::u32string refused = U"\"" + shown + why;
  std::string utf8;
  for (char32_t ch : refused) CpPutUtf8(&utf8, ch);
  tx.lastRefusal = utf8;
  return false;
}
