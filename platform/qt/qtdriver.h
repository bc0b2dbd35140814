// The Qt renderer and input source: shows the window system's windows as
// Qt Widgets and turns a person's input into the layer's input calls. The
// layer keeps all state; this driver only mirrors it (platform/win/winstate.h)
// and reports input (platform/win/input.h). The driver opens and closes Qt,
// waits for input and delivers the queued actions, keeps the widget of each
// window it shows, and holds the key filter and the signal watch; how each
// kind of window is shown is in qtcontrols.h, the menu bar in qtmenu.h and
// message boxes in qtmsgbox.h.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win/driver.h"

class QApplication;
class QMessageBox;
class QWidget;
struct QtWin;

class QtDriver : public WinDriver {
 public:
  QtDriver();
  ~QtDriver() override;

  // The driver WinSetDriver installed last, or null.
  static QtDriver* Instance();

  bool Open() override;
  void Close() override;
  bool WaitForInput() override;
  ULONG MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                   ULONG flStyle) override;
  void WindowChanged(HWND hwnd, ULONG what) override;
  void SetPointer(LONG sptr) override;
  void QueryCharBox(LONG* cxAvgChar, LONG* cyChar) override;
  void QueryListRows(ULONG flStyle, LONG* cyRow, LONG* cyEdges) override;
  void QueryDesktopSize(LONG* cx, LONG* cy) override;

  // SIGINT and SIGTERM end the program as Close on the main window does
  // (so its position is stored); a second signal ends it at once. For the
  // program, not for tests. Call before WinInitialize.
  void EndOnSignals() { endOnSignals_ = true; }

  // The OS/2 code page of every text (850 unless TALVERIN_CODEPAGE says 437).
  ULONG CodePage() const { return codePage_; }

  // Brings the widgets up to the layer's state now (the driver does it by
  // itself before it waits and before a message box).
  void Sync();

  // The widget that shows hwnd (for a frame: its top-level window), null
  // when there is none. Valid until the next Sync.
  QWidget* WidgetOf(HWND hwnd);
  HWND WindowOf(const QWidget* widget) const;
  // The window of the frame with a task-list entry (the main window), null
  // while none is shown: what the program's other windows stay with.
  QWidget* ListedWindow();

  // Puts hwnd's window back at the layer's place and size at the next Sync,
  // after something other than the layer (a window manager, another
  // program) changed what it may not change.
  void Refit(HWND hwnd);

  // The last refusal shown to a person (a typed character the code page
  // lacks), empty when none.
  const std::string& LastRefusal() const { return lastRefusal_; }

  // For tests that play the person: idle runs each time the driver is about
  // to wait for input (widgets in sync), box each time a message box has
  // just been shown. A hook may click widgets; what it causes is delivered
  // like a person's input.
  void SetIdleHook(std::function<void()> idle) { idleHook_ = std::move(idle); }
  void SetMessageBoxHook(std::function<void(QMessageBox*)> box) { boxHook_ = std::move(box); }

  // Input from the widgets, queued and delivered one action per wait, never
  // from inside a Qt handler. An action returns true when the layer took it.
  void Queue(std::function<bool()> action);
  void NoteRefusal(QWidget* near, const std::string& text);
  bool Syncing() const { return syncing_; }

 private:
  void Walk(HWND hwnd, QtWin* parent, std::set<HWND>* live, std::vector<QtWin*>* order);
  QtWin* Ensure(HWND hwnd, QtWin* parent);
  void Update(QtWin* win);
  void AdoptClient(HWND hwndClient, const QtWin* frame);
  void Drop(HWND hwnd);
  bool DeliverOne();
  void WatchSignals();

  std::unique_ptr<QApplication> app_;
  ULONG codePage_ = 850;
  std::map<HWND, std::unique_ptr<QtWin>> wins_;
  std::deque<std::function<bool()>> pending_;
  std::function<void()> idleHook_;
  std::function<void(QMessageBox*)> boxHook_;
  std::string lastRefusal_;
  bool dirty_ = true;
  bool syncing_ = false;
  bool opened_ = false;
  bool endOnSignals_ = false;
  HWND lastActive_ = 0, lastFocus_ = 0;
  class KeyFilter;
  std::unique_ptr<KeyFilter> keyFilter_;
};
