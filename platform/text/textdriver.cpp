/*
 * Connects the window layer to a curses terminal: it opens and closes the terminal, redraws it and
 * passes events on to the handler. The helpers and the driver's methods share one TxImpl, whose
 * dirty flag links them: a change sets it, and WaitForInput draws before it blocks. Open must have
 * succeeded first; while the terminal is closed or gone, Sync does nothing, WaitForInput returns
 * false and MessageBox returns an error. Frames and hits date from the last draw, so lookups
 * answer for what is on the screen.
 */
#include "platform/text/textdriver.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>

#include "platform/codepage/codepage.h"
#include "platform/text/textint.h"

namespace {

TextDriver* g_driver = nullptr;

}  // namespace

// ---- shared helpers

std::u32string TxText(const TxImpl& tx, const std::string& bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  // A wide character is followed by a mark, so the string has one entry per terminal cell and its
  // size can serve as a width: one wide and one narrow character give three entries.
  for (char32_t c : CpToCodePoints(tx.codePage, bytes)) {
    text.push_back(c);
    if (TxIsWide(c)) text.push_back(kLayWideMark);
  }
  return text;
}

TXVIEW& TxView(TxImpl& tx, HWND hwnd) {
  return tx.views[hwnd];
}

const TXFRAME* TxFrameOf(const TxImpl& tx, HWND frame) {
  for (const TXFRAME& f : tx.frames)
    if (f.hwnd == frame) return &f;
  return nullptr;
}

const TXPLACE* TxPlaceOf(const TxImpl& tx, HWND hwnd) {
  for (const TXFRAME& f : tx.frames)
    for (const TXPLACE& p : f.controls)
      if (p.hwnd == hwnd) return &p;
  return nullptr;
}

void TxAddHit(TxImpl& tx, const TXRECT& rect, TXHITKIND kind, HWND hwnd, int index) {
  if (rect.Empty()) return;
  tx.hits.push_back(TXHIT{rect, kind, hwnd, index});
}

const TXHIT* TxHitAt(const TxImpl& tx, int row, int col) {
  // Later hits lie over earlier ones, so the search runs from the back and its first match is the
  // topmost.
  for (auto it = tx.hits.rbegin(); it != tx.hits.rend(); ++it)
    if (it->rect.Contains(row, col)) return &*it;
  return nullptr;
}

void TxNote(TxImpl& tx, const std::u32string& text, bool ring) {
  tx.note = text;
  tx.dirty = true;
  if (ring) beep();
}

bool TxLooksEnabled(HWND hwnd) {
  // Climbs until no parent record is found; one disabled ancestor is enough for false, and a
  // handle without a record gives true.
  for (const WINREC* r = WinStateFind(hwnd); r; r = WinStateFind(r->parent))
    if (!r->enabled) return false;
  return true;
}

HWND TxEnterButton(HWND frame) {
  HWND focus = WinStateFocus();
  const WINREC* f = WinStateFind(focus);
  if (f && f->kind == WK_PUSHBUTTON && WinStateFrameOf(focus) == frame && !(f->style & BS_HELP))
    return focus;
  return WinStateDefaultButton(frame);
}

// ---- the driver

TextDriver::TextDriver() : impl_(std::make_unique<TxImpl>()) {
  g_driver = this;
}

TextDriver::~TextDriver() {
  Close();
  if (g_driver == this) g_driver = nullptr;
}

TextDriver* TextDriver::Instance() {
  return g_driver;
}

ULONG TextDriver::CodePage() const {
  return impl_->codePage;
}

const std::string& TextDriver::LastRefusal() const {
  return impl_->lastRefusal;
}

