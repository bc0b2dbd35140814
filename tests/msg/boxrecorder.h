// A window-system session for tests whose driver records every message box
// and answers it with a chosen button; no window is ever shown.
#pragma once

#include <string>
#include <vector>

#include "msg/globals.h"
#include "platform/os2.h"
#include "platform/win/driver.h"

struct RecordedBox {
  std::string caption;
  std::string text;
  ULONG style;
  HWND owner;
  ULONG id;
};

class BoxRecorder : public WinDriver {
 public:
  std::vector<RecordedBox> boxes;
  ULONG answer = MBID_OK;  // what every box returns

  bool Open() override { return true; }
  bool WaitForInput() override { return false; }
  ULONG MessageBox(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                   ULONG flStyle) override {
    boxes.push_back({pszCaption, pszText, flStyle, hwndOwner, idWindow});
    return answer;
  }
};

// Installs the recorder and initialises the window system into the
// program's hab and hmq; takes it all down again at the end.
class BoxSession {
 public:
  BoxRecorder driver;
  BoxSession() {
    WinSetDriver(&driver);
    hab = WinInitialize(0);
    hmq = WinCreateMsgQueue(hab, 0);
  }
  ~BoxSession() {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WinSetDriver(nullptr);
    hab = NULLHANDLE;
    hmq = NULLHANDLE;
  }
};
