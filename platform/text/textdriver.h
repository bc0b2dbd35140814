// The text renderer and input source: shows the window system's windows in
// a terminal with curses and turns a person's keys and mouse into the
// layer's input calls. The layer keeps all state; this driver only shows it
// (platform/win/winstate.h) and reports input (platform/win/input.h).
#pragma once

#include <memory>
#include <string>

#include "platform/win/driver.h"

struct TxImpl;

class TextDriver : public WinDriver {
 public:
  TextDriver();
  ~TextDriver() override;

  // The driver made last, or null.
  static TextDriver* Instance();

  // Takes the terminal (standard input and output unless UseTerminal said
  // otherwise); false, with one line on standard error, when there is none.
  bool Open() override;
  void Close() override;
  bool WaitForInput() override;
  ULONG MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                   ULONG flStyle) override;
  void WindowChanged(HWND hwnd, ULONG what) override;
  void SetPointer(LONG sptr) override;
  // A cell is 8 x 16 pixels whatever the terminal's font (layout.h).
  void QueryCharBox(LONG* cxAvgChar, LONG* cyChar) override;
  // The terminal's cells above the status row, in pixels, but never less
  // than 1024 x 768: windows placed for a larger screen keep their places
  // and sizes (the renderer shows them moved onto the terminal).
  void QueryDesktopSize(LONG* cx, LONG* cy) override;
  // The rows the list showed when last drawn.
  LONG QueryListRowsShown(HWND hwndList) override;

  // SIGINT and SIGTERM end the program as Close on the main window does
  // (so its position is stored); a second signal ends it at once. For the
  // program, not for tests. Call before WinInitialize.
  void EndOnSignals() { endOnSignals_ = true; }

  // The terminal to draw on instead of standard input and output (for
  // benchmarks and tests that bring a terminal of their own).
  void UseTerminal(int fdIn, int fdOut) { fdIn_ = fdIn, fdOut_ = fdOut; }

  // The OS/2 code page of every text (850 unless TALVERIN_CODEPAGE says 437).
  ULONG CodePage() const;

  // The last refusal shown to a person (a typed character the code page
  // lacks), empty when none.
  const std::string& LastRefusal() const;

  // Brings the terminal up to the layer's state now (the driver does it by
  // itself before it waits).
  void Sync();

 private:
  std::unique_ptr<TxImpl> impl_;
  bool endOnSignals_ = false;
  int fdIn_ = 0, fdOut_ = 1;
};
