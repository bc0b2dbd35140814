// How the Help Manager shows help: through a display, the Qt help window
// or the text renderer's for a person (platform/qt/helpwindow.h,
// platform/text/helpview.cpp) or a note to the script for tests
// (platform/script/scriptdriver.h).
// The Help Manager decides what to show; a display only shows it.
#pragma once

#include <memory>
#include <string>

#include "platform/help/helplib.h"
#include "platform/os2def.h"

// What a display can be asked to show besides a library's own panels: the
// library's index, and the Help Manager's own panel on using help.
#define HELPPANEL_INDEX 65534
#define HELPPANEL_USING 65535

// Everything a display needs of one help instance. A display may keep a
// copy: the library stays alive as long as a copy holds it.
struct HELPVIEW {
  HWND hwndInstance;
  std::string title;                       // the help window's title
  std::shared_ptr<const HELPLIBRARY> lib;  // never null
  const HELPPANEL* usingHelp;              // the panel HELPPANEL_USING, lives forever
  bool fShowPanelId;                       // CMIC_SHOW_PANEL_ID: put the id beside the title
};

// The panel idPanel of the view (HELPPANEL_USING included), or null.
inline const HELPPANEL* HelpViewFindPanel(const HELPVIEW& view, ULONG idPanel) {
  if (idPanel == HELPPANEL_USING) return view.usingHelp;
  return HelpLibFindPanel(view.lib.get(), idPanel);
}

class HelpDisplay {
 public:
  virtual ~HelpDisplay() = default;
  // Shows idPanel (a panel of view.lib, HELPPANEL_USING or HELPPANEL_INDEX,
  // always one that exists) in the instance's help window, opening it or
  // bringing it forward. Returns at once: the help window never blocks.
  virtual void Show(const HELPVIEW& view, ULONG idPanel) = 0;
  // Hides the instance's help window (HM_DISMISS_WINDOW).
  virtual void Dismiss(HWND hwndInstance) = 0;
  // The instance is being destroyed: close its window and drop every
  // reference to its view.
  virtual void Forget(HWND hwndInstance) = 0;
};

// The display the Help Manager uses. The one who drives the windows sets it
// (the Qt renderer: HelpQtDisplay() of platform/qt/helpwindow.h; the text
// renderer and the script driver their own); with none set, nothing is
// shown. Null removes it.
void HelpSetDisplay(HelpDisplay* display);
HelpDisplay* HelpQueryDisplay();

// The Help Manager's own panel on using help.
const HELPPANEL* HelpUsingPanel();