bool TextDriver::Open() {
  TxImpl& tx = *impl_;
  if (tx.open) return true;
  // Chosen at start-up, before any window shows a text.
  tx.codePage = CpQueryProcessCp();
  std::string why;
  TxTermEndOnSignals(endOnSignals_);
  if (!TxTermOpen(fdIn_, fdOut_, &why)) {
    std::fprintf(stderr, "talverin: %s\n", why.c_str());
    return false;
  }
  TxPaintInit(TxTermUtf8(), TxTermColor(), TxTermDim());
  TxCursorKnown(-1);
  tx.open = true;
  tx.gone = false;
  tx.dirty = true;
  tx.pointer = SPTR_ARROW;
  tx.note.clear();
  HelpSetDisplay(TxHelpDisplay(tx));
  return true;
}

void TextDriver::Close() {
  TxImpl& tx = *impl_;
  if (!tx.open) return;
  // Another display may have been set since Open, so only this driver's own is taken out, and that
  // before its state is freed.
  if (HelpQueryDisplay() == TxHelpDisplay(tx)) HelpSetDisplay(nullptr);
  TxHelpFree(tx);
  TxMenuClose(tx);
  tx.moving = TXMOVING{};
  tx.views.clear();
  tx.frames.clear();
  tx.hits.clear();
  TxTermClose();
  tx.open = false;
}

void TextDriver::Sync() {
  TxImpl& tx = *impl_;
  if (tx.open && !tx.gone) TxDraw(tx);
}

bool TextDriver::WaitForInput() {
  TxImpl& tx = *impl_;
  for (;;) {
    if (!tx.open || tx.gone) return false;
    // A focus change forces a draw even if nothing set dirty. When TxHandleEvent returns false,
    // the loop comes back here and shows whatever the event changed in the view.
    if (tx.dirty || WinStateFocus() != tx.seenFocus) TxDraw(tx);
    TXEVENT ev = TxTermNext(-1);
    if (TxHandleEvent(tx, ev)) return true;
  }
}

ULONG TextDriver::MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                             ULONG flStyle) {
  TxImpl& tx = *impl_;
  if (!tx.open || tx.gone) return MBID_ERROR;
  return TxMessageBox(tx, hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle);
}

void TextDriver::WindowChanged(HWND hwnd, ULONG what) {
  TxImpl& tx = *impl_;
  tx.dirty = true;
  if (what & WCH_DESTROY) {
    tx.views.erase(hwnd);
    if (tx.menu.frame == hwnd) TxMenuClose(tx);
    if (tx.moving.frame == hwnd) tx.moving = TXMOVING{};
  }
  if ((what & WCH_FOCUS) && hwnd == WinStateFocus()) {
    // A field that gets the focus has its cursor at the end of its text.
    auto it = tx.views.find(hwnd);
    if (it != tx.views.end()) it->second.cursorSet = false;
  }
}

void TextDriver::SetPointer(LONG sptr) {
  TxImpl& tx = *impl_;
  if (tx.pointer == sptr) return;
  tx.pointer = sptr;
  tx.dirty = true;
  if (!tx.open || tx.gone || sptr != SPTR_WAIT) return;
  // The busy mark shows at once: what follows keeps the program from
  // drawing until it is done.
  TxDrawStatus(tx);
  TxTermFlush();
}

void TextDriver::QueryCharBox(LONG* cxAvgChar, LONG* cyChar) {
  *cxAvgChar = LAY_CELL_CX;
  *cyChar = LAY_CELL_CY;
}

LONG TextDriver::QueryListRowsShown(HWND hwndList) {
  auto it = impl_->views.find(hwndList);
  // A list without a view record counts as one row, so the result is at least 1.
  return it == impl_->views.end() ? 1 : std::max(1, it->second.rowsShown);
}

void TextDriver::QueryDesktopSize(LONG* cx, LONG* cy) {
  // With 80 columns and 23 rows the cells make 640 x 368 pixels, so 1024 x 768 is reported; 200
  // columns would give a width of 1600.
  LONG cols = impl_->open ? COLS : 80, rows = impl_->open ? TxDeskRows() : 23;
  *cx = std::max<LONG>(cols * LAY_CELL_CX, 1024);
  *cy = std::max<LONG>(rows * LAY_CELL_CY, 768);
}
