// The read-only view of the window system's state, for a renderer and for
// tests. The window system owns every record; a pointer returned here is
// valid until the next call into the window system (a message, an input
// call, a create or destroy), so copy what you need to keep.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../pmwin.h"

// What kind of window a record is; the class decides it, and for buttons
// and statics the primary style.
enum WINKIND {
  WK_FRAME,   // a standard window's frame or a dialog
  WK_CLIENT,  // the client of a class registered with WinRegisterClass
  WK_PUSHBUTTON,
  WK_RADIOBUTTON,  // BS_RADIOBUTTON or BS_AUTORADIOBUTTON
  WK_CHECKBOX,     // BS_CHECKBOX or BS_AUTOCHECKBOX
  WK_TEXT,         // SS_TEXT static
  WK_GROUPBOX,     // SS_GROUPBOX static
  WK_ICON,         // SS_ICON static
  WK_ENTRYFIELD,
  WK_LISTBOX,
  WK_OTHER  // any other class (no model of its own)
};

struct WINLISTITEM {
  std::string text;
  uintptr_t handle;  // LM_SETITEMHANDLE value, 0 until set; pointer-wide, as item handles
                     // carry addresses of records on a 64-bit host
};

// The items of a list box, in order, read like a vector (size, [i], range
// for). Held in short blocks (at most 128 items), with each block's first
// index kept, so that an insertion or deletion moves one block's items and
// not the whole list.
class WINLISTITEMS {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const WINLISTITEM& operator[](size_t i) const;
  WINLISTITEM& operator[](size_t i);

  class const_iterator {
   public:
    const WINLISTITEM& operator*() const { return (*blocks_)[block_][offset_]; }
    const WINLISTITEM* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++offset_ == (*blocks_)[block_].size()) block_++, offset_ = 0;
      return *this;
    }
    bool operator==(const const_iterator& o) const {
      return block_ == o.block_ && offset_ == o.offset_;
    }
    bool operator!=(const const_iterator& o) const { return !(*this == o); }

   private:
    friend class WINLISTITEMS;
    const_iterator(const std::vector<std::vector<WINLISTITEM>>* blocks, size_t block)
        : blocks_(blocks), block_(block) {}
    const std::vector<std::vector<WINLISTITEM>>* blocks_;
    size_t block_;
    size_t offset_ = 0;
  };
  const_iterator begin() const { return const_iterator(&blocks_, 0); }
  const_iterator end() const { return const_iterator(&blocks_, blocks_.size()); }

  // The first index whose item before(item) holds, bisecting as
  // std::upper_bound does (so an unsorted list gets the same answer); the
  // block of the last probe is reused, as probes close in on one block.
  template <class Before>
  size_t UpperBound(Before before) const {
    size_t first = 0, len = size_, b = 0;
    while (len > 0) {
      size_t half = len / 2, mid = first + half;
      if (mid < starts_[b] || mid - starts_[b] >= blocks_[b].size()) b = Locate(mid).first;
      if (before(blocks_[b][mid - starts_[b]])) {
        len = half;
      } else {
        first = mid + 1;
        len -= half + 1;
      }
    }
    return first;
  }

  // The window system's own changes; i at most size() for insert, below
  // size() for erase.
  void insert(size_t i, WINLISTITEM item);
  void erase(size_t i);
  void clear();

 private:
  // The block holding item i and i's place in it.
  std::pair<size_t, size_t> Locate(size_t i) const;
  void Renumber(size_t fromBlock);

  std::vector<std::vector<WINLISTITEM>> blocks_;  // none empty
  std::vector<size_t> starts_;                    // index of each block's first item
  size_t size_ = 0;
};

// One menu item, its submenu's items in order (empty without MIS_SUBMENU).
struct WINMENUITEM {
  USHORT id;
  USHORT style;      // MIS_ bits
  USHORT attr;       // MIA_ bits
  std::string text;  // '~' marks the mnemonic
  std::vector<WINMENUITEM> submenu;
};

struct WINREC {
  HWND hwnd;
  WINKIND kind;
  ULONG id;                    // window id (a frame of WinCreateStdWindow: idResources)
  ULONG style;                 // WS_ bits and the class's own (BS_, SS_, DT_, ES_, LS_, FS_)
  ULONG flCreate;              // frames: FCF_ bits (frame controls asked for); 0 otherwise
  std::string text;            // title, label, or an entry field's text; for an SS_ICON "#id"
  HWND parent;                 // HWND_DESKTOP for top-level frames
  HWND owner;                  // NULLHANDLE when none
  std::vector<HWND> children;  // in z order: template order for dialogs, top first
  LONG x, y, cx, cy;           // pixels, from the lower left of the parent
  bool visible;                // WS_VISIBLE of this window alone (see WinStateIsShowing)
  bool enabled;                // not WS_DISABLED, this window alone (see WinStateTakesInput)
  bool updateEnabled;          // false between WinEnableWindowUpdate FALSE and TRUE
  bool minimized;
  bool isDialog;       // made by WinLoadDlg
  bool modalDisabled;  // a frame disabled because a modal loop of another runs

  // list boxes
  WINLISTITEMS items;
  LONG selection;  // index or LIT_NONE
  LONG topIndex;

  // entry fields (the text is in text)
  ULONG textLimit;  // EM_SETTEXTLIMIT, 32 until set

  // buttons
  bool checked;  // radio buttons and check boxes
  bool hilited;

  // frames
  std::vector<WINMENUITEM> menu;  // FCF_MENU: the menu bar, from the RESMENU idResources
  ULONG idIcon;                   // FCF_ICON: the icon resource id, 0 when none
  HMODULE hmodIcon;               // module of that icon (ResFindIcon)
  HWND hwndDefault;               // dialogs: the BS_DEFAULT push button, 0 when none
  HWND hwndClient;                // standard frames: the client, 0 when none
  HWND hwndFocusSaved;            // the control that last had the focus inside this frame
};

// The record of hwnd, or null when hwnd is not a window.
const WINREC* WinStateFind(HWND hwnd);

// Top-level frames (children of the desktop), topmost first.
std::vector<HWND> WinStateTopLevel();

// The active frame (as WinQueryActiveWindow), 0 when none.
HWND WinStateActive();

// The window with the focus (as WinQueryFocus), 0 when none.
HWND WinStateFocus();

// The dialog whose modal loop (WinProcessDlg) runs innermost, 0 when none.
HWND WinStateModalDialog();

// The frame (or dialog) that hwnd belongs to: hwnd itself for a frame.
HWND WinStateFrameOf(HWND hwnd);

// True when hwnd and every parent up to the desktop are visible.
bool WinStateIsShowing(HWND hwnd);

// True when hwnd can take user input now: it and every parent are enabled
// and showing, its frame is not disabled by a modal loop, and when a modal
// loop runs it lies inside that dialog; and no message box is open.
bool WinStateTakesInput(HWND hwnd);

// True while WinMessageBox waits for the driver's answer: the box is
// modal, so no window takes input then (WinStateTakesInput is false).
bool WinStateMessageBoxOpen();

// True when drawing of hwnd is suspended by WinEnableWindowUpdate on it
// or on a parent.
bool WinStateUpdateSuspended(HWND hwnd);

// The current pointer, an SPTR_ value.
LONG WinStatePointer();

// The desktop's size in pixels (from the driver; 1024 x 768 without one).
void WinStateDesktopSize(LONG* cx, LONG* cy);
